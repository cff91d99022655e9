#include "platform/hosted/prefix.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool MakeFolder(const std::string& path, mode_t mode, std::string* error) {
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return true;
        }
        *error = "'" + path + "' exists but is not a folder";
        return false;
    }
    *error = "cannot create folder '" + path + "': " + std::strerror(errno);
    return false;
}

// Makes each missing folder of path in turn, like mkdir -p.
bool MakeFolders(const std::string& path, mode_t mode, std::string* error) {
    for (std::size_t cut = path.find('/', 1); cut != std::string::npos;
         cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        struct stat info {};
        if (stat(part.c_str(), &info) != 0 && !MakeFolder(part, 0755, error)) {
            return false;
        }
    }
    return MakeFolder(path, mode, error);
}

bool MakeLink(const std::string& target, const std::string& link, std::string* error) {
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) {
        return true;  // the user's own choice of target is kept
    }
    if (symlink(target.c_str(), link.c_str()) == 0 || errno == EEXIST) {
        return true;
    }
    *error = "cannot create link '" + link + "': " + std::strerror(errno);
    return false;
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// Who besides the user may own a path without being able to choose what
// Quilmera moves or starts through it.
enum class Owner {
    kUser,        // the prefix's own files: the user's alone
    kUserOrRoot,  // folders above it and the programs it starts: root's too
};

// As ssh checks its files: whoever else can write the prefix, its registry or
// its drive links chooses what Quilmera moves and starts. So each must be the
// user's own (or root's, where owner says so) and writable by nobody else; a
// folder others may write is allowed only with its sticky bit (as /tmp),
// since then nobody else can rename or remove what it holds. privateMode is
// the fix to name.
bool CheckPrivate(const std::string& path, const char* what, const char* privateMode,
                  std::string* error, Owner owner = Owner::kUser) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT;  // made later (the registry) or missing on purpose
    }
    const uid_t self = geteuid();
    if (info.st_uid != self && !(owner == Owner::kUserOrRoot && info.st_uid == 0)) {
        *error = std::string(what) + " " + path + " belongs to " + UserName(info.st_uid) +
                 ", not to " + UserName(self) +
                 (owner == Owner::kUser ? std::string("; Quilmera uses only a prefix of your own")
                                        : std::string(" or root, so that user chooses what "
                                                      "Quilmera moves and starts")) +
                 ". Take it over with: chown " + UserName(self) + " '" + path + "' && chmod " +
                 privateMode + " '" + path + "'";
        return false;
    }
    const bool shared = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !shared) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        *error = std::string(what) + " " + path + " can be written by other users (mode " + mode +
                 "), who could choose what Quilmera moves and starts. Make it private with: "
                 "chmod " +
                 privateMode + " '" + path + "'";
        return false;
    }
    return true;
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string result = real;
    std::free(real);
    return result;
}

// The folders above path, from its own folder up to the home folder when
// path is in it, else up to the root: anyone who may write one of them could
// put another folder in the place of what it holds.
bool CheckFoldersAbove(const std::string& path, std::string* error) {
    const char* homeVariable = std::getenv("HOME");
    const std::string home =
        homeVariable != nullptr && homeVariable[0] == '/' ? RealPath(homeVariable) : "";
    const bool inHome = !home.empty() && home != "/" && path.rfind(home + "/", 0) == 0;
    std::string folder = RealPath(path);
    while (folder.size() > 1) {
        const std::size_t cut = folder.rfind('/');
        folder = cut == 0 ? "/" : folder.substr(0, cut);
        if (!CheckPrivate(folder, "the folder", "go-w", error, Owner::kUserOrRoot)) {
            return false;
        }
        if (inHome && folder == home) {
            break;
        }
    }
    return true;
}

}  // namespace

bool OpenPrefixAt(const std::string& root, Prefix* prefix, std::string* error) {
    if (root.empty() || root.front() != '/') {
        *error = "the prefix folder '" + root + "' is not an absolute path";
        return false;
    }
    prefix->root = root;
    prefix->registryFile = root + "/registry.db";
    prefix->driveC = root + "/drive_c";
    prefix->dosdevices = root + "/dosdevices";
    // A dosdevices made here is the user's own; one that exists is checked.
    // The registry's log and its index hold changes not yet in the file.
    return MakeFolders(root, 0700, error) && CheckFoldersAbove(root, error) &&
           CheckPrivate(root, "the prefix folder", "700", error) &&
           CheckPrivate(prefix->registryFile, "the registry", "600", error) &&
           CheckPrivate(prefix->registryFile + "-wal", "the registry's log", "600", error) &&
           CheckPrivate(prefix->registryFile + "-shm", "the registry's log index", "600", error) &&
           CheckPrivate(prefix->dosdevices, "the drive folder", "700", error) &&
           CheckPrivate(prefix->driveC, "the C: drive folder", "755", error) &&
           MakeFolder(prefix->driveC, 0755, error) && MakeFolder(prefix->dosdevices, 0755, error) &&
           MakeLink("../drive_c", prefix->dosdevices + "/c:", error) &&
           MakeLink("/", prefix->dosdevices + "/z:", error);
}

bool CheckProgramPrivate(const std::string& hostProgram, std::string* error) {
    const std::string program = RealPath(hostProgram);
    return CheckPrivate(program, "the program", "go-w", error, Owner::kUserOrRoot) &&
           CheckFoldersAbove(program, error);
}

bool OpenPrefix(Prefix* prefix, std::string* error) {
    std::string base;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            *error = "neither XDG_DATA_HOME nor HOME names an absolute folder";
            return false;
        }
        base = std::string(home) + "/.local/share";
    }
    return OpenPrefixAt(base + "/quilmera", prefix, error);
}
