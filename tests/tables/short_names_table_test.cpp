// Short names: the one a long name is given keeps naming that file while it
// exists, whatever the folder gains; a move by it moves that file.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using ShortNameTable = PlatformTable;

std::string AlternateOf(ShellServices& shell, const std::string& path) {
    WIN32_FIND_DATAA data{};
    const HANDLE found = shell.FindFirstFileA(path.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) {
        return "(not found)";
    }
    shell.FindClose(found);
    return data.cAlternateFileName;
}

std::string NameOf(ShellServices& shell, const std::string& path) {
    WIN32_FIND_DATAA data{};
    const HANDLE found = shell.FindFirstFileA(path.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) {
        return "(not found)";
    }
    shell.FindClose(found);
    return data.cFileName;
}

TEST_F(ShortNameTable, AShortNameKeepsNamingItsFileAsTheFolderGrows) {
    ASSERT_TRUE(bench().MakeFolder(In("Names")));
    ASSERT_TRUE(bench().MakeFile(In("Names\\averylongfilename.archive.zip"), "given out"));
    const std::string given = AlternateOf(Shell(), In("Names\\averylongfilename.archive.zip"));
    ASSERT_NE(given.find('~'), std::string::npos) << given;
    ASSERT_LE(given.size(), 12u);
    // Newcomers with the same first letters, in the folder of the long name.
    ASSERT_TRUE(bench().MakeFile(In("Names\\averylongfile.zip"), "newcomer"));
    ASSERT_TRUE(bench().MakeFile(In("Names\\AVERY.ZIP"), "newcomer"));
    ASSERT_TRUE(bench().MakeFile(In("Names\\averylongfilename.archive.zi"), "newcomer"));
    EXPECT_EQ(NameOf(Shell(), In("Names\\" + given)), "averylongfilename.archive.zip");
    EXPECT_EQ(AlternateOf(Shell(), In("Names\\AVERYLONGFILENAME.ARCHIVE.ZIP")), given);
    EXPECT_NE(AlternateOf(Shell(), In("Names\\averylongfile.zip")), given);

    // A move by the short path moves the file it was given for.
    ASSERT_TRUE(bench().MakeFolder(In("Moved")));
    const std::string from = In("Names\\" + given) + '\0';
    const std::string to = In("Moved\\kept.zip") + '\0';
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    ASSERT_EQ(Shell().SHFileOperationA(&operation), 0);
    std::string bytes;
    ASSERT_TRUE(bench().ReadFile(In("Moved\\kept.zip"), &bytes));
    EXPECT_EQ(bytes, "given out");
    EXPECT_TRUE(bench().Exists(In("Names\\averylongfile.zip")));
    EXPECT_EQ(NameOf(Shell(), In("Names\\" + given)), "(not found)");
}

// The short name is made from the long name alone, in any folder and for
// every spelling of the name; its form is each backend's own.
TEST_F(ShortNameTable, TheShortNameOfALongName) {
    ASSERT_TRUE(bench().MakeFolder(In("One")));
    ASSERT_TRUE(bench().MakeFolder(In("Two")));
    ASSERT_TRUE(bench().MakeFile(In("One\\averylongfilename.archive.zip"), "1"));
    ASSERT_TRUE(bench().MakeFile(In("Two\\AVERYLONGFILENAME.ARCHIVE.ZIP"), "2"));
    ASSERT_TRUE(bench().MakeFile(In("Two\\averylongfile.zip"), "3"));
    EXPECT_EQ(AlternateOf(Shell(), In("One\\averylongfilename.archive.zip")),
              AlternateOf(Shell(), In("Two\\AVERYLONGFILENAME.ARCHIVE.ZIP")));
    struct Row {
        const char* longName;
        const char* alternate;
        const char* differs;
    };
    const Row rows[] = {
        {"averylongfilename.archive.zip", "AVER~GI2.ZIP",
         "the short-name form: Wine's hash of the name; the hosted layer's is AV~1IQ9H.ZIP"},
        {"averylongfile.zip", "AVER~MAJ.ZIP",
         "the short-name form: Wine's hash of the name; the hosted layer's is AV~55O61.ZIP"},
    };
    for (const Row& row : rows) {
        if (!Checks(row.differs)) {
            continue;
        }
        SCOPED_TRACE(row.longName);
        const std::string path = In(std::string("One\\") + row.longName);
        if (!bench().Exists(path)) {
            ASSERT_TRUE(bench().MakeFile(path, "x"));
        }
        EXPECT_EQ(AlternateOf(Shell(), path), row.alternate);
    }
}

}  // namespace
