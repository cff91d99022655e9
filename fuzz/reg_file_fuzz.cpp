// Fuzzes the registry-file reader, in single- and double-byte code pages:
// whatever the bytes, it reads them or names the line that is wrong, the same
// whether the bytes come whole or a few at a time; and what it read, written
// out again, reads back as the same keys and values, both as operations and
// as the registry they leave behind.
//
// Run with scripts/fuzz.sh reg_file.
// sources: platform/hosted/reg_file.cpp platform/hosted/ansi_text.cpp platform/codepage.cpp
// sources: platform/case_tables.cpp platform/utf8.cpp
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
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
            Check(!HasSeparator(part, codePage), "a key name holds no separator");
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

// The registry a file leaves behind: keys by their folded path, each with
// its name as first written and its values by folded name.
struct ModelValue {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool operator==(const ModelValue&) const = default;
};
struct ModelKey {
    std::vector<std::string> key;
    std::map<std::string, ModelValue> values;
    bool operator==(const ModelKey&) const = default;
};
using Model = std::map<std::vector<std::string>, ModelKey>;

std::string Fold(const std::string& name, const CodePage& codePage) {
    std::string folded = name;
    codePage.CharLowerA(folded.data());
    return folded;
}

ModelKey& CreateKey(Model& model, const std::vector<std::string>& key, const CodePage& codePage) {
    std::vector<std::string> folded;
    ModelKey* last = nullptr;
    for (std::size_t i = 0; i < key.size(); ++i) {
        folded.push_back(Fold(key[i], codePage));
        ModelKey& entry = model[folded];
        if (entry.key.empty()) {
            entry.key.assign(key.begin(), key.begin() + static_cast<long>(i) + 1);
        }
        last = &entry;
    }
    return *last;
}

void Apply(const RegFileOperation& op, Model& model, const CodePage& codePage) {
    std::vector<std::string> folded;
    for (const std::string& part : op.key) {
        folded.push_back(Fold(part, codePage));
    }
    switch (op.kind) {
        case Kind::kCreateKey:
            CreateKey(model, op.key, codePage);
            break;
        case Kind::kDeleteKey:
            for (auto it = model.lower_bound(folded);
                 it != model.end() && it->first.size() >= folded.size() &&
                 std::equal(folded.begin(), folded.end(), it->first.begin());) {
                it = model.erase(it);
            }
            break;
        case Kind::kSetValue: {
            ModelKey& key = CreateKey(model, op.key, codePage);
            ModelValue& value = key.values[Fold(op.name, codePage)];
            if (value.name.empty()) {
                value.name = op.name;
            }
            value.type = op.type;
            value.data = op.data;
            break;
        }
        case Kind::kDeleteValue:
            if (auto it = model.find(folded); it != model.end()) {
                it->second.values.erase(Fold(op.name, codePage));
            }
            break;
    }
}

Model Applied(const std::vector<RegFileOperation>& operations, const CodePage& codePage) {
    Model model;
    for (const RegFileOperation& op : operations) {
        Apply(op, model, codePage);
    }
    return model;
}

std::vector<RegFileKey> Export(const Model& model) {
    std::vector<RegFileKey> keys;
    for (const auto& [folded, key] : model) {
        RegFileKey record{key.key, {}};
        for (const auto& [name, value] : key.values) {
            record.values.push_back(RegFileValue{value.name, value.type, value.data});
        }
        keys.push_back(std::move(record));
    }
    return keys;
}

RegFileParse WriteAndRead(const std::vector<RegFileKey>& keys, const CodePage& codePage) {
    std::string bytes;
    std::string error;
    Check(WriteRegFile(keys, codePage, &bytes, &error),
          "whatever the reader accepted can be written");
    const RegFileParse again = ParseRegFile(bytes, codePage);
    Check(again.ok, "a written file reads back");
    return again;
}

void CheckRoundTrip(const std::vector<RegFileKey>& keys, const CodePage& codePage) {
    const RegFileParse again = WriteAndRead(keys, codePage);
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

// The registry the file leaves, exported and imported into an empty one,
// is the same registry.
void CheckExportImport(const RegFileParse& parse, const CodePage& codePage) {
    const Model model = Applied(parse.operations, codePage);
    const RegFileParse again = WriteAndRead(Export(model), codePage);
    Check(Applied(again.operations, codePage) == model,
          "an exported registry imports as the same keys and values");
}

// Hands the bytes over in pieces of 1 to 7 bytes, so that line breaks, CR LF
// pairs and UTF-16 units fall across the reads.
class TrickleInput : public RegFileInput {
public:
    explicit TrickleInput(std::string_view bytes) : bytes_(bytes) {}
    long Read(char* buffer, std::size_t size) override {
        std::size_t n = std::min({size, bytes_.size() - at_, 1 + (at_ * 7 + 3) % 7});
        std::copy_n(bytes_.data() + at_, n, buffer);
        at_ += n;
        return static_cast<long>(n);
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

void CheckTrickle(std::string_view bytes, const RegFileParse& parse, const CodePage& codePage) {
    TrickleInput input(bytes);
    std::vector<RegFileOperation> operations;
    const RegFileRead read = ReadRegFile(input, codePage, [&](const RegFileOperation& op) {
        operations.push_back(op);
        return true;
    });
    Check(read.ok == parse.ok && read.errorLine == parse.errorLine && read.error == parse.error,
          "read in pieces, the file gives the same answer");
    if (read.ok) {
        Check(operations.size() == parse.operations.size(),
              "read in pieces, the file gives the same operations");
        for (std::size_t i = 0; i < operations.size(); ++i) {
            const RegFileOperation& a = operations[i];
            const RegFileOperation& b = parse.operations[i];
            Check(a.kind == b.kind && a.line == b.line && a.key == b.key && a.name == b.name &&
                      a.type == b.type && a.data == b.data,
                  "read in pieces, each operation is the same");
        }
    }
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
    CheckTrickle(bytes, parse, codePage);
    if (parse.ok) {
        CheckRoundTrip(Exported(parse), codePage);
        CheckExportImport(parse, codePage);
    }
    return 0;
}
