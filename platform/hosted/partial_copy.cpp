#include "platform/hosted/partial_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "platform/hosted/move_parts.h"

namespace {

constexpr const char* kTempMark = ".quilmera-";
constexpr std::size_t kTempDigits = 12;
constexpr const char* kRecordHeading = "quilmera partial copy 1\n";
// A record is its heading, one line of numbers and a path.
constexpr std::size_t kLongestRecord = 8192;

// Seeded again in a forked process, so that parent and child never make
// the same names.
std::mt19937_64& Random() {
    static std::mt19937_64 random;
    static pid_t seededIn = 0;
    if (seededIn != getpid()) {
        seededIn = getpid();
        random.seed(std::random_device{}());
    }
    return random;
}

std::string TempName(const std::string& folder, const std::string& name) {
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(Random()() & 0xFFFFFFFFFFFFULL));
    return (folder == "/" ? "" : folder) + "/." + name.substr(0, 200) + kTempMark + suffix;
}

// What tells one file from every other, now and after a restart: the birth
// time, where the file system keeps one, sets apart a file that came later
// with the same inode number.
struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long owner = 0;
    unsigned long long kind = 0;  // S_IFREG or S_IFLNK
    unsigned long long hasBirth = 0;
    long long birthSeconds = 0;
    unsigned long long birthNanoseconds = 0;

    bool operator==(const Identity&) const = default;
};

// The identity of fd (path empty) or of the entry at path, not followed.
bool IdentityOf(int fd, const std::string& path, Identity* identity) {
    struct statx info {};
    const bool ok = path.empty()
                        ? statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) == 0
                        : statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                                STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
    if (!ok) {
        return false;
    }
    identity->device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity->inode = info.stx_ino;
    identity->owner = info.stx_uid;
    identity->kind = info.stx_mode & S_IFMT;
    identity->hasBirth = (info.stx_mask & STATX_BTIME) != 0 ? 1 : 0;
    identity->birthSeconds = identity->hasBirth != 0 ? info.stx_btime.tv_sec : 0;
    identity->birthNanoseconds = identity->hasBirth != 0 ? info.stx_btime.tv_nsec : 0;
    return true;
}

std::string RecordText(const Identity& id, const std::string& path) {
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "%llu %llu %llu %llu %llu %lld %llu\n", id.device,
                  id.inode, id.owner, id.kind, id.hasBirth, id.birthSeconds, id.birthNanoseconds);
    return kRecordHeading + std::string(numbers) + path;
}

bool ParseRecord(const std::string& text, Identity* id, std::string* path) {
    const std::size_t heading = std::strlen(kRecordHeading);
    if (text.compare(0, heading, kRecordHeading) != 0) {
        return false;
    }
    const std::size_t end = text.find('\n', heading);
    if (end == std::string::npos) {
        return false;
    }
    const std::string numbers = text.substr(heading, end - heading);
    int used = 0;
    if (std::sscanf(numbers.c_str(), "%llu %llu %llu %llu %llu %lld %llu%n", &id->device,
                    &id->inode, &id->owner, &id->kind, &id->hasBirth, &id->birthSeconds,
                    &id->birthNanoseconds, &used) != 7 ||
        static_cast<std::size_t>(used) != numbers.size()) {
        return false;
    }
    *path = text.substr(end + 1);
    return !path->empty() && path->front() == '/' && path->find('\0') == std::string::npos;
}

// The folder of records, made on first use: ours alone, or not used at all
// (whoever else could write it could have a file of ours removed).
bool RecordsFolderReady(const std::string& records, bool make) {
    if (records.empty()) {
        return false;
    }
    if (make && mkdir(records.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return lstat(records.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Whether fd, locked, is still the file at path: a run that found it
// unlocked may have removed it just before the lock was had.
bool StillNamed(int fd, const std::string& path) {
    struct stat mine {};
    struct stat named {};
    return fstat(fd, &mine) == 0 && mine.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
           SameFile(mine, named);
}

}  // namespace

bool IsPartialCopyName(const std::string& name) {
    const std::size_t mark = name.rfind(kTempMark);
    return name.size() > 1 && name[0] == '.' && mark != std::string::npos && mark >= 1 &&
           name.size() == mark + std::strlen(kTempMark) + kTempDigits &&
           std::all_of(name.end() - kTempDigits, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One partial copy's record: written, and locked for as long as the run
// lives, before the copy has a name.
class PartialCopy::Record {
public:
    explicit Record(std::string records) : records_(std::move(records)) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    // A record not removed stays, unlocked, for a later run: its copy is
    // still there.
    ~Record() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    // Notes that path is the partial copy id. Without a usable folder of
    // records nothing is noted, and the copy goes on: a run killed then
    // leaves a copy that stays, which loses nothing.
    void Note(const Identity& id, const std::string& path) {
        Remove();
        if (!RecordsFolderReady(records_, true)) {
            return;
        }
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            char name[24];
            std::snprintf(name, sizeof name, "%016llx",
                          static_cast<unsigned long long>(Random()()));
            const std::string file = records_ + "/" + name;
            const int fd =
                open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) {
                return;
            }
            if (fd >= 0 && flock(fd, LOCK_EX) == 0 && StillNamed(fd, file)) {
                fd_ = fd;
                file_ = file;
            } else if (fd >= 0) {
                close(fd);
            }
        }
        const std::string text = RecordText(id, path);
        if (fd_ >= 0 && write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            Remove();
        }
    }

    // Removes the record, while its name is still the file this run wrote.
    void Remove() {
        if (fd_ >= 0) {
            if (StillNamed(fd_, file_)) {
                unlink(file_.c_str());
            }
            close(fd_);
        }
        fd_ = -1;
        file_.clear();
    }

private:
    std::string records_;
    std::string file_;
    int fd_ = -1;
};

void RemoveAbandonedCopies(MoveFileOps& ops, const std::string& records) {
    if (!RecordsFolderReady(records, false)) {
        return;
    }
    DIR* dir = opendir(records.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            files.push_back(records + "/" + entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string& file : files) {
        const Descriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // Locked: its run still lives.
        if (fd.get() < 0 || flock(fd.get(), LOCK_EX | LOCK_NB) != 0 ||
            !StillNamed(fd.get(), file)) {
            continue;
        }
        std::string text(kLongestRecord + 1, '\0');
        const ssize_t n = read(fd.get(), text.data(), text.size());
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        Identity noted;
        std::string path;
        if (ParseRecord(text, &noted, &path)) {
            Identity found;
            if (IdentityOf(-1, path, &found)) {
                // Still the very file the run made: removed. Anything else
                // at that name is not ours to touch.
                const int error = found == noted ? ops.Unlink(path) : 0;
                if (error != 0 && error != ENOENT) {
                    continue;  // kept, with its record, for a later run
                }
            } else if (errno != ENOENT && errno != ENOTDIR) {
                continue;  // cannot be told now
            }
        }
        // A record cut short by a kill names no copy that was ever written.
        unlink(file.c_str());
    }
}

PartialCopy::PartialCopy(MoveFileOps& ops, std::string target, std::string records)
    : ops_(ops),
      target_(std::move(target)),
      records_(std::move(records)),
      record_(std::make_unique<Record>(records_)) {}

PartialCopy::~PartialCopy() {
    DropTemp();
    if (fd_ >= 0) {
        close(fd_);
    }
}

void PartialCopy::DropTemp() {
    if (tempPath_.empty()) {
        return;
    }
    // The record goes only with the copy: a copy that could not be removed
    // now is removed by a later run.
    struct stat named {};
    const bool ours = lstat(tempPath_.c_str(), &named) == 0 && SameFile(named, made_);
    if (!ours || ops_.Unlink(tempPath_) == 0) {
        record_->Remove();
    }
    tempPath_.clear();
}

bool PartialCopy::OpenFile() {
    const std::string folder = FolderOf(target_);
    if (access("/proc/self/fd", X_OK) == 0) {
        fd_ = ops_.OpenUnnamed(folder);
        if (fd_ >= 0) {
            return fstat(fd_, &made_) == 0;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = TempName(folder, NameOf(target_));
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        if (fd < 0) {
            return false;
        }
        fd_ = fd;
        tempPath_ = path;
        Identity id;
        if (fstat(fd_, &made_) != 0 || !IdentityOf(fd_, "", &id)) {
            return false;
        }
        record_->Note(id, path);
        return true;
    }
    errno = EEXIST;
    return false;
}

bool PartialCopy::MakeLink(const std::string& text) {
    isLink_ = true;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = TempName(FolderOf(target_), NameOf(target_));
        if (symlink(text.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        tempPath_ = path;
        Identity id;
        if (lstat(path.c_str(), &made_) != 0 || !IdentityOf(-1, path, &id)) {
            return false;
        }
        record_->Note(id, path);
        return true;
    }
    errno = EEXIST;
    return false;
}

// An unnamed copy that is to replace a file is first given a name of its
// own (noted, as a named partial copy is), then renamed over the old file in
// one step.
int PartialCopy::NameUnnamed(const std::string& self) {
    Identity id;
    if (!IdentityOf(fd_, "", &id)) {
        return errno;
    }
    for (int attempt = 0;; ++attempt) {
        const std::string path = TempName(FolderOf(target_), NameOf(target_));
        record_->Note(id, path);
        const int error = ops_.Link(self, path);
        if (error == 0) {
            tempPath_ = path;
            return 0;
        }
        record_->Remove();
        if (error != EEXIST || attempt == 100) {
            return error;
        }
    }
}

int PartialCopy::Place(bool replace) {
    if (tempPath_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (!replace) {
            return ops_.Link(self, target_);
        }
        if (const int error = NameUnnamed(self)) {
            return error;
        }
    }
    const int error = replace ? ops_.Rename(tempPath_, target_, 0)
                              : NameWithoutReplacing(ops_, tempPath_, target_, isLink_);
    if (error == 0) {
        tempPath_.clear();
        record_->Remove();
    }
    return error;
}

void PartialCopy::TakeBack() {
    struct stat named {};
    if (lstat(target_.c_str(), &named) == 0 && SameFile(named, made_)) {
        ops_.Unlink(target_);
    }
}
