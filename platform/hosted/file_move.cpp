#include "platform/hosted/file_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/hosted/windows_path.h"

namespace {

constexpr LONG kNotSupported = 50;  // ERROR_NOT_SUPPORTED

}  // namespace

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EFBIG:
            return kFileTooLarge;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

std::string SystemErrorText(DWORD error) {
    switch (static_cast<LONG>(error)) {
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough storage is available to process this command.";
        case ERROR_WRITE_FAULT:
            return "The system cannot write to the specified device.";
        case ERROR_READ_FAULT:
            return "The system cannot read from the specified device.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_FILENAME_EXCED_RANGE:
            return "The filename or extension is too long.";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case kNotSupported:
            return "The request is not supported.";
        case ERROR_CANCELLED:
            return "The operation was canceled by the user.";
        case kMoveSameFile:
            return "The source and destination file names are the same.";
        case kBadDeviceType:
            return "The network resource type is not correct.";
        case kTooManyOpenFiles:
            return "The system cannot open the file.";
        case kFileTooLarge:
            return "The file size exceeds the limit allowed and cannot be saved.";
        default:
            return "A device attached to the system is not functioning.";
    }
}

void ShowMoveError(UserInterface& ui, WORD flags, const std::string& windowsPath, DWORD error) {
    if ((flags & FOF_NOERRORUI) != 0) {
        return;
    }
    const std::size_t cut = windowsPath.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
    const std::string text = "Cannot move " + (name.empty() ? std::string("file") : name) + ": " +
                             SystemErrorText(error);
    ui.MessageBoxA(nullptr, text.c_str(), "Error Moving File", MB_OK | MB_ICONHAND);
}

int MoveFileOps::Sync(int fd, const std::string& /*what*/) {
    return fsync(fd) == 0 ? 0 : errno;
}

int MoveFileOps::Rename(const std::string& from, const std::string& to, unsigned flags) {
    const int done = flags == 0 ? rename(from.c_str(), to.c_str())
                                : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
    return done == 0 ? 0 : errno;
}

int MoveFileOps::Link(const std::string& from, const std::string& to) {
    return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int MoveFileOps::Unlink(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int MoveFileOps::OpenUnnamed(const std::string& folder) {
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

namespace {

using Clock = std::chrono::steady_clock;

MoveFileOps& OpsOf(const MoveTuning& tuning) {
    static MoveFileOps real;
    return tuning.ops != nullptr ? *tuning.ops : real;
}

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { Reset(); }
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Flushes a folder, so that a new entry in it outlives a crash.
void SyncFolder(MoveFileOps& ops, const std::string& folder) {
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ops.Sync(fd.get(), folder);
    }
}

constexpr const char* kTempMark = ".quilmera-";
constexpr std::size_t kTempDigits = 12;

std::string TempName(const std::string& folder, const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    return (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + kTempMark + suffix;
}

// Whether a folder entry's name is one TempName makes.
bool IsTempName(const std::string& name) {
    const std::size_t mark = name.rfind(kTempMark);
    return name.size() > 1 && name[0] == '.' && mark != std::string::npos && mark >= 1 &&
           name.size() == mark + std::strlen(kTempMark) + kTempDigits &&
           std::all_of(name.end() - kTempDigits, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Takes the lock that tells other runs a partial copy is still being
// written. True once path names the locked file; false when another run had
// just found it abandoned and removed it (the caller makes another).
bool ClaimPartialCopy(int fd, const std::string& path) {
    if (flock(fd, LOCK_EX) != 0) {
        return false;
    }
    struct stat mine {};
    struct stat named {};
    return fstat(fd, &mine) == 0 && mine.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
           mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

// Removes the partial copies that runs killed midway left in folder: ours
// by name and owner, and no longer locked by a run that is still writing
// one. A file of that name that is not a regular file of ours is left.
void RemoveAbandonedCopies(MoveFileOps& ops, const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir)) {
        if (IsTempName(entry->d_name)) {
            candidates.push_back((folder == "/" ? "" : folder) + "/" + entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string& path : candidates) {
        const Descriptor fd(
            open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        struct stat named {};
        if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Still the entry that was locked: the lock is what a live run holds.
        if (lstat(path.c_str(), &named) == 0 && named.st_dev == info.st_dev &&
            named.st_ino == info.st_ino) {
            ops.Unlink(path);
        }
    }
}

// Whether this process may remove the entry at path: its folder must be
// writable, and under a sticky folder the entry or the folder must be ours.
bool CanRemove(const std::string& path, const struct stat& entry) {
    const std::string folder = FolderOf(path);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || access(folder.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    const uid_t me = geteuid();
    return (info.st_mode & S_ISVTX) == 0 || me == 0 || entry.st_uid == me || info.st_uid == me;
}

std::string FormatSize(std::uint64_t size) {
    std::string digits = std::to_string(size);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
        digits.insert(static_cast<std::size_t>(i), ",");
    }
    return digits + " bytes";
}

std::string FormatTime(time_t time) {
    struct tm local {};
    localtime_r(&time, &local);
    char text[64];
    std::strftime(text, sizeof text, "%m/%d/%Y %I:%M %p", &local);
    return text;
}

// The shell's question before it replaces a file.
bool ConfirmReplace(UserInterface& ui, const std::string& name, const struct stat& existing,
                    const struct stat& incoming) {
    const std::string text = "This folder already contains a file named '" + name +
                             "'.\n\nWould you like to replace the existing file\n\n    " +
                             FormatSize(static_cast<std::uint64_t>(existing.st_size)) +
                             "\n    modified on " + FormatTime(existing.st_mtime) +
                             "\n\nwith this one?\n\n    " +
                             FormatSize(static_cast<std::uint64_t>(incoming.st_size)) +
                             "\n    modified on " + FormatTime(incoming.st_mtime);
    return ui.MessageBoxA(nullptr, text.c_str(), "Confirm File Replace",
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the open source still holds what was copied: the bytes copied are
// its size, and neither that size nor its modification or change time moved
// since the copy began. Removing or replacing the source's name changes its
// change time without touching its content, so a source with no name left
// is judged on size and modification time alone.
bool SourceUnchanged(const struct stat& before, const struct stat& now, std::uint64_t copied) {
    return static_cast<std::uint64_t>(before.st_size) == copied && now.st_size == before.st_size &&
           SameTime(now.st_mtim, before.st_mtim) &&
           (SameTime(now.st_ctim, before.st_ctim) || now.st_nlink == 0);
}

}  // namespace

bool IsKernelFileSystem(int fd) {
    struct statfs info {};
    if (fstatfs(fd, &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x9fa0UL:      // proc
        case 0x62656572UL:  // sysfs
        case 0x64626720UL:  // debugfs
        case 0x74726163UL:  // tracefs
        case 0x73636673UL:  // securityfs
        case 0x62656570UL:  // configfs
        case 0x27e0ebUL:    // cgroup
        case 0x63677270UL:  // cgroup2
        case 0xde5e81e4UL:  // efivarfs
        case 0xcafe4a11UL:  // bpf
        case 0x6165676cUL:  // pstore
            return true;
        default:
            return false;
    }
}

namespace {

enum class Lease { kNone, kHeld, kWritersPresent };

// A read lease on the source: refused while any process has the file open
// for writing, and broken (F_GETLEASE no longer F_RDLCK) by anyone who opens
// it for writing, or truncates it, while it is held. Only its owner (or the
// superuser) gets one, and not on every file system: without it the checks
// of size and times are what stands.
Lease TakeReadLease(int fd) {
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        return errno == EAGAIN ? Lease::kWritersPresent : Lease::kNone;
    }
    // The break is read with F_GETLEASE, not taken as a signal: SIGIO would
    // end the program.
    fcntl(fd, F_SETOWN, 0);
    return Lease::kHeld;
}

// Whether the open source still holds the copied bytes and no one has
// opened it for writing since (the lease, where there is one, would know).
bool SourceStill(int fd, const struct stat& before, std::uint64_t copied, Lease lease) {
    struct stat now {};
    return fstat(fd, &now) == 0 && SourceUnchanged(before, now, copied) &&
           (lease != Lease::kHeld || fcntl(fd, F_GETLEASE) == F_RDLCK);
}

// A failed write in the shell's words: the errors a disk gives are told
// apart, anything else is a write fault.
DWORD WriteError(int error) {
    const DWORD mapped = ErrorFromErrno(error);
    return mapped == static_cast<DWORD>(ERROR_GEN_FAILURE) ? static_cast<DWORD>(ERROR_WRITE_FAULT)
                                                           : mapped;
}

// The source's user.* extended attributes (the origin URL a browser kept,
// say) on the copy, as mv gives them. A target file system that keeps none
// is no reason to stop, as for mv.
DWORD CopyUserAttributes(int in, int out) {
    std::vector<char> names(1024);
    ssize_t length = 0;
    while ((length = flistxattr(in, names.data(), names.size())) < 0 && errno == ERANGE) {
        const ssize_t needed = flistxattr(in, nullptr, 0);
        if (needed < 0) {
            break;
        }
        names.resize(static_cast<std::size_t>(needed) + 1);
    }
    if (length <= 0) {
        return 0;  // none, or a source file system that keeps none
    }
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + length;
         name += std::strlen(name) + 1) {
        if (std::strncmp(name, "user.", 5) != 0) {
            continue;
        }
        ssize_t size = fgetxattr(in, name, nullptr, 0);
        if (size < 0) {
            continue;  // removed meanwhile
        }
        value.resize(static_cast<std::size_t>(size) + 1);
        size = fgetxattr(in, name, value.data(), value.size());
        if (size < 0) {
            continue;
        }
        if (fsetxattr(out, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            if (errno == ENOTSUP || errno == EPERM) {
                return 0;
            }
            return WriteError(errno);
        }
    }
    return 0;
}

// Gives temp the name target without ever replacing a file there. Where the
// file system has no no-replace rename (EINVAL), a hard link refuses an
// existing name just the same; where it has no hard links either (FAT over
// FUSE, some network file systems), the name is first made as an empty file
// of our own with O_EXCL, which refuses an existing name on every file
// system, and temp is renamed over that. A symbolic link is never hard
// linked (the link would be to what it leads to). Returns 0 or an errno value
// (EEXIST: the name is taken).
int NameWithoutReplacing(MoveFileOps& ops, const std::string& temp, const std::string& target,
                         bool isLink) {
    int error = ops.Rename(temp, target, RENAME_NOREPLACE);
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        return error;
    }
    error = isLink ? EPERM : ops.Link(temp, target);
    if (error == 0) {
        ops.Unlink(temp);
        return 0;
    }
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) {
        return error;
    }
    const Descriptor reserved(
        open(target.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat mine {};
    if (reserved.get() < 0 || fstat(reserved.get(), &mine) != 0) {
        return errno;
    }
    // Replaced only while it is still the empty file just made.
    struct stat named {};
    if (lstat(target.c_str(), &named) != 0 || !SameFile(named, mine) || named.st_size != 0) {
        return EEXIST;
    }
    error = ops.Rename(temp, target, 0);
    if (error != 0 && lstat(target.c_str(), &named) == 0 && SameFile(named, mine) &&
        named.st_size == 0) {
        ops.Unlink(target);
    }
    return error;
}

// Where the copy is written until it is complete: an unnamed file in the
// target folder when the file system offers one (a crash then leaves
// nothing), else a hidden temporary file there, locked while it is written
// so that a later run can tell one left by a killed run and remove it.
class PendingFile {
public:
    PendingFile(MoveFileOps& ops, const std::string& target) : ops_(ops), target_(target) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!tempPath_.empty()) {
            ops_.Unlink(tempPath_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    bool Open() {
        const std::string folder = FolderOf(target_);
        RemoveAbandonedCopies(ops_, folder);
        if (access("/proc/self/fd", X_OK) == 0) {
            fd_ = ops_.OpenUnnamed(folder);
            if (fd_ >= 0) {
                flock(fd_, LOCK_EX);  // held should it ever get a temporary name
                return true;
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path = TempName(folder, NameOf(target_));
            const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) {
                return false;
            }
            if (fd >= 0 && ClaimPartialCopy(fd, path)) {
                fd_ = fd;
                tempPath_ = path;
                return true;
            }
            if (fd >= 0) {
                close(fd);
            }
        }
        errno = EEXIST;
        return false;
    }

    int fd() const { return fd_; }

    // Gives the complete file its name: without replacing anything unless
    // replace is set. Returns 0 or an errno value (EEXIST: the name is taken).
    int Place(bool replace) {
        const std::string folder = FolderOf(target_);
        if (tempPath_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            if (!replace) {
                return ops_.Link(self, target_);
            }
            // Named first, then renamed over the old file in one step.
            for (int attempt = 0;; ++attempt) {
                const std::string path = TempName(folder, NameOf(target_));
                const int error = ops_.Link(self, path);
                if (error == 0) {
                    tempPath_ = path;
                    break;
                }
                if (error != EEXIST || attempt == 100) {
                    return error;
                }
            }
        }
        const int error = replace ? ops_.Rename(tempPath_, target_, 0)
                                  : NameWithoutReplacing(ops_, tempPath_, target_, false);
        if (error == 0) {
            tempPath_.clear();
        }
        return error;
    }

    // Removes the placed copy again, if its name still leads to it.
    void TakeBack() {
        struct stat mine {};
        struct stat named {};
        if (fstat(fd_, &mine) == 0 && lstat(target_.c_str(), &named) == 0 &&
            SameFile(mine, named)) {
            ops_.Unlink(target_);
        }
    }

private:
    MoveFileOps& ops_;
    std::string target_;
    std::string tempPath_;
    int fd_ = -1;
};
// Shows progress once a copy is large or has run a while; false once the
// user has cancelled.
class CopyProgress {
public:
    CopyProgress(UserInterface& ui, const MoveRequest& request, const MoveTuning& tuning,
                 std::uint64_t total)
        : ui_(ui), request_(request), tuning_(tuning), total_(total), start_(Clock::now()) {
        silent_ = (request.flags & FOF_SILENT) != 0;
    }

    bool Update(std::uint64_t done) {
        if (silent_) {
            return true;
        }
        if (!display_ && (total_ >= tuning_.progressFromBytes ||
                          Clock::now() - start_ >= tuning_.progressAfter)) {
            display_ = ui_.BeginProgress("Moving...", request_.fromWindows, request_.toWindows);
        }
        return !display_ || display_->Update(done, total_);
    }

private:
    UserInterface& ui_;
    const MoveRequest& request_;
    const MoveTuning& tuning_;
    std::uint64_t total_;
    Clock::time_point start_;
    bool silent_ = false;
    std::unique_ptr<ProgressDisplay> display_;
};

// Sends each finished stretch of the copy to the disk while the next one is
// copied, and waits for the stretch before it: the flush at the end then
// finds little left to write, and a large copy never fills memory with
// pages still to be written.
class WriteBehind {
public:
    explicit WriteBehind(int fd) : fd_(fd) {}

    // Returns 0, or the failure the disk reported.
    DWORD Advance(std::uint64_t done) {
        if (!enabled_ || done - started_ < kStretch) {
            return 0;
        }
        if (sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(done - started_),
                            SYNC_FILE_RANGE_WRITE) != 0 ||
            (started_ > waited_ &&
             sync_file_range(fd_, static_cast<off_t>(waited_),
                             static_cast<off_t>(started_ - waited_),
                             SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                 SYNC_FILE_RANGE_WAIT_AFTER) != 0)) {
            if (errno == EIO) {
                return ERROR_WRITE_FAULT;
            }
            if (errno == ENOSPC || errno == EDQUOT) {
                return ERROR_DISK_FULL;
            }
            enabled_ = false;  // not offered here: the final flush does it all
            return 0;
        }
        waited_ = started_;
        started_ = done;
        return 0;
    }

private:
    static constexpr std::uint64_t kStretch = std::uint64_t{8} << 20;
    int fd_;
    bool enabled_ = true;
    std::uint64_t started_ = 0;  // written up to here, or on its way
    std::uint64_t waited_ = 0;   // on disk up to here
};

// A read that would wait (a file behind a regular-looking name that is fed
// by something else) is refused rather than waited for.
DWORD ReadError(int error) {
    return error == EAGAIN ? ERROR_ACCESS_DENIED
           : error == EIO  ? ERROR_READ_FAULT
                           : ErrorFromErrno(error);
}

// Copies all of in to out; *done counts the bytes. Returns 0,
// ERROR_CANCELLED or a read or write failure.
DWORD CopyData(int in, int out, std::size_t chunk, CopyProgress& progress, std::uint64_t* done) {
    *done = 0;
    WriteBehind writeBehind(out);
    if (!progress.Update(0)) {
        return ERROR_CANCELLED;
    }
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    bool useSendfile = true;
    std::unique_ptr<char[]> buffer;
    while (true) {
        ssize_t n = -1;
        if (useSendfile) {
            n = sendfile(out, in, nullptr, chunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && *done == 0) {
                useSendfile = false;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                // The error may be either side's: the write side's are told apart.
                return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? WriteError(errno)
                                                                            : ReadError(errno);
            }
        } else {
            if (!buffer) {
                buffer.reset(new char[chunk]);
            }
            n = read(in, buffer.get(), chunk);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return ReadError(errno);
            }
            for (ssize_t written = 0; written < n;) {
                const ssize_t w =
                    write(out, buffer.get() + written, static_cast<size_t>(n - written));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w < 0) {
                    return WriteError(errno);
                }
                written += w;
            }
        }
        if (n == 0) {
            return 0;
        }
        *done += static_cast<std::uint64_t>(n);
        if (const DWORD failed = writeBehind.Advance(*done)) {
            return failed;
        }
        if (!progress.Update(*done)) {
            return ERROR_CANCELLED;
        }
    }
}

MoveResult Fail(UserInterface& ui, const MoveRequest& request, DWORD error) {
    ShowMoveError(ui, request.flags, request.fromWindows, error);
    return MoveResult{static_cast<int>(error), false};
}

// What giving the copy its name came to.
enum class Placed { kNamed, kDeclined, kFailed };

// Names the finished copy through place(replace). A name taken meanwhile
// (another hand-off of the same name got there first) brings the question
// the rename brings on one file system: the file is replaced only when the
// user agrees, and otherwise the move ends declined, both files kept.
Placed PlaceCopy(const MoveRequest& request, UserInterface& ui, const struct stat& source,
                 bool* replace, const std::function<int(bool replace)>& place,
                 MoveResult* failure) {
    for (int round = 0; round < 3; ++round) {
        const int error = place(*replace);
        if (error == 0) {
            return Placed::kNamed;
        }
        if (error != EEXIST || *replace) {
            *failure = Fail(ui, request, ErrorFromErrno(error));
            return Placed::kFailed;
        }
        struct stat target {};
        if (lstat(request.to.c_str(), &target) != 0) {
            continue;  // gone again: try the name once more
        }
        struct stat targetTarget = target;
        stat(request.to.c_str(), &targetTarget);
        if (SameFile(target, source) || SameFile(targetTarget, source)) {
            *failure = Fail(ui, request, kMoveSameFile);
            return Placed::kFailed;
        }
        if (S_ISDIR(targetTarget.st_mode)) {
            *failure = Fail(ui, request, ERROR_ALREADY_EXISTS);
            return Placed::kFailed;
        }
        if ((request.flags & FOF_NOCONFIRMATION) == 0 &&
            !ConfirmReplace(ui, NameOf(request.to), targetTarget, source)) {
            return Placed::kDeclined;
        }
        *replace = true;
    }
    *failure = Fail(ui, request, ERROR_ALREADY_EXISTS);
    return Placed::kFailed;
}

// The move across file systems: copy, flush, check the source, name, and
// only then remove the source.
MoveResult CopyAcross(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning,
                      const struct stat& source, bool replace) {
    MoveFileOps& ops = OpsOf(tuning);
    if (S_ISDIR(source.st_mode)) {
        return Fail(ui, request, kNotSupported);  // one file at a time
    }
    if (!CanRemove(request.from, source)) {
        return Fail(ui, request, ERROR_ACCESS_DENIED);  // it would end as a copy
    }
    PendingFile pending(ops, request.to);
    MoveResult failure;
    // Kept open to the end: what the source holds is looked at once more
    // just before it is removed.
    Descriptor in;
    Lease leased = Lease::kNone;
    struct stat info {};
    std::function<void()> takeBack;
    if (S_ISLNK(source.st_mode)) {
        // A link is moved as the link it is.
        std::string text(PATH_MAX, '\0');
        const ssize_t n = readlink(request.from.c_str(), text.data(), text.size());
        if (n < 0) {
            return Fail(ui, request, ErrorFromErrno(errno));
        }
        text.resize(static_cast<std::size_t>(n));
        const std::string temp = TempName(FolderOf(request.to), NameOf(request.to));
        if (symlink(text.c_str(), temp.c_str()) != 0) {
            return Fail(ui, request, ErrorFromErrno(errno));
        }
        struct stat made {};
        lstat(temp.c_str(), &made);
        const Placed placed = PlaceCopy(
            request, ui, source, &replace,
            [&](bool replacing) {
                return replacing ? ops.Rename(temp, request.to, 0)
                                 : NameWithoutReplacing(ops, temp, request.to, true);
            },
            &failure);
        if (placed != Placed::kNamed) {
            ops.Unlink(temp);
            return placed == Placed::kDeclined ? MoveResult{0, true} : failure;
        }
        takeBack = [&ops, &request, made] {
            struct stat named {};
            if (lstat(request.to.c_str(), &named) == 0 && SameFile(named, made)) {
                ops.Unlink(request.to);
            }
        };
    } else {
        // Without waiting: were the source swapped for a FIFO since it was
        // looked at, a plain open would wait for a writer that never comes;
        // and a read that would wait fails instead.
        in.Reset(
            open(request.from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (in.get() < 0 || fstat(in.get(), &info) != 0) {
            return Fail(ui, request, errno == EACCES ? ERROR_ACCESS_DENIED : ReadError(errno));
        }
        // Changed under us, a device, or one of the kernel's own files.
        if (!SameFile(info, source) || !S_ISREG(info.st_mode) || IsKernelFileSystem(in.get())) {
            return Fail(ui, request, ERROR_ACCESS_DENIED);
        }
        // A source someone holds open for writing (a download still under
        // way) is in use, as Windows has it; while the lease is held, no one
        // can open it for writing without the lease telling us.
        leased = TakeReadLease(in.get());
        if (leased == Lease::kWritersPresent) {
            return Fail(ui, request, ERROR_SHARING_VIOLATION);
        }
        if (!pending.Open()) {
            return Fail(ui, request, ErrorFromErrno(errno));
        }
        CopyProgress progress(ui, request, tuning, static_cast<std::uint64_t>(info.st_size));
        std::uint64_t copied = 0;
        const DWORD failed =
            CopyData(in.get(), pending.fd(), std::max<std::size_t>(tuning.chunkBytes, 4096),
                     progress, &copied);
        if (failed == static_cast<DWORD>(ERROR_CANCELLED)) {
            return MoveResult{ERROR_CANCELLED, true};  // the user knows; nothing to show
        }
        if (failed != 0) {
            return Fail(ui, request, failed);
        }
        // The copy keeps the source's permissions, owner where allowed, user
        // attributes and times.
        fchmod(pending.fd(), info.st_mode & 07777);
        if (geteuid() == 0) {
            [[maybe_unused]] const int ignored = fchown(pending.fd(), info.st_uid, info.st_gid);
        }
        if (const DWORD attributes = CopyUserAttributes(in.get(), pending.fd())) {
            return Fail(ui, request, attributes);
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(pending.fd(), times);
        if (const int error = ops.Sync(pending.fd(), request.to)) {
            return Fail(ui, request, WriteError(error));
        }
        // A source written to while it was copied (a download still under
        // way) stays, and the copy is dropped: it would miss what came after.
        if (!SourceStill(in.get(), info, copied, leased)) {
            return Fail(ui, request, ERROR_SHARING_VIOLATION);
        }
        const Placed placed = PlaceCopy(
            request, ui, source, &replace, [&](bool replacing) { return pending.Place(replacing); },
            &failure);
        if (placed != Placed::kNamed) {
            return placed == Placed::kDeclined ? MoveResult{0, true} : failure;
        }
        takeBack = [&pending] { pending.TakeBack(); };
    }
    SyncFolder(ops, FolderOf(request.to));
    // The source went away while it was copied (its owner removed it, or
    // put another file in its place): the finished copy is now the only one,
    // so it is the file, moved; and a new file under the old name is not
    // ours to remove.
    struct stat now {};
    const int looked = lstat(request.from.c_str(), &now) == 0 ? 0 : errno;
    if (looked == ENOENT || (looked == 0 && !SameFile(now, source))) {
        return MoveResult{};
    }
    // A source that stays makes this a copy: the new file is taken back,
    // unless it replaced one (the user's file is gone then, and the copy is
    // what holds the bytes), so nothing is doubled and nothing lost. The last
    // look at the source is here, just before it is removed: what is written
    // to it after this instant is not in the copy.
    const int error =
        in.get() >= 0 &&
                !SourceStill(in.get(), info, static_cast<std::uint64_t>(info.st_size), leased)
            ? EBUSY
            : ops.Unlink(request.from);
    if (error == ENOENT) {
        return MoveResult{};
    }
    if (error != 0) {
        if (!replace) {
            takeBack();
        }
        return Fail(ui, request, ErrorFromErrno(error));
    }
    SyncFolder(ops, FolderOf(request.from));
    return MoveResult{};
}

}  // namespace

MoveResult MoveOneFile(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning) {
    // No entry is made under a name that Windows could not have made.
    const std::string name = NameOf(request.to);
    if (IsDeviceName(name, request.codePage)) {
        return Fail(ui, request, kBadDeviceType);
    }
    if (!IsCreatableWindowsName(name, request.codePage)) {
        return Fail(ui, request, ERROR_INVALID_NAME);
    }
    struct stat source {};
    if (lstat(request.from.c_str(), &source) != 0) {
        return Fail(ui, request, errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
    }
    // A FIFO would hang the copy, and a device node is no file to move.
    if (!S_ISREG(source.st_mode) && !S_ISDIR(source.st_mode) && !S_ISLNK(source.st_mode)) {
        return Fail(ui, request, ERROR_ACCESS_DENIED);
    }
    struct stat sourceTarget = source;
    stat(request.from.c_str(), &sourceTarget);
    bool replace = false;
    for (int round = 0; round < 2; ++round) {
        struct stat target {};
        if (lstat(request.to.c_str(), &target) == 0) {
            struct stat targetTarget = target;
            stat(request.to.c_str(), &targetTarget);
            // One file under two names, or a link to it: never copied,
            // replaced or deleted.
            if (SameFile(source, target) || SameFile(sourceTarget, targetTarget)) {
                return Fail(ui, request, kMoveSameFile);
            }
            if (S_ISDIR(targetTarget.st_mode)) {
                return Fail(ui, request, ERROR_ALREADY_EXISTS);
            }
            if ((request.flags & FOF_NOCONFIRMATION) == 0 &&
                !ConfirmReplace(ui, NameOf(request.to), targetTarget, sourceTarget)) {
                return MoveResult{0, true};
            }
            replace = true;
        }
        MoveFileOps& ops = OpsOf(tuning);
        int renamed = 0;
        if (replace) {
            renamed = ops.Rename(request.from, request.to, 0);
        } else if (!S_ISDIR(source.st_mode)) {
            renamed = NameWithoutReplacing(ops, request.from, request.to, S_ISLNK(source.st_mode));
        } else {
            renamed = ops.Rename(request.from, request.to, RENAME_NOREPLACE);
        }
        if (renamed == 0) {
            return MoveResult{};
        }
        if (renamed == EEXIST && !replace) {
            continue;  // the name was taken meanwhile: ask about that file
        }
        if (renamed == EINVAL && !replace) {
            // A folder, where there is no no-replace rename: check, then rename.
            if (lstat(request.to.c_str(), &target) == 0) {
                continue;
            }
            renamed = ops.Rename(request.from, request.to, 0);
            if (renamed == 0) {
                return MoveResult{};
            }
            if (renamed != EXDEV) {
                return Fail(ui, request, ErrorFromErrno(renamed));
            }
        } else if (renamed != EXDEV) {
            return Fail(ui, request, ErrorFromErrno(renamed));
        }
        return CopyAcross(request, ui, tuning, source, replace);
    }
    return Fail(ui, request, ERROR_ALREADY_EXISTS);
}
