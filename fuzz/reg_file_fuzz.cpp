// Fuzzes the registry-file reader, in single- and double-byte code pages:
// whatever the bytes, it reads them or names the line that is wrong; and
// what it read, written out again, reads back as the same keys and values.
//
// Run with scripts/fuzz.sh reg_file.
// sources: platform/hosted/reg_file.cpp platform/hosted/ansi_text.cpp platform/codepage.cpp
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosted/ansi_text.h"
#include "platform/hosted/reg_file.h"

namespace {

using Kind = RegFileOperation::Kind;

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool HasLineBreak(const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

// A '\\' that is a character of its own, not the trail byte of a pair.
bool HasSeparator(const std::string& name, const CodePage& codePage) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (codePage.IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) {
            ++i;
        } else if (name[i] == '\\') {
            return true;
        }
    }
    return false;
}

void CheckRead(const RegFileParse& parse, std::size_t size, const CodePage& codePage) {
    if (!parse.ok) {
        Check(parse.operations.empty(), "a failed read leaves nothing to apply");
        Check(!parse.error.empty(), "a failed read says what is wrong");
        Check(parse.errorLine >= 0 && static_cast<std::size_t>(parse.errorLine) <= size + 1,
              "the wrong line is in the file");
        return;
    }
    int line = 2;  // the header is line 1
    for (const RegFileOperation& op : parse.operations) {
        Check(op.line >= line, "operations come in the order of their lines");
        line = op.line;
        Check(!op.key.empty(), "every operation names its key");
        for (const std::string& part : op.key) {
            Check(!part.empty() && part.size() <= 255, "key names are 1 to 255 bytes");
            Check(!HasSeparator(part, codePage),
                  "a key name holds no separator");
        }
        if (op.kind == Kind::kCreateKey || op.kind == Kind::kDeleteKey) {
            Check(op.name.empty() && op.data.empty(), "a key line carries no value");
        }
    }
}

// The keys and values that the read creates and sets, in the file's order,
// as an export would list them.
std::vector<RegFileKey> Exported(const RegFileParse& parse) {
    std::vector<RegFileKey> keys;
    for (const RegFileOperation& op : parse.operations) {
        if (op.kind == Kind::kCreateKey) {
            keys.push_back(RegFileKey{op.key, {}});
        } else if (op.kind == Kind::kSetValue) {
            if (keys.empty() || keys.back().key != op.key) {
                keys.push_back(RegFileKey{op.key, {}});
            }
            keys.back().values.push_back(RegFileValue{op.name, op.type, op.data});
        }
    }
    return keys;
}

void CheckRoundTrip(const std::vector<RegFileKey>& keys, const CodePage& codePage) {
    std::string bytes;
    std::string error;
    if (!WriteRegFile(keys, codePage, &bytes, &error)) {
        bool lineBreak = false;
        for (const RegFileKey& key : keys) {
            for (const std::string& part : key.key) {
                lineBreak = lineBreak || HasLineBreak(part);
            }
            for (const RegFileValue& value : key.values) {
                lineBreak = lineBreak || HasLineBreak(value.name);
            }
        }
        Check(lineBreak && !error.empty(), "writing fails only for a name with a line break");
        return;
    }
    const RegFileParse again = ParseRegFile(bytes, codePage);
    Check(again.ok, "a written file reads back");
    std::size_t at = 0;
    for (const RegFileKey& key : keys) {
        Check(at < again.operations.size(), "every key reads back");
        const RegFileOperation& create = again.operations[at++];
        Check(create.kind == Kind::kCreateKey && create.key == key.key,
              "the key reads back as it was");
        for (const RegFileValue& value : key.values) {
            Check(at < again.operations.size(), "every value reads back");
            const RegFileOperation& set = again.operations[at++];
            Check(set.kind == Kind::kSetValue && set.key == key.key && set.name == value.name,
                  "the value's name reads back as it was");
            Check(set.type == value.type && set.data == value.data,
                  "the value's type and data read back byte for byte");
        }
    }
    Check(at == again.operations.size(), "nothing more reads back than was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the ANSI code page; the rest is the file.
    static const UINT kCodePages[] = {1252, 932, 936, CP_UTF8};
    const CodePage codePage(kCodePages[data[0] % 4]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const RegFileParse parse = ParseRegFile(bytes, codePage);
    CheckRead(parse, bytes.size(), codePage);
    if (parse.ok) {
        CheckRoundTrip(Exported(parse), codePage);
    }
    return 0;
}
