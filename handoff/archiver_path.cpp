#include "handoff/archiver_path.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kOpenCommandKey = "Kestro\\Shell\\Open\\Command";
constexpr const char* kProgramName = "\\kestro32.exe";
constexpr std::size_t kProgramNameLength = 13;
constexpr LONG kCommandBufferSize = 324;

}  // namespace

CString FindArchiverPath(RegistryStore& registry, const CodePage& codePage) {
    // One byte more than the registry may fill: a command stored without its
    // terminator still ends inside the buffer.
    char command[kCommandBufferSize + 1] = {};
    LONG size = kCommandBufferSize;
    if (registry.RegQueryValueA(HKEY_CLASSES_ROOT, kOpenCommandKey, command, &size) !=
        ERROR_SUCCESS) {
        return CString();
    }
    // A command that fills the whole buffer has no room for its end: as good
    // as one that did not fit.
    if (std::find(command, command + kCommandBufferSize, '\0') == command + kCommandBufferSize) {
        return CString();
    }
    codePage.CharLowerA(command);

    // A whole character at a time, so that a match never starts on the trail
    // byte of a double-byte character.
    std::size_t i = 0;
    while (command[i] != '\0') {
        if (std::strncmp(command + i, kProgramName, kProgramNameLength) == 0) {
            // Everything after the program's name goes (closing quote, %1,
            // switches), and so does the opening quote of a quoted path: the
            // shell takes a path with only one quote for a file that is not
            // there.
            const std::size_t start = command[0] == '"' ? 1 : 0;
            const CString path(command + start, i + kProgramNameLength - start);
            // Any other quotation mark is in the path itself, which no file's
            // path can hold: there is no program to start.
            return path.find('"') == CString::npos ? path : CString();
        }
        const bool pair =
            codePage.IsDBCSLeadByte(static_cast<BYTE>(command[i])) && command[i + 1] != '\0';
        i += pair ? 2 : 1;
    }
    return CString();
}
