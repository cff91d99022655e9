// The built program's command line: the words it answers without touching
// anything, options it does not know, and a setup that is declined on a
// prefix it made, which takes that prefix back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/terminal_program.h"

namespace {

// lstat looks at the entry itself rather than at what a symbolic link points to, so a link whose
// target is gone still counts as existing.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Each test gets a data home and a home folder of its own, so the prefix under the data home
// starts absent every time.
class CommandLineTest : public ::testing::Test {
protected:
    // DISPLAY and WAYLAND_DISPLAY are emptied so no graphical dialog can open, and HOME points at
    // the test's own folder; workingFolder, when not empty, is where the program starts.
    ProgramRun Quilmera(const std::vector<std::string>& arguments,
                        const std::string& workingFolder = "") {
        return RunProgram("Quilmera", arguments, dataHome_.Path(),
                          {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=" + home_.Path()}, workingFolder);
    }
    // The tool runs over the same data home, so it reads and writes the prefix that the program
    // uses.
    ProgramRun Reg(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, dataHome_.Path());
    }
    // With no argument this is the prefix folder itself; Prefix("registry.db") gives
    // dataHome/quilmera/registry.db.
    std::string Prefix(const std::string& inside = "") const {
        return dataHome_ / ("quilmera" + (inside.empty() ? "" : "/" + inside));
    }

    TempFolder dataHome_;
    TempFolder home_;
};

// Help must go to standard output with exit status 0 and an empty standard error, it must mention
// every listed part, and it must make no prefix.
TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    for (const char* word : {"--help", "-h"}) {
        SCOPED_TRACE(word);
        const ProgramRun run = Quilmera({word});
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        for (const char* part :
             {"Usage: Quilmera [FILE | -uninstall]", "Quilmera -uninstall",
              "${XDG_DATA_HOME:-~/.local/share}/quilmera",
              "HKCU\\Software\\Ostrella\\Quilmera\\Settings", "0 saved and opened in the archiver",
              "1 not saved", "2 saved, but not opened", "man Quilmera"}) {
            EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
        }
        EXPECT_FALSE(Exists(Prefix()));
    }
    const ProgramRun version = Quilmera({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // The version text is compared whole, including its newline, so any extra output fails the
    // test.
    EXPECT_EQ(version.out, "Quilmera 0.7.2.0\n");
    EXPECT_EQ(version.err, "");
    EXPECT_FALSE(Exists(Prefix()));
}

// Only the exact words are help; anything else that begins with "-" and
// names no file is an option Quilmera does not know.
TEST_F(CommandLineTest, AnUnknownOptionIsToldWithTheUsageAndExitStatus2) {
    // Each line misspells a known word, changes its letter case, or adds an argument after a word
    // that takes none. All of them must fail the same way.
    const std::vector<std::vector<std::string>> commandLines = {{"-x"},
                                                                {"--helpme"},
                                                                {"-HELP"},
                                                                {"--Version"},
                                                                {"-uninstall-now"},
                                                                {"--help", "extra"},
                                                                {"-uninstall", "-x"}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(arguments.front() + " (" + std::to_string(arguments.size()) + ")");
        const ProgramRun run = Quilmera(arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 only matches at the start, so this checks that standard error
        // begins with the message.
        EXPECT_EQ(run.err.rfind("Quilmera: unknown option '", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Usage: Quilmera"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(Prefix()));
    }
}

// A file that really is named like an option is a download like any other.
TEST_F(CommandLineTest, AFileNamedLikeAnOptionIsHandedOver) {
    // A launch folder is stored first so the handed-over file has a known place to go;
    // "C:\Download" ends up as drive_c/Download inside the prefix.
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\Ostrella\\Quilmera\\Settings", "/v", "LaunchDir", "/d",
                   "C:\\Download", "/f"})
                  .exitStatus,
              0);
    const TempFolder here;
    // Built with explicit lengths so the 18 zero bytes are kept: 4 + 18 = 22 bytes in all.
    const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    WriteWholeFile(here / "-v.zip", emptyZip);

    // The program starts in the folder that holds "-v.zip", so the argument names a file that
    // exists, and that is what makes it a download rather than an option.
    const ProgramRun run = Quilmera({"-v.zip"}, here.Path());
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Usage:"), std::string::npos) << run.err;
    // The file is moved, not copied: it is gone from where it was and byte for byte the same
    // inside the prefix.
    EXPECT_FALSE(Exists(here / "-v.zip")) << run.out << run.err;
    EXPECT_EQ(ReadWholeFile(Prefix("drive_c/Download/-v.zip")), emptyZip) << run.out << run.err;
}

// Only -uninstall is matched without regard to letter case; "-HELP" and "--Version" in the test
// above are unknown options.
TEST_F(CommandLineTest, UninstallInCapitalsStillUnregisters) {
    const std::string viewers = "HKCU\\Software\\Netscape\\Netscape Navigator\\Viewers";
    ASSERT_EQ(Reg({"add", viewers, "/v", "TYPE0", "/d", "application/zip", "/f"}).exitStatus, 0);
    ASSERT_EQ(Reg({"add", viewers, "/v", "TYPE1", "/d", "text/plain", "/f"}).exitStatus, 0);

    const ProgramRun run = Quilmera({"-UNINSTALL"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out + run.err, "");
    const ProgramRun query = Reg({"query", viewers});
    EXPECT_EQ(query.out.find("application/zip"), std::string::npos) << query.out;
    // The gap is closed: text/plain moves from TYPE1 to TYPE0, and the zip type is gone.
    EXPECT_NE(query.out.find("TYPE0    REG_SZ    text/plain"), std::string::npos) << query.out;
}

// With nobody to answer, the setup dialog closes as Cancel.
TEST_F(CommandLineTest, ASetupNobodyAnsweredLeavesNoPrefix) {
    // With no arguments the setup starts; with no display set and nobody typing, its dialog closes
    // as Cancel.
    const ProgramRun run = Quilmera({});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE((run.out + run.err).find("closed as Cancel"), std::string::npos) << run.out;
    // The declined setup takes back the prefix it made, but the data home around it stays.
    EXPECT_FALSE(Exists(Prefix())) << run.err;
    EXPECT_TRUE(Exists(dataHome_.Path()));
}

// A prefix that was there before is the user's: a declined setup leaves it.
TEST_F(CommandLineTest, ASetupDeclinedOnAnExistingPrefixLeavesItWhole) {
    // A tool query creates the prefix first, so the prefix exists before the program runs.
    ASSERT_EQ(Reg({"query", "HKCU"}).exitStatus, 0);
    ASSERT_TRUE(Exists(Prefix("registry.db")));

    EXPECT_EQ(Quilmera({}).exitStatus, 0);
    for (const char* part : {"registry.db", "drive_c", "dosdevices/c:", "dosdevices/z:"}) {
        EXPECT_TRUE(Exists(Prefix(part))) << part;
    }
}

// The setup on a terminal: the prefix it made goes when it is declined and
// nothing else came into it meanwhile; whatever did keeps the whole prefix.
TEST_F(CommandLineTest, TheAnswerToTheSetupDecidesWhetherItsPrefixStays) {
    struct Case {
        const char* label;
        const char* typed;
        const char* planted;  // made in the prefix while the dialog waits, or nullptr
        bool stays;
        bool keyStored = false;  // by another program while the dialog waits
    };
    // A plain No or Escape lets the prefix go only when nothing new came into it. A file anywhere
    // in it, even one named like the registry's journal, or a stored key, keeps it whole.
    const Case cases[] = {
        {"No", "n", nullptr, false},
        {"Escape", "\x1b", nullptr, false},
        {"No, a file put into the prefix", "n", "notes.txt", true},
        {"No, a file named like the registry's", "n", "registry.db-journal", true},
        {"No, a file put on drive C:", "n", "drive_c/notes.txt", true},
        {"No, a file put into dosdevices", "n", "dosdevices/d:", true},
        {"No, a key stored meanwhile", "n", nullptr, true, true},
        {"Yes", "y", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no prefix, so the prefix the dialog waits over is always the one
        // this run made.
        std::system(("rm -rf '" + Prefix() + "'").c_str());
        // An error from mkdir is ignored, so in later cases, when the folder is already there,
        // nothing happens.
        mkdir((home_ / "Downloads").c_str(), 0700);
        // Run under TerminalProgram, so the setup asks its question on a terminal and waits for an
        // answer instead of closing as Cancel.
        TerminalProgram run(std::string(QUILMERA_BIN_DIR) + "/Quilmera",
                            TerminalEnvironment(dataHome_.Path(), home_.Path()));
        ASSERT_TRUE(run.ReadUntil("Make Quilmera the desktop's application for these archives?"))
            << run.Output();
        // Waiting for the prompt first means the planted file or key comes in while the dialog
        // waits, after the prefix exists.
        ASSERT_TRUE(run.ReadUntil("> ")) << run.Output();
        if (c.planted != nullptr) {
            WriteWholeFile(Prefix(c.planted), "the user's own");
        }
        if (c.keyStored) {
            ASSERT_EQ(
                Reg({"add", "HKCU\\Software\\Mine", "/v", "Kept", "/d", "yes", "/f"}).exitStatus,
                0);
        }
        ASSERT_TRUE(run.Type(c.typed));
        EXPECT_EQ(run.Wait(), 0) << run.Output();

        EXPECT_EQ(Exists(Prefix()), c.stays) << run.Output();
        if (c.stays) {
            for (const char* part : {"registry.db", "drive_c", "dosdevices/c:", "dosdevices/z:"}) {
                EXPECT_TRUE(Exists(Prefix(part))) << part;
            }
        }
        if (c.keyStored) {
            EXPECT_EQ(Reg({"query", "HKCU\\Software\\Mine", "/v", "Kept"}).exitStatus, 0);
        }
        // The planted file keeps the text it was given, and the output tells the user that it was
        // kept.
        if (c.planted != nullptr) {
            EXPECT_EQ(ReadWholeFile(Prefix(c.planted)), "the user's own");
            EXPECT_NE(run.Output().find("was kept"), std::string::npos) << run.Output();
        }
    }
    // The last case is "Yes", so this checks that accepting the setup stores LaunchDir under the
    // settings key.
    const ProgramRun stored =
        Reg({"query", "HKCU\\Software\\Ostrella\\Quilmera\\Settings", "/v", "LaunchDir"});
    EXPECT_EQ(stored.exitStatus, 0) << stored.err;
}

}  // namespace
