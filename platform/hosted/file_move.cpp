// The move's front room: the rename within one file system, the replace
// question, and the naming of a finished copy. The copy across file systems
// is in copy_across.cpp, its partial copies in partial_copy.cpp.
#include "platform/hosted/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/hosted/move_parts.h"
#include "platform/hosted/partial_copy.h"
#include "platform/hosted/windows_path.h"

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

int MoveFileOps::SetLease(int fd, int type) {
    return fcntl(fd, F_SETLEASE, type) == 0 ? 0 : errno;
}

long MoveFileOps::Send(int out, int in, std::size_t count) {
    return sendfile(out, in, nullptr, count);
}

MoveFileOps& OpsOf(const MoveTuning& tuning) {
    static MoveFileOps real;
    return tuning.ops != nullptr ? *tuning.ops : real;
}

void SyncFolder(MoveFileOps& ops, const std::string& folder) {
    const Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        ops.Sync(fd.get(), folder);
    }
}

MoveResult Fail(UserInterface& ui, const MoveRequest& request, DWORD error) {
    ShowMoveError(ui, request.flags, request.fromWindows, error);
    return MoveResult{static_cast<int>(error), false};
}

namespace {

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

}  // namespace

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

namespace {

// Whether the target's name is free, or may be replaced; failure is set
// when the move must stop (declined: aborted, with no error).
bool TargetFreeOrReplaceable(const MoveRequest& request, UserInterface& ui,
                             const struct stat& source, const struct stat& sourceTarget,
                             bool* replace, MoveResult* stop) {
    struct stat target {};
    if (lstat(request.to.c_str(), &target) != 0) {
        return true;
    }
    struct stat targetTarget = target;
    stat(request.to.c_str(), &targetTarget);
    // One file under two names, or a link to it: never copied, replaced or
    // deleted.
    if (SameFile(source, target) || SameFile(sourceTarget, targetTarget)) {
        *stop = Fail(ui, request, kMoveSameFile);
        return false;
    }
    if (S_ISDIR(targetTarget.st_mode)) {
        *stop = Fail(ui, request, ERROR_ALREADY_EXISTS);
        return false;
    }
    if ((request.flags & FOF_NOCONFIRMATION) == 0 &&
        !ConfirmReplace(ui, NameOf(request.to), targetTarget, sourceTarget)) {
        *stop = MoveResult{0, true};
        return false;
    }
    *replace = true;
    return true;
}

// The rename within one file system. Returns 0, EEXIST (the name was taken
// meanwhile), EXDEV (another file system) or another errno value.
int RenameWithin(MoveFileOps& ops, const MoveRequest& request, const struct stat& source,
                 bool replace) {
    if (replace) {
        return ops.Rename(request.from, request.to, 0);
    }
    if (!S_ISDIR(source.st_mode)) {
        return NameWithoutReplacing(ops, request.from, request.to, S_ISLNK(source.st_mode));
    }
    const int renamed = ops.Rename(request.from, request.to, RENAME_NOREPLACE);
    if (renamed != EINVAL) {
        return renamed;
    }
    // A folder, where there is no no-replace rename: check, then rename.
    struct stat target {};
    return lstat(request.to.c_str(), &target) == 0 ? EEXIST
                                                   : ops.Rename(request.from, request.to, 0);
}

}  // namespace

MoveResult MoveOneFile(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning) {
    // No entry is made under a name that Windows could not have made, nor
    // under the name of a partial copy, which only a partial copy has.
    const std::string name = NameOf(request.to);
    if (IsDeviceName(name, request.codePage)) {
        return Fail(ui, request, kBadDeviceType);
    }
    if (!IsCreatableWindowsName(name, request.codePage) || IsPartialCopyName(name)) {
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
        MoveResult stop;
        if (!TargetFreeOrReplaceable(request, ui, source, sourceTarget, &replace, &stop)) {
            return stop;
        }
        const int renamed = RenameWithin(OpsOf(tuning), request, source, replace);
        if (renamed == 0) {
            return MoveResult{};
        }
        if (renamed == EEXIST && !replace) {
            continue;  // the name was taken meanwhile: ask about that file
        }
        if (renamed != EXDEV) {
            return Fail(ui, request, ErrorFromErrno(renamed));
        }
        return CopyAcross(request, ui, tuning, source, replace);
    }
    return Fail(ui, request, ERROR_ALREADY_EXISTS);
}
