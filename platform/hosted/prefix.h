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
// or dosdevices/ that belongs to another user, or that group or others can
// write, is refused (error names the path and the chmod that fixes it), as
// ssh refuses such files: whoever can write them chooses what is moved and
// started.
bool OpenPrefix(Prefix* prefix, std::string* error);

// The same for a prefix at a given folder (tests, tools).
bool OpenPrefixAt(const std::string& root, Prefix* prefix, std::string* error);
