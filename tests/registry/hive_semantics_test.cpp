// The Win32 registry calls as programs see them, run the same way against the
// in-memory hive the logic's tests use and the SQLite hive the program uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hosted/sqlite_hive.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/memory_hive.h"

namespace {

// Pairs a display name with a factory that builds an empty hive for one test; the name becomes
// each instantiated test's suffix, and the folder is the per-test temporary folder, which the
// memory kind ignores.
struct HiveKind {
    const char* name;
    std::function<std::unique_ptr<RegistryHive>(const std::string& folder)> make;
};

const HiveKind kHives[] = {
    {"Memory", [](const std::string&) { return std::make_unique<MemoryHive>(); }},
    {"Sqlite",
     [](const std::string& folder) -> std::unique_ptr<RegistryHive> {
         std::string error;
         SqliteHiveOptions options;
         // The folding test passes single-byte names such as \xE4 and \xC4, so both hives must
         // read names under the same code page for the two instantiations to expect the same
         // results.
         options.codePage = CodePage(1252);  // as the memory hive's names
         auto hive = SqliteHive::Open(folder + "/registry.db", &error, nullptr, options);
         // EXPECT rather than ASSERT: gtest's ASSERT macros only compile in functions returning
         // void, and this lambda returns the hive. A null result is still caught by the ASSERT_NE
         // in SetUp, which stops the test.
         EXPECT_NE(hive, nullptr) << error;
         return hive;
     }},
};

// Only reinterprets the pointer for RegSetValueExA's const BYTE* parameter; the caller supplies
// the byte count, so the terminator is stored only if that count includes it.
const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

// Each test gets a fresh folder, hive and HiveRegistry from SetUp, so no keys or values carry over
// between tests or between the two hive kinds. Members are destroyed in reverse order: reg_ goes
// before the hive it refers to, and the hive goes before folder_.
class HiveSemantics : public ::testing::TestWithParam<HiveKind> {
protected:
    void SetUp() override {
        hive_ = GetParam().make(folder_.Path());
        ASSERT_NE(hive_, nullptr);
        // HiveRegistry is built on the hive by reference, so hive_ must outlive it; the member
        // order guarantees this.
        reg_ = std::make_unique<HiveRegistry>(*hive_);
    }

    // Creates root\path and returns an open handle with every right.
    HKEY Create(const char* path, HKEY root = HKEY_CURRENT_USER) {
        HKEY key = nullptr;
        // A failure is recorded but the test goes on, and the returned key is then whatever
        // RegCreateKeyExA left in it.
        EXPECT_EQ(reg_->RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS)
            << path;
        return key;
    }
    // expect lets a test assert a failing status through the same helper; callers only pass the
    // result on, or close it when it is non-null.
    HKEY Open(const char* path, REGSAM rights, LONG expect = ERROR_SUCCESS) {
        HKEY key = nullptr;
        EXPECT_EQ(reg_->RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, rights, &key), expect) << path;
        return key;
    }
    void SetText(HKEY key, const char* name, const char* text, DWORD type = REG_SZ) {
        // The size counts the terminator (strlen + 1), as a program storing a REG_SZ normally
        // does. A failed ASSERT here only returns from this helper, not from the calling test.
        ASSERT_EQ(reg_->RegSetValueExA(key, name, 0, type, Bytes(text),
                                       static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS);
    }
    std::vector<std::string> EnumValues(HKEY key) {
        std::vector<std::string> names;
        // Walks indexes from 0 until the first failure. Anything other than ERROR_NO_MORE_ITEMS is
        // flagged, and the names gathered so far are returned either way.
        for (DWORD i = 0;; ++i) {
            char name[300];
            // 300 bytes leaves room for the 255-byte names that BadHandlesAndPaths creates. The
            // length must be reset before every call because the call overwrites it.
            DWORD length = sizeof name;
            const LONG status =
                reg_->RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) {
                EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
                return names;
            }
            // On success length is the name's size without its terminator, so the name is taken by
            // length rather than read up to the NUL.
            names.emplace_back(name, length);
        }
    }
    // Same walk as EnumValues, over subkey names.
    std::vector<std::string> EnumKeys(HKEY key) {
        std::vector<std::string> names;
        for (DWORD i = 0;; ++i) {
            char name[300];
            DWORD length = sizeof name;
            const LONG status =
                reg_->RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) {
                EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
                return names;
            }
            names.emplace_back(name, length);
        }
    }

    TempFolder folder_;
    std::unique_ptr<RegistryHive> hive_;
    std::unique_ptr<HiveRegistry> reg_;
};

TEST_P(HiveSemantics, QueryReportsNeededSizeAndWritesNothingWhenShort) {
    HKEY key = Create("Software\\Test");
    SetText(key, "LaunchDir", "D:\\Archives");  // 12 bytes with its NUL
    // Every row expects this size back, whether it is 0, too small or larger.
    const DWORD stored = 12;
    struct Case {
        bool withBuffer;
        DWORD size;
        LONG result;
        DWORD sizeAfter;
        bool dataWritten;
    } const cases[] = {
        {false, 0, ERROR_SUCCESS, stored, false},    // size only
        {true, 0, ERROR_MORE_DATA, stored, false},   // empty buffer
        {true, 11, ERROR_MORE_DATA, stored, false},  // one byte short: no partial text
        {true, 12, ERROR_SUCCESS, stored, true},     // exactly
        {true, 256, ERROR_SUCCESS, stored, true},    // larger: the rest untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " buffer " << c.withBuffer);
        BYTE buffer[300];
        // The 0xCC fill shows any byte the call writes, including a partial copy on
        // ERROR_MORE_DATA.
        std::memset(buffer, 0xCC, sizeof buffer);
        // Starting from a value that is not REG_SZ proves the type is reported in every row, even
        // when the data is not.
        DWORD type = 0xDEAD;
        DWORD size = c.size;
        EXPECT_EQ(reg_->RegQueryValueExA(key, "LaunchDir", nullptr, &type,
                                         c.withBuffer ? buffer : nullptr, &size),
                  c.result);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(type, REG_SZ);
        if (c.dataWritten) {
            EXPECT_EQ(std::memcmp(buffer, "D:\\Archives", 12), 0);
        }
        // When the data was written, only bytes 12 onward must still be 0xCC; otherwise the whole
        // buffer must be. For example, the row with room 11 must leave all 300 bytes untouched.
        for (std::size_t i = c.dataWritten ? stored : 0; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], 0xCC) << "byte " << i << " written";
        }
    }
    // Only asking whether it exists; a buffer without a size; a reserved pointer.
    EXPECT_EQ(reg_->RegQueryValueExA(key, "LaunchDir", nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    BYTE buffer[16];
    // Passing a data buffer with no size pointer is refused rather than written blind.
    EXPECT_EQ(reg_->RegQueryValueExA(key, "LaunchDir", nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    DWORD size = sizeof buffer;
    // Even a pointer to a zero reserved word is refused; only a null reserved pointer is accepted.
    EXPECT_EQ(reg_->RegQueryValueExA(key, "LaunchDir", &reserved, nullptr, buffer, &size),
              ERROR_INVALID_PARAMETER);
    reg_->RegCloseKey(key);
}

TEST_P(HiveSemantics, MissingKeysAndValuesGiveFileNotFound) {
    HKEY key = Create("Software\\Test");
    // Both a missing last component and a missing middle component give ERROR_FILE_NOT_FOUND.
    Open("Software\\Test\\Absent", KEY_READ, ERROR_FILE_NOT_FOUND);
    Open("Software\\Absent\\Deeper", KEY_READ, ERROR_FILE_NOT_FOUND);
    HKEY opened = nullptr;
    EXPECT_EQ(reg_->RegOpenKeyA(HKEY_CLASSES_ROOT, "Kestro\\Shell", &opened), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the output handle null.
    EXPECT_EQ(opened, nullptr);
    DWORD size = 0;
    EXPECT_EQ(reg_->RegQueryValueExA(key, "Nothing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // A null name means the default value, which this key does not have.
    EXPECT_EQ(reg_->RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->RegDeleteValueA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->RegDeleteKeyA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg_->RegDeleteTreeA(key, "Nothing"), ERROR_FILE_NOT_FOUND);
    char text[8];
    // The 16-bit RegQueryValueA takes its size as a LONG, not a DWORD.
    LONG textSize = sizeof text;
    EXPECT_EQ(
        reg_->RegQueryValueA(HKEY_CLASSES_ROOT, "Kestro\\Shell\\Open\\Command", text, &textSize),
        ERROR_FILE_NOT_FOUND);
    // Opening creates nothing.
    EXPECT_TRUE(EnumKeys(key).empty());
    reg_->RegCloseKey(key);
}

TEST_P(HiveSemantics, KeyDeletedUnderAnOpenHandle) {
    HKEY parent = Create("Software\\Test");
    // Two handles into the subtree: one made by create deep inside it, and one made by a plain
    // open of its top. Both must see the deletion done through the parent.
    HKEY doomed = Create("Software\\Test\\Doomed\\Child");
    HKEY doomedTop = Open("Software\\Test\\Doomed", KEY_ALL_ACCESS);
    SetText(doomed, "Value", "x");
    ASSERT_EQ(reg_->RegDeleteTreeA(parent, "Doomed"), ERROR_SUCCESS);

    // Every operation through a handle to a deleted key reports ERROR_KEY_DELETED, even opening it
    // with a null subkey. Closing still succeeds, so the handle is released.
    for (HKEY key : {doomed, doomedTop}) {
        DWORD size = 0;
        EXPECT_EQ(reg_->RegQueryValueExA(key, "Value", nullptr, nullptr, nullptr, &size),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegSetValueExA(key, "Value", 0, REG_SZ, Bytes("y"), 2), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegDeleteValueA(key, "Value"), ERROR_KEY_DELETED);
        HKEY sub = nullptr;
        EXPECT_EQ(reg_->RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                                        nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegOpenKeyExA(key, "Child", 0, KEY_READ, &sub), ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegOpenKeyExA(key, nullptr, 0, KEY_READ, &sub), ERROR_KEY_DELETED);
        char name[32];
        DWORD length = sizeof name;
        EXPECT_EQ(reg_->RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    }
    // A key made again under the same name is a new key; the parent lives on.
    HKEY again = Create("Software\\Test\\Doomed");
    DWORD size = 0;
    // The recreated key starts empty: the value written before the delete does not come back.
    EXPECT_EQ(reg_->RegQueryValueExA(again, "Value", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(EnumKeys(parent), std::vector<std::string>{"Doomed"});
    reg_->RegCloseKey(again);
    reg_->RegCloseKey(parent);
}

TEST_P(HiveSemantics, HandlesCarryTheirAccessRights) {
    HKEY setup = Create("Software\\Test");
    SetText(setup, "V", "x");
    reg_->RegCloseKey(setup);
    struct Case {
        REGSAM rights;
        // 0 means ERROR_SUCCESS. remove deletes "W", so it succeeds only where the set that
        // created W also succeeded.
        LONG query, set, remove, enumKeys, enumValues;
    } const cases[] = {
        {KEY_READ, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0, 0},
        {KEY_WRITE, ERROR_ACCESS_DENIED, 0, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {KEY_QUERY_VALUE, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0},
        {0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED},
        {KEY_READ | KEY_WRITE, 0, 0, 0, 0, 0},
        {MAXIMUM_ALLOWED, 0, 0, 0, 0, 0},
        {0x80000000 /* GENERIC_READ */, 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rights 0x" << std::hex << c.rights);
        HKEY key = Open("Software\\Test", c.rights);
        DWORD size = 0;
        EXPECT_EQ(reg_->RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size), c.query);
        EXPECT_EQ(reg_->RegSetValueExA(key, "W", 0, REG_SZ, Bytes("y"), 2), c.set);
        EXPECT_EQ(reg_->RegDeleteValueA(key, "W"), c.remove);
        char name[32];
        DWORD length = sizeof name;
        const LONG enumKeys =
            reg_->RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        // On the first pass the key has no subkeys and the call gives ERROR_NO_MORE_ITEMS; after
        // "Sub" is created it succeeds. Both results are mapped to 0, meaning "allowed".
        EXPECT_EQ(enumKeys == ERROR_NO_MORE_ITEMS ? 0 : enumKeys, c.enumKeys);
        length = sizeof name;
        EXPECT_EQ(reg_->RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
                  c.enumValues);
        // Creating below is checked against the key, not the handle's rights.
        HKEY sub = nullptr;
        // From the second case on, "Sub" already exists, so this opens it instead; either way the
        // status is ERROR_SUCCESS.
        EXPECT_EQ(
            reg_->RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_SUCCESS);
        reg_->RegCloseKey(sub);
        EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    }
}

TEST_P(HiveSemantics, BadHandlesAndPaths) {
    HKEY key = Create("Software\\Test");
    ASSERT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    DWORD size = 0;
    // A handle that has been closed is no longer recognised, whether it is used for a query or
    // closed a second time.
    EXPECT_EQ(reg_->RegQueryValueExA(key, "V", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg_->RegQueryValueExA(nullptr, "V", nullptr, nullptr, nullptr, &size),
              ERROR_INVALID_HANDLE);

    // Empty components between or after names are passed over; only a path
    // that starts with "\\" is refused.
    struct Case {
        const char* path;
        LONG result;
    } const cases[] = {
        {"Software\\Test\\", ERROR_SUCCESS},
        {"Software\\Test\\\\", ERROR_SUCCESS},
        {"Software\\\\Test", ERROR_SUCCESS},
        {"Software\\\\\\Test", ERROR_SUCCESS},
        {"\\Software\\Test", ERROR_BAD_PATHNAME},
        {"\\", ERROR_BAD_PATHNAME},
        {"\\\\", ERROR_BAD_PATHNAME},
        {"Software\\\\Absent", ERROR_FILE_NOT_FOUND},
        {"Software/Test", ERROR_FILE_NOT_FOUND},  // "/" is part of a name
    };
    for (const Case& c : cases) {
        // Each path is tried through both the Ex open and the 16-bit open, which must agree.
        HKEY opened = Open(c.path, KEY_READ, c.result);
        if (opened != nullptr) {
            reg_->RegCloseKey(opened);
        }
        opened = nullptr;
        EXPECT_EQ(reg_->RegOpenKeyA(HKEY_CURRENT_USER, c.path, &opened), c.result) << c.path;
        if (opened != nullptr) {
            reg_->RegCloseKey(opened);
        }
    }
    // Creating and deleting walk the path the same way.
    HKEY made = nullptr;
    // Doubled and trailing separators create only the named keys, with no empty-named key in
    // between, as the enumeration below checks.
    EXPECT_EQ(reg_->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\\\Test\\\\A\\\\", &made),
              ERROR_SUCCESS);
    reg_->RegCloseKey(made);
    EXPECT_EQ(reg_->RegCreateKeyA(HKEY_CURRENT_USER, "\\Software\\Test\\B", &made),
              ERROR_BAD_PATHNAME);
    HKEY test = Open("Software\\Test", KEY_ALL_ACCESS);
    EXPECT_EQ(EnumKeys(test), std::vector<std::string>{"A"});
    EXPECT_EQ(reg_->RegDeleteKeyA(test, "\\A"), ERROR_BAD_PATHNAME);
    EXPECT_EQ(reg_->RegDeleteTreeA(test, "\\A"), ERROR_BAD_PATHNAME);
    // Delete also skips doubled separators and a trailing one, even when the path starts from the
    // root.
    EXPECT_EQ(reg_->RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\\\Test\\A\\"), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(test).empty());
    reg_->RegCloseKey(test);
    // A name of 255 bytes is the longest a key may have.
    const std::string longest(255, 'k');
    made = Create(("Software\\" + longest).c_str());
    // Software now holds exactly Test and the 255-byte key.
    EXPECT_EQ(EnumKeys(Open("Software", KEY_READ)).size(), 2u);
    reg_->RegCloseKey(made);
    HKEY tooLong = nullptr;
    // 256 bytes, one more than the longest allowed.
    EXPECT_EQ(reg_->RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\" + longest + "k").c_str(), 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &tooLong, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_P(HiveSemantics, CreateMakesTheWholePathAndReportsWhatItDid) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Every component of the path is missing, so the whole chain is created and the disposition
    // says the key is new.
    ASSERT_EQ(reg_->RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ostrella\\Quilmera\\Settings", 0,
                                    nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                    &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    reg_->RegCloseKey(key);
    // The same path in other letter cases finds the existing key instead of making a second one.
    ASSERT_EQ(reg_->RegCreateKeyExA(HKEY_CURRENT_USER, "software\\OSTRELLA\\quilmera\\settings", 0,
                                    nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                    &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    reg_->RegCloseKey(key);
    // The names keep the spelling they were made with.
    EXPECT_EQ(EnumKeys(Open("Software\\Ostrella", KEY_READ)), std::vector<std::string>{"Quilmera"});
}

// Names in code page 1252 compare as Windows compared them under Wine 8.0:
// letters beyond A-Z fold too (Ä and ä, Ÿ and ÿ), ß and µ fold to nothing.
TEST_P(HiveSemantics, NamesCompareAsWindowsFoldsThem) {
    // The key name itself holds a non-ASCII byte, so folding is applied to key paths as well as
    // value names.
    HKEY key = Create("Software\\K\xE4stro");
    SetText(key, "LaunchDir", "one");
    // Setting the value under another case spelling overwrites the existing value rather than
    // adding one.
    SetText(key, "LAUNCHDIR", "two");  // the same value, rewritten
    SetText(key, "\xC4pfel", "upper");
    SetText(key, "\xE4PFEL", "lower");  // the same value again
    SetText(key, "\xFF", "y diaeresis");
    // These and the two below stay distinct from SS and M: there is no fold from one byte to two
    // letters, and no fold to an unrelated letter.
    SetText(key, "\xDF", "sharp s");
    SetText(key, "SS", "two s");
    SetText(key, "\xB5", "micro");
    SetText(key, "M", "em");
    // Nine writes with two rewrites leave seven values.
    const auto names = EnumValues(key);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"LaunchDir", "\xC4pfel", "\xFF", "\xDF", "SS", "\xB5", "M"}))
        << "a rewritten value keeps its first spelling";
    // Reads the text into a 16-byte buffer and returns it, or "error" followed by the status
    // number, so mismatches show in the assertion output.
    const auto query = [&](HKEY where, const char* name) {
        char text[16] = "";
        DWORD size = sizeof text;
        const LONG status = reg_->RegQueryValueExA(where, name, nullptr, nullptr,
                                                   reinterpret_cast<BYTE*>(text), &size);
        return status == ERROR_SUCCESS ? std::string(text) : "error " + std::to_string(status);
    };
    EXPECT_EQ(query(key, "launchdir"), "two");
    EXPECT_EQ(query(key, "\xE4pfel"), "lower");
    // Found through the other-case form of the name stored as \xFF.
    EXPECT_EQ(query(key, "\x9F"), "y diaeresis");
    EXPECT_EQ(query(key, "ss"), "two s");
    EXPECT_EQ(query(key, "m"), "em");
    EXPECT_EQ(reg_->RegDeleteValueA(key, "\xC4PFEL"), ERROR_SUCCESS);
    // 2 is ERROR_FILE_NOT_FOUND: the delete under yet another spelling removed the value.
    EXPECT_EQ(query(key, "\xC4pfel"), "error 2");
    reg_->RegCloseKey(key);

    // A key name is found in any letter case; a subkey made so is the same key.
    HKEY again = Open("SOFTWARE\\K\xC4STRO", KEY_READ);
    EXPECT_EQ(query(again, "LAUNCHDIR"), "two");
    reg_->RegCloseKey(again);
    // Created under an upper-case spelling of the existing key, the new subkey goes under that
    // same key, as the lower-case listing below shows.
    HKEY made = Create("Software\\K\xC4STRO\\\xC4rchiv");
    reg_->RegCloseKey(made);
    EXPECT_EQ(EnumKeys(Open("Software\\k\xE4stro", KEY_READ)),
              std::vector<std::string>{"\xC4rchiv"});
    // Folding maps case only; a letter without its diacritic is a different name.
    Open("Software\\Kastro", KEY_READ, ERROR_FILE_NOT_FOUND);
}

TEST_P(HiveSemantics, DefaultValueAndRegQueryValueA) {
    HKEY key = Create("Kestro\\Shell\\Open\\Command", HKEY_CLASSES_ROOT);
    char text[324];
    LONG size = sizeof text;
    // No default value yet: the empty text, as the 16-bit call gives it.
    ASSERT_EQ(reg_->RegQueryValueA(HKEY_CLASSES_ROOT, "Kestro\\Shell\\Open\\Command", text, &size),
              ERROR_SUCCESS);
    // The size counts the single terminator byte written for the missing value.
    EXPECT_EQ(size, 1);
    EXPECT_STREQ(text, "");

    SetText(key, nullptr, "\"C:\\Kestro\\kestro.exe\" \"%1\"");
    DWORD type = 0;
    DWORD exSize = 0;
    EXPECT_EQ(reg_->RegQueryValueExA(key, "", nullptr, &type, nullptr, &exSize), ERROR_SUCCESS)
        << "a null name and the empty name are the same value";
    // 27 characters of command text plus the NUL.
    EXPECT_EQ(exSize, 28u);
    size = sizeof text;
    // The subkey path is matched in any case here too.
    ASSERT_EQ(reg_->RegQueryValueA(HKEY_CLASSES_ROOT, "KESTRO\\shell\\open\\command", text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 28);
    EXPECT_STREQ(text, "\"C:\\Kestro\\kestro.exe\" \"%1\"");
    // A null subkey reads the default value of the handle's own key.
    ASSERT_EQ(reg_->RegQueryValueA(key, nullptr, text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "\"C:\\Kestro\\kestro.exe\" \"%1\"");

    // Too long for the buffer: the needed size and nothing written.
    std::memset(text, 'z', sizeof text);
    size = 27;
    // One byte short: ERROR_MORE_DATA, the needed size, and the 'z' fill untouched.
    EXPECT_EQ(reg_->RegQueryValueA(key, nullptr, text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 28);
    EXPECT_EQ(text[0], 'z');
    // Only the size.
    size = 0;
    // A null buffer asks only for the size, so it succeeds even though size is 0.
    EXPECT_EQ(reg_->RegQueryValueA(key, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 28);
    // With no room at all for the empty text of a missing default value:
    // nothing written, and the size it needs.
    HKEY bare = Create("Kestro\\Bare", HKEY_CLASSES_ROOT);
    std::memset(text, 'z', sizeof text);
    size = 0;
    // The empty text still needs one byte, so no room at all is ERROR_MORE_DATA rather than
    // success.
    EXPECT_EQ(reg_->RegQueryValueA(bare, nullptr, text, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(text[0], 'z');
    reg_->RegCloseKey(bare);

    // A default value of another type is handed out as its bytes.
    struct Case {
        DWORD type;
        std::string stored;
        LONG room;
        LONG result;
        std::string written;
    } const cases[] = {
        {REG_DWORD, "\x78\x56\x34\x12", 32, ERROR_SUCCESS, "\x78\x56\x34\x12z"},
        {REG_DWORD, "\x78\x56\x34\x12", 4, ERROR_SUCCESS, "\x78\x56\x34\x12z"},
        {REG_DWORD, "\x78\x56\x34\x12", 3, ERROR_MORE_DATA, "z"},
        {REG_BINARY, "\x01\x02\x03", 32, ERROR_SUCCESS, "\x01\x02\x03z"},
        {REG_MULTI_SZ, {"a\0b\0\0", 5}, 32, ERROR_SUCCESS, {"a\0b\0\0z", 6}},
        {REG_NONE, "", 32, ERROR_SUCCESS, "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " room " << c.room);
        ASSERT_EQ(reg_->RegSetValueExA(key, nullptr, 0, c.type, Bytes(c.stored.data()),
                                       static_cast<DWORD>(c.stored.size())),
                  ERROR_SUCCESS);
        std::memset(text, 'z', sizeof text);
        size = c.room;
        EXPECT_EQ(reg_->RegQueryValueA(key, nullptr, text, &size), c.result);
        // The size reports the stored byte count with nothing added, including 0 for the empty
        // REG_NONE.
        EXPECT_EQ(size, static_cast<LONG>(c.stored.size()));
        EXPECT_EQ(std::string(text, c.written.size()), c.written);
        size = 0;
        EXPECT_EQ(reg_->RegQueryValueA(key, nullptr, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(size, static_cast<LONG>(c.stored.size()));
    }
    reg_->RegCloseKey(key);
}

TEST_P(HiveSemantics, ValuesKeepTheirTypeAndBytes) {
    HKEY key = Create("Software\\Types");
    // 1 MiB of bytes that change with the index, so a truncated, shifted or partial copy would not
    // compare equal.
    std::vector<BYTE> large(1 << 20);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<BYTE>(i * 131 + 7);
    }
    const struct {
        const char* name;
        DWORD type;
        std::vector<BYTE> bytes;
    } values[] = {
        {"sz", REG_SZ, {'a', 'b', 0}},
        {"expand", REG_EXPAND_SZ, {'%', 'T', 'E', 'M', 'P', '%', 0}},
        {"multi", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"big endian", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"binary", REG_BINARY, {0, 0xFF, 0, 0x80}},
        {"none", REG_NONE, {}},
        {"odd type", 0x12345678, {9}},
        {"large", REG_BINARY, large},
    };
    for (const auto& v : values) {
        ASSERT_EQ(reg_->RegSetValueExA(key, v.name, 0, v.type, v.bytes.data(),
                                       static_cast<DWORD>(v.bytes.size())),
                  ERROR_SUCCESS);
    }
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        DWORD type = 0;
        DWORD size = 0;
        // Reads in two steps, size and then data, as callers of an unknown value do; the empty
        // REG_NONE gives size 0 and an empty vector.
        ASSERT_EQ(reg_->RegQueryValueExA(key, v.name, nullptr, &type, nullptr, &size),
                  ERROR_SUCCESS);
        std::vector<BYTE> read(size);
        ASSERT_EQ(reg_->RegQueryValueExA(key, v.name, nullptr, &type, read.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, v.type);
        EXPECT_EQ(read, v.bytes);
    }
    reg_->RegCloseKey(key);
}

TEST_P(HiveSemantics, EnumerationListsEverythingOnceWithItsData) {
    HKEY key = Create("Software\\Viewers");
    // Forty values named TYPE0..TYPE39 and forty subkeys Sub0..Sub39, all under the same key.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "TYPE" + std::to_string(i);
        SetText(key, name.c_str(), ("application/x-" + std::to_string(i)).c_str());
        HKEY sub = Create(("Software\\Viewers\\Sub" + std::to_string(i)).c_str());
        reg_->RegCloseKey(sub);
    }
    auto names = EnumValues(key);
    EXPECT_EQ(names.size(), 40u);
    // Compared as a set because the enumeration order is not asserted, only that each name appears
    // once.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 40u);
    EXPECT_EQ(EnumKeys(key).size(), 40u);

    // Name and data in one call; a short name buffer is ERROR_MORE_DATA.
    char name[8];
    DWORD length = sizeof name;
    DWORD type = 0;
    BYTE data[64];
    DWORD size = sizeof data;
    ASSERT_EQ(reg_->RegEnumValueA(key, 0, name, &length, nullptr, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The data ends in the same digits as the name, so substr(4), which drops "TYPE", checks that
    // name and data come from the same value.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data)),
              "application/x-" + std::string(name).substr(4));
    // Too short for any of the names, which are all at least five characters.
    length = 3;
    EXPECT_EQ(reg_->RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    length = sizeof name;
    // The name fits but 2 bytes cannot hold the data, so the call still gives ERROR_MORE_DATA.
    size = 2;
    EXPECT_EQ(reg_->RegEnumValueA(key, 0, name, &length, nullptr, nullptr, data, &size),
              ERROR_MORE_DATA);

    // A value deleted in the middle of a walk: the later indexes move up
    // over it, as the key now is.
    ASSERT_EQ(reg_->RegDeleteValueA(key, names[1].c_str()), ERROR_SUCCESS);
    length = sizeof name;
    // With 39 values left, the last index is 38, and it now holds the value that was last in the
    // earlier walk.
    ASSERT_EQ(reg_->RegEnumValueA(key, 38, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, length), names[39]);
    length = sizeof name;
    EXPECT_EQ(reg_->RegEnumValueA(key, 39, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Deleting while walking from index 0 again and again empties the key.
    int rounds = 0;
    while (true) {
        length = sizeof name;
        if (reg_->RegEnumValueA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        ASSERT_EQ(reg_->RegDeleteValueA(key, name), ERROR_SUCCESS);
        ++rounds;
    }
    // One value was already deleted, so 39 remain to delete.
    EXPECT_EQ(rounds, 39);
    // A write in the middle of a walk is seen by the rest of the walk.
    ASSERT_EQ(reg_->RegDeleteKeyA(key, "Sub0"), ERROR_SUCCESS);
    length = sizeof name;
    // Sub0 is gone and another subkey is deleted now, so 38 remain at indexes 0 through 37.
    ASSERT_EQ(reg_->RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(reg_->RegDeleteKeyA(key, name), ERROR_SUCCESS);
    length = sizeof name;
    EXPECT_EQ(reg_->RegEnumKeyExA(key, 38, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    reg_->RegCloseKey(key);
}

TEST_P(HiveSemantics, DeletingKeys) {
    HKEY base = Create("Software\\Test");
    reg_->RegCloseKey(Create("Software\\Test\\A\\B"));
    // A plain delete refuses a key that has subkeys.
    EXPECT_EQ(reg_->RegDeleteKeyA(base, "A"), ERROR_ACCESS_DENIED) << "it has a subkey";
    // The path may go deeper than one level and is matched in any case.
    EXPECT_EQ(reg_->RegDeleteKeyA(base, "a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(reg_->RegDeleteKeyA(base, "A"), ERROR_SUCCESS);
    EXPECT_TRUE(EnumKeys(base).empty());
    EXPECT_EQ(reg_->RegDeleteKeyA(base, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(reg_->RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED)
        << "a root is never deleted";
    // Deletes every key under the root while the root itself stays. The hive is fresh for each
    // test, so this affects no other test.
    EXPECT_EQ(reg_->RegDeleteTreeA(HKEY_CURRENT_USER, ""), ERROR_SUCCESS)
        << "but it can be emptied";
    EXPECT_TRUE(EnumKeys(HKEY_CURRENT_USER).empty());
    // An empty subkey deletes the key the handle names.
    HKEY self = Create("Software\\Self");
    // The handle stays open but now names a deleted key.
    EXPECT_EQ(reg_->RegDeleteKeyA(self, ""), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(reg_->RegQueryValueExA(self, "x", nullptr, nullptr, nullptr, &size),
              ERROR_KEY_DELETED);
    reg_->RegCloseKey(self);
    reg_->RegCloseKey(base);
}

TEST_P(HiveSemantics, RootsOpenedAsThemselvesAreTheRootHandles) {
    HKEY key = nullptr;
    // A root opened with a null or empty subkey gives back the root's own predefined handle, which
    // needs no close.
    ASSERT_EQ(reg_->RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_CURRENT_USER);
    ASSERT_EQ(reg_->RegOpenKeyA(HKEY_CLASSES_ROOT, "", &key), ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_CLASSES_ROOT);
    ASSERT_EQ(reg_->RegCreateKeyA(HKEY_CLASSES_ROOT, nullptr, &key), ERROR_SUCCESS);
    EXPECT_EQ(key, HKEY_CLASSES_ROOT);
    // Any other key opened as itself is a new handle, closed on its own.
    HKEY software = Open("Software", KEY_READ);
    ASSERT_EQ(reg_->RegOpenKeyExA(software, "", 0, KEY_READ, &key), ERROR_SUCCESS);
    // For an ordinary key, opening with an empty subkey makes a new handle, which must be closed
    // on its own.
    EXPECT_NE(key, software);
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(reg_->RegCloseKey(software), ERROR_SUCCESS);
    // Every handle this test opened has been closed again; the root handles returned above do not
    // count.
    EXPECT_EQ(reg_->OpenHandleCount(), 0u);
    // The 16-bit open hands back the very handle for no subkey.
    software = Open("Software", KEY_READ);
    ASSERT_EQ(reg_->RegOpenKeyA(software, nullptr, &key), ERROR_SUCCESS);
    EXPECT_EQ(key, software);
    // A single close releases it, because RegOpenKeyA returned the very same handle and not a
    // second one.
    EXPECT_EQ(reg_->RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(reg_->OpenHandleCount(), 0u);
}

TEST_P(HiveSemantics, EveryProfileHasItsSoftwareKey) {
    // The framework's profile functions open it without creating it.
    HKEY key = Open("Software", KEY_READ | KEY_WRITE);
    EXPECT_NE(key, nullptr);
    reg_->RegCloseKey(key);
}

// Runs every test once for each hive kind; the kind's name is the instance suffix, such as Memory
// or Sqlite.
INSTANTIATE_TEST_SUITE_P(Hives, HiveSemantics, ::testing::ValuesIn(kHives),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
