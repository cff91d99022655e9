// The file-system and shell services on Linux: Windows paths resolved through
// the prefix's drive namespace, the shell's move, a detached program start and
// the folder dialog over the user-interface seam.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/hosted/drive_namespace.h"
#include "platform/hosted/file_move.h"
#include "platform/hosted/prefix.h"
#include "platform/shell_services.h"
#include "platform/user_interface.h"

class HostedShell : public ShellServices {
public:
    // prefix: the open prefix; ui: where the shell's own prompts, errors and
    // progress go; codePage: the ANSI code page; hostProgramPath: the running
    // program's host path (from /proc/self/exe).
    HostedShell(const Prefix& prefix, UserInterface& ui, CodePage codePage,
                std::string hostProgramPath);

    // The Windows path of a host path through the drive namespace (C: under
    // drive_c, else the longest matching drive link, else Z:), for the
    // process boundary.
    std::string HostToWindowsPath(const std::string& hostPath) const;
    // The same, for a path to be acted on: false when that Windows path leads
    // to another object than hostPath (see DriveNamespace::HostToWindowsExact).
    bool HostToWindowsPathExact(const std::string& hostPath, std::string* windowsPath) const;
    // The running program's Windows path, as GetModuleFileNameA gives it.
    const std::string& ModuleWindowsPath() const;
    // The host path a Windows path names: the entry itself, or the name it
    // would have in its existing folder. False when even the folder is not
    // there or the text names no drive.
    bool WindowsToHostPath(const std::string& windowsPath, std::string* hostPath) const;
    // The host path of a Windows path spelt through its drive's own link in
    // dosdevices ("<dosdevices>/d:/Kestro/kestro32.exe"), for a privacy check
    // that walks every link on the way, the drive link among them. False when
    // the path names no drive or a folder on its way is missing.
    bool LinkedHostPath(const std::string& windowsPath, std::string* hostPath) const;
    // A Windows path as a message shows it to the user: its host path, where
    // folders on the way are missing the part that is there as the host
    // names it and the rest as written; the text itself where no drive
    // holds it. For showing only, never for acting on.
    std::string ShownHostPath(const std::string& windowsPath) const;

    // When a cross-file-system move shows progress, and how it copies.
    void SetMoveTuning(const MoveTuning& tuning) { moveTuning_ = tuning; }

    UINT SetErrorMode(UINT mode) override;
    DWORD GetLastError() override { return lastError_; }
    DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) override;
    DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                           char** filePart) override;
    HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) override;
    BOOL FindClose(HANDLE findFile) override;
    BOOL GetStatus(const char* fileName, CFileStatus& status) override;
    int _stat(const char* path, struct _stat* buffer) override;
    BOOL CreateDirectoryA(const char* pathName, const void* securityAttributes) override;
    DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) override;
    BOOL DeleteFileA(const char* fileName) override;
    int SHFileOperationA(SHFILEOPSTRUCTA* fileOp) override;
    HINSTANCE ShellExecuteA(HWND hwnd, const char* operation, const char* file,
                            const char* parameters, const char* directory, int showCmd) override;
    LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* browseInfo) override;
    BOOL SHGetPathFromIDListA(LPCITEMIDLIST idList, char* path) override;
    HRESULT SHGetMalloc(IMalloc** allocator) override;
    LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL IsSameFile(const char* first, const char* second) override;
    BOOL GetOriginUrl(const char* path, std::string* url) override;
    BOOL GetNativeName(const char* path, std::string* name) override;

    // The archive-manager bridge beside the running program (its host path),
    // which the shell waits for when it is the program started.
    static constexpr const char* kBridgeName = "quilmera-archiver";
    std::string OwnBridgePath() const;

private:
    bool IsOwnBridge(const std::string& realProgram) const;
    // The current folder as a Windows path: the host's working folder seen
    // through the drive namespace.
    std::string CurrentFolder() const;
    // MakeFullWindowsPath from the current folder.
    bool FullWindowsPath(std::string_view path, WindowsPath* full) const;
    // A device name stands for the device in every folder. This machine has
    // the console and the null device, and no serial or parallel ports.
    enum class Device { kNone, kConsole, kNull, kPort };
    Device DeviceOf(const char* path, std::string* name, bool* inNamespace) const;
    // hostPath, which lies on drive's root, spelt through the drive's link;
    // empty when it does not lie there.
    std::string ThroughDriveLink(char drive, const std::string& hostPath) const;
    // Resolves a Windows path given by the program, relative to the current
    // folder; sets the last error when it fails.
    bool Resolve(const char* path, Resolution* resolution);
    // FindFirstFileA; with windowsName false, cFileName is the name on disk,
    // not checked for case twins (which reads the folder): for a caller that
    // wants only the entry's status.
    HANDLE Search(const char* fileName, WIN32_FIND_DATAA* findData, bool windowsName);

    DriveNamespace drives_;
    UserInterface& ui_;
    CodePage codePage_;
    std::string hostProgramPath_;
    mutable std::string moduleWindowsPath_;
    MoveTuning moveTuning_;
    std::string partialCopyRecords_;  // prefix/partial-copies
    UINT errorMode_ = 0;
    DWORD lastError_ = 0;
    std::set<std::uintptr_t> openSearches_;
    std::uintptr_t nextSearch_ = 1;
    // The folder dialog while it runs: the selection its callback asked for.
    bool browsing_ = false;
    std::string browseSelection_;
};
