// The prefix: the one folder that is the whole "machine" on Linux.
// ${XDG_DATA_HOME:-$HOME/.local/share}/quilmera, made on first use (mode 0700)
// with drive_c/ and dosdevices/ holding c: -> ../drive_c and z: -> /.
#pragma once

#include <sys/types.h>

#include <string>

// One object a run made, known by its identity as it was made: a name alone
// could since have been given to something else.
struct MadeObject {
    bool made = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// What this run made of the prefix. Filled only when the prefix folder itself
// was made here; a prefix that was there before is never taken back.
struct PrefixMade {
    MadeObject root;
    MadeObject driveC;
    MadeObject dosdevices;
    MadeObject linkC;  // dosdevices/c: -> ../drive_c
    MadeObject linkZ;  // dosdevices/z: -> /
    // The registry and its log: SQLite makes them, so the run notes them
    // (NoteRegistryMade) once it has opened the registry.
    MadeObject registry;
    MadeObject registryLog;
    MadeObject registryLogIndex;
};

struct Prefix {
    std::string root;          // the prefix folder itself
    std::string registryFile;  // root/registry.db
    std::string driveC;        // root/drive_c
    std::string dosdevices;    // root/dosdevices
    PrefixMade made;           // what OpenPrefix made in this run
};

// Finds the prefix from the environment, creating what is missing. On
// failure returns false and says why in error. A prefix folder, registry.db
// (and its -wal and -shm), dosdevices/ or drive_c/ that belongs to another
// user, or that group or others can write, is refused (error names the path
// and the chmod that fixes it), as ssh refuses such files: whoever can write
// them chooses what is moved and started. So is a folder above the prefix
// (up to the home folder, or the root outside it) that someone other than
// the user or root owns or may write (a shared folder with its sticky bit,
// such as /tmp, is fine).
bool OpenPrefix(Prefix* prefix, std::string* error);

// The same for a prefix at a given folder (tests, tools).
bool OpenPrefixAt(const std::string& root, Prefix* prefix, std::string* error);

// The same check for a program Quilmera is to start, walked as the kernel
// resolves the host path: every folder on the way, every symbolic link met
// (its owner; a drive link too, when the path is spelt through it) and the
// file it leads to must be the user's or root's, and writable by nobody else.
// Folders on the way to the home folder are taken as they are.
bool CheckProgramPrivate(const std::string& hostProgram, std::string* error);

// The same walk for a folder a file is to be put in (the saved-archives
// folder): whoever else may write it, a folder on the way or a link could
// read what is put there or swap it. A folder not there yet is checked as
// far as it is there: it will be made in its nearest existing folder.
bool CheckFolderPrivate(const std::string& hostFolder, std::string* error);

// Notes the registry files present now as made by this run, when the prefix
// folder was: nothing else was there to find in a folder made empty. A file
// noted already keeps its first identity.
void NoteRegistryMade(Prefix* prefix);

// Takes back a prefix this run made, when nothing else has come into it:
// the registry files as noted, drive_c/ empty, dosdevices/ holding only its
// two links as made, each checked by identity again just before it goes, and
// no other program holding the registry open. True when the prefix is gone;
// false when it was kept, with why in kept (empty when the prefix was not
// made by this run). The registry must be closed first.
bool RemoveMadePrefix(const Prefix& prefix, std::string* kept);
