// What a Linux desktop adds to the program's roads. Windows has none of it:
// there Navigator is the only road, and the services are absent (null), so
// every message and step stays as it was.
#pragma once

#include <string>

class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // The saved-archives folder when none is set, as a Windows path: one the
    // user sees (a folder in the desktop's download folder, or that folder
    // while it is not there yet), not one hidden in the prefix.
    virtual std::string DefaultLaunchDir() = 0;

    // A path as the user knows it: on Linux the host path of a Windows path.
    virtual std::string ShownPath(const std::string& path) = 0;

    // Makes this program the desktop's application for the archive types it
    // handles and finds the archive manager that opens what it saves.
    enum class SetUpResult {
        kDone,                // *archiveManager names the application found
        kNoArchiveManager,    // the types are ours, but nothing can open them
        kFailed,              // *problem says why
    };
    virtual SetUpResult SetUpDesktop(std::string* archiveManager, std::string* problem) = 0;

    // Whether the file's content is an archive (never judged by its name).
    virtual bool IsArchive(const std::string& path) = 0;
    // Shows the folder in the desktop's file manager, where there is one.
    virtual void ShowFolder(const std::string& folder) = 0;
};
