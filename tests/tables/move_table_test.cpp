// The shell's move of one file (SHFileOperationA, FO_MOVE) with the flags that
// ask nothing and show nothing: where the bytes end up, and the answer. The
// questions and messages of a move without flags are the user interface's,
// and stay with the hosted layer's own tests.
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using MoveTable = PlatformTable;

constexpr WORD kQuiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

// Wine's SHFileOperationA answers 0 for a move it did not make, leaving the
// file where it was; a 0 would tell the program the file had moved, so the
// hosted layer answers with the error of the move underneath.
const char* const kWineSaysDone =
    "Wine's SHFileOperationA answers 0 for a move it refused; the hosted layer reports it";

const char* const kWineCancels =
    "Wine's SHFileOperationA would ask to make a missing target folder and, asking nothing, "
    "answers ERROR_CANCELLED; the hosted layer makes no folder and answers ERROR_PATH_NOT_FOUND";

int Move(ShellServices& shell, const std::string& from, const std::string& to) {
    // Each list is one path and a second NUL, as the program passes them.
    const std::string fromList = from + '\0';
    const std::string toList = to + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_MOVE;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    op.fFlags = kQuiet;
    return shell.SHFileOperationA(&op);
}

TEST_F(MoveTable, TheFileGoesToItsNewName) {
    struct Row {
        const char* from;  // under the row's own folder
        const char* to;
        const char* landed;  // where the bytes are afterwards
    };
    const Row rows[] = {
        {"Temp\\ns12AB.tmp", "Download\\tools.zip", "Download\\tools.zip"},
        {"TEMP\\NS12AB.TMP", "download\\Tools.zip", "Download\\Tools.zip"},
        // An existing folder as the target takes the file under its own name.
        {"Temp\\ns12AB.tmp", "Download\\Sub", "Download\\Sub\\ns12AB.tmp"},
        // Asking nothing, an existing file is replaced.
        {"Temp\\ns12AB.tmp", "Download\\old.zip", "Download\\old.zip"},
        // The target's trailing dots go, as in every name.
        {"Temp\\ns12AB.tmp", "Download\\dots.zip..", "Download\\dots.zip"},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.from) + " -> " + row.to);
        const std::string folder = In(std::to_string(number++)) + "\\";
        ASSERT_TRUE(bench().MakeFolder(folder + "Temp"));
        ASSERT_TRUE(bench().MakeFolder(folder + "Download\\Sub"));
        ASSERT_TRUE(bench().MakeFile(folder + "Temp\\ns12AB.tmp", "archive bytes"));
        ASSERT_TRUE(bench().MakeFile(folder + "Download\\old.zip", "old bytes"));
        EXPECT_EQ(Move(Shell(), folder + row.from, folder + row.to), 0);
        std::string bytes;
        EXPECT_TRUE(bench().Exists(folder + row.landed));
        EXPECT_TRUE(bench().ReadFile(folder + row.landed, &bytes));
        EXPECT_EQ(bytes, "archive bytes");
        EXPECT_FALSE(bench().Exists(folder + "Temp\\ns12AB.tmp"));
    }
}

TEST_F(MoveTable, AMoveThatCannotBeMadeMovesNothing) {
    ASSERT_TRUE(bench().MakeFolder(In("Temp")));
    ASSERT_TRUE(bench().MakeFolder(In("Download")));
    ASSERT_TRUE(bench().MakeFile(In("Temp\\a.zip"), "a"));
    struct Row {
        std::string from;
        std::string to;
        int result;  // as Windows answers
        const char* differs;
        int hostedResult;
    };
    const Row rows[] = {
        {In("Temp\\missing.zip"), In("Download\\a.zip"), 0, kWineSaysDone, ERROR_FILE_NOT_FOUND},
        {In("Missing\\a.zip"), In("Download\\a.zip"), 0, kWineSaysDone, ERROR_FILE_NOT_FOUND},
        // Wine would ask to make the missing folder; asking nothing, it gives up.
        {In("Temp\\a.zip"), In("Missing\\a.zip"), ERROR_CANCELLED, kWineCancels,
         ERROR_PATH_NOT_FOUND},
        {In("Temp\\a.zip"), In("Missing\\"), ERROR_CANCELLED, kWineCancels, ERROR_PATH_NOT_FOUND},
        {In("Temp\\a.zip"), In("Download\\a|b.zip"), 0, kWineSaysDone, ERROR_INVALID_NAME},
        {In("Temp\\a.zip"), "Q:\\a.zip", ERROR_CANCELLED, kWineCancels, ERROR_PATH_NOT_FOUND},
        // The file onto itself, by another spelling.
        {In("Temp\\a.zip"), In("TEMP\\A.ZIP"), 0, kWineSaysDone, 0x71},
        {In("Temp\\a.zip"), In("Temp"), 0, kWineSaysDone, 0x71},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from + " -> " + row.to);
        EXPECT_EQ(Move(Shell(), row.from, row.to),
                  Expected(row.result, row.hostedResult, row.differs));
        std::string bytes;
        EXPECT_TRUE(bench().ReadFile(In("Temp\\a.zip"), &bytes));
        EXPECT_EQ(bytes, "a");
        EXPECT_TRUE(bench().Exists(In("Temp\\a.zip")));
        EXPECT_FALSE(bench().Exists(In("Download\\a.zip")));
        EXPECT_FALSE(bench().Exists(In("Missing")));
    }
}

}  // namespace
