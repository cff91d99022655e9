// What the rooms of the move share: descriptors, path parts, identity, and
// the naming of a finished copy. For file_move, copy_across and partial_copy
// only.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/hosted/file_move.h"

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

inline std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.rfind('/');
    return cut == 0 ? "/" : path.substr(0, cut);
}

inline std::string NameOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The operations a move uses: the tuning's, or the real ones.
MoveFileOps& OpsOf(const MoveTuning& tuning);

// Flushes a folder, so that a new entry in it, or one removed, outlives a
// power cut.
void SyncFolder(MoveFileOps& ops, const std::string& folder);

// Shows the failure (unless the flags silence it) and returns it.
MoveResult Fail(UserInterface& ui, const MoveRequest& request, DWORD error);

// Gives temp the name target without ever replacing a file there. Returns 0
// or an errno value (EEXIST: the name is taken).
int NameWithoutReplacing(MoveFileOps& ops, const std::string& temp, const std::string& target,
                         bool isLink);

// What giving the copy its name came to.
enum class Placed { kNamed, kDeclined, kFailed };

// Names the finished copy through place(replace). A name taken meanwhile
// brings the question the rename brings on one file system: the file is
// replaced only when the user agrees, and otherwise the move ends declined,
// both files kept.
Placed PlaceCopy(const MoveRequest& request, UserInterface& ui, const struct stat& source,
                 bool* replace, const std::function<int(bool replace)>& place, MoveResult* failure);

// The move across file systems (copy_across.cpp).
MoveResult CopyAcross(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning,
                      const struct stat& source, bool replace);
