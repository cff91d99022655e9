// The version resource: what a file-properties page would show of the program.
// The Windows build's resource script reads the values below too, so they are
// plain macros, and the rest is hidden from the resource compiler.
#pragma once

// The one place the version is written down; the About dialog shows it too.
#define QUILMERA_VERSION_TEXT "0.7.2.0"
#define QUILMERA_VERSION_COMMAS "0, 7, 2, 0"
#define QUILMERA_VERSION_NUMBERS 0, 7, 2, 0
#define QUILMERA_COMPANY_NAME "Ostrella"
#define QUILMERA_FILE_DESCRIPTION "Kestro Netscape Helper"
#define QUILMERA_INTERNAL_NAME "QUILMERA"
#define QUILMERA_ORIGINAL_FILENAME "QUILMERA.EXE"
#define QUILMERA_PRODUCT_NAME "QUILMERA Application"
// Language 0x0409 (U.S. English), code page 1200 (Unicode).
#define QUILMERA_VERSION_BLOCK "040904b0"
#define QUILMERA_VERSION_LANGUAGE 0x0409
#define QUILMERA_VERSION_CODEPAGE 1200
// All flags known, none set; 32-bit Windows (4); an application (1).
#define QUILMERA_VERSION_FLAGS_MASK 0x3F
#define QUILMERA_VERSION_OS 4
#define QUILMERA_VERSION_FILE_TYPE 1

#ifndef RC_INVOKED
#include <cstdint>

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

#endif  // RC_INVOKED
