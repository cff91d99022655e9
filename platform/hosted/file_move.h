// The shell's move of one file between host paths, as a user of the shell
// knows it: a rename within one file system; across file systems a copy into
// an unnamed (or else temporary, recorded) file in the target folder, flushed
// to disk, checked against the source (a source written meanwhile is kept and
// the copy dropped), linked into place without replacing anything, and only
// then the source removed, where a lease proves no one can have written it
// (else the source is kept, and the user told); its user.* extended
// attributes travel with it. An
// existing target is replaced only after the user agrees; a long copy shows
// progress and can be cancelled; failures are shown in the shell's words. A source and target
// that are one file are never touched, and no partial target is left behind.
// Only a file, a folder (within one file system) or a symbolic link (moved as
// the link, never what it leads to) is moved: a FIFO, socket or device node is
// refused untouched. The target's name must be one Windows could give.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/codepage.h"
#include "platform/hosted/move_errors.h"
#include "platform/user_interface.h"
#include "platform/win32_types.h"

// The file operations whose order keeps a move across file systems safe: the
// flush of the copy, its naming, the removal of the source. Each returns 0 or
// an errno value. The product uses the real calls; a test puts its own in
// the tuning to see the order, or to play a file system that refuses some.
class MoveFileOps {
public:
    virtual ~MoveFileOps() = default;
    // fsync; what: the path the descriptor stands for (the target for the
    // copy, the folder for a folder).
    virtual int Sync(int fd, const std::string& what);
    // renameat2; flags 0 is a plain rename, which may replace.
    virtual int Rename(const std::string& from, const std::string& to, unsigned flags);
    // linkat, following a /proc/self/fd link to the unnamed file it stands for.
    virtual int Link(const std::string& from, const std::string& to);
    virtual int Unlink(const std::string& path);
    // An unnamed file in folder (O_TMPFILE), or -1 with errno where the file
    // system makes none.
    virtual int OpenUnnamed(const std::string& folder);
    // fcntl F_SETLEASE with F_RDLCK or F_UNLCK.
    virtual int SetLease(int fd, int type);
    // sendfile from in to out, up to count bytes: the bytes moved, or -1
    // with errno (EINVAL where the kernel cannot send between these files:
    // the copy then reads and writes through a buffer).
    virtual long Send(int out, int in, std::size_t count);
};

struct MoveTuning {
    // A copy of at least this many bytes shows progress from its start ...
    std::uint64_t progressFromBytes = std::uint64_t{256} << 20;
    // ... and any copy still running after this long shows it from then on.
    std::chrono::milliseconds progressAfter{500};
    // Bytes copied between two looks at the clock and the cancel button.
    std::size_t chunkBytes = std::size_t{8} << 20;
    // The file operations; null: the real ones.
    MoveFileOps* ops = nullptr;
};

struct MoveRequest {
    std::string from;         // host path of the source, which exists
    std::string to;           // host path the file is to have; its folder exists
    std::string fromWindows;  // the same two as Windows paths, for the user's eyes
    std::string toWindows;
    WORD flags = 0;     // FOF_SILENT, FOF_NOCONFIRMATION, FOF_NOERRORUI are honoured
    CodePage codePage;  // what the target's name is written in
    // The private folder where a run notes each partial copy it gives a name
    // (where the target's file system makes no unnamed file), so that a later
    // run can remove one a killed run left, and nothing else. Empty: none
    // is noted, and a killed run's partial copy stays.
    std::string partialCopyRecords;
};

struct MoveResult {
    int result = 0;        // 0, or the error that stopped the move
    bool aborted = false;  // the user declined the replacement or cancelled
    // Moved as a copy: the source is still there, since nothing proved that
    // no other program was writing it (the user has been told).
    bool sourceKept = false;
};

// Whether fd lies on a file system whose files are the kernel's own: a read
// may wait for ever (/proc/kmsg) or never end, and what is there is no
// download.
bool IsKernelFileSystem(int fd);

MoveResult MoveOneFile(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning);
