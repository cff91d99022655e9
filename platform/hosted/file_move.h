// The shell's move of one file between host paths, as a user of the shell
// knows it: a rename within one file system; across file systems a copy into
// an unnamed (or else temporary) file in the target folder, flushed to disk
// and linked into place, and only then the source removed. An existing target
// is replaced only after the user agrees; a long copy shows progress and can
// be cancelled; failures are shown in the shell's words. A source and target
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
#include "platform/user_interface.h"
#include "platform/win32_types.h"

struct MoveTuning {
    // A copy of at least this many bytes shows progress from its start ...
    std::uint64_t progressFromBytes = std::uint64_t{256} << 20;
    // ... and any copy still running after this long shows it from then on.
    std::chrono::milliseconds progressAfter{500};
    // Bytes copied between two looks at the clock and the cancel button.
    std::size_t chunkBytes = std::size_t{8} << 20;
};

struct MoveRequest {
    std::string from;         // host path of the source, which exists
    std::string to;           // host path the file is to have; its folder exists
    std::string fromWindows;  // the same two as Windows paths, for the user's eyes
    std::string toWindows;
    WORD flags = 0;     // FOF_SILENT, FOF_NOCONFIRMATION, FOF_NOERRORUI are honoured
    CodePage codePage;  // what the target's name is written in
};

struct MoveResult {
    int result = 0;        // 0, or the error that stopped the move
    bool aborted = false;  // the user declined the replacement or cancelled
};

// What MoveOneFile returns besides Win32 errors: the shell's code for a
// source and target that are one file.
inline constexpr int kMoveSameFile = 0x71;

// ERROR_BAD_DEV_TYPE: what MoveFileEx answers for a target that names a
// device (CON, NUL, COM1 ...), as measured under Wine.
inline constexpr int kBadDeviceType = 66;

MoveResult MoveOneFile(const MoveRequest& request, UserInterface& ui, const MoveTuning& tuning);

// Shows "Cannot move <name>: <reason>" as the shell does, unless the flags
// say FOF_NOERRORUI.
void ShowMoveError(UserInterface& ui, WORD flags, const std::string& windowsPath, DWORD error);

// The system's text for a Win32 error code.
std::string SystemErrorText(DWORD error);

// The Win32 error for an errno value.
DWORD ErrorFromErrno(int error);
