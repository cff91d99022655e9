// What a directory search and the framework's status say of a path: found or
// not, and the attributes of what is found.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using StatusTable = PlatformTable;

const char* const kPattern =
    "the framework's status searches with the text as given, so on Windows a pattern answers "
    "for a file it matches; the hosted layer refuses a pattern, which could name another file "
    "(the program never passes one)";

TEST_F(StatusTable, FindAndStatusOfFilesFoldersAndRoots) {
    ASSERT_TRUE(bench().MakeFolder(In("Folder")));
    ASSERT_TRUE(bench().MakeFile(In("file.zip"), "12345"));
    struct Row {
        std::string path;
        DWORD findError;  // 0: found
        DWORD attributes;
        const char* name;  // the name found
        BOOL status;       // CFile::GetStatus
        const char* differs;
    };
    const Row rows[] = {
        {In("file.zip"), 0, FILE_ATTRIBUTE_ARCHIVE, "file.zip", TRUE, nullptr},
        {In("Folder"), 0, FILE_ATTRIBUTE_DIRECTORY, "Folder", TRUE, nullptr},
        {In("FOLDER"), 0, FILE_ATTRIBUTE_DIRECTORY, "Folder", TRUE, nullptr},
        {In("missing.zip"), ERROR_FILE_NOT_FOUND, 0, nullptr, FALSE, nullptr},
        {In("missing\\file.zip"), ERROR_PATH_NOT_FOUND, 0, nullptr, FALSE, nullptr},
        // A search never finds a folder by its trailing separator, nor a root.
        {In("Folder\\"), ERROR_FILE_NOT_FOUND, 0, nullptr, FALSE, nullptr},
        {"C:\\", ERROR_FILE_NOT_FOUND, 0, nullptr, FALSE, nullptr},
    };
    for (const Row& row : rows) {
        if (!Checks(row.differs)) {
            continue;
        }
        SCOPED_TRACE(row.path);
        WIN32_FIND_DATAA data{};
        const HANDLE found = Shell().FindFirstFileA(row.path.c_str(), &data);
        if (row.findError == 0) {
            ASSERT_NE(found, INVALID_HANDLE_VALUE);
            EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE),
                      row.attributes);
            EXPECT_STREQ(data.cFileName, row.name);
            Shell().FindClose(found);
        } else {
            EXPECT_EQ(found, INVALID_HANDLE_VALUE);
            EXPECT_EQ(Shell().GetLastError(), row.findError);
        }
        CFileStatus status{};
        EXPECT_EQ(Shell().GetStatus(row.path.c_str(), status), row.status);
    }
}

TEST_F(StatusTable, GetStatusOfNamesPatternsAndSeparators) {
    ASSERT_TRUE(bench().MakeFolder(In("Attr\\Folder")));
    ASSERT_TRUE(bench().MakeFolder(In("Attr\\.hiddenfolder")));
    ASSERT_TRUE(bench().MakeFile(In("Attr\\file.zip"), "12345"));
    ASSERT_TRUE(bench().MakeFile(In("Attr\\.hidden"), ""));
    struct Row {
        std::string path;
        BOOL status;
        BYTE attribute;
        const char* differs = nullptr;
        BOOL hostedStatus = FALSE;
    };
    const Row rows[] = {
        {In("Attr\\Folder"), TRUE, 0x10},
        {In("attr\\folder"), TRUE, 0x10},
        {In("Attr\\file.zip"), TRUE, 0x20},
        {In("ATTR\\FILE.ZIP"), TRUE, 0x20},
        // A name that begins with a dot is hidden.
        {In("Attr\\.hidden"), TRUE, 0x22},
        {In("Attr\\.hiddenfolder"), TRUE, 0x12},
        // Never for a drive root or a path that ends in a separator.
        {"C:\\", FALSE, 0},
        {"Z:\\", FALSE, 0},
        {In("Attr\\Folder\\"), FALSE, 0},
        {In("Attr\\Folder/"), FALSE, 0},
        {In("Attr\\file.zip\\"), FALSE, 0},
        {In("Attr\\missing"), FALSE, 0},
        {In("Attr\\*.zip"), TRUE, 0x20, kPattern, FALSE},
        {In("Attr\\file.zi?"), TRUE, 0x20, kPattern, FALSE},
        {"Q:\\Attr", FALSE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        CFileStatus status{};
        const BOOL expected = Expected(row.status, row.hostedStatus, row.differs);
        EXPECT_EQ(Shell().GetStatus(row.path.c_str(), status), expected);
        if (expected) {
            EXPECT_EQ(status.m_attribute, row.attribute);
        }
    }
    CFileStatus status{};
    ASSERT_TRUE(Shell().GetStatus(In("Attr\\file.zip").c_str(), status));
    EXPECT_EQ(status.m_size, 5);
}

// The run time's _stat takes a drive root but not a bare drive, and no
// pattern or trailing separator.
TEST_F(StatusTable, StatOfRootsFoldersAndFiles) {
    ASSERT_TRUE(bench().MakeFolder(In("St\\Folder")));
    ASSERT_TRUE(bench().MakeFile(In("St\\file.zip"), "123"));
    ASSERT_TRUE(bench().MakeFile(In("St\\tool.exe"), "MZ"));
    struct Row {
        std::string path;
        int result;
        unsigned short type;  // _S_IFDIR or _S_IFREG
    };
    const Row rows[] = {
        {"C:\\", 0, _S_IFDIR},
        {"c:/", 0, _S_IFDIR},
        {"Z:\\", 0, _S_IFDIR},
        {"C:", -1, 0},
        {"c:", -1, 0},
        {In("St\\Folder"), 0, _S_IFDIR},
        {In("st\\folder"), 0, _S_IFDIR},
        {In("St\\Folder\\"), -1, 0},
        {In("St\\file.zip"), 0, _S_IFREG},
        {In("St\\*"), -1, 0},
        {In("St\\file.?ip"), -1, 0},
        {In("St\\*\\file.zip"), -1, 0},
        {In("St\\missing"), -1, 0},
        {"Q:\\", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        struct _stat record {};
        EXPECT_EQ(Shell()._stat(row.path.c_str(), &record), row.result);
        if (row.result == 0) {
            EXPECT_EQ(record.st_mode & _S_IFMT, row.type);
        }
    }
    struct _stat record {};
    ASSERT_EQ(Shell()._stat(In("St\\file.zip").c_str(), &record), 0);
    EXPECT_EQ(record.st_size, 3);
    EXPECT_EQ(record.st_mode & _S_IEXEC, 0);
    ASSERT_EQ(Shell()._stat(In("St\\tool.exe").c_str(), &record), 0);
    EXPECT_NE(record.st_mode & _S_IEXEC, 0);
}

}  // namespace
