/*
 * Tests CFolderPicker. Its constructor keeps the caller's initial folder only when that folder is
 * a plain one, and otherwise falls back to the process's current directory. Run gives the browse
 * dialog the owner, title and initial folder, and frees the item list it gets back. A cancel, or a
 * chosen item with no usable path, returns IDCANCEL and leaves GetPath empty.
 */
#include "ui/folder_picker.h"

#include <string>

#include "tests/handoff/handoff_fixture.h"

namespace {

using FolderPickerTest = HandoffTest;

// Only a folder whose sole attribute is FILE_ATTRIBUTE_DIRECTORY is kept. Read-only, hidden and
// archive bits, plain files, missing paths, the drive root and "" all fall back to C:\Work.
TEST_F(FolderPickerTest, TheInitialFolderIsKeptOnlyWhenItIsAPlainFolder) {
    struct Case {
        const char* label;
        const char* folder;
        bool kept;
    };
    const Case cases[] = {
        {"plain folder", "C:\\Plain", true},
        {"read-only folder", "C:\\ReadOnly", false},
        {"hidden folder", "C:\\Hidden", false},
        {"folder marked for archiving", "C:\\Archived", false},
        {"a file", "C:\\File", false},
        {"missing", "C:\\Missing", false},
        {"drive root", "C:\\", false},
        {"empty", "", false},
    };
    shell.currentDirectory = "C:\\Work";
    shell.AddFolder("C:\\Plain");
    shell.AddFolder("C:\\ReadOnly", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    shell.AddFolder("C:\\Hidden", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    shell.AddFolder("C:\\Archived", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
    shell.AddFile("C:\\File");
    InApp([&](CWinApp&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            CFolderPicker picker("Move file to folder:", c.folder, nullptr);
            EXPECT_EQ(picker.GetInitialFolder(), c.kept ? c.folder : "C:\\Work");
        }
    });
}

TEST_F(FolderPickerTest, ARunHandsTheShellItsRecordAndFreesTheList) {
    shell.AddFolder("C:\\Start");
    ui.AnswerBrowse({"C:\\Chosen\\Folder"});
    CWnd owner;
    owner.m_hWnd = reinterpret_cast<HWND>(std::intptr_t{0x77});
    InApp([&](CWinApp&) {
        CFolderPicker picker("Move file to folder:", "C:\\Start", &owner);
        EXPECT_EQ(picker.Run(), IDOK);
        EXPECT_EQ(picker.GetPath(), "C:\\Chosen\\Folder");
        EXPECT_EQ(picker.GetDisplayName(), "Folder");
    });
    ASSERT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(ui.browses[0].owner, owner.m_hWnd);
    EXPECT_EQ(ui.browses[0].title, "Move file to folder:");
    // The dialog opens where the caller stands.
    EXPECT_EQ(ui.browses[0].initialFolder, "C:\\Start");
    // Exactly one item list is made by the dialog, and Run frees it.
    EXPECT_EQ(shell.idListsMade, 1);
    EXPECT_EQ(shell.idListsFreed, 1);
}

TEST_F(FolderPickerTest, CancelLeavesThePathAsItWas) {
    ui.AnswerBrowse({std::nullopt});
    InApp([&](CWinApp&) {
        CFolderPicker picker("Move file to folder:", "", nullptr);
        EXPECT_EQ(picker.Run(), IDCANCEL);
        EXPECT_EQ(picker.GetPath(), "");
    });
    ASSERT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(ui.browses[0].owner, nullptr);
    EXPECT_EQ(ui.browses[0].initialFolder, "C:\\");  // the current directory
    // A cancelled dialog makes no list, so there is nothing to free.
    EXPECT_EQ(shell.idListsMade, 0);
}

// A chosen item whose path cannot be given is no folder: no success claimed.
TEST_F(FolderPickerTest, AnItemWithoutAPathCountsAsCancelled) {
    // The 303-character path is longer than MAX_PATH allows, so it cannot be returned. Run counts
    // this as a cancel, yet still frees the list.
    ui.AnswerBrowse({"C:\\" + std::string(300, 'x')});
    InApp([&](CWinApp&) {
        CFolderPicker picker("Move file to folder:", "", nullptr);
        EXPECT_EQ(picker.Run(), IDCANCEL);
        EXPECT_EQ(picker.GetPath(), "");
    });
    EXPECT_EQ(shell.idListsFreed, 1);
}

}  // namespace
