// Device names (AUX, CON, NUL, PRN, COM1-9, LPT1-9, CONIN$, CONOUT$, before
// any extension) name the device in every folder: what each call the program
// makes answers for one, and that no file or folder of that name is made,
// moved onto or deleted.
#include <cstring>
#include <string>

#include "tests/tables/platform_table.h"

namespace {

using DeviceNamesTable = PlatformTable;

// Why the hosted layer answers otherwise for a row.
const char* const kPort =
    "Wine's COM1 (and AUX, its other name) is the machine's first serial port, /dev/ttyS0, so "
    "where there is one the name exists (183) and cannot be deleted (87); the hosted layer has "
    "no ports and answers as for a port that is not there (2)";
const char* const kNul =
    "Wine's NUL takes anything, so CreateDirectoryA says done with nothing made; the hosted "
    "layer makes nothing either and says so (2): no caller may take a folder for made";

struct Row {
    const char* name;      // the last component, in the test's folder
    const char* fullPath;  // GetFullPathNameA's answer; nullptr: the folder and name as given
    const char* found;     // the name FindFirstFileA finds; nullptr: none (error 2)
    DWORD createError;     // CreateDirectoryA: 0 when made
    DWORD deleteError;     // DeleteFileA
    // Where the hosted layer rightly differs: why, and its own two answers.
    const char* differs = nullptr;
    DWORD hostedCreateError = 0;
    DWORD hostedDeleteError = 0;
};

// Measured under Wine 8.0 (Debian 8.0~repack-4) on a machine with one serial
// port and no parallel port.
const Row kRows[] = {
    {"con", "\\\\.\\con", "con", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"con.tar.gz", "\\\\.\\con", "con", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"CON ", "\\\\.\\CON", "CON", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"con:", "\\\\.\\con", "con", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"conin$", "\\\\.\\conin$", "conin$", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"CONOUT$.zip", "\\\\.\\CONOUT$", "CONOUT$", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {"lpt1", "\\\\.\\lpt1", "lpt1", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"Lpt9.txt", "\\\\.\\Lpt9", "Lpt9", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"prn.", "\\\\.\\prn", "prn", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"NUL.tar.gz", "\\\\.\\NUL", "NUL", 0, ERROR_INVALID_PARAMETER, kNul, ERROR_FILE_NOT_FOUND,
     ERROR_INVALID_PARAMETER},
    {"nul", "\\\\.\\nul", "nul", 0, ERROR_INVALID_PARAMETER, kNul, ERROR_FILE_NOT_FOUND,
     ERROR_INVALID_PARAMETER},
    {"aux", "\\\\.\\aux", "aux", ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER, kPort,
     ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"aux.zip", "\\\\.\\aux", "aux", ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER, kPort,
     ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"AUX .ZIP", "\\\\.\\AUX", "AUX", ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER, kPort,
     ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {"com1.zip", "\\\\.\\com1", "com1", ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER, kPort,
     ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    // Names that only look like one.
    {"com0.zip", nullptr, nullptr, 0, ERROR_ACCESS_DENIED},
    {"auxiliary.zip", nullptr, nullptr, 0, ERROR_ACCESS_DENIED},
    {"conx", nullptr, nullptr, 0, ERROR_ACCESS_DENIED},
    {"clock$", nullptr, nullptr, 0, ERROR_ACCESS_DENIED},
};

bool IsDevice(const Row& row) {
    return row.fullPath != nullptr;
}

TEST_F(DeviceNamesTable, FullPathSearchAndStatus) {
    ASSERT_TRUE(bench().SetCurrentFolder(bench().Root()));
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string expected = IsDevice(row) ? row.fullPath : In(row.name);
        // The full path, from the whole path, the relative one and the
        // drive-relative one alike; a device has no last component.
        for (const std::string& given :
             {In(row.name), std::string(row.name), "C:" + std::string(row.name)}) {
            SCOPED_TRACE(given);
            char buffer[MAX_PATH];
            char* filePart = buffer;
            const DWORD length =
                Shell().GetFullPathNameA(given.c_str(), MAX_PATH, buffer, &filePart);
            ASSERT_EQ(length, expected.size());
            EXPECT_EQ(std::string(buffer), expected);
            if (IsDevice(row)) {
                EXPECT_EQ(filePart, nullptr);
            } else {
                EXPECT_EQ(filePart, buffer + bench().Root().size() + 1);
            }
        }
        // The search finds the device as a file of its own name; nothing is
        // there for the others.
        WIN32_FIND_DATAA data{};
        const HANDLE search = Shell().FindFirstFileA(In(row.name).c_str(), &data);
        if (row.found != nullptr) {
            ASSERT_NE(search, INVALID_HANDLE_VALUE);
            EXPECT_STREQ(data.cFileName, row.found);
            EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE),
                      0u);
            Shell().FindClose(search);
        } else {
            EXPECT_EQ(search, INVALID_HANDLE_VALUE);
            EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
        CFileStatus status{};
        EXPECT_EQ(Shell().GetStatus(In(row.name).c_str(), status), row.found != nullptr);
        // The run time's _stat reports no device.
        struct _stat info {};
        EXPECT_EQ(Shell()._stat(In(row.name).c_str(), &info), -1);
    }
}

TEST_F(DeviceNamesTable, TheDeviceNamespaceHoldsNothingToSearch) {
    for (const char* path : {"\\\\.\\aux", "\\\\.\\con", "\\\\.\\nul", "\\\\.\\lpt1"}) {
        SCOPED_TRACE(path);
        WIN32_FIND_DATAA data{};
        EXPECT_EQ(Shell().FindFirstFileA(path, &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        struct _stat info {};
        EXPECT_EQ(Shell()._stat(path, &info), -1);
    }
}

TEST_F(DeviceNamesTable, NoFolderIsMadeAndNothingDeleted) {
    int number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const bool windowsAnswer = row.differs == nullptr || bench().IsWin32();
        const DWORD createError = windowsAnswer ? row.createError : row.hostedCreateError;
        const DWORD deleteError = windowsAnswer ? row.deleteError : row.hostedDeleteError;
        const std::string folder = In("d" + std::to_string(number++));
        ASSERT_TRUE(bench().MakeFolder(folder));
        const std::string path = folder + "\\" + row.name;
        const BOOL made = Shell().CreateDirectoryA(path.c_str(), nullptr);
        EXPECT_EQ(made, createError == 0 ? TRUE : FALSE);
        if (!made) {
            EXPECT_EQ(Shell().GetLastError(), createError);
        }
        // Past the layer: the host holds no entry of a device's name.
        if (IsDevice(row) && !bench().IsWin32()) {
            EXPECT_FALSE(bench().Exists(path));
        }
        // Deleting what the name names: a device, or the folder just made.
        EXPECT_FALSE(Shell().DeleteFileA(path.c_str()));
        EXPECT_EQ(Shell().GetLastError(), deleteError);
    }
}

// A move onto a device name keeps the file where it was, with its bytes.
// Wine's SHFileOperationA answers 0 while it leaves the file; the hosted
// layer says it did not move it (66), so only the file is checked there.
TEST_F(DeviceNamesTable, AMoveOntoADeviceKeepsTheFile) {
    int number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string folder = In("m" + std::to_string(number++));
        ASSERT_TRUE(bench().MakeFolder(folder));
        const std::string source = folder + "\\src.zip";
        ASSERT_TRUE(bench().MakeFile(source, "archive bytes"));
        const std::string from = source + '\0';
        const std::string to = folder + "\\" + row.name + '\0';
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        const int result = Shell().SHFileOperationA(&op);
        std::string bytes;
        if (IsDevice(row)) {
            if (!bench().IsWin32()) {
                EXPECT_EQ(result, 66);  // ERROR_BAD_DEV_TYPE
                EXPECT_FALSE(bench().Exists(folder + "\\" + row.name));
            }
            ASSERT_TRUE(bench().ReadFile(source, &bytes));
            EXPECT_EQ(bytes, "archive bytes");
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_FALSE(bench().ReadFile(source, &bytes));
        }
    }
}

TEST_F(DeviceNamesTable, ADeviceIsNoProgram) {
    for (const Row& row : kRows) {
        if (!IsDevice(row)) {
            continue;
        }
        SCOPED_TRACE(row.name);
        const HINSTANCE started = Shell().ShellExecuteA(
            nullptr, "open", In(row.name).c_str(), nullptr, bench().Root().c_str(), SW_SHOWNORMAL);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(started), SE_ERR_FNF);
    }
}

// A file on the host under a device's name, which Windows could not have
// made, is out of the layer's reach: never found, deleted, replaced or run.
TEST_F(DeviceNamesTable, AHostFileUnderADeviceNameIsLeftAlone) {
    if (bench().IsWin32()) {
        GTEST_SKIP() << "Windows makes no file under a device's name";
    }
    for (const char* name : {"con.zip", "aux", "NUL.tar.gz", "lpt1.exe"}) {
        SCOPED_TRACE(name);
        const std::string path = In(name);
        ASSERT_TRUE(bench().MakeFile(path, "the user's bytes"));
        EXPECT_FALSE(Shell().DeleteFileA(path.c_str()));
        const std::string from = In("other.zip") + '\0';
        ASSERT_TRUE(bench().MakeFile(In("other.zip"), "other bytes"));
        const std::string to = path + '\0';
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        EXPECT_NE(Shell().SHFileOperationA(&op), 0);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(Shell().ShellExecuteA(nullptr, "open", path.c_str(),
                                                                  nullptr, nullptr, SW_SHOWNORMAL)),
                  SE_ERR_FNF);
        std::string bytes;
        ASSERT_TRUE(bench().ReadFile(path, &bytes));
        EXPECT_EQ(bytes, "the user's bytes");
        ASSERT_TRUE(bench().ReadFile(In("other.zip"), &bytes));
        EXPECT_EQ(bytes, "other bytes");
    }
}

}  // namespace
