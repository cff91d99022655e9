// The Linux desktop's services: a visible default folder, host paths in
// messages, the desktop's defaults for archives and its archive manager
// (through quilmera-archiver, which speaks GIO), and a look at a file's
// content before it is opened.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/hosted/hosted_shell.h"

class HostedDesktop : public DesktopServices {
public:
    explicit HostedDesktop(HostedShell& shell);

    std::string DefaultLaunchDir() override;
    std::string ShownPath(const std::string& path) override;
    bool PathFromShown(const std::string& shown, std::string* path) override;
    SetUpResult SetUpDesktop(std::string* archiveManager, std::string* problem) override;
    bool TearDownDesktop(std::string* problem) override;
    std::string ArchiveManagerName() override;
    bool IsAtRisk(const std::string& path) override;
    std::vector<std::string> ArchiveSuffixes(const std::string& path) override;
    bool ReachedFromOwnOpening(const std::string& path) override;
    void MarkOpening(const std::string& path) override;
    std::string WhyFolderCannotTake(const std::string& folder, const std::string& file) override;
    bool HasFileManager() override;
    void ShowFolder(const std::string& folder) override;

private:
    HostedShell& shell_;
};

// The desktop's download folder (XDG_DOWNLOAD_DIR in user-dirs.dirs, else
// ~/Downloads) as a host path; empty without a home folder.
std::string DownloadFolder();

// Whether bytes begin (or, for a zip with something before it, end) the way
// an archive or compressed file of a type Quilmera takes does. head: the
// first bytes of the file; tail: its last bytes.
bool LooksLikeArchive(const std::string& head, const std::string& tail);
// The same look, as the suffixes a name of the archive's type ends in, the
// usual one first; empty for what is no archive.
std::vector<std::string> ArchiveSuffixesOf(const std::string& head, const std::string& tail);
