// The version resource: what a file-properties page would show of the program.
#pragma once

#include <cstdint>

// The one place the version is written down; the About dialog shows it too.
#define QUILMERA_VERSION_TEXT "0.7.2.0"
#define QUILMERA_VERSION_COMMAS "0, 7, 2, 0"

struct VersionString {
    const char* key;
    const char* value;
};

struct VersionInfo {
    std::uint16_t fileVersion[4];
    std::uint16_t productVersion[4];
    std::uint32_t flagsMask;
    std::uint32_t flags;
    std::uint32_t fileOs;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    const char* stringBlock;  // language and code page, as hex text
    const VersionString* strings;
    unsigned stringCount;
    std::uint16_t translation[2];  // language, code page
};

// Resource 1.
const VersionInfo& ProgramVersionInfo();
