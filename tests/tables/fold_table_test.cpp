// Names that Windows takes as one: letters beyond A to Z fold in file lookups
// and in registry key and value names, as Wine 8.0 answered in code page 1252
// (tests/shell/probe/fold_probe_wine8_1252.txt): Ä and ä, Š and š, Ÿ and ÿ
// are one letter; ß and µ have no other case, and ä is not a.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using FoldTable = PlatformTable;

// Each entry is made through the bench, past the layer and with its bytes as given, so that every
// row below looks it up only through the layer's search and status calls.
TEST_F(FoldTable, FindAndStatusFoldLettersBeyondAToZ) {
    ASSERT_TRUE(bench().MakeFile(In("\xE4pfel.zip"), "apples"));
    ASSERT_TRUE(bench().MakeFile(In("gr\xFC\xDF"
                                    "e.zip"),
                                 "size"));
    ASSERT_TRUE(bench().MakeFile(In("\xFFpsilon"), "y"));
    ASSERT_TRUE(bench().MakeFile(In("\x9A"
                                    "apka"),
                                 "s"));
    // The folder and the file inside it let rows check that letters fold on each level of a path,
    // not only in the last component.
    ASSERT_TRUE(bench().MakeFolder(In("K\xE4stro Archiv")));
    ASSERT_TRUE(bench().MakeFile(In("K\xE4stro Archiv\\kestro32.exe"), "MZ"));
    struct Row {
        std::string path;
        const char* name;  // the name found; null: not found, ERROR_FILE_NOT_FOUND
        // A row is run only when Checks accepts this field for the backend; every row here passes
        // null.
        const char* differs;
    };
    const Row rows[] = {
        {In("\xC4PFEL.ZIP"), "\xE4pfel.zip", nullptr},
        {In("\xC4pfel.zip"), "\xE4pfel.zip", nullptr},
        {In("\xC4*.ZIP"), "\xE4pfel.zip", nullptr},
        {In("GR\xDC\xDF"
            "E.ZIP"),
         "gr\xFC\xDF"
         "e.zip",
         nullptr},
        {In("\x9FPSILON"), "\xFFpsilon", nullptr},
        {In("\x8A"
            "APKA"),
         "\x9A"
         "apka",
         nullptr},
        {In("K\xC4STRO ARCHIV"), "K\xE4stro Archiv", nullptr},
        {In("K\xC4STRO ARCHIV\\KESTRO32.EXE"), "kestro32.exe", nullptr},
        {In("k\xE4stro archiv\\kestro32.exe"), "kestro32.exe", nullptr},
        {In("GR\xDCSSE.ZIP"), nullptr, nullptr},
        {In("apfel.zip"), nullptr, nullptr},
    };
    for (const Row& row : rows) {
        // A skipped row makes no call at all, so it cannot leave a handle or an error behind.
        if (!Checks(row.differs)) {
            continue;
        }
        SCOPED_TRACE(row.path);
        WIN32_FIND_DATAA data{};
        const HANDLE found = Shell().FindFirstFileA(row.path.c_str(), &data);
        CFileStatus status{};
        if (row.name != nullptr) {
            // ASSERT ends the test on a failed hit, so the name check below never reads data from
            // a failed search; the streamed error tells why it failed.
            ASSERT_NE(found, INVALID_HANDLE_VALUE) << Shell().GetLastError();
            EXPECT_STREQ(data.cFileName, row.name);
            Shell().FindClose(found);
            // A row with a wildcard is checked by the search alone; the status call is asked only
            // for names without one.
            if (row.path.find('*') == std::string::npos) {
                EXPECT_TRUE(Shell().GetStatus(row.path.c_str(), status));
            }
        } else {
            // The last two rows spell names close to a made entry but not any case of it, and both
            // calls must report them as absent.
            EXPECT_EQ(found, INVALID_HANDLE_VALUE);
            EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
            EXPECT_FALSE(Shell().GetStatus(row.path.c_str(), status));
        }
    }
}

TEST_F(FoldTable, RegistryNamesFoldLettersBeyondAToZ) {
    // The key sits under the bench's own test key, which is made empty for the test and removed
    // afterwards.
    const std::string base = bench().KeyPath() + "\\K\xE4stro";
    HKEY key = nullptr;
    ASSERT_EQ(Registry().RegCreateKeyA(HKEY_CURRENT_USER, base.c_str(), &key), ERROR_SUCCESS);
    struct Row {
        const char* stored;  // the value's name as written
        const char* asked;   // the name it is asked for by
        bool found;
        const char* differs;
    };
    const Row rows[] = {
        {"\xC4pfel", "\xE4PFEL", true, nullptr},
        {"gr\xF6\xDF"
         "e",
         "GR\xD6\xDF"
         "E",
         true, nullptr},
        {"\xFF", "\x9F", true, nullptr},
        {"\x9E", "\x8E", true, nullptr},  // ž and Ž
        {"\xDF", "SS", false, nullptr},
        {"\xB5", "M", false, nullptr},
        {"\xE9", "e", false, nullptr},
    };
    // Every value is written before any lookup, and its data is "for " plus its stored name, so a
    // lookup that lands on a different value shows up in the data compared below.
    for (const Row& row : rows) {
        const std::string data = std::string("for ") + row.stored;
        ASSERT_EQ(Registry().RegSetValueExA(key, row.stored, 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(data.c_str()),
                                            static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
    }
    for (const Row& row : rows) {
        if (!Checks(row.differs)) {
            continue;
        }
        SCOPED_TRACE(std::string(row.stored) + " | " + row.asked);
        // Thirty-two bytes hold any answer here: the longest stored name has 5 bytes, so the data
        // is 4 + 5 + 1 = 10. The size is reset for each row because the query writes back the
        // bytes it returned.
        char text[32] = "";
        DWORD size = sizeof text;
        const LONG status = Registry().RegQueryValueExA(key, row.asked, nullptr, nullptr,
                                                        reinterpret_cast<BYTE*>(text), &size);
        if (row.found) {
            EXPECT_EQ(status, ERROR_SUCCESS);
            EXPECT_EQ(std::string(text), std::string("for ") + row.stored);
        } else {
            EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
        }
    }
    Registry().RegCloseKey(key);

    // Key names: the key made as K\xE4stro is opened, and made again, in capitals.
    const std::string upper = bench().KeyPath() + "\\K\xC4STRO";
    HKEY again = nullptr;
    // Opening by the capital spelling must reach the same key, which the read of a value stored
    // under the other case proves.
    ASSERT_EQ(Registry().RegOpenKeyA(HKEY_CURRENT_USER, upper.c_str(), &again), ERROR_SUCCESS);
    char text[32] = "";
    DWORD size = sizeof text;
    EXPECT_EQ(Registry().RegQueryValueExA(again, "\xC4PFEL", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    Registry().RegCloseKey(again);
    DWORD disposition = 0;
    // Creating by the capital spelling must answer REG_OPENED_EXISTING_KEY; a newly made second
    // key would answer otherwise.
    ASSERT_EQ(Registry().RegCreateKeyExA(HKEY_CURRENT_USER, upper.c_str(), 0, nullptr, 0,
                                         KEY_ALL_ACCESS, nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    Registry().RegCloseKey(again);
    // A spelling with an unaccented letter names another key, so it is not found.
    const std::string other = bench().KeyPath() + "\\Kastro";
    EXPECT_EQ(Registry().RegOpenKeyA(HKEY_CURRENT_USER, other.c_str(), &again),
              ERROR_FILE_NOT_FOUND);
}

}  // namespace
