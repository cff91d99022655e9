// What a Linux desktop adds to the program's roads. Windows has none of it:
// there Navigator is the only road, and the services are absent (null), so
// every message and step stays as it was.
#pragma once

#include <string>
#include <vector>

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The saved-archives folder when none is set, as a Windows path: one the
    // user sees ("Archives" in the desktop's download folder), not one hidden
    // in the prefix.
    virtual std::string DefaultLaunchDir() = 0;

    // A path as the user knows it: on Linux the host path of a Windows path.
    virtual std::string ShownPath(const std::string& path) = 0;
    // The Windows path of a path as the user knows it (a host path, "~/..."
    // for the home folder). False when it names no place the program reaches.
    virtual bool PathFromShown(const std::string& shown, std::string* path) = 0;

    // Makes this program the desktop's application for the archive types it
    // handles and finds the archive manager that opens what it saves.
    enum class SetUpResult {
        kDone,              // *archiveManager names the application found
        kNoArchiveManager,  // the types are ours, but nothing can open them
        kFailed,            // *problem says why
    };
    virtual SetUpResult SetUpDesktop(std::string* archiveManager, std::string* problem) = 0;
    // The name of the archive manager the set-up would choose (what the user
    // knows it by), empty when the desktop has none.
    virtual std::string ArchiveManagerName() = 0;
    // Gives the desktop back what SetUpDesktop changed: the defaults the user
    // had before it (or none), and the archive manager's registration. True
    // when nothing of the set-up is left, also when there was none; false
    // with *problem saying what is left and why.
    virtual bool TearDownDesktop(std::string* problem) = 0;

    // Whether the file lies in or below a folder that a browser or the
    // system empties (a temporary folder), judged by the folders' identity.
    // Only such a download needs saving; every other file is opened where
    // it lies.
    virtual bool IsAtRisk(const std::string& path) = 0;

    // The suffixes a name of the archive type of the file's content ends in,
    // the usual one first (".zip"; ".gz", ".tgz" ...). Empty when the content
    // is no archive (never judged by the file's name).
    virtual std::vector<std::string> ArchiveSuffixes(const std::string& path) = 0;
    bool IsArchive(const std::string& path) { return !ArchiveSuffixes(path).empty(); }

    // Whether this run was reached from a run that opened this very file: an
    // archive manager, a wrapper or a stale default that leads back here.
    virtual bool ReachedFromOwnOpening(const std::string& path) = 0;
    // Marks what this run starts from now on as opening path, so that a run
    // it leads back to knows it.
    virtual void MarkOpening(const std::string& path) = 0;

    // Why folder cannot take file now (it is gone, read-only, or its disk is
    // too full for a copy), in words that follow "because"; empty when it can.
    virtual std::string WhyFolderCannotTake(const std::string& /*folder*/,
                                            const std::string& /*file*/) {
        return std::string();
    }

    // Whether the desktop has a file manager to show a folder in, and shows
    // the folder there.
    virtual bool HasFileManager() = 0;
    virtual void ShowFolder(const std::string& folder) = 0;
};
