// The full path of a name, worked out as text alone, and the current folder.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using PathsTable = PlatformTable;

const char* const kUnixPath =
    "Wine takes a path that opens with \"/\" for a path of its host, on drive Z:; the hosted "
    "layer, like Windows, for one from the root of the current drive";

TEST_F(PathsTable, GetFullPathNameFormsTheFullPath) {
    ASSERT_TRUE(bench().MakeFolder(In("Work\\Sub")));
    ASSERT_TRUE(bench().SetCurrentFolder(In("Work\\Sub")));
    struct Row {
        std::string input;
        std::string full;
        const char* filePart;  // null: none
        const char* differs;
        std::string hostedFull;  // where the row differs
    };
    const Row rows[] = {
        {"C:\\a\\b.txt", "C:\\a\\b.txt", "b.txt", nullptr, ""},
        // The drive letter keeps the case it was given in.
        {"c:/a/b.txt", "c:\\a\\b.txt", "b.txt", nullptr, ""},
        {"c:/test/", "c:\\test\\", nullptr, nullptr, ""},
        {"C:\\a/b\\\\\\c", "C:\\a\\b\\c", "c", nullptr, ""},
        {"C:\\a\\.\\b", "C:\\a\\b", "b", nullptr, ""},
        {"C:\\a\\..\\b", "C:\\b", "b", nullptr, ""},
        {"C:\\..\\..\\a", "C:\\a", "a", nullptr, ""},
        {"c:\\..", "c:\\", nullptr, nullptr, ""},
        {"C:\\a\\b\\.", "C:\\a\\b", "b", nullptr, ""},
        {"C:\\a\\b\\..", "C:\\a", "a", nullptr, ""},
        {"C:\\a\\", "C:\\a\\", nullptr, nullptr, ""},
        {"C:\\", "C:\\", nullptr, nullptr, ""},
        {"C:/", "C:\\", nullptr, nullptr, ""},
        // Trailing dots and blanks go from the last component only; a
        // folder on the way loses one trailing dot and keeps its blanks.
        {"C:\\a\\b.txt.", "C:\\a\\b.txt", "b.txt", nullptr, ""},
        {"C:\\a\\b . .", "C:\\a\\b", "b", nullptr, ""},
        {"C:\\a\\name  ", "C:\\a\\name", "name", nullptr, ""},
        {"C:\\a.\\b", "C:\\a\\b", "b", nullptr, ""},
        {"C:\\a \\b", "C:\\a \\b", "b", nullptr, ""},
        {"C:\\a\\...", "C:\\a\\", nullptr, nullptr, ""},
        // A folder that ends the path once "." and ".." are gone is trimmed
        // the same way.
        {"C:\\a \\b\\..", "C:\\a", "a", nullptr, ""},
        {"C:\\a..\\b\\..", "C:\\a", "a", nullptr, ""},
        {"C:\\a\\ \\.", "C:\\a\\", nullptr, nullptr, ""},
        // Relative forms start from the current folder.
        {"x.zip", In("Work\\Sub\\x.zip"), "x.zip", nullptr, ""},
        {".\\x.zip", In("Work\\Sub\\x.zip"), "x.zip", nullptr, ""},
        {"..\\x.zip", In("Work\\x.zip"), "x.zip", nullptr, ""},
        {".", In("Work\\Sub"), "Sub", nullptr, ""},
        {"..", In("Work"), "Work", nullptr, ""},
        {"x\\..", In("Work\\Sub"), "Sub", nullptr, ""},
        {"\\x.zip", "C:\\x.zip", "x.zip", nullptr, ""},
        {"/x.zip", "Z:\\x.zip", "x.zip", kUnixPath, "C:\\x.zip"},
        // Drive-relative: the current folder on its own drive, the root of
        // another. A bare drive is its current folder as a folder, with the
        // separator; a search finds no entry by that.
        {"C:x.zip", In("Work\\Sub\\x.zip"), "x.zip", nullptr, ""},
        {"c:..\\x.zip", In("Work\\x.zip"), "x.zip", nullptr, ""},
        {"C:.", In("Work\\Sub"), "Sub", nullptr, ""},
        {"C:", In("Work\\Sub\\"), nullptr, nullptr, ""},
        {"c:", In("Work\\Sub\\"), nullptr, nullptr, ""},
        {"D:x.zip", "D:\\x.zip", "x.zip", nullptr, ""},
        {"D:", "D:\\", nullptr, nullptr, ""},
        {"q:", "q:\\", nullptr, nullptr, ""},
        // Network paths keep their server and share; ".." never leaves the
        // share, and the root keeps a separator only where the text had one.
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b", "b", nullptr, ""},
        {"//server/share/x", "\\\\server\\share\\x", "x", nullptr, ""},
        {"//foo", "\\\\foo", nullptr, nullptr, ""},
        {"//foo/", "\\\\foo\\", nullptr, nullptr, ""},
        {"\\\\foo\\bar", "\\\\foo\\bar", "bar", nullptr, ""},
        {"\\\\foo\\bar\\", "\\\\foo\\bar\\", nullptr, nullptr, ""},
        {"//foo/bar/..", "\\\\foo\\bar\\", nullptr, nullptr, ""},
        {"//foo/bar/baz/../..", "\\\\foo\\bar\\", nullptr, nullptr, ""},
        // The text is not unquoted or otherwise changed.
        {"\"a b.zip\"", In("Work\\Sub\\\"a b.zip\""), "\"a b.zip\"", nullptr, ""},
        {"C:\\a\\*.zip", "C:\\a\\*.zip", "*.zip", nullptr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        const std::string full = Expected(row.full, row.hostedFull, row.differs);
        char buffer[MAX_PATH];
        std::memset(buffer, 'q', sizeof buffer);
        char* filePart = buffer;  // must be overwritten
        const DWORD length =
            Shell().GetFullPathNameA(row.input.c_str(), MAX_PATH, buffer, &filePart);
        ASSERT_EQ(length, full.size());
        EXPECT_EQ(std::string(buffer), full);
        if (row.filePart == nullptr) {
            EXPECT_EQ(filePart, nullptr);
        } else {
            ASSERT_NE(filePart, nullptr);
            EXPECT_GE(filePart, buffer);
            EXPECT_LT(filePart, buffer + length);
            EXPECT_STREQ(filePart, row.filePart);
        }
    }
    char buffer[MAX_PATH] = "unchanged";
    EXPECT_EQ(Shell().GetFullPathNameA("", MAX_PATH, buffer, nullptr), 0u);
}

// The ANSI call works within MAX_PATH characters: a longer name, or a full
// path that would be longer, fails with ERROR_FILENAME_EXCED_RANGE and
// writes nothing; only a buffer smaller than that gets the size it needs.
TEST_F(PathsTable, GetFullPathNameTooLongFailsAndWritesNothing) {
    ASSERT_TRUE(bench().MakeFolder(In("Work")));
    ASSERT_TRUE(bench().SetCurrentFolder(In("Work")));
    struct Row {
        std::string input;
        DWORD bufferLength;
        DWORD result;  // 0: failed with ERROR_FILENAME_EXCED_RANGE
    };
    // "C:\" and a name: 259 characters fit with the terminator.
    const Row rows[] = {
        {"C:\\" + std::string(255, 'n'), MAX_PATH, 258},
        {"C:\\" + std::string(256, 'n'), MAX_PATH, 259},
        {"C:\\" + std::string(257, 'n'), MAX_PATH, 0},
        {"C:\\" + std::string(297, 'n'), MAX_PATH, 0},
        {"C:\\" + std::string(997, 'n'), MAX_PATH, 0},
        // Short enough as given, too long once the current folder is in front.
        {std::string(250, 'r'), MAX_PATH, 0},
        // Fits in MAX_PATH but not in the buffer given: the size needed.
        {"C:\\a\\b.txt", 5, 11},
        {"C:\\" + std::string(256, 'n'), 100, 260},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.size());
        char buffer[MAX_PATH + 8];
        std::memset(buffer, 'q', sizeof buffer);
        char* filePart = &buffer[5];
        const DWORD result =
            Shell().GetFullPathNameA(row.input.c_str(), row.bufferLength, buffer, &filePart);
        EXPECT_EQ(result, row.result);
        if (result == 0) {
            EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
        }
        if (result == 0 || result > row.bufferLength) {
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'q'));
            EXPECT_EQ(filePart, &buffer[5]);
        } else {
            EXPECT_EQ(std::string(buffer), row.input);
        }
    }
}

TEST_F(PathsTable, GetCurrentDirectoryGivesTheWorkingFolder) {
    ASSERT_TRUE(bench().MakeFolder(In("Work\\Long Folder Name")));
    const std::string rows[] = {In("Work\\Long Folder Name"), In("Work"), "C:\\"};
    for (const std::string& folder : rows) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(bench().SetCurrentFolder(folder));
        char buffer[MAX_PATH];
        EXPECT_EQ(Shell().GetCurrentDirectoryA(MAX_PATH, buffer), folder.size());
        EXPECT_EQ(std::string(buffer), folder);
        // Too small: the size needed, terminator included, and nothing written.
        char tiny[3] = "xy";
        EXPECT_EQ(Shell().GetCurrentDirectoryA(sizeof tiny, tiny), folder.size() + 1);
        EXPECT_STREQ(tiny, "xy");
    }
}

}  // namespace
