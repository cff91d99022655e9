#include "handoff/relocation.h"

#include <string>

#include "tests/handoff/handoff_fixture.h"

namespace {

constexpr const char* kSource = "C:\\Temp\\a.tmp";

using RelocationTest = HandoffTest;

struct Outcome {
    int result = -1;
    std::string savedAs = "(not set)";
};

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
        // No Windows folder has these; one that exists on the host is not used.
        {"quotation mark", "C:\\Sa\"ved", [](FakeShell& s) { s.AddFolder("C:\\Sa\"ved"); }, false,
         nullptr},
        {"wildcard", "C:\\Sa*", [](FakeShell& s) { s.AddFolder("C:\\Sa*"); }, false, nullptr},
        {"colon past the drive", "C:\\a:b", [](FakeShell& s) { s.AddFolder("C:\\a:b"); }, false,
         nullptr},
        {"control character", "C:\\Sa\tved", [](FakeShell& s) { s.AddFolder("C:\\Sa\tved"); },
         false, nullptr},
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
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, "a.zip", c.folder);

        // Every one of these folders exists or cannot be made, so any needless
        // try to create one would bring message 110.
        EXPECT_TRUE(w.shell.createdFolders.empty());
        if (c.present) {
            EXPECT_TRUE(w.ui.boxes.empty());
        } else {
            // No to the question: the file stays, and the user is told where.
            EXPECT_EQ(w.BoxIds(),
                      (std::vector<unsigned>{IDS_CANNOT_CREATE_FOLDER, IDS_NO_FOLDER_NOT_SAVED}));
            EXPECT_TRUE(w.LastBoxNames(kSource));
            EXPECT_EQ(outcome.result, 0);
            EXPECT_EQ(outcome.savedAs, "");
            EXPECT_TRUE(w.shell.Exists(kSource));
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
        EXPECT_EQ(w.LaunchDir(), c.launchDir);
        if (c.result == 0) {
            // A folder given up: no folder. A folder picked that is not
            // there: the move fails.
            const unsigned why = c.picks.empty() || !c.picks.back() ? IDS_NO_FOLDER_NOT_SAVED
                                                                    : IDS_MOVE_FAILED_NOT_SAVED;
            EXPECT_EQ(w.BoxIds(), (std::vector<unsigned>{IDS_CANNOT_CREATE_FOLDER, why}));
            EXPECT_EQ(w.shell.ContentOf(kSource), "zip");
        }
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
    ui.boxes.pop_back();  // where the file was left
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
            EXPECT_TRUE(w.shell.moves.empty());
            EXPECT_EQ(w.shell.ContentOf("C:\\Download\\a.zip"), "saved");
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
             w.shell.AddFile("Z:\\link\\a.zip", "saved");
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
        w.SetLaunchDir(c.folder);
        c.setUp(w);

        EXPECT_NE(w.RunProgram(c.commandLine), 0);
        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_EQ(w.shell.ContentOf(c.commandLine), "saved");
        EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_SAME_PATH});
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
        EXPECT_EQ(outcome.savedAs, "");
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.Exists(kSource));
        ASSERT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_TARGET_PATH_TOO_LONG});
        EXPECT_TRUE(w.LastBoxNames(kSource));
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

    EXPECT_EQ(RunProgram(kSource), 1);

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFolder("C:\\Download");
        w.shell.AddFile(kSource);
        c.setUp(w.shell);

        const Outcome outcome = Relocate(w, kSource, "a.zip", "C:\\Download");

        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.savedAs, c.result == 1 ? "C:\\Download\\a.zip" : "");
        EXPECT_EQ(w.shell.Exists(kSource), c.sourceLeft);
        EXPECT_EQ(w.shell.executions.size(), c.result == 1 ? 1u : 0u);
        if (c.result == 1) {
            EXPECT_TRUE(w.ui.boxes.empty());
        } else {
            // The shell shows its own errors; the program only says where
            // the file was left.
            EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_MOVE_FAILED_NOT_SAVED});
            EXPECT_TRUE(w.LastBoxNames(kSource));
        }
        ASSERT_EQ(w.shell.moves.size(), 1u);
        const FakeShell::Move& move = w.shell.moves[0];
        EXPECT_EQ(move.fromList, std::string("C:\\Temp\\a.tmp\0\0", 15));
        EXPECT_EQ(move.toList, std::string("C:\\Download\\a.zip\0\0", 19));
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
             s.beforeMove = [&](FakeShell& shell) {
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
            EXPECT_EQ(move.flags, 0);
            tried.push_back(move.to);
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(outcome.result, 1);
        EXPECT_EQ(outcome.savedAs, c.tried.back());
        EXPECT_EQ(w.shell.ContentOf(c.tried.back()), "new");
        EXPECT_FALSE(w.shell.Exists(kSource));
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
