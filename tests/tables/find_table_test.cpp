// What a directory search finds: the entry a name, a pattern or a short name
// stands for, in any letter case of A to Z, and the error when none.
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using FindTable = PlatformTable;

const char* const kFileOnTheWay =
    "a file where a folder should be: Wine's search answers ERROR_INVALID_NAME, its "
    "CreateDirectoryA and the hosted layer's calls ERROR_PATH_NOT_FOUND";

// The name the search found, or "" with *error set.
std::string FindName(ShellServices& shell, const std::string& path, DWORD* error,
                     std::string* alternate = nullptr) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0x55, sizeof data);
    const HANDLE search = shell.FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        *error = shell.GetLastError();
        return "";
    }
    *error = 0;
    EXPECT_TRUE(shell.FindClose(search));
    if (alternate != nullptr) {
        *alternate = data.cAlternateFileName;
    }
    return data.cFileName;
}

TEST_F(FindTable, NamesPatternsAndErrors) {
    ASSERT_TRUE(bench().MakeFolder(In("Find\\Inner")));
    ASSERT_TRUE(bench().MakeFile(In("Find\\Report.TXT"), "r"));
    ASSERT_TRUE(bench().MakeFile(In("Find\\b.zip"), "b"));
    ASSERT_TRUE(bench().MakeFile(In("Find\\Long Name.Zip"), "l"));
    // A to Z fold beside a byte that is no ASCII letter, which stays as it is.
    ASSERT_TRUE(bench().MakeFile(In("Find\\\xC4rger.txt"), "a"));
    struct Row {
        std::string path;
        const char* name;  // the name found; null: not found
        DWORD error;
        const char* differs = nullptr;
        DWORD hostedError = 0;
    };
    const Row rows[] = {
        {In("Find\\report.txt"), "Report.TXT", 0},
        {In("FIND\\REPORT.TXT"), "Report.TXT", 0},
        {In("find\\Inner"), "Inner", 0},
        {In("Find\\\xC4RGER.TXT"), "\xC4rger.txt", 0},
        {In("Find\\*name*"), "Long Name.Zip", 0},
        {In("Find\\B.*"), "b.zip", 0},
        {In("Find\\*.rar"), nullptr, ERROR_FILE_NOT_FOUND},
        {In("Find\\gone.zip"), nullptr, ERROR_FILE_NOT_FOUND},
        {In("Gone\\b.zip"), nullptr, ERROR_PATH_NOT_FOUND},
        {In("Find\\b.zip\\x"), nullptr, ERROR_INVALID_NAME, kFileOnTheWay, ERROR_PATH_NOT_FOUND},
        {In("Find\\report.txt\\x"), nullptr, ERROR_INVALID_NAME, kFileOnTheWay,
         ERROR_PATH_NOT_FOUND},
        // A path that ends in a separator, a root or a bare drive names no
        // entry of a folder.
        {In("Find\\"), nullptr, ERROR_FILE_NOT_FOUND},
        {In("Find\\Inner\\"), nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\", nullptr, ERROR_FILE_NOT_FOUND},
        {In("Find\\Inner\\.."), "Find", 0},
        {In("Find\\."), "Find", 0},
        {"Q:\\a.zip", nullptr, ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        DWORD error = 0;
        const std::string name = FindName(Shell(), row.path, &error);
        if (row.name != nullptr) {
            EXPECT_EQ(name, row.name);
            EXPECT_EQ(error, 0u);
        } else {
            EXPECT_EQ(name, "");
            EXPECT_EQ(error, Expected(row.error, row.hostedError, row.differs));
        }
    }
    // Past MAX_PATH the ANSI call takes no name at all.
    DWORD error = 0;
    EXPECT_EQ(FindName(Shell(), In("Find\\" + std::string(300, 'x')), &error), "");
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(FindTable, ABareDriveIsNoEntryOfTheCurrentFolder) {
    ASSERT_TRUE(bench().MakeFolder(In("Work\\Sub")));
    ASSERT_TRUE(bench().SetCurrentFolder(In("Work")));
    struct Row {
        const char* path;
        const char* name;  // null: not found with ERROR_FILE_NOT_FOUND
    };
    const Row rows[] = {
        {"C:", nullptr}, {"c:", nullptr}, {"C:.", "Work"},     {"C:Sub", "Sub"},
        {"Sub", "Sub"},  {".", "Work"},   {"C:Work", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        DWORD error = 0;
        const std::string name = FindName(Shell(), row.path, &error);
        if (row.name != nullptr) {
            EXPECT_EQ(name, row.name);
        } else {
            EXPECT_EQ(name, "");
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
        CFileStatus status{};
        EXPECT_EQ(Shell().GetStatus(row.path, status), row.name != nullptr ? TRUE : FALSE);
    }
}

// The short form a search gives for a long name is the system's own; what
// holds everywhere is that it is 8.3 and leads back to the same entry, in
// any letter case and on any level of a path.
TEST_F(FindTable, TheShortNameGivenLeadsBackToTheEntry) {
    ASSERT_TRUE(bench().MakeFolder(In("Long Folder Name\\inner")));
    const char* const names[] = {"Long File Name.txt", "archive.tar.gz", "a+b=c.zip", ".profile",
                                 "verylongname"};
    for (const char* name : names) {
        ASSERT_TRUE(bench().MakeFile(In(std::string("Long Folder Name\\") + name), name));
    }
    DWORD error = 0;
    std::string folder;
    ASSERT_EQ(FindName(Shell(), In("Long Folder Name"), &error, &folder), "Long Folder Name");
    ASSERT_FALSE(folder.empty());
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string alternate;
        ASSERT_EQ(
            FindName(Shell(), In(std::string("Long Folder Name\\") + name), &error, &alternate),
            name);
        ASSERT_FALSE(alternate.empty());
        const std::size_t dot = alternate.find('.');
        EXPECT_LE(dot == std::string::npos ? alternate.size() : dot, 8u);
        EXPECT_LE(dot == std::string::npos ? 0 : alternate.size() - dot - 1, 3u);
        EXPECT_EQ(FindName(Shell(), In(folder + "\\" + alternate), &error), name);
        std::string lower = alternate;
        for (char& c : lower) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        EXPECT_EQ(FindName(Shell(), In("long folder name\\" + lower), &error), name);
    }
    // A name that is 8.3 already has no other form.
    ASSERT_TRUE(bench().MakeFile(In("Long Folder Name\\README.TXT"), "r"));
    std::string alternate = "unchanged";
    EXPECT_EQ(FindName(Shell(), In("Long Folder Name\\readme.txt"), &error, &alternate),
              "README.TXT");
    EXPECT_EQ(alternate, "");
}

}  // namespace
