#include "platform/hosted/process_command_line.h"

#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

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
        {"program path with a blank is quoted", "C:\\Program Files\\Quilmera", {"-uninstall"},
         "\"C:\\Program Files\\Quilmera\" -uninstall"},
        {"arguments unchanged after one blank", "Q", {"a b", "", "\"c\""}, "Q a b  \"c\""},
        {"absolute host path becomes a Windows path", "Q", {"/tmp/nsA1.zip"},
         "Q Z:\\tmp\\nsA1.zip"},
        {"relative path stays", "Q", {"a/b.zip"}, "Q a/b.zip"},
        {"windows path stays", "Q", {"C:\\x.zip"}, "Q C:\\x.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv = {"Quilmera"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(BuildProcessCommandLine(c.program, static_cast<int>(argv.size()), argv.data(),
                                          ToZ),
                  c.expected);
    }
}

TEST(ProcessCommandLine, CutGivesBackTheArgumentsAsTyped) {
    const char* argv[] = {"Quilmera", "-uninstall"};
    const std::string line = BuildProcessCommandLine("C:\\Program Files\\Quilmera", 2, argv, ToZ);
    EXPECT_EQ(CutProgramName(line, CodePage()), "-uninstall");
    const char* spaced[] = {"Quilmera", "/home/me/My Downloads/a.zip"};
    EXPECT_EQ(CutProgramName(BuildProcessCommandLine("Z:\\Quilmera", 2, spaced, ToZ), CodePage()),
              "Z:\\home\\me\\My Downloads\\a.zip");
}

}  // namespace
