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

// As ssh checks its files: whoever else can write the prefix, its registry or
// its drive links chooses what Quilmera moves and starts. So each must be the
// user's own and writable by nobody else. privateMode is the fix to name.
bool CheckPrivate(const std::string& path, const char* what, const char* privateMode,
                  std::string* error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return errno == ENOENT;  // made later (the registry) or missing on purpose
    }
    const uid_t self = geteuid();
    if (info.st_uid != self) {
        *error = std::string(what) + " " + path + " belongs to " + UserName(info.st_uid) +
                 ", not to " + UserName(self) +
                 "; Quilmera uses only a prefix of your own. Take it over with: chown " +
                 UserName(self) + " '" + path + "' && chmod " + privateMode + " '" + path + "'";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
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
    return MakeFolders(root, 0700, error) &&
           CheckPrivate(root, "the prefix folder", "700", error) &&
           CheckPrivate(prefix->registryFile, "the registry", "600", error) &&
           CheckPrivate(prefix->dosdevices, "the drive folder", "700", error) &&
           MakeFolder(prefix->driveC, 0755, error) && MakeFolder(prefix->dosdevices, 0755, error) &&
           MakeLink("../drive_c", prefix->dosdevices + "/c:", error) &&
           MakeLink("/", prefix->dosdevices + "/z:", error);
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
