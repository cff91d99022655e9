// The file-system and shell operations the program rests on, under their
// Win32, framework and run-time names. Paths are Windows paths in the ANSI
// code page; buffers are the caller's, sized as Win32 documents.
#pragma once

#include <string>

#include "platform/win32_types.h"

class ShellServices {
public:
    virtual ~ShellServices() = default;

    virtual UINT SetErrorMode(UINT mode) = 0;
    virtual DWORD GetLastError() = 0;

    // The running program's full path. Returns its length, or size when it
    // was cut to fit (then the buffer is still terminated).
    virtual DWORD GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) = 0;
    // The full path of fileName. Returns its length without the terminator;
    // when the buffer is too small, the size needed with it, and the buffer
    // and *filePart are left untouched. *filePart gets the last component, or
    // null when the path ends in a separator.
    virtual DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                                   char** filePart) = 0;
    virtual HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) = 0;
    virtual BOOL FindClose(HANDLE findFile) = 0;
    // The framework's CFile::GetStatus: TRUE only when a directory search
    // finds the path itself (so never for a drive root or a trailing "\").
    virtual BOOL GetStatus(const char* fileName, CFileStatus& status) = 0;
    // The run time's _stat: 0 on success, -1 otherwise.
    virtual int _stat(const char* path, struct _stat* buffer) = 0;
    virtual BOOL CreateDirectoryA(const char* pathName, const void* securityAttributes) = 0;
    virtual DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) = 0;
    virtual BOOL DeleteFileA(const char* fileName) = 0;

    // 0 when the operation ran; fAnyOperationsAborted tells whether the user
    // declined part of it.
    virtual int SHFileOperationA(SHFILEOPSTRUCTA* fileOp) = 0;
    // A value above 32 when the program started, else an SE_ERR_ code.
    virtual HINSTANCE ShellExecuteA(HWND hwnd, const char* operation, const char* file,
                                    const char* parameters, const char* directory, int showCmd) = 0;
    // Runs the folder dialog. When lpfn is set it is called once with
    // BFFM_INITIALIZED, the dialog's window and lParam; a BFFM_SETSELECTIONA
    // sent back to that window through SendMessageA makes the dialog open at
    // that folder (handed to UserInterface::BrowseForFolder as initialFolder).
    virtual LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* browseInfo) = 0;
    virtual BOOL SHGetPathFromIDListA(LPCITEMIDLIST idList, char* path) = 0;
    virtual HRESULT SHGetMalloc(IMalloc** allocator) = 0;

    // A message to one of the shell's own windows; here only the folder
    // dialog's BFFM_SETSELECTIONA from its callback. Ignored unless a shell
    // has such a window.
    virtual LRESULT SendMessageA(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                                 LPARAM /*lParam*/) {
        return 0;
    }
    // Not a Win32 call: whether two existing paths name one file, by identity
    // rather than spelling (a Win32 build compares the volume serial number
    // and file index that GetFileInformationByHandle gives; a hosted one
    // device and inode). FALSE when they differ or it cannot tell.
    virtual BOOL IsSameFile(const char* /*first*/, const char* /*second*/) { return FALSE; }
    // Not a Win32 call: the URL the file was downloaded from, as a desktop's
    // browser or download tool recorded it with the file (on Linux the
    // user.xdg.origin.url extended attribute). FALSE when there is none or
    // the platform keeps no such record.
    virtual BOOL GetOriginUrl(const char* /*path*/, std::string* /*url*/) { return FALSE; }
    // Not a Win32 call: the name an existing file has on its own file system
    // when that name is not a Windows name ("tools.zip?mirror=1", "x.zip.",
    // a twin of another name in another letter case), so that the file is
    // known on Windows' side only by a name made for it. FALSE for a file
    // whose Windows name is its own, as every name on Windows is.
    virtual BOOL GetNativeName(const char* /*path*/, std::string* /*name*/) { return FALSE; }
};
