#include "platform/hosted/reg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/hosted/ansi_text.h"
#include "platform/registry_hive.h"

namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;

// One line's text as units: in a UTF-16 file (or one read as UTF-8, turned
// into UTF-16) a unit is a UTF-16 code unit; in an 8-bit ANSI file it is a
// byte, or a double-byte character of the code page as one unit (0x10000 +
// its two bytes), so that a trail byte is never taken for '\', '"' or ']'.
using Unit = char32_t;
using Units = std::u32string;
using UnitView = std::u32string_view;

constexpr Unit kDoubleByte = 0x10000;

// How the file's bytes become text.
enum class Encoding {
    kUtf16,  // UTF-16LE, with or without its BOM
    kUtf8,   // UTF-8, every byte of it
    kAnsi,   // the ANSI code page, bytes kept as they are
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

std::string UnitName(Unit u) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(u));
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

bool EqualsAscii(UnitView text, std::string_view ascii) {
    return text.size() == ascii.size() &&
           std::equal(text.begin(), text.end(), ascii.begin(),
                      [](Unit u, char c) { return u == static_cast<Unit>(c); });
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

// Lines in, operations out. The header line has been checked before.
class Parser {
public:
    using Sink = std::function<bool(const RegFileOperation&)>;
    Parser(Encoding encoding, bool version5, const CodePage& codePage, const Sink& sink)
        : encoding_(encoding), version5_(version5), codePage_(codePage), sink_(sink) {}

    // One line, its break taken off. False stops the read (see result()).
    bool Line(UnitView line, int number);
    // After the last line.
    bool End();
    RegFileRead& result() { return result_; }

private:
    bool Fail(int line, const std::string& message);
    bool Emit();
    bool ParseKeyLine(UnitView line, int number);
    bool ParseValueLine(UnitView line, int number);
    bool HexLine(UnitView list, int number);
    bool FinishHex();
    std::string ToAnsi(UnitView units) const;
    // A name as the registry will hold it; false with the reason when a
    // program could not reach it.
    bool NameText(UnitView units, int number, const char* what, std::string* name);
    bool ReadQuoted(UnitView line, std::size_t* at, Units* out, int number);

    const Encoding encoding_;
    const bool version5_;
    const CodePage& codePage_;
    const Sink& sink_;
    RegFileRead result_;
    RegFileOperation op_;  // op_.key is the key of the last [KEY] line
    Units quoted_;         // the text of a quoted name or string, kept for its memory
    bool haveKey_ = false;
    bool keyDeleted_ = false;
    // A hex list going on over continuation lines.
    bool inHex_ = false;
    bool needByte_ = false;  // after a comma
    int hexLine_ = 0;
    std::vector<BYTE> hexBytes_;
};

std::string Parser::ToAnsi(UnitView units) const {
    if (encoding_ == Encoding::kAnsi) {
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
    // Valid UTF-16 by now (Decode refused lone surrogates), so no escape
    // can turn into a byte here.
    if (std::all_of(units.begin(), units.end(), [](Unit u) { return u < 0x80; })) {
        return std::string(units.begin(), units.end());  // ASCII, the same in every code page
    }
    const std::u16string utf16(units.begin(), units.end());
    return Utf16ToAnsi(utf16, codePage_);
}

bool Parser::NameText(UnitView units, int number, const char* what, std::string* name) {
    *name = ToAnsi(units);
    if (name->find('\0') != std::string::npos) {
        return Fail(number, std::string("a ") + what +
                                " name holds a NUL character, which no program could reach");
    }
    if (encoding_ == Encoding::kAnsi) {
        // A name is text: bytes the code page cannot read could be written
        // to no registry file again.
        bool clean = false;
        AnsiToUtf16(*name, codePage_, &clean);
        if (!clean) {
            return Fail(number, std::string("a ") + what +
                                    " name holds bytes that are no text of code page " +
                                    std::to_string(codePage_.Number()));
        }
    }
    return true;
}

bool Parser::Fail(int line, const std::string& message) {
    result_.ok = false;
    result_.errorLine = line;
    result_.error = message;
    return false;
}

bool Parser::Emit() {
    if (op_.kind == RegFileOperation::Kind::kSetValue && op_.data.size() > kMaxValueData) {
        return Fail(op_.line, "the value holds " + std::to_string(op_.data.size()) +
                                  " bytes; the registry holds at most " +
                                  std::to_string(kMaxValueData) + " bytes in one value");
    }
    if (!sink_(op_)) {
        result_.ok = false;
        result_.stopped = true;
        return false;
    }
    return true;
}

// Reads "..." from *at (on the opening quote). The escapes are those both
// registry editors write: \\ and \", and \r and \n as Wine's editor writes a
// line break inside a string.
bool Parser::ReadQuoted(UnitView line, std::size_t* at, Units* out, int number) {
    out->clear();
    std::size_t i = *at + 1;
    while (i < line.size()) {
        // Plain text up to the next quote or backslash goes in at once.
        std::size_t end = i;
        while (end < line.size() && line[end] != '"' && line[end] != '\\') {
            ++end;
        }
        out->append(line.substr(i, end - i));
        i = end;
        if (i == line.size()) {
            break;
        }
        if (line[i] == '"') {
            *at = i + 1;
            return true;
        }
        const Unit next = i + 1 < line.size() ? line[i + 1] : 0;
        if (next == '\\' || next == '"') {
            out->push_back(next);
        } else if (next == 'r') {
            out->push_back('\r');
        } else if (next == 'n') {
            out->push_back('\n');
        } else {
            return Fail(number,
                        "a backslash in quotes must be doubled (\\\\); the only escapes are "
                        "\\\\, \\\", \\r and \\n");
        }
        i += 2;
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
    op_.key.clear();
    haveKey_ = false;
    while (true) {
        const std::size_t cut = path.find('\\');
        const UnitView part = path.substr(0, cut);
        if (part.empty()) {
            return Fail(number, "the key path is empty or has an empty name in it");
        }
        std::string name;
        if (!NameText(part, number, "key", &name)) {
            return false;
        }
        if (name.size() > kMaxKeyName) {
            return Fail(number, "a key name is longer than 255 bytes");
        }
        op_.key.push_back(std::move(name));
        // The root and kMaxKeyDepth levels below it, as Windows allows.
        if (op_.key.size() > kMaxKeyDepth + 1) {
            return Fail(number, "the key is more than " + std::to_string(kMaxKeyDepth) +
                                    " levels deep, deeper than the registry holds keys");
        }
        if (cut == UnitView::npos) {
            break;
        }
        path.remove_prefix(cut + 1);
    }
    haveKey_ = true;
    keyDeleted_ = remove;
    op_.kind = remove ? RegFileOperation::Kind::kDeleteKey : RegFileOperation::Kind::kCreateKey;
    op_.line = number;
    op_.name.clear();
    op_.type = REG_NONE;
    op_.data.clear();
    return Emit();
}

bool Parser::ParseValueLine(UnitView line, int number) {
    if (!haveKey_) {
        return Fail(number, "a value before any [KEY] line");
    }
    if (keyDeleted_) {
        return Fail(number, "a value under a key that the line before deletes ([-KEY])");
    }
    op_.line = number;
    op_.name.clear();
    op_.type = REG_NONE;
    op_.data.clear();
    std::size_t at = 0;
    if (line.front() == '@') {
        at = 1;
    } else {
        Units name;
        if (!ReadQuoted(line, &at, &name, number) || !NameText(name, number, "value", &op_.name)) {
            return false;
        }
        if (op_.name.empty()) {
            return Fail(number, "an empty value name (the default value is written @)");
        }
        if (op_.name.size() > kMaxValueName) {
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

    if (data.size() == 1 && data.front() == '-') {
        op_.kind = RegFileOperation::Kind::kDeleteValue;
        return Emit();
    }
    op_.kind = RegFileOperation::Kind::kSetValue;
    if (!data.empty() && data.front() == '"') {
        std::size_t end = 0;
        Units& text = quoted_;
        if (!ReadQuoted(data, &end, &text, number)) {
            return false;
        }
        const UnitView rest = Trim(data.substr(end));
        if (!rest.empty() && rest.front() != ';') {
            return Fail(number, "unexpected text after the closing quote");
        }
        if (text.find(Unit{0}) != Units::npos) {
            // Every reader would stop at it; hex(1) is the form for such data.
            return Fail(number, "a NUL character inside quotes, where it would cut the string");
        }
        const std::string bytes = ToAnsi(text);
        op_.type = REG_SZ;
        op_.data.assign(bytes.begin(), bytes.end());
        op_.data.push_back(0);
        return Emit();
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
        op_.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) {
            op_.data.push_back(static_cast<BYTE>(value >> (8 * i)));
        }
        return Emit();
    }
    if (!StartsWithNoCase(data, "hex")) {
        return Fail(number, "unknown data '" + Ascii(data.substr(0, 20)) +
                                "': expected \"text\", dword:, hex:, hex(N): or -");
    }
    std::size_t i = 3;
    op_.type = REG_BINARY;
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
        op_.type = type;
        i = close + 1;
    }
    if (i >= data.size() || data[i] != ':') {
        return Fail(number, "':' is missing after hex");
    }
    inHex_ = true;
    needByte_ = false;
    hexBytes_.clear();
    return HexLine(data.substr(i + 1), number);
}

// One line's part of a hex list; a backslash at its end continues the list
// on the next line.
bool Parser::HexLine(UnitView list, int number) {
    hexLine_ = number;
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
        if (list[k] == ';' && !needByte_) {
            break;  // a comment ends the line
        }
        const int high = HexValue(list[k]);
        if (high < 0) {
            return Fail(number, "'" + Ascii(list.substr(k, 1)) +
                                    "' in a hex list: expected two hex digits per byte, "
                                    "separated by commas");
        }
        int value = high;
        ++k;
        if (k < list.size() && HexValue(list[k]) >= 0) {
            value = value * 16 + HexValue(list[k]);
            ++k;
        }
        if (!needByte_ && !hexBytes_.empty()) {
            return Fail(number, "a comma is missing between two bytes of a hex list");
        }
        // A string's UTF-16 takes at most two bytes for each byte it is here.
        if (hexBytes_.size() == 2 * kMaxValueData) {
            return Fail(number, "the hex list goes on past " + std::to_string(2 * kMaxValueData) +
                                    " bytes, more than any value the registry can hold");
        }
        hexBytes_.push_back(static_cast<BYTE>(value));
        needByte_ = false;
        while (k < list.size() && IsBlank(list[k])) {
            ++k;
        }
        if (k < list.size() && list[k] == ',') {
            needByte_ = true;
            ++k;
        } else if (k < list.size() && list[k] != ';') {
            return Fail(number, "a comma is missing between two bytes of a hex list");
        }
    }
    return continued || FinishHex();
}

bool Parser::FinishHex() {
    inHex_ = false;
    if (needByte_) {
        return Fail(hexLine_, "a hex list ends in a comma");
    }
    // A version 5 file holds strings as UTF-16LE; the registry here holds them
    // in the ANSI code page.
    if (version5_ &&
        (op_.type == REG_SZ || op_.type == REG_EXPAND_SZ || op_.type == REG_MULTI_SZ)) {
        std::u16string utf16;
        for (std::size_t k = 0; k + 1 < hexBytes_.size(); k += 2) {
            utf16.push_back(static_cast<char16_t>(hexBytes_[k] | (hexBytes_[k + 1] << 8)));
        }
        const std::string ansi = Utf16ToAnsi(utf16, codePage_);
        op_.data.assign(ansi.begin(), ansi.end());
        if (hexBytes_.size() % 2 != 0) {
            op_.data.push_back(hexBytes_.back());  // half a character: kept as it is
        }
    } else {
        op_.data.swap(hexBytes_);
    }
    return Emit();
}

bool Parser::Line(UnitView raw, int number) {
    if (inHex_) {
        return HexLine(raw, number);
    }
    const UnitView line = Trim(raw);
    if (line.empty() || line.front() == ';') {
        return true;
    }
    if (line.front() == '[') {
        return ParseKeyLine(line, number);
    }
    if (line.front() == '"' || line.front() == '@') {
        return ParseValueLine(line, number);
    }
    return Fail(number, "expected [KEY], \"name\"=, @= or a ; comment");
}

bool Parser::End() {
    if (inHex_) {
        return Fail(hexLine_, "the file ends in the middle of a hex list");
    }
    result_.ok = true;
    return true;
}

// The file's bytes, read in blocks and cut into lines (ended by CR LF, LF or
// CR). A line is kept only until it has been handled.
class LineReader {
public:
    LineReader(RegFileInput& input, bool utf16) : input_(input), utf16_(utf16) {}

    // Skips count bytes (a BOM) at the start.
    void Skip(std::size_t count) { skip_ = count; }
    // Calls onLine(bytes, number) for each line, the last one (perhaps empty)
    // included. False when onLine said stop or the input failed (failed()).
    template <typename OnLine>
    bool Each(OnLine onLine);
    bool failed() const { return failed_; }
    bool halfUnit() const { return half_; }
    // The number of a line longer than kMaxRegFileLine, where the read stopped; else 0.
    int tooLong() const { return tooLong_; }

private:
    RegFileInput& input_;
    const bool utf16_;
    std::size_t skip_ = 0;
    bool failed_ = false;
    bool half_ = false;  // a UTF-16 file ends in one byte
    int tooLong_ = 0;
};

template <typename OnLine>
bool LineReader::Each(OnLine onLine) {
    std::vector<char> buffer(1 << 16);
    std::string line;
    int number = 1;
    bool afterCr = false;
    const std::size_t width = utf16_ ? 2 : 1;
    std::size_t carried = 0;  // a UTF-16 unit's first byte, cut off by the block's end
    while (true) {
        const long got = input_.Read(buffer.data() + carried, buffer.size() - carried);
        if (got < 0) {
            failed_ = true;
            return false;
        }
        if (got == 0) {
            break;
        }
        const char* p = buffer.data();
        std::size_t n = carried + static_cast<std::size_t>(got);
        if (skip_ > 0) {
            const std::size_t cut = std::min(skip_, n);
            p += cut;
            n -= cut;
            skip_ -= cut;
        }
        // Whole runs of text go into the line at once; only breaks stop.
        std::size_t run = 0;
        std::size_t i = 0;
        for (; i + width <= n; i += width) {
            const unsigned code = static_cast<unsigned char>(p[i]) |
                                  (width == 2 ? static_cast<unsigned char>(p[i + 1]) << 8 : 0u);
            if (code != '\r' && code != '\n') {
                afterCr = false;
                continue;
            }
            line.append(p + run, i - run);
            if (line.size() > kMaxRegFileLine * width) {
                tooLong_ = number;
                return false;
            }
            run = i + width;
            if (code == '\n' && afterCr) {
                afterCr = false;  // the LF of CR LF
                continue;
            }
            afterCr = code == '\r';
            if (!onLine(std::string_view(line), number)) {
                return false;
            }
            ++number;
            line.clear();
        }
        line.append(p + run, i - run);
        if (line.size() > kMaxRegFileLine * width) {
            tooLong_ = number;
            return false;
        }
        carried = n - i;
        if (carried > 0) {
            buffer[0] = p[i];
        }
    }
    if (carried > 0) {
        half_ = true;
        return false;
    }
    return onLine(std::string_view(line), number);
}

std::string TooLongLine() {
    return "the line is longer than any value the registry can hold (" +
           std::to_string(kMaxRegFileLine) + " characters at most)";
}

// Reads one line's bytes into units, or says why they are no text.
bool Decode(std::string_view bytes, Encoding encoding, const CodePage& codePage, Units* units,
            std::string* error) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    units->clear();
    switch (encoding) {
        case Encoding::kUtf16: {
            // Only valid UTF-16: a lone surrogate is no character, and read
            // as one of the byte escapes it could forge a separator or a NUL.
            const std::size_t count = bytes.size() / 2;
            units->resize(count);
            Unit* out = units->data();
            const auto unit = [&](std::size_t k) {
                return static_cast<Unit>(at(2 * k) | (at(2 * k + 1) << 8));
            };
            for (std::size_t k = 0; k < count; ++k) {
                const Unit u = unit(k);
                out[k] = u;
                if ((u & 0xF800) != 0xD800) {
                    continue;
                }
                if (u <= 0xDBFF && k + 1 < count && (unit(k + 1) & 0xFC00) == 0xDC00) {
                    ++k;
                    out[k] = unit(k);
                    continue;
                }
                *error = "the text is not valid UTF-16: a lone surrogate " + UnitName(u);
                return false;
            }
            return true;
        }
        case Encoding::kUtf8: {
            bool clean = false;
            const std::u16string wide = AnsiToUtf16(bytes, CodePage(CP_UTF8), &clean);
            if (!clean) {
                *error = "the text is not valid UTF-8, as its byte order mark says it is";
                return false;
            }
            units->assign(wide.begin(), wide.end());
            return true;
        }
        case Encoding::kAnsi:
            // Bytes, a double-byte character kept as one unit.
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                const unsigned char b = at(i);
                if (codePage.IsDBCSLeadByte(b) && i + 1 < bytes.size()) {
                    units->push_back(kDoubleByte + (b << 8) + at(i + 1));
                    ++i;
                    continue;
                }
                units->push_back(b);
            }
            return true;
    }
    return true;
}

// An input over bytes already in memory.
class MemoryInput : public RegFileInput {
public:
    explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
    long Read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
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

// The first bytes, enough to tell the encoding and REGEDIT4 apart.
bool ReadHead(RegFileInput& input, std::string* head) {
    char buffer[16];
    while (head->size() < sizeof buffer) {
        const long got = input.Read(buffer, sizeof buffer - head->size());
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        head->append(buffer, static_cast<std::size_t>(got));
    }
    return input.Rewind();
}

// ---- writing ----

class Writer {
public:
    explicit Writer(const CodePage& codePage) : codePage_(codePage) {}

    void Line(std::u16string_view text) {
        out_ += text;
        out_ += u"\r\n";
    }
    // False, saying why in error_, for a name the format cannot carry.
    bool Key(const std::vector<std::string>& key);
    bool Value(const RegFileValue& value);
    const std::string& error() const { return error_; }
    void Clear() { out_.clear(); }

    // The text so far as UTF-16LE, after the byte order mark when bom.
    std::string Bytes(bool bom = true) const {
        std::string bytes = bom ? "\xFF\xFE" : "";
        for (char16_t unit : out_) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        return bytes;
    }

private:
    std::u16string Quoted(std::u16string_view text) const;
    void HexList(std::u16string line, const std::vector<BYTE>& bytes);

    // A name's text, or false when its bytes are no text of the code page.
    bool NameText(const std::string& name, std::u16string* text);

    const CodePage& codePage_;
    std::u16string out_;
    std::string error_;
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
        // Only a name gets here with a line break: Wine's escapes for it.
        if (unit == u'\r' || unit == u'\n') {
            quoted += unit == u'\r' ? u"\\r" : u"\\n";
            continue;
        }
        quoted += unit;
    }
    return quoted + u"\"";
}

bool HasLineBreak(std::u16string_view text) {
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

bool Writer::NameText(const std::string& name, std::u16string* text) {
    bool clean = false;
    *text = AnsiToUtf16(name, codePage_, &clean);
    if (!clean) {
        error_ = "the name " + name + " holds bytes that are no text of code page " +
                 std::to_string(codePage_.Number()) + ", which a registry file cannot carry";
    }
    return clean;
}

bool Writer::Key(const std::vector<std::string>& key) {
    std::u16string line = u"[";
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i > 0) {
            line += u'\\';
        }
        std::u16string name;
        if (!NameText(key[i], &name)) {
            return false;
        }
        line += name;
    }
    if (HasLineBreak(line)) {
        std::string path;
        for (const std::string& part : key) {
            path += (path.empty() ? "" : "\\") + part;
        }
        error_ = "the key name " + path + " holds a line break, which a registry file cannot carry";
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
        std::u16string name;
        if (!NameText(value.name, &name)) {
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

RegFileRead ReadRegFile(RegFileInput& input, const CodePage& codePage,
                        const std::function<bool(const RegFileOperation&)>& sink) {
    RegFileRead failed;
    failed.errorLine = 1;
    std::string head;
    if (!ReadHead(input, &head)) {
        failed.errorLine = 0;
        failed.inputFailed = true;
        return failed;
    }
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    Encoding encoding = Encoding::kAnsi;
    std::size_t bom = 0;
    if (head.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        encoding = Encoding::kUtf16;
        bom = 2;
    } else if (head.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        failed.error = "the file is UTF-16 big-endian; save it as UTF-16LE, UTF-8 or ANSI";
        return failed;
    } else if (head.size() >= 2 && at(0) != 0 && at(1) == 0) {
        encoding = Encoding::kUtf16;  // UTF-16LE without its BOM
    } else if (head.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        encoding = Encoding::kUtf8;
        bom = 3;
    } else if (head.compare(0, kHeader4.size(), kHeader4) != 0) {
        // Version 5 saved as 8-bit text: UTF-8 when all of it reads as UTF-8,
        // otherwise the ANSI code page. A first pass finds out.
        bool utf8 = true;
        LineReader scan(input, false);
        scan.Each([&](std::string_view line, int) {
            bool clean = false;
            AnsiToUtf16(line, CodePage(CP_UTF8), &clean);
            utf8 = clean;
            return clean;
        });
        if (scan.tooLong() > 0) {
            failed.errorLine = scan.tooLong();
            failed.error = TooLongLine();
            return failed;
        }
        if (scan.failed() || !input.Rewind()) {
            failed.errorLine = 0;
            failed.inputFailed = true;
            return failed;
        }
        encoding = utf8 ? Encoding::kUtf8 : Encoding::kAnsi;
    }
    input.LastPass();

    std::unique_ptr<Parser> parser;
    RegFileRead header = failed;
    bool headerFailed = false;
    Units units;
    std::string error;
    LineReader lines(input, encoding == Encoding::kUtf16);
    lines.Skip(bom);
    const bool whole = lines.Each([&](std::string_view bytes, int number) {
        if (!Decode(bytes, encoding, codePage, &units, &error)) {
            if (parser == nullptr) {
                headerFailed = true;
                header.error = error;
                return false;
            }
            parser->result().errorLine = number;
            parser->result().error = error;
            return false;
        }
        if (parser == nullptr) {
            const UnitView first = Trim(units);
            const bool v5 = EqualsAscii(first, kHeader5);
            if (!v5 && !EqualsAscii(first, kHeader4)) {
                headerFailed = true;
                header.error = "not a registry file: the first line must be \"" +
                               std::string(kHeader5) + "\" or \"" + std::string(kHeader4) + "\"";
                return false;
            }
            parser = std::make_unique<Parser>(encoding, v5, codePage, sink);
            return true;
        }
        return parser->Line(units, number);
    });
    if (lines.tooLong() > 0) {
        RegFileRead read;
        read.errorLine = lines.tooLong();
        read.error = TooLongLine();
        return read;
    }
    if (lines.failed()) {
        RegFileRead read;
        read.inputFailed = true;
        return read;
    }
    if (lines.halfUnit()) {
        header.errorLine = parser == nullptr ? 1 : 0;
        header.error = "the file is UTF-16 but ends in half a character";
        return header;
    }
    if (headerFailed || parser == nullptr) {
        return header;
    }
    if (whole) {
        parser->End();
    }
    return parser->result();
}

RegFileParse ParseRegFile(std::string_view bytes, const CodePage& codePage) {
    MemoryInput input(bytes);
    RegFileParse parse;
    const RegFileRead read = ReadRegFile(input, codePage, [&](const RegFileOperation& op) {
        parse.operations.push_back(op);
        return true;
    });
    parse.ok = read.ok;
    parse.errorLine = read.errorLine;
    parse.error = read.error;
    if (!parse.ok) {
        parse.operations.clear();
    }
    return parse;
}

// Holds the writer the key-by-key calls share; the header goes out first.
struct RegFileWriter::State {
    explicit State(const CodePage& codePage) : writer(codePage) {
        writer.Line(AsciiWide(kHeader5));
        writer.Line(u"");
    }
    Writer writer;
    bool headerTaken = false;
};

RegFileWriter::RegFileWriter(const CodePage& codePage)
    : state_(std::make_unique<State>(codePage)) {}

RegFileWriter::~RegFileWriter() = default;

bool RegFileWriter::Key(const RegFileKey& key) {
    Writer& writer = state_->writer;
    if (!writer.Key(key.key)) {
        return false;
    }
    for (const RegFileValue& value : key.values) {
        if (!writer.Value(value)) {
            return false;
        }
    }
    writer.Line(u"");
    return true;
}

const std::string& RegFileWriter::error() const {
    return state_->writer.error();
}

std::string RegFileWriter::Take() {
    std::string bytes = state_->writer.Bytes(!state_->headerTaken);
    state_->headerTaken = true;
    state_->writer.Clear();
    return bytes;
}

bool WriteRegFile(const std::vector<RegFileKey>& keys, const CodePage& codePage, std::string* bytes,
                  std::string* error) {
    RegFileWriter writer(codePage);
    for (const RegFileKey& key : keys) {
        if (!writer.Key(key)) {
            *error = writer.error();
            return false;
        }
    }
    *bytes = writer.Take();
    return true;
}
