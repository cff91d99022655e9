// The registry calls as programs see them: keys opened, made and deleted by
// path, values set, queried and listed. Each table runs against the backend's
// registry (the SQLite hive, or the system's under Wine) and against the
// in-memory registry the logic's tests stand on, so that all three answer
// alike. Each works below a key made fresh for the test.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/memory_hive.h"
#include "tests/tables/platform_table.h"

namespace {

// Why a row's answer differs off Windows.
const char* const kNoRoomForEmptyText =
    "Wine's RegQueryValueA writes the empty text of a missing default value into a buffer of no "
    "room and says done; the hosted layer writes nothing past the buffer and asks for 1 byte";

// Only reinterprets the pointer, so the bytes must outlive the call they are passed to; the
// registry calls take their data as BYTE pointers while the rows hold text.
const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

// One registry under test, with the key the table works below.
struct Target {
    const char* name;
    // A reference, not owned: the memory registry behind it lives in OnEachRegistry's scope for
    // the whole run of the table.
    RegistryStore& reg;
    std::string base;  // under HKEY_CURRENT_USER, present and empty
    // Set from IsWin32 for the backend and false for the memory registry, so rows naming a reason
    // in differs run only against the Win32 backend.
    bool windows;

    // Joins with one separator; Path("") gives the base with a trailing separator, which the path
    // table shows still opens the base itself.
    std::string Path(const std::string& below) const { return base + "\\" + below; }
    // Uses EXPECT rather than ASSERT, so a failed create is recorded and a null key comes back;
    // the caller owns the returned key and must close it, or the memory run's handle count at the
    // end fails.
    HKEY Create(const std::string& below) const {
        HKEY key = nullptr;
        EXPECT_EQ(reg.RegCreateKeyExA(HKEY_CURRENT_USER, Path(below).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << below;
        return key;
    }
    // Unlike Create, this fails when the key is absent; the rights given are the only rights the
    // handle gets, as the rights table relies on.
    HKEY Open(const std::string& below, REGSAM rights = KEY_ALL_ACCESS) const {
        HKEY key = nullptr;
        EXPECT_EQ(reg.RegOpenKeyExA(HKEY_CURRENT_USER, Path(below).c_str(), 0, rights, &key),
                  ERROR_SUCCESS)
            << below;
        return key;
    }
    // Walks the indices from 0 until the first failure, which must be ERROR_NO_MORE_ITEMS; any
    // other status fails the test but still ends the list.
    std::vector<std::string> Subkeys(HKEY key) const {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[300];
            // Reset on each pass because the call replaces it with the name's length without its
            // terminator, which is also why the name is copied by that length.
            DWORD length = sizeof name;
            const LONG status =
                reg.RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) {
                EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
                return names;
            }
            names.emplace_back(name, length);
        }
    }
    // A row that may differ holds here when it is Windows' own answer.
    bool Checks(const char* differs) const { return differs == nullptr || windows; }
};

// Each test body is a lambda taking a Target, so one list of rows is run twice, once per registry.
class RegistryTable : public PlatformTable {
protected:
    // Runs a table on the backend's registry and on the in-memory one.
    void OnEachRegistry(const std::function<void(const Target&)>& table) {
        {
            // Labels failures with the backend's name so a row that fails on only one registry
            // shows which.
            SCOPED_TRACE(bench().Name());
            table(Target{bench().Name(), Registry(), bench().KeyPath(), bench().IsWin32()});
        }
        // Made fresh on each call, so the memory run of every test starts from an empty registry.
        MemoryRegistry memory;
        const std::string base = "Software\\QuilmeraTables\\memory";
        HKEY key = nullptr;
        // An ASSERT here returns from OnEachRegistry, so the memory run is skipped when its base
        // key cannot be made.
        ASSERT_EQ(memory.RegCreateKeyA(HKEY_CURRENT_USER, base.c_str(), &key), ERROR_SUCCESS);
        // Closed at once so the open-handle count checked after the table counts only handles the
        // rows left open.
        memory.RegCloseKey(key);
        SCOPED_TRACE("memory");
        table(Target{"memory", memory, base, false});
        // Every key a row opens or creates has to be closed by the row, including ones opened just
        // to list subkeys.
        EXPECT_EQ(memory.OpenHandleCount(), 0u) << "a row left a key open";
    }
};

TEST_F(RegistryTable, KeyPathsPassOverSeparatorsInARow) {
    OnEachRegistry([](const Target& t) {
        // Probe is the key each path row below tries to reach; its handle is not needed.
        t.reg.RegCloseKey(t.Create("Probe"));
        // The base's own separators are doubled too, where a row says so.
        std::string doubledBase = t.base;
        // Each found separator gets a second one inserted before it, and the next search starts
        // two bytes on, past the pair; for example a\b becomes a\\b and the search resumes after
        // both.
        for (std::size_t at = doubledBase.find('\\'); at != std::string::npos;
             at = doubledBase.find('\\', at + 2)) {
            doubledBase.insert(at, "\\");
        }
        // Each path is tried with RegOpenKeyExA and with RegOpenKeyA, and both must give the same
        // result.
        struct Row {
            std::string path;
            LONG result;
        } const rows[] = {
            {t.base + "\\Probe", ERROR_SUCCESS},
            {t.base + "\\Probe\\", ERROR_SUCCESS},
            {t.base + "\\Probe\\\\", ERROR_SUCCESS},
            {t.base + "\\\\Probe", ERROR_SUCCESS},
            {t.base + "\\\\\\Probe", ERROR_SUCCESS},
            {doubledBase + "\\\\Probe", ERROR_SUCCESS},
            {"\\" + t.base + "\\Probe", ERROR_BAD_PATHNAME},
            {"\\", ERROR_BAD_PATHNAME},
            {"\\\\", ERROR_BAD_PATHNAME},
            {t.base + "\\\\Absent", ERROR_FILE_NOT_FOUND},
            {t.base + "/Probe", ERROR_FILE_NOT_FOUND},  // "/" is part of a name
            {t.base + "\\PROBE", ERROR_SUCCESS},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.path);
            // Cleared before each call so a failing open, which may leave the key as it was, is
            // never closed by mistake.
            HKEY key = nullptr;
            EXPECT_EQ(t.reg.RegOpenKeyExA(HKEY_CURRENT_USER, row.path.c_str(), 0, KEY_READ, &key),
                      row.result);
            if (key != nullptr) {
                t.reg.RegCloseKey(key);
            }
            key = nullptr;
            // The older form takes the same path and must agree with the rights-taking form row
            // for row.
            EXPECT_EQ(t.reg.RegOpenKeyA(HKEY_CURRENT_USER, row.path.c_str(), &key), row.result);
            if (key != nullptr) {
                t.reg.RegCloseKey(key);
            }
        }
        // Creating and deleting walk a path the same way.
        struct Change {
            const char* path;  // below the base
            LONG created;
            // The lists accumulate: each create adds to those before, and a nested path such as
            // B\\C adds only B, since only the base's direct subkeys are listed.
            std::vector<std::string> made;  // the base's subkeys afterwards
        } const creates[] = {
            {"A\\", ERROR_SUCCESS, {"A", "Probe"}},
            {"B\\\\C", ERROR_SUCCESS, {"A", "B", "Probe"}},
            {"D\\\\", ERROR_SUCCESS, {"A", "B", "D", "Probe"}},
            {"\\\\E", ERROR_SUCCESS, {"A", "B", "D", "E", "Probe"}},
        };
        // Opened through the trailing separator Path("") gives, so this also checks that form
        // opens the base.
        HKEY base = t.Open("");
        for (const Change& c : creates) {
            SCOPED_TRACE(c.path);
            HKEY key = nullptr;
            EXPECT_EQ(t.reg.RegCreateKeyA(HKEY_CURRENT_USER, t.Path(c.path).c_str(), &key),
                      c.created);
            // Closed even when the create failed and left no key.
            t.reg.RegCloseKey(key);
            EXPECT_EQ(t.Subkeys(base), c.made);
        }
        // A leading separator is refused whether the path starts from the root or from an opened
        // key, for creating and for both kinds of delete.
        HKEY key = nullptr;
        EXPECT_EQ(t.reg.RegCreateKeyA(HKEY_CURRENT_USER, ("\\" + t.Path("F")).c_str(), &key),
                  ERROR_BAD_PATHNAME);
        EXPECT_EQ(t.reg.RegCreateKeyA(base, "\\F", &key), ERROR_BAD_PATHNAME);
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "\\A"), ERROR_BAD_PATHNAME);
        EXPECT_EQ(t.reg.RegDeleteTreeA(base, "\\A"), ERROR_BAD_PATHNAME);
        // Trailing and doubled separators are passed over when deleting too: A, then C under B,
        // then D with its tree, then E through a fully doubled path from the root.
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "A\\"), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "B\\\\C"), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteTreeA(base, "D\\\\"), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteKeyA(HKEY_CURRENT_USER, (doubledBase + "\\\\E").c_str()),
                  ERROR_SUCCESS);
        // B stays because only its subkey C was deleted, and Probe was never touched.
        EXPECT_EQ(t.Subkeys(base), (std::vector<std::string>{"B", "Probe"}));
        t.reg.RegCloseKey(base);
    });
}

TEST_F(RegistryTable, QueryReportsTheSizeAndWritesNothingWhenShort) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Query");
        // D:\Archives is 11 characters, so 12 bytes with the terminator; every row below expects
        // that size back.
        ASSERT_EQ(t.reg.RegSetValueExA(key, "LaunchDir", 0, REG_SZ, Bytes("D:\\Archives"), 12),
                  ERROR_SUCCESS);
        struct Row {
            bool withBuffer;
            DWORD room;
            LONG result;
            bool written;
        } const rows[] = {
            {false, 0, ERROR_SUCCESS, false},    // the size only
            {false, 5, ERROR_SUCCESS, false},    // the size only, whatever the room said
            {true, 0, ERROR_MORE_DATA, false},   // no room
            {true, 11, ERROR_MORE_DATA, false},  // one byte short: no part of the text
            {true, 12, ERROR_SUCCESS, true},     // exactly
            {true, 256, ERROR_SUCCESS, true},    // more: the rest untouched
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "room " << row.room << " buffer " << row.withBuffer);
            // Filled with 0xCC so the check can tell bytes the call wrote from bytes it left
            // alone.
            BYTE buffer[300];
            std::memset(buffer, 0xCC, sizeof buffer);
            // Starts with a value that is not REG_SZ, so the check below shows the type is
            // reported even when the data does not fit.
            DWORD type = 0xDEAD;
            DWORD size = row.room;
            // Asked by the name in lower case, so each row also checks that value names are found
            // without regard to case.
            EXPECT_EQ(t.reg.RegQueryValueExA(key, "launchdir", nullptr, &type,
                                             row.withBuffer ? buffer : nullptr, &size),
                      row.result);
            EXPECT_EQ(size, 12u);
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            // Written rows expect the 12 bytes then one untouched 0xCC, proving nothing goes past
            // the terminator; others expect the first byte still untouched.
            const std::string expected =
                row.written ? std::string("D:\\Archives\0\xCC", 13) : std::string("\xCC");
            EXPECT_EQ(std::string(buffer, buffer + expected.size()), expected);
        }
        // Only asking whether it is there.
        EXPECT_EQ(t.reg.RegQueryValueExA(key, "LaunchDir", nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        t.reg.RegCloseKey(key);
    });
}

TEST_F(RegistryTable, MissingKeysAndValuesAreNotFound) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Here");
        HKEY opened = nullptr;
        EXPECT_EQ(t.reg.RegOpenKeyExA(key, "Absent", 0, KEY_READ, &opened), ERROR_FILE_NOT_FOUND);
        // A path through a missing key fails the same way as the missing key itself.
        EXPECT_EQ(t.reg.RegOpenKeyA(key, "Absent\\Deeper", &opened), ERROR_FILE_NOT_FOUND);
        DWORD size = 0;
        EXPECT_EQ(t.reg.RegQueryValueExA(key, "Nothing", nullptr, nullptr, nullptr, &size),
                  ERROR_FILE_NOT_FOUND);
        // A null name asks for the key's default value, which this key lacks; RegQueryValueA
        // answers the same case with the empty text instead.
        EXPECT_EQ(t.reg.RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size),
                  ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(t.reg.RegDeleteValueA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(t.reg.RegDeleteKeyA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(t.reg.RegDeleteTreeA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
        char text[8];
        // A LONG because RegQueryValueA takes its size as a signed pointer, unlike the Ex form.
        LONG textSize = sizeof text;
        EXPECT_EQ(t.reg.RegQueryValueA(key, "Absent", text, &textSize), ERROR_FILE_NOT_FOUND);
        // Opening made nothing.
        EXPECT_TRUE(t.Subkeys(key).empty());
        t.reg.RegCloseKey(key);
    });
}

// A text whose size leaves out its terminator: the registry looks at the byte
// after the given size and takes it in when it ends the text there.
TEST_F(RegistryTable, ATextSetWithoutItsTerminatorTakesInTheOneThatFollows) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Texts");
        struct Row {
            DWORD type;
            // Holds the bytes past the size too, since the registry reads the byte at index size
            // to decide whether to take in a terminator.
            std::string given;  // the caller's bytes, those after the size included
            DWORD size;
            std::string stored;
        } const rows[] = {
            {REG_SZ, {"abc\0", 4}, 3, {"abc\0", 4}},
            {REG_SZ, {"abc\0", 4}, 4, {"abc\0", 4}},
            {REG_SZ, "abcd", 3, "abc"},  // no terminator follows: as given
            {REG_SZ, {"abc\0", 4}, 2, "ab"},
            {REG_SZ, {"abc\0", 4}, 1, "a"},
            {REG_SZ, {"abc\0", 4}, 0, ""},
            {REG_SZ, {"abc\0\0\0", 6}, 5, {"abc\0\0", 5}},
            {REG_SZ, {"ab\0c\0", 5}, 4, {"ab\0c\0", 5}},
            {REG_SZ, {"ab\0c\0", 5}, 3, {"ab\0", 3}},
            {REG_SZ, {"\xE4\0", 2}, 1, {"\xE4\0", 2}},
            {REG_EXPAND_SZ, {"%T%\0", 4}, 3, {"%T%\0", 4}},
            {REG_EXPAND_SZ, "abcd", 3, "abc"},
            {REG_MULTI_SZ, {"a\0b\0\0", 5}, 3, {"a\0b\0", 4}},
            {REG_MULTI_SZ, {"a\0bc", 4}, 3, {"a\0b", 3}},
            {REG_BINARY, {"abc\0", 4}, 3, "abc"},
            {REG_DWORD, {"abc\0", 4}, 3, "abc"},
            {REG_NONE, {"abc\0", 4}, 3, "abc"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << " size " << row.size
                                            << " given \"" << row.given << "\"");
            // Every row writes the same value name, so each row replaces the one before.
            ASSERT_EQ(
                t.reg.RegSetValueExA(key, "v", 0, row.type, Bytes(row.given.data()), row.size),
                ERROR_SUCCESS);
            // The size is read first so the read below gives exactly that room and no more.
            DWORD size = 0;
            ASSERT_EQ(t.reg.RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(size, row.stored.size());
            // Room for exactly the stored bytes: nothing is added to them.
            std::vector<BYTE> read(size + 1, 0xCC);
            ASSERT_EQ(t.reg.RegQueryValueExA(key, "v", nullptr, nullptr, read.data(), &size),
                      ERROR_SUCCESS);
            // Only the reported size is compared; the spare byte of the buffer is not looked at.
            EXPECT_EQ(std::string(read.begin(), read.begin() + size), row.stored);
        }
        t.reg.RegCloseKey(key);
    });
}

// A text stored without its terminator reads with one written after it when
// the buffer has room for it, the size still the stored one.
TEST_F(RegistryTable, ATextStoredWithoutItsTerminatorGetsOneInSpareRoom) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Texts");
        struct Row {
            DWORD type;
            std::string stored;
            DWORD room;
            LONG result;
            std::string written;  // what the buffer starts with; 0xCC is untouched
        } const rows[] = {
            {REG_SZ, "abc", 32, ERROR_SUCCESS, {"abc\0\xCC", 5}},
            {REG_SZ, "abc", 4, ERROR_SUCCESS, {"abc\0\xCC", 5}},
            {REG_SZ, "abc", 3, ERROR_SUCCESS, "abc\xCC"},
            {REG_SZ, "abc", 2, ERROR_MORE_DATA, "\xCC"},
            {REG_EXPAND_SZ, "abc", 32, ERROR_SUCCESS, {"abc\0\xCC", 5}},
            {REG_MULTI_SZ, {"a\0b", 3}, 32, ERROR_SUCCESS, {"a\0b\0\xCC", 5}},
            {REG_SZ, {"ab\0", 3}, 32, ERROR_SUCCESS, {"ab\0\xCC", 4}},
            {REG_SZ, "", 32, ERROR_SUCCESS, "\xCC"},
            {REG_BINARY, "abc", 32, ERROR_SUCCESS, "abc\xCC"},
            {REG_DWORD, "abcd", 32, ERROR_SUCCESS, "abcd\xCC"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << " stored \"" << row.stored
                                            << "\" room " << row.room);
            // A byte after the size that ends no text keeps the value as given.
            const std::string given = row.stored + "x";
            ASSERT_EQ(t.reg.RegSetValueExA(key, "v", 0, row.type, Bytes(given.data()),
                                           static_cast<DWORD>(row.stored.size())),
                      ERROR_SUCCESS);
            BYTE buffer[40];
            std::memset(buffer, 0xCC, sizeof buffer);
            DWORD size = row.room;
            // abc with room 4 gets abc\0 written; with room 3 it gets abc alone and still
            // succeeds; with room 2 it fails and writes nothing.
            EXPECT_EQ(t.reg.RegQueryValueExA(key, "v", nullptr, nullptr, buffer, &size),
                      row.result);
            // The reported size is the stored one in every row, even when a terminator was written
            // after it or the call failed.
            EXPECT_EQ(size, row.stored.size());
            EXPECT_EQ(std::string(buffer, buffer + row.written.size()), row.written);
            // The enumeration hands the data out the same way.
            char name[8];
            DWORD length = sizeof name;
            std::memset(buffer, 0xCC, sizeof buffer);
            // Reset because the query above replaced it with the stored size.
            size = row.room;
            EXPECT_EQ(t.reg.RegEnumValueA(key, 0, name, &length, nullptr, nullptr, buffer, &size),
                      row.result);
            EXPECT_EQ(std::string(buffer, buffer + row.written.size()), row.written);
        }
        t.reg.RegCloseKey(key);
    });
}

TEST_F(RegistryTable, RegQueryValueAHandsOutTheDefaultValue) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Command");
        struct Row {
            DWORD type;  // REG_NONE with no bytes: no default value at all
            std::string stored;
            bool withBuffer;
            // A LONG room and size, matching the signed size RegQueryValueA takes.
            LONG room;
            LONG result;
            LONG size;
            std::string written;  // what the buffer starts with; 'z' is untouched
            // Rows that give only seven fields leave this null, so they are checked on every
            // registry.
            const char* differs = nullptr;
        } const rows[] = {
            // No default value: the empty text.
            {REG_NONE, "", true, 32, ERROR_SUCCESS, 1, {"\0z", 2}},
            {REG_NONE, "", false, 0, ERROR_SUCCESS, 1, "z"},
            {REG_NONE, "", true, 0, ERROR_MORE_DATA, 1, "z", kNoRoomForEmptyText},
            {REG_SZ, {"abc\0", 4}, true, 32, ERROR_SUCCESS, 4, {"abc\0z", 5}},
            {REG_SZ, {"abc\0", 4}, true, 4, ERROR_SUCCESS, 4, {"abc\0z", 5}},
            {REG_SZ, {"abc\0", 4}, true, 3, ERROR_MORE_DATA, 4, "z"},
            {REG_SZ, {"abc\0", 4}, false, 0, ERROR_SUCCESS, 4, "z"},
            {REG_SZ, "abc", true, 32, ERROR_SUCCESS, 3, {"abc\0z", 5}},
            {REG_SZ, "abc", true, 3, ERROR_SUCCESS, 3, "abcz"},
            {REG_EXPAND_SZ, {"%X%\0", 4}, true, 32, ERROR_SUCCESS, 4, {"%X%\0z", 5}},
            // Any other type: its bytes.
            {REG_DWORD, "\x78\x56\x34\x12", true, 32, ERROR_SUCCESS, 4, "\x78\x56\x34\x12z"},
            {REG_DWORD, "\x78\x56\x34\x12", true, 4, ERROR_SUCCESS, 4, "\x78\x56\x34\x12z"},
            {REG_DWORD, "\x78\x56\x34\x12", true, 3, ERROR_MORE_DATA, 4, "z"},
            {REG_DWORD, "\x78\x56\x34\x12", false, 0, ERROR_SUCCESS, 4, "z"},
            {REG_BINARY, "\x01\x02\x03", true, 32, ERROR_SUCCESS, 3, "\x01\x02\x03z"},
            {REG_MULTI_SZ, {"a\0b\0\0", 5}, true, 32, ERROR_SUCCESS, 5, {"a\0b\0\0z", 6}},
        };
        for (const Row& row : rows) {
            // Skipped on the memory registry and on the hosted backend, whose windows flag is
            // false.
            if (!t.Checks(row.differs)) {
                continue;
            }
            SCOPED_TRACE(testing::Message()
                         << "type " << row.type << " \"" << row.stored << "\" room " << row.room);
            // Removes the default value left by the row before; its result is not checked, since
            // the first rows have nothing to delete.
            t.reg.RegDeleteValueA(key, nullptr);
            if (row.type != REG_NONE) {
                // The extra x keeps the terminator rule from adding a byte, so rows like abc are
                // stored without their terminator.
                const std::string given = row.stored + "x";
                ASSERT_EQ(t.reg.RegSetValueExA(key, nullptr, 0, row.type, Bytes(given.data()),
                                               static_cast<DWORD>(row.stored.size())),
                          ERROR_SUCCESS);
            }
            char text[40];
            std::memset(text, 'z', sizeof text);
            LONG size = row.room;
            // The subkey path from the root reads that subkey's default value, not a named one.
            EXPECT_EQ(t.reg.RegQueryValueA(HKEY_CURRENT_USER, t.Path("Command").c_str(),
                                           row.withBuffer ? text : nullptr, &size),
                      row.result);
            EXPECT_EQ(size, row.size);
            // Compares only as many bytes as the row expects, so the trailing z shows where
            // writing stopped.
            EXPECT_EQ(std::string(text, row.written.size()), row.written);
        }
        // The 3.1 form also reads the key it is given.
        char text[8];
        LONG size = sizeof text;
        EXPECT_EQ(t.reg.RegQueryValueA(key, nullptr, text, &size), ERROR_SUCCESS);
        // The last row left the 5-byte multi-string a\0b\0\0 as the default value, so 5 is its
        // size here.
        EXPECT_EQ(size, 5);
        t.reg.RegCloseKey(key);
    });
}

TEST_F(RegistryTable, NamesCompareWithoutRegardToCase) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Names");
        struct Row {
            const char* stored;
            const char* asked;
            bool same;
            const char* differs;
        } const rows[] = {
            {"LaunchDir", "LAUNCHDIR", true, nullptr},
            {"LaunchDir", "launchdir", true, nullptr},
            {"a[b", "A{B", false, nullptr},  // only letters fold
            {"Caf\xE9", "CAF\xC9", true, nullptr},
            {"\xE4pfel", "\xC4PFEL", true, nullptr},
            {"\xE4pfel", "\xE5pfel", false, nullptr},
        };
        for (const Row& row : rows) {
            if (!t.Checks(row.differs)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << row.stored << " / " << row.asked);
            // The value is the text 1 and its terminator, 2 bytes; its data does not matter here,
            // only its name.
            ASSERT_EQ(t.reg.RegSetValueExA(key, row.stored, 0, REG_SZ, Bytes("1"), 2),
                      ERROR_SUCCESS);
            DWORD size = 0;
            EXPECT_EQ(t.reg.RegQueryValueExA(key, row.asked, nullptr, nullptr, nullptr, &size),
                      row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            HKEY sub = nullptr;
            // A subkey under the stored spelling, so the same row checks key names as well as
            // value names.
            t.reg.RegCloseKey(t.Create(std::string("Names\\") + row.stored));
            EXPECT_EQ(t.reg.RegOpenKeyExA(key, row.asked, 0, KEY_READ, &sub),
                      row.same ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            if (sub != nullptr) {
                t.reg.RegCloseKey(sub);
            }
            // A rewrite under the other spelling keeps the first one.
            ASSERT_EQ(t.reg.RegSetValueExA(key, row.asked, 0, REG_SZ, Bytes("2"), 2),
                      ERROR_SUCCESS);
            char name[32];
            DWORD length = sizeof name;
            // Index 0 is the only value, because each row ends by emptying the key.
            ASSERT_EQ(
                t.reg.RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                ERROR_SUCCESS);
            EXPECT_STREQ(name, row.stored);
            // A null subkey empties the key of its values and subkeys but leaves the key open and
            // present, ready for the next row.
            t.reg.RegDeleteTreeA(key, nullptr);
        }
        t.reg.RegCloseKey(key);
    });
}

TEST_F(RegistryTable, EnumerationAndItsBuffers) {
    OnEachRegistry([](const Target& t) {
        HKEY key = t.Create("Viewers");
        // application/zip is 15 characters, 16 bytes with its terminator; the row with 15 bytes of
        // data room is one short.
        ASSERT_EQ(t.reg.RegSetValueExA(key, "TYPE0", 0, REG_SZ, Bytes("application/zip"), 16),
                  ERROR_SUCCESS);
        t.reg.RegCloseKey(t.Create("Viewers\\Sub"));
        struct Row {
            DWORD nameRoom;
            bool withData;
            DWORD dataRoom;
            LONG result;
        } const rows[] = {
            {32, true, 64, ERROR_SUCCESS},
            {6, true, 64, ERROR_SUCCESS},     // "TYPE0" and its terminator
            {5, true, 64, ERROR_MORE_DATA},   // no room for the terminator
            {32, true, 15, ERROR_MORE_DATA},  // the data one byte short
            {32, false, 0, ERROR_SUCCESS},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message()
                         << "name room " << row.nameRoom << " data room " << row.dataRoom);
            char name[32];
            DWORD length = row.nameRoom;
            BYTE data[64];
            DWORD size = row.dataRoom;
            DWORD type = 0;
            // With no data buffer the size pointer is passed as null too, and the name is still
            // handed out.
            EXPECT_EQ(
                t.reg.RegEnumValueA(key, 0, name, &length, nullptr, &type,
                                    row.withData ? data : nullptr, row.withData ? &size : nullptr),
                row.result);
            if (row.result == ERROR_SUCCESS) {
                // The length comes back without the terminator: 5 for TYPE0, though 6 bytes of
                // room were needed.
                EXPECT_EQ(length, 5u);
                EXPECT_STREQ(name, "TYPE0");
                EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            }
            if (row.result == ERROR_SUCCESS && row.withData) {
                EXPECT_STREQ(reinterpret_cast<char*>(data), "application/zip");
            }
        }
        char name[32];
        DWORD length = sizeof name;
        // The key holds one value, so index 1 is past the end.
        EXPECT_EQ(t.reg.RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_NO_MORE_ITEMS);
        EXPECT_EQ(t.Subkeys(key), std::vector<std::string>{"Sub"});
        // Sub needs 4 bytes with its terminator, so 3 bytes of room is short.
        length = 3;
        EXPECT_EQ(t.reg.RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_MORE_DATA);
        t.reg.RegCloseKey(key);
    });
}

TEST_F(RegistryTable, DeletingKeysAndValues) {
    OnEachRegistry([](const Target& t) {
        HKEY base = t.Create("Del");
        // One create makes A and B together, so A has a subkey for the delete below.
        t.reg.RegCloseKey(t.Create("Del\\A\\B"));
        ASSERT_EQ(t.reg.RegSetValueExA(base, "v", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "A"), ERROR_ACCESS_DENIED) << "it has a subkey";
        // Deleted by its lower-case spelling, which also finds B under A.
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "a\\b"), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteKeyA(base, "A"), ERROR_SUCCESS);
        EXPECT_TRUE(t.Subkeys(base).empty());
        // The value was set as v, so deleting V removes it and a second delete finds nothing.
        EXPECT_EQ(t.reg.RegDeleteValueA(base, "V"), ERROR_SUCCESS);
        EXPECT_EQ(t.reg.RegDeleteValueA(base, "v"), ERROR_FILE_NOT_FOUND);
        // The whole tree, and an emptied key that stays.
        t.reg.RegCloseKey(t.Create("Del\\C\\D\\E"));
        // Kept open across the delete of its tree to see what an open handle to a removed key
        // reports.
        HKEY deep = t.Open("Del\\C\\D\\E");
        EXPECT_EQ(t.reg.RegDeleteTreeA(base, "C"), ERROR_SUCCESS);
        DWORD size = 0;
        // A handle to a deleted key reports ERROR_KEY_DELETED, not ERROR_FILE_NOT_FOUND, for reads
        // and for writes alike.
        EXPECT_EQ(t.reg.RegQueryValueExA(deep, "x", nullptr, nullptr, nullptr, &size),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(t.reg.RegSetValueExA(deep, "x", 0, REG_SZ, Bytes("y"), 2), ERROR_KEY_DELETED);
        // Closing such a handle still succeeds, and it must be closed for the memory run's handle
        // count.
        EXPECT_EQ(t.reg.RegCloseKey(deep), ERROR_SUCCESS);
        t.reg.RegCloseKey(t.Create("Del\\F"));
        ASSERT_EQ(t.reg.RegSetValueExA(base, "w", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        // A null subkey empties the base of subkeys and values; the base itself stays, so the
        // query below still runs on it.
        EXPECT_EQ(t.reg.RegDeleteTreeA(base, nullptr), ERROR_SUCCESS);
        EXPECT_TRUE(t.Subkeys(base).empty());
        EXPECT_EQ(t.reg.RegQueryValueExA(base, "w", nullptr, nullptr, nullptr, &size),
                  ERROR_FILE_NOT_FOUND);
        t.reg.RegCloseKey(base);
    });
}

TEST_F(RegistryTable, HandlesCarryTheirAccessRights) {
    OnEachRegistry([](const Target& t) {
        HKEY setup = t.Create("Rights");
        ASSERT_EQ(t.reg.RegSetValueExA(setup, "V", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        // Closed so each row opens the key afresh with only its own rights.
        t.reg.RegCloseKey(setup);
        struct Row {
            REGSAM rights;
            // Zero is ERROR_SUCCESS; for example a KEY_READ handle may query and list values but
            // not set one.
            LONG query, set, enumValues;
        } const rows[] = {
            {KEY_READ, 0, ERROR_ACCESS_DENIED, 0},
            {KEY_WRITE, ERROR_ACCESS_DENIED, 0, ERROR_ACCESS_DENIED},
            {KEY_QUERY_VALUE, 0, ERROR_ACCESS_DENIED, 0},
            {KEY_READ | KEY_WRITE, 0, 0, 0},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "rights 0x" << std::hex << row.rights);
            HKEY key = t.Open("Rights", row.rights);
            DWORD size = 0;
            // V was set during setup, so a refusal here can only come from the handle's rights.
            EXPECT_EQ(t.reg.RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size),
                      row.query);
            EXPECT_EQ(t.reg.RegSetValueExA(key, "W", 0, REG_SZ, Bytes("y"), 2), row.set);
            char name[32];
            DWORD length = sizeof name;
            // Index 0 always exists, since V is there, so a failure here comes from the rights and
            // not from an empty key.
            EXPECT_EQ(
                t.reg.RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                row.enumValues);
            EXPECT_EQ(t.reg.RegCloseKey(key), ERROR_SUCCESS);
        }
    });
}

}  // namespace
