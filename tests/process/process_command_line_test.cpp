/*
 * Checks that BuildProcessCommandLine joins a program path and an argv into the one command line a
 * Windows process would be given, and that CutProgramName gets back the arguments from that line.
 * When building, the program path is quoted if it holds a blank, argv[0] is left out, and absolute
 * host paths are passed through the converter it is given. Other arguments stay exactly as typed.
 * When cutting, the result must be the same text after the program name under several code pages,
 * whatever odd characters the program path holds.
 */
#include "platform/hosted/process_command_line.h"

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

// The converter handed to BuildProcessCommandLine puts "Z:" in front and turns every slash into a
// backslash, so "/tmp/nsA1.zip" becomes "Z:\tmp\nsA1.zip".
std::string ToZ(const std::string& host) {
    std::string path = "Z:" + host;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

TEST(ProcessCommandLine, FormsTheLineWindowsWouldHaveGiven) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<const char*> args;
        std::string expected;
    };
    const Case cases[] = {
        {"no arguments", "Z:\\usr\\bin\\Quilmera", {}, "Z:\\usr\\bin\\Quilmera"},
        {"program path with a blank is quoted",
         "C:\\Program Files\\Quilmera",
         {"-uninstall"},
         "\"C:\\Program Files\\Quilmera\" -uninstall"},
        {"arguments unchanged after one blank", "Q", {"a b", "", "\"c\""}, "Q a b  \"c\""},
        {"absolute host path becomes a Windows path",
         "Q",
         {"/tmp/nsA1.zip"},
         "Q Z:\\tmp\\nsA1.zip"},
        {"relative path stays", "Q", {"a/b.zip"}, "Q a/b.zip"},
        {"windows path stays", "Q", {"C:\\x.zip"}, "Q C:\\x.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // argv[0] is the program's own name and never shows up in the expected line; the "no
        // arguments" case expects the program path alone.
        std::vector<const char*> argv = {"Quilmera"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(
            BuildProcessCommandLine(c.program, static_cast<int>(argv.size()), argv.data(), ToZ),
            c.expected);
    }
}

TEST(ProcessCommandLine, CutGivesBackTheArgumentsAsTyped) {
    const char* argv[] = {"Quilmera", "-uninstall"};
    // The program path holds a blank, so the line quotes it, and cutting must skip the closing
    // quote and the one blank after it.
    const std::string line = BuildProcessCommandLine("C:\\Program Files\\Quilmera", 2, argv, ToZ);
    EXPECT_EQ(CutProgramName(line, CodePage()), "-uninstall");
    const char* spaced[] = {"Quilmera", "/home/me/My Downloads/a.zip"};
    // Arguments are not quoted even with a blank in them, so the cut gives back the converted path
    // whole, blank included.
    EXPECT_EQ(CutProgramName(BuildProcessCommandLine("Z:\\Quilmera", 2, spaced, ToZ), CodePage()),
              "Z:\\home\\me\\My Downloads\\a.zip");
}

TEST(ProcessCommandLine, CutGivesBackTheArgumentsWhateverTheProgramPathHolds) {
    // Folder names on Linux may hold what a Windows path never does.
    const std::string programs[] = {
        "Z:\\opt\\my\tapps\\Quilmera",       // a tab ends an unquoted name
        "Z:\\opt\\a\"b c\\Quilmera",         // a quote ends a quoted one
        "\"Z:\\Quilmera",                    // a quote in front starts one
        "Z:\\opt\\x y\\Quilmera\x92",        // 932 would pair 0x92 with the quote
        "Z:\\opt\\x y\\\x83\x5c\\Quilmera",  // a whole pair inside stays
        "",
    };
    const char* argv[] = {"Quilmera", "-uninstall", "b"};
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::string line = BuildProcessCommandLine(program, 3, argv, ToZ);
        // Each line is cut under four code pages, among them 932, which the comments above tie to
        // how 0x92 pairs with a quote, so where the name ends must not shift with the code page.
        for (UINT codePage : {CP_UTF8, 1252u, 932u, 936u}) {
            EXPECT_EQ(CutProgramName(line, CodePage(codePage)), "-uninstall b") << codePage;
        }
    }
}

}  // namespace
