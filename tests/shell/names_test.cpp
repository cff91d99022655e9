// Names Windows refuses, as the hosted layer makes (or refuses to make) them:
// CreateDirectoryA, and SHFileOperationA's move with the move underneath it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hosted/file_move.h"
#include "tests/shell/move_fixture.h"

namespace {

// What one call left: its result (0, or the error) and the entry it left in
// the case's folder: the folder it made, or where the moved file is ("src.txt"
// where it was; "" when it went out of the folder).
struct Outcome {
    // The error is compared with both GetLastError and the int result of SHFileOperationA.
    DWORD error;
    // The test reads left[0] to tell an empty left from a name, so every row gives a non-null
    // string here.
    const char* left;
};

// Why the hosted layer answers otherwise than Wine did.
const char* const kColon =
    "Wine has no streams and made an entry named a:b on the host; on Windows a colon names a "
    "stream and is in no name, so it is refused like the other forbidden characters";
// Each of these texts is the why of some rows. A row that has one is skipped when the hosted
// columns are compared with the measured ones.
const char* const kNul =
    "Wine's NUL takes anything, so CreateDirectoryA says done with nothing made; the hosted "
    "layer makes nothing either and says so (2): no caller may take a folder for made";
// kPort serves every row the measured columns answered 183 for, from aux and AUX to com1:,
// com1.zip and "CoM1 .x".
const char* const kPort =
    "Wine's COM1 (and AUX, its other name) is /dev/ttyS0, present on the measuring machine, so "
    "the name exists (183); the hosted layer has no ports and answers as for a port not there "
    "(2, and 66 for the move)";
// kSuperscript is used by the three rows ending in, or followed by an extension after, the byte
// the text names.
const char* const kSuperscript =
    "Windows takes the superscript digits 1, 2 and 3 (0xB9, 0xB2, 0xB3 in code page 1252) as "
    "COM and LPT numbers, as Microsoft's file naming rules say; Wine 8.0 does not, and made it";
// kOwnFolder is shared by the ".", " " and ". " rows, all with shellMove {113, "src.txt"}.
const char* const kOwnFolder =
    "the name is dots and blanks that go, leaving the file's own folder: the shell moves a file "
    "into an existing folder, here its own, so source and target are one file (0x71); the file "
    "stays, as in Wine's SHFileOperationA";
// kParentFolder serves only the ".." row, the single row whose expected shellMove leaves the case
// folder empty.
const char* const kParentFolder =
    "\"x\\..\" is the parent folder: the shell moves the file into it under its own name, as "
    "Wine's SHFileOperationA did; MoveFileExA alone refuses (183)";
// kThreeDots serves the "..." row, whose hosted move answers 113 where the measured shell move
// left the case folder.
const char* const kThreeDots =
    "\"x\\...\" is \"x\\\" (see the GetFullPathName table), the file's own folder, so source "
    "and target are one file (0x71); Wine's SHFileOperationA took \"...\" for \"..\"";

// Each row holds one last component and five outcomes: three measured ones and the two the hosted
// layer must give.
struct Row {
    // The name may hold a backslash, as in "missing\con", to reach into a folder that does not
    // exist.
    const char* name;  // the last component as given, after "C:\Names\NNN\case\"
    // Measured under Wine 8.0 (Debian 8.0~repack-4) with tests/shell/probe/names_probe.cpp:
    // CreateDirectoryA, MoveFileExA and SHFileOperationA (FO_MOVE, FOF_SILENT |
    // FOF_NOCONFIRMATION | FOF_NOERRORUI). Wine's SHFileOperationA answers 0 for every move
    // that MoveFileExA refused and leaves the file where it was; a 0 would tell the program
    // the file had moved, so the hosted SHFileOperationA answers what MoveFileExA answered
    // and leaves the file where Wine's SHFileOperationA left it.
    Outcome wineCreateDirectory;
    // Only the error of wineMoveFile is read; it must equal the hosted shellMove.error.
    Outcome wineMoveFile;
    // Only the left of wineShellMove is read; it must equal the hosted shellMove.left.
    Outcome wineShellMove;
    // The hosted layer: CreateDirectoryA and SHFileOperationA with the same flags.
    Outcome createDirectory;
    // In left, "src.txt" means the file stayed, another name means it was renamed within the case
    // folder, and "" means it went up to the parent.
    Outcome shellMove;
    // A null why puts the row under the comparison with the measured columns.
    const char* why = nullptr;  // set where the hosted layer differs from Wine
};

// clang-format off
const Row kRows[] = {
    {"plain", {0, "plain"}, {0, "plain"}, {0, "plain"}, {0, "plain"}, {0, "plain"}},
    {"a<b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a>b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a:b", {0, "a:b"}, {0, "a:b"}, {0, "a:b"}, {123, ""}, {123, "src.txt"}, kColon},
    {"a\x22" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a/b", {3, ""}, {3, "src.txt"}, {1223, "src.txt"}, {3, ""}, {3, "src.txt"}},
    {"a\x5c" "b", {3, ""}, {3, "src.txt"}, {1223, "src.txt"}, {3, ""}, {3, "src.txt"}},
    {"a|b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a?b", {123, ""}, {123, "src.txt"}, {2, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a*b", {123, ""}, {123, "src.txt"}, {2, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"foo.", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo..", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo ", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo  ", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo. ", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo .", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {"foo. . .", {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}, {0, "foo"}},
    {".foo", {0, ".foo"}, {0, ".foo"}, {0, ".foo"}, {0, ".foo"}, {0, ".foo"}},
    {" foo", {0, " foo"}, {0, " foo"}, {0, " foo"}, {0, " foo"}, {0, " foo"}},
    {"a .b", {0, "a .b"}, {0, "a .b"}, {0, "a .b"}, {0, "a .b"}, {0, "a .b"}},
    {".", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {183, ""}, {113, "src.txt"}, kOwnFolder},
    {"..", {183, ""}, {183, "src.txt"}, {0, ""}, {183, ""}, {0, ""}, kParentFolder},
    {"...", {183, ""}, {183, "src.txt"}, {0, ""}, {183, ""}, {113, "src.txt"}, kThreeDots},
    {" ", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {183, ""}, {113, "src.txt"}, kOwnFolder},
    {". ", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {183, ""}, {113, "src.txt"}, kOwnFolder},
    {"aux", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"con", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"nul", {0, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kNul},
    {"prn", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"AUX", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"Con", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"NuL", {0, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kNul},
    {"pRn", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"con.txt", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"nul.zip", {0, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kNul},
    {"aux.tar.gz", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"con ", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"con.", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"con .txt", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"conin$", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"conout$", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"CONIN$.txt", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"CONOUT$", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"com0", {0, "com0"}, {0, "com0"}, {0, "com0"}, {0, "com0"}, {0, "com0"}},
    {"com10", {0, "com10"}, {0, "com10"}, {0, "com10"}, {0, "com10"}, {0, "com10"}},
    {"lpt0", {0, "lpt0"}, {0, "lpt0"}, {0, "lpt0"}, {0, "lpt0"}, {0, "lpt0"}},
    {"lpt10", {0, "lpt10"}, {0, "lpt10"}, {0, "lpt10"}, {0, "lpt10"}, {0, "lpt10"}},
    {"conx", {0, "conx"}, {0, "conx"}, {0, "conx"}, {0, "conx"}, {0, "conx"}},
    {"auxiliary", {0, "auxiliary"}, {0, "auxiliary"}, {0, "auxiliary"}, {0, "auxiliary"}, {0, "auxiliary"}},
    {"nul1", {0, "nul1"}, {0, "nul1"}, {0, "nul1"}, {0, "nul1"}, {0, "nul1"}},
    {"xcon", {0, "xcon"}, {0, "xcon"}, {0, "xcon"}, {0, "xcon"}, {0, "xcon"}},
    {"com1.zip", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"COM9", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt1.txt", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"LPT9", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {" con", {0, " con"}, {0, " con"}, {0, " con"}, {0, " con"}, {0, " con"}},
    {"con  .zip", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"con.txt.", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"CoM1 .x", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"nul.", {0, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kNul},
    {"lpt1 ", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com1:", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"conin$ ", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"con..txt", {6, ""}, {66, "src.txt"}, {0, "src.txt"}, {6, ""}, {66, "src.txt"}},
    {"com\xb9", {0, "com\xb9"}, {0, "com\xb9"}, {0, "com\xb9"}, {2, ""}, {66, "src.txt"}, kSuperscript},
    {"lpt\xb2", {0, "lpt\xb2"}, {0, "lpt\xb2"}, {0, "lpt\xb2"}, {2, ""}, {66, "src.txt"}, kSuperscript},
    {"com\xb3" ".zip", {0, "com\xb3" ".zip"}, {0, "com\xb3" ".zip"}, {0, "com\xb3" ".zip"}, {2, ""}, {66, "src.txt"}, kSuperscript},
    {"clock$", {0, "clock$"}, {0, "clock$"}, {0, "clock$"}, {0, "clock$"}, {0, "clock$"}},
    {"config$", {0, "config$"}, {0, "config$"}, {0, "config$"}, {0, "config$"}, {0, "config$"}},
    {"missing\x5c" "con", {3, ""}, {3, "src.txt"}, {1223, "src.txt"}, {3, ""}, {3, "src.txt"}},
    {"missing\x5c" "nul.zip", {3, ""}, {3, "src.txt"}, {1223, "src.txt"}, {3, ""}, {3, "src.txt"}},
    {"missing\x5c" "a<b", {123, ""}, {123, "src.txt"}, {1223, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"missing\x5c" "foo.", {3, ""}, {3, "src.txt"}, {1223, "src.txt"}, {3, ""}, {3, "src.txt"}},
    {"com1", {183, ""}, {183, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}, kPort},
    {"lpt1", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com2", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt2", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com3", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt3", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com4", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt4", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com5", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt5", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com6", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt6", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com7", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt7", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com8", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt8", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"com9", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"lpt9", {2, ""}, {66, "src.txt"}, {0, "src.txt"}, {2, ""}, {66, "src.txt"}},
    {"a\x01" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x02" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x03" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x04" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x05" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x06" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x07" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x08" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x09" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0a" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0b" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0c" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0d" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0e" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x0f" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x10" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x11" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x12" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x13" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x14" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x15" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x16" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x17" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x18" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x19" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1a" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1b" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1c" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1d" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1e" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x1f" "b", {123, ""}, {123, "src.txt"}, {0, "src.txt"}, {123, ""}, {123, "src.txt"}},
    {"a\x7f" "b", {0, "a\x7f" "b"}, {0, "a\x7f" "b"}, {0, "a\x7f" "b"}, {0, "a\x7f" "b"}, {0, "a\x7f" "b"}},
};
// clang-format on

std::string Show(const std::string& name) {
    std::string text;
    for (const unsigned char c : name) {
        // Bytes below 0x20 and from 0x7F up are written as \xNN so trace and failure messages stay
        // printable; for example "a\x01b" shows as a\x01b.
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// A name Windows could not give an entry, by Windows' rules written out
// here again: a forbidden or control character, a trailing dot or blank.
bool WindowsCouldNotName(const std::string& name) {
    // Only the last byte decides trailing dots and blanks, so "foo." and "foo " are caught here
    // while ".foo" and " foo" go on to the character check.
    if (name.empty() || name.back() == '.' || name.back() == ' ') {
        return true;
    }
    // The bytes are read as unsigned char so that bytes from 0x80 up are not negative and do not
    // pass the c < 0x20 test. 0x7F is not refused, matching the "a\x7fb" row that keeps its name.
    for (const unsigned char c : name) {
        if (c < 0x20 ||
            std::string("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The check recurses into subfolders. lstat is used so that a symbolic link to a folder is not
// followed out of the tree.
void ExpectNoHostEntryWindowsCouldNotName(const std::string& folder) {
    for (const std::string& name : Entries(folder)) {
        EXPECT_FALSE(WindowsCouldNotName(name)) << folder << "/" << Show(name);
        struct stat info {};
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            ExpectNoHostEntryWindowsCouldNotName(path);
        }
    }
}

using NamesTest = HostedShellTest;

// Every row without a why must match the measured columns. The CreateDirectory error and left are
// compared directly. The shell move's error is compared with the MoveFileExA error, since the
// measured shell move answered 0 even where that refused. Its left is compared with where the
// measured shell move left the file.
TEST_F(NamesTest, TheTableFollowsWineWhereNoReasonIsGiven) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(Show(row.name));
        if (row.why != nullptr) {
            continue;
        }
        EXPECT_EQ(row.createDirectory.error, row.wineCreateDirectory.error);
        EXPECT_STREQ(row.createDirectory.left, row.wineCreateDirectory.left);
        EXPECT_EQ(row.shellMove.error, row.wineMoveFile.error);
        EXPECT_STREQ(row.shellMove.left, row.wineShellMove.left);
    }
}

// Each row gets its own Names/<n>/case folder holding src.txt. CreateDirectoryA is tried on the
// row's name, the folder is reset, then an FO_MOVE of src.txt to that name is tried. Each step is
// checked against the hosted columns.
TEST_F(NamesTest, CreateDirectoryAndTheShellsMoveAnswerAsWindows) {
    const std::string bytes = "the file's own bytes";
    int number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(Show(row.name));
        // number is incremented here, so the next line uses number - 1 to name the same folder.
        // For the first row, that gives "Names/0" and "C:\Names\0\case\".
        const std::string folder = "Names/" + std::to_string(number++);
        const std::string windows = "C:\\Names\\" + std::to_string(number - 1) + "\\case\\";
        MakeFolder(folder + "/case");
        MakeFile(folder + "/case/src.txt", bytes);

        // CreateDirectoryA: the result, the error, and the one folder made.
        const BOOL made = Shell().CreateDirectoryA((windows + row.name).c_str(), nullptr);
        // TRUE is expected exactly when the row's error is 0. GetLastError is read only on
        // failure.
        EXPECT_EQ(made, row.createDirectory.error == 0 ? TRUE : FALSE);
        if (!made) {
            EXPECT_EQ(Shell().GetLastError(), row.createDirectory.error);
        }
        std::vector<std::string> expected = {"src.txt"};
        // For the "foo." row the expected listing becomes {"foo", "src.txt"}, kept in sorted order
        // to match the listing.
        if (row.createDirectory.left[0] != '\0') {
            expected.push_back(row.createDirectory.left);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Entries(C(folder + "/case")), expected);
        // The case folder is wiped and made again so the move starts from src.txt alone, without
        // any folder CreateDirectoryA made.
        std::filesystem::remove_all(C(folder + "/case"));
        MakeFolder(folder + "/case");
        MakeFile(folder + "/case/src.txt", bytes);

        // The move: the result, and where the bytes are.
        const std::string from = windows + "src.txt" + '\0';
        const std::string to = windows + row.name + '\0';
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        // These flags suppress progress, confirmation and error boxes, which is why ui.boxes must
        // still be empty after every row.
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        EXPECT_EQ(Shell().SHFileOperationA(&op), static_cast<int>(row.shellMove.error));
        // A non-empty left must be the only entry and hold the bytes; for the "foo " row the file
        // becomes "foo". An empty left, the ".." row, means the case folder is empty and the file
        // sits in Names/<n> under its own name.
        if (row.shellMove.left[0] != '\0') {
            EXPECT_EQ(Entries(C(folder + "/case")), std::vector<std::string>{row.shellMove.left});
            EXPECT_EQ(ReadAll(C(folder + "/case/" + row.shellMove.left)), bytes);
        } else {
            EXPECT_TRUE(Entries(C(folder + "/case")).empty());
            EXPECT_EQ(ReadAll(C(folder + "/src.txt")), bytes);
        }
    }
    EXPECT_TRUE(ui.boxes.empty());  // FOF_NOERRORUI
    // Once all rows have run, the whole Names tree is walked for any host entry a Windows name
    // could not have produced.
    ExpectNoHostEntryWindowsCouldNotName(C("Names"));
}

// The move underneath the shell takes host paths: it makes no entry under a
// name Windows could not have made either, whoever asks.
TEST_F(NamesTest, TheMoveUnderneathRefusesNamesWindowsCouldNotMake) {
    // MoveOneFile is called directly with host paths. It must refuse names with a forbidden
    // character, a trailing dot or blank, or "..", give kBadDeviceType for device names, and move
    // every other name.
    struct Case {
        const char* name;
        int result;
    };
    // The first .release.quilmera name is refused. Changing its case, dropping its leading dot or
    // dropping a final character makes it an ordinary name that moves.
    const Case cases[] = {
        {"foo.", ERROR_INVALID_NAME},
        {"foo ", ERROR_INVALID_NAME},
        {"foo. .", ERROR_INVALID_NAME},
        {"a\"b", ERROR_INVALID_NAME},
        {"a:b", ERROR_INVALID_NAME},
        {"a|b.zip", ERROR_INVALID_NAME},
        {"a\x01"
         "b",
         ERROR_INVALID_NAME},
        {"a\tb", ERROR_INVALID_NAME},
        {"..", ERROR_INVALID_NAME},
        {"con", kBadDeviceType},
        {"NUL.zip", kBadDeviceType},
        {"com1 .tar.gz", kBadDeviceType},
        {"lpt9", kBadDeviceType},
        {"conout$", kBadDeviceType},
        {"com\xb9.zip", kBadDeviceType},
        // The form only a partial copy's name has; near misses are names.
        {".release.quilmera-0123456789ab", ERROR_INVALID_NAME},
        {".release.quilmera-0123456789AB", 0},
        {"release.quilmera-0123456789ab", 0},
        {".release.quilmera-0123456789a", 0},
        {"tools.zip", 0},
        {"com0", 0},
        {" con", 0},
    };
    MakeFolder("Under");
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.name));
        // src.tmp is made again for every case because a successful case moved it away.
        MakeFile("Under/src.tmp", "payload");
        MoveRequest request;
        request.from = C("Under/src.tmp");
        request.to = C("Under/") + c.name;
        request.flags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        request.codePage = CodePage(1252);
        // A default MoveTuning is used, since these cases check only the name and not copying or
        // progress.
        const MoveResult result = MoveOneFile(request, ui, MoveTuning{});
        EXPECT_EQ(result.result, c.result);
        // On success the target holds the payload and the source is gone. The target is then
        // unlinked so the next case starts with src.tmp alone.
        if (c.result == 0) {
            EXPECT_EQ(ReadAll(request.to), "payload");
            EXPECT_FALSE(Exists(request.from));
            unlink(request.to.c_str());
        } else {
            // On refusal the source keeps its payload and Under lists only src.tmp, so nothing was
            // made under the refused name.
            EXPECT_EQ(ReadAll(request.from), "payload");
            EXPECT_EQ(Entries(C("Under")), std::vector<std::string>{"src.tmp"});
        }
    }
}

}  // namespace
