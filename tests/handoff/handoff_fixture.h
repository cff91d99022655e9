// The download hand-off against the fakes: an in-memory registry, a shell
// over an in-memory file system and scripted answers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/helper_app.h"
#include "framework/afx.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

// An application started the way the program starts, whose InitInstance runs
// the test's body instead of a mode.
class ProbeApp : public CWinApp {
public:
    std::function<void(CWinApp&)> body;
    BOOL InitInstance() override {
        SetRegistryKey("Ostrella");
        if (body) {
            body(*this);
        }
        return FALSE;
    }
};

// One machine's worth of fakes, with the program's keys at hand. A table of
// cases builds one for each case.
struct HandoffWorld {
    static constexpr const char* kUrlKey =
        "Software\\Netscape\\Netscape Navigator\\Temporary File URL Resolution";
    static constexpr const char* kSettingsKey = "Software\\Ostrella\\Quilmera\\Settings";
    static constexpr const char* kArchiverKey = "Kestro\\Shell\\Open\\Command";

    HandoffWorld() {
        shell.AddFolder("C:\\Temp");
        shell.AddFolder("C:\\Kestro");
        RegisterArchiver("C:\\KESTRO\\KESTRO32.EXE \"%1\"");
    }

    // The whole program in download mode, with text as its command line.
    // Returns its exit status.
    int RunProgram(const std::string& text) {
        CHelperApp app;
        return AfxWinMain(app, sys, text.c_str());
    }

    // body inside a started application (services, names, settings key).
    void InApp(const std::function<void(CWinApp&)>& body) {
        ProbeApp app;
        app.body = body;
        AfxWinMain(app, sys, "");
    }

    static void SetValueIn(RegistryStore& registry, HKEY root, const char* path, const char* name,
                           DWORD type, const std::string& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(registry.RegCreateKeyA(root, path, &key), ERROR_SUCCESS);
        ASSERT_EQ(
            registry.RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
        registry.RegCloseKey(key);
    }

    void SetValue(HKEY root, const char* path, const char* name, DWORD type,
                  const std::string& bytes) {
        SetValueIn(registry, root, path, name, type, bytes);
    }

    // A URL record as Navigator writes it: REG_SZ with its terminator.
    void RecordUrl(const std::string& fullPath, const std::string& url) {
        SetValue(HKEY_CURRENT_USER, kUrlKey, fullPath.c_str(), REG_SZ,
                 std::string(url.c_str(), url.size() + 1));
    }

    void RegisterArchiver(const std::string& command) {
        SetValue(HKEY_CLASSES_ROOT, kArchiverKey, nullptr, REG_SZ,
                 std::string(command.c_str(), command.size() + 1));
    }

    void SetLaunchDir(const std::string& folder) {
        SetValue(HKEY_CURRENT_USER, kSettingsKey, "LaunchDir", REG_SZ,
                 std::string(folder.c_str(), folder.size() + 1));
    }

    // The stored LaunchDir, or "(none)".
    std::string LaunchDir() {
        HKEY key = nullptr;
        if (registry.RegOpenKeyA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS) {
            return "(none)";
        }
        char buffer[1024] = {};
        DWORD size = sizeof buffer - 1;
        DWORD type = REG_NONE;
        const LONG status = registry.RegQueryValueExA(key, "LaunchDir", nullptr, &type,
                                                      reinterpret_cast<BYTE*>(buffer), &size);
        registry.RegCloseKey(key);
        return status == ERROR_SUCCESS ? std::string(buffer) : "(none)";
    }

    // The ids of the message boxes shown, told by how their texts begin
    // (written out here, not looked up in the program's string table); 0
    // for a box that is none of these.
    std::vector<unsigned> BoxIds() const {
        static const std::pair<unsigned, const char*> kOpenings[] = {
            {105, "Unable to launch Kestro. Please check that it is installed properly."},
            {110, "Cannot create the folder you requested.  Please use the Browse button"},
            {111, "Source and target paths are the same. Pick another one?"},
            {121, "The folder and the file name together make a path that is too long, so"},
            {122, "The path of the downloaded file is too long. The file was left where"},
            {123, "The archive was not saved, because there is no folder for saved archives"},
            {124, "There is no file to save at:\n"},
            {125, "Only a file can be saved, and this is a folder, a link or a device."},
            {126, "The archive could not be moved into the folder for saved archives, so it"},
            {127, "Every name the archive could have in the folder for saved archives is taken"},
            {128, "The folder for saved archives could not be read from the registry, so the"},
            {129, "The archive was not saved by this run: while it was being moved, another"},
            {130, "The folder cannot hold saved archives, because Windows does not allow its"},
        };
        std::vector<unsigned> ids;
        for (const ScriptedUi::Box& box : ui.boxes) {
            unsigned id = 0;
            for (const auto& [candidate, opening] : kOpenings) {
                if (box.text.rfind(opening, 0) == 0) {
                    id = candidate;
                }
            }
            ids.push_back(id);
        }
        return ids;
    }

    // Whether the last box shown names path on a line of its own, as the
    // messages that tell where a file was left do.
    bool LastBoxNames(const std::string& path) const {
        if (ui.boxes.empty()) {
            return false;
        }
        const std::string& text = ui.boxes.back().text;
        const std::size_t at = text.find("\n" + path);
        const std::size_t end = at + 1 + path.size();
        return at != std::string::npos && (end == text.size() || text[end] == '\n');
    }

    MemoryRegistry registry;
    ScriptedUi ui;
    FakeShell shell{ui};
    Services sys{registry, shell, ui, CodePage()};
};

class HandoffTest : public testing::Test, public HandoffWorld {};
