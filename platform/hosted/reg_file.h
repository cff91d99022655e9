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

#include <cstddef>
#include <functional>
#include <memory>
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

// Where a streamed read takes the file's bytes from.
class RegFileInput {
public:
    virtual ~RegFileInput() = default;
    // Up to size bytes into buffer: how many, 0 at the end, -1 when reading fails.
    virtual long Read(char* buffer, std::size_t size) = 0;
    // Back to the first byte: a version 5 file in 8-bit text is read twice,
    // once to learn whether all of it is UTF-8.
    virtual bool Rewind() = 0;
    // The read from here on is the last: nothing need be kept for a rewind.
    virtual void LastPass() {}
};

// The longest line a registry file may have, in characters: room for the
// largest value the registry holds written on one line (a string as hex(1)
// of UTF-16, three characters a byte), its longest name quoted, and blanks.
// A longer line is refused with its number, so that reading a file holds at
// most one such line (and what it decodes to) whatever the input.
inline constexpr std::size_t kMaxRegFileLine = 6 * (std::size_t{1} << 20) + 65536;

struct RegFileRead {
    bool ok = false;
    int errorLine = 0;  // from 1; 0 when the file as a whole is wrong
    std::string error;  // empty when the input failed or sink stopped the read
    bool inputFailed = false;
    bool stopped = false;  // sink returned false
};

// Reads a registry file as a stream, handing each operation to sink as soon
// as its line is read, so that memory grows with the longest line (at most
// kMaxRegFileLine) and the deepest key (at most kMaxKeyDepth), not with the
// file. The operation passed is reused for the
// next one. On a mistake, a failed read or a false from sink, it stops with
// ok false: whatever sink applied is the caller's to undo (one transaction).
RegFileRead ReadRegFile(RegFileInput& input, const CodePage& codePage,
                        const std::function<bool(const RegFileOperation&)>& sink);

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
// reading the file back gives every value exactly as it was. A value name
// with a line break is written with the \r and \n escapes Wine's registry
// editor uses. Fails, saying why in error, for a key name with a line break,
// which no registry file can carry, and for a name holding bytes that are no
// text of the code page (a file is text, and an escape in it would not be).
bool WriteRegFile(const std::vector<RegFileKey>& keys, const CodePage& codePage, std::string* bytes,
                  std::string* error);

// The same, key by key: memory holds one key's text at a time, not the tree.
class RegFileWriter {
public:
    explicit RegFileWriter(const CodePage& codePage);
    ~RegFileWriter();
    RegFileWriter(const RegFileWriter&) = delete;
    RegFileWriter& operator=(const RegFileWriter&) = delete;

    // False, with error(), for a key or value name the format cannot carry.
    bool Key(const RegFileKey& key);
    const std::string& error() const;
    // The bytes written since the last Take (the first holds the header).
    std::string Take();

private:
    struct State;
    std::unique_ptr<State> state_;
};
