// The prefix: the one folder that is the whole "machine" on Linux.
// ${XDG_DATA_HOME:-$HOME/.local/share}/quilmera, made on first use (mode 0700)
// with drive_c/ and dosdevices/ holding c: -> ../drive_c and z: -> /.
#pragma once

#include <string>

struct Prefix {
    std::string root;          // the prefix folder itself
    std::string registryFile;  // root/registry.db
    std::string driveC;        // root/drive_c
    std::string dosdevices;    // root/dosdevices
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

// The same check for a program Quilmera is to start (host path, links
// followed): the file and every folder above it must be the user's or
// root's, and writable by nobody else.
bool CheckProgramPrivate(const std::string& hostProgram, std::string* error);
