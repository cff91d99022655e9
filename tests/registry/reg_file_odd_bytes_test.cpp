// A version 5 registry file's string value given as hex(1), hex(2) or
// hex(7) with an odd number of bytes, as a hand or another program may write
// it: the UTF-16LE pairs become ANSI text and the last, unpaired byte is kept
// as it stands, never dropped. (The writer always writes whole UTF-16 units,
// so round trips never reach this.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/hosted/ansi_text.h"
#include "platform/hosted/reg_file.h"

namespace {

using Bytes = std::vector<BYTE>;

std::string Utf16File(std::string_view ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

enum class Encoding { Utf16, Utf8, Utf8WithBom, Regedit4 };

std::string File(Encoding encoding, const std::string& valueLine) {
    const std::string body = "\r\n[HKEY_CURRENT_USER\\Software\\Odd]\r\n" + valueLine + "\r\n";
    switch (encoding) {
        case Encoding::Utf16:
            return Utf16File("Windows Registry Editor Version 5.00\r\n" + body);
        case Encoding::Utf8:
            return "Windows Registry Editor Version 5.00\r\n" + body;
        case Encoding::Utf8WithBom:
            return "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n" + body;
        case Encoding::Regedit4:
            return "REGEDIT4\r\n" + body;
    }
    return "";
}

struct OddCase {
    const char* name;
    std::string line;  // the value line as written in the file
    DWORD type;
    Bytes data;  // what the registry is to hold (ANSI, code page 1252)
};

struct OddParam {
    Encoding encoding;
    OddCase value;
};

void PrintTo(const OddParam& p, std::ostream* out) {
    *out << p.value.name;
}

class RegFileOddBytes : public testing::TestWithParam<OddParam> {};

TEST_P(RegFileOddBytes, TheUnpairedLastByteIsKept) {
    const OddParam& p = GetParam();
    const CodePage codePage(1252);
    const RegFileParse parse = ParseRegFile(File(p.encoding, p.value.line), codePage);
    ASSERT_TRUE(parse.ok) << parse.error << " on line " << parse.errorLine;
    ASSERT_EQ(parse.operations.size(), 2u);
    const RegFileOperation& set = parse.operations[1];
    EXPECT_EQ(set.kind, RegFileOperation::Kind::kSetValue);
    EXPECT_EQ(set.name, "v");
    EXPECT_EQ(set.type, p.value.type);
    EXPECT_EQ(set.data, p.value.data);

    // What was read is written and read again unchanged.
    std::string written;
    std::string error;
    ASSERT_TRUE(WriteRegFile({RegFileKey{{"HKEY_CURRENT_USER", "Software", "Odd"},
                                         {RegFileValue{"v", set.type, set.data}}}},
                             codePage, &written, &error))
        << error;
    const RegFileParse again = ParseRegFile(written, codePage);
    ASSERT_TRUE(again.ok) << again.error;
    ASSERT_EQ(again.operations.size(), 2u);
    EXPECT_EQ(again.operations[1].type, p.value.type);
    EXPECT_EQ(again.operations[1].data, p.value.data);
}

// Version 5: strings in hex(1), hex(2) and hex(7) are UTF-16LE.
const OddCase kVersion5[] = {
    {"OneByteOnly", "\"v\"=hex(1):41", REG_SZ, {0x41}},
    {"NulOnly", "\"v\"=hex(1):00", REG_SZ, {0x00}},
    {"SzAfterOneUnit", "\"v\"=hex(1):41,00,42", REG_SZ, {0x41, 0x42}},
    {"SzAfterItsTerminator", "\"v\"=hex(1):41,00,42,00,00,00,43", REG_SZ, {0x41, 0x42, 0x00, 0x43}},
    {"SzHighByteKeptAsItIs", "\"v\"=hex(1):e9,00,ff", REG_SZ, {0xE9, 0xFF}},
    // 0x80 taken as U+0080 would have no byte in code page 1252.
    {"SzByteOf0x80KeptAsItIs", "\"v\"=hex(1):41,00,80", REG_SZ, {0x41, 0x80}},
    {"ExpandSz", "\"v\"=hex(2):25,00,54,00,45", REG_EXPAND_SZ, {0x25, 0x54, 0x45}},
    {"MultiSz",
     "\"v\"=hex(7):61,00,00,00,62,00,00,00,00",
     REG_MULTI_SZ,
     {0x61, 0x00, 0x62, 0x00, 0x00}},
    {"OverAContinuationLine", "\"v\"=hex(1):41,00,42,00,\\\r\n  43", REG_SZ, {0x41, 0x42, 0x43}},
    // Other types are bytes, odd or even: nothing to pair.
    {"BinaryUntouched", "\"v\"=hex:01,02,03", REG_BINARY, {0x01, 0x02, 0x03}},
    {"NoneUntouched", "\"v\"=hex(0):01,02,03", REG_NONE, {0x01, 0x02, 0x03}},
};

std::vector<OddParam> With(Encoding encoding, const OddCase* begin, const OddCase* end) {
    std::vector<OddParam> params;
    for (const OddCase* c = begin; c != end; ++c) {
        params.push_back({encoding, *c});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Utf16, RegFileOddBytes,
                         testing::ValuesIn(With(Encoding::Utf16, std::begin(kVersion5),
                                                std::end(kVersion5))),
                         [](const testing::TestParamInfo<OddParam>& info) {
                             return std::string(info.param.value.name);
                         });
INSTANTIATE_TEST_SUITE_P(Utf8, RegFileOddBytes,
                         testing::ValuesIn(With(Encoding::Utf8, std::begin(kVersion5),
                                                std::end(kVersion5))),
                         [](const testing::TestParamInfo<OddParam>& info) {
                             return std::string(info.param.value.name);
                         });
INSTANTIATE_TEST_SUITE_P(Utf8WithBom, RegFileOddBytes,
                         testing::ValuesIn(With(Encoding::Utf8WithBom, std::begin(kVersion5),
                                                std::end(kVersion5))),
                         [](const testing::TestParamInfo<OddParam>& info) {
                             return std::string(info.param.value.name);
                         });

// REGEDIT4 holds strings in the ANSI code page: every byte is a character.
const OddCase kRegedit4[] = {
    {"OddSzIsPlainBytes", "\"v\"=hex(1):41,42,43", REG_SZ, {0x41, 0x42, 0x43}},
    {"OddExpandSzIsPlainBytes", "\"v\"=hex(2):25,41,25", REG_EXPAND_SZ, {0x25, 0x41, 0x25}},
};

INSTANTIATE_TEST_SUITE_P(Regedit4, RegFileOddBytes,
                         testing::ValuesIn(With(Encoding::Regedit4, std::begin(kRegedit4),
                                                std::end(kRegedit4))),
                         [](const testing::TestParamInfo<OddParam>& info) {
                             return std::string(info.param.value.name);
                         });

}  // namespace
