// The setup on a desktop: without Navigator the desktop is the road and its
// outcome is the one message; with Navigator the desktop is set up too, and
// the message is Navigator's, exactly as without a desktop.
#include <gtest/gtest.h>

#include <string>

#include "app/helper_app.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr UINT kInformation = 0x00000040;  // MB_ICONINFORMATION
constexpr UINT kExclamation = 0x00000030;  // MB_ICONEXCLAMATION

class FakeDesktop : public DesktopServices {
public:
    SetUpResult result = SetUpResult::kDone;
    int setUps = 0;

    std::string DefaultLaunchDir() override { return "C:\\Downloads\\Archives"; }
    std::string ShownPath(const std::string& path) override {
        return path == "C:\\Chosen" ? "/home/you/Chosen" : "(not a host path) " + path;
    }
    SetUpResult SetUpDesktop(std::string* archiveManager, std::string* problem) override {
        ++setUps;
        *archiveManager = "Archive Manager";
        *problem = "its desktop entry quilmera.desktop is not installed";
        return result;
    }
    bool PathFromShown(const std::string& shown, std::string* path) override {
        *path = shown;
        return true;
    }
    bool TearDownDesktop(std::string*) override { return true; }
    std::string ArchiveManagerName() override { return "Archive Manager"; }
    bool IsAtRisk(const std::string&) override { return true; }
    std::vector<std::string> ArchiveSuffixes(const std::string&) override { return {".zip"}; }
    bool ReachedFromOwnOpening(const std::string&) override { return false; }
    void MarkOpening(const std::string&) override {}
    bool HasFileManager() override { return true; }
    void ShowFolder(const std::string&) override {}
};

struct Row {
    const char* label;
    bool navigator;
    DesktopServices::SetUpResult result;
    std::string text;
    UINT type;
};

TEST(DesktopSetup, OneMessageForNavigatorOrTheDesktop) {
    using Result = DesktopServices::SetUpResult;
    const Row rows[] = {
        {"no Navigator, set up", false, Result::kDone,
         "Quilmera is set up. Archives that your browser or file manager opens with Quilmera are "
         "saved in:\n/home/you/Chosen\nand opened in Archive Manager.",
         kInformation},
        {"no Navigator, no archive manager", false, Result::kNoArchiveManager,
         "Quilmera is set up: archives that your browser or file manager opens with Quilmera are "
         "saved in:\n/home/you/Chosen\nbut there is no archive manager to open them. Install one "
         "(such as file-roller, engrampa, ark or xarchiver) and Quilmera uses it.",
         kExclamation},
        {"no Navigator, the desktop cannot be set up", false, Result::kFailed,
         "The folder for saved archives is now:\n/home/you/Chosen\nbut Quilmera could not make "
         "itself the desktop's application for archives: its desktop entry quilmera.desktop is "
         "not installed",
         kExclamation},
        {"Navigator, the desktop cannot be set up", true, Result::kFailed,
         "Quilmera registered as a Netscape Navigator 2.0+ viewer.\n"
         "Quilmera will use the folder you specified next time your click on a Kestro file.\n"
         "Close all running instances of Navigator for changes to take affect.",
         kInformation},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        MemoryRegistry registry;
        ScriptedUi ui;
        FakeShell shell{ui};
        FakeDesktop desktop;
        desktop.result = row.result;
        Services sys{registry, shell, ui, CodePage(), &desktop};
        shell.AddFolder("C:\\Chosen");
        if (row.navigator) {
            HKEY key = nullptr;
            ASSERT_EQ(registry.RegCreateKeyA(HKEY_CURRENT_USER,
                                             "Software\\Netscape\\Netscape Navigator", &key),
                      ERROR_SUCCESS);
            registry.RegCloseKey(key);
        }
        ui.AnswerBrowse({"C:\\Chosen"});
        ui.ScriptDialogs({ScriptedUi::Press(IDC_BROWSE), ScriptedUi::Press(IDOK)});
        CHelperApp app;
        AfxWinMain(app, sys, "");

        EXPECT_EQ(desktop.setUps, 1);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, row.text);
        EXPECT_EQ(ui.boxes[0].type, row.type);
    }
}

// With no folder set, the dialog offers the desktop's default.
TEST(DesktopSetup, TheDialogOffersTheDesktopsDefaultFolder) {
    MemoryRegistry registry;
    ScriptedUi ui;
    FakeShell shell{ui};
    FakeDesktop desktop;
    Services sys{registry, shell, ui, CodePage(), &desktop};
    ui.ScriptDialogs({ScriptedUi::Press(IDCANCEL)});
    CHelperApp app;
    AfxWinMain(app, sys, "");
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0].textsAfterInit.at(IDC_FOLDER), "C:\\Downloads\\Archives");
    EXPECT_EQ(desktop.setUps, 0);
}

}  // namespace
