#include "handoff/archiver_launch.h"

#include <algorithm>
#include <cstring>

#include "resources/resource_ids.h"

namespace {

constexpr const char* kOpenCommandKey = "Kestro\\Shell\\Open\\Command";
constexpr const char* kProgramName = "\\kestro32.exe";
constexpr std::size_t kProgramNameLength = 13;
constexpr LONG kCommandBufferSize = 324;

}  // namespace

CString FindArchiverPath(Services& sys) {
    // One byte more than the registry may fill: a command stored without its
    // terminator still ends inside the buffer.
    char command[kCommandBufferSize + 1] = {};
    LONG size = kCommandBufferSize;
    if (sys.registry.RegQueryValueA(HKEY_CLASSES_ROOT, kOpenCommandKey, command, &size) !=
        ERROR_SUCCESS) {
        return CString();
    }
    // A command that fills the whole buffer has no room for its end: as good
    // as one that did not fit.
    if (std::find(command, command + kCommandBufferSize, '\0') == command + kCommandBufferSize) {
        return CString();
    }
    sys.codePage.CharLowerA(command);

    // A whole character at a time, so that a match never starts on the trail
    // byte of a double-byte character.
    std::size_t i = 0;
    while (command[i] != '\0') {
        if (std::strncmp(command + i, kProgramName, kProgramNameLength) == 0) {
            // Everything after the program's name goes (closing quote, %1,
            // switches); a leading quote stays.
            return CString(command, i + kProgramNameLength);
        }
        const bool pair =
            sys.codePage.IsDBCSLeadByte(static_cast<BYTE>(command[i])) && command[i + 1] != '\0';
        i += pair ? 2 : 1;
    }
    return CString();
}

int LaunchArchiver(CWinApp& app, const CString& archivePath, const CString& folder) {
    Services& sys = app.Sys();
    // Quoted whether or not the path holds blanks.
    const CString parameters = "\"" + archivePath + "\"";
    const CString program = FindArchiverPath(sys);
    if (program.empty()) {
        AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
        return 0;
    }
    const HINSTANCE started = sys.shell.ShellExecuteA(
        nullptr, "open", program.c_str(), parameters.c_str(), folder.c_str(), SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(started) > 32) {
        return 1;
    }
    AfxMessageBox(IDS_LAUNCH_FAILED, MB_OK);
    return 0;
}
