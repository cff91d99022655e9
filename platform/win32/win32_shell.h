// The file system and the shell on Windows: kernel32, shell32 and the C run
// time, each call passed on as it is. Only the framework's CFile::GetStatus
// is built here, over FindFirstFileA as the framework builds it.
#pragma once

#include "platform/shell_services.h"

class Win32Shell : public ShellServices {
public:
    UINT SetErrorMode(UINT mode) override;
    DWORD GetLastError() override;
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
};
