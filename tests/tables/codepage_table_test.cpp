// The code page helpers the logic compares and lower-cases paths with:
// which bytes lead a double-byte character, the run time's _mbsicmp and
// CharLowerA. CodePage answers on both backends; under Windows each row is
// also put to the system itself, which is what the rows were written from.
#include <string>

#include "platform/codepage.h"
#include "tests/tables/platform_table.h"

#ifdef _WIN32
#include "platform/win32/win32_api.h"
#endif

namespace {

using CodePageTable = PlatformTable;

// Why CodePage answers otherwise than the system for a row; the system's
// answer is then checked alone.
const char* const kPastTheEnd =
    "Wine's _mbsicmp takes a lead byte before the terminator as the first byte of a pair and "
    "reads on past the end of the text; CodePage lets the lead byte stand alone and stops";

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST_F(CodePageTable, LeadBytes) {
    struct Row {
        UINT codePage;
        BYTE byte;
        BOOL lead;
    } const rows[] = {
        {932, 0x41, FALSE},  {932, 0x80, FALSE},  {932, 0x81, TRUE},  {932, 0x9F, TRUE},
        {932, 0xA0, FALSE},  {932, 0xA1, FALSE},  {932, 0xDF, FALSE},  // half-width kana
        {932, 0xE0, TRUE},   {932, 0xFC, TRUE},   {932, 0xFD, FALSE}, {932, 0xFF, FALSE},
        {936, 0x80, FALSE},  {936, 0x81, TRUE},   {936, 0xFE, TRUE},  {936, 0xFF, FALSE},
        {949, 0x80, FALSE},  {949, 0x81, TRUE},   {949, 0xFE, TRUE},  {949, 0xFF, FALSE},
        {950, 0x80, FALSE},  {950, 0x81, TRUE},   {950, 0xFE, TRUE},  {950, 0xFF, FALSE},
        {1252, 0x81, FALSE}, {1252, 0xE4, FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "code page " << row.codePage << " byte 0x" << std::hex
                                        << static_cast<int>(row.byte));
        EXPECT_EQ(CodePage(row.codePage).IsDBCSLeadByte(row.byte), row.lead);
#ifdef _WIN32
        EXPECT_EQ(w32::IsDBCSLeadByteEx(row.codePage, row.byte), row.lead != FALSE) << "system";
#endif
    }
}

TEST_F(CodePageTable, MbsicmpFoldsOnlyLettersAndStepsOverPairs) {
    struct Row {
        UINT codePage;
        const char* left;
        const char* right;
        int sign;
        const char* differs = nullptr;  // the system's answer is then not checked
    } const rows[] = {
        {1252, "C:\\Download\\a.zip", "c:\\DOWNLOAD\\A.ZIP", 0},
        {1252, "abc", "abd", -1},
        {1252, "abc", "ab", 1},
        {1252, "a[", "A{", -1},             // only letters fold: 0x5B against 0x7B
        {1252, "\xE4", "\xC4", 1},          // the run time folds no other letter
        {932, "\x82\x60", "\x82\x81", 0},   // full-width A and a
        {932, "\x83\x41", "\x83\x61", -1},  // two characters whose trail bytes are A and a
        {932, "\x83\x41z", "\x83\x41Z", 0},
        {932, "a\x83", "A\x83", 0, kPastTheEnd},  // a lead byte at the end stands alone
        {936, "\xA3\xC1", "\xA3\xE1", 0},         // full-width A and a
        {936, "\xB0\x41", "\xB0\x61", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << "code page " << row.codePage << " " << row.left << " / " << row.right);
        EXPECT_EQ(Sign(CodePage(row.codePage)._mbsicmp(row.left, row.right)), row.sign);
#ifdef _WIN32
        if (row.differs == nullptr) {
            EXPECT_EQ(Sign(w32::MbsICmp(row.codePage, row.left, row.right)), row.sign) << "system";
        }
#endif
    }
}

TEST_F(CodePageTable, CharLowerAInTheAnsiCodePage) {
    struct Row {
        const char* text;
        const char* lowered;
        const char* differs;
    } const rows[] = {
        {"C:\\KESTRO\\KESTRO32.EXE \"%1\"", "c:\\kestro\\kestro32.exe \"%1\"", nullptr},
        {"[]^_@", "[]^_@", nullptr},
        {"\xD7\xDF\xF7", "\xD7\xDF\xF7", nullptr},  // the multiplication sign, sharp s, division
        {"K\xC4STRO", "k\xE4stro", nullptr},
        {"\xC0\xDE", "\xE0\xFE", nullptr},
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.differs == nullptr) {
            std::string text = row.text;
            CodePage(1252).CharLowerA(text.data());
            EXPECT_EQ(text, row.lowered);
        }
#ifdef _WIN32
        EXPECT_EQ(w32::CharLowerA(row.text), row.lowered) << "system";
#endif
    }
}

// A double-byte code page: CodePage alone, since the system lower-cases in
// its own ANSI code page, which is 1252 where these tables run.
TEST_F(CodePageTable, CharLowerANeverTouchesATrailByte) {
    struct Row {
        UINT codePage;
        const char* text;
        const char* lowered;
    } const rows[] = {
        {932, "\x82\x60Z", "\x82\x81z"},  // full-width A, then Z
        {932, "\x83\x41", "\x83\x41"},    // the trail byte is an A
        {932, "A\x83", "a\x83"},         {936, "\xA3\xC1\xB0\x41", "\xA3\xE1\xB0\x41"},
        {950, "\xA4\x41", "\xA4\x41"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "code page " << row.codePage << " " << row.text);
        std::string text = row.text;
        CodePage(row.codePage).CharLowerA(text.data());
        EXPECT_EQ(text, row.lowered);
    }
}

}  // namespace
