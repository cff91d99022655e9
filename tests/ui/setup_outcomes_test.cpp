// The setup mode's one message after Yes, for every way the registration can
// end: its text in full (spelling slips and all, as users have always seen
// it), its type, caption and owner, and the folder stored before it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/helper_app.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_shell.h"
#include "tests/support/faulty_registry.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

using Op = FaultyRegistry::Op;

// Keys the program writes, or that the tests create and read, written out in full.
constexpr const char* kNavigatorKey = "Software\\Netscape\\Netscape Navigator";
constexpr const char* kViewersKey = "Software\\Netscape\\Netscape Navigator\\Viewers";
constexpr const char* kSuffixesKey = "Software\\Netscape\\Netscape Navigator\\Suffixes";
constexpr const char* kSettingsKey = "Software\\Ostrella\\Quilmera\\Settings";

// The three texts, written out here rather than looked up.
const std::string k106 =
    "Quilmera registered as a Netscape Navigator 2.0+ viewer.\n"
    "Quilmera will use the folder you specified next time your click on a Kestro file.\n"
    "Close all running instances of Navigator for changes to take affect.";
// The texts are spelled out here, so that any change to a shown message fails a case.
const std::string k107 = "Netscape Navigator 2.0+ not installed. Please install it and try again.";
const std::string k108 = "Unable to install Quilmera as Navigator viewer.";

constexpr UINT kInformation = 0x00000040;  // MB_ICONINFORMATION
constexpr UINT kExclamation = 0x00000030;  // MB_ICONEXCLAMATION
constexpr UINT kOk = 0x00000000;           // MB_OK

// One registry call made to fail: the operation, the value or key it names, and the error code it
// returns.
struct Fault {
    Op op;
    std::string name;  // the value or key path whose call fails
    LONG code;
};

struct OutcomeCase {
    const char* name;
    bool navigator;             // Navigator's key is there
    std::vector<Fault> faults;  // calls made to fail
    std::string modulePath;     // the program's own path
    std::string caption;        // the application name it gives
    std::string text;           // the one message shown
    UINT type;                  // as the user interface receives it
    bool folderStored;          // LaunchDir written before the message
};

const std::string kProgram = "C:\\Program Files\\Quilmera\\Quilmera.exe";

// Lets the test framework print a case by its name instead of its raw bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// Every case starts with C:\Saved stored as LaunchDir. The program goes through the faulty
// registry, while the test reads the memory registry directly.
class SetupOutcome : public testing::TestWithParam<OutcomeCase> {
protected:
    // C:\Saved exists and is stored, so finding it afterwards shows that the chosen folder was not
    // stored.
    void SetUp() override {
        shell.AddFolder("C:\\Saved");
        HKEY key = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kSettingsKey, &key), ERROR_SUCCESS);
        const std::string folder = "C:\\Saved";
        memory.RegSetValueExA(key, "LaunchDir", 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(folder.c_str()),
                              static_cast<DWORD>(folder.size() + 1));
        memory.RegCloseKey(key);
    }

    // Reads a string value from memory, bypassing any faults. It gives nullopt when the key or the
    // value is missing.
    std::optional<std::string> Text(const char* path, const char* name) {
        HKEY key = nullptr;
        if (memory.RegOpenKeyA(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        char buffer[MAX_PATH] = {};
        DWORD size = sizeof buffer;
        const LONG status = memory.RegQueryValueExA(key, name, nullptr, nullptr,
                                                    reinterpret_cast<BYTE*>(buffer), &size);
        memory.RegCloseKey(key);
        return status == ERROR_SUCCESS ? std::optional<std::string>(buffer) : std::nullopt;
    }

    // Members are built in declaration order: the registry wraps memory, the shell uses ui, and
    // sys uses all of them.
    MemoryRegistry memory;
    FaultyRegistry registry{memory};
    ScriptedUi ui;
    FakeShell shell{ui};
    // No desktop is passed, so every case takes the Navigator road.
    Services sys{registry, shell, ui, CodePage()};
};

TEST_P(SetupOutcome, YesShowsOneMessageForTheRegistrationsResult) {
    const OutcomeCase& c = GetParam();
    shell.modulePath = c.modulePath;
    if (c.navigator) {
        HKEY key = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kNavigatorKey, &key), ERROR_SUCCESS);
        memory.RegCloseKey(key);
    }
    // Change the folder in the dialog, so that a store is seen as one.
    shell.AddFolder("C:\\Chosen");
    ui.AnswerBrowse({"C:\\Chosen"});
    // Faults are armed after the test has made Navigator's key, so only the program's own calls
    // fail.
    for (const Fault& fault : c.faults) {
        registry.FailName(fault.op, fault.name, fault.code);
    }
    ui.ScriptDialogs({ScriptedUi::Press(IDC_BROWSE), ScriptedUi::Press(IDOK)});
    CHelperApp app;
    AfxWinMain(app, sys, "");

    ASSERT_EQ(ui.dialogs.size(), 1u);
    // The dialog always closes with OK; the registration's result shows only in the message.
    EXPECT_EQ(ui.dialogs[0].result, IDOK);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(ui.boxes[0].type, c.type);
    EXPECT_EQ(ui.boxes[0].caption, c.caption);
    EXPECT_EQ(ui.boxes[0].owner, nullptr);  // the dialog has closed by then
    // The settings path uses the expected caption, so a renamed program's folder is looked for
    // under its own name, such as Software\Ostrella\Helper\Settings.
    const std::string settings = "Software\\Ostrella\\" + c.caption + "\\Settings";
    EXPECT_EQ(Text(settings.c_str(), "LaunchDir"), c.folderStored ? "C:\\Chosen" : "C:\\Saved");
    // Every key the program opened is closed again, on failing paths as well.
    EXPECT_EQ(registry.OpenKeys(), 0);
}

// Success is information alone; both failures are MB_OK with an exclamation. A missing Navigator
// still stores the folder first. The caption is the program's file name without folder or
// extension, so C:\Tools\Helper.exe gives "Helper". Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SetupOutcome,
    testing::Values(
        OutcomeCase{"Registered", true, {}, kProgram, "Quilmera", k106, kInformation, true},
        OutcomeCase{
            "NavigatorMissing", false, {}, kProgram, "Quilmera", k107, kOk | kExclamation, true},
        // Result 2, however it comes about, is message 108.
        OutcomeCase{"ViewersKeyCannotBeMade",
                    true,
                    {{Op::Create, kViewersKey, ERROR_ACCESS_DENIED}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"ViewerValueWriteFails",
                    true,
                    {{Op::Set, "application/x-gzip", ERROR_ACCESS_DENIED}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"TypeEntryWriteFails",
                    true,
                    {{Op::Set, "TYPE0", ERROR_DISK_FULL}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"TypeListLocked",
                    true,
                    {{Op::Query, "TYPE0", ERROR_SHARING_VIOLATION}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"SuffixesKeyCannotBeMade",
                    true,
                    {{Op::Create, kSuffixesKey, ERROR_ACCESS_DENIED}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"OwnTypeWriteFails",
                    true,
                    {{Op::Set, "application/x-kestro", ERROR_ACCESS_DENIED}},
                    kProgram,
                    "Quilmera",
                    k108,
                    kOk | kExclamation,
                    true},
        // The folder that cannot be stored is not reported; the outcome is.
        OutcomeCase{"FolderNotStoredYetRegistered",
                    true,
                    {{Op::Set, "LaunchDir", ERROR_ACCESS_DENIED}},
                    kProgram,
                    "Quilmera",
                    k106,
                    kInformation,
                    false},
        OutcomeCase{
            "FolderNotStoredNorRegistered",
            true,
            {{Op::Set, "LaunchDir", ERROR_ACCESS_DENIED}, {Op::Set, "TYPE0", ERROR_ACCESS_DENIED}},
            kProgram,
            "Quilmera",
            k108,
            kOk | kExclamation,
            false},
        // Another program name is the caption; the texts stay as they are.
        OutcomeCase{"RenamedProgramRegistered",
                    true,
                    {},
                    "C:\\Tools\\Helper.exe",
                    "Helper",
                    k106,
                    kInformation,
                    true},
        OutcomeCase{"RenamedProgramWithoutNavigator",
                    false,
                    {},
                    "C:\\Tools\\Helper.exe",
                    "Helper",
                    k107,
                    kOk | kExclamation,
                    true},
        OutcomeCase{"RenamedProgramFailing",
                    true,
                    {{Op::Set, "TYPE0", ERROR_ACCESS_DENIED}},
                    "C:\\Tools\\Helper.exe",
                    "Helper",
                    k108,
                    kOk | kExclamation,
                    true}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

}  // namespace
