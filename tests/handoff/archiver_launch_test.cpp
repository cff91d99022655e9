/*
 * Tests find the archiver from the open command registered under the Kestro key, and start it
 * through the shell or show the launch-failed box when it cannot be found or started. Most cases
 * build a fresh HandoffWorld, so registry values, shell runs and message boxes never carry over
 * from one case to the next. FindArchiverPath gives back a lowercased path with its quotes taken
 * off, or "" when the command names no kestro32.exe inside a directory.
 */
#include "handoff/archiver_launch.h"

#include <string>

#include "tests/handoff/handoff_fixture.h"

namespace {

using ArchiverLaunchTest = HandoffTest;

TEST_F(ArchiverLaunchTest, ProgramPathFromTheOpenCommand) {
    // The "c:\" prefix plus 293 letters makes 296 characters. Adding the 13 of "\kestro32.exe"
    // gives 309, and 14 trailing blanks bring the command to 323, which is still read. One more
    // blank makes 324, and that command yields no path.
    const std::string dir = "c:\\" + std::string(293, 'd');  // 296 + 13 + 14 = 323
    struct Case {
        const char* label;
        std::string command;  // "(none)": no key
        std::string expected;
        // Cases that give 932 search the command as Shift-JIS, where 0x81 is a lead byte and takes
        // the backslash after it as its trail byte.
        UINT codePage = CP_UTF8;
    };
    const Case cases[] = {
        {"plain", "C:\\KESTRO\\KESTRO32.EXE \"%1\"", "c:\\kestro\\kestro32.exe"},
        // The opening quote goes with the closing one: Windows finds no file
        // whose path has only one.
        {"quoted, with blanks", "\"C:\\Program Files\\Kestro\\Kestro32.exe\" \"%1\"",
         "c:\\program files\\kestro\\kestro32.exe"},
        {"quoted, no blanks", "\"C:\\KESTRO\\KESTRO32.EXE\" %1", "c:\\kestro\\kestro32.exe"},
        {"switches dropped", "C:\\K\\KESTRO32.EXE /open %1", "c:\\k\\kestro32.exe"},
        {"first of two", "C:\\A\\KESTRO32.EXE C:\\B\\KESTRO32.EXE", "c:\\a\\kestro32.exe"},
        {"another program", "C:\\KESTRO\\KESTRO.EXE %1", ""},
        {"no directory", "KESTRO32.EXE %1", ""},
        {"empty", "", ""},
        {"no key", "(none)", ""},
        {"323 characters", dir + "\\kestro32.exe" + std::string(14, ' '), dir + "\\kestro32.exe"},
        {"324 characters", dir + "\\kestro32.exe" + std::string(15, ' '), ""},
        {"single-byte: 0x81 is a letter", "C:\\\x81\\KESTRO32.EXE", "c:\\\x81\\kestro32.exe"},
        // In Shift-JIS 0x81 0x5C is one character: its "\" starts no match.
        {"double-byte: no match on a trail byte", "C:\\\x81\\KESTRO32.EXE", "", 932},
        {"double-byte: a match after a pair", "C:\\\x81\\\\KESTRO32.EXE",
         "c:\\\x81\\\\kestro32.exe", 932},
        // A quotation mark inside the path names no file.
        {"quoted twice", "\"\"C:\\K\\KESTRO32.EXE\" %1", ""},
        {"a quote in a folder's name", "C:\\A\"B\\KESTRO32.EXE %1", ""},
    };
    // Keeps the "323 characters" row honest, so that row and the next one really sit on either
    // side of the length limit.
    ASSERT_EQ(cases[9].command.size(), 323u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        // Deleting the whole tree leaves no key to read at all, which is a different case from a
        // key whose command is empty.
        if (c.command == "(none)") {
            w.registry.RegDeleteTreeA(HKEY_CLASSES_ROOT, "Kestro");
        } else {
            w.RegisterArchiver(c.command);
        }
        // Each case gets its own Services so the search runs with that case's code page rather
        // than the fixture's.
        Services sys{w.registry, w.shell, w.ui, CodePage(c.codePage)};
        EXPECT_EQ(FindArchiverPath(sys), c.expected);
    }
}

TEST_F(ArchiverLaunchTest, ACommandStoredWithoutItsEndIsNotUsed) {
    // 17 characters of path plus 307 blanks make 324. This is one past the longest command read in
    // full, so even an archiver-looking start gives no path.
    SetValue(HKEY_CLASSES_ROOT, kArchiverKey, nullptr, REG_SZ,
             "C:\\K\\KESTRO32.EXE" + std::string(324 - 17, ' '));
    EXPECT_EQ(FindArchiverPath(sys), "");
}

TEST_F(ArchiverLaunchTest, StartsTheArchiverOnTheQuotedPathInTheFolder) {
    RegisterArchiver("\"C:\\Program Files\\Kestro\\Kestro32.exe\" \"%1\"");
    int result = -1;
    // The archive path is passed quoted as the only parameter, and its folder becomes the working
    // directory.
    InApp([&](CWinApp& app) { result = LaunchArchiver(app, "C:\\Saved\\a.zip", "C:\\Saved"); });

    EXPECT_EQ(result, 1);
    ASSERT_EQ(shell.executions.size(), 1u);
    const FakeShell::Execution& run = shell.executions[0];
    EXPECT_EQ(run.operation, "open");
    EXPECT_EQ(run.file, "c:\\program files\\kestro\\kestro32.exe");
    EXPECT_EQ(run.parameters, "\"C:\\Saved\\a.zip\"");
    EXPECT_EQ(run.directory, "C:\\Saved");
    EXPECT_EQ(run.showCmd, SW_SHOWNORMAL);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ArchiverLaunchTest, ShellResults) {
    struct Case {
        INT_PTR returned;
        int result;
    };
    // Shell results above 32 count as a start and return 1. Results of 32 or less, including 0 and
    // negative values, return 0 and show exactly one IDS_LAUNCH_FAILED box.
    for (const Case& c : {Case{33, 1}, Case{42, 1}, Case{32, 0}, Case{SE_ERR_FNF, 0},
                          Case{SE_ERR_NOASSOC, 0}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.returned);
        HandoffWorld w;
        w.shell.executeResult = c.returned;
        int result = -1;
        w.InApp([&](CWinApp& app) { result = LaunchArchiver(app, "C:\\S\\a.zip", "C:\\S"); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(w.BoxIds(), c.result == 1 ? std::vector<unsigned>{}
                                            : std::vector<unsigned>{IDS_LAUNCH_FAILED});
    }
}

TEST_F(ArchiverLaunchTest, NoArchiverMeansMessage105AndNoStart) {
    // A program other than kestro32.exe counts as no archiver, so nothing is started and one box
    // appears, with no owner window.
    RegisterArchiver("C:\\KESTRO\\KESTRO.EXE %1");
    int result = -1;
    InApp([&](CWinApp& app) { result = LaunchArchiver(app, "C:\\S\\a.zip", "C:\\S"); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shell.executions.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Unable to launch Kestro. Please check that it is installed properly.");
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(ui.boxes[0].caption, "Quilmera");
    EXPECT_EQ(ui.boxes[0].owner, nullptr);
}

// A failed start after the move: the archive stays, the clean-up finds nothing.
TEST_F(ArchiverLaunchTest, AFailedStartKeepsTheMovedArchive) {
    // The move into the launch folder comes before the start, so a start failing with SE_ERR_FNF
    // leaves the archive saved and deletes nothing.
    shell.executeResult = SE_ERR_FNF;
    shell.AddFile("C:\\Temp\\x.tmp", "zip");
    SetLaunchDir("C:\\Temp\\Saved");

    EXPECT_EQ(RunProgram("C:\\Temp\\x.tmp"), 2);

    EXPECT_EQ(BoxIds(), std::vector<unsigned>{IDS_LAUNCH_FAILED});
    EXPECT_TRUE(shell.Exists("C:\\Temp\\Saved\\x.tmp"));
    EXPECT_FALSE(shell.Exists("C:\\Temp\\x.tmp"));
    EXPECT_TRUE(shell.deletions.empty());
    ASSERT_EQ(shell.executions.size(), 1u);
    EXPECT_EQ(shell.executions[0].directory, "C:\\Temp\\Saved");
}

}  // namespace

namespace {

// Whatever links or the desktop's defaults make of the registered archiver,
// this program is never started as its own archiver: the archive stays saved
// and message 105 says the archiver did not start.
TEST_F(ArchiverLaunchTest, NeverStartsItselfAsTheArchiver) {
    shell.AddFile(shell.modulePath, "MZ");
    shell.AddFile("C:\\Kestro\\kestro32.exe", "MZ");
    // The module and kestro32.exe are recorded as one file under two paths, so only a same-file
    // check, not a path comparison, can stop the self-launch.
    shell.sameFiles.push_back({shell.modulePath, "C:\\Kestro\\kestro32.exe"});
    shell.AddFile("C:\\Temp\\x.tmp", "zip");

    EXPECT_EQ(RunProgram("C:\\Temp\\x.tmp"), 2);

    EXPECT_TRUE(shell.executions.empty());
    EXPECT_EQ(BoxIds(), std::vector<unsigned>{IDS_LAUNCH_FAILED});
    // The archive is still present, with its content, in the saved folder.
    EXPECT_EQ(shell.ContentOf("C:\\Download\\x.tmp"), "zip");

    // A quoted command names the same program.
    HandoffWorld w;
    // A second world checks that a quoted command still resolves to the module's own file and is
    // refused.
    w.RegisterArchiver("\"C:\\Kestro\\kestro32.exe\" \"%1\"");
    w.shell.AddFile(w.shell.modulePath, "MZ");
    w.shell.AddFile("C:\\Kestro\\kestro32.exe", "MZ");
    w.shell.sameFiles.push_back({w.shell.modulePath, "C:\\Kestro\\kestro32.exe"});
    int result = -1;
    w.InApp([&](CWinApp& app) { result = LaunchArchiver(app, "C:\\S\\a.zip", "C:\\S"); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(w.shell.executions.empty());
}

}  // namespace
