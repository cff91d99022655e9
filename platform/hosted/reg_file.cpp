#include "platform/hosted/reg_file.h"

#include <cstdio>
#include <optional>

#include "platform/hosted/ansi_text.h"

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;

// The file's text as units: in a UTF-16 file (or one read as UTF-8, turned
// into UTF-16) a unit is a UTF-16 code unit; in an 8-bit REGEDIT4 file it is a
// byte, or a double-byte character of the code page as one unit (0x10000 +
// its two bytes), so that a trail byte is never taken for '\', '"' or ']'.
using Unit = char32_t;
using Units = std::u32string;
using UnitView = std::u32string_view;

constexpr Unit kDoubleByte = 0x10000;

struct Text {
    Units units;
    bool bytes = false;  // units are ANSI bytes (8-bit REGEDIT4)
    bool version5 = false;
};

class Parser {
public:
    Parser(const Text& text, const CodePage& codePage) : text_(text), codePage_(codePage) {}
    RegFileParse Run();

private:
    bool Fail(int line, const std::string& message);
    bool ParseKeyLine(UnitView line, int number);
    bool ParseValueLine(UnitView line, int number, std::size_t* next,
                        const std::vector<UnitView>& lines);
    std::optional<std::string> ToAnsi(UnitView units) const;
    bool ReadQuoted(UnitView line, std::size_t* at, Units* out, int number);

    const Text& text_;
    const CodePage& codePage_;
    RegFileParse result_;
    std::vector<std::string> key_;
    bool haveKey_ = false;
    bool keyDeleted_ = false;
};

bool IsBlank(Unit u) {
    return u == ' ' || u == '\t';
}

UnitView Trim(UnitView text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Ascii(UnitView units) {
    std::string text;
    for (Unit u : units) {
        text.push_back(u >= 0x20 && u < 0x7F ? static_cast<char>(u) : '?');
    }
    return text;
}

bool StartsWithNoCase(UnitView text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        Unit u = text[i];
        if (u >= 'A' && u <= 'Z') {
            u = u - 'A' + 'a';
        }
        if (u != static_cast<Unit>(prefix[i])) {
            return false;
        }
    }
    return true;
}

int HexValue(Unit u) {
    if (u >= '0' && u <= '9') {
        return static_cast<int>(u - '0');
    }
    if (u >= 'a' && u <= 'f') {
        return static_cast<int>(u - 'a' + 10);
    }
    if (u >= 'A' && u <= 'F') {
        return static_cast<int>(u - 'A' + 10);
    }
    return -1;
}

std::optional<std::string> Parser::ToAnsi(UnitView units) const {
    if (text_.bytes) {
        std::string bytes;
        for (Unit u : units) {
            if (u >= kDoubleByte) {
                bytes.push_back(static_cast<char>((u >> 8) & 0xFF));
                bytes.push_back(static_cast<char>(u & 0xFF));
            } else {
                bytes.push_back(static_cast<char>(u));
            }
        }
        return bytes;
    }
    std::u16string utf16(units.begin(), units.end());
    return Utf16ToAnsi(utf16, codePage_);
}

bool Parser::Fail(int line, const std::string& message) {
    result_.ok = false;
    result_.errorLine = line;
    result_.error = message;
    result_.operations.clear();
    return false;
}

// Reads "..." from *at (on the opening quote) with \\ and \" as escapes.
bool Parser::ReadQuoted(UnitView line, std::size_t* at, Units* out, int number) {
    out->clear();
    std::size_t i = *at + 1;
    for (; i < line.size(); ++i) {
        const Unit u = line[i];
        if (u == '"') {
            *at = i + 1;
            return true;
        }
        if (u == '\\') {
            if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
                out->push_back(line[++i]);
                continue;
            }
            return Fail(number,
                        "a backslash in quotes must be doubled (\\\\); only \\\\ and \\\" "
                        "are escapes");
        }
        out->push_back(u);
    }
    return Fail(number, "the closing quote is missing");
}

bool Parser::ParseKeyLine(UnitView line, int number) {
    const std::size_t close = line.rfind(']');
    if (close == UnitView::npos) {
        return Fail(number, "the key has no closing ']'");
    }
    if (!Trim(line.substr(close + 1)).empty()) {
        return Fail(number, "unexpected text after the key's closing ']'");
    }
    UnitView path = line.substr(1, close - 1);
    bool remove = false;
    if (!path.empty() && path.front() == '-') {
        remove = true;
        path.remove_prefix(1);
    }
    if (!path.empty() && path.back() == '\\') {
        path.remove_suffix(1);
    }
    std::vector<std::string> key;
    while (true) {
        const std::size_t cut = path.find('\\');
        const UnitView part = path.substr(0, cut);
        if (part.empty()) {
            return Fail(number, "the key path is empty or has an empty name in it");
        }
        std::optional<std::string> name = ToAnsi(part);
        if (name->find('\0') != std::string::npos) {
            return Fail(number, "a key name holds a NUL character, which no program could reach");
        }
        if (name->size() > kMaxKeyName) {
            return Fail(number, "a key name is longer than 255 bytes");
        }
        key.push_back(std::move(*name));
        if (cut == UnitView::npos) {
            break;
        }
        path.remove_prefix(cut + 1);
    }
    key_ = key;
    haveKey_ = true;
    keyDeleted_ = remove;
    RegFileOperation op;
    op.kind = remove ? RegFileOperation::Kind::kDeleteKey : RegFileOperation::Kind::kCreateKey;
    op.line = number;
    op.key = std::move(key);
    result_.operations.push_back(std::move(op));
    return true;
}

bool Parser::ParseValueLine(UnitView line, int number, std::size_t* next,
                            const std::vector<UnitView>& lines) {
    if (!haveKey_) {
        return Fail(number, "a value before any [KEY] line");
    }
    if (keyDeleted_) {
        return Fail(number, "a value under a key that the line before deletes ([-KEY])");
    }
    RegFileOperation op;
    op.line = number;
    op.key = key_;
    std::size_t at = 0;
    if (line.front() == '@') {
        at = 1;
    } else {
        Units name;
        if (!ReadQuoted(line, &at, &name, number)) {
            return false;
        }
        op.name = *ToAnsi(name);
        if (op.name.find('\0') != std::string::npos) {
            return Fail(number,
                        "a value name holds a NUL character, which no program could reach");
        }
        if (op.name.empty()) {
            return Fail(number, "an empty value name (the default value is written @)");
        }
        if (op.name.size() > kMaxValueName) {
            return Fail(number, "a value name is longer than 16383 bytes");
        }
    }
    while (at < line.size() && IsBlank(line[at])) {
        ++at;
    }
    if (at >= line.size() || line[at] != '=') {
        return Fail(number, "'=' is missing after the value name");
    }
    UnitView data = Trim(line.substr(at + 1));

    if (data == U"-") {
        op.kind = RegFileOperation::Kind::kDeleteValue;
        result_.operations.push_back(std::move(op));
        return true;
    }
    op.kind = RegFileOperation::Kind::kSetValue;
    if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        Units text;
        if (!ReadQuoted(data, &end, &text, number)) {
            return false;
        }
        const UnitView rest = Trim(data.substr(end));
        if (!rest.empty() && rest.front() != ';') {
            return Fail(number, "unexpected text after the closing quote");
        }
        const std::string bytes = *ToAnsi(text);
        op.type = REG_SZ;
        op.data.assign(bytes.begin(), bytes.end());
        op.data.push_back(0);
        result_.operations.push_back(std::move(op));
        return true;
    }
    if (StartsWithNoCase(data, "dword:")) {
        const UnitView digits = Trim(data.substr(6));
        if (digits.empty() || digits.size() > 8) {
            return Fail(number, "dword: needs one to eight hex digits");
        }
        std::uint32_t value = 0;
        for (Unit u : digits) {
            const int digit = HexValue(u);
            if (digit < 0) {
                return Fail(number, "dword: needs hex digits, not '" + Ascii(digits) + "'");
            }
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        op.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) {
            op.data.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
        result_.operations.push_back(std::move(op));
        return true;
    }
    if (!StartsWithNoCase(data, "hex")) {
        return Fail(number, "unknown data '" + Ascii(data.substr(0, 20)) +
                                "': expected \"text\", dword:, hex:, hex(N): or -");
    }
    std::size_t i = 3;
    op.type = REG_BINARY;
    if (i < data.size() && data[i] == '(') {
        const std::size_t close = data.find(')', i);
        if (close == UnitView::npos || close == i + 1 || close > i + 9) {
            return Fail(number, "hex(N): needs a type of one to eight hex digits");
        }
        std::uint32_t type = 0;
        for (std::size_t k = i + 1; k < close; ++k) {
            const int digit = HexValue(data[k]);
            if (digit < 0) {
                return Fail(number, "hex(N): needs a type in hex digits");
            }
            type = (type << 4) | static_cast<std::uint32_t>(digit);
        }
        op.type = type;
        i = close + 1;
    }
    if (i >= data.size() || data[i] != ':') {
        return Fail(number, "':' is missing after hex");
    }
    // The byte list, over continuation lines that end in a backslash.
    std::vector<BYTE> bytes;
    UnitView list = data.substr(i + 1);
    int current = number;
    bool needByte = false;  // after a comma
    while (true) {
        list = Trim(list);
        bool continued = false;
        if (!list.empty() && list.back() == '\\') {
            continued = true;
            list = Trim(list.substr(0, list.size() - 1));
        }
        std::size_t k = 0;
        while (k < list.size()) {
            if (IsBlank(list[k])) {
                ++k;
                continue;
            }
            if (list[k] == ';' && !needByte) {
                break;  // a comment ends the line
            }
            const int high = HexValue(list[k]);
            if (high < 0) {
                return Fail(current, "'" + Ascii(list.substr(k, 1)) +
                                         "' in a hex list: expected two hex digits per byte, "
                                         "separated by commas");
            }
            int value = high;
            ++k;
            if (k < list.size() && HexValue(list[k]) >= 0) {
                value = value * 16 + HexValue(list[k]);
                ++k;
            }
            if (!needByte && !bytes.empty()) {
                return Fail(current, "a comma is missing between two bytes of a hex list");
            }
            bytes.push_back(static_cast<BYTE>(value));
            needByte = false;
            while (k < list.size() && IsBlank(list[k])) {
                ++k;
            }
            if (k < list.size() && list[k] == ',') {
                needByte = true;
                ++k;
            } else if (k < list.size() && list[k] != ';') {
                return Fail(current, "a comma is missing between two bytes of a hex list");
            }
        }
        if (!continued) {
            break;
        }
        if (*next >= lines.size()) {
            return Fail(current, "the file ends in the middle of a hex list");
        }
        list = lines[*next];
        current = static_cast<int>(++*next);
    }
    if (needByte) {
        return Fail(current, "a hex list ends in a comma");
    }
    // A version 5 file holds strings as UTF-16LE; the registry here holds them
    // in the ANSI code page.
    if (text_.version5 &&
        (op.type == REG_SZ || op.type == REG_EXPAND_SZ || op.type == REG_MULTI_SZ)) {
        std::u16string utf16;
        for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
            utf16.push_back(static_cast<char16_t>(bytes[k] | (bytes[k + 1] << 8)));
        }
        const std::string ansi = Utf16ToAnsi(utf16, codePage_);
        op.data.assign(ansi.begin(), ansi.end());
        if (bytes.size() % 2 != 0) {
            op.data.push_back(bytes.back());  // half a character: kept as it is
        }
    } else {
        op.data = std::move(bytes);
    }
    result_.operations.push_back(std::move(op));
    return true;
}

RegFileParse Parser::Run() {
    // Lines, ended by CR LF, LF or CR.
    std::vector<UnitView> lines;
    const UnitView all = text_.units;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= all.size(); ++i) {
        if (i == all.size() || all[i] == '\n' || all[i] == '\r') {
            lines.push_back(all.substr(start, i - start));
            if (i + 1 < all.size() && all[i] == '\r' && all[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // The header has been checked; the rest starts on line 2.
    for (std::size_t index = 1; index < lines.size();) {
        const int number = static_cast<int>(index + 1);
        const UnitView line = Trim(lines[index]);
        ++index;
        if (line.empty() || line.front() == ';') {
            continue;
        }
        bool ok = true;
        if (line.front() == '[') {
            ok = ParseKeyLine(line, number);
        } else if (line.front() == '"' || line.front() == '@') {
            ok = ParseValueLine(line, number, &index, lines);
        } else {
            ok = Fail(number, "expected [KEY], \"name\"=, @= or a ; comment");
        }
        if (!ok) {
            return result_;
        }
    }
    result_.ok = true;
    return result_;
}

Units Widen(const std::u16string& text) {
    return Units(text.begin(), text.end());
}

// Reads the bytes into units and finds the header. Returns false, with the
// reason, for a file that is no registry file.
bool Decode(std::string_view bytes, const CodePage& codePage, Text* text, std::string* error) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool utf16 = false;
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        utf16 = true;
        bytes.remove_prefix(2);
    } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        *error = "the file is UTF-16 big-endian; save it as UTF-16LE, UTF-8 or ANSI";
        return false;
    } else if (bytes.size() >= 2 && at(0) != 0 && at(1) == 0) {
        utf16 = true;  // UTF-16LE without its BOM
    }
    if (utf16) {
        if (bytes.size() % 2 != 0) {
            *error = "the file is UTF-16 but ends in half a character";
            return false;
        }
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            text->units.push_back(static_cast<Unit>(at(i) | (at(i + 1) << 8)));
        }
    } else {
        bool utf8Bom = false;
        if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
            utf8Bom = true;
            bytes.remove_prefix(3);
        }
        const std::size_t end = bytes.find_first_of("\r\n");
        const std::string_view first = bytes.substr(0, end);
        const bool v4 = first.substr(0, kHeader4.size()) == kHeader4;
        if (v4 && !utf8Bom) {
            // ANSI bytes, a double-byte character kept as one unit.
            text->bytes = true;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char b = at(i);
                if (codePage.IsDBCSLeadByte(b) && i + 1 < bytes.size()) {
                    const unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
                    if (trail != '\r' && trail != '\n') {
                        text->units.push_back(kDoubleByte + (b << 8) + trail);
                        ++i;
                        continue;
                    }
                }
                text->units.push_back(b);
            }
        } else {
            // Version 5 saved as 8-bit text: UTF-8 when it reads as UTF-8,
            // otherwise the ANSI code page.
            bool clean = false;
            std::u16string wide = AnsiToUtf16(bytes, CodePage(CP_UTF8), &clean);
            if (!clean && !utf8Bom) {
                wide = AnsiToUtf16(bytes, codePage);
            }
            text->units = Widen(wide);
        }
    }
    std::size_t end = 0;
    while (end < text->units.size() && text->units[end] != '\r' && text->units[end] != '\n') {
        ++end;
    }
    const UnitView header = Trim(UnitView(text->units).substr(0, end));
    if (header == Widen(std::u16string(kHeader5.begin(), kHeader5.end()))) {
        text->version5 = true;
        return true;
    }
    if (header == Widen(std::u16string(kHeader4.begin(), kHeader4.end()))) {
        return true;
    }
    *error = "not a registry file: the first line must be \"" + std::string(kHeader5) + "\" or \"" +
             std::string(kHeader4) + "\"";
    return false;
}

// ---- writing ----

class Writer {
public:
    explicit Writer(const CodePage& codePage) : codePage_(codePage) {}

    void Line(std::u16string_view text) {
        out_ += text;
        out_ += u"\r\n";
    }
    // False when a name holds a line break, which the format cannot carry.
    bool Key(const std::vector<std::string>& key);
    bool Value(const RegFileValue& value);

    std::string Bytes() const {
        std::string bytes = "\xFF\xFE";
        for (char16_t unit : out_) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }

private:
    std::u16string Quoted(std::u16string_view text) const;
    void HexList(std::u16string line, const std::vector<BYTE>& bytes);

    const CodePage& codePage_;
    std::u16string out_;
};

std::u16string AsciiWide(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string Writer::Quoted(std::u16string_view text) const {
    std::u16string quoted = u"\"";
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'"') {
            quoted += u'\\';
        }
        quoted += unit;
    }
    return quoted + u"\"";
}

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool Writer::Key(const std::vector<std::string>& key) {
    std::u16string line = u"[";
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) {
            line += u'\\';
        }
        line += AnsiToUtf16(key[i], codePage_);
    }
    if (HasLineBreak(line)) {
        return false;
    }
    Line(line + u"]");
    return true;
}

// Bytes as "xx," with a backslash and a new line, indented by two, once a
// line has grown past 76 characters, as the registry editor wraps them.
void Writer::HexList(std::u16string line, const std::vector<BYTE>& bytes) {
    static const char16_t kDigits[] = u"0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        line += kDigits[bytes[i] >> 4];
        line += kDigits[bytes[i] & 0xF];
        if (i + 1 == bytes.size()) {
            break;
        }
        line += u',';
        if (line.size() > 76) {
            Line(line + u"\\");
            line = u"  ";
        }
    }
    Line(line);
}

bool Writer::Value(const RegFileValue& value) {
    std::u16string line;
    if (value.name.empty()) {
        line = u"@=";
    } else {
        const std::u16string name = AnsiToUtf16(value.name, codePage_);
        if (HasLineBreak(name)) {
            return false;
        }
        line = Quoted(name) + u"=";
    }
    const std::vector<BYTE>& data = value.data;
    const bool isString =
        value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ;
    if (value.type == REG_SZ && !data.empty() && data.back() == 0) {
        const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
        bool clean = false;
        const std::u16string wide = AnsiToUtf16(text, codePage_, &clean);
        if (clean && text.find('\0') == std::string_view::npos && !HasLineBreak(wide)) {
            Line(line + Quoted(wide));
            return true;
        }
    }
    if (value.type == REG_DWORD && data.size() == 4) {
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x",
                      static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                            (static_cast<unsigned>(data[3]) << 24)));
        Line(line + u"dword:" + AsciiWide(digits));
        return true;
    }
    if (value.type == REG_BINARY) {
        HexList(line + u"hex:", data);
        return true;
    }
    char type[24];
    std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
    line += AsciiWide(type);
    if (!isString) {
        HexList(line, data);
        return true;
    }
    // Strings go out as the UTF-16LE the registry editor writes.
    const std::u16string wide = AnsiToUtf16(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), codePage_);
    std::vector<BYTE> bytes;
    for (char16_t unit : wide) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    }
    HexList(line, bytes);
    return true;
}

}  // namespace

RegFileParse ParseRegFile(std::string_view bytes, const CodePage& codePage) {
    Text text;
    std::string error;
    if (!Decode(bytes, codePage, &text, &error)) {
        RegFileParse failed;
        failed.errorLine = 1;
        failed.error = error;
        return failed;
    }
    return Parser(text, codePage).Run();
}

bool WriteRegFile(const std::vector<RegFileKey>& keys, const CodePage& codePage, std::string* bytes,
                  std::string* error) {
    Writer writer(codePage);
    writer.Line(AsciiWide(kHeader5));
    writer.Line(u"");
    for (const RegFileKey& key : keys) {
        std::string path;
        for (const std::string& part : key.key) {
            path += (path.empty() ? "" : "\\") + part;
        }
        if (!writer.Key(key.key)) {
            *error =
                "the key name " + path + " holds a line break, which a registry file cannot carry";
            return false;
        }
        for (const RegFileValue& value : key.values) {
            if (!writer.Value(value)) {
                *error = "the value name in " + path +
                         " holds a line break, which a registry file cannot carry";
                return false;
            }
        }
        writer.Line(u"");
    }
    *bytes = writer.Bytes();
    return true;
}
