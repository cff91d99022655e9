// Registry files made to mislead the reader: lone and paired surrogates,
// NULs, encodings without their marks, Wine's escapes, every high byte of
// code page 1252, deep keys. Each row says what the reader must make of the
// file, values compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosted/ansi_text.h"
#include "platform/hosted/reg_file.h"

namespace {

using Kind = RegFileOperation::Kind;
using Bytes = std::vector<BYTE>;

Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A UTF-16LE file from its units, exactly as given (lone surrogates too).
std::string Utf16(std::u16string_view units, bool bom = true) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string V5(std::u16string_view body) {
    return u"Windows Registry Editor Version 5.00\r\n\r\n" + std::u16string(body);
}

struct Outcome {
    const char* what;
    std::string file;
    UINT codePage;
    // Accepted: the last operation's key, name, type and data.
    std::vector<std::string> key;
    std::string name;
    DWORD type;
    Bytes data;
    // Refused: the line and part of the reason (line 0: accepted).
    int line = 0;
    const char* says = "";
};

Outcome Accept(const char* what, std::string file, UINT codePage, std::vector<std::string> key,
               std::string name, DWORD type, Bytes data) {
    return Outcome{what, std::move(file), codePage, std::move(key), std::move(name),
                   type, std::move(data)};
}

Outcome Refuse(const char* what, std::string file, UINT codePage, int line, const char* says) {
    Outcome o{what, std::move(file), codePage, {}, "", REG_NONE, {}};
    o.line = line;
    o.says = says;
    return o;
}

const std::vector<std::string> kA{"HKEY_CURRENT_USER", "A"};

void Check(const Outcome& c) {
    SCOPED_TRACE(c.what);
    const RegFileParse parse = ParseRegFile(c.file, CodePage(c.codePage));
    if (c.line != 0) {
        EXPECT_FALSE(parse.ok);
        EXPECT_EQ(parse.errorLine, c.line) << parse.error;
        EXPECT_NE(parse.error.find(c.says), std::string::npos) << parse.error;
        EXPECT_TRUE(parse.operations.empty());
        return;
    }
    ASSERT_TRUE(parse.ok) << "line " << parse.errorLine << ": " << parse.error;
    ASSERT_FALSE(parse.operations.empty());
    const RegFileOperation& op = parse.operations.back();
    EXPECT_EQ(op.key, c.key);
    EXPECT_EQ(op.name, c.name);
    EXPECT_EQ(op.type, c.type);
    EXPECT_EQ(op.data, c.data);
}

// A UTF-16 file is valid UTF-16 or refused: a lone surrogate is no
// character, and must not come out as the byte it once stood for.
TEST(RegFileHostile, Utf16Surrogates) {
    using namespace std::string_literals;
    const Outcome cases[] = {
        Refuse("U+DC5C in a key name, once a forged separator",
               Utf16(V5(u"[HKEY_CURRENT_USER\\Ostrella\xDC5CQuilmera]\r\n")), CP_UTF8, 3,
               "lone surrogate U+DC5C"),
        Refuse("U+DC00 in string data, once a NUL",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"a\xDC00z\"\r\n")), CP_UTF8, 4,
               "lone surrogate U+DC00"),
        Refuse("U+DC85 in a value name, once 'holds a NUL'",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"n\xDC85\"=\"x\"\r\n")), 932, 4,
               "not valid UTF-16"),
        Refuse("a high surrogate at the end of a line",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"x\"\xD83D\r\n")), CP_UTF8, 4,
               "lone surrogate U+D83D"),
        Refuse("a high surrogate followed by another character",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"\xD83Dx\"\r\n")), CP_UTF8, 4,
               "lone surrogate U+D83D"),
        Refuse("two low surrogates", Utf16(V5(u"[HKEY_CURRENT_USER\\A\xDE00\xDE00]\r\n")), CP_UTF8,
               3, "lone surrogate U+DE00"),
        Refuse("a lone surrogate without a BOM",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A\xDC5C]\r\n"), false), CP_UTF8, 3, "lone surrogate"),
        Accept("a pair in data, in UTF-8",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"\xD83D\xDE00\"\r\n")), CP_UTF8, kA, "v",
               REG_SZ, B("\xF0\x9F\x98\x80\0"s)),
        Accept("a pair in a key name, in a code page without it: '?'",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A\xD83D\xDE00]\r\n")), 1252,
               {"HKEY_CURRENT_USER", "A?"}, "", REG_NONE, {}),
        Accept("BOM-less UTF-16", Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n@=\"\x20AC\"\r\n"), false),
               1252, kA, "", REG_SZ, B("\x80\0"s)),
        // Inside hex(1) the bytes are data: a lone surrogate is half a
        // character ('?', as the ANSI calls show it) unless it is the escape
        // for a byte the code page maps to nothing alone.
        Accept("hex(1) with U+DC5C and U+DC00",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n"
                        u"\"v\"=hex(1):5c,dc,00,dc,00,00\r\n")),
               932, kA, "v", REG_SZ, B("??\0"s)),
        Accept("hex(1) with the escape for a lone lead byte",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex(1):85,dc,5c,00,00,00\r\n")), 932, kA,
               "v", REG_SZ, B("\x85\\\0"s)),
        Accept("hex(1) with U+DC81 in code page 1252, which maps 0x81",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=hex(1):81,dc,00,00\r\n")), 1252, kA, "v",
               REG_SZ, B("?\0"s)),
    };
    for (const Outcome& c : cases) {
        Check(c);
    }
}

TEST(RegFileHostile, NulsLineEndsAndEncodings) {
    using namespace std::string_literals;
    const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
    const Outcome cases[] = {
        Refuse("a NUL inside quoted data",
               Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"a\0b\"\r\n"s)), CP_UTF8, 4, "NUL"),
        Refuse("a NUL in a key name", Utf16(V5(u"[HKEY_CURRENT_USER\\A\0B]\r\n"s)), CP_UTF8, 3,
               "NUL"),
        Accept("CR-only lines", "REGEDIT4\r\r[HKEY_CURRENT_USER\\A]\r\"v\"=\"x\"\r", 1252, kA, "v",
               REG_SZ, B("x\0"s)),
        Accept("CR-only lines in UTF-16",
               Utf16(u"Windows Registry Editor Version 5.00\r[HKEY_CURRENT_USER\\A]\r@=\"x\"\r"),
               1252, kA, "", REG_SZ, B("x\0"s)),
        Refuse("UTF-8 with its BOM but a stray byte",
               "\xEF\xBB\xBF" + v5 + "[HKEY_CURRENT_USER\\A]\r\n@=\"\xC3\"\r\n", CP_UTF8, 4,
               "not valid UTF-8"),
        Accept("UTF-8 without a BOM", v5 + "[HKEY_CURRENT_USER\\A]\r\n@=\"\xE2\x82\xAC\"\r\n", 1252,
               kA, "", REG_SZ, B("\x80\0"s)),
        Accept("8-bit version 5 that is not UTF-8: the code page's bytes as they are",
               v5 + "[HKEY_CURRENT_USER\\A]\r\n@=\"\xE2\x82\xAC\x81\"\r\n", 1252, kA, "", REG_SZ,
               B("\xE2\x82\xAC\x81\0"s)),
        // In an 8-bit file a pair the code page does not map is no name.
        Refuse("an unmapped pair ending in 0x5C in a key name",
               v5 + "[HKEY_CURRENT_USER\\\x85\\X]\r\n\"v\"=\"\xFF\"\r\n", 932, 3,
               "no text of code page 932"),
        Accept("an unmapped pair ending in 0x5C in data stays as it is",
               "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"\x85\\\"\r\n", 932, kA, "v", REG_SZ,
               B("\x85\\\0"s)),
    };
    for (const Outcome& c : cases) {
        Check(c);
    }
}

// What Wine's registry editor writes for a line break in a string or a name
// (measured: `regedit /e` writes "l1\r\nl2" with \\ and \" as usual, a tab and
// other text as they are, and reads \r and \n back), and what it refuses or
// would mangle: \0 stops its import, other escapes lose their backslash.
TEST(RegFileHostile, WineEscapes) {
    using namespace std::string_literals;
    const std::u16string k = u"[HKEY_CURRENT_USER\\A]\r\n";
    const Outcome cases[] = {
        Accept("a line break in a string",
               Utf16(V5(k + u"\"sz\"=\"l1\\r\\nl2\ttab\\\\bs\\\"q\\\" \x00E9\x20AC end\"\r\n")),
               1252, kA, "sz", REG_SZ, B("l1\r\nl2\ttab\\bs\"q\" \xE9\x80 end\0"s)),
        Accept("a lone CR", Utf16(V5(k + u"\"cr\"=\"only\\rcr\"\r\n")), CP_UTF8, kA, "cr", REG_SZ,
               B("only\rcr\0"s)),
        Accept("a line break in a value name", Utf16(V5(k + u"\"na\\nme\\r\"=\"v\"\r\n")), CP_UTF8,
               kA, "na\nme\r", REG_SZ, B("v\0"s)),
        Refuse("\\t", Utf16(V5(k + u"\"t\"=\"a\\tb\"\r\n")), CP_UTF8, 4, "the only escapes"),
        Refuse("\\0", Utf16(V5(k + u"\"z\"=\"a\\0b\"\r\n")), CP_UTF8, 4, "the only escapes"),
        Refuse("a backslash before the closing quote", Utf16(V5(k + u"\"e\"=\"a\\\"\r\n")), CP_UTF8,
               4, "closing quote"),
    };
    for (const Outcome& c : cases) {
        Check(c);
    }
}

// Code page 1252 as Windows has it (MultiByteToWideChar, measured): 0x80 to
// 0x9F, the five bytes it leaves undefined mapping to the C1 controls of the
// same number; 0xA0 to 0xFF are U+00A0 to U+00FF.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

TEST(RegFileHostile, EveryHighByteOfCodePage1252) {
    const CodePage cp1252(1252);
    std::string bytes;
    std::u16string text;
    for (int b = 0x80; b <= 0xFF; ++b) {
        bytes.push_back(static_cast<char>(b));
        text.push_back(b < 0xA0 ? k1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    bool clean = false;
    EXPECT_EQ(AnsiToUtf16(bytes, cp1252, &clean), text);
    EXPECT_TRUE(clean);
    EXPECT_EQ(Utf16ToAnsi(text, cp1252), bytes);

    // In a file: read from UTF-16, from REGEDIT4 bytes, and written as the
    // plain string it now is, then read back.
    Bytes data(bytes.begin(), bytes.end());
    data.push_back(0);
    Check(Accept("UTF-16 text of every high byte",
                 Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n\"" + text + u"\"=\"" + text + u"\"\r\n")),
                 1252, kA, bytes, REG_SZ, data));
    Check(Accept("REGEDIT4 bytes",
                 "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"" + bytes + "\"=\"" + bytes + "\"\r\n",
                 1252, kA, bytes, REG_SZ, data));
    std::string file;
    std::string error;
    ASSERT_TRUE(WriteRegFile({{kA, {{bytes, REG_SZ, data}}}}, cp1252, &file, &error)) << error;
    EXPECT_NE(file.find(Utf16(u"\"" + text + u"\"=\"" + text + u"\"", false)), std::string::npos);
    Check(Accept("written and read back", file, 1252, kA, bytes, REG_SZ, data));
}

TEST(AnsiText, EscapesOnlyBytesWithNoCharacterOfTheirOwn) {
    bool clean = true;
    // An unmapped pair: its lead byte escaped, its trail byte read as what it is.
    EXPECT_EQ(AnsiToUtf16("\x85\x5C", CodePage(932), &clean), (std::u16string{0xDC85, u'\\'}));
    EXPECT_FALSE(clean);
    EXPECT_EQ(AnsiToUtf16("a\xFF", CodePage(CP_UTF8)), (std::u16string{u'a', 0xDCFF}));
    // Back: an escape gives its byte; a low surrogate that no escape makes is '?'.
    EXPECT_EQ(Utf16ToAnsi(std::u16string{0xDC85, u'\\'}, CodePage(932)), "\x85\\");
    EXPECT_EQ(Utf16ToAnsi(std::u16string{0xDC5C, 0xDC00, 0xDC41}, CodePage(932)), "???");
    EXPECT_EQ(Utf16ToAnsi(std::u16string{0xDC81, 0xDC41}, CodePage(1252)), "??");
    EXPECT_EQ(Utf16ToAnsi(std::u16string{0xDCC3, 0xDC22}, CodePage(CP_UTF8)), "\xC3?");
}

// A key 1,000 levels deep, each name 255 bytes long; one level more than
// the limit in a name is refused.
TEST(RegFileHostile, DeepAndLongKeys) {
    std::string path = "HKEY_CURRENT_USER";
    std::vector<std::string> key{"HKEY_CURRENT_USER"};
    for (int i = 0; i < 512; ++i) {
        const std::string name =
            std::to_string(i) + std::string(255 - std::to_string(i).size(), 'k');
        path += "\\" + name;
        key.push_back(name);
    }
    // As deep as Windows allows keys, and one level more.
    Check(Accept("512 levels", "REGEDIT4\r\n[" + path + "]\r\n\"v\"=dword:00000001\r\n", 1252,
                 key, "v", REG_DWORD, {1, 0, 0, 0}));
    Check(Refuse("513 levels", "REGEDIT4\r\n\r\n[" + path + "\\k]\r\n", 1252, 3,
                 "more than 512 levels deep"));
    Check(Refuse("a name of 256 bytes at the bottom", "REGEDIT4\r\n[" + path + "k]\r\n", 1252, 2,
                 "255"));
}

}  // namespace

namespace {

// An input that fails after some bytes, or gives them one at a time.
class PieceInput : public RegFileInput {
public:
    PieceInput(std::string bytes, std::size_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
    long Read(char* buffer, std::size_t /*size*/) override {
        if (at_ >= failAt_) {
            return -1;
        }
        if (at_ >= bytes_.size()) {
            return 0;
        }
        buffer[0] = bytes_[at_++];
        return 1;
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }

private:
    std::string bytes_;
    std::size_t failAt_;
    std::size_t at_ = 0;
};

// The stream hands each operation over as its line ends, stops when the
// sink says so, and tells a failed read from a mistake in the file.
TEST(RegFileStream, OperationsAsTheyComeAStopAndAFailedRead) {
    const std::string file = Utf16(V5(u"[HKEY_CURRENT_USER\\A]\r\n@=\"1\"\r\n\"b\"=\"2\"\r\n"));
    std::vector<int> lines;
    PieceInput whole(file, std::string::npos);
    RegFileRead read = ReadRegFile(whole, CodePage(CP_UTF8), [&](const RegFileOperation& op) {
        lines.push_back(op.line);
        return true;
    });
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5}));

    lines.clear();
    PieceInput stopped(file, std::string::npos);
    read = ReadRegFile(stopped, CodePage(CP_UTF8), [&](const RegFileOperation& op) {
        lines.push_back(op.line);
        return op.line < 4;
    });
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.stopped);
    EXPECT_EQ(lines, (std::vector<int>{3, 4}));

    PieceInput failing(file, file.size() - 3);
    read = ReadRegFile(failing, CodePage(CP_UTF8), [](const RegFileOperation&) { return true; });
    EXPECT_FALSE(read.ok);
    EXPECT_TRUE(read.inputFailed);
    EXPECT_EQ(read.error, "");
}

}  // namespace
