// GetProfileString when another instance rewrites the value between the
// query of its size and the read of its data (a hand-off writes LaunchDir
// whenever the user picks another folder). The text read is then the value
// as it was or as it became, whole: never cut short, never with stale bytes
// after it, and never the default while a value is there to be read.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "framework/afx.h"
#include "tests/support/fake_shell.h"
#include "tests/support/memory_hive.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr const char* kSettingsKey = "Software\\Ostrella\\Quilmera\\Settings";

// A stored value: its type and bytes, or none.
struct Stored {
    DWORD type;
    std::string bytes;
};

Stored Sz(const std::string& text) {
    return {REG_SZ, std::string(text.c_str(), text.size() + 1)};
}

// Passes every call to a memory registry; after the nth size query of
// LaunchDir (a query without a data buffer) the value is rewritten, as if
// another instance wrote it at that moment.
class RacingRegistry : public RegistryStore {
public:
    MemoryRegistry memory;
    // Size query number (from 1) -> what the value becomes right after it.
    std::map<int, std::optional<Stored>> changes;
    // From this size query on, every one is followed by a longer value.
    int growForeverFrom = 0;
    int sizeQueries = 0;

    void Store(const std::optional<Stored>& value) {
        HKEY key = nullptr;
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, kSettingsKey, &key), ERROR_SUCCESS);
        if (value) {
            memory.RegSetValueExA(key, "LaunchDir", 0, value->type,
                                  reinterpret_cast<const BYTE*>(value->bytes.data()),
                                  static_cast<DWORD>(value->bytes.size()));
        } else {
            memory.RegDeleteValueA(key, "LaunchDir");
        }
        memory.RegCloseKey(key);
    }

    LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                          DWORD* dataSize) override {
        const LONG status = memory.RegQueryValueExA(key, valueName, reserved, type, data, dataSize);
        if (data == nullptr && valueName != nullptr && std::string(valueName) == "LaunchDir") {
            ++sizeQueries;
            if (const auto change = changes.find(sizeQueries); change != changes.end()) {
                Store(change->second);
            } else if (growForeverFrom != 0 && sizeQueries >= growForeverFrom) {
                Store(Sz("G:\\" + std::string(static_cast<std::size_t>(sizeQueries) * 10, 'g')));
            }
        }
        return status;
    }

    LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM desired,
                       HKEY* result) override {
        return memory.RegOpenKeyExA(key, subKey, options, desired, result);
    }
    LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* className,
                         DWORD options, REGSAM desired, const void* security, HKEY* result,
                         DWORD* disposition) override {
        return memory.RegCreateKeyExA(key, subKey, reserved, className, options, desired, security,
                                      result, disposition);
    }
    LONG RegSetValueExA(HKEY key, const char* valueName, DWORD reserved, DWORD type,
                        const BYTE* data, DWORD dataSize) override {
        return memory.RegSetValueExA(key, valueName, reserved, type, data, dataSize);
    }
    LONG RegDeleteValueA(HKEY key, const char* valueName) override {
        return memory.RegDeleteValueA(key, valueName);
    }
    LONG RegDeleteKeyA(HKEY key, const char* subKey) override {
        return memory.RegDeleteKeyA(key, subKey);
    }
    LONG RegDeleteTreeA(HKEY key, const char* subKey) override {
        return memory.RegDeleteTreeA(key, subKey);
    }
    LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved,
                       char* className, DWORD* classLength, FILETIME* lastWriteTime) override {
        return memory.RegEnumKeyExA(key, index, name, nameLength, reserved, className, classLength,
                                    lastWriteTime);
    }
    LONG RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength,
                       DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) override {
        return memory.RegEnumValueA(key, index, valueName, valueNameLength, reserved, type, data,
                                    dataSize);
    }
    LONG RegCloseKey(HKEY key) override { return memory.RegCloseKey(key); }
};

class ReadingApp : public CWinApp {
public:
    CString read;
    BOOL InitInstance() override {
        SetRegistryKey("Ostrella");
        read = GetProfileString("Settings", "LaunchDir", "C:\\Download");
        return FALSE;
    }
};

struct RaceCase {
    const char* name;
    std::optional<Stored> before;
    std::map<int, std::optional<Stored>> changes;
    std::string expected;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileRace : public testing::TestWithParam<RaceCase> {
protected:
    CString Read() {
        ReadingApp app;
        AfxWinMain(app, sys, "");
        return app.read;
    }

    RacingRegistry registry;
    ScriptedUi ui;
    FakeShell shell{ui};
    Services sys{registry, shell, ui, CodePage()};
};

TEST_P(ProfileRace, GivesTheValueAsItWasOrAsItBecameWhole) {
    const RaceCase& c = GetParam();
    registry.Store(c.before);
    registry.changes = c.changes;
    EXPECT_EQ(Read(), c.expected);
    EXPECT_EQ(registry.memory.OpenHandleCount(), 0u);
}

const std::string kLong(1000, 'L');

INSTANTIATE_TEST_SUITE_P(
    Changes, ProfileRace,
    testing::Values(
        RaceCase{"Unchanged", Sz("C:\\Saved"), {}, "C:\\Saved"},
        RaceCase{"Grows",
                 Sz("C:\\Saved"),
                 {{1, Sz("D:\\Archives\\Longer folder")}},
                 "D:\\Archives\\Longer folder"},
        RaceCase{"GrowsPastAPath", Sz("C:\\Saved"), {{1, Sz("E:\\" + kLong)}}, "E:\\" + kLong},
        RaceCase{"GrowsTwice",
                 Sz("C:\\a"),
                 {{1, Sz("C:\\ab")}, {2, Sz("C:\\abcdefgh")}},
                 "C:\\abcdefgh"},
        RaceCase{"Shrinks", Sz("C:\\Saved\\Archives"), {{1, Sz("D:\\x")}}, "D:\\x"},
        RaceCase{"ShrinksToTextWithoutTerminator",
                 Sz("C:\\Saved\\Archives"),
                 {{1, Stored{REG_SZ, "E:\\y"}}},
                 "E:\\y"},
        RaceCase{"SameSizeOtherText", Sz("C:\\Saved"), {{1, Sz("D:\\Other")}}, "D:\\Other"},
        RaceCase{"BecomesEmpty", Sz("C:\\Saved"), {{1, Sz("")}}, ""},
        RaceCase{"ChangesType",
                 Sz("C:\\Saved"),
                 {{1, Stored{REG_EXPAND_SZ, std::string("%USERPROFILE%\\Archives\0", 24)}}},
                 "%USERPROFILE%\\Archives"},
        // Gone: no value, so the default, as for one never stored.
        RaceCase{"Deleted", Sz("C:\\Saved"), {{1, std::nullopt}}, "C:\\Download"},
        RaceCase{"AppearsAfterTheQuery", std::nullopt, {{1, Sz("D:\\New")}}, "C:\\Download"}),
    [](const testing::TestParamInfo<RaceCase>& info) { return info.param.name; });

// A value that grows between every query and read is given up on, with the
// default, after a few tries: the read ends.
TEST_F(ProfileRace, AValueThatNeverHoldsStillEndsInTheDefault) {
    registry.Store(Sz("C:\\Saved"));
    registry.growForeverFrom = 1;
    EXPECT_EQ(Read(), "C:\\Download");
    EXPECT_LE(registry.sizeQueries, 16);
    EXPECT_EQ(registry.memory.OpenHandleCount(), 0u);
}

}  // namespace
