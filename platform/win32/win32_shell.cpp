/*
 * Implements ShellServices on top of the w32 layer, mostly by passing each argument straight
 * through and returning the result unchanged. Where the program's Win32 records differ from w32's,
 * the methods translate. FindFirstFileA copies a w32::FindData field by field into
 * WIN32_FIND_DATAA. GetStatus builds a CFileStatus from a full-path lookup followed by one
 * directory search. SHBrowseForFolderA routes the program's callback through BrowseCallback, with
 * the BROWSEINFOA itself as data, and SHGetMalloc hands out a heap ShellAllocator that frees
 * itself on Release.
 */
#include "platform/win32/win32_shell.h"

#include <cstring>

#include "platform/win32/win32_api.h"

namespace {

// Seconds since 1970 from a FILETIME (100 ns steps since 1601).
std::int64_t UnixTime(const std::uint32_t time[2]) {
    const std::uint64_t ticks = (std::uint64_t{time[1]} << 32) | time[0];
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
    // Times before 1970 clamp to 0 rather than going negative; ticks of kTicksTo1970 + 25000000
    // give 2 seconds, with the remaining half second dropped by integer division.
    return ticks < kTicksTo1970 ? 0 : static_cast<std::int64_t>((ticks - kTicksTo1970) / 10000000);
}

// The shell's allocator as the program sees it: Free and Release.
class ShellAllocator final : public IMalloc {
public:
    explicit ShellAllocator(w32::Handle native) : native_(native) {}
    void Free(void* block) override { w32::MallocFree(native_, block); }
    ULONG Release() override {
        const ULONG left = static_cast<ULONG>(w32::MallocRelease(native_));
        // The object was made with new in SHGetMalloc and is gone after this line, so a caller
        // must not touch the pointer after Release.
        delete this;
        return left;
    }

private:
    w32::Handle native_;
};

// The program's callback, reached with its own BROWSEINFOA.
int BrowseCallback(w32::Handle window, unsigned message, std::intptr_t lParam, std::intptr_t data) {
    const auto* info = reinterpret_cast<const BROWSEINFOA*>(data);
    // data is the BROWSEINFOA pointer that SHBrowseForFolderA passed, so the program's callback
    // gets back its own lParam instead of that pointer; the struct must stay alive while the
    // dialog runs.
    return info->lpfn(static_cast<HWND>(window), message, lParam, info->lParam);
}

}  // namespace

UINT Win32Shell::SetErrorMode(UINT mode) {
    return w32::SetErrorMode(mode);
}

DWORD Win32Shell::GetLastError() {
    return w32::GetLastError();
}

DWORD Win32Shell::GetModuleFileNameA(HMODULE module, char* fileName, DWORD size) {
    return w32::GetModuleFileNameA(module, fileName, size);
}

DWORD Win32Shell::GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                                   char** filePart) {
    std::ptrdiff_t offset = -1;
    const DWORD length = w32::GetFullPathNameA(fileName, bufferLength, buffer, &offset);
    // A length of bufferLength or more means the name did not fit, so filePart is left as the
    // caller had it; an offset of -1 means no file part was found and gives nullptr.
    if (filePart != nullptr && length > 0 && length < bufferLength) {
        *filePart = offset >= 0 ? buffer + offset : nullptr;
    }
    return length;
}

HANDLE Win32Shell::FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
    w32::FindData found{};
    const w32::Handle search = w32::FindFirstFileA(fileName, &found);
    if (search == w32::kInvalidHandle) {
        return INVALID_HANDLE_VALUE;
    }
    findData->dwFileAttributes = found.attributes;
    findData->ftCreationTime = FILETIME{found.creationTime[0], found.creationTime[1]};
    findData->ftLastAccessTime = FILETIME{found.lastAccessTime[0], found.lastAccessTime[1]};
    findData->ftLastWriteTime = FILETIME{found.lastWriteTime[0], found.lastWriteTime[1]};
    findData->nFileSizeHigh = found.sizeHigh;
    findData->nFileSizeLow = found.sizeLow;
    findData->dwReserved0 = found.reserved0;
    findData->dwReserved1 = found.reserved1;
    // These checks keep the two memcpy calls from running past either array if the size on one
    // side changes.
    static_assert(sizeof findData->cFileName == sizeof found.fileName);
    static_assert(sizeof findData->cAlternateFileName == sizeof found.alternateFileName);
    std::memcpy(findData->cFileName, found.fileName, sizeof found.fileName);
    std::memcpy(findData->cAlternateFileName, found.alternateFileName,
                sizeof found.alternateFileName);
    return search;
}

BOOL Win32Shell::FindClose(HANDLE findFile) {
    // The handle from FindFirstFileA is the w32 handle itself, so it goes back unchanged.
    return w32::FindClose(findFile);
}

// As the framework does it: the full name, then a search for the path itself.
BOOL Win32Shell::GetStatus(const char* fileName, CFileStatus& status) {
    // It is cleared first, so every FALSE return leaves zero times, size and attributes.
    status = CFileStatus{};
    const DWORD length = w32::GetFullPathNameA(fileName, MAX_PATH, status.m_szFullName, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        status.m_szFullName[0] = '\0';
        return FALSE;
    }
    w32::FindData found{};
    // The search uses fileName as given, not the full name, and its handle is closed at once, so
    // only the first match is read.
    const w32::Handle search = w32::FindFirstFileA(fileName, &found);
    if (search == w32::kInvalidHandle) {
        return FALSE;
    }
    w32::FindClose(search);
    // This drops FILE_ATTRIBUTE_NORMAL and keeps the low byte; 0xA0 (NORMAL | ARCHIVE) becomes
    // 0x20.
    status.m_attribute = static_cast<BYTE>(found.attributes & ~FILE_ATTRIBUTE_NORMAL);
    status.m_size = static_cast<LONG>(found.sizeLow);
    status.m_ctime = UnixTime(found.creationTime);
    status.m_atime = UnixTime(found.lastAccessTime);
    status.m_mtime = UnixTime(found.lastWriteTime);
    return TRUE;
}

int Win32Shell::_stat(const char* path, struct _stat* buffer) {
    return ::_stat(path, buffer);
}

BOOL Win32Shell::CreateDirectoryA(const char* pathName, const void* /*securityAttributes*/) {
    return w32::CreateDirectoryA(pathName);
}

DWORD Win32Shell::GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
    return w32::GetCurrentDirectoryA(bufferLength, buffer);
}

BOOL Win32Shell::DeleteFileA(const char* fileName) {
    return w32::DeleteFileA(fileName);
}

int Win32Shell::SHFileOperationA(SHFILEOPSTRUCTA* fileOp) {
    int aborted = FALSE;
    const int result = w32::SHFileOperationA(fileOp->hwnd, fileOp->wFunc, fileOp->pFrom,
                                             fileOp->pTo, fileOp->fFlags, &aborted);
    // The shell reports through an out parameter, and the program reads the result back from its
    // own struct.
    fileOp->fAnyOperationsAborted = aborted;
    return result;
}

HINSTANCE Win32Shell::ShellExecuteA(HWND hwnd, const char* operation, const char* file,
                                    const char* parameters, const char* directory, int showCmd) {
    return reinterpret_cast<HINSTANCE>(
        w32::ShellExecuteA(hwnd, operation, file, parameters, directory, showCmd));
}

LPITEMIDLIST Win32Shell::SHBrowseForFolderA(BROWSEINFOA* browseInfo) {
    // The program never sets a root: the whole namespace, from the desktop.
    const bool withCallback = browseInfo->lpfn != nullptr;
    // pidlRoot and iImage are not passed on; the returned list is the caller's to free through the
    // allocator from SHGetMalloc.
    return static_cast<LPITEMIDLIST>(w32::SHBrowseForFolderA(
        browseInfo->hwndOwner, browseInfo->pszDisplayName, browseInfo->lpszTitle,
        browseInfo->ulFlags, withCallback ? BrowseCallback : nullptr,
        withCallback ? reinterpret_cast<std::intptr_t>(browseInfo) : 0));
}

BOOL Win32Shell::SHGetPathFromIDListA(LPCITEMIDLIST idList, char* path) {
    return w32::SHGetPathFromIDListA(idList, path);
}

// Ownership passes to the caller, who ends it with Release; on failure *allocator is null and the
// method returns E_FAIL.
HRESULT Win32Shell::SHGetMalloc(IMalloc** allocator) {
    const w32::Handle native = w32::SHGetMalloc();
    if (native == nullptr) {
        *allocator = nullptr;
        return E_FAIL;
    }
    *allocator = new ShellAllocator(native);
    return S_OK;
}

LRESULT Win32Shell::SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return w32::SendMessageA(window, message, wParam, lParam);
}

BOOL Win32Shell::IsSameFile(const char* first, const char* second) {
    std::uint64_t volumes[2] = {};
    std::uint64_t indexes[2] = {};
    if (!w32::FileIdentity(first, &volumes[0], &indexes[0]) ||
        !w32::FileIdentity(second, &volumes[1], &indexes[1])) {
        // A path that cannot be identified makes the answer FALSE, so two missing paths never
        // count as the same file.
        return FALSE;
    }
    return volumes[0] == volumes[1] && indexes[0] == indexes[1] ? TRUE : FALSE;
}
