// A shell over an in-memory file system, for tests of the logic. Paths are
// Windows paths compared with A-Z folded and "/" taken as "\"; drive roots
// exist once added. Every operation can be made to fail.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell_services.h"
#include "platform/user_interface.h"

class FakeShell : public ShellServices {
public:
    struct Entry {
        std::string path;  // as added, the long form
        DWORD attributes;
        std::string content;
    };
    struct Execution {
        std::string operation;
        std::string file;
        std::string parameters;
        std::string directory;
        int showCmd;
    };
    struct Move {
        std::string from;
        std::string to;
        WORD flags;
        HWND owner;
        // Each list's bytes through its closing empty entry (the second NUL).
        std::string fromList;
        std::string toList;
    };

    // ui receives the folder dialog; the C: drive root exists from the start.
    explicit FakeShell(UserInterface& ui);

    void AddFolder(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_DIRECTORY);
    void AddFile(const std::string& path, const std::string& content = "",
                 DWORD attributes = FILE_ATTRIBUTE_ARCHIVE);
    // Makes shortPath another spelling of longPath (an 8.3 alias).
    void AddAlias(const std::string& shortPath, const std::string& longPath);
    bool Exists(const std::string& path) const;
    const Entry* Find(const std::string& path) const;
    // The content of the file at path, or "(missing)".
    std::string ContentOf(const std::string& path) const;

    // Settings a test may change.
    std::string modulePath = "C:\\Program Files\\Quilmera\\Quilmera.exe";
    std::string currentDirectory = "C:\\";
    std::optional<int> moveFailsWith;  // SHFileOperationA returns this, moves nothing
    bool moveAborted = false;          // the user declined: nothing moved, flag set
    bool moveLeavesSource = false;     // a copy: target made, source kept
    bool moveDoesNothing = false;      // reports success but moves nothing
    bool moveLosesTarget = false;      // reports success, source gone, no target
    bool replaceAnswerYes = false;     // answer to the shell's replace question
    // Runs as SHFileOperationA begins, e.g. another instance taking the name.
    std::function<void(FakeShell&)> beforeMove;
    std::optional<int> createDirectoryFails;  // last error when it fails
    INT_PTR executeResult = 42;

    // What was done.
    std::vector<Move> moves;
    std::vector<Execution> executions;
    std::vector<std::string> deletions;
    std::vector<std::string> createdFolders;
    int idListsFreed = 0;
    int idListsMade = 0;
    // Pairs of paths that IsSameFile reports as one file whatever their
    // spelling (as links would be); otherwise it cannot tell.
    std::vector<std::pair<std::string, std::string>> sameFiles;
    // The origin URL kept with a file, by its path (any spelling).
    std::map<std::string, std::string> originUrls;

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
    // BFFM_SETSELECTIONA to the folder dialog during its callback selects
    // the folder handed to the user interface as the initial folder.
    LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL IsSameFile(const char* first, const char* second) override;
    // Answers from originUrls.
    BOOL GetOriginUrl(const char* path, std::string* url) override;

    UINT errorMode = 0;

private:
    // The lookup key of a path: separators as "\", no trailing one except
    // on a drive root, A-Z folded, aliases replaced by their long form.
    std::string Key(const std::string& path) const;

    UserInterface& ui_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::string> aliases_;  // folded short -> long path
    DWORD lastError_ = 0;
    HWND browseDialog_ = nullptr;  // the folder dialog while it is open
    std::string browseSelection_;
};
