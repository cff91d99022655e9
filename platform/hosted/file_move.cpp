#include "platform/hosted/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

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
        case EFBIG:
            return ERROR_DISK_FULL;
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

namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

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
void SyncFolder(const std::string& folder) {
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        fsync(fd.get());
    }
}

std::string TempName(const std::string& folder, const std::string& name) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
    return (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + ".quilmera-" + suffix;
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

// Where the copy is written until it is complete: an unnamed file in the
// target folder when the file system offers one (a crash then leaves
// nothing), else a hidden temporary file there.
class PendingFile {
public:
    explicit PendingFile(const std::string& target) : target_(target) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!tempPath_.empty()) {
            unlink(tempPath_.c_str());
        }
    }

    bool Open() {
        const std::string folder = FolderOf(target_);
        if (access("/proc/self/fd", X_OK) == 0) {
            fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                return true;
            }
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string path = TempName(folder, NameOf(target_));
            fd_ = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                tempPath_ = path;
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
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
                return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(),
                              AT_SYMLINK_FOLLOW) == 0
                           ? 0
                           : errno;
            }
            // Named first, then renamed over the old file in one step.
            for (int attempt = 0;; ++attempt) {
                const std::string path = TempName(folder, NameOf(target_));
                if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) ==
                    0) {
                    tempPath_ = path;
                    break;
                }
                if (errno != EEXIST || attempt == 100) {
                    return errno;
                }
            }
        }
        if (replace) {
            if (rename(tempPath_.c_str(), target_.c_str()) != 0) {
                return errno;
            }
        } else if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target_.c_str(),
                             RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL) {
                return errno;
            }
            // A file system without the no-replace rename: a hard link
            // refuses an existing name just the same.
            if (link(tempPath_.c_str(), target_.c_str()) != 0) {
                return errno;
            }
            unlink(tempPath_.c_str());
        }
        tempPath_.clear();
        return 0;
    }

private:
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

// Copies all of in to out. Returns 0, ERROR_CANCELLED or a read or write
// failure.
DWORD CopyData(int in, int out, std::size_t chunk, CopyProgress& progress) {
    std::uint64_t done = 0;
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
            if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
                useSendfile = false;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ERROR_DISK_FULL
                       : errno == EIO                                       ? ERROR_READ_FAULT
                                                                            : ErrorFromErrno(errno);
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
                return ERROR_READ_FAULT;
            }
            for (ssize_t written = 0; written < n;) {
                const ssize_t w =
                    write(out, buffer.get() + written, static_cast<size_t>(n - written));
                if (w < 0 && errno == EINTR) {
                    continue;
                }
                if (w < 0) {
                    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? ERROR_DISK_FULL
                                                                                : ERROR_WRITE_FAULT;
                }
                written += w;
            }
        }
        if (n == 0) {
            return 0;
        }
        done += static_cast<std::uint64_t>(n);
        if (const DWORD failed = writeBehind.Advance(done)) {
            return failed;
        }
        if (!progress.Update(done)) {
            return ERROR_CANCELLED;
        }
    }
}

MoveResult Fail(UserInterface& ui, const MoveRequest& request, DWORD error) {
    ShowMoveError(ui, request.flags, request.fromWindows, error);
    return MoveResult{static_cast<int>(error), false};
}

// The move across file systems: copy, flush, name, and only then remove the
// source.
MoveResult CopyAcross(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning,
                      const struct stat& source, bool replace) {
    if (S_ISDIR(source.st_mode)) {
        return Fail(ui, request, kNotSupported);  // one file at a time
    }
    if (!CanRemove(request.from, source)) {
        return Fail(ui, request, ERROR_ACCESS_DENIED);  // it would end as a copy
    }
    PendingFile pending(request.to);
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
        const int placed = replace ? (rename(temp.c_str(), request.to.c_str()) == 0 ? 0 : errno)
                                   : (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD,
                                                request.to.c_str(), RENAME_NOREPLACE) == 0
                                          ? 0
                                          : errno);
        if (placed != 0) {
            unlink(temp.c_str());
            return Fail(ui, request,
                        placed == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(placed));
        }
    } else {
        // Without waiting: were the source swapped for a FIFO since it was
        // looked at, a plain open would wait for a writer that never comes.
        const Descriptor in(
            open(request.from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat info {};
        if (in.get() < 0 || fstat(in.get(), &info) != 0) {
            return Fail(ui, request, errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
        }
        if (!SameFile(info, source) || !S_ISREG(info.st_mode)) {
            return Fail(ui, request, ERROR_ACCESS_DENIED);  // changed under us, or a device
        }
        fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
        if (!pending.Open()) {
            return Fail(ui, request, ErrorFromErrno(errno));
        }
        CopyProgress progress(ui, request, tuning, static_cast<std::uint64_t>(info.st_size));
        const DWORD copied = CopyData(in.get(), pending.fd(),
                                      std::max<std::size_t>(tuning.chunkBytes, 4096), progress);
        if (copied == static_cast<DWORD>(ERROR_CANCELLED)) {
            return MoveResult{ERROR_CANCELLED, true};  // the user knows; nothing to show
        }
        if (copied != 0) {
            return Fail(ui, request, copied);
        }
        // The copy keeps the source's permissions, owner where allowed, and times.
        fchmod(pending.fd(), info.st_mode & 07777);
        if (geteuid() == 0) {
            [[maybe_unused]] const int ignored = fchown(pending.fd(), info.st_uid, info.st_gid);
        }
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        futimens(pending.fd(), times);
        if (fsync(pending.fd()) != 0) {
            return Fail(ui, request,
                        errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
        }
        const int placed = pending.Place(replace);
        if (placed != 0) {
            return Fail(ui, request,
                        placed == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(placed));
        }
    }
    SyncFolder(FolderOf(request.to));
    // The source went away while it was copied (its owner removed it, or
    // put another file in its place): the finished copy is now the only one,
    // so it is the file, moved; and a new file under the old name is not
    // ours to remove.
    struct stat now {};
    const int looked = lstat(request.from.c_str(), &now) == 0 ? 0 : errno;
    if (looked == ENOENT || (looked == 0 && !SameFile(now, source))) {
        return MoveResult{};
    }
    if (unlink(request.from.c_str()) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return MoveResult{};
        }
        // A source that stays makes this a copy: take the new file back
        // unless it replaced one, so nothing is doubled and nothing lost.
        if (!replace) {
            unlink(request.to.c_str());
        }
        return Fail(ui, request, ErrorFromErrno(error));
    }
    SyncFolder(FolderOf(request.from));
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
        const int renamed =
            replace ? (rename(request.from.c_str(), request.to.c_str()) == 0 ? 0 : errno)
                    : (renameat2(AT_FDCWD, request.from.c_str(), AT_FDCWD, request.to.c_str(),
                                 RENAME_NOREPLACE) == 0
                           ? 0
                           : errno);
        if (renamed == 0) {
            return MoveResult{};
        }
        if (renamed == EEXIST && !replace) {
            continue;  // the name was taken meanwhile: ask about that file
        }
        if (renamed == EINVAL && !replace) {
            // No no-replace rename here: check, then rename.
            if (lstat(request.to.c_str(), &target) == 0) {
                continue;
            }
            if (rename(request.from.c_str(), request.to.c_str()) == 0) {
                return MoveResult{};
            }
            if (errno != EXDEV) {
                return Fail(ui, request, ErrorFromErrno(errno));
            }
        } else if (renamed != EXDEV) {
            return Fail(ui, request, ErrorFromErrno(renamed));
        }
        return CopyAcross(request, ui, tuning, source, replace);
    }
    return Fail(ui, request, ERROR_ALREADY_EXISTS);
}
