// The record CFolderPicker hands the shell's folder dialog, as the shell
// receives it: owner, root, display-name buffer, title, flags 9
// (BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS), and the callback that opens
// the dialog at the initial folder, with what that callback sends back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/afx.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"
#include "ui/folder_picker.h"

namespace {

constexpr UINT kFlags = 0x0001 | 0x0008;      // BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS
constexpr UINT kInitialized = 1;              // BFFM_INITIALIZED
constexpr UINT kSelectionChanged = 2;         // BFFM_SELCHANGED
constexpr UINT kSetSelection = 0x0400 + 102;  // BFFM_SETSELECTIONA
const HWND kDialog = reinterpret_cast<HWND>(std::uintptr_t{0xD1A});

// What the shell found in the record, copied while the call was on.
struct Received {
    HWND owner = nullptr;
    bool hasRoot = false;
    bool hasDisplayBuffer = false;
    std::string title;
    UINT flags = 0;
    bool hasCallback = false;
    std::optional<std::string> data;  // lParam as text, when not 0
    int initializedResult = -1;       // the callback's answer to BFFM_INITIALIZED
    int selectionChangedResult = -1;  // and to BFFM_SELCHANGED
};

struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
    std::string path;
};

// The fake shell, keeping each record, calling the callback the way the
// shell does (and once more with a message the picker has no use for), and
// then giving a display name that fills the 260-byte buffer.
class RecordingShell : public FakeShell {
public:
    using FakeShell::FakeShell;

    LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) override {
        Received r;
        r.owner = info->hwndOwner;
        r.hasRoot = info->pidlRoot != nullptr;
        r.hasDisplayBuffer = info->pszDisplayName != nullptr;
        r.title = info->lpszTitle != nullptr ? info->lpszTitle : "(none)";
        r.flags = info->ulFlags;
        r.hasCallback = info->lpfn != nullptr;
        if (info->lParam != 0) {
            r.data = reinterpret_cast<const char*>(info->lParam);
        }
        if (info->lpfn != nullptr) {
            inCallback_ = true;
            r.initializedResult = info->lpfn(kDialog, kInitialized, 0, info->lParam);
            r.selectionChangedResult = info->lpfn(kDialog, kSelectionChanged, 0, info->lParam);
            inCallback_ = false;
        }
        received.push_back(r);
        // The fake's own dialog, which calls the callback again for the
        // initial folder it hands the user interface.
        LPITEMIDLIST chosen = FakeShell::SHBrowseForFolderA(info);
        if (chosen != nullptr && info->pszDisplayName != nullptr) {
            std::memset(info->pszDisplayName, 'n', MAX_PATH - 1);
            info->pszDisplayName[MAX_PATH - 1] = '\0';
        }
        return chosen;
    }

    LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (inCallback_) {
            sent.push_back(Sent{window, message, wParam,
                                lParam != 0 ? reinterpret_cast<const char*>(lParam) : ""});
            return 1;
        }
        return FakeShell::SendMessageA(window, message, wParam, lParam);
    }

    std::vector<Received> received;
    std::vector<Sent> sent;

private:
    bool inCallback_ = false;
};

class PickerApp : public CWinApp {
public:
    std::function<void()> body;
    BOOL InitInstance() override {
        body();
        return FALSE;
    }
};

struct RecordCase {
    const char* name;
    const char* title;
    const char* initialFolder;     // as the caller gives it
    std::uintptr_t owner;          // 0: none
    std::string currentDirectory;  // the process's, for a folder not kept
    std::optional<std::string> answer;
    std::string startsAt;  // the initial folder after the constructor; "" none
    int result;
};

void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << c.name;
}

class FolderPickerRecord : public testing::TestWithParam<RecordCase> {
protected:
    MemoryRegistry registry;
    ScriptedUi ui;
    RecordingShell shell{ui};
    Services sys{registry, shell, ui, CodePage()};
};

TEST_P(FolderPickerRecord, TheShellReceivesOwnerTitleFlagsAndCallback) {
    const RecordCase& c = GetParam();
    shell.AddFolder("C:\\Saved");
    shell.AddFolder("C:\\Hidden", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    shell.currentDirectory = c.currentDirectory;
    ui.AnswerBrowse({c.answer});
    CWnd owner;
    owner.m_hWnd = reinterpret_cast<HWND>(c.owner);

    int result = 0;
    CString path = "unchanged";
    CString displayName;
    PickerApp app;
    app.body = [&] {
        CFolderPicker picker(c.title, c.initialFolder, c.owner != 0 ? &owner : nullptr);
        result = picker.Run();
        if (result == IDOK) {
            path = picker.GetPath();
        }
        displayName = picker.GetDisplayName();
    };
    AfxWinMain(app, sys, "");

    ASSERT_EQ(shell.received.size(), 1u);
    const Received& r = shell.received[0];
    EXPECT_EQ(r.owner, reinterpret_cast<HWND>(c.owner));
    EXPECT_FALSE(r.hasRoot);  // the whole namespace, from the desktop
    EXPECT_TRUE(r.hasDisplayBuffer);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.flags, kFlags);

    if (c.startsAt.empty()) {
        // Nowhere to start: no callback, no data.
        EXPECT_FALSE(r.hasCallback);
        EXPECT_FALSE(r.data.has_value());
        EXPECT_TRUE(shell.sent.empty());
    } else {
        EXPECT_TRUE(r.hasCallback);
        EXPECT_EQ(r.data, c.startsAt);
        EXPECT_EQ(r.initializedResult, 0);
        EXPECT_EQ(r.selectionChangedResult, 0);
        // Only BFFM_INITIALIZED is answered: one selection, by path.
        ASSERT_EQ(shell.sent.size(), 1u);
        EXPECT_EQ(shell.sent[0].window, kDialog);
        EXPECT_EQ(shell.sent[0].message, kSetSelection);
        EXPECT_EQ(shell.sent[0].wParam, static_cast<WPARAM>(1));
        EXPECT_EQ(shell.sent[0].path, c.startsAt);
    }
    ASSERT_EQ(ui.browses.size(), 1u);
    EXPECT_EQ(ui.browses[0].initialFolder, c.startsAt);

    EXPECT_EQ(result, c.result);
    if (c.result == IDOK) {
        EXPECT_EQ(path, *c.answer);
        // The buffer held 259 characters and the terminator.
        EXPECT_EQ(displayName, std::string(MAX_PATH - 1, 'n'));
    } else {
        EXPECT_EQ(path, "unchanged");
        EXPECT_EQ(displayName, "");
    }
    EXPECT_EQ(shell.idListsFreed, shell.idListsMade);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, FolderPickerRecord,
    testing::Values(
        // The two callers: the setup dialog's Browse button, and the hand-off
        // asking for another folder.
        RecordCase{"SetupDialogBrowse", "Move file to folder:", "C:\\Saved", 0x5E7, "C:\\",
                   "C:\\Chosen", "C:\\Saved", IDOK},
        RecordCase{"RelocationAsksAgain", "Move file to folder:", "C:\\Saved", 0, "C:\\",
                   "C:\\Chosen", "C:\\Saved", IDOK},
        RecordCase{"Cancelled", "Move file to folder:", "C:\\Saved", 0x5E7, "C:\\", std::nullopt,
                   "C:\\Saved", IDCANCEL},
        // A folder that is not kept: the dialog starts at the current one.
        RecordCase{"MissingFolder", "Move file to folder:", "C:\\Gone", 0, "C:\\Work", "C:\\Chosen",
                   "C:\\Work", IDOK},
        RecordCase{"HiddenFolder", "Move file to folder:", "C:\\Hidden", 0x5E7, "C:\\Work",
                   std::nullopt, "C:\\Work", IDCANCEL},
        RecordCase{"NoFolderAtAll", "Move file to folder:", "", 0, "", "C:\\Chosen", "", IDOK},
        // The title is the caller's, whatever it says.
        RecordCase{"AnotherTitle", "Pick a folder", "C:\\Saved", 0, "C:\\", "C:\\Chosen",
                   "C:\\Saved", IDOK}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

}  // namespace
