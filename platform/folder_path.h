// What a text must be to name a folder on Windows: the rule the setup dialog
// and the hand-off both hold a saved-archives folder to.
#pragma once

#include <string>

#include "platform/codepage.h"

class ShellServices;

// Whether a path text holds a character that Windows refuses anywhere in a
// path (< > " | ? * and the control characters, or a ":" other than the
// drive's): such a folder cannot be a Windows folder, and a program handed
// a path with a quotation mark in it would get it cut in pieces.
bool HasCharRefusedInPath(const std::string& path, const CodePage& codePage);

// Whether path is a full Windows path: a drive letter, ":" and a separator,
// or \\server\share. Anything else is taken against the current folder.
bool IsFullPath(const std::string& path);

// Whether a folder's text can be the saved-archives folder: a full path (a
// drive letter, ":" and a separator, or \\server\share, or the bare
// upper-case drive "D:", taken as that drive's root) with no character
// HasCharRefusedInPath finds. A relative folder would be taken against
// whatever folder the program happened to start in.
bool IsUsableFolderPath(const std::string& folder, const CodePage& codePage);

// Makes the missing folders above folder, from the top down, then folder
// itself; the drive or the share is never made. A desktop's default folder
// ("Archives" in a download folder that is not there yet) needs this;
// Windows' own road makes only the last part, as it always has. True when
// folder was made.
bool CreateFolderWithParents(ShellServices& shell, const std::string& folder,
                             const CodePage& codePage);
