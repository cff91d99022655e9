// The move across file systems: the source held against writers by a lease,
// copied whole into a partial copy, flushed, checked again, named without
// replacing anything, and only then removed.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/hosted/move_parts.h"
#include "platform/hosted/partial_copy.h"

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

using Clock = std::chrono::steady_clock;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The source, open for the whole move: what it holds is looked at once more
// just before it is removed. A read lease on it is refused while any process
// has it open for writing, and broken (F_GETLEASE no longer F_RDLCK) by
// anyone who opens it for writing, or truncates it, while it is held; so
// while it is held, no one has written the file unseen. Only the file's
// owner (or the superuser) gets one, and not on every file system.
class SourceFile {
public:
    explicit SourceFile(MoveFileOps& ops) : ops_(ops) {}

    // Opens the source without waiting: were it swapped for a FIFO since it
    // was looked at, a plain open would wait for a writer that never comes,
    // and a read that would wait fails instead. Returns 0 or the error.
    DWORD Open(const std::string& path, const struct stat& source) {
        fd_.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (fd_.get() < 0 || fstat(fd_.get(), &info_) != 0) {
            return errno == EACCES ? ERROR_ACCESS_DENIED : ReadError(errno);
        }
        // Changed under us, a device, or one of the kernel's own files.
        if (!SameFile(info_, source) || !S_ISREG(info_.st_mode) || IsKernelFileSystem(fd_.get())) {
            return ERROR_ACCESS_DENIED;
        }
        // Someone holds it open for writing (a download still under way): in
        // use, as Windows has it.
        leaseRefusal_ = ops_.SetLease(fd_.get(), F_RDLCK);
        if (leaseRefusal_ == EAGAIN) {
            return ERROR_SHARING_VIOLATION;
        }
        if (leaseRefusal_ == 0) {
            // The break is read with F_GETLEASE, not taken as a signal: SIGIO
            // would end the program.
            fcntl(fd_.get(), F_SETOWN, 0);
        }
        return 0;
    }

    int fd() const { return fd_.get(); }
    const struct stat& info() const { return info_; }
    bool Leased() const { return leaseRefusal_ == 0; }
    // Why no lease could be had: EACCES or EPERM for another user's file,
    // anything else for a file system that grants none.
    int LeaseRefusal() const { return leaseRefusal_; }

    // Whether a writer has asked for the file since the lease was taken.
    // The lease is then given back at once, so that the writer waits no
    // longer.
    bool WriterCame() {
        if (!Leased() || broken_) {
            return broken_;
        }
        if (fcntl(fd_.get(), F_GETLEASE) != F_RDLCK) {
            broken_ = true;
            ops_.SetLease(fd_.get(), F_UNLCK);
        }
        return broken_;
    }

    // Whether the source still holds what was copied: the bytes copied are
    // its size, neither that size nor its modification or change time moved
    // since the copy began, and no writer came. Removing or replacing the
    // source's name changes its change time without touching its content,
    // so a source with no name left is judged on size and modification time.
    bool Unchanged(std::uint64_t copied) {
        struct stat now {};
        return fstat(fd_.get(), &now) == 0 && static_cast<std::uint64_t>(info_.st_size) == copied &&
               now.st_size == info_.st_size && SameTime(now.st_mtim, info_.st_mtim) &&
               (SameTime(now.st_ctim, info_.st_ctim) || now.st_nlink == 0) && !WriterCame();
    }

private:
    MoveFileOps& ops_;
    Descriptor fd_;
    struct stat info_ {};
    int leaseRefusal_ = ENOLCK;
    bool broken_ = false;
};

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

// Moves one chunk from in to out: by sendfile while the kernel offers it
// for these two files, else through a buffer. *n is the bytes moved (0 at
// the end). Returns 0 or a read or write failure.
class ChunkMover {
public:
    ChunkMover(MoveFileOps& ops, int in, int out, std::size_t chunk)
        : ops_(ops), in_(in), out_(out), chunk_(chunk) {}

    DWORD Next(ssize_t* n) {
        while (sendfile_) {
            *n = ops_.Send(out_, in_, chunk_);
            if (*n >= 0) {
                started_ = true;
                return 0;
            }
            if ((errno == EINVAL || errno == ENOSYS) && !started_) {
                sendfile_ = false;
            } else if (errno != EINTR) {
                // The error may be either side's: the write side's are told apart.
                return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? WriteError(errno)
                                                                            : ReadError(errno);
            }
        }
        if (!buffer_) {
            buffer_.reset(new char[chunk_]);
        }
        while ((*n = read(in_, buffer_.get(), chunk_)) < 0) {
            if (errno != EINTR) {
                return ReadError(errno);
            }
        }
        for (ssize_t written = 0; written < *n;) {
            const ssize_t w =
                write(out_, buffer_.get() + written, static_cast<size_t>(*n - written));
            if (w < 0 && errno != EINTR) {
                return WriteError(errno);
            }
            written += w > 0 ? w : 0;
        }
        return 0;
    }

private:
    MoveFileOps& ops_;
    int in_;
    int out_;
    std::size_t chunk_;
    bool sendfile_ = true;
    bool started_ = false;  // sendfile has moved bytes: no going back to read
    std::unique_ptr<char[]> buffer_;
};

// Copies all of in to out; *done counts the bytes. Returns 0,
// ERROR_CANCELLED, ERROR_SHARING_VIOLATION once a writer has asked for the
// source (looked at after every chunk, so that the writer waits for one
// chunk at most), or a read or write failure.
DWORD CopyData(MoveFileOps& ops, int in, int out, std::size_t chunk, CopyProgress& progress,
               SourceFile& source, std::uint64_t* done) {
    *done = 0;
    WriteBehind writeBehind(out);
    if (!progress.Update(0)) {
        return ERROR_CANCELLED;
    }
    posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    ChunkMover mover(ops, in, out, chunk);
    while (true) {
        ssize_t n = 0;
        if (const DWORD failed = mover.Next(&n)) {
            return failed;
        }
        if (n == 0) {
            return 0;
        }
        *done += static_cast<std::uint64_t>(n);
        if (const DWORD failed = writeBehind.Advance(*done)) {
            return failed;
        }
        if (source.WriterCame()) {
            return ERROR_SHARING_VIOLATION;
        }
        if (!progress.Update(*done)) {
            return ERROR_CANCELLED;
        }
    }
}

// The copy keeps the source's permissions, owner where allowed, user
// attributes and times, and is on disk before it gets a name.
DWORD FinishCopy(MoveFileOps& ops, const SourceFile& source, int out, const std::string& target) {
    const struct stat& info = source.info();
    fchmod(out, info.st_mode & 07777);
    if (geteuid() == 0) {
        [[maybe_unused]] const int ignored = fchown(out, info.st_uid, info.st_gid);
    }
    if (const DWORD attributes = CopyUserAttributes(source.fd(), out)) {
        return attributes;
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(out, times);
    if (const int error = ops.Sync(out, target)) {
        return WriteError(error);
    }
    return 0;
}

// Tells the user that the source was kept beside its copy, and why.
void ShowSourceKept(UserInterface& ui, const MoveRequest& request, int leaseRefusal) {
    if ((request.flags & FOF_NOERRORUI) != 0) {
        return;
    }
    const std::string why =
        leaseRefusal == EACCES || leaseRefusal == EPERM
            ? "it belongs to another user, so Quilmera cannot make sure that no other program "
              "is still writing it"
            : "its file system cannot tell Quilmera whether another program is still writing it";
    const std::string text = NameOf(request.to) + " was saved as " + request.to +
                             ", and the original at " + request.from + " was kept: " + why +
                             ". Once the download is complete, delete the original yourself.";
    ui.MessageBoxA(nullptr, text.c_str(), "Quilmera", MB_OK | MB_ICONINFORMATION);
}

// After the copy has its name: the source removed, or kept where nothing
// proves it whole in the copy. source is null for a link.
MoveResult FinishMove(const MoveRequest& request, UserInterface& ui, MoveFileOps& ops,
                      SourceFile* source, PartialCopy& copy, const struct stat& sourceEntry,
                      bool replaced) {
    SyncFolder(ops, FolderOf(request.to));
    // The source went away while it was copied (its owner removed it, or
    // put another file in its place): the finished copy is now the only one,
    // so it is the file, moved; and a new file under the old name is not
    // ours to remove.
    struct stat now {};
    const int looked = lstat(request.from.c_str(), &now) == 0 ? 0 : errno;
    if (looked == ENOENT || (looked == 0 && !SameFile(now, sourceEntry))) {
        return MoveResult{};
    }
    if (source != nullptr && !source->Leased()) {
        ShowSourceKept(ui, request, source->LeaseRefusal());
        MoveResult kept;
        kept.sourceKept = true;
        return kept;
    }
    // A source that stays makes this a copy: the new file is taken back,
    // unless it replaced one (the user's file is gone then, and the copy is
    // what holds the bytes), so nothing is doubled and nothing lost. The last
    // look at the source is here, just before it is removed: what is written
    // to it after this instant is not in the copy.
    const int error =
        source != nullptr && !source->Unchanged(static_cast<std::uint64_t>(source->info().st_size))
            ? EBUSY
            : ops.Unlink(request.from);
    if (error == ENOENT) {
        return MoveResult{};
    }
    if (error != 0) {
        if (!replaced) {
            copy.TakeBack();
        }
        return Fail(ui, request, ErrorFromErrno(error));
    }
    SyncFolder(ops, FolderOf(request.from));
    return MoveResult{};
}

// Gives the whole copy its name, then finishes the move.
MoveResult NameAndFinish(const MoveRequest& request, UserInterface& ui, MoveFileOps& ops,
                         SourceFile* source, PartialCopy& copy, const struct stat& sourceEntry,
                         bool replace) {
    MoveResult failure;
    const Placed placed = PlaceCopy(
        request, ui, sourceEntry, &replace, [&](bool replacing) { return copy.Place(replacing); },
        &failure);
    if (placed != Placed::kNamed) {
        return placed == Placed::kDeclined ? MoveResult{0, true} : failure;
    }
    return FinishMove(request, ui, ops, source, copy, sourceEntry, replace);
}

// A link is moved as the link it is.
MoveResult MoveLink(const MoveRequest& request, UserInterface& ui, MoveFileOps& ops,
                    PartialCopy& copy, const struct stat& sourceEntry, bool replace) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = readlink(request.from.c_str(), text.data(), text.size());
    if (n < 0) {
        return Fail(ui, request, ErrorFromErrno(errno));
    }
    text.resize(static_cast<std::size_t>(n));
    if (!copy.MakeLink(text)) {
        return Fail(ui, request, ErrorFromErrno(errno));
    }
    return NameAndFinish(request, ui, ops, nullptr, copy, sourceEntry, replace);
}

// A file: copied whole while no writer comes, flushed, checked, named.
MoveResult MoveData(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning,
                    PartialCopy& copy, const struct stat& sourceEntry, bool replace) {
    MoveFileOps& ops = OpsOf(tuning);
    SourceFile source(ops);
    if (const DWORD opened = source.Open(request.from, sourceEntry)) {
        return Fail(ui, request, opened);
    }
    if (!copy.OpenFile()) {
        return Fail(ui, request, ErrorFromErrno(errno));
    }
    CopyProgress progress(ui, request, tuning, static_cast<std::uint64_t>(source.info().st_size));
    std::uint64_t copied = 0;
    const DWORD failed =
        CopyData(ops, source.fd(), copy.fd(), std::max<std::size_t>(tuning.chunkBytes, 4096),
                 progress, source, &copied);
    if (failed == static_cast<DWORD>(ERROR_CANCELLED)) {
        return MoveResult{ERROR_CANCELLED, true};  // the user knows; nothing to show
    }
    if (failed != 0) {
        return Fail(ui, request, failed);
    }
    if (const DWORD finished = FinishCopy(ops, source, copy.fd(), request.to)) {
        return Fail(ui, request, finished);
    }
    // A source written to while it was copied (a download still under way)
    // stays, and the copy is dropped: it would miss what came after.
    if (!source.Unchanged(copied)) {
        return Fail(ui, request, ERROR_SHARING_VIOLATION);
    }
    return NameAndFinish(request, ui, ops, &source, copy, sourceEntry, replace);
}

}  // namespace

MoveResult CopyAcross(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning,
                      const struct stat& source, bool replace) {
    if (S_ISDIR(source.st_mode)) {
        return Fail(ui, request, kNotSupported);  // one file at a time
    }
    if (!CanRemove(request.from, source)) {
        return Fail(ui, request, ERROR_ACCESS_DENIED);  // it would end as a copy
    }
    MoveFileOps& ops = OpsOf(tuning);
    RemoveAbandonedCopies(ops, request.partialCopyRecords);
    PartialCopy copy(ops, request.to, request.partialCopyRecords);
    return S_ISLNK(source.st_mode) ? MoveLink(request, ui, ops, copy, source, replace)
                                   : MoveData(request, ui, tuning, copy, source, replace);
}
