// Registry files, the text the Windows registry editor exports and imports:
// "Windows Registry Editor Version 5.00" (UTF-16LE with a BOM; also read when
// saved as UTF-8 or in the ANSI code page) and "REGEDIT4" (ANSI code page).
//
// Pure functions: bytes in, operations out, and records in, bytes out. The
// registry holds what the ANSI calls see, so names and string data are in the
// ANSI code page here; in a version 5 file they are UTF-16, and string values
// written as hex(1), hex(2) and hex(7) hold UTF-16LE bytes, as the editor
// writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "platform/win32_types.h"

struct RegFileOperation {
    enum class Kind {
        kCreateKey,    // [KEY]
        kDeleteKey,    // [-KEY]: the key and everything below it
        kSetValue,     // "name"=data or @=data
        kDeleteValue,  // "name"=-
    };
    Kind kind = Kind::kCreateKey;
    int line = 0;  // where it starts in the file, from 1
    // The root as written (e.g. "HKEY_CURRENT_USER"), then each subkey.
    std::vector<std::string> key;
    std::string name;  // the value name; empty for the default value (@)
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct RegFileParse {
    bool ok = false;
    int errorLine = 0;  // from 1; 0 when the file as a whole is wrong
    std::string error;
    std::vector<RegFileOperation> operations;
};

// Reads a registry file. On the first mistake stops, with ok false, the line
// and what is wrong; operations then holds nothing to apply.
RegFileParse ParseRegFile(std::string_view bytes, const CodePage& codePage);

struct RegFileValue {
    std::string name;  // empty for the default value
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct RegFileKey {
    std::vector<std::string> key;  // root name ("HKEY_CURRENT_USER"), then each subkey
    std::vector<RegFileValue> values;
};

// Writes keys, in the order given, as the registry editor exports them:
// version 5.00, UTF-16LE with a BOM, CRLF line ends, long hex lists wrapped.
// A value that its text form would not carry byte for byte (a string with an
// embedded NUL, without its terminator, with a line break, or with bytes the
// code page does not map) is written as hex(N) of its type instead, so that
// reading the file back gives every value exactly as it was. Fails, saying
// why in error, only for a name with a line break in it, which no registry
// file can carry.
bool WriteRegFile(const std::vector<RegFileKey>& keys, const CodePage& codePage, std::string* bytes,
                  std::string* error);
