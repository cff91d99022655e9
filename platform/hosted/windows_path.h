// Windows path text worked out as text alone, the way GetFullPathName does it:
// drive letters, "\" and "/", ".", "..", repeated separators, drive-relative
// forms and the trailing dots and blanks that Windows drops. Nothing here
// touches the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/device_name.h"

struct WindowsPath {
    char drive = 0;       // 'A'-'Z' for a drive path, 0 for a UNC path
    char driveText = 0;   // the drive letter as the text spelt it ('c' in "c:\x")
    std::string uncRoot;  // "\\server\share" for a UNC path
    std::vector<std::string> components;
    // The text ends in a separator after a component (or, for a network
    // path with none, after the server or share).
    bool trailingSeparator = false;

    bool IsRoot() const { return components.empty(); }
    // "C:\" or "\\server\share\".
    std::string Root() const;
    // The full path: the root, the components joined by "\", and a trailing
    // "\" when the text had one. The drive letter keeps the case it was
    // given in, and a network path's root keeps a "\" after the share only
    // when the text had something past it ("\\server\share" stays so).
    std::string Text() const;
};

// The full form of path. currentFolder is an absolute drive path such as
// "C:\Download"; relative, rooted ("\x") and drive-relative ("C:x") forms
// start from it. False for an empty path.
bool MakeFullWindowsPath(std::string_view path, std::string_view currentFolder,
                         const CodePage& codePage, WindowsPath* out);

// The full form of a path that is full on its own ("C:\x",
// "\\server\share\x"), which no current folder enters into; false for any
// other, with out to be set anew.
bool ParseFullWindowsPath(std::string_view path, const CodePage& codePage, WindowsPath* out);

// The length in bytes of the character at text[i]: 2 for a lead byte that
// has a trail byte after it in a double-byte code page, else 1.
std::size_t CharLength(const CodePage& codePage, std::string_view text, std::size_t i);

// Whether the name holds "*" or "?".
bool HasWildcard(std::string_view name);

// Whether a file may be created under this name on Windows: not empty, no
// control characters and none of < > : " / \ | * ?.
bool IsValidWindowsName(std::string_view name, const CodePage& codePage);

// Whether an entry of this name can be made on Windows: a valid name (see
// IsValidWindowsName), not a device, not "." or "..", and not ending in a dot
// or a blank (Windows drops those before it makes anything). The hosted layer
// makes no entry under any other name.
bool IsCreatableWindowsName(std::string_view name, const CodePage& codePage);

// Matches name against a pattern of "*" (any run of characters) and "?" (one
// character), with A-Z folded; "*.*" matches every name, as it does in a
// directory search.
bool MatchesWildcard(std::string_view pattern, std::string_view name, const CodePage& codePage);
