// Registry files: what the reader makes of each kind of line, its mistakes,
// files as the registry editor writes them, and export then import giving
// every value back byte for byte.
#include "platform/hosted/reg_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/hosted/ansi_text.h"
#include "tests/registry/temp_folder.h"

namespace {

using Kind = RegFileOperation::Kind;
using Bytes = std::vector<BYTE>;

// Builds bytes from the view's full length, so embedded NULs stay; B("x\0"s) gives the two bytes
// 78 00, while a plain "x\0" literal would already stop at its NUL when it becomes a string_view.
Bytes B(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The registry editor's own form of a version 5 file: UTF-16LE with a BOM.
std::string Utf16File(std::string_view utf8) {
    // Reads the UTF-8 text through AnsiToUtf16 with CP_UTF8, then writes each UTF-16 unit low byte
    // first after the FF FE mark; "A\xC3\xBC" becomes FF FE 41 00 FC 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : AnsiToUtf16(utf8, CodePage(CP_UTF8))) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string V5(std::string_view body) {
    return "Windows Registry Editor Version 5.00\r\n\r\n" + std::string(body);
}

// Joins the parts with a backslash and puts none before the first, so kA reads
// HKEY_CURRENT_USER\A.
std::string Key(const std::vector<std::string>& key) {
    std::string text;
    for (const std::string& part : key) {
        text += (text.empty() ? "" : "\\") + part;
    }
    return text;
}

// One operation as text, to compare whole lists with readable failures.
std::string Describe(const RegFileOperation& op) {
    // Indexed by the kind's integer value: the table has to list the kinds in the enum's own
    // order, starting at 0.
    static const char* kKinds[] = {"create", "delete-key", "set", "delete-value"};
    std::string text = std::string(kKinds[static_cast<int>(op.kind)]) + " [" + Key(op.key) + "]";
    // Key operations carry no name, so only value operations show one; the line number is never
    // part of the text, so expected operations built without it still compare equal.
    if (op.kind == Kind::kSetValue || op.kind == Kind::kDeleteValue) {
        text += " '" + op.name + "'";
    }
    if (op.kind == Kind::kSetValue) {
        // " type ffffffff:" is 15 characters, and with its NUL that fills the 16 bytes for the
        // widest type.
        char type[16];
        std::snprintf(type, sizeof type, " type %x:", static_cast<unsigned>(op.type));
        text += type;
        for (BYTE b : op.data) {
            // A blank, two hex digits and the NUL: 0x0a becomes " 0a".
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", b);
            text += hex;
        }
    }
    return text;
}

// Turns a whole parse into one string per operation, so EXPECT_EQ on the vectors prints every
// operation on both sides when they differ.
std::vector<std::string> Describe(const RegFileParse& parse) {
    std::vector<std::string> all;
    for (const RegFileOperation& op : parse.operations) {
        all.push_back(Describe(op));
    }
    return all;
}

// A set-value operation for the expected lists; line stays at its default, as Describe ignores it.
RegFileOperation Set(std::vector<std::string> key, std::string name, DWORD type, Bytes data) {
    RegFileOperation op;
    op.kind = Kind::kSetValue;
    op.key = std::move(key);
    op.name = std::move(name);
    op.type = type;
    op.data = std::move(data);
    return op;
}

// Covers create, delete-key and delete-value; key operations keep the empty name.
RegFileOperation Op(Kind kind, std::vector<std::string> key, std::string name = "") {
    RegFileOperation op;
    op.kind = kind;
    op.key = std::move(key);
    op.name = std::move(name);
    return op;
}

const std::vector<std::string> kA{"HKEY_CURRENT_USER", "A"};

struct ParseCase {
    const char* what;
    std::string file;
    // Only the operations after the create of [A]; the loop puts that create in front.
    std::vector<RegFileOperation> expected;  // after the [A] line
};

TEST(RegFileParse, LinesAndDataForms) {
    const ParseCase cases[] = {
        {"string with escapes",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"a\"=\"C:\\\\dir \\\"q\\\"\"\r\n"),
         {Set(kA, "a", REG_SZ, B(std::string("C:\\dir \"q\"\0", 11)))}},
        {"default value and empty string",
         V5("[HKEY_CURRENT_USER\\A]\r\n@=\"\"\r\n"),
         {Set(kA, "", REG_SZ, B(std::string("\0", 1)))}},
        {"escaped name",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"x\\\"y\\\\z\"=dword:1\r\n"),
         {Set(kA, "x\"y\\z", REG_DWORD, {1, 0, 0, 0})}},
        {"dword in capitals, blanks around =",
         V5("[HKEY_CURRENT_USER\\A]\r\n  \"d\" = DWORD:DEADBEEF  \r\n"),
         {Set(kA, "d", REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE})}},
        {"empty hex list",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"h\"=hex:\r\n"),
         {Set(kA, "h", REG_BINARY, {})}},
        {"hex(N) with continuation lines and odd spacing",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"h\"=hex(12345678):01, 02,\\\r\n   03 ,04,\\\r\n\t05\r\n"),
         {Set(kA, "h", 0x12345678, {1, 2, 3, 4, 5})}},
        {"hex(2) in version 5 is UTF-16LE",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"e\"=hex(2):41,00,fc,00,00,00\r\n"),
         {Set(kA, "e", REG_EXPAND_SZ, B(std::string("A\xC3\xBC\0", 4)))}},
        {"hex(2) in REGEDIT4 is ANSI",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"e\"=hex(2):41,fc,00\r\n",
         {Set(kA, "e", REG_EXPAND_SZ, {0x41, 0xFC, 0})}},
        {"deletions",
         V5("[HKEY_CURRENT_USER\\A]\r\n\"v\"=-\r\n@=-\r\n[-HKEY_CURRENT_USER\\A\\B]\r\n"),
         {Op(Kind::kDeleteValue, kA, "v"), Op(Kind::kDeleteValue, kA, ""),
          Op(Kind::kDeleteKey, {"HKEY_CURRENT_USER", "A", "B"})}},
        {"comments, blank lines, LF and CR line ends",
         "Windows Registry Editor Version 5.00\n; a comment\n\n[HKEY_CURRENT_USER\\A]\r  ; "
         "another\r\n\"s\"=\"x\" ; after the value\n",
         {Set(kA, "s", REG_SZ, B(std::string("x\0", 2)))}},
        {"a ']' inside a key name, a trailing backslash",
         V5("[HKEY_CURRENT_USER\\A]\r\n[HKEY_CURRENT_USER\\A\\b]c\\]\r\n"),
         {Op(Kind::kCreateKey, {"HKEY_CURRENT_USER", "A", "b]c"})}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file is read as it stands (8-bit, UTF-8 for the code page) and again as UTF-16LE,
        // and both must give the same operations.
        for (const std::string& file : {c.file, Utf16File(c.file)}) {
            // rfind with position 0 tests only whether the file starts with REGEDIT4.
            if (file != c.file && c.file.rfind("REGEDIT4", 0) == 0) {
                continue;  // the hex(2) case means ANSI only in an 8-bit REGEDIT4 file
            }
            // With CP_UTF8 as the code page, UTF-16 text comes out as UTF-8: the hex(2) units 41
            // 00 FC 00 give 41 C3 BC.
            const RegFileParse parse = ParseRegFile(file, CodePage(CP_UTF8));
            ASSERT_TRUE(parse.ok) << "line " << parse.errorLine << ": " << parse.error;
            // Every case starts with [HKEY_CURRENT_USER\A], so the create of kA leads each
            // expected list.
            std::vector<RegFileOperation> expected{Op(Kind::kCreateKey, kA)};
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            // A RegFileParse is built only so that the expected list goes through the same
            // Describe.
            RegFileParse want;
            want.operations = expected;
            EXPECT_EQ(Describe(parse), Describe(want));
        }
    }
}

TEST(RegFileParse, LineNumbersCountContinuations) {
    const RegFileParse parse =
        ParseRegFile(V5("[HKEY_CURRENT_USER\\A]\r\n\"h\"=hex:01,\\\r\n  02\r\n\"s\"=\"x\"\r\n"),
                     CodePage(CP_UTF8));
    ASSERT_TRUE(parse.ok) << parse.error;
    ASSERT_EQ(parse.operations.size(), 3u);
    EXPECT_EQ(parse.operations[0].line, 3);
    EXPECT_EQ(parse.operations[1].line, 4);
    EXPECT_EQ(parse.operations[2].line, 6);
}

// In a double-byte code page a trail byte may be '\' (0x5C) or ']' (0x5D):
// inside a character it is no separator, no escape and no bracket.
TEST(RegFileParse, DoubleByteTrailBytesInRegedit4) {
    const std::string table = "\x95\x5C";  // one character of code page 932
    // The same two bytes serve as key name, value name and data; read byte by byte, the 0x5C would
    // split the key, and inside quotes it would start an escape.
    const std::string file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\" + table + "]\r\n\"" + table +
                             "\"=\"" + table + "\"\r\n";
    const RegFileParse parse = ParseRegFile(file, CodePage(932));
    ASSERT_TRUE(parse.ok) << "line " << parse.errorLine << ": " << parse.error;
    ASSERT_EQ(parse.operations.size(), 2u);
    EXPECT_EQ(parse.operations[0].key, (std::vector<std::string>{"HKEY_CURRENT_USER", table}));
    EXPECT_EQ(parse.operations[1].name, table);
    // A REG_SZ from a quoted string gets its terminating NUL appended to the bytes.
    EXPECT_EQ(parse.operations[1].data, B(table + std::string(1, '\0')));
}

struct ErrorCase {
    const char* what;
    std::string file;
    int line;
    // Matched with find, so a case names only a telling part of the message.
    const char* says;  // part of the message
};

TEST(RegFileParse, MistakesNameTheirLine) {
    const std::string k = "[HKEY_CURRENT_USER\\A]\r\n";
    const ErrorCase cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\A]\r\n", 1, "not a registry file"},
        {"wrong header", "Windows Registry Editor Version 6.00\r\n", 1, "not a registry file"},
        {"empty file", "", 1, "not a registry file"},
        {"big-endian UTF-16", "\xFE\xFF", 1, "big-endian"},
        {"UTF-16 cut in half", "\xFF\xFEW", 1, "half a character"},
        {"value before any key", V5("\"a\"=\"b\"\r\n"), 3, "before any [KEY]"},
        {"key without ]", V5("[HKEY_CURRENT_USER\\A\r\n"), 3, "closing ']'"},
        {"text after ]", V5("[HKEY_CURRENT_USER\\A] x\r\n"), 3, "after the key"},
        {"empty key name", V5("[HKEY_CURRENT_USER\\\\A]\r\n"), 3, "empty name"},
        {"empty key path", V5("[]\r\n"), 3, "empty"},
        {"NUL in a key name", V5(std::string("[HKEY_CURRENT_USER\\a\0b]\r\n", 25)), 3, "NUL"},
        {"NUL in a value name", V5(k + std::string("\"a\0b\"=\"c\"\r\n", 11)), 4, "NUL"},
        {"key name over 255 bytes", V5("[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\r\n"), 3,
         "255"},
        {"value under a deleted key", V5("[-HKEY_CURRENT_USER\\A]\r\n\"a\"=\"b\"\r\n"), 4,
         "deletes"},
        {"unclosed quote", V5(k + "\"a\"=\"b\r\n"), 4, "closing quote"},
        {"unknown escape", V5(k + "\"a\"=\"C:\\dir\"\r\n"), 4, "doubled"},
        {"text after the string", V5(k + "\"a\"=\"b\" c\r\n"), 4, "after the closing quote"},
        {"empty value name", V5(k + "\"\"=\"b\"\r\n"), 4, "empty value name"},
        {"no =", V5(k + "\"a\" \"b\"\r\n"), 4, "'='"},
        {"unknown data", V5(k + "\"a\"=qword:1\r\n"), 4, "unknown data"},
        {"dword too long", V5(k + "\"a\"=dword:123456789\r\n"), 4, "eight hex digits"},
        {"dword not hex", V5(k + "\"a\"=dword:12g4\r\n"), 4, "hex digits"},
        {"bad hex type", V5(k + "\"a\"=hex(zz):01\r\n"), 4, "hex(N)"},
        {"hex without :", V5(k + "\"a\"=hex 01\r\n"), 4, "':'"},
        {"two commas", V5(k + "\"a\"=hex:01,,02\r\n"), 4, "hex list"},
        {"missing comma", V5(k + "\"a\"=hex:01 02\r\n"), 4, "comma is missing"},
        {"three digits", V5(k + "\"a\"=hex:012\r\n"), 4, "comma is missing"},
        {"trailing comma", V5(k + "\"a\"=hex:01,02,\r\n"), 4, "ends in a comma"},
        {"mistake on a continuation line", V5(k + "\"a\"=hex:01,\\\r\n  02,zz\r\n"), 5, "hex list"},
        {"continuation at the end", V5(k + "\"a\"=hex:01,\\\r\n"), 5, "ends in a comma"},
        {"continuation at the very end", V5(k + "\"a\"=hex:01,\\"), 4, "ends in the middle"},
        {"stray text", V5(k + "a=b\r\n"), 4, "expected [KEY]"},
        {"mistake after good lines", V5(k + "\"a\"=\"b\"\r\n\r\n\"c\"=d\r\n"), 6, "unknown data"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RegFileParse parse = ParseRegFile(c.file, CodePage(CP_UTF8));
        EXPECT_FALSE(parse.ok);
        EXPECT_EQ(parse.errorLine, c.line) << parse.error;
        EXPECT_NE(parse.error.find(c.says), std::string::npos) << parse.error;
        // A mistake anywhere leaves no operations at all, not the ones read before it.
        EXPECT_TRUE(parse.operations.empty());
    }
}

// ---- files as the registry editor writes them ----

std::vector<RegFileOperation> SampleOperations() {
    // Must match the four data files operation for operation and in order, since Describe compares
    // whole lists; the second create of the sub key is the file opening that key again after the
    // deletion.
    const std::vector<std::string> sample{"HKEY_CURRENT_USER", "Software", "Ostrella", "Sample"};
    std::vector<std::string> sub = sample;
    sub.push_back("Sub Key");
    std::vector<std::string> gone = sample;
    gone.push_back("Gone");
    Bytes blob;
    // The 33 bytes 00 to 20 include the control bytes and the blank.
    for (int i = 0; i <= 0x20; ++i) {
        blob.push_back(static_cast<BYTE>(i));
    }
    using namespace std::string_literals;
    return {
        Op(Kind::kCreateKey, sample),
        Set(sample, "", REG_SZ, B("Default text\0"s)),
        Set(sample, "String", REG_SZ, B("C:\\Program Files\\Kestro \"Archiver\"\0"s)),
        Set(sample, "Empty", REG_SZ, B("\0"s)),
        Set(sample, "Umlaut", REG_SZ,
            B("Gr\xFC\xDF"
              "e\0"s)),  // code page 1252
        Set(sample, "Expand", REG_EXPAND_SZ, B("%SystemRoot%\\Kestro\0"s)),
        Set(sample, "Multi", REG_MULTI_SZ, B("one\0two\0\xFC\0\0"s)),
        Set(sample, "Count", REG_DWORD, {0x2A, 0, 0, 0}),
        Set(sample, "Big", REG_QWORD, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}),
        Set(sample, "Blob", REG_BINARY, blob),
        Set(sample, "Nothing", REG_NONE, {}),
        Set(sample, "BigEndian", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0x2A}),
        Set(sample, "Odd", 0x100, {0xDE, 0xAD}),
        Op(Kind::kCreateKey, sub),
        Set(sub, "Name with = and ]", REG_SZ, B("x\0"s)),
        Op(Kind::kDeleteKey, gone),
        Op(Kind::kCreateKey, sub),
        Op(Kind::kDeleteValue, sub, "Removed"),
        Op(Kind::kCreateKey, {"HKEY_CLASSES_ROOT", ".zip"}),
        Set({"HKEY_CLASSES_ROOT", ".zip"}, "", REG_SZ, B("Kestro.Archive\0"s)),
    };
}

// Hand-written samples: the same content as version 5 in UTF-16LE (as the
// editor saves it), in UTF-8 and in ANSI, and as REGEDIT4 in ANSI.
TEST(RegFileParse, EditorSamplesInEveryHeaderAndEncoding) {
    RegFileParse want;
    want.operations = SampleOperations();
    // The same content in four files: version 5 as UTF-16LE, UTF-8 and ANSI, and REGEDIT4 in ANSI.
    for (const char* name : {"sample_v5_utf16.reg", "sample_v5_utf8.reg", "sample_v5_ansi1252.reg",
                             "sample_v4_ansi1252.reg"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            ReadWholeFile(std::string(QUILMERA_SOURCE_DIR) + "/tests/registry/data/" + name);
        // An empty read stops this file's case here instead of failing later as a parse error.
        ASSERT_FALSE(bytes.empty());
        // Code page 1252, so the "Umlaut" value comes out as FC DF and the sample data hold the
        // expected bytes.
        const RegFileParse parse = ParseRegFile(bytes, CodePage(1252));
        ASSERT_TRUE(parse.ok) << "line " << parse.errorLine << ": " << parse.error;
        EXPECT_EQ(Describe(parse), Describe(want));
    }
}

// ---- writing ----

std::string Utf16ToUtf8(const std::string& file) {
    std::u16string text;
    // Skips the first two bytes as the BOM without checking them, pairs the rest low byte first,
    // and drops an odd last byte; the result is UTF-8 so failures print readably.
    for (std::size_t i = 2; i + 1 < file.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(file[i]) |
                                             (static_cast<unsigned char>(file[i + 1]) << 8)));
    }
    return Utf16ToAnsi(text, CodePage(CP_UTF8));
}

std::string Write(const std::vector<RegFileKey>& keys, const CodePage& codePage) {
    std::string bytes;
    std::string error;
    // EXPECT rather than ASSERT: a failed write is recorded and the caller still gets whatever
    // bytes WriteRegFile left.
    EXPECT_TRUE(WriteRegFile(keys, codePage, &bytes, &error)) << error;
    return bytes;
}

// The editor's layout: BOM, CRLF, a blank line after each key, dword: for a
// four-byte REG_DWORD, hex(2)/hex(7) as UTF-16LE, lists wrapped past column 76
// with two blanks of indent.
TEST(RegFileWrite, LaysOutAsTheEditorDoes) {
    using namespace std::string_literals;
    Bytes blob;
    // Fifty bytes wrap the hex list twice: 20 entries on the first line after "ShellState"=hex:,
    // 25 on the second after its two-blank indent, 5 on the last.
    for (int i = 0; i < 50; ++i) {
        blob.push_back(static_cast<BYTE>(i));
    }
    const std::vector<RegFileKey> keys{
        {{"HKEY_CURRENT_USER", "Software", "A"},
         {{"", REG_SZ, B("C:\\Temp \"x\"\0"s)},
          {"Count", REG_DWORD, {0x2A, 0, 0, 0}},
          {"Path", REG_EXPAND_SZ, B("%A%\0"s)},
          {"ShellState", REG_BINARY, blob},
          {"Big", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}}}},
        {{"HKEY_CLASSES_ROOT", ".zip"}, {}},
    };
    // Written with CP_UTF8, yet the file still starts with the UTF-16LE mark checked next.
    const std::string file = Write(keys, CodePage(CP_UTF8));
    ASSERT_EQ(file.substr(0, 2), "\xFF\xFE");
    // A four-byte REG_DWORD takes dword: with eight lowercase digits, REG_QWORD has no form of its
    // own and is written as hex(b), and a key without values still gets its header and a blank
    // line.
    EXPECT_EQ(
        Utf16ToUtf8(file),
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\A]\r\n"
        "@=\"C:\\\\Temp \\\"x\\\"\"\r\n"
        "\"Count\"=dword:0000002a\r\n"
        "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
        "\"ShellState\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,\\\r\n"
        "  14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,\\\r\n"
        "  2d,2e,2f,30,31\r\n"
        "\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\r\n"
        "[HKEY_CLASSES_ROOT\\.zip]\r\n"
        "\r\n");
}

// No registry file carries a line break in a key name; a value name takes
// Wine's escapes for one. A name whose bytes are no text of the code page
// cannot be written as text at all.
TEST(RegFileWrite, NamesItCannotCarry) {
    std::string bytes;
    std::string error;
    // A key name with CR LF in it would start a forged [KEY] line of its own, so the write is
    // refused and names the line break.
    EXPECT_FALSE(WriteRegFile({{{"HKEY_CURRENT_USER", "a\r\n[HKEY_CURRENT_USER\\b"}, {}}},
                              CodePage(CP_UTF8), &bytes, &error));
    EXPECT_NE(error.find("line break"), std::string::npos);
    // 0x85 0x5C is a pair code page 932 does not map, so as a key name it has no text.
    EXPECT_FALSE(
        WriteRegFile({{{"HKEY_CURRENT_USER", "\x85\x5C"}, {}}}, CodePage(932), &bytes, &error));
    EXPECT_NE(error.find("no text of code page 932"), std::string::npos) << error;
    // A lone 0xFF is no UTF-8; the message names the code page by its number, 65001 for CP_UTF8.
    EXPECT_FALSE(WriteRegFile({{{"HKEY_CURRENT_USER", "a"}, {{"\xFF", REG_SZ, {0}}}}},
                              CodePage(CP_UTF8), &bytes, &error));
    EXPECT_NE(error.find("no text of code page 65001"), std::string::npos) << error;

    // In a value name CR LF is written as Wine's \r\n escapes, and the data {0} (just a NUL) is
    // written as an empty quoted string.
    ASSERT_TRUE(WriteRegFile({{{"HKEY_CURRENT_USER", "a"}, {{"x\r\ny", REG_SZ, {0}}}}},
                             CodePage(CP_UTF8), &bytes, &error));
    EXPECT_NE(Utf16ToUtf8(bytes).find("\"x\\r\\ny\"=\"\""), std::string::npos)
        << Utf16ToUtf8(bytes);
}

// ---- export then import ----

// Every value comes back with its type and every byte, whatever the bytes.
void ExpectRoundTrip(const std::vector<RegFileValue>& values, const CodePage& codePage) {
    // The parse's first operation is the create of this key, so value i is operation i + 1.
    const std::vector<std::string> key{"HKEY_CURRENT_USER", "Round", "Trip"};
    const std::string file = Write({{key, values}}, codePage);
    // Read back with the same code page it was written in; text bytes mean nothing without it.
    const RegFileParse parse = ParseRegFile(file, codePage);
    ASSERT_TRUE(parse.ok) << "line " << parse.errorLine << ": " << parse.error << "\n"
                          << Utf16ToUtf8(file);
    // One operation per value plus the create: a value lost or split in two fails here before the
    // byte comparison.
    ASSERT_EQ(parse.operations.size(), values.size() + 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const RegFileOperation& op = parse.operations[i + 1];
        SCOPED_TRACE("value '" + values[i].name + "'");
        EXPECT_EQ(op.kind, Kind::kSetValue);
        EXPECT_EQ(op.key, key);
        EXPECT_EQ(op.name, values[i].name);
        EXPECT_EQ(op.type, values[i].type);
        EXPECT_EQ(op.data, values[i].data);
    }
}

// Values chosen to break text handling: strings without a terminator or with inner NULs, bytes
// that are not UTF-8, dwords of 3 and 5 bytes that dword: cannot carry, and a type of 0xFFFFFFFF.
std::vector<RegFileValue> EveryKindOfValue() {
    using namespace std::string_literals;
    Bytes wide;
    for (int i = 0; i < 300; ++i) {
        // i * 7 wraps modulo 256 in the cast, so the 300 bytes cover many values and run over
        // several wrapped lines.
        wide.push_back(static_cast<BYTE>(i * 7));
    }
    return {
        {"", REG_SZ, B("default\0"s)},
        {"sz", REG_SZ, B("C:\\Program Files\\\"quoted\"\0"s)},
        {"sz empty", REG_SZ, B("\0"s)},
        {"sz no data", REG_SZ, {}},
        {"sz unterminated", REG_SZ, B("abc"s)},
        {"sz inner NUL", REG_SZ, B("a\0b\0"s)},
        {"sz two NULs", REG_SZ, B("ab\0\0"s)},
        {"sz line break", REG_SZ, B("a\r\nb\0"s)},
        {"sz UTF-8", REG_SZ,
         B("Gr\xC3\xBC\xC3\x9F"
           "e \xE2\x82\xAC \xF0\x9F\x98\x80\0"s)},
        {"sz stray bytes", REG_SZ, B("\xFF\xFE\x80 \xC3 \xED\xA0\x80\0"s)},
        {"expand", REG_EXPAND_SZ, B("%SystemRoot%\\x\0"s)},
        {"expand unterminated", REG_EXPAND_SZ, B("%A%"s)},
        {"multi", REG_MULTI_SZ, B("one\0two\0\0"s)},
        {"multi odd", REG_MULTI_SZ, B("one\0\0two"s)},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"dword short", REG_DWORD, {1, 2, 3}},
        {"dword long", REG_DWORD, {1, 2, 3, 4, 5}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0x80}},
        {"binary", REG_BINARY, wide},
        {"binary empty", REG_BINARY, {}},
        {"none", REG_NONE, {1, 0}},
        {"none empty", REG_NONE, {}},
        {"big endian", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0}},
        {"link", REG_LINK, {0x5C, 0, 0x3F, 0}},
        {"odd type", 0xFFFFFFFF, {9}},
        {"name \"with\" \\ and = and ]", REG_SZ, B("x\0"s)},
        {"na\xC3\xAFve", REG_SZ, B("x\0"s)},
    };
}

TEST(RegFileRoundTrip, EveryTypeByteForByte) {
    // Bytes turn into text differently per code page, so each value is written and read in UTF-8,
    // 1252 and the double-byte 932.
    for (UINT page : {CP_UTF8, 1252u, 932u}) {
        SCOPED_TRACE("code page " + std::to_string(page));
        ExpectRoundTrip(EveryKindOfValue(), CodePage(page));
    }
}

// The name's trail byte 0x5C must not turn into an escape in the quoted name; "half" and "half at
// the end" end in a lead byte whose trail byte never comes.
TEST(RegFileRoundTrip, DoubleByteText) {
    using namespace std::string_literals;
    // 0x95 0x5C is one character; 0x81 alone at the end is half of one.
    ExpectRoundTrip({{"\x95\x5C", REG_SZ, B("\x95\x5C\x82\xA0\0"s)},
                     {"half", REG_SZ, B("a\x81\0"s)},
                     {"half at the end", REG_EXPAND_SZ, B("a\x81"s)}},
                    CodePage(932));
}

// A pair the code page does not map may end in 0x5C: in data it comes back
// as the same bytes, and the 0x5C never turns into a character of its own.
TEST(RegFileRoundTrip, UnmappedPairEndingInABackslash) {
    using namespace std::string_literals;
    // In "w" a lone 0x85 comes right before the NUL, and in "x" 0x85 comes once before a NUL and
    // once before a double quote byte.
    ExpectRoundTrip({{"v", REG_SZ, B("\x85\x5C\0"s)},
                     {"w", REG_EXPAND_SZ, B("\x85\x5C\x85\0"s)},
                     {"x", REG_MULTI_SZ, B("\x85\0\x85\x22\0\0"s)}},
                    CodePage(932));
}

// Random bytes in every string type and in names: nothing may change.
TEST(RegFileRoundTrip, RandomBytes) {
    // A fixed seed, so a failing byte sequence comes back on every run.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 40);
    // i % 5 cycles through the five types, 40 values of each per code page.
    const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_BINARY, REG_NONE};
    for (UINT page : {CP_UTF8, 1252u, 932u}) {
        SCOPED_TRACE("code page " + std::to_string(page));
        std::vector<RegFileValue> values;
        for (int i = 0; i < 200; ++i) {
            RegFileValue value;
            value.type = types[i % 5];
            const int size = length(random);
            for (int k = 0; k < size; ++k) {
                value.data.push_back(static_cast<BYTE>(byte(random)));
            }
            // A name: printable, line breaks included, unique. (Bytes that
            // are no text cannot be written in a name: see NamesItCannotCarry.)
            value.name = "v" + std::to_string(i);
            // length / 4 adds 0 to 10 more characters.
            for (int k = length(random) / 4; k > 0; --k) {
                // 0 to 94 map to the printable bytes ' ' through '~', 95 to CR and 96 to LF, so
                // names also carry line breaks.
                const int c = byte(random) % 97;
                value.name.push_back(c == 95 ? '\r' : c == 96 ? '\n' : static_cast<char>(' ' + c));
            }
            values.push_back(std::move(value));
        }
        // All 200 values go into one key and one file per code page.
        ExpectRoundTrip(values, CodePage(page));
    }
}

}  // namespace
