#include "platform/hosted/hosted_shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/hosted/host_path.h"
#include "platform/hosted/process_start.h"
#include "platform/hosted/short_names.h"
#include "platform/hosted/windows_path.h"

// The shell's item identifier list is ours to define: it holds the path.
struct ITEMIDLIST {
    std::string path;
};

namespace {

// The longest path the ANSI calls take, and the longest folder path that
// CreateDirectoryA takes (room must be left for an 8.3 name inside it).
constexpr std::size_t kMaxPathText = MAX_PATH - 1;
constexpr std::size_t kMaxFolderText = MAX_PATH - 12;

constexpr INT_PTR kStarted = 42;

// What a directory search reports of one entry.
struct EntryInfo {
    std::string name;       // on disk, the long name
    std::string shortName;  // its 8.3 alternate, empty when the name is one
    DWORD attributes = 0;
    std::uint64_t size = 0;
    struct timespec created {};
    struct timespec accessed {};
    struct timespec written {};
};

// Read-only as Windows shows it: this user may not write the entry, or it
// has no write permission for anyone, which holds even for the superuser
// (whom access() would let write anything).
bool IsReadOnly(const std::string& hostPath, unsigned mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(hostPath.c_str(), W_OK) != 0;
}

// The attributes Windows shows for an entry: a symbolic link is a reparse
// point, a folder one when it leads to a folder (as Windows makes a link to
// a folder); a FIFO, socket or device node is a device, never an archive.
DWORD TypeAttributes(unsigned ownMode, unsigned leadsToMode) {
    if (S_ISLNK(ownMode)) {
        return FILE_ATTRIBUTE_REPARSE_POINT |
               (S_ISDIR(leadsToMode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    }
    if (S_ISDIR(ownMode)) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    return S_ISREG(ownMode) ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DEVICE;
}

bool ReadEntry(const std::string& hostPath, const std::string& name, EntryInfo* info) {
    // The entry itself, then what it leads to when it is a link (a link that
    // leads nowhere is shown as itself).
    struct statx own {};
    if (statx(AT_FDCWD, hostPath.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
              &own) != 0) {
        return false;
    }
    struct statx data = own;
    bool leadsNowhere = false;
    if (S_ISLNK(own.stx_mode) &&
        statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &data) != 0) {
        data = own;
        leadsNowhere = true;
    }
    info->name = name;
    const bool folder = S_ISDIR(data.stx_mode);
    info->attributes = TypeAttributes(own.stx_mode, data.stx_mode);
    if (!leadsNowhere && IsReadOnly(hostPath, data.stx_mode)) {
        info->attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name[0] == '.') {
        info->attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    info->size = folder ? 0 : data.stx_size;
    auto toTimespec = [](const struct statx_timestamp& t) {
        struct timespec result {};
        result.tv_sec = t.tv_sec;
        result.tv_nsec = t.tv_nsec;
        return result;
    };
    info->accessed = toTimespec(data.stx_atime);
    info->written = toTimespec(data.stx_mtime);
    info->created = (data.stx_mask & STATX_BTIME) != 0 ? toTimespec(data.stx_btime) : info->written;
    return true;
}

FILETIME ToFileTime(const struct timespec& time) {
    // 100-nanosecond steps since 1601-01-01.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.tv_sec) + 11644473600ULL) * 10000000ULL +
        static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void CopyText(const std::string& text, char* buffer, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

bool EndsInSeparator(std::string_view text, const CodePage& codePage) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += CharLength(codePage, text, i)) {
        last = i;
    }
    return last != std::string_view::npos && CharLength(codePage, text, last) == 1 &&
           (text[last] == '\\' || text[last] == '/');
}

bool HasExtension(const std::string& name, std::initializer_list<const char*> extensions) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string ext = name.substr(dot);
    for (const char* candidate : extensions) {
        if (ext.size() == std::strlen(candidate) &&
            std::equal(ext.begin(), ext.end(), candidate, [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// The allocator the program frees item lists through. It has no state, so
// one serves every caller and Release has nothing to do.
class ItemListAllocator final : public IMalloc {
public:
    void Free(void* block) override { delete static_cast<ITEMIDLIST*>(block); }
    ULONG Release() override { return 1; }
};

ItemListAllocator& Allocator() {
    static ItemListAllocator allocator;
    return allocator;
}

HWND BrowseDialogWindow() {
    return reinterpret_cast<HWND>(std::uintptr_t{0xB0F0});
}

}  // namespace

HostedShell::HostedShell(const Prefix& prefix, UserInterface& ui, CodePage codePage,
                         std::string hostProgramPath)
    : drives_(prefix.dosdevices, codePage),
      ui_(ui),
      codePage_(codePage),
      hostProgramPath_(std::move(hostProgramPath)),
      partialCopyRecords_(prefix.root + "/partial-copies") {}

std::string HostedShell::HostToWindowsPath(const std::string& hostPath) const {
    return drives_.HostToWindows(hostPath);
}

bool HostedShell::HostToWindowsPathExact(const std::string& hostPath,
                                         std::string* windowsPath) const {
    return drives_.HostToWindowsExact(hostPath, windowsPath);
}

const std::string& HostedShell::ModuleWindowsPath() const {
    // Named once, as Windows names a running module by the path it was
    // loaded from for the rest of the process.
    if (moduleWindowsPath_.empty()) {
        moduleWindowsPath_ = drives_.HostToWindows(hostProgramPath_, false);
    }
    return moduleWindowsPath_;
}

bool HostedShell::WindowsToHostPath(const std::string& windowsPath, std::string* hostPath) const {
    WindowsPath path;
    if (!FullWindowsPath(windowsPath, &path)) {
        return false;
    }
    Resolution resolution;
    DWORD error = 0;
    if (!drives_.Resolve(path, &resolution, &error)) {
        return false;
    }
    *hostPath = resolution.hostPath;
    return true;
}

bool HostedShell::LinkedHostPath(const std::string& windowsPath, std::string* hostPath) const {
    WindowsPath path;
    Resolution resolution;
    DWORD error = 0;
    if (!FullWindowsPath(windowsPath, &path) || !drives_.Resolve(path, &resolution, &error)) {
        return false;
    }
    *hostPath = ThroughDriveLink(path.drive, resolution.hostPath);
    return !hostPath->empty();
}

std::string HostedShell::ThroughDriveLink(char drive, const std::string& hostPath) const {
    std::string root;
    const std::string link = drives_.DriveLink(drive);
    if (link.empty() || !drives_.DriveRoot(drive, &root) || hostPath.rfind(root, 0) != 0) {
        return std::string();
    }
    std::string rest = hostPath.substr(root.size());
    if (!rest.empty() && rest.front() != '/') {
        if (root.back() != '/') {
            return std::string();  // "/data/d2" does not lie in "/data/d"
        }
        rest.insert(0, "/");
    }
    return link + rest;
}

std::string HostedShell::ShownHostPath(const std::string& windowsPath) const {
    std::string host;
    if (WindowsToHostPath(windowsPath, &host)) {
        return host;
    }
    WindowsPath path;
    if (!FullWindowsPath(windowsPath, &path)) {
        return windowsPath;
    }
    std::string rest;
    while (!path.components.empty()) {
        rest.insert(0, "/" + path.components.back());
        path.components.pop_back();
        path.trailingSeparator = false;
        if (WindowsToHostPath(path.Text(), &host)) {
            return (host == "/" ? std::string() : host) + rest;
        }
    }
    return windowsPath;
}

std::string HostedShell::CurrentFolder() const {
    std::string buffer(PATH_MAX, '\0');
    if (getcwd(buffer.data(), buffer.size()) == nullptr) {
        return "C:\\";  // the working folder was removed under us
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return drives_.HostToWindows(buffer);
}

bool HostedShell::FullWindowsPath(std::string_view path, WindowsPath* full) const {
    // The current folder is the working folder seen through the drives: it
    // is looked up only for a path that starts from it.
    return ParseFullWindowsPath(path, codePage_, full) ||
           MakeFullWindowsPath(path, CurrentFolder(), codePage_, full);
}

// What a path names when its last part is a device name (see IsDeviceName),
// or when it is in the device namespace ("\\.\aux"): the device, and its name
// as Windows gives it in the full path ("aux" for "C:\x\AUX .zip" is "AUX").
// kNone with a name for a name in the device namespace that is no device.
HostedShell::Device HostedShell::DeviceOf(const char* path, std::string* name,
                                          bool* inNamespace) const {
    *inNamespace = false;
    name->clear();
    if (path == nullptr) {
        return Device::kNone;
    }
    std::string_view last;
    const std::string_view text(path);
    WindowsPath full;
    if (text.size() > 4 && text.substr(0, 4) == "\\\\.\\") {
        *inNamespace = true;
        last = text.substr(4);
        if (last.find_first_of("\\/") != std::string_view::npos) {
            *name = last;
            return Device::kNone;
        }
    } else if (FullWindowsPath(text, &full) && !full.IsRoot() && !full.trailingSeparator) {
        last = full.components.back();
    }
    if (last.empty() || !IsDeviceName(last, codePage_)) {
        *name = last;
        return Device::kNone;
    }
    // The device's own name: up to a dot or colon, without the blanks before.
    std::string_view base = last.substr(0, last.find_first_of(".:"));
    while (!base.empty() && base.back() == ' ') {
        base.remove_suffix(1);
    }
    *name = base;
    std::string lower(base);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lower == "con" || lower == "conin$" || lower == "conout$") {
        return Device::kConsole;
    }
    return lower == "nul" ? Device::kNull : Device::kPort;
}

bool HostedShell::Resolve(const char* path, Resolution* resolution) {
    if (path == nullptr) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    if (std::strlen(path) > kMaxPathText) {
        lastError_ = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    WindowsPath full;
    if (!FullWindowsPath(path, &full)) {
        lastError_ = ERROR_PATH_NOT_FOUND;
        return false;
    }
    if (full.Text().size() > kMaxPathText) {
        lastError_ = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    for (std::size_t i = 0; i + 1 < full.components.size(); ++i) {
        if (HasWildcard(full.components[i])) {
            lastError_ = ERROR_INVALID_NAME;
            return false;
        }
    }
    DWORD error = 0;
    if (!drives_.Resolve(full, resolution, &error)) {
        lastError_ = error;
        return false;
    }
    return true;
}

UINT HostedShell::SetErrorMode(UINT mode) {
    const UINT previous = errorMode_;
    errorMode_ = mode;
    return previous;
}

DWORD HostedShell::GetModuleFileNameA(HMODULE /*module*/, char* fileName, DWORD size) {
    const std::string& path = ModuleWindowsPath();
    if (size == 0 || fileName == nullptr) {
        lastError_ = ERROR_INSUFFICIENT_BUFFER;
        return 0;
    }
    CopyText(path, fileName, size);
    if (path.size() >= size) {
        lastError_ = ERROR_INSUFFICIENT_BUFFER;
        return size;
    }
    return static_cast<DWORD>(path.size());
}

DWORD HostedShell::GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                                    char** filePart) {
    if (fileName == nullptr) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // A device name in any folder is the device itself, with no last
    // component to point at.
    std::string deviceName;
    bool inNamespace = false;
    if (DeviceOf(fileName, &deviceName, &inNamespace) != Device::kNone && !inNamespace) {
        const std::string text = "\\\\.\\" + deviceName;
        if (buffer == nullptr || text.size() + 1 > bufferLength) {
            return static_cast<DWORD>(text.size() + 1);
        }
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        if (filePart != nullptr) {
            *filePart = nullptr;
        }
        return static_cast<DWORD>(text.size());
    }
    WindowsPath full;
    if (!FullWindowsPath(fileName, &full)) {
        lastError_ = ERROR_INVALID_NAME;
        return 0;
    }
    const std::string text = full.Text();
    // The ANSI call works within MAX_PATH characters, the name given and the
    // full path alike: past that it fails, writing nothing (measured under
    // Wine); the size needed is only ever the size of a shorter buffer.
    if (std::strlen(fileName) >= MAX_PATH || text.size() >= MAX_PATH) {
        lastError_ = ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    if (buffer == nullptr || text.size() + 1 > bufferLength) {
        return static_cast<DWORD>(text.size() + 1);  // the size needed; nothing written
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    if (filePart != nullptr) {
        *filePart = nullptr;
        if (!full.IsRoot() && !full.trailingSeparator) {
            *filePart = buffer + (text.size() - full.components.back().size());
        } else if (full.drive == 0 && !full.trailingSeparator) {
            // "\\server\share": the share is the name the path ends in.
            const std::size_t share = text.find_last_of('\\');
            if (share > 1) {
                *filePart = buffer + share + 1;
            }
        }
    }
    return static_cast<DWORD>(text.size());
}

HANDLE HostedShell::FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
    return Search(fileName, findData, true);
}

HANDLE HostedShell::Search(const char* fileName, WIN32_FIND_DATAA* findData, bool windowsName) {
    Resolution resolution;
    if (findData == nullptr) {
        lastError_ = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // A device is found in any folder, as a file of its own name; the device
    // namespace itself holds nothing a search can list.
    std::string deviceName;
    bool inNamespace = false;
    const Device device = DeviceOf(fileName, &deviceName, &inNamespace);
    if (inNamespace) {
        lastError_ = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    if (device != Device::kNone && !HasWildcard(fileName)) {
        std::memset(findData, 0, sizeof *findData);
        findData->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        CopyText(deviceName, findData->cFileName, sizeof findData->cFileName);
        const std::uintptr_t handle = 0x5000 + nextSearch_++;
        openSearches_.insert(handle);
        return reinterpret_cast<HANDLE>(handle);
    }
    if (!Resolve(fileName, &resolution)) {
        return INVALID_HANDLE_VALUE;
    }
    // A search names entries of a folder: a drive root or a path ending in a
    // separator names none.
    if (resolution.isRoot || resolution.path.trailingSeparator) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    const std::string& pattern = resolution.path.components.back();
    std::string found;
    if (HasWildcard(pattern)) {
        std::vector<std::string> names;
        DriveNamespace::ListFolder(resolution.hostFolder, &names);
        std::sort(names.begin(), names.end());
        // A name's short name (which reads the folder's made names) is
        // looked at only when the long name does not match.
        for (const std::string& name : names) {
            const std::string windowsName =
                drives_.WindowsNameIn(resolution.hostFolder, name, false);
            if (MatchesWildcard(pattern, windowsName, codePage_)) {
                found = name;
                break;
            }
            const std::string shortName = drives_.ShortNameIn(resolution.hostFolder, name);
            if (!shortName.empty() && MatchesWildcard(pattern, shortName, codePage_)) {
                found = name;
                break;
            }
        }
    } else if (resolution.exists) {
        found = resolution.name;
    }
    EntryInfo info;
    const std::string hostPath =
        resolution.hostFolder == "/" ? "/" + found : resolution.hostFolder + "/" + found;
    if (found.empty() || !ReadEntry(hostPath, found, &info)) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // A valid 8.3 name has none; a long name's is unique in its folder.
    const std::string shortName = drives_.ShortNameIn(resolution.hostFolder, found);
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = info.attributes;
    findData->ftCreationTime = ToFileTime(info.created);
    findData->ftLastAccessTime = ToFileTime(info.accessed);
    findData->ftLastWriteTime = ToFileTime(info.written);
    findData->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFFu);
    // The name the entry has in the Windows namespace, which leads back to it.
    CopyText(windowsName ? drives_.WindowsNameIn(resolution.hostFolder, found, true) : found,
             findData->cFileName, sizeof findData->cFileName);
    CopyText(shortName, findData->cAlternateFileName, sizeof findData->cAlternateFileName);
    const std::uintptr_t handle = 0x5000 + nextSearch_++;
    openSearches_.insert(handle);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL HostedShell::FindClose(HANDLE findFile) {
    if (openSearches_.erase(reinterpret_cast<std::uintptr_t>(findFile)) == 0) {
        lastError_ = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    return TRUE;
}

BOOL HostedShell::GetStatus(const char* fileName, CFileStatus& status) {
    std::memset(&status, 0, sizeof status);
    if (fileName == nullptr) {
        return FALSE;
    }
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(fileName, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return FALSE;
    }
    std::memcpy(status.m_szFullName, full, length + 1);
    // A wildcard would let the search answer for some other file.
    if (HasWildcard(fileName)) {
        lastError_ = ERROR_INVALID_NAME;
        return FALSE;
    }
    // The status has no use for the entry's Windows name.
    WIN32_FIND_DATAA data;
    HANDLE search = Search(fileName, &data, false);
    if (search == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    FindClose(search);
    auto toTime = [](const FILETIME& time) {
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
    };
    status.m_ctime = toTime(data.ftCreationTime);
    status.m_atime = toTime(data.ftLastAccessTime);
    status.m_mtime = toTime(data.ftLastWriteTime);
    status.m_size = static_cast<LONG>(data.nFileSizeLow);
    status.m_attribute = static_cast<BYTE>(data.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL);
    return TRUE;
}

int HostedShell::_stat(const char* path, struct _stat* buffer) {
    if (path == nullptr || buffer == nullptr) {
        return -1;
    }
    const std::string_view text = path;
    // A bare drive is no file, and the run time takes no wildcards. Nor does
    // it report a device.
    std::string deviceName;
    bool inNamespace = false;
    if ((text.size() == 2 && text[1] == ':') || HasWildcard(text) ||
        DeviceOf(path, &deviceName, &inNamespace) != Device::kNone || inNamespace) {
        return -1;
    }
    Resolution resolution;
    if (!Resolve(path, &resolution) || !resolution.exists) {
        return -1;
    }
    // A folder named with a trailing separator is not found, a drive root is.
    if (!resolution.isRoot && EndsInSeparator(text, codePage_)) {
        return -1;
    }
    EntryInfo info;
    if (!ReadEntry(resolution.hostPath, resolution.isRoot ? "" : resolution.name, &info)) {
        return -1;
    }
    std::memset(buffer, 0, sizeof *buffer);
    const bool folder = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    unsigned short mode = folder ? _S_IFDIR : _S_IFREG;
    mode |= _S_IREAD;
    if ((info.attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        mode |= _S_IWRITE;
    }
    if (folder || HasExtension(info.name, {".exe", ".com", ".bat", ".cmd"})) {
        mode |= _S_IEXEC;
    }
    // The owner's bits repeated for group and others, as the run time does.
    mode |= static_cast<unsigned short>(((mode & 0700) >> 3) | ((mode & 0700) >> 6));
    buffer->st_mode = mode;
    buffer->st_dev = static_cast<unsigned>(resolution.path.drive - 'A');
    buffer->st_rdev = buffer->st_dev;
    buffer->st_nlink = 1;
    buffer->st_size = static_cast<LONG>(info.size & 0xFFFFFFFFu);
    buffer->st_atime_ = info.accessed.tv_sec;
    buffer->st_mtime_ = info.written.tv_sec;
    buffer->st_ctime_ = info.created.tv_sec;
    return 0;
}

BOOL HostedShell::CreateDirectoryA(const char* pathName, const void* /*securityAttributes*/) {
    Resolution resolution;
    if (pathName != nullptr && std::strlen(pathName) <= kMaxPathText) {
        WindowsPath full;
        if (FullWindowsPath(pathName, &full)) {
            if (full.Text().size() > kMaxFolderText + (full.trailingSeparator ? 1 : 0)) {
                lastError_ = ERROR_FILENAME_EXCED_RANGE;
                return FALSE;
            }
            // A forbidden character is refused before the folder is looked
            // for, as Windows does; a device name ("com1:" too) only after.
            if (!full.IsRoot() && !IsDeviceName(full.components.back(), codePage_) &&
                !IsValidWindowsName(full.components.back(), codePage_)) {
                lastError_ = ERROR_INVALID_NAME;
                return FALSE;
            }
        }
    }
    // A device is in every folder, and is no folder. The console refuses as
    // Windows' does (6); the null device, which takes anything, is refused
    // all the same, since no folder is made; a port is not there (2).
    std::string deviceName;
    bool inNamespace = false;
    const Device device = DeviceOf(pathName, &deviceName, &inNamespace);
    if (inNamespace) {
        lastError_ = device == Device::kConsole ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    // A missing folder on the way is reported first, as for any name.
    if (!Resolve(pathName, &resolution)) {
        return FALSE;
    }
    if (resolution.isRoot) {
        lastError_ = ERROR_ALREADY_EXISTS;  // a drive root is there already
        return FALSE;
    }
    if (device != Device::kNone) {
        lastError_ = device == Device::kConsole ? ERROR_INVALID_HANDLE : ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    if (resolution.exists) {
        lastError_ = ERROR_ALREADY_EXISTS;
        return FALSE;
    }
    if (!IsCreatableWindowsName(resolution.name, codePage_)) {
        lastError_ = ERROR_INVALID_NAME;
        return FALSE;
    }
    // Writable by its user alone, whatever the umask (002 under Debian's
    // user groups): a folder others may write is one a hand-off refuses to
    // save into, and Quilmera makes folders only for that.
    if (mkdir(resolution.hostPath.c_str(), 0755) != 0) {
        lastError_ = ErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

DWORD HostedShell::GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
    const std::string folder = CurrentFolder();
    if (buffer == nullptr || folder.size() + 1 > bufferLength) {
        return static_cast<DWORD>(folder.size() + 1);
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

BOOL HostedShell::DeleteFileA(const char* fileName) {
    if (fileName != nullptr && HasWildcard(fileName)) {
        lastError_ = ERROR_INVALID_NAME;
        return FALSE;
    }
    // A device name never names a file here, whatever the folder holds on
    // the host: the console refuses (6), the null device cannot be deleted
    // (87), a port is not there (2).
    std::string deviceName;
    bool inNamespace = false;
    const Device device = DeviceOf(fileName, &deviceName, &inNamespace);
    const DWORD deviceError = device == Device::kConsole ? ERROR_INVALID_HANDLE
                              : device == Device::kNull  ? ERROR_INVALID_PARAMETER
                                                         : ERROR_FILE_NOT_FOUND;
    if (inNamespace) {
        lastError_ = deviceError;
        return FALSE;
    }
    Resolution resolution;
    if (!Resolve(fileName, &resolution)) {
        return FALSE;
    }
    if (device != Device::kNone) {
        lastError_ = deviceError;
        return FALSE;
    }
    if (resolution.isRoot) {
        lastError_ = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (resolution.path.trailingSeparator) {
        lastError_ = ERROR_INVALID_NAME;
        return FALSE;
    }
    if (!resolution.exists) {
        lastError_ = ERROR_FILE_NOT_FOUND;
        return FALSE;
    }
    struct stat info {};
    if (lstat(resolution.hostPath.c_str(), &info) != 0) {
        lastError_ = ErrorFromErrno(errno);
        return FALSE;
    }
    // Folders are not files, and a read-only file is not deleted.
    if (S_ISDIR(info.st_mode) ||
        (!S_ISLNK(info.st_mode) && IsReadOnly(resolution.hostPath, info.st_mode))) {
        lastError_ = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (unlink(resolution.hostPath.c_str()) != 0) {
        lastError_ = ErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

int HostedShell::SHFileOperationA(SHFILEOPSTRUCTA* fileOp) {
    if (fileOp == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    fileOp->fAnyOperationsAborted = FALSE;
    if (fileOp->wFunc != FO_MOVE) {
        return ERROR_INVALID_FUNCTION;  // only the move is offered
    }
    // Each list holds one path: its end is followed by a second NUL.
    if (fileOp->pFrom == nullptr || fileOp->pTo == nullptr || fileOp->pFrom[0] == '\0' ||
        fileOp->pTo[0] == '\0' || fileOp->pFrom[std::strlen(fileOp->pFrom) + 1] != '\0' ||
        fileOp->pTo[std::strlen(fileOp->pTo) + 1] != '\0') {
        return ERROR_INVALID_PARAMETER;
    }
    const WORD flags = fileOp->fFlags;
    const std::string from = fileOp->pFrom;
    const std::string to = fileOp->pTo;
    auto fail = [&](const std::string& shown, DWORD error) {
        ShowMoveError(ui_, flags, shown, error);
        lastError_ = error;
        return static_cast<int>(error);
    };

    Resolution source;
    if (HasWildcard(from)) {
        return fail(from, ERROR_INVALID_NAME);
    }
    if (!Resolve(from.c_str(), &source)) {
        return fail(from, lastError_ == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : lastError_);
    }
    if (!source.exists || source.isRoot || source.path.trailingSeparator) {
        return fail(from, ERROR_FILE_NOT_FOUND);
    }
    Resolution target;
    if (HasWildcard(to)) {
        return fail(from, ERROR_INVALID_NAME);
    }
    // A forbidden character in the new name is refused before its folder is
    // looked for, as MoveFileEx does.
    WindowsPath fullTo;
    if (to.size() <= kMaxPathText && FullWindowsPath(to, &fullTo) && !fullTo.IsRoot() &&
        !IsDeviceName(fullTo.components.back(), codePage_) &&
        !IsValidWindowsName(fullTo.components.back(), codePage_)) {
        return fail(from, ERROR_INVALID_NAME);
    }
    if (!Resolve(to.c_str(), &target)) {
        return fail(from, lastError_);
    }
    std::string targetWindows = target.path.Text();
    struct stat sourceInfo {};
    struct stat targetInfo {};
    const bool sourceKnown = stat(source.hostPath.c_str(), &sourceInfo) == 0;
    // An existing folder as the target takes the file inside it, under its
    // own name.
    if (target.exists && stat(target.hostPath.c_str(), &targetInfo) == 0 &&
        S_ISDIR(targetInfo.st_mode) &&
        !(sourceKnown && sourceInfo.st_dev == targetInfo.st_dev &&
          sourceInfo.st_ino == targetInfo.st_ino)) {
        std::string inside = target.path.Root();
        for (const std::string& component : target.path.components) {
            inside += component + "\\";
        }
        inside += source.name;
        if (!Resolve(inside.c_str(), &target)) {
            return fail(from, lastError_);
        }
        targetWindows = target.path.Text();
    } else if (target.isRoot || target.path.trailingSeparator) {
        return fail(from, ERROR_PATH_NOT_FOUND);
    }
    // A device name names the device, whatever the folder holds; and no
    // entry is made or replaced under a name Windows could not have made.
    if (IsDeviceName(target.path.components.back(), codePage_)) {
        return fail(from, kBadDeviceType);
    }
    if (!IsCreatableWindowsName(target.name, codePage_)) {
        return fail(from, ERROR_INVALID_NAME);
    }
    // Whoever else may write the folder the file goes into, a folder on the
    // way to it or a link on the way (the drive's own among them) could read
    // the file there, or swap it before it is opened: nothing is moved.
    std::string notPrivate;
    const std::string linked = ThroughDriveLink(target.path.drive, target.hostFolder);
    if (!CheckFolderPrivate(linked.empty() ? target.hostFolder : linked, &notPrivate)) {
        if ((flags & FOF_NOERRORUI) == 0) {
            const std::string text =
                "Cannot move " + source.name + " into " + target.hostFolder + ": " + notPrivate;
            ui_.MessageBoxA(nullptr, text.c_str(), "Error Moving File", MB_OK | MB_ICONHAND);
        }
        lastError_ = ERROR_ACCESS_DENIED;
        return ERROR_ACCESS_DENIED;
    }
    MoveRequest request;
    request.from = source.hostPath;
    request.to = target.hostPath;
    request.fromWindows = source.path.Text();
    request.toWindows = targetWindows;
    request.flags = flags;
    request.codePage = codePage_;
    request.partialCopyRecords = partialCopyRecords_;
    const MoveResult result = MoveOneFile(request, ui_, moveTuning_);
    fileOp->fAnyOperationsAborted = result.aborted ? TRUE : FALSE;
    if (result.result != 0) {
        lastError_ = static_cast<DWORD>(result.result);
    }
    return result.result;
}

HINSTANCE HostedShell::ShellExecuteA(HWND /*hwnd*/, const char* operation, const char* file,
                                     const char* parameters, const char* directory,
                                     int /*showCmd*/) {
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    if (operation != nullptr && operation[0] != '\0' &&
        codePage_._mbsicmp(operation, "open") != 0) {
        return result(SE_ERR_NOASSOC);  // no other verb is registered for anything
    }
    if (file == nullptr || file[0] == '\0') {
        return result(SE_ERR_FNF);
    }
    // A path in quotes is the path inside them. With only its opening quote
    // it names no file: Windows answers so, and so does this layer.
    std::string program = file;
    if (program.front() == '"') {
        if (program.size() < 2 || program.back() != '"') {
            return result(SE_ERR_FNF);
        }
        program = program.substr(1, program.size() - 2);
    }
    // A device is no program, whatever file of that name the host keeps.
    std::string deviceName;
    bool inNamespace = false;
    if (DeviceOf(program.c_str(), &deviceName, &inNamespace) != Device::kNone || inNamespace) {
        return result(SE_ERR_FNF);
    }
    std::string hostProgram;
    Resolution resolution;
    if (Resolve(program.c_str(), &resolution)) {
        if (!resolution.exists) {
            return result(SE_ERR_FNF);
        }
        hostProgram = resolution.hostPath;
    } else {
        // A program whose folder or drive is missing is a missing file to
        // the shell, as measured under Wine: SE_ERR_FNF, not SE_ERR_PNF.
        return result(SE_ERR_FNF);
    }
    // The link, if it is one, is followed: the program is what it leads to.
    struct stat info {};
    hostProgram = RealHostPath(hostProgram, &info);
    if (hostProgram.empty()) {
        return result(SE_ERR_FNF);
    }
    if (!S_ISREG(info.st_mode)) {
        return result(SE_ERR_NOASSOC);  // a folder or device: nothing to run
    }
    if (access(hostProgram.c_str(), X_OK) != 0) {
        // A program that may not run, or a document with no program for it.
        return result(HasExtension(resolution.name, {".exe", ".com", ".bat", ".cmd"})
                          ? SE_ERR_ACCESSDENIED
                          : SE_ERR_NOASSOC);
    }

    // A working folder that is missing, or no folder, is no reason not to
    // start: the program then starts in this process's current folder, as
    // Windows (measured under Wine) does.
    std::string hostFolder;
    if (directory != nullptr && directory[0] != '\0') {
        Resolution folder;
        struct stat folderInfo {};
        if (Resolve(directory, &folder) && folder.exists &&
            stat(folder.hostPath.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode)) {
            hostFolder = folder.hostPath;
        }
    }

    // Arguments that are absolute Windows paths in the drive namespace reach
    // the program as the host paths they name.
    std::vector<std::string> args =
        SplitCommandLine(parameters != nullptr ? parameters : std::string_view(), codePage_);
    for (std::string& arg : args) {
        if (arg.size() >= 3 && arg[1] == ':' && (arg[2] == '\\' || arg[2] == '/')) {
            std::string hostArg;
            if (WindowsToHostPath(arg, &hostArg)) {
                arg = hostArg;
            }
        }
    }
    // Our own archive-manager bridge hands the archive on and ends at once.
    // It is waited for, so that an archive manager it cannot find or start is
    // a program that did not start, as it is to the user.
    int exitStatus = 0;
    const int error = IsOwnBridge(hostProgram)
                          ? RunToEnd(hostProgram, args, hostFolder, &exitStatus)
                          : StartDetached(hostProgram, args, hostFolder);
    if (error == 0 && exitStatus != 0) {
        lastError_ = SE_ERR_NOASSOC;
        return result(SE_ERR_NOASSOC);
    }
    if (error != 0) {
        lastError_ = static_cast<DWORD>(error);
        return result(error);
    }
    return result(kStarted);
}

std::string HostedShell::OwnBridgePath() const {
    const std::size_t slash = hostProgramPath_.rfind('/');
    return slash == std::string::npos ? std::string()
                                      : hostProgramPath_.substr(0, slash + 1) + kBridgeName;
}

bool HostedShell::IsOwnBridge(const std::string& realProgram) const {
    const std::string bridge = OwnBridgePath();
    if (bridge.empty()) {
        return false;
    }
    struct stat info {};
    const std::string realBridge = RealHostPath(bridge, &info);
    return !realBridge.empty() && realBridge == realProgram;
}

LPITEMIDLIST HostedShell::SHBrowseForFolderA(BROWSEINFOA* browseInfo) {
    if (browseInfo == nullptr) {
        return nullptr;
    }
    browsing_ = true;
    browseSelection_.clear();
    if (browseInfo->lpfn != nullptr) {
        browseInfo->lpfn(BrowseDialogWindow(), BFFM_INITIALIZED, 0, browseInfo->lParam);
    }
    browsing_ = false;
    std::string chosen;
    const std::string title = browseInfo->lpszTitle != nullptr ? browseInfo->lpszTitle : "";
    const bool picked = ui_.BrowseForFolder(browseInfo->hwndOwner, title, browseSelection_, chosen);
    if (browseInfo->pszDisplayName != nullptr) {
        browseInfo->pszDisplayName[0] = '\0';
    }
    if (!picked) {
        return nullptr;
    }
    if (browseInfo->pszDisplayName != nullptr) {
        WindowsPath path;
        std::string display = chosen;
        if (FullWindowsPath(chosen, &path)) {
            display = path.IsRoot() ? path.Root().substr(0, 2) : path.components.back();
        }
        CopyText(display, browseInfo->pszDisplayName, MAX_PATH);
    }
    return new ITEMIDLIST{chosen};
}

BOOL HostedShell::SHGetPathFromIDListA(LPCITEMIDLIST idList, char* path) {
    if (path == nullptr) {
        return FALSE;
    }
    if (idList == nullptr || idList->path.size() > kMaxPathText) {
        path[0] = '\0';
        return FALSE;
    }
    std::memcpy(path, idList->path.c_str(), idList->path.size() + 1);
    return TRUE;
}

HRESULT HostedShell::SHGetMalloc(IMalloc** allocator) {
    if (allocator == nullptr) {
        return E_FAIL;
    }
    *allocator = &Allocator();
    return S_OK;
}

LRESULT HostedShell::SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!browsing_ || window != BrowseDialogWindow() || message != BFFM_SETSELECTIONA) {
        return 0;
    }
    // wParam TRUE: lParam is a path; an item list is taken as one of ours.
    if (wParam != 0) {
        const char* path = reinterpret_cast<const char*>(lParam);
        browseSelection_ = path != nullptr ? path : "";
    } else if (lParam != 0) {
        browseSelection_ = reinterpret_cast<const ITEMIDLIST*>(lParam)->path;
    }
    return 0;
}

BOOL HostedShell::IsSameFile(const char* first, const char* second) {
    Resolution a;
    Resolution b;
    if (!Resolve(first, &a) || !Resolve(second, &b) || !a.exists || !b.exists) {
        return FALSE;
    }
    struct stat infoA {};
    struct stat infoB {};
    return stat(a.hostPath.c_str(), &infoA) == 0 && stat(b.hostPath.c_str(), &infoB) == 0 &&
                   infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino
               ? TRUE
               : FALSE;
}

BOOL HostedShell::GetNativeName(const char* path, std::string* name) {
    Resolution resolution;
    if (name == nullptr || !Resolve(path, &resolution) || !resolution.exists || resolution.isRoot ||
        drives_.WindowsNameIn(resolution.hostFolder, resolution.name, true) == resolution.name) {
        return FALSE;
    }
    *name = resolution.name;
    return TRUE;
}

BOOL HostedShell::GetOriginUrl(const char* path, std::string* url) {
    Resolution resolution;
    if (url == nullptr || !Resolve(path, &resolution) || !resolution.exists) {
        return FALSE;
    }
    // The URL that browsers and curl/wget --xattr keep with a download. Read
    // from the entry itself, never through a final link; the largest value
    // Linux stores fits the buffer.
    constexpr std::size_t kMaxValue = 65536;
    std::string value(kMaxValue, '\0');
    const ssize_t length =
        lgetxattr(resolution.hostPath.c_str(), "user.xdg.origin.url", value.data(), value.size());
    if (length <= 0) {
        return FALSE;
    }
    value.resize(static_cast<std::size_t>(length));
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    if (value.empty()) {
        return FALSE;
    }
    *url = std::move(value);
    return TRUE;
}
