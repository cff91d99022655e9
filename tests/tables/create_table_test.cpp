// Making one folder and removing one file: what is made or gone, and the
// error when nothing is.
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using CreateTable = PlatformTable;

const char* const kMissingDrive =
    "a drive that is not there: Wine answers ERROR_FILE_NOT_FOUND for a folder in its root and "
    "ERROR_PATH_NOT_FOUND deeper; the hosted layer ERROR_PATH_NOT_FOUND for both, as its "
    "searches and Wine's do";
const char* const kWineNoFolderLimit =
    "Wine makes a folder whose path leaves no room for an 8.3 name inside it; CreateDirectory's "
    "documented limit (MAX_PATH less 12) refuses it, as the hosted layer does";

// The rows run in order against one folder, so "make\\new" meets the folder the first row made,
// under another case, and must fail with ERROR_ALREADY_EXISTS; reordering the rows changes what
// each one finds.
TEST_F(CreateTable, CreateDirectoryMakesOneLevel) {
    ASSERT_TRUE(bench().MakeFolder(In("Make")));
    ASSERT_TRUE(bench().MakeFile(In("Make\\file"), "f"));
    struct Row {
        std::string path;
        BOOL result;
        DWORD error;
        const char* made;  // the folder made, under the test's folder
        const char* differs = nullptr;
        DWORD hostedError = 0;
    };
    const Row rows[] = {
        {In("Make\\New"), TRUE, 0, "Make\\New"},
        {In("make\\new"), FALSE, ERROR_ALREADY_EXISTS, nullptr},
        {In("Make\\FILE"), FALSE, ERROR_ALREADY_EXISTS, nullptr},
        {In("Make\\Missing\\New"), FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {In("Make\\file\\New"), FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {In("Make\\Slash\\"), TRUE, 0, "Make\\Slash"},
        {In("Make\\Dots.."), TRUE, 0, "Make\\Dots"},
        {In("Make\\Blank "), TRUE, 0, "Make\\Blank"},
        {In("Make\\a<b"), FALSE, ERROR_INVALID_NAME, nullptr},
        {In("Make\\a|b"), FALSE, ERROR_INVALID_NAME, nullptr},
        {In("Make\\a*"), FALSE, ERROR_INVALID_NAME, nullptr},
        {In("Make\\" + std::string(300, 'x')), FALSE, ERROR_FILENAME_EXCED_RANGE, nullptr},
        {"C:\\", FALSE, ERROR_ALREADY_EXISTS, nullptr},
        {"Q:\\New", FALSE, ERROR_FILE_NOT_FOUND, nullptr, kMissingDrive, ERROR_PATH_NOT_FOUND},
        {"Q:\\New\\Deeper", FALSE, ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Shell().CreateDirectoryA(row.path.c_str(), nullptr), row.result);
        if (row.result) {
            // Exists matches the name as spelt, so this checks the stripped name, not just any
            // entry a search would take.
            EXPECT_TRUE(bench().Exists(In(row.made)));
        } else {
            EXPECT_EQ(Shell().GetLastError(), Expected(row.error, row.hostedError, row.differs));
        }
    }
    // The failed "Make\\Missing\\New" row must leave no parent folder behind.
    EXPECT_FALSE(bench().Exists(In("Make\\Missing")));
    // Past the longest folder path (MAX_PATH less room for an 8.3 name): refused,
    // nothing made.
    const std::string deep = In("Make\\" + std::string(260 - In("Make\\").size() - 8, 'd'));
    const BOOL made = Shell().CreateDirectoryA(deep.c_str(), nullptr);
    EXPECT_EQ(made, Expected(TRUE, FALSE, kWineNoFolderLimit));
    if (!made) {
        EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    }
    // Either answer is taken, but the disk must agree with it: a folder exists exactly when the
    // call said it made one.
    EXPECT_EQ(bench().Exists(deep), made != FALSE);
}

// The first row deletes file.zip through an upper-case path; the second row then meets the same
// file already gone and expects ERROR_FILE_NOT_FOUND, so these two rows keep their order.
TEST_F(CreateTable, DeleteFileRemovesFilesOnly) {
    ASSERT_TRUE(bench().MakeFolder(In("Del\\Folder")));
    ASSERT_TRUE(bench().MakeFile(In("Del\\file.zip"), "f"));
    ASSERT_TRUE(bench().MakeFile(In("Del\\keep.zip"), "k"));
    struct Row {
        std::string path;
        BOOL result;
        DWORD error;
        const char* gone;  // under the test's folder
    };
    const Row rows[] = {
        {In("DEL\\FILE.ZIP"), TRUE, 0, "Del\\file.zip"},
        {In("Del\\file.zip"), FALSE, ERROR_FILE_NOT_FOUND, nullptr},
        {In("Gone\\file.zip"), FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {In("Del\\Folder"), FALSE, ERROR_ACCESS_DENIED, nullptr},
        {In("Del\\*.zip"), FALSE, ERROR_INVALID_NAME, nullptr},
        {In("Del\\" + std::string(300, 'x')), FALSE, ERROR_FILENAME_EXCED_RANGE, nullptr},
        {"C:\\", FALSE, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(Shell().DeleteFileA(row.path.c_str()), row.result);
        if (row.result) {
            EXPECT_FALSE(bench().Exists(In(row.gone)));
        } else {
            EXPECT_EQ(Shell().GetLastError(), row.error);
        }
    }
    // The folder survived its row, and the wildcard row removed neither zip, so keep.zip is still
    // there.
    EXPECT_TRUE(bench().Exists(In("Del\\Folder")));
    EXPECT_TRUE(bench().Exists(In("Del\\keep.zip")));
}

// Short names reach the entry in every operation: the short form is the
// system's own, taken from a search.
TEST_F(CreateTable, ShortNamesWorkInEveryOperation) {
    ASSERT_TRUE(bench().MakeFolder(In("Long Folder Name\\inner")));
    ASSERT_TRUE(bench().MakeFile(In("Long Folder Name\\inner\\Deep Down File.zip"), "d"));
    WIN32_FIND_DATAA folder;
    // Long names with blanks get a short form from the system; each search's cAlternateFileName
    // supplies it.
    HANDLE search = Shell().FindFirstFileA(In("Long Folder Name").c_str(), &folder);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    Shell().FindClose(search);
    WIN32_FIND_DATAA file;
    search =
        Shell().FindFirstFileA(In("Long Folder Name\\inner\\Deep Down File.zip").c_str(), &file);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    Shell().FindClose(search);
    // Only the outer folder is given short; "inner" stays long, so short and long parts mix in one
    // path.
    const std::string shortFolder = In(std::string(folder.cAlternateFileName) + "\\inner\\");
    ASSERT_TRUE(Shell().CreateDirectoryA((shortFolder + "made").c_str(), nullptr));
    EXPECT_TRUE(bench().Exists(In("Long Folder Name\\inner\\made")));
    CFileStatus status{};
    // GetStatus comes before the delete, which then removes the entry it just found.
    EXPECT_TRUE(Shell().GetStatus((shortFolder + file.cAlternateFileName).c_str(), status));
    EXPECT_TRUE(Shell().DeleteFileA((shortFolder + file.cAlternateFileName).c_str()));
    EXPECT_FALSE(bench().Exists(In("Long Folder Name\\inner\\Deep Down File.zip")));
}

}  // namespace
