#include "resources/version_info.h"

namespace {

constexpr VersionString kStrings[] = {
    {"CompanyName", "Ostrella"},
    {"FileDescription", "Kestro Netscape Helper"},
    {"FileVersion", QUILMERA_VERSION_COMMAS},
    {"InternalName", "QUILMERA"},
    {"OriginalFilename", "QUILMERA.EXE"},
    {"ProductName", "QUILMERA Application"},
    {"ProductVersion", QUILMERA_VERSION_COMMAS},
};

// Language 0x0409 (U.S. English), code page 1200 (Unicode); operating system
// 4 is 32-bit Windows, file type 1 an application.
constexpr VersionInfo kVersion = {
    {0, 7, 2, 0},
    {0, 7, 2, 0},
    0x3F,
    0,
    4,
    1,
    0,
    "040904b0",
    kStrings,
    sizeof kStrings / sizeof kStrings[0],
    {0x0409, 1200},
};

}  // namespace

const VersionInfo& ProgramVersionInfo() {
    return kVersion;
}
