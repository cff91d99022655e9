/*
 * Turns errno values from a move into Win32 error codes, and codes into the system's message text.
 * ShowMoveError puts that text in the shell's error box. WriteError and ReadError refine
 * ErrorFromErrno for the two sides of a copy.
 */
#include "platform/hosted/move_errors.h"

#include <cerrno>

// Several errno values share one Win32 code: EISDIR counts as access denied, and a full quota as a
// full disk. An errno not listed becomes ERROR_GEN_FAILURE, which WriteError then replaces.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EFBIG:
            return kFileTooLarge;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_GEN_FAILURE;
    }
}

std::string SystemErrorText(DWORD error) {
    switch (static_cast<LONG>(error)) {
        case ERROR_FILE_NOT_FOUND:
            return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough storage is available to process this command.";
        case ERROR_WRITE_FAULT:
            return "The system cannot write to the specified device.";
        case ERROR_READ_FAULT:
            return "The system cannot read from the specified device.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another "
                   "process.";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "Cannot create a file when that file already exists.";
        case ERROR_DISK_FULL:
            return "There is not enough space on the disk.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_FILENAME_EXCED_RANGE:
            return "The filename or extension is too long.";
        case ERROR_DIR_NOT_EMPTY:
            return "The directory is not empty.";
        case ERROR_INVALID_PARAMETER:
            return "The parameter is incorrect.";
        case kNotSupported:
            return "The request is not supported.";
        case ERROR_CANCELLED:
            return "The operation was canceled by the user.";
        case kMoveSameFile:
            return "The source and destination file names are the same.";
        case kBadDeviceType:
            return "The network resource type is not correct.";
        case kTooManyOpenFiles:
            return "The system cannot open the file.";
        case kFileTooLarge:
            return "The file size exceeds the limit allowed and cannot be saved.";
        // ERROR_GEN_FAILURE has no case of its own and gets this text, as does every other code
        // not listed.
        default:
            return "A device attached to the system is not functioning.";
    }
}

void ShowMoveError(UserInterface& ui, WORD flags, const std::string& windowsPath, DWORD error) {
    if ((flags & FOF_NOERRORUI) != 0) {
        return;
    }
    // The name is what follows the last '\' or '/'. For "C:\Data\a.txt" that is "a.txt". A path
    // ending in a separator gives an empty name, so the message reads "Cannot move file: ...".
    const std::size_t cut = windowsPath.find_last_of("\\/");
    const std::string name = cut == std::string::npos ? windowsPath : windowsPath.substr(cut + 1);
    const std::string text = "Cannot move " + (name.empty() ? std::string("file") : name) + ": " +
                             SystemErrorText(error);
    ui.MessageBoxA(nullptr, text.c_str(), "Error Moving File", MB_OK | MB_ICONHAND);
}

// A write that fails with an errno not mapped above, such as EIO, becomes ERROR_WRITE_FAULT
// instead of the general failure. A mapped errno, such as ENOSPC giving ERROR_DISK_FULL, keeps its
// code.
DWORD WriteError(int error) {
    const DWORD mapped = ErrorFromErrno(error);
    return mapped == static_cast<DWORD>(ERROR_GEN_FAILURE) ? static_cast<DWORD>(ERROR_WRITE_FAULT)
                                                           : mapped;
}

// EAGAIN, which would otherwise be a general failure, becomes access denied. EIO becomes a read
// fault. Everything else goes through ErrorFromErrno.
DWORD ReadError(int error) {
    return error == EAGAIN ? ERROR_ACCESS_DENIED
           : error == EIO  ? ERROR_READ_FAULT
                           : ErrorFromErrno(error);
}
