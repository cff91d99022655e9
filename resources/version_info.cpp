/*
 * Builds the program's version resource as one constant VersionInfo from the macros of
 * version_info.h, returned by reference.
 */
#include "resources/version_info.h"

namespace {

constexpr VersionString kStrings[] = {
    {"CompanyName", QUILMERA_COMPANY_NAME},
    {"FileDescription", QUILMERA_FILE_DESCRIPTION},
    {"FileVersion", QUILMERA_VERSION_COMMAS},
    {"InternalName", QUILMERA_INTERNAL_NAME},
    {"OriginalFilename", QUILMERA_ORIGINAL_FILENAME},
    {"ProductName", QUILMERA_PRODUCT_NAME},
    {"ProductVersion", QUILMERA_VERSION_COMMAS},
};

// Fields follow VersionInfo's order; the string count comes from sizeof, so adding a pair to
// kStrings keeps it right.
constexpr VersionInfo kVersion = {
    {QUILMERA_VERSION_NUMBERS},
    {QUILMERA_VERSION_NUMBERS},
    QUILMERA_VERSION_FLAGS_MASK,
    0,
    QUILMERA_VERSION_OS,
    QUILMERA_VERSION_FILE_TYPE,
    0,
    QUILMERA_VERSION_BLOCK,
    kStrings,
    sizeof kStrings / sizeof kStrings[0],
    {QUILMERA_VERSION_LANGUAGE, QUILMERA_VERSION_CODEPAGE},
};

}  // namespace

const VersionInfo& ProgramVersionInfo() {
    return kVersion;
}
