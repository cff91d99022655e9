// The shell's words for what stops a move: Win32 error codes, their texts,
// and the box that shows them.
#pragma once

#include <string>

#include "platform/user_interface.h"
#include "platform/win32_types.h"

// What MoveOneFile returns besides Win32 errors: the shell's code for a
// source and target that are one file.
inline constexpr int kMoveSameFile = 0x71;

// ERROR_TOO_MANY_OPEN_FILES: the process or the system is out of descriptors.
inline constexpr int kTooManyOpenFiles = 4;

// ERROR_FILE_TOO_LARGE: a write went past the process's file-size limit.
inline constexpr int kFileTooLarge = 223;

// ERROR_BAD_DEV_TYPE: what MoveFileEx answers for a target that names a
// device (CON, NUL, COM1 ...), as measured under Wine.
inline constexpr int kBadDeviceType = 66;

// ERROR_NOT_SUPPORTED.
inline constexpr int kNotSupported = 50;

// Shows "Cannot move <name>: <reason>" as the shell does, unless the flags
// say FOF_NOERRORUI.
void ShowMoveError(UserInterface& ui, WORD flags, const std::string& windowsPath, DWORD error);

// The system's text for a Win32 error code.
std::string SystemErrorText(DWORD error);

// The Win32 error for an errno value.
DWORD ErrorFromErrno(int error);

// A failed write in the shell's words: the errors a disk gives are told
// apart, anything else is a write fault.
DWORD WriteError(int error);

// A failed read: a read that would wait (a file behind a regular-looking
// name that is fed by something else) is refused rather than waited for.
DWORD ReadError(int error);
