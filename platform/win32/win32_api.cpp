// The one file of the Windows backend that includes the system's headers:
// each function hands its call to the API unchanged, converting only the
// types (see win32_api.h).
#include "platform/win32/win32_api.h"

// clang-format off
#include <windows.h>  // first: the others build on it
#include <shellapi.h>
#include <shlobj.h>
#include <sys/stat.h>
#include <mbctype.h>
#include <mbstring.h>
// clang-format on

#include <algorithm>
#include <vector>

namespace w32 {

namespace {

// Turns a plain handle into the system's key. The two predefined roots are matched by their 32-bit
// number, so a zero-extended value still reaches the root the system spells sign-extended on
// Win64. Any other value is taken as an already open key and passes through unchanged.
HKEY Key(Handle key) {
    switch (reinterpret_cast<std::uintptr_t>(key)) {
        case 0x80000000u:
            return HKEY_CLASSES_ROOT;
        case 0x80000001u:
            return HKEY_CURRENT_USER;
        default:
            return static_cast<HKEY>(key);
    }
}

// Low word first, so out[1] << 32 | out[0] rebuilds the 64-bit count; FindData and the registry
// enumeration rely on this order.
void Split(const FILETIME& time, std::uint32_t out[2]) {
    out[0] = time.dwLowDateTime;
    out[1] = time.dwHighDateTime;
}

}  // namespace

std::int32_t RegOpenKeyExA(Handle key, const char* subKey, std::uint32_t options,
                           std::uint32_t desired, Handle* result) {
    HKEY opened = nullptr;
    // *result is written even when the call fails, with whatever the system left in opened (null
    // if it set nothing), so result must not be null.
    const LONG status = ::RegOpenKeyExA(Key(key), subKey, options, desired, &opened);
    *result = opened;
    return status;
}

std::int32_t RegCreateKeyExA(Handle key, const char* subKey, char* className, std::uint32_t options,
                             std::uint32_t desired, Handle* result, std::uint32_t* disposition) {
    HKEY opened = nullptr;
    DWORD how = 0;
    // Reserved argument 0 and no security attributes, so the key gets default security.
    // disposition is optional, but result must not be null.
    const LONG status =
        ::RegCreateKeyExA(Key(key), subKey, 0, className, options, desired, nullptr, &opened, &how);
    *result = opened;
    if (disposition != nullptr) {
        *disposition = how;
    }
    return status;
}

std::int32_t RegQueryValueExA(Handle key, const char* valueName, std::uint32_t* type,
                              std::uint8_t* data, std::uint32_t* dataSize) {
    DWORD kind = 0;
    // size starts as the caller's buffer size, so the system knows how much data may hold. On
    // return it holds the bytes written, or the bytes needed when ERROR_MORE_DATA comes back. A
    // null dataSize stays null, which asks for the type only.
    DWORD size = dataSize != nullptr ? *dataSize : 0;
    const LONG status = ::RegQueryValueExA(Key(key), valueName, nullptr, &kind, data,
                                           dataSize != nullptr ? &size : nullptr);
    if (type != nullptr) {
        *type = kind;
    }
    if (dataSize != nullptr) {
        *dataSize = size;
    }
    return status;
}

std::int32_t RegSetValueExA(Handle key, const char* valueName, std::uint32_t type,
                            const std::uint8_t* data, std::uint32_t dataSize) {
    return ::RegSetValueExA(Key(key), valueName, 0, type, data, dataSize);
}

std::int32_t RegDeleteValueA(Handle key, const char* valueName) {
    return ::RegDeleteValueA(Key(key), valueName);
}

std::int32_t RegDeleteKeyA(Handle key, const char* subKey) {
    return ::RegDeleteKeyA(Key(key), subKey);
}

namespace {

// The first subkey's or value's name of an open key, in a buffer that grows
// while the key holds a longer name than it was told; ERROR_NO_MORE_ITEMS
// once there is none.
LONG FirstName(HKEY key, bool subkey, std::vector<char>& name) {
    for (;;) {
        DWORD length = static_cast<DWORD>(name.size());
        const LONG status =
            subkey ? ::RegEnumKeyExA(key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                   : ::RegEnumValueA(key, 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        // Success, ERROR_NO_MORE_ITEMS and any other failure end the loop at once; only a buffer
        // too short for the name goes round again.
        if (status != ERROR_MORE_DATA) {
            return status;
        }
        DWORD longestKey = 0;
        DWORD longestValue = 0;
        const LONG info = ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &longestKey,
                                             nullptr, nullptr, &longestValue, nullptr, nullptr, nullptr);
        if (info != ERROR_SUCCESS) {
            return info;
        }
        // The longer of the longest subkey and value names, plus one for the terminating null, and
        // at least double the old size, so each pass grows the buffer. For 256 bytes and a
        // 300-character name, max(301, 512) gives 512.
        const std::size_t needed = std::max(longestKey, longestValue) + std::size_t{1};
        name.resize(std::max(needed, name.size() * 2));
    }
}

}  // namespace

// RegDeleteTree came with Windows Vista; this is the same walk over the calls
// Windows 95 and NT 4.0 have (NT's RegDeleteKey takes no key with subkeys):
// every subkey's tree, then the key itself, or with no subkey named, the
// key's subkeys and values, the key staying.
std::int32_t RegDeleteTreeA(Handle key, const char* subKey) {
    // With a subKey, that subkey is opened read-only, emptied, then deleted from parent. Without
    // one, parent itself is emptied and stays for the caller.
    const HKEY parent = Key(key);
    HKEY tree = parent;
    if (subKey != nullptr) {
        const LONG opened = ::RegOpenKeyExA(parent, subKey, 0, KEY_READ, &tree);
        if (opened != ERROR_SUCCESS) {
            return opened;
        }
    }
    // One buffer serves both walks below; FirstName grows it as needed, and each recursive call
    // has its own.
    std::vector<char> name(256);
    LONG status = ERROR_SUCCESS;
    // Always index 0: each subkey found is deleted whole before the next query, so the remaining
    // ones move up. The recursive call gets the open tree and a name, so it opens, empties and
    // deletes that child. The first failure stops the walk and is returned.
    while ((status = FirstName(tree, true, name)) == ERROR_SUCCESS) {
        status = RegDeleteTreeA(tree, name.data());
        if (status != ERROR_SUCCESS) {
            break;
        }
    }
    // Only when every subkey is gone are the key or its values removed; any other status skips
    // straight to closing.
    if (status == ERROR_NO_MORE_ITEMS) {
        if (subKey != nullptr) {
            status = ::RegDeleteKeyA(parent, subKey);
        } else {
            while ((status = FirstName(tree, false, name)) == ERROR_SUCCESS) {
                status = ::RegDeleteValueA(tree, name.data());
                if (status != ERROR_SUCCESS) {
                    break;
                }
            }
            // Running out of values is the wanted end, so it counts as success.
            if (status == ERROR_NO_MORE_ITEMS) {
                status = ERROR_SUCCESS;
            }
        }
    }
    // Only a key opened here is closed; the caller's key stays open.
    if (tree != parent) {
        ::RegCloseKey(tree);
    }
    return status;
}

std::int32_t RegEnumKeyExA(Handle key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                           char* className, std::uint32_t* classLength,
                           std::uint32_t* lastWriteTime) {
    // nameLength goes in as the buffer size in characters and comes back as the length copied, so
    // it must not be null. classLength and lastWriteTime may be null.
    DWORD length = *nameLength;
    DWORD classSize = classLength != nullptr ? *classLength : 0;
    // The time is always asked of the system and handed on only when the caller gave somewhere to
    // put it.
    FILETIME written{};
    const LONG status = ::RegEnumKeyExA(Key(key), index, name, &length, nullptr, className,
                                        classLength != nullptr ? &classSize : nullptr, &written);
    *nameLength = length;
    if (classLength != nullptr) {
        *classLength = classSize;
    }
    if (lastWriteTime != nullptr) {
        Split(written, lastWriteTime);
    }
    return status;
}

std::int32_t RegEnumValueA(Handle key, std::uint32_t index, char* valueName,
                           std::uint32_t* valueNameLength, std::uint32_t* type, std::uint8_t* data,
                           std::uint32_t* dataSize) {
    // Same in-and-out length rule as RegEnumKeyExA; type and dataSize are optional.
    DWORD length = *valueNameLength;
    DWORD kind = 0;
    DWORD size = dataSize != nullptr ? *dataSize : 0;
    const LONG status = ::RegEnumValueA(Key(key), index, valueName, &length, nullptr, &kind, data,
                                        dataSize != nullptr ? &size : nullptr);
    *valueNameLength = length;
    if (type != nullptr) {
        *type = kind;
    }
    if (dataSize != nullptr) {
        *dataSize = size;
    }
    return status;
}

std::int32_t RegCloseKey(Handle key) {
    return ::RegCloseKey(Key(key));
}

unsigned SetErrorMode(unsigned mode) {
    return ::SetErrorMode(mode);
}

std::uint32_t GetLastError() {
    return ::GetLastError();
}

std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size) {
    return ::GetModuleFileNameA(static_cast<HMODULE>(module), fileName, size);
}

std::uint32_t GetFullPathNameA(const char* fileName, std::uint32_t bufferLength, char* buffer,
                               std::ptrdiff_t* filePartOffset) {
    // filePart points into buffer, so its distance from buffer is the offset: for C:\dir\a.txt it
    // is 7. When the system sets no file part, -1 is reported instead.
    char* filePart = nullptr;
    const DWORD length = ::GetFullPathNameA(fileName, bufferLength, buffer, &filePart);
    if (filePartOffset != nullptr) {
        *filePartOffset = filePart != nullptr ? filePart - buffer : -1;
    }
    return length;
}

Handle FindFirstFileA(const char* fileName, FindData* data) {
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA(fileName, &found);
    // On failure data is left untouched and kInvalidHandle, the same all-ones value as
    // INVALID_HANDLE_VALUE, is returned.
    if (search == INVALID_HANDLE_VALUE) {
        return kInvalidHandle;
    }
    data->attributes = found.dwFileAttributes;
    Split(found.ftCreationTime, data->creationTime);
    Split(found.ftLastAccessTime, data->lastAccessTime);
    Split(found.ftLastWriteTime, data->lastWriteTime);
    data->sizeHigh = found.nFileSizeHigh;
    data->sizeLow = found.nFileSizeLow;
    data->reserved0 = found.dwReserved0;
    data->reserved1 = found.dwReserved1;
    // Equal sizes let the whole arrays be copied, terminators and all, with no length check.
    static_assert(sizeof data->fileName == sizeof found.cFileName);
    static_assert(sizeof data->alternateFileName == sizeof found.cAlternateFileName);
    CopyMemory(data->fileName, found.cFileName, sizeof found.cFileName);
    CopyMemory(data->alternateFileName, found.cAlternateFileName, sizeof found.cAlternateFileName);
    // The search handle belongs to the caller from here and is closed with FindClose.
    return search;
}

int FindClose(Handle search) {
    return ::FindClose(search);
}

#ifdef _WIN64
using StatRecord = struct _stat64;
int StatCall(const char* path, StatRecord* status) {
    return ::_stat64(path, status);
}
#else
// 32-bit: msvcrt's _stati64 (32-bit times, 64-bit size), which Windows 95's
// and NT 4.0's msvcrt.dll have; its _stat64 came later. The headers rename
// _stati64 to _stat64, so the import is named as the DLL exports it.
using StatRecord = struct _stat32i64;
extern "C" int(__cdecl* const kStati64)(const char*, StatRecord*) __asm__("__imp___stati64");
int StatCall(const char* path, StatRecord* status) {
    return kStati64(path, status);
}
#endif

// Copies whichever record this build's call fills into the widened StatData, so callers see 64-bit
// size and times on both builds. On failure data is not touched and -1 is returned.
int Stat(const char* path, StatData* data) {
    StatRecord status{};
    if (StatCall(path, &status) != 0) {
        return -1;
    }
    data->dev = status.st_dev;
    data->ino = status.st_ino;
    data->mode = status.st_mode;
    data->nlink = status.st_nlink;
    data->uid = status.st_uid;
    data->gid = status.st_gid;
    data->rdev = status.st_rdev;
    data->size = status.st_size;
    data->atime = status.st_atime;
    data->mtime = status.st_mtime;
    data->ctime = status.st_ctime;
    return 0;
}

int CreateDirectoryA(const char* path) {
    return ::CreateDirectoryA(path, nullptr);
}

std::uint32_t GetCurrentDirectoryA(std::uint32_t bufferLength, char* buffer) {
    return ::GetCurrentDirectoryA(bufferLength, buffer);
}

int DeleteFileA(const char* path) {
    return ::DeleteFileA(path);
}

bool FileIdentity(const char* path, std::uint64_t* volume, std::uint64_t* index) {
    // No access asked for: attributes only, so a file open elsewhere still
    // answers; backup semantics let a folder be opened too.
    HANDLE file = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // index joins the two 32-bit halves, high above low: high 1 and low 5 give 0x100000005.
    // Together with the volume serial it tells two paths apart or shows they name the same file.
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = ::GetFileInformationByHandle(file, &info);
    ::CloseHandle(file);
    // The handle is closed before the check, so it is released on both paths; volume and index are
    // written only on success.
    if (!known) {
        return false;
    }
    *volume = info.dwVolumeSerialNumber;
    *index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

unsigned GetACP() {
    return ::GetACP();
}

// Empty when the system gives no text, so callers need no null check.
std::string GetCommandLineA() {
    const char* text = ::GetCommandLineA();
    return text != nullptr ? text : "";
}

Handle GetModuleHandleA() {
    return ::GetModuleHandleA(nullptr);
}

// from and to become the structure's lists untouched, so each must already be in the form
// SHFileOperation reads: every name null-ended, and the list ended by a second null. anyAborted
// must point to an int; it receives whether any part was cancelled.
int SHFileOperationA(Handle owner, unsigned func, const char* from, const char* to,
                     std::uint16_t flags, int* anyAborted) {
    SHFILEOPSTRUCTA op{};
    op.hwnd = static_cast<HWND>(owner);
    op.wFunc = func;
    op.pFrom = from;
    op.pTo = to;
    op.fFlags = flags;
    const int result = ::SHFileOperationA(&op);
    *anyAborted = op.fAnyOperationsAborted;
    return result;
}

std::intptr_t ShellExecuteA(Handle owner, const char* operation, const char* file,
                            const char* parameters, const char* directory, int showCmd) {
    // The shell's HINSTANCE result comes back as a number; the shell reports success with a value
    // above 32.
    return reinterpret_cast<std::intptr_t>(
        ::ShellExecuteA(static_cast<HWND>(owner), operation, file, parameters, directory, showCmd));
}

namespace {

// Carries the caller's callback and data through the shell's single LPARAM to BrowseTrampoline.
struct BrowseCall {
    BrowseCallback callback;
    std::intptr_t data;
};

// Turns the shell's call into the plain-typed BrowseCallback, handing it the caller's data in
// place of the BrowseCall pointer.
int CALLBACK BrowseTrampoline(HWND window, UINT message, LPARAM lParam, LPARAM data) {
    const auto* call = reinterpret_cast<const BrowseCall*>(data);
    return call->callback(window, message, lParam, call->data);
}

}  // namespace

Handle SHBrowseForFolderA(Handle owner, char* displayName, const char* title, unsigned flags,
                          BrowseCallback callback, std::intptr_t data) {
    // call lives on this stack frame. SHBrowseForFolder is modal and returns only after its dialog
    // closes, so every callback finds it alive.
    BrowseCall call{callback, data};
    BROWSEINFOA info{};
    info.hwndOwner = static_cast<HWND>(owner);
    info.pszDisplayName = displayName;
    info.lpszTitle = title;
    info.ulFlags = flags;
    // With no callback, lpfn stays null and the shell calls nothing.
    if (callback != nullptr) {
        info.lpfn = BrowseTrampoline;
        info.lParam = reinterpret_cast<LPARAM>(&call);
    }
    // The item list comes back, or null when the user cancels; the caller frees it through the
    // allocator from SHGetMalloc.
    return ::SHBrowseForFolderA(&info);
}

int SHGetPathFromIDListA(const void* idList, char* path) {
    return ::SHGetPathFromIDListA(static_cast<PCIDLIST_ABSOLUTE>(idList), path);
}

Handle SHGetMalloc() {
    IMalloc* allocator = nullptr;
    // Null when the shell gives no allocator. Otherwise the caller holds a reference and ends it
    // with MallocRelease.
    return ::SHGetMalloc(&allocator) == S_OK ? allocator : nullptr;
}

void MallocFree(Handle allocator, void* block) {
    static_cast<IMalloc*>(allocator)->Free(block);
}

unsigned long MallocRelease(Handle allocator) {
    return static_cast<IMalloc*>(allocator)->Release();
}

std::intptr_t SendMessageA(Handle window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    return ::SendMessageA(static_cast<HWND>(window), message, wParam, lParam);
}

int MessageBoxA(Handle owner, const char* text, const char* caption, unsigned type) {
    return ::MessageBoxA(static_cast<HWND>(owner), text, caption, type);
}

Handle GetActiveWindow() {
    return ::GetActiveWindow();
}

namespace {

// The handler's address arrives in WM_INITDIALOG's lParam and is kept in the window's DWLP_USER
// slot, where every later message finds it.
INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(window, DWLP_USER, lParam);
    }
    auto* handler = reinterpret_cast<DialogHandler*>(::GetWindowLongPtrA(window, DWLP_USER));
    if (handler == nullptr) {
        return FALSE;  // the messages before WM_INITDIALOG
    }
    bool handled = false;
    // At WM_INITDIALOG the handler gets lParam 0, not its own address.
    const std::intptr_t result = handler->OnMessage(
        window, message, wParam, message == WM_INITDIALOG ? 0 : lParam, &handled);
    // Unhandled messages answer FALSE, so the dialog manager applies its default.
    return handled ? result : FALSE;
}

}  // namespace

// Blocks until the handler calls EndDialog, then returns the result given there. handler must
// outlive the call, because the window keeps its address.
std::intptr_t RunDialogIndirect(const void* dialogTemplate, Handle owner, DialogHandler& handler) {
    return ::DialogBoxIndirectParamA(
        ::GetModuleHandleA(nullptr), static_cast<LPCDLGTEMPLATEA>(dialogTemplate),
        static_cast<HWND>(owner), DialogProcedure, reinterpret_cast<LPARAM>(&handler));
}

void EndDialog(Handle window, std::intptr_t result) {
    ::EndDialog(static_cast<HWND>(window), result);
}

void SetDlgItemTextA(Handle window, int id, const char* text) {
    ::SetDlgItemTextA(static_cast<HWND>(window), id, text);
}

// An absent item gives an empty string.
std::string GetDlgItemTextA(Handle window, int id) {
    HWND item = ::GetDlgItem(static_cast<HWND>(window), id);
    if (item == nullptr) {
        return std::string();
    }
    const int length = ::GetWindowTextLengthA(item);
    // A negative length counts as 0. The extra byte holds the terminating null, and the result
    // uses the count actually copied.
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = ::GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
    return std::string(text.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void FocusDlgItem(Handle window, int id) {
    HWND dialog = static_cast<HWND>(window);
    // As the dialog manager moves the focus: the default button follows.
    ::SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(dialog, id)), TRUE);
}

bool IsIconic(Handle window) {
    return ::IsIconic(static_cast<HWND>(window)) != FALSE;
}

// If the call fails, area stays zeroed, so rect gets four zeros.
void GetClientRect(Handle window, std::int32_t rect[4]) {
    RECT area{};
    ::GetClientRect(static_cast<HWND>(window), &area);
    rect[0] = area.left;
    rect[1] = area.top;
    rect[2] = area.right;
    rect[3] = area.bottom;
}

void AppendSystemMenu(Handle window, unsigned id, const char* text) {
    // FALSE asks for the window's own copy of the system menu, which then takes the new entry.
    HMENU menu = ::GetSystemMenu(static_cast<HWND>(window), FALSE);
    if (text == nullptr) {
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
        ::AppendMenuA(menu, MF_STRING, id, text);
    }
}

// pixels must hold width * height values: a 32x32 icon copies 32 * 32 * 4 = 4096 bytes.
Handle CreateIconFromPixels(int width, int height, const std::uint32_t* pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    // The screen DC serves only the DIB call and is released at once; bits points at the section's
    // own memory.
    HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr) {
        return nullptr;
    }
    // 0xAARRGGBB in memory is B, G, R, A: the DIB's own order.
    CopyMemory(bits, pixels, static_cast<std::size_t>(width) * height * 4);
    // With alpha in the colour bits the mask is not used; it must still exist.
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    // TRUE makes an icon rather than a cursor, so the two hotspot zeros are not used.
    ICONINFO icon{TRUE, 0, 0, mask, colour};
    // The icon keeps its own copies of both bitmaps, so they are deleted here whatever the result.
    // made is null when creation failed.
    HICON made = ::CreateIconIndirect(&icon);
    ::DeleteObject(mask);
    ::DeleteObject(colour);
    return made;
}

void DestroyIcon(Handle icon) {
    ::DestroyIcon(static_cast<HICON>(icon));
}

void SetWindowIcon(Handle window, unsigned which, Handle icon) {
    ::SendMessageA(static_cast<HWND>(window), WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
}

void DrawIcon(Handle window, int x, int y, Handle icon) {
    HWND target = static_cast<HWND>(window);
    // Draws once on the window's DC, outside any painting, with the icon's top-left corner at x,
    // y.
    HDC dc = ::GetDC(target);
    ::DrawIcon(dc, x, y, static_cast<HICON>(icon));
    ::ReleaseDC(target, dc);
}

namespace {

// The running program's version resource, read afresh on each call; it is empty when there is none
// or it cannot be read.
std::vector<char> OwnVersionResource() {
    char own[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, own, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(own, &ignored);
    std::vector<char> data(size);
    if (size == 0 || !::GetFileVersionInfoA(own, 0, size, data.data())) {
        data.clear();
    }
    return data;
}

}  // namespace

std::string OwnVersionString(const char* block, const char* key) {
    std::vector<char> data = OwnVersionResource();
    // block names the string table, and key the value within it.
    const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + key;
    char* value = nullptr;
    UINT length = 0;
    if (data.empty() ||
        !::VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return std::string();
    }
    // The length counted includes the terminating null, which is left off: a value of "1.0" has
    // length 4 and gives 3 characters.
    return std::string(value, length - 1);
}

bool OwnFileVersion(std::uint16_t version[4]) {
    std::vector<char> data = OwnVersionResource();
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (data.empty() ||
        !::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) {
        return false;
    }
    // High word before low, most significant half first: 0x00020005 and 0x00010000 give 2, 5, 1,
    // 0.
    version[0] = HIWORD(fixed->dwFileVersionMS);
    version[1] = LOWORD(fixed->dwFileVersionMS);
    version[2] = HIWORD(fixed->dwFileVersionLS);
    version[3] = LOWORD(fixed->dwFileVersionLS);
    return true;
}

bool OwnIconLoads(unsigned id, int size) {
    // The icon is loaded only to see that it can be, at the size asked, and destroyed at once.
    HANDLE icon =
        ::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, 0);
    if (icon == nullptr) {
        return false;
    }
    ::DestroyIcon(static_cast<HICON>(icon));
    return true;
}

bool IsDBCSLeadByteEx(unsigned codePage, std::uint8_t byte) {
    return ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

int MbsICmp(unsigned codePage, const char* left, const char* right) {
    // The run time's multibyte code page is shared by the whole process, so it is set just for
    // this comparison and put back after. The result is _mbsicmp's: below, at or above zero.
    const int saved = ::_getmbcp();
    ::_setmbcp(static_cast<int>(codePage));
    const int result = ::_mbsicmp(reinterpret_cast<const unsigned char*>(left),
                                  reinterpret_cast<const unsigned char*>(right));
    ::_setmbcp(saved);
    return result;
}

std::string CharLowerA(const std::string& text) {
    // CharLowerA lowers in place, so it works on a null-ended copy. The result ends at the first
    // null byte, so text holding a null comes back cut there.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    ::CharLowerA(copy.data());
    return std::string(copy.data());
}

// Two passes: the first asks for the UTF-16 length, the second converts into a string of exactly
// that size. Empty text or a failed conversion gives an empty result.
std::u16string Widen(const std::string& text, unsigned codePage) {
    if (text.empty()) {
        return std::u16string();
    }
    const int size = static_cast<int>(text.size());
    // The byte count is given explicitly, so no terminating null is read or counted.
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::u16string();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    // wchar_t is 16 bits on Windows, so each unit copies across unchanged.
    return std::u16string(wide.begin(), wide.end());
}

}  // namespace w32
