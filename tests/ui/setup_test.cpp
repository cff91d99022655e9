// The setup mode end to end against the scripted front end: the dialog with
// its handlers, the folder check, the About box, help, and the flow after Yes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/helper_app.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

using Ui = ScriptedUi;

// The tests create this key with no values. InstallNavigator adds it, and the Yes tests split on
// whether it is there: without it, Yes shows text 107 and touches nothing under the parent key;
// with it, Yes creates the Viewers key below it and shows text 106.
constexpr const char* kNavigatorKey = "Software\\Netscape\\Netscape Navigator";
// StoreLaunchDir writes the LaunchDir value under this key and LaunchDir reads it back. The No
// test tolerates keys under its vendor prefix appearing, but not a value under them.
constexpr const char* kSettingsKey = "Software\\Ostrella\\Quilmera\\Settings";

// Each test gets a fresh fixture: an in-memory registry, a scripted UI, a fake shell that reports
// to that UI, and the Services bundle handed to the app. The fields are built in declaration
// order, so ui must stay above shell and all three must stay above sys, because each takes the
// objects before it by reference.
class SetupTest : public testing::Test {
protected:
    // C:\Download exists in every test, so when no folder is stored, Yes on the default folder
    // needs no folder to be made.
    void SetUp() override { shell.AddFolder("C:\\Download"); }

    // Builds a fresh app per run and enters it with an empty command line. The scripted dialog
    // steps are played during this call, so a test must script them before calling it.
    void RunSetupMode() {
        CHelperApp app;
        AfxWinMain(app, sys, "");
    }

    // Only the key is created, with no values; its presence alone is what the Yes tests vary.
    void InstallNavigator() {
        HKEY key = nullptr;
        // ASSERT_EQ inside a void helper leaves only the helper on failure, and the test
        // continues.
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kNavigatorKey, &key), ERROR_SUCCESS);
        memory.RegCloseKey(key);
    }

    // The size includes the terminating NUL: "C:\Download" is 11 characters, so 12 bytes are
    // stored.
    void StoreLaunchDir(const std::string& folder) {
        HKEY key = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kSettingsKey, &key), ERROR_SUCCESS);
        memory.RegSetValueExA(key, "LaunchDir", 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(folder.c_str()),
                              static_cast<DWORD>(folder.size() + 1));
        memory.RegCloseKey(key);
    }

    // Gives nullopt when either the settings key or the value is missing; otherwise gives the
    // stored text.
    std::optional<std::string> LaunchDir() {
        HKEY key = nullptr;
        if (memory.RegOpenKeyA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The buffer is zero-filled, so a value shorter than MAX_PATH always ends in a NUL.
        char buffer[MAX_PATH] = {};
        // This is in/out: it passes the buffer's capacity and receives the byte count read.
        DWORD size = sizeof buffer;
        const LONG status = memory.RegQueryValueExA(key, "LaunchDir", nullptr, nullptr,
                                                    reinterpret_cast<BYTE*>(buffer), &size);
        memory.RegCloseKey(key);
        // The optional takes the buffer's text up to its first NUL.
        return status == ERROR_SUCCESS ? std::optional<std::string>(buffer) : std::nullopt;
    }

    // Every key below HKEY_CURRENT_USER, and every value as key:name.
    std::vector<std::string> Everything(HKEY key = HKEY_CURRENT_USER,
                                        const std::string& path = "") {
        // Recursive listing, depth first. A key's own values come first, as "path:name", then each
        // subkey's path followed by everything below it. The root's values appear as ":name"
        // because the root's path is empty.
        std::vector<std::string> found;
        char name[256];
        // Indexes count up until the call fails; any failing status, not only the end of the list,
        // stops the loop.
        for (DWORD i = 0;; ++i) {
            // The call overwrites length with the name's size, so it is reset to the buffer size
            // every round.
            DWORD length = sizeof name;
            if (memory.RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            found.push_back(path + ":" + name);
        }
        for (DWORD i = 0;; ++i) {
            DWORD length = sizeof name;
            if (memory.RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            // Top-level keys get no leading backslash, so "Software" then yields
            // "Software\Netscape".
            const std::string below = path.empty() ? name : path + "\\" + name;
            found.push_back(below);
            HKEY child = nullptr;
            // A subkey that cannot be opened is still listed, but nothing below it is.
            if (memory.RegOpenKeyA(key, name, &child) == ERROR_SUCCESS) {
                for (const std::string& entry : Everything(child, below)) {
                    found.push_back(entry);
                }
                memory.RegCloseKey(child);
            }
        }
        return found;
    }

    // The first dialog recorded is the setup dialog. at() throws when none was opened, so the
    // window-fails case must not call this.
    const Ui::Dialog& Setup() const { return ui.dialogs.at(0); }

    MemoryRegistry memory;
    ScriptedUi ui;
    FakeShell shell{ui};
    Services sys{memory, shell, ui, CodePage()};
};

// Closes at once with Escape; everything checked was recorded while the dialog was set up.
TEST_F(SetupTest, TheDialogOpensWithTheFolderTheAboutEntryIconsAndFocusOnYes) {
    StoreLaunchDir("C:\\Download");
    ui.ScriptDialogs({Ui::Escape()});
    RunSetupMode();

    ASSERT_EQ(ui.dialogs.size(), 1u);
    const Ui::Dialog& dialog = Setup();
    EXPECT_EQ(dialog.templateId, IDD_SETUP_DIALOG);
    EXPECT_EQ(dialog.owner, nullptr);
    EXPECT_EQ(dialog.textsAfterInit.at(IDC_FOLDER), "C:\\Download");
    // In the Win32 dialog convention, FALSE from the init handler means the handler set the focus
    // itself, which is why focus is IDOK here.
    EXPECT_EQ(dialog.initResult, FALSE);
    EXPECT_EQ(dialog.focus, IDOK);
    ASSERT_NE(dialog.bigIcon, nullptr);
    ASSERT_NE(dialog.smallIcon, nullptr);
    EXPECT_EQ(dialog.bigIcon->width, 32);
    EXPECT_EQ(dialog.smallIcon->width, 16);
    // Three entries in order: the close command, a separator, then the About entry, whose text is
    // string 101.
    ASSERT_EQ(dialog.systemMenu.size(), 3u);
    EXPECT_EQ(dialog.systemMenu[0].id, SC_CLOSE);
    EXPECT_EQ(dialog.systemMenu[1].flags, MF_SEPARATOR);
    EXPECT_EQ(dialog.systemMenu[2].flags, MF_STRING);
    EXPECT_EQ(dialog.systemMenu[2].id, IDM_ABOUTBOX);
    EXPECT_EQ(dialog.systemMenu[2].text, "&About Quilmera...");
    EXPECT_TRUE(dialog.destroyed);
}

// All four cases must leave the hive and disk exactly as they were.
TEST_F(SetupTest, NoEscapeCloseAndAFailedWindowWriteAndShowNothing) {
    struct Case {
        const char* name;
        std::optional<Ui::DialogStep> step;  // none: the window cannot be made
    };
    const Case cases[] = {
        {"No", Ui::Press(IDCANCEL)},
        {"Escape", Ui::Escape()},
        {"Close", Ui::Close()},
        {"window fails", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty sub-key path deletes everything under HKEY_CURRENT_USER, so every case starts
        // from an empty hive plus the kNavigatorKey key.
        memory.RegDeleteTreeA(HKEY_CURRENT_USER, "");
        InstallNavigator();
        // Assigns a new ScriptedUi to the same object rather than replacing it, so shell and sys,
        // which hold it by reference, see the reset.
        ui = ScriptedUi();
        if (c.step) {
            ui.ScriptDialogs({*c.step});
        } else {
            ui.FailDialogs(true);
        }
        const std::vector<std::string> before = Everything();
        RunSetupMode();

        // The result is checked only when a dialog was scripted; the failing case records none to
        // look at.
        if (c.step) {
            ASSERT_EQ(ui.dialogs.size(), 1u);
            // No, Escape and the close box all end the dialog with IDCANCEL.
            EXPECT_EQ(Setup().result, IDCANCEL);
        }
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_FALSE(LaunchDir().has_value());
        // Only the settings key the start opens may have appeared.
        std::vector<std::string> after = Everything();
        // Drops only keys under the prefix, which have no ':'. A value such as
        // "...\Settings:LaunchDir" still counts, so a stored folder would fail the comparison.
        std::erase_if(after, [](const std::string& entry) {
            return entry.rfind("Software\\Ostrella", 0) == 0 &&
                   entry.find(':') == std::string::npos;
        });
        EXPECT_EQ(after, before);
        // createdFolders is never cleared in this loop, so it being empty here means no case up to
        // now made a folder.
        EXPECT_TRUE(shell.createdFolders.empty());
    }
}

// Yes without the kNavigatorKey key still stores the folder before it reports that the browser is
// missing.
TEST_F(SetupTest, YesWithoutNavigatorStoresTheFolderAndShows107) {
    StoreLaunchDir("C:\\Download");
    ui.ScriptDialogs({Ui::Press(IDOK)});
    RunSetupMode();

    EXPECT_EQ(Setup().result, IDOK);
    EXPECT_EQ(LaunchDir(), "C:\\Download");
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "Netscape Navigator 2.0+ not installed. Please install it and try again.");
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(ui.boxes[0].caption, "Quilmera");
    EXPECT_EQ(ui.boxes[0].owner, nullptr);
    HKEY key = nullptr;
    // The parent key is absent too, so no registration was attempted.
    EXPECT_NE(memory.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Netscape", &key), ERROR_SUCCESS);
}

// Nothing is stored beforehand, so the stored folder comes from the default the dialog showed.
TEST_F(SetupTest, YesWithNavigatorRegistersAndShows106WithTheInformationIcon) {
    InstallNavigator();
    ui.ScriptDialogs({Ui::Press(IDOK)});
    RunSetupMode();

    // Nothing stored yet: the default folder is what the dialog showed.
    EXPECT_EQ(Setup().textsAfterInit.at(IDC_FOLDER), "C:\\Download");
    EXPECT_EQ(LaunchDir(), "C:\\Download");
    ASSERT_EQ(ui.boxes.size(), 1u);
    // rfind from position 0 is a prefix test: the box text starts with the first line of string
    // 106.
    EXPECT_EQ(
        ui.boxes[0].text.rfind("Quilmera registered as a Netscape Navigator 2.0+ viewer.\n", 0),
        0u);
    // MB_OK is zero, so this matches a type of MB_OK | MB_ICONINFORMATION as well.
    EXPECT_EQ(ui.boxes[0].type, MB_ICONINFORMATION);
    EXPECT_EQ(ui.boxes[0].owner, nullptr);
    HKEY viewers = nullptr;
    ASSERT_EQ(memory.RegOpenKeyA(HKEY_CURRENT_USER,
                                 "Software\\Netscape\\Netscape Navigator\\Viewers", &viewers),
              ERROR_SUCCESS);
    memory.RegCloseKey(viewers);
}

TEST_F(SetupTest, YesCreatesAMissingFolderWhoseParentExistsAndAcceptsExistingOnes) {
    struct Case {
        const char* folder;
        bool created;
    };
    // Because C:\Archives exists, C:\Archives\Saved has an existing parent and is made in one
    // step.
    shell.AddFolder("C:\\Archives");
    const Case cases[] = {
        {"C:\\Archives\\Saved", true},
        {"C:\\Archives", false},
        {"C:\\", false},  // a drive root is a folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Unlike the No test, the created list is cleared per case, so each case sees only its own
        // creations.
        shell.createdFolders.clear();
        ui = ScriptedUi();
        StoreLaunchDir(c.folder);
        ui.ScriptDialogs({Ui::Press(IDOK)});
        RunSetupMode();

        EXPECT_EQ(Setup().result, IDOK);
        // The list must hold exactly the requested folder, never a parent, and nothing when the
        // folder already exists.
        EXPECT_EQ(shell.createdFolders,
                  c.created ? std::vector<std::string>{c.folder} : std::vector<std::string>{});
        EXPECT_TRUE(shell.Exists(c.folder));
        EXPECT_EQ(LaunchDir(), c.folder);
    }
}

TEST_F(SetupTest, AFolderThatCannotBeMadeShows110AndKeepsTheDialogOpen) {
    // A path naming an existing file is refused as a folder.
    shell.AddFile("C:\\plain.txt");
    // A relative folder and one Windows could not have are refused even when
    // such a folder exists: a download could not be saved in them.
    shell.AddFolder("C:\\relsaved");
    // A folder whose name holds a double quote exists in the fake shell, yet is refused.
    shell.AddFolder("C:\\a\"b");
    for (const char* folder :
         {"C:\\No\\Such", "C:\\plain.txt", "relsaved", "\\relsaved", "C:\\a\"b", "C:\\a*"}) {
        SCOPED_TRACE(folder);
        ui = ScriptedUi();
        StoreLaunchDir(folder);
        // Yes is refused; the dialog is still there for a Browse and a second Yes.
        ui.AnswerBrowse({"C:\\Download"});
        ui.ScriptDialogs({Ui::Press(IDOK), Ui::Press(IDC_BROWSE), Ui::Press(IDOK)});
        RunSetupMode();

        // Box 0 comes from the refused first Yes; box 1 comes after the second Yes accepts
        // C:\Download.
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[0].text,
                  "Cannot create the folder you requested.  Please use the Browse button to "
                  "select a folder.");
        EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(ui.boxes[0].owner, Setup().handle);
        EXPECT_EQ(Setup().result, IDOK);
        EXPECT_EQ(LaunchDir(), "C:\\Download");
        // The refused C:\No\Such made no partial C:\No parent.
        EXPECT_FALSE(shell.Exists("C:\\No"));
    }
}

// A refused Yes followed by Escape keeps both the edit text and the stored value as they were.
TEST_F(SetupTest, RefusedYesLeavesTheFolderAsItWas) {
    StoreLaunchDir("C:\\No\\Such");
    ui.ScriptDialogs({Ui::Press(IDOK), Ui::Escape()});
    RunSetupMode();

    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(Setup().result, IDCANCEL);
    EXPECT_EQ(Setup().texts.at(IDC_FOLDER), "C:\\No\\Such");
    EXPECT_EQ(LaunchDir(), "C:\\No\\Such");  // as stored before, not rewritten
}

// Browse answers are used in order: the first, nullopt, is a cancelled browse that keeps the text;
// the second replaces it.
TEST_F(SetupTest, BrowseReplacesTheFolderOnlyWhenAFolderIsChosen) {
    shell.AddFolder("C:\\Chosen");
    ui.AnswerBrowse({std::nullopt, "C:\\Chosen"});
    std::vector<std::string> shown;
    // This step reads the folder edit's text at the moment it runs, between the presses.
    const auto look = Ui::Do(
        [&](DialogWindow& w, DialogProcedure&) { shown.push_back(w.GetItemText(IDC_FOLDER)); });
    ui.ScriptDialogs({Ui::Press(IDC_BROWSE), look, Ui::Press(IDC_BROWSE), look, Ui::Press(IDOK)});
    RunSetupMode();

    EXPECT_EQ(shown, (std::vector<std::string>{"C:\\Download", "C:\\Chosen"}));
    ASSERT_EQ(ui.browses.size(), 2u);
    EXPECT_EQ(ui.browses[0].title, "Move file to folder:");
    EXPECT_EQ(ui.browses[0].owner, Setup().handle);
    EXPECT_EQ(LaunchDir(), "C:\\Chosen");
}

// A cancelled browse followed by No stores nothing, not even the default folder.
TEST_F(SetupTest, CancelledBrowseThenNoChangesNothing) {
    ui.AnswerBrowse({std::nullopt});
    ui.ScriptDialogs({Ui::Press(IDC_BROWSE), Ui::Press(IDCANCEL)});
    RunSetupMode();

    EXPECT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(Setup().texts.at(IDC_FOLDER), "C:\\Download");
    EXPECT_FALSE(LaunchDir().has_value());
}

// The 16 commands 0x10 to 0x1F are exactly the values that equal 0x10 once their low four bits are
// cleared. 0x0F, 0x20 and 0x110 clear to other values, and SC_MOVE is a system command.
TEST_F(SetupTest, SystemCommands16To31OpenAboutAndOthersGetTheDefault) {
    for (UINT command = 0x10; command <= 0x1F; ++command) {
        SCOPED_TRACE(command);
        ui = ScriptedUi();
        // About closes with OK (or Escape, as the last one shows), then No.
        const Ui::DialogStep closeAbout = command == 0x1F ? Ui::Escape() : Ui::Press(IDOK);
        ui.ScriptDialogs({Ui::SysCommand(command), closeAbout, Ui::Press(IDCANCEL)});
        RunSetupMode();

        ASSERT_EQ(ui.dialogs.size(), 2u);
        const Ui::Dialog& about = ui.dialogs[1];
        EXPECT_EQ(about.templateId, IDD_ABOUTBOX);
        EXPECT_EQ(about.owner, Setup().handle);  // modal to the setup dialog
        EXPECT_TRUE(about.destroyed);
        EXPECT_EQ(Setup().result, IDCANCEL);  // the setup dialog went on to No
    }
    // Each of these gets default handling: no About dialog opens, so only the setup dialog is
    // recorded.
    for (UINT command : {0x0Fu, 0x20u, 0x110u, SC_MOVE}) {
        SCOPED_TRACE(command);
        ui = ScriptedUi();
        ui.ScriptDialogs({Ui::SysCommand(command), Ui::Press(IDCANCEL)});
        RunSetupMode();
        EXPECT_EQ(ui.dialogs.size(), 1u);
    }
}

// The help text is string 120, which names the -uninstall switch.
TEST_F(SetupTest, HelpExplainsTheHelperInABoxOwnedByTheDialog) {
    ui.ScriptDialogs({Ui::Help(), Ui::Escape()});
    RunSetupMode();

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].owner, Setup().handle);
    EXPECT_EQ(ui.boxes[0].caption, "Quilmera Help");
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_NE(ui.boxes[0].text.find("-uninstall"), std::string::npos);
    EXPECT_EQ(Setup().result, IDCANCEL);
}

TEST_F(SetupTest, MinimisedTheDialogDrawsItsIconInTheMiddleAndOffersItForDragging) {
    LRESULT dragIcon = 0;
    ui.ScriptDialogs({
        Ui::Do([](DialogWindow& w, DialogProcedure& p) { p.Message(w, WM_PAINT, 0, 0); }),
        Ui::Do([&](DialogWindow& w, DialogProcedure& p) {
            // The dialog is marked minimised on its record, which the scripted window reports when
            // the paint asks.
            ui.dialogs[0].iconic = true;
            p.Message(w, WM_PAINT, 0, 0);
            dragIcon = p.Message(w, WM_QUERYDRAGICON, 0, 0);
        }),
        Ui::Escape(),
    });
    RunSetupMode();

    // The scripted window is 298 x 318 pixels.
    ASSERT_EQ(Setup().drawnIcons.size(), 1u);
    // Integer division: (298 - 32 + 1) / 2 = 133 and (318 - 32 + 1) / 2 = 143.
    EXPECT_EQ(Setup().drawnIcons[0].x, (298 - 32 + 1) / 2);
    EXPECT_EQ(Setup().drawnIcons[0].y, (318 - 32 + 1) / 2);
    EXPECT_EQ(Setup().drawnIcons[0].icon, Setup().bigIcon);
    // WM_QUERYDRAGICON returns the big icon's handle carried in the LRESULT.
    EXPECT_EQ(reinterpret_cast<HICON>(dragIcon), Setup().bigIcon);
}

}  // namespace
