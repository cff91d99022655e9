#include "platform/hosted/hosted_desktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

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
        {"PK\x03\x04"sv, {".zip", ".jar"}},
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
        return {".zip", ".exe"};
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
    const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return {};
    }
    struct stat info {};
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

bool HostedDesktop::PathFromShown(const std::string& shown, std::string* path) {
    *path = shell_.HostToWindowsPath(shown);
    return true;
}

bool HostedDesktop::TearDownDesktop(std::string* /*problem*/) {
    return true;
}

std::string HostedDesktop::ArchiveManagerName() {
    return std::string();
}

bool HostedDesktop::IsAtRisk(const std::string& /*path*/) {
    return true;
}

bool HostedDesktop::ReachedFromOwnOpening(const std::string& /*path*/) {
    return false;
}

void HostedDesktop::MarkOpening(const std::string& /*path*/) {}

bool HostedDesktop::HasFileManager() {
    return true;
}

void HostedDesktop::ShowFolder(const std::string& folder) {
    std::string host;
    const std::string bridge = shell_.OwnBridgePath();
    if (!bridge.empty() && shell_.WindowsToHostPath(folder, &host)) {
        StartDetached(bridge, {"--show-folder", host}, std::string());
    }
}
