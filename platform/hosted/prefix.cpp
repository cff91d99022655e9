#include "platform/hosted/prefix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/hosted/sqlite_hive.h"

namespace {

// Records what path is now, right after this run made it.
void NoteMade(const std::string& path, MadeObject* made) {
    struct stat info {};
    if (made != nullptr && lstat(path.c_str(), &info) == 0) {
        made->made = true;
        made->device = info.st_dev;
        made->inode = info.st_ino;
    }
}

bool MakeFolder(const std::string& path, mode_t mode, std::string* error,
                MadeObject* made = nullptr) {
    const bool madeNow = mkdir(path.c_str(), mode) == 0;
    if (madeNow) {
        NoteMade(path, made);
    }
    if (madeNow || errno == EEXIST) {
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
bool MakeFolders(const std::string& path, mode_t mode, std::string* error, MadeObject* made) {
    for (std::size_t cut = path.find('/', 1); cut != std::string::npos;
         cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        struct stat info {};
        if (stat(part.c_str(), &info) != 0 && !MakeFolder(part, 0755, error)) {
            return false;
        }
    }
    return MakeFolder(path, mode, error, made);
}

bool MakeLink(const std::string& target, const std::string& link, std::string* error,
              MadeObject* made) {
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) {
        return true;  // the user's own choice of target is kept
    }
    if (symlink(target.c_str(), link.c_str()) == 0) {
        NoteMade(link, made);
        return true;
    }
    if (errno == EEXIST) {
        return true;
    }
    *error = "cannot create link '" + link + "': " + std::strerror(errno);
    return false;
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// Who may own what is on the way: the user or root ("root" once for root).
std::string UserOrRoot(uid_t self) {
    return self == 0 ? std::string("root") : UserName(self) + " or root";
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
        if (errno == ENOENT) {
            return true;  // made later (the registry) or missing on purpose
        }
        *error = std::string("cannot look at ") + what + " " + path + ": " + std::strerror(errno);
        return false;
    }
    const uid_t self = geteuid();
    if (info.st_uid != self && !(owner == Owner::kUserOrRoot && info.st_uid == 0)) {
        *error =
            std::string(what) + " " + path + " belongs to " + UserName(info.st_uid) + ", not to " +
            (owner == Owner::kUser
                 ? UserName(self) + "; Quilmera uses only a prefix of your own"
                 : UserOrRoot(self) + ", so that user chooses what Quilmera moves and starts") +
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

// Whether ancestor is folder itself or a folder above it.
bool AtOrAbove(const std::string& ancestor, const std::string& folder) {
    return ancestor == folder || ancestor == "/" || folder.rfind(ancestor + "/", 0) == 0;
}

// The path's names, empty ones ("//", a trailing "/") left out.
std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            names.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return names;
}

// Where the link at path leads, however long the text (a link's size may be
// given as 0); false with errno set when it cannot be read.
bool ReadLink(const std::string& path, std::string* target) {
    for (std::size_t size = 256;; size *= 2) {
        target->assign(size, '\0');
        const ssize_t length = readlink(path.c_str(), target->data(), size);
        if (length < 0) {
            return false;
        }
        if (static_cast<std::size_t>(length) < size) {
            target->resize(static_cast<std::size_t>(length));
            return true;
        }
    }
}

// Links followed on one walk before it is taken for a loop, as the kernel's
// ELOOP limit.
constexpr int kMostLinks = 40;

// Walks path as the kernel resolves it, name by name from the root: every
// folder a name is looked up in, every symbolic link met on the way (a drive
// link among them) and what the path leads to must be such that nobody but
// the user (or root) chooses what it leads to. A link's own mode means
// nothing: its owner, and the folder holding it, decide where it leads. The
// folders on the way to the home folder are not the user's to choose and are
// taken as they are; a folder the home folder is reached through elsewhere is
// not. A path whose end is missing (a folder made later) is checked as far
// as it is there. what, privateMode and owner are for the end itself.
bool CheckPathPrivate(const std::string& path, const char* what, const char* privateMode,
                      Owner owner, std::string* error) {
    if (path.empty() || path.front() != '/') {
        *error = std::string(what) + " '" + path + "' is not an absolute path";
        return false;
    }
    const char* homeVariable = std::getenv("HOME");
    const std::string home =
        homeVariable != nullptr && homeVariable[0] == '/' ? RealPath(homeVariable) : "";
    // A step from a folder above the home folder to the next one on the way
    // to it (or to the home folder itself).
    const auto onTheWayHome = [&home](const std::string& next) {
        return !home.empty() && AtOrAbove(next, home);
    };
    std::vector<std::string> names = Names(path);
    std::reverse(names.begin(), names.end());  // the next name is at the back
    std::string current = "/";
    int links = 0;
    const uid_t self = geteuid();
    while (!names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // current has no link in it, so ".." is its parent, as the kernel finds it.
            const std::size_t cut = current.rfind('/');
            current = cut == 0 ? "/" : current.substr(0, cut);
            continue;
        }
        const std::string next = current == "/" ? "/" + name : current + "/" + name;
        if (!onTheWayHome(next) &&
            !CheckPrivate(current, "the folder", "go-w", error, Owner::kUserOrRoot)) {
            return false;
        }
        struct stat info {};
        if (lstat(next.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                return true;  // the rest is not there: made later in what was checked
            }
            *error = "cannot look at " + next + ": " + std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            current = next;
            continue;
        }
        if (info.st_uid != self && info.st_uid != 0) {
            *error = "the link " + next + " belongs to " + UserName(info.st_uid) + ", not to " +
                     UserOrRoot(self) +
                     ", so that user chooses where it leads and so what Quilmera moves and "
                     "starts. Take it over with: chown -h " +
                     UserName(self) + " '" + next + "'";
            return false;
        }
        if (++links > kMostLinks) {
            *error = "the links on the way to " + path + " go round in a loop (at " + next + ")";
            return false;
        }
        std::string target;
        if (!ReadLink(next, &target)) {
            *error = "cannot read the link " + next + ": " + std::strerror(errno);
            return false;
        }
        std::vector<std::string> targetNames = Names(target);
        names.insert(names.end(), targetNames.rbegin(), targetNames.rend());
        if (!target.empty() && target.front() == '/') {
            current = "/";
        }
    }
    return CheckPrivate(current, what, privateMode, error, owner);
}

// SQLite refuses a log or log index that is a link, and whoever made it
// chose where the registry's changes go: refused before anything is opened.
bool NoLinkedLog(const std::string& registryFile, std::string* error) {
    *error = LinkedLogCause(registryFile);
    return error->empty();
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
    prefix->made = PrefixMade();
    // What is made inside a prefix that was already there is the prefix's
    // own from then on: only a prefix made whole by this run is noted.
    PrefixMade made;
    // A dosdevices made here is the user's own; one that exists is checked.
    // The registry's log and its index hold changes not yet in the file.
    const bool opened =
        MakeFolders(root, 0700, error, &made.root) &&
        CheckPathPrivate(root, "the prefix folder", "700", Owner::kUser, error) &&
        CheckPrivate(prefix->registryFile, "the registry", "600", error) &&
        NoLinkedLog(prefix->registryFile, error) &&
        CheckPrivate(prefix->registryFile + "-wal", "the registry's log", "600", error) &&
        CheckPrivate(prefix->registryFile + "-shm", "the registry's log index", "600", error) &&
        CheckPrivate(prefix->dosdevices, "the drive folder", "700", error) &&
        CheckPrivate(prefix->driveC, "the C: drive folder", "755", error) &&
        MakeFolder(prefix->driveC, 0755, error, &made.driveC) &&
        MakeFolder(prefix->dosdevices, 0755, error, &made.dosdevices) &&
        MakeLink("../drive_c", prefix->dosdevices + "/c:", error, &made.linkC) &&
        MakeLink("/", prefix->dosdevices + "/z:", error, &made.linkZ);
    if (made.root.made) {
        prefix->made = made;
    }
    return opened;
}

bool CheckProgramPrivate(const std::string& hostProgram, std::string* error) {
    return CheckPathPrivate(hostProgram, "the program", "go-w", Owner::kUserOrRoot, error);
}

bool CheckFolderPrivate(const std::string& hostFolder, std::string* error) {
    return CheckPathPrivate(hostFolder, "the folder", "go-w", Owner::kUserOrRoot, error);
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

void NoteRegistryMade(Prefix* prefix) {
    if (!prefix->made.root.made) {
        return;
    }
    // What was noted before stays: a file swapped since is not this run's.
    const auto note = [](const std::string& path, MadeObject* made) {
        if (!made->made) {
            NoteMade(path, made);
        }
    };
    note(prefix->registryFile, &prefix->made.registry);
    note(prefix->registryFile + "-wal", &prefix->made.registryLog);
    note(prefix->registryFile + "-shm", &prefix->made.registryLogIndex);
}

namespace {

// Whether path is still the very object made, of the kind made and the
// user's own.
bool StillMade(const std::string& path, const MadeObject& made, mode_t kind) {
    struct stat info {};
    return made.made && lstat(path.c_str(), &info) == 0 && info.st_dev == made.device &&
           info.st_ino == made.inode && (info.st_mode & S_IFMT) == kind && info.st_uid == geteuid();
}

// The names in a folder, . and .. left out; false when it cannot be read.
bool FolderNames(const std::string& folder, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names->push_back(name);
        }
    }
    const bool whole = errno == 0;
    closedir(dir);
    return whole;
}

struct MadeEntry {
    const char* name;  // in the prefix folder, or in dosdevices/
    const MadeObject* made;
    mode_t kind;
    const char* linkTarget;  // for the links: what they were made to point at
};

// The first thing in folder that is not one of entries as made, or an empty
// string when there is none (the folder itself when it cannot be read).
std::string Stranger(const std::string& folder, const std::vector<MadeEntry>& entries) {
    std::vector<std::string> names;
    if (!FolderNames(folder, &names)) {
        return folder + " (" + std::strerror(errno) + ")";
    }
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        bool known = false;
        for (const MadeEntry& entry : entries) {
            if (name == entry.name && StillMade(path, *entry.made, entry.kind)) {
                known = true;
                if (entry.linkTarget != nullptr) {
                    std::string target(4096, '\0');
                    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
                    known = length >= 0 &&
                            std::string(target.data(), static_cast<std::size_t>(length)) ==
                                entry.linkTarget;
                }
            }
        }
        if (!known) {
            return path;
        }
    }
    return std::string();
}

// Whether another process holds a lock on the file (SQLite locks its files
// while it has the registry open); a file that is not there is held by nobody.
bool HeldByAnother(const std::string& path, const MadeObject& made) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return errno != ENOENT;
    }
    struct stat info {};
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fstat(fd, &info) != 0 || info.st_dev != made.device ||
                      info.st_ino != made.inode || fcntl(fd, F_GETLK, &lock) != 0 ||
                      lock.l_type != F_UNLCK;
    close(fd);
    return held;
}

}  // namespace

bool RemoveMadePrefix(const Prefix& prefix, std::string* kept) {
    kept->clear();
    const PrefixMade& made = prefix.made;
    if (!made.root.made) {
        return false;
    }
    const std::string& root = prefix.root;
    const std::vector<MadeEntry> inRoot = {
        {"registry.db", &made.registry, S_IFREG, nullptr},
        {"registry.db-wal", &made.registryLog, S_IFREG, nullptr},
        {"registry.db-shm", &made.registryLogIndex, S_IFREG, nullptr},
        {"drive_c", &made.driveC, S_IFDIR, nullptr},
        {"dosdevices", &made.dosdevices, S_IFDIR, nullptr},
    };
    const std::vector<MadeEntry> inDosdevices = {
        {"c:", &made.linkC, S_IFLNK, "../drive_c"},
        {"z:", &made.linkZ, S_IFLNK, "/"},
    };
    // The whole prefix is looked over before anything goes, and again before
    // each removal: whatever came in meanwhile keeps all of it.
    const auto lookOver = [&]() {
        std::vector<std::string> names;
        struct stat info {};
        if (!StillMade(root, made.root, S_IFDIR)) {
            *kept = root + " is no longer the folder this run made";
        } else if (std::string stranger = Stranger(root, inRoot); !stranger.empty()) {
            *kept = stranger + " was not made by this run";
        } else if (lstat(prefix.driveC.c_str(), &info) == 0 &&
                   (!FolderNames(prefix.driveC, &names) || !names.empty())) {
            *kept = prefix.driveC + " is not empty";
        } else if (std::string link = lstat(prefix.dosdevices.c_str(), &info) == 0
                                          ? Stranger(prefix.dosdevices, inDosdevices)
                                          : std::string();
                   !link.empty()) {
            *kept = link + " is not what this run made";
        } else if (HeldByAnother(prefix.registryFile, made.registry) ||
                   HeldByAnother(prefix.registryFile + "-shm", made.registryLogIndex)) {
            *kept = "the registry " + prefix.registryFile + " is open in another program";
        }
        return kept->empty();
    };
    struct Removal {
        std::string path;
        bool folder;
    };
    const Removal removals[] = {
        {prefix.registryFile + "-shm", false},
        {prefix.registryFile + "-wal", false},
        {prefix.registryFile, false},
        {prefix.dosdevices + "/z:", false},
        {prefix.dosdevices + "/c:", false},
        {prefix.dosdevices, true},
        {prefix.driveC, true},
    };
    for (const Removal& removal : removals) {
        if (!lookOver()) {
            return false;
        }
        struct stat info {};
        if (lstat(removal.path.c_str(), &info) != 0 && errno == ENOENT) {
            continue;  // SQLite left no log, or the link is gone already
        }
        // A folder that is not empty is not removed, whatever came in.
        if ((removal.folder ? rmdir(removal.path.c_str()) : unlink(removal.path.c_str())) != 0) {
            *kept = "cannot remove " + removal.path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!lookOver()) {
        return false;
    }
    if (rmdir(root.c_str()) != 0) {
        *kept = "cannot remove " + root + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
