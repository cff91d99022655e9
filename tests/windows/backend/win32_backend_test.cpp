// The Windows backend against the real system (run under Wine): the answers
// the logic relies on, row by row, as the hosted layer gives them too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes. A missing file opens a failed stream, so the iterators meet at
// once and the result is empty.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test works in its own folder under the system temp path, named from the steady clock's tick
// count so runs do not share files. TearDown removes it.
class Win32BackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quilmera-backend-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload of remove_all reports failure instead of throwing, so cleanup
        // never fails the test.
        fs::remove_all(root_, ignored);
    }
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
    // Parent folders are made first, so a relative path such as "Temp\ns1.tmp" works without
    // preparation.
    void MakeFile(const std::string& relative, const std::string& content = "data") {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << content;
    }

    fs::path root_;
    Win32Shell shell;
};

TEST_F(Win32BackendTest, StatusAndStatOfFoldersRootsAndPatterns) {
    fs::create_directories(root_ / "Folder");
    MakeFile("file.zip", "12345");
    // Takes the drive letter, colon and backslash from the front of the temp root, for example
    // "C:\".
    const std::string drive = Path("").substr(0, 3);  // "C:\"
    struct Case {
        std::string path;
        BOOL status;     // CFile::GetStatus
        BYTE attribute;  // when found
        int stat;        // _stat
        bool statIsFolder;
    };
    // A trailing backslash fails both calls. A drive root fails GetStatus, yet _stat reports it as
    // a folder. A drive without its backslash fails both.
    const Case cases[] = {
        {Path("Folder"), TRUE, FILE_ATTRIBUTE_DIRECTORY, 0, true},
        {Path("Folder") + "\\", FALSE, 0, -1, false},
        {Path("file.zip"), TRUE, FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {drive, FALSE, 0, 0, true},
        {drive.substr(0, 2), FALSE, 0, -1, false},
        // The framework's status searches with the text as given, so a
        // pattern answers for what it matches (the hosted layer refuses
        // patterns; the logic never passes one).
        {Path("Fold*"), TRUE, FILE_ATTRIBUTE_DIRECTORY, -1, false},
        {Path("missing"), FALSE, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFileStatus status{};
        EXPECT_EQ(shell.GetStatus(c.path.c_str(), status), c.status);
        // The attribute is compared only when the file was found; m_attribute is a BYTE, so only
        // the low attribute bits are compared.
        if (c.status) {
            EXPECT_EQ(status.m_attribute, c.attribute);
        }
        struct _stat info {};
        EXPECT_EQ(shell._stat(c.path.c_str(), &info), c.stat);
        // st_mode is meaningful only after _stat returned 0.
        if (c.stat == 0) {
            EXPECT_EQ((info.st_mode & _S_IFDIR) != 0, c.statIsFolder);
        }
    }
}

TEST_F(Win32BackendTest, FullPathFolderCreationAndIdentity) {
    char buffer[MAX_PATH] = {};
    char* filePart = nullptr;
    const std::string path = Path("a\\..\\b.zip");
    // "a\..\" is resolved in the text alone, and the return value is the length without the NUL.
    // filePart points into buffer at the last component.
    const DWORD length = shell.GetFullPathNameA(path.c_str(), MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::string(buffer, length), Path("b.zip"));
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, "b.zip");
    // With a trailing backslash there is no file-name component, so filePart comes back null.
    EXPECT_EQ(shell.GetFullPathNameA(Path("x\\").c_str(), MAX_PATH, buffer, &filePart),
              Path("x\\").size());
    EXPECT_EQ(filePart, nullptr);

    EXPECT_TRUE(shell.CreateDirectoryA(Path("New").c_str(), nullptr));
    // The second attempt on the same folder fails with ERROR_ALREADY_EXISTS. Below, a missing
    // parent fails with ERROR_PATH_NOT_FOUND, because no intermediate folders are made.
    EXPECT_FALSE(shell.CreateDirectoryA(Path("New").c_str(), nullptr));
    EXPECT_EQ(shell.GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(shell.CreateDirectoryA(Path("No\\Parent").c_str(), nullptr));
    EXPECT_EQ(shell.GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    MakeFile("same.zip");
    // The identity check ignores case and resolves "New\..", which is possible here because the
    // New folder exists.
    EXPECT_TRUE(shell.IsSameFile(Path("same.zip").c_str(), Path("New\\..\\SAME.ZIP").c_str()));
    MakeFile("other.zip");
    EXPECT_FALSE(shell.IsSameFile(Path("same.zip").c_str(), Path("other.zip").c_str()));
}

TEST_F(Win32BackendTest, TheShellMovesAFileIntoAFolder) {
    MakeFile("Temp\\ns1.tmp", "archive");
    fs::create_directories(root_ / "Saved");
    // SHFileOperation lists end in a double NUL: c_str() supplies one, and the appended '\0'
    // supplies the other.
    const std::string from = Path("Temp\\ns1.tmp") + '\0';
    const std::string to = Path("Saved\\tools.zip") + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_MOVE;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    // Success needs both a 0 result and no abort flag. Because a target file name is given,
    // ns1.tmp arrives renamed as tools.zip.
    EXPECT_EQ(shell.SHFileOperationA(&op), 0);
    EXPECT_FALSE(op.fAnyOperationsAborted);
    EXPECT_EQ(ReadAll(root_ / "Saved" / "tools.zip"), "archive");
    EXPECT_FALSE(fs::exists(root_ / "Temp" / "ns1.tmp"));
}

// The program path as the archiver's open command gives it, and what the
// shell answers; the stand-in records how it was started.
TEST_F(Win32BackendTest, StartingAProgram) {
    // The copied program sits under a folder name with a space, as an installed program would.
    const fs::path program = root_ / "Program Files" / "Kestro" / "kestro32.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(QUILMERA_STAND_IN, program);
    fs::create_directories(root_ / "Saved");
    const std::string exe = program.string();
    struct Case {
        const char* label;
        std::string file;
        std::string directory;
        bool started;
        INT_PTR error;  // when not started
    };
    const Case cases[] = {
        {"plain", exe, Path("Saved"), true, 0},
        {"quoted whole", "\"" + exe + "\"", Path("Saved"), true, 0},
        {"only an opening quote", "\"" + exe, Path("Saved"), false, SE_ERR_FNF},
        {"no such program", Path("Program Files\\Kestro\\none.exe"), Path("Saved"), false,
         SE_ERR_FNF},
        // Not SE_ERR_PNF: a program's missing folder is a missing file.
        {"no such folder", Path("None\\kestro32.exe"), Path("Saved"), false, SE_ERR_FNF},
        {"no such drive", "Q:\\kestro32.exe", Path("Saved"), false, SE_ERR_FNF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path record = program.parent_path() / "started.txt";
        fs::remove(record);
        // ShellExecuteA returns an HINSTANCE: a value above 32 means the program started; anything
        // else is an SE_ERR code.
        const INT_PTR result = reinterpret_cast<INT_PTR>(
            shell.ShellExecuteA(nullptr, "open", c.file.c_str(), "\"C:\\Saved Archives\\a.zip\"",
                                c.directory.c_str(), SW_SHOWNORMAL));
        if (!c.started) {
            EXPECT_EQ(result, c.error);
            continue;
        }
        EXPECT_GT(result, 32);
        // The program's own record, written whole and renamed into place,
        // is the event; a loaded machine may take long to start it under
        // Wine, so the bound is only there to end a run that never starts.
        for (int i = 0; i < 2400 && !fs::exists(record); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string text = ReadAll(record);
        // The quoted argument arrives without its quotes, the working folder is the directory
        // argument, and the record's lines end in CRLF.
        EXPECT_NE(text.find("arg=C:\\Saved Archives\\a.zip\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("cwd=" + Path("Saved") + "\r\n"), std::string::npos) << text;
    }
}

// Each test gets a scratch key under HKEY_CURRENT_USER, created open in SetUp and deleted with
// everything below it in TearDown.
class Win32RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(reg.RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    }
    void TearDown() override {
        reg.RegCloseKey(key);
        // The handle is closed before its tree is deleted.
        reg.RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    }
    static constexpr const char* kKey = "Software\\Quilmera Backend Test";
    Win32Registry reg;
    HKEY key = nullptr;
};

TEST_F(Win32RegistryTest, ValuesSizesAndNames) {
    const std::string text = "C:\\Download";
    ASSERT_EQ(
        reg.RegSetValueExA(key, "LaunchDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS);
    // Names fold A-Z; a buffer one byte short gets 234 and the size needed.
    BYTE data[32] = {};
    DWORD type = 0;
    // One byte short: "C:\Download" has 11 characters but needs 12 bytes with the NUL.
    DWORD size = static_cast<DWORD>(text.size());
    EXPECT_EQ(reg.RegQueryValueExA(key, "LAUNCHDIR", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, text.size() + 1);
    size = sizeof data;
    EXPECT_EQ(reg.RegQueryValueExA(key, "launchdir", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "C:\\Download");
    // Null data with size 0 asks for the size only, which comes back as 12.
    size = 0;
    EXPECT_EQ(reg.RegQueryValueExA(key, "LaunchDir", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, text.size() + 1);

    EXPECT_EQ(reg.RegDeleteValueA(key, "LaunchDir"), ERROR_SUCCESS);
    // A second delete of the same value finds nothing.
    EXPECT_EQ(reg.RegDeleteValueA(key, "LaunchDir"), ERROR_FILE_NOT_FOUND);
    HKEY missing = nullptr;
    EXPECT_EQ(reg.RegOpenKeyA(key, "No Such Key", &missing), ERROR_FILE_NOT_FOUND);
}

// Each root is the system's own: keys every installation has in one and not
// the other.
TEST_F(Win32RegistryTest, TheRootsAreTheSystems) {
    struct Case {
        HKEY root;
        const char* subKey;
        LONG result;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, "Control Panel", ERROR_SUCCESS},
        {HKEY_CLASSES_ROOT, "Control Panel", ERROR_FILE_NOT_FOUND},
        {HKEY_CLASSES_ROOT, "CLSID", ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "CLSID", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subKey);
        HKEY opened = nullptr;
        EXPECT_EQ(reg.RegOpenKeyA(c.root, c.subKey, &opened), c.result);
        // The handle is closed only when an open succeeded and set it.
        if (opened != nullptr) {
            reg.RegCloseKey(opened);
        }
    }
}

TEST_F(Win32RegistryTest, TheDefaultValueOfAKeyBelow) {
    HKEY below = nullptr;
    // One call creates all three levels.
    ASSERT_EQ(reg.RegCreateKeyA(key, "Shell\\Open\\Command", &below), ERROR_SUCCESS);
    const std::string command = "\"C:\\Program Files\\Kestro\\kestro32.exe\" \"%1\"";
    // A null value name writes the key's default value, which RegQueryValueA reads back below.
    ASSERT_EQ(reg.RegSetValueExA(below, nullptr, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(command.c_str()),
                                 static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    reg.RegCloseKey(below);
    char text[324] = {};
    // RegQueryValueA takes its size as a LONG, unlike the DWORD sizes of the Ex calls.
    LONG size = sizeof text;
    // Sub-key lookup ignores case: "shell\open\command" finds "Shell\Open\Command".
    EXPECT_EQ(reg.RegQueryValueA(key, "shell\\open\\command", text, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(text), command);
    // The reported size includes the NUL: the command's length plus 1.
    EXPECT_EQ(size, static_cast<LONG>(command.size() + 1));

    DWORD index = 0;
    char name[64] = {};
    DWORD nameLength = sizeof name;
    // Enumeration returns the name with the case it was created with.
    EXPECT_EQ(reg.RegEnumKeyExA(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "Shell");
    nameLength = sizeof name;
    // Index 1 is past the only subkey, so enumeration reports ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(reg.RegEnumKeyExA(key, 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

}  // namespace
