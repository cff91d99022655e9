/*
 * Tests CutProgramName, which drops the program name, quoted or not, and the blanks after it from
 * a command line, on single-byte and double-byte code pages.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

// One table row: name becomes the test's name; expected is what must remain after the cut.
struct CutCase {
    const char* name;
    std::string commandLine;
    std::string expected;
};

class CommandLineCut : public testing::TestWithParam<CutCase> {};

TEST_P(CommandLineCut, LeavesTheTextAfterTheProgramName) {
    EXPECT_EQ(CutProgramName(GetParam().commandLine, CodePage()), GetParam().expected);
}

// The cases pin the rules: an unclosed quote takes everything, control bytes such as 0x01 and 0x1f
// count as blanks, and blanks inside or after the remaining text stay.
INSTANTIATE_TEST_SUITE_P(
    SingleByte, CommandLineCut,
    testing::Values(
        CutCase{"NameOnly", "Quilmera", ""}, CutCase{"BlanksAndTabsOnly", "Quilmera  \t ", ""},
        CutCase{"ControlBytesCountAsBlanks", std::string("Quilmera\x01\x1f -uninstall"),
                "-uninstall"},
        CutCase{"QuotedNameWithBlanks", "\"C:\\Program Files\\Quilmera.exe\" -uninstall",
                "-uninstall"},
        CutCase{"QuoteNotClosedEatsEverything", "\"C:\\Program Files\\Quilmera.exe -uninstall", ""},
        CutCase{"QuotedNameTouchingText", "\"Quilmera\"-uninstall", "-uninstall"},
        CutCase{"QuotesInTheTextStay", "Quilmera \"C:\\tmp\\a b.zip\"", "\"C:\\tmp\\a b.zip\""},
        CutCase{"InnerAndTrailingBlanksStay", "Quilmera  C:\\a  b.zip  ", "C:\\a  b.zip  "},
        CutCase{"HighBytesBelongToTheName", "Quil\xe9mera\xff x", "x"}, CutCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

TEST(CommandLineCutDoubleByte, TrailByteThatLooksLikeAQuoteDoesNotEndTheName) {
    // In code page 932, 0x81 leads a pair; 0x81 0x22 is one character.
    const std::string line = "\"C:\\\x81\x22x\\Quilmera.exe\" -uninstall";
    EXPECT_EQ(CutProgramName(line, CodePage(932)), "-uninstall");
    // In a single-byte code page the same 0x22 closes the quote.
    EXPECT_EQ(CutProgramName(line, CodePage(1252)), "x\\Quilmera.exe\" -uninstall");
}

// An unclosed quote ending in a lead byte with no trail byte must yield empty text without reading
// past the string's end.
TEST(CommandLineCutDoubleByte, LeadByteAtTheEndDoesNotRunPastTheText) {
    EXPECT_EQ(CutProgramName(std::string("\"abc\x81"), CodePage(932)), "");
}

}  // namespace
