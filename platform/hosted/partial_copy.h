// A copy while it is made, across file systems. Where the target's file
// system makes unnamed files, the copy has no name until it is whole, and a
// crash leaves nothing. Where it does not, the copy is a hidden file in the
// target folder, and its identity (device, inode, birth time, owner, kind)
// is noted in a private folder of records, locked while the run lives: a
// later run removes a partial copy only when its record is unlocked (the run
// that made it is gone) and the entry at the noted path is still exactly
// that file. Nothing is ever removed for its name.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/hosted/file_move.h"

// The form of a partial copy's name (".NAME.quilmera-" and 12 hex digits).
// No move gives a file such a name, so that a user never mistakes a partial
// copy for a download, or one for the other.
bool IsPartialCopyName(const std::string& name);

// Removes the partial copies that killed runs left, as their records in
// records prove them, and the records.
void RemoveAbandonedCopies(MoveFileOps& ops, const std::string& records);

class PartialCopy {
public:
    // target: the host path the copy is to have; records: the private folder
    // of records (empty: none are kept).
    PartialCopy(MoveFileOps& ops, std::string target, std::string records);
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;
    // Removes the copy when it never got its name.
    ~PartialCopy();

    // Makes the file the copy is written to; false with errno on failure.
    bool OpenFile();
    // Makes a symbolic link holding text, the copy of a link; false with errno.
    bool MakeLink(const std::string& text);
    int fd() const { return fd_; }

    // Gives the whole copy its name: without replacing anything unless
    // replace is set. Returns 0 or an errno value (EEXIST: the name is taken).
    int Place(bool replace);

    // Removes the placed copy again, if its name still leads to it.
    void TakeBack();

private:
    class Record;

    int NameUnnamed(const std::string& self);
    void DropTemp();

    MoveFileOps& ops_;
    std::string target_;
    std::string records_;
    std::string tempPath_;  // the copy's name while it is made, or empty
    bool isLink_ = false;
    int fd_ = -1;
    struct stat made_ {};  // what was made, for every check before a removal
    std::unique_ptr<Record> record_;
};
