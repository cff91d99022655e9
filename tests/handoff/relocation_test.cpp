#include "handoff/relocation.h"

#include <string>

#include "tests/handoff/handoff_fixture.h"

namespace {

constexpr const char* kSource = "C:\\Temp\\a.tmp";

using RelocationTest = HandoffTest;

struct Outcome {
    int result = -1;
    bool keep = false;
};

Outcome Relocate(HandoffWorld& w, const std::string& source, const std::string& name,
                 const std::string& folder) {
    Outcome outcome;
    w.InApp([&](CWinApp& app) {
        outcome.result = RelocateAndOpen(app, source, name, folder, &outcome.keep);
    });
    return outcome;
}

TEST_F(RelocationTest, FolderPresence) {
    struct Case {
        const char* label;
        const char* folder;
        std::function<void(FakeShell&)> setUp;
        bool present;         // no creation tried, no question
        const char* movedTo;  // nullptr: no move expected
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
        {"upper-case drive, unasked", "D:", none, true, "D:\\a.zip"},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, "a.zip", c.folder);

        // Every one of these folders exists or cannot be made, so any needless
        // try to create one would bring message 110.
        EXPECT_TRUE(w.shell.createdFolders.empty());
        if (c.present) {
            EXPECT_TRUE(w.ui.boxes.empty());
        } else {
            EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_CANNOT_CREATE_FOLDER});
            EXPECT_EQ(outcome.result, 0);
            EXPECT_FALSE(outcome.keep);
        }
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
    EXPECT_EQ(shell.createdFolders, std::vector<std::string>{"C:\\Download"});
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(LaunchDir(), "(none)");  // nothing picked, nothing written
}

TEST_F(RelocationTest, CannotCreateQuestion) {
    struct Case {
        const char* label;
        std::vector<int> answers;
        std::vector<std::optional<std::string>> picks;
        int result;
        const char* launchDir;
        size_t pickers;
    };
    const Case cases[] = {
        {"No", {IDNO}, {}, 0, "(none)", 0},
        {"OK is not Yes", {IDOK}, {}, 0, "(none)", 0},
        {"Yes, then cancel", {IDYES}, {std::nullopt}, 0, "(none)", 1},
        {"Yes, then a folder", {IDYES}, {"C:\\Other"}, 1, "C:\\Other", 1},
        // The picked folder is taken as it is: not queried, not created.
        {"Yes, then a folder that is not there", {IDYES}, {"C:\\Nowhere"}, 0, "C:\\Nowhere", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFile(kSource, "zip");
        w.shell.AddFolder("C:\\Other");
        for (int answer : c.answers) {
            w.ui.AnswerBoxes({answer});
        }
        for (const auto& pick : c.picks) {
            w.ui.AnswerBrowse({pick});
        }

        const Outcome outcome = Relocate(w, kSource, "a.zip", "C:\\No\\Saved");

        EXPECT_EQ(outcome.result, c.result);
        EXPECT_FALSE(outcome.keep);
        EXPECT_EQ(w.LaunchDir(), c.launchDir);
        ASSERT_EQ(w.ui.browses.size(), c.pickers);
        if (c.pickers > 0) {
            EXPECT_EQ(w.ui.browses[0].title, "Move file to folder:");
            EXPECT_EQ(w.ui.browses[0].owner, nullptr);
            // A missing folder gives way to the current directory.
            EXPECT_EQ(w.ui.browses[0].initialFolder, "C:\\");
        }
        EXPECT_EQ(w.shell.createdFolders.size(), 0u);
        if (c.result == 1) {
            EXPECT_TRUE(w.shell.Exists("C:\\Other\\a.zip"));
            EXPECT_EQ(w.shell.executions.at(0).directory, "C:\\Other");
        }
    }
}

TEST_F(RelocationTest, MessageBoxesOfTheQuestions) {
    shell.AddFolder("C:\\Download");
    shell.AddFile("C:\\Download\\a.zip");
    Relocate(*this, "C:\\Download\\a.zip", "a.zip", "C:\\Download");
    Relocate(*this, kSource, "a.zip", "C:\\No\\Saved");
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Source and target paths are the same. Pick another one?");
    EXPECT_EQ(ui.boxes[1].text,
              "Cannot create the folder you requested.  Please use the Browse button to select "
              "a folder.");
    for (const ScriptedUi::Box& box : ui.boxes) {
        EXPECT_EQ(box.type, MB_YESNO | MB_ICONEXCLAMATION);
        EXPECT_EQ(box.caption, "Quilmera");
        EXPECT_EQ(box.owner, nullptr);
    }
}

// The handed file already lies in the folder under the target name.
TEST_F(RelocationTest, SamePathQuestion) {
    struct Case {
        const char* label;
        std::string source;  // spelling of the saved archive's path
        std::vector<int> answers;
        std::vector<std::optional<std::string>> picks;
        int result;
        const char* launchDir;
        size_t questions;
    };
    const Case cases[] = {
        {"No", "C:\\Download\\a.zip", {IDNO}, {}, 0, "(none)", 1},
        {"other letter case", "c:\\DOWNLOAD\\A.ZIP", {IDNO}, {}, 0, "(none)", 1},
        {"short name", "C:\\DOWNLO~1\\a.zip", {IDNO}, {}, 0, "(none)", 1},
        {"Yes, then cancel", "C:\\Download\\a.zip", {IDYES}, {std::nullopt}, 0, "(none)", 1},
        {"the same folder again, then No",
         "C:\\Download\\a.zip",
         {IDYES, IDNO},
         {"C:\\Download"},
         0,
         "C:\\Download",
         2},
        {"the same folder again, then another",
         "C:\\Download\\a.zip",
         {IDYES, IDYES},
         {"C:\\Download", "C:\\Other"},
         1,
         "C:\\Other",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFolder("C:\\Other");
        w.shell.AddFile("C:\\Download\\a.zip", "saved");
        w.shell.AddAlias("C:\\DOWNLO~1", "C:\\Download");
        for (int answer : c.answers) {
            w.ui.AnswerBoxes({answer});
        }
        for (const auto& pick : c.picks) {
            w.ui.AnswerBrowse({pick});
        }

        const Outcome outcome = Relocate(w, c.source, "a.zip", "C:\\Download");

        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(w.BoxIds(), std::vector<unsigned>(c.questions, IDS_SAME_PATH));
        EXPECT_EQ(w.LaunchDir(), c.launchDir);
        if (c.result == 0) {
            EXPECT_TRUE(outcome.keep);
            EXPECT_TRUE(w.shell.moves.empty());
        } else {
            EXPECT_TRUE(w.shell.Exists("C:\\Other\\a.zip"));
        }
        if (!w.ui.browses.empty()) {
            EXPECT_EQ(w.ui.browses[0].initialFolder, "C:\\Download");
        }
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
             w.shell.AddFile("Z:\\link\\a.zip");
             w.shell.sameFiles.push_back({"Z:\\link\\a.zip", "C:\\Download\\a.zip"});
         }},
        {"another folder picked, then replacing declined", "C:\\Download\\a.zip", "C:\\Download",
         [](HandoffWorld& w) {
             w.ui.AnswerBoxes({IDYES});
             w.ui.AnswerBrowse({"C:\\Other"});
             w.shell.AddFile("C:\\Other\\a.zip", "older");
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
        w.SetLaunchDir(c.folder);
        c.setUp(w);

        w.RunProgram(c.commandLine);

        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_TRUE(w.shell.Exists(c.commandLine));
        EXPECT_EQ(w.BoxIds().at(0), IDS_SAME_PATH);
        EXPECT_TRUE(w.shell.executions.empty());
    }
}

TEST_F(RelocationTest, ATargetPathThatDoesNotFitIsNotMoved) {
    const std::string folder = "C:\\" + std::string(240, 'f');
    struct Case {
        const char* label;
        std::string name;
        bool fits;
    };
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
            continue;
        }
        EXPECT_EQ(outcome.result, 0);
        EXPECT_TRUE(outcome.keep);
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.Exists(kSource));
        ASSERT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_TARGET_PATH_TOO_LONG});
        EXPECT_EQ(w.ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    }
}

TEST_F(RelocationTest, APickedFolderTooLongIsStoredButNothingMoves) {
    const std::string folder = "C:\\" + std::string(250, 'f');
    shell.AddFolder(folder);
    shell.AddFile(kSource);
    RecordUrl(kSource, "http://host/" + std::string(20, 'n') + ".zip");
    SetLaunchDir("C:\\No\\Saved");
    ui.AnswerBoxes({IDYES});
    ui.AnswerBrowse({folder});

    RunProgram(kSource);

    EXPECT_EQ(BoxIds(),
              (std::vector<unsigned>{IDS_CANNOT_CREATE_FOLDER, IDS_TARGET_PATH_TOO_LONG}));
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
    const Case cases[] = {
        {"done", [](FakeShell&) {}, 1, false},
        {"the call fails", [](FakeShell& s) { s.moveFailsWith = ERROR_ACCESS_DENIED; }, 0, true},
        {"the user aborted", [](FakeShell& s) { s.moveAborted = true; }, 0, true},
        {"replacing declined", [](FakeShell& s) { s.AddFile("C:\\Download\\a.zip"); }, 0, true},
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, "a.zip", "C:\\Download");

        EXPECT_EQ(outcome.result, c.result);
        EXPECT_FALSE(outcome.keep);
        EXPECT_EQ(w.shell.Exists(kSource), c.sourceLeft);
        EXPECT_EQ(w.shell.executions.size(), c.result == 1 ? 1u : 0u);
        EXPECT_TRUE(w.ui.boxes.empty());  // the program adds no message of its own
        ASSERT_EQ(w.shell.moves.size(), 1u);
        const FakeShell::Move& move = w.shell.moves[0];
        EXPECT_EQ(move.fromList, std::string("C:\\Temp\\a.tmp\0\0", 15));
        EXPECT_EQ(move.toList, std::string("C:\\Download\\a.zip\0\0", 19));
        EXPECT_EQ(move.flags, 0);
        EXPECT_EQ(move.owner, nullptr);
    }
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
        EXPECT_EQ(NameTheSameFile(sys, c.other, file), c.same);
    }
}

}  // namespace
