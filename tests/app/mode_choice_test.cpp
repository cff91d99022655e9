// The mode choice of CHelperApp on texts next to "-uninstall": only the whole
// word, in any letter case, unregisters; every near miss is the path of a
// download; blanks between the program name and the word are the start-up
// cut's, not part of the text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/helper_app.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr const char* kViewersKey = "Software\\Netscape\\Netscape Navigator\\Viewers";
constexpr const char* kProgram = "C:\\Program Files\\Quilmera\\Quilmera.exe";

// The fake shell, noting every text the program asks to make a full path of:
// the first thing a download hand-off does with its command-line text.
class RecordingShell : public FakeShell {
public:
    using FakeShell::FakeShell;
    DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer,
                           char** filePart) override {
        fullPathsAsked.emplace_back(fileName);
        return FakeShell::GetFullPathNameA(fileName, bufferLength, buffer, filePart);
    }
    std::vector<std::string> fullPathsAsked;
};

enum class Mode { Setup, Unregister, Download };

struct ModeCase {
    const char* name;
    std::string processCommandLine;  // as the system hands it to the run time
    Mode mode;
    std::string text;  // the command-line text the mode receives (download)
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class ModeChoice : public testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override {
        shell.modulePath = kProgram;
        shell.AddFolder("C:\\Download");
        // Quilmera registered with Navigator, as a setup would have left it.
        HKEY viewers = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kViewersKey, &viewers), ERROR_SUCCESS);
        SetText(viewers, "application/x-kestro", kProgram);
        SetText(viewers, "application/zip", kProgram);
        SetText(viewers, "TYPE0", "text/plain");
        SetText(viewers, "TYPE1", "application/zip");
        SetText(viewers, "TYPE2", "application/x-kestro");
        memory.RegCloseKey(viewers);
    }

    void SetText(HKEY key, const char* name, const std::string& text) {
        ASSERT_EQ(
            memory.RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
    }

    bool HasViewerValue(const char* name) {
        HKEY viewers = nullptr;
        if (memory.RegOpenKeyA(HKEY_CURRENT_USER, kViewersKey, &viewers) != ERROR_SUCCESS) {
            return false;
        }
        const LONG status =
            memory.RegQueryValueExA(viewers, name, nullptr, nullptr, nullptr, nullptr);
        memory.RegCloseKey(viewers);
        return status == ERROR_SUCCESS;
    }

    MemoryRegistry memory;
    ScriptedUi ui;
    RecordingShell shell{ui};
    Services sys{memory, shell, ui, CodePage()};
};

TEST_P(ModeChoice, OnlyTheWholeWordInAnyCaseUnregisters) {
    const ModeCase& c = GetParam();
    // Whatever dialog the setup mode opens is closed with No.
    ui.ScriptDialogs({ScriptedUi::Press(IDCANCEL)});
    CHelperApp app;
    AfxWinMain(app, sys, CutProgramName(c.processCommandLine, CodePage()).c_str());

    switch (c.mode) {
        case Mode::Setup:
            EXPECT_EQ(ui.dialogs.size(), 1u);
            EXPECT_TRUE(shell.fullPathsAsked.empty());
            EXPECT_TRUE(HasViewerValue("application/x-kestro"));
            break;
        case Mode::Unregister:
            // Silent: no dialog, no message, no path looked at.
            EXPECT_TRUE(ui.dialogs.empty());
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_TRUE(shell.fullPathsAsked.empty());
            EXPECT_TRUE(shell.moves.empty());
            EXPECT_FALSE(HasViewerValue("application/x-kestro"));
            EXPECT_FALSE(HasViewerValue("application/zip"));
            EXPECT_TRUE(HasViewerValue("TYPE0"));
            EXPECT_FALSE(HasViewerValue("TYPE1"));
            break;
        case Mode::Download:
            // The whole text, blanks and all, is the archive's path.
            EXPECT_TRUE(ui.dialogs.empty());
            ASSERT_FALSE(shell.fullPathsAsked.empty());
            EXPECT_EQ(shell.fullPathsAsked.front(), c.text);
            // The registration is untouched.
            EXPECT_TRUE(HasViewerValue("application/x-kestro"));
            EXPECT_TRUE(HasViewerValue("application/zip"));
            EXPECT_TRUE(HasViewerValue("TYPE1"));
            EXPECT_TRUE(HasViewerValue("TYPE2"));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ModeChoice,
    testing::Values(
        ModeCase{"NoText", "Quilmera", Mode::Setup, ""},
        ModeCase{"OnlyBlanks", "Quilmera \t ", Mode::Setup, ""},
        ModeCase{"Exact", "Quilmera -uninstall", Mode::Unregister, ""},
        ModeCase{"Capitalised", "Quilmera -Uninstall", Mode::Unregister, ""},
        ModeCase{"Capitals", "Quilmera -UNINSTALL", Mode::Unregister, ""},
        ModeCase{"MixedCase", "Quilmera -uNiNsTaLl", Mode::Unregister, ""},
        // The cut takes the blanks and tabs after the program name away.
        ModeCase{"TwoBlanksBefore", "Quilmera  -uninstall", Mode::Unregister, ""},
        ModeCase{"TabBefore", "Quilmera\t-uninstall", Mode::Unregister, ""},
        ModeCase{"BlankAndTabBefore", "Quilmera \t-uninstall", Mode::Unregister, ""},
        ModeCase{"QuotedProgramWithBlanks",
                 "\"C:\\Program Files\\Quilmera\\Quilmera.exe\" -uninstall", Mode::Unregister, ""},
        // Near misses: each is a path.
        ModeCase{"TrailingBlank", "Quilmera -uninstall ", Mode::Download, "-uninstall "},
        ModeCase{"TrailingTab", "Quilmera -uninstall\t", Mode::Download, "-uninstall\t"},
        ModeCase{"BlankAndMore", "Quilmera -uninstall x", Mode::Download, "-uninstall x"},
        ModeCase{"LettersAfter", "Quilmera -uninstallx", Mode::Download, "-uninstallx"},
        ModeCase{"OneLetterShort", "Quilmera -uninstal", Mode::Download, "-uninstal"},
        ModeCase{"Slash", "Quilmera /uninstall", Mode::Download, "/uninstall"},
        ModeCase{"NoHyphen", "Quilmera uninstall", Mode::Download, "uninstall"},
        ModeCase{"TwoHyphens", "Quilmera --uninstall", Mode::Download, "--uninstall"},
        ModeCase{"Quoted", "Quilmera \"-uninstall\"", Mode::Download, "\"-uninstall\""},
        ModeCase{"Underscore", "Quilmera _uninstall", Mode::Download, "_uninstall"},
        // Only A-Z fold: 0xDD (a capital I with a dot in ISO 8859-9) is no "i",
        // and a carriage return at the end is not trimmed.
        ModeCase{"DottedCapitalI", "Quilmera -UN\xDDNSTALL", Mode::Download, "-UN\xDDNSTALL"},
        ModeCase{"CarriageReturnAfter", "Quilmera -uninstall\r", Mode::Download, "-uninstall\r"}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

}  // namespace
