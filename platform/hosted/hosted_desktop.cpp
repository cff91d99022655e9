#include "platform/hosted/hosted_desktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/hosted/file_move.h"
#include "platform/hosted/process_start.h"

namespace {

// The folder in the download folder that saved archives go to by default.
constexpr const char* kArchivesFolder = "Archives";

// The zip's end record lies within its last 64 KiB (its comment) and 22 bytes.
constexpr std::size_t kZipTail = 65536 + 22;
constexpr std::size_t kHead = 512;

std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadBytes(int fd, off_t at, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = pread(fd, bytes.data() + got, count - got, at + static_cast<off_t>(got));
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    bytes.resize(got);
    return bytes;
}

// The lines of a small configuration file, up to its first kConfigBytes,
// read only from a regular file (a pipe or a device there would never end).
// A line the read stopped in (at that size, on an error, or as the file
// changed) is left out: cut short, it could name another folder.
constexpr std::size_t kConfigBytes = 1 << 20;

std::string ReadConfigFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::string();
    }
    std::string text;
    bool whole = false;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // One byte more than its size: a file that grew since is not taken
        // for read whole.
        const auto size = static_cast<std::size_t>(info.st_size);
        text = ReadBytes(fd, 0, std::min(size, kConfigBytes) + 1);
        whole = size <= kConfigBytes && text.size() == size;
    }
    close(fd);
    if (!whole) {
        const std::size_t lastEnd = text.rfind('\n');
        text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    return text;
}

// XDG_DOWNLOAD_DIR from user-dirs.dirs: "$HOME/..." or an absolute path, in
// double quotes, as xdg-user-dirs writes it.
std::string ConfiguredDownloadFolder(const std::string& home) {
    std::string config = EnvironmentText("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        config = home + "/.config";
    }
    const std::string text = ReadConfigFile(config + "/user-dirs.dirs");
    const std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (line.substr(0, key.size()) != key || line.size() < key.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        std::string value(line.substr(key.size(), line.size() - key.size() - 1));
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/') {
            return value;
        }
    }
    return std::string();
}

bool StartsWith(std::string_view bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

}  // namespace

std::string DownloadFolder() {
    const std::string home = EnvironmentText("HOME");
    if (home.empty() || home[0] != '/') {
        return std::string();
    }
    const std::string configured = ConfiguredDownloadFolder(home);
    return !configured.empty() ? configured : home + "/Downloads";
}

std::vector<std::string> ArchiveSuffixesOf(const std::string& head, const std::string& tail) {
    using namespace std::string_view_literals;
    struct Signature {
        std::string_view start;
        // The suffixes a name of the type ends in, the usual one first.
        std::vector<std::string> suffixes;
    };
    // Signatures at the start of the file: zip (a local header, an empty or
    // spanned archive), gzip, compress (.Z), bzip2, xz, zstd, lzip, 7-Zip,
    // RAR, cabinet, BinHex 4.0 and uuencode (text that says what it is).
    static const Signature kStarts[] = {
        {"PK\x03\x04"sv, {".zip"}},
        {"PK\x05\x06"sv, {".zip"}},
        {"PK\x07\x08"sv, {".zip"}},
        {"\x1f\x8b"sv, {".gz", ".tgz", ".taz"}},
        {"\x1f\x9d"sv, {".Z", ".taZ"}},
        {"BZh"sv, {".bz2", ".tbz2", ".tbz"}},
        {"\xfd"
         "7zXZ\x00"sv,
         {".xz", ".txz"}},
        {"\x28\xb5\x2f\xfd"sv, {".zst", ".tzst"}},
        {"LZIP"sv, {".lz", ".tlz"}},
        {"7z\xbc\xaf\x27\x1c"sv, {".7z"}},
        {"Rar!\x1a\x07"sv, {".rar"}},
        {"MSCF\x00\x00\x00\x00"sv, {".cab"}},
        {"(This file must be converted with BinHex"sv, {".hqx"}},
        {"begin 6"sv, {".uu", ".uue"}},
        {"begin 7"sv, {".uu", ".uue"}},
    };
    for (const Signature& signature : kStarts) {
        if (StartsWith(head, signature.start)) {
            return signature.suffixes;
        }
    }
    // A tar archive: "ustar" in its first header; LHA: "-lh?-" at offset 2.
    if (StartsWith(head, "ustar"sv, 257)) {
        return {".tar"};
    }
    if (head.size() >= 7 && head.compare(2, 3, "-lh") == 0 && head[6] == '-') {
        return {".lzh", ".lha"};
    }
    // A zip with a program or stub before it (a self-extracting archive): its
    // end record near the end of the file.
    if (tail.find("PK\x05\x06"sv) != std::string::npos) {
        return {".zip"};
    }
    return {};
}

bool LooksLikeArchive(const std::string& head, const std::string& tail) {
    return !ArchiveSuffixesOf(head, tail).empty();
}

HostedDesktop::HostedDesktop(HostedShell& shell) : shell_(shell) {}

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Whether the download folder is the home folder itself: xdg-user-dirs
// writes XDG_DOWNLOAD_DIR="$HOME/" when it is turned off, and saved archives
// are not to go loose into the home.
bool IsHomeFolder(const std::string& folder, const std::string& home) {
    if (WithoutTrailingSlashes(folder) == WithoutTrailingSlashes(home)) {
        return true;
    }
    struct stat folderInfo {};
    struct stat homeInfo {};
    return stat(folder.c_str(), &folderInfo) == 0 && stat(home.c_str(), &homeInfo) == 0 &&
           folderInfo.st_dev == homeInfo.st_dev && folderInfo.st_ino == homeInfo.st_ino;
}

}  // namespace

std::string HostedDesktop::DefaultLaunchDir() {
    std::string downloads = DownloadFolder();
    if (downloads.empty()) {
        return "C:\\Download";
    }
    const std::string home = EnvironmentText("HOME");
    if (IsHomeFolder(downloads, home)) {
        downloads = WithoutTrailingSlashes(home) + "/Downloads";
    }
    // Archives in the download folder, whether that is there yet or not: the
    // folder and whatever is missing above it are made when it is first used.
    return shell_.HostToWindowsPath(WithoutTrailingSlashes(downloads) + "/" + kArchivesFolder);
}

std::string HostedDesktop::ShownPath(const std::string& path) {
    return shell_.ShownHostPath(path);
}

DesktopServices::SetUpResult HostedDesktop::SetUpDesktop(std::string* archiveManager,
                                                         std::string* problem) {
    int status = -1;
    std::string output;
    const std::string bridge = shell_.OwnBridgePath();
    if (bridge.empty() || access(bridge.c_str(), X_OK) != 0) {
        *problem = "quilmera-archiver is not installed beside Quilmera (" + bridge + ")";
        return SetUpResult::kFailed;
    }
    if (RunToEnd(bridge, {"--setup"}, std::string(), &status, &output) != 0) {
        *problem = "quilmera-archiver could not be started (" + bridge + ")";
        return SetUpResult::kFailed;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (status == 0) {
        *archiveManager = output;
        return SetUpResult::kDone;
    }
    if (status == 3) {
        return SetUpResult::kNoArchiveManager;
    }
    *problem = !output.empty() ? output : "quilmera-archiver --setup failed";
    return SetUpResult::kFailed;
}

std::vector<std::string> HostedDesktop::ArchiveSuffixes(const std::string& path) {
    std::string host;
    if (!shell_.WindowsToHostPath(path, &host)) {
        return {};
    }
    // Not blocking on a FIFO put in the file's place meanwhile, and never
    // reading what the kernel serves.
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
    if (IsKernelFileSystem(fd)) {
        close(fd);
        return {};
    }
    std::vector<std::string> suffixes;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t size = info.st_size;
        const off_t tailAt =
            size > static_cast<off_t>(kZipTail) ? size - static_cast<off_t>(kZipTail) : 0;
        // The end (64 KB of it) is read only for a file whose start shows no
        // archive: nearly every archive says what it is in its first bytes.
        const std::string head = ReadBytes(fd, 0, kHead);
        suffixes = ArchiveSuffixesOf(head, std::string());
        if (suffixes.empty()) {
            suffixes = ArchiveSuffixesOf(
                head, ReadBytes(fd, tailAt, static_cast<std::size_t>(size - tailAt)));
        }
    }
    close(fd);
    return suffixes;
}

// "~" is the home folder as a shell would take it; any other text must be a
// full host path, since a relative one would be taken against whatever folder
// the program happened to start in.
bool HostedDesktop::PathFromShown(const std::string& shown, std::string* path) {
    std::string host;
    if (shown == "~" || shown.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            return false;
        }
        host = home + shown.substr(1);
    } else if (!shown.empty() && shown.front() == '/') {
        host = shown;
    } else {
        return false;
    }
    *path = shell_.HostToWindowsPath(host);
    return true;
}

bool HostedDesktop::TearDownDesktop(std::string* problem) {
    int status = -1;
    std::string output;
    const std::string bridge = shell_.OwnBridgePath();
    if (bridge.empty() || access(bridge.c_str(), X_OK) != 0) {
        // Without the bridge there was no set-up of the desktop to undo
        // (a program run from where it was built, or a Windows-only layout).
        return true;
    }
    if (RunToEnd(bridge, {"--uninstall"}, std::string(), &status, &output) != 0) {
        *problem = "quilmera-archiver could not be started (" + bridge +
                   "): the desktop's defaults for archives may still name Quilmera";
        return false;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    if (status == 0) {
        return true;
    }
    *problem = !output.empty() ? output : "quilmera-archiver --uninstall failed";
    return false;
}

std::string HostedDesktop::ArchiveManagerName() {
    int status = -1;
    std::string output;
    const std::string bridge = shell_.OwnBridgePath();
    if (bridge.empty() || access(bridge.c_str(), X_OK) != 0 ||
        RunToEnd(bridge, {"--archive-manager"}, std::string(), &status, &output) != 0 ||
        status != 0) {
        return std::string();
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

namespace {

// The folders a browser or the system empties, as the kernel resolves them.
// Navigator's own temporary folder and the prefix's Windows one are taken
// through the drive namespace, the others as host paths.
constexpr const char* kWindowsTemporaryFolders[] = {
    "C:\\Program Files\\Netscape\\Navigator\\Temp",  // Navigator empties it as it closes
    "C:\\Windows\\Temp",                             // TEMP of Windows 95 and NT
};
constexpr const char* kHostTemporaryFolders[] = {"/tmp", "/var/tmp", "/dev/shm"};
// Folders named by the environment: the user's temporary folder (Firefox
// downloads into mozilla_<user>0 there) and the session's runtime folder,
// which goes when the session ends.
constexpr const char* kTemporaryFolderVariables[] = {"TMPDIR", "XDG_RUNTIME_DIR"};

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode;
    }
};

bool FolderIdentity(const std::string& folder, Identity* identity) {
    struct stat info {};
    if (folder.empty() || folder[0] != '/' || stat(folder.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return false;
    }
    *identity = Identity{info.st_dev, info.st_ino};
    return true;
}

// The name of the variable that marks what a run opens, inherited by every
// program it starts (the archive manager, a wrapper, xdg-open) and so by a
// Quilmera they lead back to.
constexpr const char* kOpeningVariable = "QUILMERA_OPENING";

std::string IdentityText(const struct stat& info) {
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

}  // namespace

bool HostedDesktop::IsAtRisk(const std::string& path) {
    std::string host;
    if (!shell_.WindowsToHostPath(path, &host)) {
        return false;
    }
    std::vector<Identity> roots;
    Identity identity{};
    Identity top{};
    const bool topKnown = FolderIdentity("/", &top);
    const auto add = [&](const std::string& folder) {
        // The root itself would put every file at risk: a variable set to
        // "/" says nothing about where downloads go.
        if (FolderIdentity(folder, &identity) && !(topKnown && identity == top)) {
            roots.push_back(identity);
        }
    };
    for (const char* folder : kWindowsTemporaryFolders) {
        std::string hostFolder;
        if (shell_.WindowsToHostPath(folder, &hostFolder)) {
            add(hostFolder);
        }
    }
    for (const char* folder : kHostTemporaryFolders) {
        add(folder);
    }
    for (const char* variable : kTemporaryFolderVariables) {
        add(EnvironmentText(variable));
    }

    // From the file's folder up, as the kernel takes "..": a link on the way
    // counts where it leads, and a folder is known by its identity, not by a
    // name that could be spelt another way.
    const std::size_t slash = host.rfind('/');
    const std::string folder = slash == 0 ? "/" : host.substr(0, slash);
    int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool atRisk = false;
    // A chain of folders is never deeper than a path can be long.
    for (int depth = 0; fd >= 0 && depth < 4096 && !atRisk; ++depth) {
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            break;
        }
        const Identity here{info.st_dev, info.st_ino};
        atRisk = std::find(roots.begin(), roots.end(), here) != roots.end();
        if (topKnown && here == top) {
            break;
        }
        const int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = up;
    }
    if (fd >= 0) {
        close(fd);
    }
    return atRisk;
}

bool HostedDesktop::ReachedFromOwnOpening(const std::string& path) {
    const char* marked = std::getenv(kOpeningVariable);
    std::string host;
    struct stat info {};
    return marked != nullptr && shell_.WindowsToHostPath(path, &host) &&
           stat(host.c_str(), &info) == 0 && IdentityText(info) == marked;
}

void HostedDesktop::MarkOpening(const std::string& path) {
    std::string host;
    struct stat info {};
    if (shell_.WindowsToHostPath(path, &host) && stat(host.c_str(), &info) == 0) {
        setenv(kOpeningVariable, IdentityText(info).c_str(), 1);
    }
}

std::string HostedDesktop::WhyFolderCannotTake(const std::string& folder, const std::string& file) {
    std::string hostFolder;
    std::string hostFile;
    if (!shell_.WindowsToHostPath(folder, &hostFolder)) {
        return "it is not there";
    }
    struct stat folderInfo {};
    if (stat(hostFolder.c_str(), &folderInfo) != 0) {
        return errno == ENOENT ? "it is not there" : std::strerror(errno);
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
        return "it is not a folder";
    }
    struct statvfs space {};
    const bool spaceKnown = statvfs(hostFolder.c_str(), &space) == 0;
    if (spaceKnown && (space.f_flag & ST_RDONLY) != 0) {
        return "it is on a read-only file system";
    }
    if (access(hostFolder.c_str(), W_OK | X_OK) != 0) {
        return errno == EROFS
                   ? "it is on a read-only file system"
                   : "you may not write in it (" + std::string(std::strerror(errno)) + ")";
    }
    // A file from another file system is copied whole: there must be room
    // for all of it. A rename within one needs none.
    struct stat fileInfo {};
    if (spaceKnown && shell_.WindowsToHostPath(file, &hostFile) &&
        stat(hostFile.c_str(), &fileInfo) == 0 && fileInfo.st_dev != folderInfo.st_dev) {
        const unsigned long long free =
            static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
        if (free < static_cast<unsigned long long>(fileInfo.st_size)) {
            return "its disk is full (" + std::to_string(free / 1024) + " KiB free, " +
                   std::to_string(static_cast<unsigned long long>(fileInfo.st_size) / 1024) +
                   " KiB needed)";
        }
    }
    return std::string();
}

bool HostedDesktop::HasFileManager() {
    int status = -1;
    const std::string bridge = shell_.OwnBridgePath();
    return !bridge.empty() && access(bridge.c_str(), X_OK) == 0 &&
           RunToEnd(bridge, {"--file-manager"}, std::string(), &status) == 0 && status == 0;
}

void HostedDesktop::ShowFolder(const std::string& folder) {
    std::string host;
    const std::string bridge = shell_.OwnBridgePath();
    if (!bridge.empty() && shell_.WindowsToHostPath(folder, &host)) {
        StartDetached(bridge, {"--show-folder", host}, std::string());
    }
}
