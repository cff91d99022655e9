#include "platform/hosted/folder_watch.h"

#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Local file systems, whose every change, by whichever process, the kernel
// tells through inotify. A network file system does not hear of changes made
// on another machine, and a user-space one may not report its own.
bool TellsEveryChange(const std::string& hostFolder) {
    struct statfs info {};
    if (statfs(hostFolder.c_str(), &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0x01021994UL:  // tmpfs
        case 0xF2F52010UL:  // F2FS
            return true;
        default:
            return false;
    }
}

constexpr std::uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

void FolderWatch::Forget() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    told_.clear();
    overflowed_ = false;
}

void FolderWatch::Disable() {
    Forget();
    failed_ = true;
}

bool FolderWatch::CouldWatch(const std::string& hostFolder) const {
    return !failed_ && TellsEveryChange(hostFolder);
}

FolderWatch::Mark FolderWatch::Watch(const std::string& hostFolder) {
    Mark mark;
    if (!CouldWatch(hostFolder)) {
        return mark;
    }
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) {
            failed_ = true;  // past the user's limit of instances: times only
            return mark;
        }
    }
    // A folder watched already keeps its watch and id.
    const int id = inotify_add_watch(fd_, hostFolder.c_str(), kEntryChanges);
    if (id < 0) {
        return mark;
    }
    ReadNotices();
    if (overflowed_) {
        return mark;
    }
    mark.id = id;
    mark.told = told_[id];
    return mark;
}

bool FolderWatch::Unchanged(const Mark& mark) {
    if (mark.id < 0 || fd_ < 0) {
        return false;
    }
    ReadNotices();
    const auto told = told_.find(mark.id);
    return !overflowed_ && (told == told_.end() ? 0 : told->second) == mark.told;
}

void FolderWatch::ReadNotices() {
    alignas(inotify_event) char buffer[4096];
    while (true) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            return;  // EAGAIN: nothing more told
        }
        std::size_t at = 0;
        while (at + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
            inotify_event notice;
            std::memcpy(&notice, buffer + at, sizeof notice);
            if ((notice.mask & IN_Q_OVERFLOW) != 0) {
                overflowed_ = true;  // notices were lost: nothing is vouched for again
            }
            ++told_[notice.wd];
            at += sizeof(inotify_event) + notice.len;
        }
    }
}
