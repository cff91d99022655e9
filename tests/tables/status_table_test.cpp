// What a directory search and the framework's status say of a path: found or
// not, and the attributes of what is found.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using StatusTable = PlatformTable;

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

}  // namespace
