// The Win32 calls the Windows backend makes, in plain types. The system's own
// headers cannot share a translation unit with ours: both define TRUE,
// MAX_PATH, IDOK, RECT and the handle types, and DWORD and LONG are other C++
// types there. So win32_api.cpp alone includes <windows.h>, and every other
// file of the backend speaks through these functions, named as the calls
// they wrap so that no macro of the system headers renames them. Handles are
// void*, DWORD is std::uint32_t and LONG std::int32_t, as wide as on Win64.
#pragma once

#include <cstdint>
#include <string>

namespace w32 {

using Handle = void*;

// Registry. A key of 0x80000000 or 0x80000001 is taken as the predefined
// root of that number (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER), which the
// system spells sign-extended on Win64.
std::int32_t RegOpenKeyExA(Handle key, const char* subKey, std::uint32_t options,
                           std::uint32_t desired, Handle* result);
std::int32_t RegCreateKeyExA(Handle key, const char* subKey, char* className, std::uint32_t options,
                             std::uint32_t desired, Handle* result, std::uint32_t* disposition);
std::int32_t RegQueryValueExA(Handle key, const char* valueName, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* dataSize);
std::int32_t RegSetValueExA(Handle key, const char* valueName, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataSize);
std::int32_t RegDeleteValueA(Handle key, const char* valueName);
std::int32_t RegDeleteKeyA(Handle key, const char* subKey);
std::int32_t RegDeleteTreeA(Handle key, const char* subKey);
// lastWriteTime: two 32-bit words, low first, or null.
std::int32_t RegEnumKeyExA(Handle key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                           char* className, std::uint32_t* classLength,
                           std::uint32_t* lastWriteTime);
std::int32_t RegEnumValueA(Handle key, std::uint32_t index, char* valueName,
                           std::uint32_t* valueNameLength, std::uint32_t* type, std::uint8_t* data,
                           std::uint32_t* dataSize);
std::int32_t RegCloseKey(Handle key);

// Kernel.
unsigned SetErrorMode(unsigned mode);
std::uint32_t GetLastError();
std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size);
// filePartOffset: where the last component starts in buffer, or -1 for none.
std::uint32_t GetFullPathNameA(const char* fileName, std::uint32_t bufferLength, char* buffer,
                               std::ptrdiff_t* filePartOffset);

struct FindData {
    std::uint32_t attributes;
    std::uint32_t creationTime[2];
    std::uint32_t lastAccessTime[2];
    std::uint32_t lastWriteTime[2];
    std::uint32_t sizeHigh;
    std::uint32_t sizeLow;
    std::uint32_t reserved0;
    std::uint32_t reserved1;
    char fileName[260];
    char alternateFileName[14];
};
inline Handle const kInvalidHandle = reinterpret_cast<Handle>(std::intptr_t{-1});
Handle FindFirstFileA(const char* fileName, FindData* data);
int FindClose(Handle search);

// The C run time's _stat, its fields widened.
struct StatData {
    std::uint32_t dev;
    std::uint32_t ino;
    std::uint32_t mode;
    std::int32_t nlink;
    std::int32_t uid;
    std::int32_t gid;
    std::uint32_t rdev;
    std::int64_t size;
    std::int64_t atime;
    std::int64_t mtime;
    std::int64_t ctime;
};
int Stat(const char* path, StatData* data);

int CreateDirectoryA(const char* path);
std::uint32_t GetCurrentDirectoryA(std::uint32_t bufferLength, char* buffer);
int DeleteFileA(const char* path);
// Volume serial number and file index: the identity of an existing file.
bool FileIdentity(const char* path, std::uint64_t* volume, std::uint64_t* index);
unsigned GetACP();
std::string GetCommandLineA();
Handle GetModuleHandleA();

// Shell.
int SHFileOperationA(Handle owner, unsigned func, const char* from, const char* to,
                     std::uint16_t flags, int* anyAborted);
std::intptr_t ShellExecuteA(Handle owner, const char* operation, const char* file,
                            const char* parameters, const char* directory, int showCmd);
using BrowseCallback = int (*)(Handle window, unsigned message, std::intptr_t lParam,
                               std::intptr_t data);
Handle SHBrowseForFolderA(Handle owner, char* displayName, const char* title, unsigned flags,
                          BrowseCallback callback, std::intptr_t data);
int SHGetPathFromIDListA(const void* idList, char* path);
// The shell's allocator: the one that frees what SHBrowseForFolder returns.
Handle SHGetMalloc();
void MallocFree(Handle allocator, void* block);
unsigned long MallocRelease(Handle allocator);
std::intptr_t SendMessageA(Handle window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam);

// User interface.
int MessageBoxA(Handle owner, const char* text, const char* caption, unsigned type);
Handle GetActiveWindow();

// A dialog's messages as they reach its procedure. Answers what the dialog
// procedure returns; *handled false lets the dialog manager do its default.
class DialogHandler {
public:
    virtual std::intptr_t OnMessage(Handle window, unsigned message, std::uintptr_t wParam,
                                    std::intptr_t lParam, bool* handled) = 0;

protected:
    ~DialogHandler() = default;
};
// Runs a modal dialog from an in-memory DLGTEMPLATE (DWORD-aligned bytes).
std::intptr_t RunDialogIndirect(const void* dialogTemplate, Handle owner, DialogHandler& handler);
void EndDialog(Handle window, std::intptr_t result);
void SetDlgItemTextA(Handle window, int id, const char* text);
std::string GetDlgItemTextA(Handle window, int id);
void FocusDlgItem(Handle window, int id);
bool IsIconic(Handle window);
// left, top, right, bottom.
void GetClientRect(Handle window, std::int32_t rect[4]);
// Adds an entry to the window's system menu: a separator when text is null.
void AppendSystemMenu(Handle window, unsigned id, const char* text);
// An icon made from 0xAARRGGBB pixels, rows from the top.
Handle CreateIconFromPixels(int width, int height, const std::uint32_t* pixels);
void DestroyIcon(Handle icon);
void SetWindowIcon(Handle window, unsigned which, Handle icon);
void DrawIcon(Handle window, int x, int y, Handle icon);
// What the running program's resources hold: a value of its version
// resource's string block ("" when there is none), the fixed part's file
// version as four numbers, and whether icon id loads at size x size.
std::string OwnVersionString(const char* block, const char* key);
bool OwnFileVersion(std::uint16_t version[4]);
bool OwnIconLoads(unsigned id, int size);

// The system's own code page answers, the yardstick of CodePage: whether a
// byte leads a double-byte character in codePage, the run time's _mbsicmp
// with its multibyte code page set to codePage for the call, and CharLowerA
// (which works in the system's ANSI code page) on a copy of text.
bool IsDBCSLeadByteEx(unsigned codePage, std::uint8_t byte);
int MbsICmp(unsigned codePage, const char* left, const char* right);
std::string CharLowerA(const std::string& text);

// Text in code page codePage as UTF-16.
std::u16string Widen(const std::string& text, unsigned codePage);

}  // namespace w32
