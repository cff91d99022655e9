// The hand-off on a desktop, where every archive the user opens comes to
// Quilmera: only a download at risk is saved; every other archive is opened
// where it lies, as if Quilmera were not there.
#include <map>
#include <string>
#include <vector>

#include "handoff/download.h"
#include "tests/handoff/handoff_fixture.h"

namespace {

// A desktop whose temporary folder is C:\Temp (where the fixture's
// downloads lie) and whose other answers a case sets. A file's content says
// what archive it is, as on the real desktop: by the suffixes set for that
// content.
class FakeDesktop : public DesktopServices {
public:
    // DesktopWorld sets this so ArchiveSuffixes looks up a file's content. While it is null, the
    // path itself is the lookup key.
    const FakeShell* shell = nullptr;
    // A content with no entry gives an empty list, which the hand-off treats as "not an archive".
    std::map<std::string, std::vector<std::string>> suffixes;  // by content; else none
    // An empty string (no entry for the folder) means the folder can take the file.
    std::map<std::string, std::string> causes;  // why a folder cannot take a file, by folder
    // The answer ReachedFromOwnOpening gives for every path.
    bool loop = false;
    bool fileManager = true;
    // Each path passed to MarkOpening, in call order. Every opened archive is expected to be
    // marked exactly once.
    std::vector<std::string> marked;
    // Folders passed to ShowFolder, in call order.
    std::vector<std::string> shownFolders;

    std::string DefaultLaunchDir() override { return "C:\\Archives"; }
    std::string ShownPath(const std::string& path) override { return path; }
    bool PathFromShown(const std::string& shown, std::string* path) override {
        *path = shown;
        return true;
    }
    SetUpResult SetUpDesktop(std::string*, std::string*) override { return SetUpResult::kDone; }
    std::string ArchiveManagerName() override { return "Archive Manager"; }
    bool TearDownDesktop(std::string*) override { return true; }
    // This is a prefix test that includes the trailing backslash, so "C:\Temporary\kit.zip" is not
    // at risk and is opened where it lies.
    bool IsAtRisk(const std::string& path) override { return path.rfind("C:\\Temp\\", 0) == 0; }
    std::vector<std::string> ArchiveSuffixes(const std::string& path) override {
        const auto found = suffixes.find(shell != nullptr ? shell->ContentOf(path) : path);
        return found != suffixes.end() ? found->second : std::vector<std::string>{};
    }
    bool ReachedFromOwnOpening(const std::string&) override { return loop; }
    void MarkOpening(const std::string& path) override { marked.push_back(path); }
    std::string WhyFolderCannotTake(const std::string& folder, const std::string&) override {
        const auto found = causes.find(folder);
        return found != causes.end() ? found->second : std::string();
    }
    bool HasFileManager() override { return fileManager; }
    void ShowFolder(const std::string& folder) override { shownFolders.push_back(folder); }
};

// The fakes with that desktop, a zip ("PK") known by its content, and
// launchDir as the saved folder, which is there unless its name is refused.
struct DesktopWorld : HandoffWorld {
    explicit DesktopWorld(const std::string& launchDir = "C:\\Saved Archives") {
        desktop.shell = &shell;
        desktop.suffixes["PK"] = {".zip"};
        // Pointing sys.desktop at the fake sends RunProgram down the desktop road.
        sys.desktop = &desktop;
        SetLaunchDir(launchDir);
        // A name containing '|' cannot be a folder, so no folder is added for it. The "no folder"
        // row depends on this.
        if (launchDir.find('|') == std::string::npos) {
            shell.AddFolder(launchDir);
        }
    }

    FakeDesktop desktop;
};

// Deriving from DesktopWorld lets TEST_F bodies use its fakes directly. Tests that loop over rows
// build a fresh world for each row instead.
class DesktopRoadTest : public testing::Test, public DesktopWorld {
protected:
    // A zip (by its content) at path.
    void AddArchive(const std::string& path) { shell.AddFile(path, "PK"); }
};

TEST_F(DesktopRoadTest, OnlyADownloadAtRiskIsMovedEveryOtherArchiveOpensWhereItLies) {
    struct Row {
        const char* label;
        const char* path;
        const char* openedPath;    // what the archiver is started on
        const char* openedFolder;  // and where
    };
    const Row rows[] = {
        {"a temporary folder's download is saved", "C:\\Temp\\kit.zip",
         "C:\\Saved Archives\\kit.zip", "C:\\Saved Archives"},
        {"below a temporary folder too", "C:\\Temp\\mozilla_you0\\kit.zip",
         "C:\\Saved Archives\\kit.zip", "C:\\Saved Archives"},
        {"a project's folder: opened where it lies", "C:\\Project\\release-1.0.tar.gz",
         "C:\\Project\\release-1.0.tar.gz", "C:\\Project"},
        {"the download folder: opened where it lies", "C:\\Downloads\\plain.zip",
         "C:\\Downloads\\plain.zip", "C:\\Downloads"},
        {"the saved folder: opened at once", "C:\\Saved Archives\\kit.zip",
         "C:\\Saved Archives\\kit.zip", "C:\\Saved Archives"},
        {"a folder whose name only begins like a temporary one", "C:\\Temporary\\kit.zip",
         "C:\\Temporary\\kit.zip", "C:\\Temporary"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh world per row keeps moves, executions and marks from piling up across rows.
        DesktopWorld fresh;
        for (const char* folder :
             {"C:\\Temp\\mozilla_you0", "C:\\Project", "C:\\Downloads", "C:\\Temporary"}) {
            fresh.shell.AddFolder(folder);
        }
        fresh.shell.AddFile(row.path, "PK");

        EXPECT_EQ(fresh.RunProgram(row.path), kHandoffOpened);

        // The streamed text is evaluated only when the check fails, that is, when a box exists, so
        // front() is never called on an empty list.
        EXPECT_EQ(fresh.ui.boxes.size(), 0u) << fresh.ui.boxes.front().text;
        EXPECT_EQ(fresh.shell.ContentOf(row.openedPath), "PK");
        ASSERT_EQ(fresh.shell.executions.size(), 1u);
        EXPECT_EQ(fresh.shell.executions[0].parameters, std::string("\"") + row.openedPath + "\"");
        EXPECT_EQ(fresh.shell.executions[0].directory, row.openedFolder);
        EXPECT_EQ(fresh.desktop.marked, std::vector<std::string>{row.openedPath});
        // Opening from any folder leaves the stored launch folder as it was.
        EXPECT_EQ(fresh.LaunchDir(), "C:\\Saved Archives");
    }
}

TEST_F(DesktopRoadTest, ADownloadIsSavedUnderANameOfItsArchiveType) {
    struct Row {
        const char* name;
        std::vector<std::string> types;
        const char* saved;
    };
    // A name keeps its suffix when it matches one of the types, ignoring case, as with KIT.ZIP.
    // Otherwise the first type is appended: "run.sh" with {".gz", ".tgz"} becomes "run.sh.gz", and
    // "zip", having no dot, becomes "zip.zip".
    const Row rows[] = {
        {"page.html", {".zip"}, "page.html.zip"}, {"run.desktop", {".zip"}, "run.desktop.zip"},
        {"run.sh", {".gz", ".tgz"}, "run.sh.gz"}, {"tool.py", {".tar"}, "tool.py.tar"},
        {"KIT.ZIP", {".zip"}, "KIT.ZIP"},         {"kit.tar.gz", {".gz", ".tgz"}, "kit.tar.gz"},
        {"kit.tgz", {".gz", ".tgz"}, "kit.tgz"},  {"zip", {".zip"}, "zip.zip"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DesktopWorld world("C:\\Saved");
        const std::string path = std::string("C:\\Temp\\") + row.name;
        world.shell.AddFile(path, "archive");
        world.desktop.suffixes["archive"] = row.types;

        EXPECT_EQ(world.RunProgram(path), kHandoffOpened);

        EXPECT_EQ(world.shell.ContentOf(std::string("C:\\Saved\\") + row.saved), "archive");
        // ContentOf gives "(missing)" for a path with no file, so this shows the download was
        // moved rather than copied.
        EXPECT_EQ(world.shell.ContentOf(path), "(missing)");
    }
}

TEST_F(DesktopRoadTest, AChainThatLeadsBackOpensNothingAndSaysSoOnce) {
    AddArchive("C:\\Saved Archives\\kit.zip");
    // With every path reported as reached from its own opening, the hand-off must neither move nor
    // start anything.
    desktop.loop = true;

    EXPECT_EQ(RunProgram("C:\\Saved Archives\\kit.zip"), kHandoffNotOpened);

    EXPECT_TRUE(shell.executions.empty());
    EXPECT_TRUE(shell.moves.empty());
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box is checked only for its start, since the text goes on after the path.
    EXPECT_EQ(ui.boxes[0].text.rfind("Quilmera was asked to open this file again by the program "
                                     "it had just opened it with, so it opened nothing this "
                                     "time:\nC:\\Saved Archives\\kit.zip\n",
                                     0),
              0u)
        << ui.boxes[0].text;
}

TEST_F(DesktopRoadTest, WhatIsNoArchiveIsNeverOpened) {
    struct Row {
        const char* label;
        const char* path;
        bool fileManager;
        int status;
        const char* text;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"saved from a temporary folder, a file manager",
         "C:\\Temp\\page.zip",
         true,
         kHandoffNotOpened,
         "The download was saved as:\nC:\\Saved Archives\\page.zip\nIt is not an archive, so it "
         "was not opened; its folder is shown instead.",
         {"C:\\Saved Archives"}},
        {"saved from a temporary folder, no file manager",
         "C:\\Temp\\page.zip",
         false,
         kHandoffNotOpened,
         "The download was saved as:\nC:\\Saved Archives\\page.zip\nIt is not an archive, so it "
         "was not opened.",
         {}},
        {"where it lies",
         "C:\\Project\\page.zip",
         true,
         kHandoffNotSaved,
         "This file is not an archive, so it was not opened. It was left where it "
         "is:\nC:\\Project\\page.zip",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DesktopWorld world;
        world.desktop.fileManager = row.fileManager;
        world.shell.AddFolder("C:\\Project");
        // "<html>" has no suffix entry, so the file is not an archive. A temporary download is
        // still saved, and its folder is shown only when a file manager exists; a file elsewhere
        // is left alone and reported as not saved.
        world.shell.AddFile(row.path, "<html>");

        EXPECT_EQ(world.RunProgram(row.path), row.status);

        EXPECT_TRUE(world.shell.executions.empty());
        ASSERT_EQ(world.ui.boxes.size(), 1u);
        EXPECT_EQ(world.ui.boxes[0].text, row.text);
        EXPECT_EQ(world.desktop.shownFolders, row.shown);
    }
}

TEST_F(DesktopRoadTest, AFolderThatCannotTakeTheDownloadLeadsToAnotherOrSaysWhy) {
    AddArchive("C:\\Temp\\kit.zip");
    // An older file already takes the name, but because the folder is refused first, no replace
    // question is ever asked.
    shell.AddFile("C:\\Saved Archives\\kit.zip", "an older kit");
    desktop.causes["C:\\Saved Archives"] = "it is on a read-only file system";

    // No other folder: nothing moved, and no question about the taken name.
    ui.AnswerBoxes({IDNO});
    EXPECT_EQ(RunProgram("C:\\Temp\\kit.zip"), kHandoffNotSaved);
    EXPECT_TRUE(shell.moves.empty());
    EXPECT_EQ(shell.ContentOf("C:\\Temp\\kit.zip"), "PK");
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text,
              "The archive cannot be saved in the folder for saved archives:\nC:\\Saved "
              "Archives\nbecause it is on a read-only file system.\nPick another folder?");
    EXPECT_EQ(ui.boxes[1].text,
              "The archive was not saved, because the folder for saved archives cannot take "
              "it:\nC:\\Saved Archives\nbecause it is on a read-only file system. It was left "
              "where it is:\nC:\\Temp\\kit.zip\nIt lies in a temporary folder, which the browser "
              "or the system empties: move it elsewhere to keep it.");
    EXPECT_EQ(LaunchDir(), "C:\\Saved Archives");
}

TEST_F(DesktopRoadTest, ADownloadLeftWhereItWasIsToldItLiesInATemporaryFolder) {
    struct Row {
        const char* label;
        const char* launchDir;
        bool moveFails;
        const char* text;
    };
    const Row rows[] = {
        {"no folder", "C:\\Bad|Folder", false,
         "The archive was not saved, because there is no folder for saved archives to put it in. "
         "It was left where it is:\nC:\\Temp\\kit.zip\nIt lies in a temporary folder, which the "
         "browser or the system empties: move it elsewhere to keep it."},
        {"the move failed", "C:\\Saved Archives", true,
         "The archive could not be moved into the folder for saved archives, so it was not saved. "
         "It was left where it is:\nC:\\Temp\\kit.zip\nIt lies in a temporary folder, which the "
         "browser or the system empties: move it elsewhere to keep it."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        DesktopWorld world(row.launchDir);
        world.shell.AddFile("C:\\Temp\\kit.zip", "PK");
        if (row.moveFails) {
            // Any nonzero value makes the fake's move fail, so the download stays in C:\Temp.
            world.shell.moveFailsWith = 5;
        }

        EXPECT_EQ(world.RunProgram("C:\\Temp\\kit.zip"), kHandoffNotSaved);

        ASSERT_FALSE(world.ui.boxes.empty());
        EXPECT_EQ(world.ui.boxes.back().text, row.text);
        EXPECT_EQ(world.shell.ContentOf("C:\\Temp\\kit.zip"), "PK");
    }
}

TEST_F(DesktopRoadTest, AnotherFolderPickedAfterARefusalIsCheckedStoredAndUsed) {
    desktop.causes["C:\\Saved Archives"] = "its disk is full";
    shell.AddFolder("C:\\Elsewhere");
    AddArchive("C:\\Temp\\kit.zip");
    // IDYES asks for another folder, and the browse answer supplies C:\Elsewhere. That folder has
    // no refusal cause, so it takes the file and becomes the stored launch folder.
    ui.AnswerBoxes({IDYES});
    ui.AnswerBrowse({std::string("C:\\Elsewhere")});

    EXPECT_EQ(RunProgram("C:\\Temp\\kit.zip"), kHandoffOpened);

    EXPECT_EQ(shell.ContentOf("C:\\Elsewhere\\kit.zip"), "PK");
    EXPECT_EQ(LaunchDir(), "C:\\Elsewhere");
}

TEST_F(DesktopRoadTest, AMissingSavedFolderIsMadeWithItsParents) {
    SetLaunchDir("C:\\Downloads\\Archives");
    AddArchive("C:\\Temp\\kit.zip");

    EXPECT_EQ(RunProgram("C:\\Temp\\kit.zip"), kHandoffOpened);

    // The missing folder is created parent first, and the archive is then moved into it.
    EXPECT_EQ(shell.createdFolders,
              (std::vector<std::string>{"C:\\Downloads", "C:\\Downloads\\Archives"}));
    EXPECT_EQ(shell.ContentOf("C:\\Downloads\\Archives\\kit.zip"), "PK");
}

TEST_F(DesktopRoadTest, NavigatorsOwnDownloadTakesNavigatorsRoad) {
    // A file Navigator recorded is its download, wherever it lies; in the
    // saved folder under its own name it brings the same-path question.
    AddArchive("C:\\Saved Archives\\kit.zip");
    // With a URL recorded for the file, the Navigator road handles it even inside the saved
    // folder. The one box expected there is answered IDNO.
    RecordUrl("C:\\Saved Archives\\kit.zip", "http://example.com/kit.zip");
    ui.AnswerBoxes({IDNO});

    EXPECT_EQ(RunProgram("C:\\Saved Archives\\kit.zip"), kHandoffOpened);

    EXPECT_EQ(BoxIds(), std::vector<unsigned>{111});
}

}  // namespace
