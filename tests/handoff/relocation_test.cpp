/*
 * These tests drive RelocateAndOpen and NameTheSameFile against a fake shell, a scripted UI and a
 * settable code page held by HandoffWorld. Each case builds a fresh world, adds files, folders and
 * aliases, and queues answers to message boxes and folder picks in the order they will be asked.
 * It then checks the returned result and saved path, and which boxes appeared. It also checks
 * which folders were created, which moves the shell received, what was executed and which launch
 * folder was stored. Some cases run the whole program through RunProgram instead of the single
 * call.
 */
#include "handoff/relocation.h"

#include <string>

#include "tests/handoff/handoff_fixture.h"

namespace {

// The temporary path handed over in most cases. The tests expect it to stay in place whenever
// nothing is saved.
constexpr const char* kSource = "C:\\Temp\\a.tmp";

using RelocationTest = HandoffTest;

// The defaults differ from the 0 and "" the code writes on failure, so a case that never assigns
// them shows up as a mismatch.
struct Outcome {
    int result = -1;
    std::string savedAs = "(not set)";
};

// RelocateAndOpen is run inside the world's application object, and its result and saved path are
// captured through the reference capture of outcome.
Outcome Relocate(HandoffWorld& w, const std::string& source, const std::string& name,
                 const std::string& folder) {
    Outcome outcome;
    w.InApp([&](CWinApp& app) {
        outcome.result = RelocateAndOpen(app, source, name, folder, &outcome.savedAs);
    });
    return outcome;
}

TEST_F(RelocationTest, FolderPresence) {
    struct Case {
        const char* label;
        const char* folder;
        std::function<void(FakeShell&)> setUp;
        // When present is true, the folder is used as it stands. When false, one question box and
        // then the box naming where the file was left are expected.
        bool present;                                  // no creation tried, no question
        const char* movedTo;                           // nullptr: no move expected
        unsigned question = IDS_CANNOT_CREATE_FOLDER;  // asked when not present
        // The code page decides how the folder's bytes split into characters, so cases that differ
        // only by code page can get different answers.
        UINT codePage = CP_UTF8;
    };
    const auto none = [](FakeShell&) {};
    const Case cases[] = {
        {"existing folder", "C:\\Saved", [](FakeShell& s) { s.AddFolder("C:\\Saved"); }, true,
         "C:\\Saved\\a.zip"},
        {"read-only folder", "C:\\Saved",
         [](FakeShell& s) { s.AddFolder("C:\\Saved", FILE_ATTRIBUTE_DIRECTORY | 0x01); }, true,
         "C:\\Saved\\a.zip"},
        {"hidden folder", "C:\\Saved",
         [](FakeShell& s) { s.AddFolder("C:\\Saved", FILE_ATTRIBUTE_DIRECTORY | 0x02); }, true,
         "C:\\Saved\\a.zip"},
        {"upper-case drive, unasked", "D:", [](FakeShell& s) { s.AddFolder("D:\\"); }, true,
         "D:\\a.zip"},
        {"drive root as the picker gives it", "C:\\", none, true, "C:\\\\a.zip"},
        {"lower-case drive root", "c:\\", none, true, "c:\\\\a.zip"},
        {"missing drive root", "Q:\\", none, false, nullptr},
        {"lower-case drive", "d:", none, false, nullptr},
        {"two-character folder that exists", "ab", [](FakeShell& s) { s.AddFolder("ab"); }, false,
         nullptr},
        {"a file in the way", "C:\\Saved", [](FakeShell& s) { s.AddFile("C:\\Saved"); }, false,
         nullptr},
        {"parent missing", "C:\\No\\Saved", none, false, nullptr},
        {"empty", "", none, false, nullptr},
        // No Windows folder has these; one that exists on the host is not
        // used, and the question says why.
        {"quotation mark", "C:\\Sa\"ved", [](FakeShell& s) { s.AddFolder("C:\\Sa\"ved"); }, false,
         nullptr, IDS_FOLDER_NAME_REFUSED},
        {"wildcard", "C:\\Sa*", [](FakeShell& s) { s.AddFolder("C:\\Sa*"); }, false, nullptr,
         IDS_FOLDER_NAME_REFUSED},
        {"colon past the drive", "C:\\a:b", [](FakeShell& s) { s.AddFolder("C:\\a:b"); }, false,
         nullptr, IDS_FOLDER_NAME_REFUSED},
        {"control character", "C:\\Sa\tved", [](FakeShell& s) { s.AddFolder("C:\\Sa\tved"); },
         false, nullptr, IDS_FOLDER_NAME_REFUSED},
        // A double-byte character whose trail byte is "|" is one letter in
        // code page 932, and a "|" in 1252.
        {"double-byte trail byte |", "C:\\\x83\x7C",
         [](FakeShell& s) { s.AddFolder("C:\\\x83\x7C"); }, true, "C:\\\x83\x7C\\a.zip",
         IDS_CANNOT_CREATE_FOLDER, 932},
        {"| in a single-byte code page", "C:\\\x83\x7C",
         [](FakeShell& s) { s.AddFolder("C:\\\x83\x7C"); }, false, nullptr, IDS_FOLDER_NAME_REFUSED,
         1252},
        // Relative folders would depend on where the program was started.
        {"relative", "relsaved", [](FakeShell& s) { s.AddFolder("C:\\relsaved"); }, false, nullptr},
        {"from the current drive's root", "\\Download",
         [](FakeShell& s) { s.AddFolder("C:\\Download"); }, false, nullptr},
        {"relative to a drive's current folder", "C:Download",
         [](FakeShell& s) { s.AddFolder("C:\\Download"); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        // The code page is set before anything runs, so the folder name is judged under it.
        w.sys.codePage = CodePage(c.codePage);
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        // No answers are queued, so every question in these cases goes unanswered. The expected
        // box list shows this ends as a No.
        const Outcome outcome = Relocate(w, kSource, "a.zip", c.folder);

        // Every one of these folders exists or cannot be made, so any needless
        // try to create one would bring message 110.
        EXPECT_TRUE(w.shell.createdFolders.empty());
        if (c.present) {
            EXPECT_TRUE(w.ui.boxes.empty());
        } else {
            // No to the question: the file stays, and the user is told where.
            EXPECT_EQ(w.BoxIds(), (std::vector<unsigned>{c.question, IDS_NO_FOLDER_NOT_SAVED}));
            // The last box must name the source path, so the user can find the file that stayed.
            EXPECT_TRUE(w.LastBoxNames(kSource));
            if (c.question == IDS_FOLDER_NAME_REFUSED) {
                // The refused folder is expected on a line of its own in the question text.
                EXPECT_NE(w.ui.boxes[0].text.find(std::string("\n") + c.folder + "\n"),
                          std::string::npos);
                EXPECT_EQ(w.ui.boxes[0].type, MB_YESNO | MB_ICONEXCLAMATION);
            }
            EXPECT_EQ(outcome.result, 0);
            EXPECT_EQ(outcome.savedAs, "");
            EXPECT_TRUE(w.shell.Exists(kSource));
        }
        // A move is expected only for present folders. A missing folder leads to no move at all.
        if (c.movedTo != nullptr) {
            ASSERT_EQ(w.shell.moves.size(), 1u);
            EXPECT_EQ(w.shell.moves[0].to, c.movedTo);
        } else {
            EXPECT_TRUE(w.shell.moves.empty());
        }
    }
}

TEST_F(RelocationTest, AMissingFolderIsCreatedSilently) {
    shell.AddFile(kSource);
    const Outcome outcome = Relocate(*this, kSource, "a.zip", "C:\\Download");
    EXPECT_EQ(outcome.result, 1);
    // The missing folder is made exactly once, without asking, and the archive then moves into it.
    EXPECT_EQ(shell.createdFolders, std::vector<std::string>{"C:\\Download"});
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(LaunchDir(), "(none)");  // nothing picked, nothing written
}

TEST_F(RelocationTest, CannotCreateQuestion) {
    // A picked folder is checked as the first one was (made when missing),
    // and the question comes back until one can take the archive; only that
    // one is stored.
    struct Case {
        const char* label;
        std::vector<int> answers;
        // Each entry answers one folder picker in turn. std::nullopt stands for Cancel.
        std::vector<std::optional<std::string>> picks;
        int result;
        const char* launchDir;
        // The box ids expected in the order they appear, including the final "not saved" box on
        // failure.
        std::vector<unsigned> boxes;
        // Only folders made for a pick are listed here. The first folder "C:\\No\\Saved" cannot be
        // made, because its parent is missing.
        std::vector<std::string> created;
        UINT codePage = CP_UTF8;
    };
    const unsigned k110 = IDS_CANNOT_CREATE_FOLDER;
    const unsigned k123 = IDS_NO_FOLDER_NOT_SAVED;
    const unsigned k130 = IDS_FOLDER_NAME_REFUSED;
    // Any answer other than IDYES, IDOK included, is expected to end like No: no picker is shown
    // and the file stays.
    const Case cases[] = {
        {"No", {IDNO}, {}, 0, "(none)", {k110, k123}, {}},
        {"OK is not Yes", {IDOK}, {}, 0, "(none)", {k110, k123}, {}},
        {"Yes, then cancel", {IDYES}, {std::nullopt}, 0, "(none)", {k110, k123}, {}},
        {"Yes, then a folder", {IDYES}, {"C:\\Other"}, 1, "C:\\Other", {k110}, {}},
        {"Yes, then a folder that is not there yet",
         {IDYES},
         {"C:\\Nowhere"},
         1,
         "C:\\Nowhere",
         {k110},
         {"C:\\Nowhere"}},
        {"Yes, then one that cannot be made, then No",
         {IDYES, IDNO},
         {"C:\\No\\Where"},
         0,
         "(none)",
         {k110, k110, k123},
         {}},
        {"Yes, then a name Windows refuses, then a folder",
         {IDYES, IDYES},
         {"C:\\Bad|Name", "C:\\Other"},
         1,
         "C:\\Other",
         {k110, k130},
         {}},
        {"Yes, then a name Windows refuses, then No",
         {IDYES, IDNO},
         {"C:\\Bad|Name"},
         0,
         "(none)",
         {k110, k130, k123},
         {}},
        {"Yes, then a double-byte folder",
         {IDYES},
         {"C:\\\x83\x7C"},
         1,
         "C:\\\x83\x7C",
         {k110},
         {},
         932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.sys.codePage = CodePage(c.codePage);
        w.shell.AddFile(kSource, "zip");
        w.shell.AddFolder("C:\\Other");
        // This folder exists in the fake shell, but its name holds "|", so picking it is expected
        // to bring the refused-name question instead of a move.
        w.shell.AddFolder("C:\\Bad|Name");
        w.shell.AddFolder("C:\\\x83\x7C");
        // Answers are queued one at a time, so they are used in the order of c.answers.
        for (int answer : c.answers) {
            w.ui.AnswerBoxes({answer});
        }
        for (const auto& pick : c.picks) {
            w.ui.AnswerBrowse({pick});
        }

        // The parent of "C:\\No\\Saved" is missing, so every case starts with the cannot-create
        // question.
        const Outcome outcome = Relocate(w, kSource, "a.zip", "C:\\No\\Saved");

        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(w.LaunchDir(), c.launchDir);
        EXPECT_EQ(w.BoxIds(), c.boxes);
        EXPECT_EQ(w.shell.createdFolders, c.created);
        if (c.result == 0) {
            EXPECT_EQ(w.shell.ContentOf(kSource), "zip");
            EXPECT_TRUE(w.LastBoxNames(kSource));
        } else {
            // When the move succeeds, the archive lies in the picked folder under its target name.
            EXPECT_TRUE(w.shell.Exists(std::string(c.launchDir) + "\\a.zip"));
            // The program is expected to run with the stored folder as its directory.
            EXPECT_EQ(w.shell.executions.at(0).directory, c.launchDir);
        }
        // Exactly one picker per scripted pick: none is shown after No or Cancel.
        ASSERT_EQ(w.ui.browses.size(), c.picks.size());
        if (!c.picks.empty()) {
            EXPECT_EQ(w.ui.browses[0].title, "Move file to folder:");
            EXPECT_EQ(w.ui.browses[0].owner, nullptr);
            // A missing folder gives way to the current directory.
            EXPECT_EQ(w.ui.browses[0].initialFolder, "C:\\");
        }
    }
}

TEST_F(RelocationTest, MessageBoxesOfTheQuestions) {
    shell.AddFolder("C:\\Download");
    shell.AddFile("C:\\Download\\a.zip");
    // Source and target are the same path here, which brings the same-path question.
    Relocate(*this, "C:\\Download\\a.zip", "a.zip", "C:\\Download");
    // The second call meets the cannot-create question and then the box saying where the file was
    // left.
    Relocate(*this, kSource, "a.zip", "C:\\No\\Saved");
    ui.boxes.pop_back();  // where the file was left
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Source and target paths are the same. Pick another one?");
    EXPECT_EQ(ui.boxes[1].text,
              "Cannot create the folder you requested.  Please use the Browse button to select "
              "a folder.");
    // Both questions share one box style and caption, and neither has an owner window.
    for (const ScriptedUi::Box& box : ui.boxes) {
        EXPECT_EQ(box.type, MB_YESNO | MB_ICONEXCLAMATION);
        EXPECT_EQ(box.caption, "Quilmera");
        EXPECT_EQ(box.owner, nullptr);
    }
}

// The handed file already lies in the folder under the target name: unless
// another folder is picked for it, it stays there, saved, and is opened.
TEST_F(RelocationTest, SamePathQuestion) {
    struct Case {
        const char* label;
        std::string source;  // spelling of the saved archive's path
        std::vector<int> answers;
        std::vector<std::optional<std::string>> picks;
        const char* openedAt;
        const char* launchDir;
        std::vector<unsigned> boxes;
        UINT codePage = CP_UTF8;
    };
    // The answers and picks below are consumed in order, as in CannotCreateQuestion.
    const unsigned k111 = IDS_SAME_PATH;
    // A folder picked again that is the archive's own folder is stored as the launch folder even
    // though it brings the same question back. A folder that cannot take the archive is never
    // stored.
    const Case cases[] = {
        {"No", "C:\\Download\\a.zip", {IDNO}, {}, "C:\\Download\\a.zip", "(none)", {k111}},
        {"other letter case",
         "c:\\DOWNLOAD\\A.ZIP",
         {IDNO},
         {},
         "c:\\DOWNLOAD\\A.ZIP",
         "(none)",
         {k111}},
        {"short name", "C:\\DOWNLO~1\\a.zip", {IDNO}, {}, "C:\\DOWNLO~1\\a.zip", "(none)", {k111}},
        {"Yes, then cancel",
         "C:\\Download\\a.zip",
         {IDYES},
         {std::nullopt},
         "C:\\Download\\a.zip",
         "(none)",
         {k111}},
        {"the same folder again, then No",
         "C:\\Download\\a.zip",
         {IDYES, IDNO},
         {"C:\\Download"},
         "C:\\Download\\a.zip",
         "C:\\Download",
         {k111, k111}},
        {"the same folder again, then another",
         "C:\\Download\\a.zip",
         {IDYES, IDYES},
         {"C:\\Download", "C:\\Other"},
         "C:\\Other\\a.zip",
         "C:\\Other",
         {k111, k111}},
        // A pick that cannot take the archive is asked about again and never
        // stored.
        {"a folder that cannot be made, then No",
         "C:\\Download\\a.zip",
         {IDYES, IDNO},
         {"C:\\No\\Where"},
         "C:\\Download\\a.zip",
         "(none)",
         {k111, IDS_CANNOT_CREATE_FOLDER}},
        {"a name Windows refuses, then another",
         "C:\\Download\\a.zip",
         {IDYES, IDYES},
         {"C:\\Bad|Name", "C:\\Other"},
         "C:\\Other\\a.zip",
         "C:\\Other",
         {k111, IDS_FOLDER_NAME_REFUSED}},
        {"a double-byte folder",
         "C:\\Download\\a.zip",
         {IDYES},
         {"C:\\\x83\x7C"},
         "C:\\\x83\x7C\\a.zip",
         "C:\\\x83\x7C",
         {k111},
         932},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.sys.codePage = CodePage(c.codePage);
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFolder("C:\\Other");
        w.shell.AddFolder("C:\\Bad|Name");
        w.shell.AddFolder("C:\\\x83\x7C");
        w.shell.AddFile("C:\\Download\\a.zip", "saved");
        // The alias lets "C:\\DOWNLO~1" name the same folder, so the short spelling must still be
        // seen as the same path.
        w.shell.AddAlias("C:\\DOWNLO~1", "C:\\Download");
        for (int answer : c.answers) {
            w.ui.AnswerBoxes({answer});
        }
        for (const auto& pick : c.picks) {
            w.ui.AnswerBrowse({pick});
        }

        const Outcome outcome = Relocate(w, c.source, "a.zip", "C:\\Download");

        // The result is 1 in every case: the archive already lies saved, so it is opened even
        // after No or Cancel.
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.savedAs, c.openedAt);
        EXPECT_EQ(w.BoxIds(), c.boxes);
        EXPECT_EQ(w.LaunchDir(), c.launchDir);
        EXPECT_EQ(w.shell.ContentOf(c.openedAt), "saved");
        ASSERT_EQ(w.shell.executions.size(), 1u);
        EXPECT_EQ(w.shell.executions[0].parameters, std::string("\"") + c.openedAt + "\"");
        if (!w.ui.browses.empty()) {
            // The picker opens in the folder the archive already lies in.
            EXPECT_EQ(w.ui.browses[0].initialFolder, "C:\\Download");
        }
    }
}

// A saved archive handed back under another name than the one it would be
// saved under (a program that passes saved archives on to Quilmera again):
// opened where it lies, never renamed to a numbered name.
TEST_F(RelocationTest, AnArchiveInTheFolderIsOpenedWhereItIs) {
    struct Case {
        const char* label;
        std::string source;
        std::string folder;
    };
    const Case cases[] = {
        {"numbered name", "C:\\Download\\a (2).zip", "C:\\Download"},
        {"folder in another spelling", "C:\\Download\\a (2).zip", "c:\\DOWNLO~1"},
        {"drive root", "D:\\a (2).zip", "D:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFolder("D:\\");
        w.shell.AddAlias("C:\\DOWNLO~1", "C:\\Download");
        // The target name is taken by another file, so a numbered name would be needed. The
        // expectation is instead that nothing moves and the source keeps its name.
        w.shell.AddFile("C:\\Download\\a.zip", "first");
        w.shell.AddFile(c.source, "second");

        const Outcome outcome = Relocate(w, c.source, "a.zip", c.folder);

        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.savedAs, c.source);
        // Neither a move nor a question is expected. The handed file is opened under its own path.
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.ui.boxes.empty());
        EXPECT_EQ(w.shell.ContentOf(c.source), "second");
        ASSERT_EQ(w.shell.executions.size(), 1u);
        EXPECT_EQ(w.shell.executions[0].parameters, "\"" + c.source + "\"");
    }
}

// The whole program: a saved archive handed over again is never deleted.
TEST_F(RelocationTest, TheSavedArchiveIsNeverDeleted) {
    struct Case {
        const char* label;
        std::string commandLine;
        std::string folder;
        std::function<void(HandoffWorld&)> setUp;
    };
    const Case cases[] = {
        {"same path, No", "C:\\Download\\a.zip", "C:\\Download", [](HandoffWorld&) {}},
        {"short name, No", "C:\\DOWNLO~1\\a.zip", "C:\\Download", [](HandoffWorld&) {}},
        {"drive root, doubled separator", "C:\\a.zip", "C:\\", [](HandoffWorld&) {}},
        {"a link the platform knows", "Z:\\link\\a.zip", "C:\\Download",
         [](HandoffWorld& w) {
             w.shell.AddFolder("Z:\\");
             w.shell.AddFolder("Z:\\link");
             w.shell.AddFile("Z:\\link\\a.zip", "saved");
             // The fake shell reports these two paths as one file, so the archive is recognised
             // through the link rather than by its spelling.
             w.shell.sameFiles.push_back({"Z:\\link\\a.zip", "C:\\Download\\a.zip"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFolder("C:\\Other");
        w.shell.AddAlias("C:\\DOWNLO~1", "C:\\Download");
        w.shell.AddFile("C:\\Download\\a.zip", "saved");
        w.shell.AddFile("C:\\a.zip", "saved");
        // A stored launch folder is set before the run, so the whole program sends the file to
        // that folder.
        w.SetLaunchDir(c.folder);
        c.setUp(w);

        // Saved already: it is opened where it lies.
        EXPECT_EQ(w.RunProgram(c.commandLine), 0);
        // Declining the same-path question must not lead to the handed file being deleted as a
        // temporary.
        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_EQ(w.shell.ContentOf(c.commandLine), "saved");
        EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_SAME_PATH});
        EXPECT_EQ(w.shell.executions.size(), 1u);
    }
}

TEST_F(RelocationTest, ATargetPathThatDoesNotFitIsNotMoved) {
    const std::string folder = "C:\\" + std::string(240, 'f');
    struct Case {
        const char* label;
        std::string name;
        bool fits;
    };
    // The folder is 243 characters. With 11 n's plus ".zip" the name has 15, so 243 + 1 + 15 = 259
    // fits. One more n gives 260, which is refused.
    const Case cases[] = {
        {"259 characters", std::string(259 - folder.size() - 1 - 4, 'n') + ".zip", true},
        {"260 characters", std::string(260 - folder.size() - 1 - 4, 'n') + ".zip", false},
        {"far too long", std::string(250, 'n') + ".zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder(folder);
        w.shell.AddFile(kSource);

        const Outcome outcome = Relocate(w, kSource, c.name, folder);

        if (c.fits) {
            EXPECT_EQ(outcome.result, 1);
            EXPECT_TRUE(w.shell.Exists(folder + "\\" + c.name));
            // A fitting path needs no further checks, so the failure expectations below are
            // skipped.
            continue;
        }
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.savedAs, "");
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.Exists(kSource));
        ASSERT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_TARGET_PATH_TOO_LONG});
        EXPECT_TRUE(w.LastBoxNames(kSource));
        // The too-long box only informs and asks nothing, so it has a single OK button.
        EXPECT_EQ(w.ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    }
}

TEST_F(RelocationTest, APickedFolderTooLongIsStoredButNothingMoves) {
    // The folder is 253 characters, and the name from the recorded URL is 24, so 253 + 1 + 24 =
    // 278 is too long to move into.
    const std::string folder = "C:\\" + std::string(250, 'f');
    shell.AddFolder(folder);
    shell.AddFile(kSource);
    RecordUrl(kSource, "http://host/" + std::string(20, 'n') + ".zip");
    SetLaunchDir("C:\\No\\Saved");
    // Yes to the cannot-create question, then the long folder as the pick.
    ui.AnswerBoxes({IDYES});
    ui.AnswerBrowse({folder});

    EXPECT_EQ(RunProgram(kSource), 1);

    EXPECT_EQ(BoxIds(),
              (std::vector<unsigned>{IDS_CANNOT_CREATE_FOLDER, IDS_TARGET_PATH_TOO_LONG}));
    // The picked folder exists, so it is stored even though the file could not be moved into it.
    EXPECT_EQ(LaunchDir(), folder);
    EXPECT_TRUE(shell.Exists(kSource));
    EXPECT_TRUE(shell.deletions.empty());
}

TEST_F(RelocationTest, TheMoveIsOneShellOperationAndIsVerified) {
    struct Case {
        const char* label;
        std::function<void(FakeShell&)> setUp;
        int result;
        bool sourceLeft;
    };
    // Only a move that reports success, leaves no source and leaves the target present counts as
    // done. A target gone after claimed success still removes the source, so the source-gone box
    // is expected.
    const Case cases[] = {
        {"done", [](FakeShell&) {}, 1, false},
        {"the call fails", [](FakeShell& s) { s.moveFailsWith = ERROR_ACCESS_DENIED; }, 0, true},
        {"the user cancelled", [](FakeShell& s) { s.moveAborted = true; }, 0, true},
        {"replacing agreed",
         [](FakeShell& s) {
             s.AddFile("C:\\Download\\a.zip");
             s.replaceAnswerYes = true;
         },
         1, false},
        {"the source is still there", [](FakeShell& s) { s.moveLeavesSource = true; }, 0, true},
        {"success claimed, nothing moved", [](FakeShell& s) { s.moveDoesNothing = true; }, 0, true},
        {"success claimed, no target", [](FakeShell& s) { s.moveLosesTarget = true; }, 0, false},
    };
    // "Left where it is" only while it is: a source gone is told as gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, "a.zip", "C:\\Download");

        EXPECT_EQ(outcome.result, c.result);
        // The saved path is set only on success and is empty otherwise.
        EXPECT_EQ(outcome.savedAs, c.result == 1 ? "C:\\Download\\a.zip" : "");
        EXPECT_EQ(w.shell.Exists(kSource), c.sourceLeft);
        EXPECT_EQ(w.shell.executions.size(), c.result == 1 ? 1u : 0u);
        if (c.result == 1) {
            EXPECT_TRUE(w.ui.boxes.empty());
        } else {
            // The shell shows its own errors; the program only says where
            // the file was left.
            EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{c.sourceLeft ? IDS_MOVE_FAILED_NOT_SAVED
                                                                     : IDS_SOURCE_GONE});
            EXPECT_TRUE(w.LastBoxNames(kSource));
        }
        ASSERT_EQ(w.shell.moves.size(), 1u);
        const FakeShell::Move& move = w.shell.moves[0];
        // Each path list ends with two null characters, as the shell's file operation expects. The
        // length is given explicitly because a plain literal would stop at the first null:
        // "C:\\Temp\\a.tmp" is 13 characters plus 2 nulls, giving 15.
        EXPECT_EQ(move.fromList, std::string("C:\\Temp\\a.tmp\0\0", 15));
        EXPECT_EQ(move.toList, std::string("C:\\Download\\a.zip\0\0", 19));
        // Flags 0 leave the shell free to ask its own replace question and show its own errors.
        EXPECT_EQ(move.flags, 0);
        EXPECT_EQ(move.owner, nullptr);
    }
}

// A taken name never costs a file: without the user's Yes to replacing, the
// archive goes under the first free numbered name, and the file that was
// there stays as it was.
TEST_F(RelocationTest, ATakenNameKeepsBothFiles) {
    struct Case {
        const char* label;
        std::string name;
        std::function<void(FakeShell&)> setUp;
        std::vector<std::string> tried;  // the targets handed to the shell
    };
    const std::string d = "C:\\Download\\";
    // The number goes before the whole ".tar.gz", and a name with no extension gets it at the end.
    // A folder or a link with the target name is skipped without trying it, and taken numbered
    // names are passed over without a move attempt.
    const Case cases[] = {
        {"replacing declined",
         "a.zip",
         [&](FakeShell& s) { s.AddFile(d + "a.zip", "older"); },
         {d + "a.zip", d + "a (2).zip"}},
        {"numbered names taken too",
         "a.zip",
         [&](FakeShell& s) {
             s.AddFile(d + "a.zip", "older");
             s.AddFile(d + "a (2).zip", "second");
             s.AddFolder(d + "a (3).zip");
         },
         {d + "a.zip", d + "a (4).zip"}},
        {"a folder of that name, not asked about",
         "a.zip",
         [&](FakeShell& s) { s.AddFolder(d + "a.zip"); },
         {d + "a (2).zip"}},
        {"a link of that name, not asked about",
         "a.zip",
         [&](FakeShell& s) {
             s.AddFile(d + "a.zip", "link", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
         },
         {d + "a (2).zip"}},
        {"compressed tar",
         "kit.tar.gz",
         [&](FakeShell& s) { s.AddFile(d + "kit.tar.gz", "older"); },
         {d + "kit.tar.gz", d + "kit (2).tar.gz"}},
        {"no extension",
         "README",
         [&](FakeShell& s) { s.AddFile(d + "README", "older"); },
         {d + "README", d + "README (2)"}},
        {"another hand-off takes the name first",
         "a.zip",
         [&](FakeShell& s) {
             // The hook runs before each move the shell receives. d is captured by reference but
             // stays alive for the whole loop.
             s.beforeMove = [&](FakeShell& shell) {
                 // The file is added only once, so the second try under "a (2).zip" can succeed.
                 if (!shell.Exists(d + "a.zip")) {
                     shell.AddFile(d + "a.zip", "older");
                 }
             };
         },
         {d + "a.zip", d + "a (2).zip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFile(kSource, "new");
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, c.name, "C:\\Download");

        std::vector<std::string> tried;
        for (const FakeShell::Move& move : w.shell.moves) {
            // Every try, numbered ones included, leaves the replace question to the shell.
            EXPECT_EQ(move.flags, 0);
            tried.push_back(move.to);
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.savedAs, c.tried.back());
        EXPECT_EQ(w.shell.ContentOf(c.tried.back()), "new");
        EXPECT_FALSE(w.shell.Exists(kSource));
        // Only when the original name is a plain archive file is it checked to have kept its older
        // content. Folders and links are skipped.
        if (w.shell.Find(d + c.name)->attributes == FILE_ATTRIBUTE_ARCHIVE) {
            EXPECT_NE(w.shell.ContentOf(d + c.name), "new");
        }
        EXPECT_TRUE(w.ui.boxes.empty());
        ASSERT_EQ(w.shell.executions.size(), 1u);
        EXPECT_EQ(w.shell.executions[0].parameters, "\"" + c.tried.back() + "\"");
    }
}

TEST_F(RelocationTest, WhenNoNumberedNameIsFreeTheFileStays) {
    shell.AddFolder("C:\\Download");
    shell.AddFile(kSource, "new");
    shell.AddFile("C:\\Download\\a.zip", "older");
    // Every numbered name from "a (2)" to "a (999)" is taken. The test expects the archive to stay
    // put with its "no free name" box.
    for (int n = 2; n <= 999; ++n) {
        shell.AddFile("C:\\Download\\a (" + std::to_string(n) + ").zip");
    }
    const Outcome outcome = Relocate(*this, kSource, "a.zip", "C:\\Download");
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(shell.ContentOf(kSource), "new");
    EXPECT_EQ(shell.ContentOf("C:\\Download\\a.zip"), "older");
    EXPECT_EQ(BoxIds(), std::vector<unsigned>{IDS_NO_FREE_NAME_NOT_SAVED});
}

TEST_F(RelocationTest, SameFileByIdentity) {
    shell.AddFolder("C:\\Download");
    shell.AddFolder("C:\\Download\\Sub dir");
    shell.AddFile("C:\\Download\\Sub dir\\Long name.zip");
    shell.AddFile("C:\\Download\\Sub dir\\Long xame.zip");
    shell.AddAlias("C:\\DOWNLO~1", "C:\\Download");
    shell.AddAlias("C:\\Download\\SUBDIR~1", "C:\\Download\\Sub dir");
    shell.AddAlias("C:\\Download\\Sub dir\\LONGNA~1.ZIP", "C:\\Download\\Sub dir\\Long name.zip");
    const char* file = "C:\\Download\\Sub dir\\Long name.zip";
    struct Case {
        const char* other;
        bool same;
    };
    // Short names, letter case and a doubled separator all reach the same file. A wildcard, a
    // missing file and another drive do not.
    const Case cases[] = {
        {"C:\\DOWNLO~1\\SUBDIR~1\\LONGNA~1.ZIP", true},
        {"c:\\download\\sub dir\\long name.zip", true},
        {"C:\\Download\\\\Sub dir\\Long name.zip", true},
        {"C:\\Download\\Sub dir\\Long xame.zip", false},
        {"C:\\Download\\Sub dir\\Long ?ame.zip", false},  // no wildcard matches
        {"C:\\Download\\Sub dir\\missing.zip", false},
        {"D:\\Download\\Sub dir\\Long name.zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(NameTheSameFile(sys, file, c.other), c.same);
        // Both argument orders are checked, so the comparison must give the same answer either way
        // round.
        EXPECT_EQ(NameTheSameFile(sys, c.other, file), c.same);
    }
}

}  // namespace
