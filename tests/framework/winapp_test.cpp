/*
 * Runs a test application through AfxWinMain against an in-memory registry wrapped in a
 * fault-injecting one, a scripted UI and a fake shell. The tests check what start-up derives from
 * the module path, the error mode it sets, its exit status, profile string reads and writes, and
 * message box flags and answers. Each test gives ProbeApp a body that runs inside InitInstance,
 * after the framework has set itself up. The fixture helpers read and write the settings key
 * straight through the memory registry, not the wrapper, so the wrapper's counts and faults see
 * only the framework's calls.
 */
#include <gtest/gtest.h>

#include <functional>

#include "framework/afx.h"
#include "resources/resource_ids.h"
#include "tests/support/fake_shell.h"
#include "tests/support/faulty_registry.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

// An application whose InitInstance runs whatever the test asks of it.
class ProbeApp : public CWinApp {
public:
    std::function<void(ProbeApp&)> body;
    BOOL InitInstance() override {
        if (body) {
            body(*this);
        }
        // Returning FALSE ends start-up right after the body, and
        // ExitStatusIsZeroWithoutAMessagePump expects AfxWinMain to return 0 in this case.
        return FALSE;
    }
};

class WinAppTest : public testing::Test {
protected:
    // text becomes the application's command line, which NamesComeFromTheProgramPath checks
    // through m_lpCmdLine.
    int Run(ProbeApp& app, const char* text = "") { return AfxWinMain(app, sys, text); }

    // Reads a value of the settings key straight from the registry.
    bool ReadSetting(const char* appName, const char* name, DWORD* type, std::string* data) {
        // appName is the application name the framework takes from the module path: for
        // C:\Tools\Renamed.exe the value is looked for under Renamed.
        const std::string path = std::string("Software\\Ostrella\\") + appName + "\\Settings";
        HKEY key = nullptr;
        if (memory.RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS) {
            return false;
        }
        BYTE buffer[512] = {};
        DWORD size = sizeof buffer;
        const LONG status = memory.RegQueryValueExA(key, name, nullptr, type, buffer, &size);
        memory.RegCloseKey(key);
        // size is what the query reported, so data keeps the stored bytes with any terminator,
        // which the write test compares exactly.
        data->assign(reinterpret_cast<const char*>(buffer), size);
        return status == ERROR_SUCCESS;
    }

    void StoreSetting(DWORD type, const std::string& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings",
                                       &key),
                  ERROR_SUCCESS);
        // The bytes are stored as given, with no terminator added, so cases can store a value with
        // a trailing NUL, without one, or with one inside.
        memory.RegSetValueExA(key, "LaunchDir", 0, type,
                              reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
        memory.RegCloseKey(key);
    }

    // Reads LaunchDir through a fresh application run; C:\Download is what the framework should
    // give when it finds no usable value.
    CString ReadLaunchDir() {
        ProbeApp app;
        CString read;
        app.body = [&](ProbeApp& self) {
            self.SetRegistryKey("Ostrella");
            read = self.GetProfileString("Settings", "LaunchDir", "C:\\Download");
        };
        Run(app);
        return read;
    }

    // Members are built in this order, and each of registry, shell and sys is made from those
    // above it; sys hands the faulty wrapper to the framework.
    MemoryRegistry memory;
    FaultyRegistry registry{memory};
    ScriptedUi ui;
    FakeShell shell{ui};
    Services sys{registry, shell, ui, CodePage()};
};

TEST_F(WinAppTest, NamesComeFromTheProgramPath) {
    struct Case {
        const char* modulePath;
        const char* exeName;
        const char* helpPath;
    };
    // Only the last extension of the file name is dropped, so Other.v2.exe gives Other.v2, and a
    // name without one stays whole. The help path swaps that extension for .HLP or appends it, and
    // Q:Helper.exe has a drive but no backslash.
    const Case cases[] = {
        {"C:\\Program Files\\Quilmera\\Quilmera.exe", "Quilmera",
         "C:\\Program Files\\Quilmera\\Quilmera.HLP"},
        {"Z:\\usr\\local\\bin\\Quilmera", "Quilmera", "Z:\\usr\\local\\bin\\Quilmera.HLP"},
        // A dot in a folder name is no extension.
        {"Z:\\home\\me\\.local\\bin\\Quilmera", "Quilmera",
         "Z:\\home\\me\\.local\\bin\\Quilmera.HLP"},
        {"C:\\Tools\\Other.v2.exe", "Other.v2", "C:\\Tools\\Other.v2.HLP"},
        {"Q:Helper.exe", "Helper", "Q:Helper.HLP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modulePath);
        shell.modulePath = c.modulePath;
        ProbeApp app;
        Run(app, "text");
        EXPECT_EQ(app.m_pszExeName, c.exeName);
        EXPECT_EQ(app.m_pszAppName, c.exeName);
        EXPECT_EQ(app.m_pszHelpFilePath, c.helpPath);
        EXPECT_EQ(app.m_lpCmdLine, "text");
        EXPECT_EQ(app.m_pszProfileName, std::string(c.exeName) + ".INI");
    }
}

TEST_F(WinAppTest, StartUpTurnsOffTheSystemErrorBoxesAndKeepsTheOldMode) {
    // A bit already set must survive: the expected mode is the old one ORed with the two new
    // flags.
    shell.errorMode = 0x0004;
    ProbeApp app;
    Run(app);
    EXPECT_EQ(shell.errorMode, 0x0004u | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

TEST_F(WinAppTest, ExitStatusIsZeroWithoutAMessagePump) {
    ProbeApp app;
    EXPECT_EQ(Run(app, "-uninstall"), 0);
}

// A read only reads: the default comes without the settings key being made,
// so that a run which only reads never needs the registry's write lock.
TEST_F(WinAppTest, ReadingMakesNoKeyAndGivesTheDefault) {
    EXPECT_EQ(ReadLaunchDir(), "C:\\Download");
    HKEY key = nullptr;
    EXPECT_EQ(memory.RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Ostrella", &key),
              ERROR_FILE_NOT_FOUND);
    // No key is created through the framework's registry, and an OpenKeys of 0 means every key it
    // opened was closed again.
    EXPECT_EQ(registry.Calls(FaultyRegistry::Op::Create), 0);
    EXPECT_EQ(registry.OpenKeys(), 0);
}

TEST_F(WinAppTest, StoredValueIsReadAsTextUpToItsFirstNul) {
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* expected;
    };
    // The value's type is ignored, and the text ends at the first NUL or at the stored size. The
    // 1000-byte case checks that a value larger than a small fixed buffer is read whole.
    const Case cases[] = {
        {"plain", REG_SZ, std::string("D:\\Archives\0", 12), "D:\\Archives"},
        {"empty stays empty", REG_SZ, std::string("\0", 1), ""},
        {"no terminator stored", REG_SZ, "E:\\x", "E:\\x"},
        {"any type is text", REG_EXPAND_SZ, std::string("%TEMP%\0", 7), "%TEMP%"},
        {"cut at inner nul", REG_BINARY, std::string("F:\\a\0junk", 9), "F:\\a"},
        {"long value", REG_SZ, std::string(1000, 'x') + '\0', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreSetting(c.type, c.bytes);
        // nullptr marks the long case, whose expected text is built here rather than in the table.
        const CString expected = c.expected != nullptr ? c.expected : std::string(1000, 'x');
        EXPECT_EQ(ReadLaunchDir(), expected);
    }
}

TEST_F(WinAppTest, AnyFailureOnTheWayGivesTheDefault) {
    StoreSetting(REG_SZ, std::string("D:\\Archives\0", 12));
    // Each fault hits one step of the read: the first open, the first query for the size, or the
    // second query for the text.
    const struct {
        FaultyRegistry::Op op;
        int nth;
    } faults[] = {
        {FaultyRegistry::Op::Open, 1},   // the settings key
        {FaultyRegistry::Op::Query, 1},  // the size
        {FaultyRegistry::Op::Query, 2},  // the text
    };
    for (const auto& fault : faults) {
        // A fresh wrapper for each fault restarts the call counts that nth refers to. failing
        // replaces the fixture's services for this run only.
        FaultyRegistry faulty(memory);
        faulty.FailNth(fault.op, fault.nth);
        Services failing{faulty, shell, ui, CodePage()};
        ProbeApp app;
        CString read;
        app.body = [&](ProbeApp& self) {
            self.SetRegistryKey("Ostrella");
            read = self.GetProfileString("Settings", "LaunchDir", "C:\\Download");
        };
        AfxWinMain(app, failing, "");
        EXPECT_EQ(read, "C:\\Download");
        // Even after a failed step, any key that was opened must have been closed.
        EXPECT_EQ(faulty.OpenKeys(), 0);
    }
}

TEST_F(WinAppTest, WritingStoresTextWithItsTerminatorUnderTheApplicationName) {
    // With this module path, the key has to be made under the name Renamed, taken from the module,
    // and not under a fixed name.
    shell.modulePath = "C:\\Tools\\Renamed.exe";
    ProbeApp app;
    app.body = [](ProbeApp& self) {
        self.SetRegistryKey("Ostrella");
        EXPECT_TRUE(self.WriteProfileString("Settings", "LaunchDir", "D:\\Saved Archives"));
    };
    Run(app);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadSetting("Renamed", "LaunchDir", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    // 18 bytes: the 17 characters of the path plus the terminating NUL.
    EXPECT_EQ(data, std::string("D:\\Saved Archives\0", 18));
    EXPECT_EQ(registry.OpenKeys(), 0);
}

TEST_F(WinAppTest, WriteFailureIsReported) {
    // Only the Set of this value name fails, so WriteProfileString must return FALSE and still
    // close its key.
    registry.FailName(FaultyRegistry::Op::Set, "LaunchDir");
    ProbeApp app;
    app.body = [](ProbeApp& self) {
        self.SetRegistryKey("Ostrella");
        EXPECT_FALSE(self.WriteProfileString("Settings", "LaunchDir", "D:\\x"));
    };
    Run(app);
    EXPECT_EQ(registry.OpenKeys(), 0);
}

TEST_F(WinAppTest, MessageBoxTakesCaptionOwnerAndIconByTheFrameworkRules) {
    struct Case {
        UINT type;
        UINT shown;
    };
    // An exclamation icon is added only to OK, OK/Cancel, Yes/No and Yes/No/Cancel boxes that have
    // no icon. Retry/Cancel and Abort/Retry/Ignore boxes get none, and an icon that is given is
    // kept.
    const Case cases[] = {
        {MB_OK, MB_OK | MB_ICONEXCLAMATION},
        {MB_OKCANCEL, MB_OKCANCEL | MB_ICONEXCLAMATION},
        {MB_YESNO, MB_YESNO | MB_ICONEXCLAMATION},
        {MB_YESNOCANCEL, MB_YESNOCANCEL | MB_ICONEXCLAMATION},
        {MB_RETRYCANCEL, MB_RETRYCANCEL},
        {MB_ABORTRETRYIGNORE, MB_ABORTRETRYIGNORE},
        {MB_ICONINFORMATION, MB_ICONINFORMATION},
        {MB_YESNO | MB_ICONQUESTION, MB_YESNO | MB_ICONQUESTION},
    };
    HWND const window = reinterpret_cast<HWND>(std::intptr_t{0x77});
    // Each box's owner is expected to be this active window, and its caption the application name.
    ui.SetActiveWindow(window);
    ProbeApp app;
    app.body = [&](ProbeApp&) {
        for (const Case& c : cases) {
            AfxMessageBox(IDS_SAME_PATH, c.type);
        }
    };
    Run(app);
    ASSERT_EQ(ui.boxes.size(), std::size(cases));
    for (std::size_t i = 0; i < ui.boxes.size(); ++i) {
        EXPECT_EQ(ui.boxes[i].type, cases[i].shown) << i;
        EXPECT_EQ(ui.boxes[i].caption, "Quilmera");
        EXPECT_EQ(ui.boxes[i].owner, window);
        EXPECT_EQ(ui.boxes[i].text, "Source and target paths are the same. Pick another one?");
    }
}

TEST_F(WinAppTest, OnlyYesCountsAsYes) {
    // Only the first box has a scripted answer, so the second gets the fallback answer.
    ui.AnswerBoxes({IDYES});
    ProbeApp app;
    int first = 0;
    int second = 0;
    app.body = [&](ProbeApp&) {
        first = AfxMessageBox(IDS_SAME_PATH, MB_YESNO);
        second = AfxMessageBox(IDS_SAME_PATH, MB_YESNO);
    };
    Run(app);
    EXPECT_EQ(first, IDYES);
    EXPECT_EQ(second, IDNO);  // unscripted: the safe answer
}

}  // namespace
