// Windows paths over the drive namespace: each operation's table of inputs
// and the answer Windows documents for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/shell/shell_fixture.h"

namespace {

using PathsTest = HostedShellTest;

TEST_F(PathsTest, GetFullPathNameFormsTheFullPath) {
    WorkIn("Work/Sub");
    struct Case {
        const char* input;
        const char* full;
        const char* filePart;  // null: none
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\b.txt", "b.txt"},
        {"c:/a/b.txt", "C:\\a\\b.txt", "b.txt"},
        {"C:\\a/b\\\\\\c", "C:\\a\\b\\c", "c"},
        {"C:\\a\\.\\b", "C:\\a\\b", "b"},
        {"C:\\a\\..\\b", "C:\\b", "b"},
        {"C:\\..\\..\\a", "C:\\a", "a"},
        {"C:\\a\\b\\.", "C:\\a\\b", "b"},
        {"C:\\a\\b\\..", "C:\\a", "a"},
        {"C:\\a\\", "C:\\a\\", nullptr},
        {"C:\\", "C:\\", nullptr},
        {"C:/", "C:\\", nullptr},
        // Trailing dots and blanks go from the last component only; a
        // folder on the way loses one trailing dot and keeps its blanks.
        {"C:\\a\\b.txt.", "C:\\a\\b.txt", "b.txt"},
        {"C:\\a\\b . .", "C:\\a\\b", "b"},
        {"C:\\a\\name  ", "C:\\a\\name", "name"},
        {"C:\\a.\\b", "C:\\a\\b", "b"},
        {"C:\\a \\b", "C:\\a \\b", "b"},
        {"C:\\a\\...", "C:\\a\\", nullptr},
        // A folder that ends the path once "." and ".." are gone is trimmed
        // the same way.
        {"C:\\a \\b\\..", "C:\\a", "a"},
        {"C:\\a..\\b\\..", "C:\\a", "a"},
        {"C:\\a\\ \\.", "C:\\a\\", nullptr},
        // Relative forms start from the current folder.
        {"x.zip", "C:\\Work\\Sub\\x.zip", "x.zip"},
        {".\\x.zip", "C:\\Work\\Sub\\x.zip", "x.zip"},
        {"..\\x.zip", "C:\\Work\\x.zip", "x.zip"},
        {".", "C:\\Work\\Sub", "Sub"},
        {"..", "C:\\Work", "Work"},
        {"\\x.zip", "C:\\x.zip", "x.zip"},
        {"/x.zip", "C:\\x.zip", "x.zip"},
        // Drive-relative: the current folder on its own drive, the root of another.
        {"C:x.zip", "C:\\Work\\Sub\\x.zip", "x.zip"},
        {"c:..\\x.zip", "C:\\Work\\x.zip", "x.zip"},
        {"C:", "C:\\Work\\Sub", "Sub"},
        {"D:x.zip", "D:\\x.zip", "x.zip"},
        {"D:", "D:\\", nullptr},
        // Network paths keep their server and share.
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b", "b"},
        {"//server/share/x", "\\\\server\\share\\x", "x"},
        // The text is not unquoted or otherwise changed.
        {"\"a b.zip\"", "C:\\Work\\Sub\\\"a b.zip\"", "\"a b.zip\""},
        {"C:\\a\\*.zip", "C:\\a\\*.zip", "*.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char buffer[MAX_PATH];
        std::memset(buffer, 'q', sizeof buffer);
        char* filePart = buffer;  // must be overwritten
        const DWORD length = Shell().GetFullPathNameA(c.input, MAX_PATH, buffer, &filePart);
        ASSERT_EQ(length, std::strlen(c.full));
        EXPECT_STREQ(buffer, c.full);
        if (c.filePart == nullptr) {
            EXPECT_EQ(filePart, nullptr);
        } else {
            ASSERT_NE(filePart, nullptr);
            EXPECT_GE(filePart, buffer);
            EXPECT_LT(filePart, buffer + length);
            EXPECT_STREQ(filePart, c.filePart);
        }
    }
    char buffer[MAX_PATH] = "unchanged";
    EXPECT_EQ(Shell().GetFullPathNameA("", MAX_PATH, buffer, nullptr), 0u);
}

TEST_F(PathsTest, GetFullPathNameTooLongGivesTheSizeAndNoText) {
    struct Case {
        std::size_t fullLength;
        DWORD result;
    };
    // "C:\" and a name: 259 characters fit with the terminator; 260 need 261.
    const Case cases[] = {{258, 258}, {259, 259}, {260, 261}, {300, 301}, {1000, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullLength);
        const std::string input = "C:\\" + std::string(c.fullLength - 3, 'n');
        char buffer[MAX_PATH + 8];
        std::memset(buffer, 'q', sizeof buffer);
        char* filePart = reinterpret_cast<char*>(&buffer[5]);
        const DWORD result = Shell().GetFullPathNameA(input.c_str(), MAX_PATH, buffer, &filePart);
        EXPECT_EQ(result, c.result);
        if (result < MAX_PATH) {
            EXPECT_EQ(std::string(buffer), input);
        } else {
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'q'));
            EXPECT_EQ(filePart, &buffer[5]);
        }
    }
}

TEST_F(PathsTest, CurrentFolderIsTheWorkingFolderThroughTheDrives) {
    struct Case {
        std::string hostFolder;
        std::string windows;
    };
    MakeFolder("Work/Long Folder Name");
    const Case cases[] = {
        {C("Work/Long Folder Name"), "C:\\Work\\Long Folder Name"},
        {prefix.driveC, "C:\\"},
        {"/", "Z:\\"},
        {"/usr/bin", "Z:\\usr\\bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostFolder);
        ASSERT_EQ(chdir(c.hostFolder.c_str()), 0);
        char buffer[MAX_PATH];
        EXPECT_EQ(Shell().GetCurrentDirectoryA(MAX_PATH, buffer), c.windows.size());
        EXPECT_EQ(std::string(buffer), c.windows);
        char tiny[3] = "xy";
        EXPECT_EQ(Shell().GetCurrentDirectoryA(sizeof tiny, tiny), c.windows.size() + 1);
        EXPECT_STREQ(tiny, "xy");
    }
}

TEST_F(PathsTest, GetModuleFileNameShowsTheProgramThroughTheDrives) {
    struct Case {
        std::string host;
        std::string windows;
    };
    MakeFolder("Program Files/Quilmera");
    const Case cases[] = {
        {"/usr/local/bin/Quilmera", "Z:\\usr\\local\\bin\\Quilmera"},
        {C("Program Files/Quilmera/Quilmera.exe"), "C:\\Program Files\\Quilmera\\Quilmera.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        HostedShell shell(prefix, ui, CodePage(1252), c.host);
        char buffer[MAX_PATH];
        EXPECT_EQ(shell.GetModuleFileNameA(nullptr, buffer, MAX_PATH), c.windows.size());
        EXPECT_EQ(std::string(buffer), c.windows);
        // Cut to fit: the size comes back and the text stays terminated.
        char small[8];
        EXPECT_EQ(shell.GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
        EXPECT_EQ(std::string(small), c.windows.substr(0, 7));
        EXPECT_EQ(shell.GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
}

// One entry as FindFirstFileA reports it.
struct Found {
    bool found = false;
    std::string name;
    std::string alternate;
    DWORD attributes = 0;
    DWORD error = 0;  // GetLastError when not found
};

Found Find(HostedShell& shell, const std::string& path) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0x55, sizeof data);
    Found result;
    HANDLE search = shell.FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        result.error = shell.GetLastError();
        return result;
    }
    EXPECT_TRUE(shell.FindClose(search));
    result.found = true;
    result.name = data.cFileName;
    result.alternate = data.cAlternateFileName;
    result.attributes = data.dwFileAttributes;
    return result;
}

TEST_F(PathsTest, ShortNamesFollowTheEightDotThreeRule) {
    MakeFolder("names");
    struct Case {
        const char* longName;
        const char* alternate;  // empty: the name is its own short name
    };
    const Case cases[] = {
        {"readme.txt", ""},
        {"README.TXT", ""},
        {"Makefile", ""},
        {"Long File Name.txt", "LO~6E7NT.TXT"},
        {"Long File Name.zip", "LO~63879.ZIP"},
        {"page.html", "PA~DJ3HS.HTM"},
        {"archive.tar.gz", "AR~RRUQF.GZ"},
        {"a.b.c", "AB~T7UHH.C"},
        {"ab cd", "AB~9SESS"},
        {"a+b=c.zip", "A_~9CONU.ZIP"},
        {".profile", "PR~JSGMC"},
        {"verylongname", "VE~PRMIT"},
    };
    for (const Case& c : cases) {
        MakeFile(std::string("names/") + c.longName);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.longName);
        const Found found = Find(Shell(), std::string("C:\\names\\") + c.longName);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(found.name, c.longName);
        EXPECT_EQ(found.alternate, c.alternate);
        if (c.alternate[0] != '\0') {
            // The short name reaches the same entry, in any letter case,
            // alone or inside a longer path.
            const Found viaShort = Find(Shell(), std::string("C:\\NAMES\\") + c.alternate);
            EXPECT_EQ(viaShort.name, c.longName);
            std::string lower = c.alternate;
            CodePage(1252).CharLowerA(lower.data());
            EXPECT_EQ(Find(Shell(), std::string("c:\\names\\") + lower).name, c.longName);
        }
    }
}

TEST_F(PathsTest, AShortNameKeepsNamingItsFileWhateverTheFolderGains) {
    MakeFolder("Names");
    MakeFile("Names/averylongfilename.archive.zip", "given out");
    const Found given = Find(Shell(), "C:\\Names\\averylongfilename.archive.zip");
    ASSERT_EQ(given.alternate, "AV~1IQ9H.ZIP");
    // Names with the same first letters, before and after it in any order.
    MakeFile("Names/averylongfile.zip", "newcomer");
    MakeFile("Names/AVERY.ZIP", "newcomer");
    MakeFile("Names/averylongfilename.archive.zi", "newcomer");
    EXPECT_EQ(Find(Shell(), "C:\\Names\\averylongfile.zip").alternate, "AV~55O61.ZIP");
    EXPECT_EQ(Find(Shell(), "C:\\Names\\AV~1IQ9H.ZIP").name, "averylongfilename.archive.zip");
    EXPECT_EQ(Find(Shell(), "C:\\Names\\AVERYLONGFILENAME.ARCHIVE.ZIP").alternate, "AV~1IQ9H.ZIP");

    // A move by the short path moves that file, not a newcomer.
    MakeFolder("Moved");
    SHFILEOPSTRUCTA operation{};
    const std::string from = std::string("C:\\Names\\av~1iq9h.zip") + '\0';
    const std::string to = std::string("C:\\Moved\\kept.zip") + '\0';
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.c_str();
    operation.pTo = to.c_str();
    ASSERT_EQ(Shell().SHFileOperationA(&operation), 0);
    EXPECT_EQ(ReadAll(C("Moved/kept.zip")), "given out");
    EXPECT_TRUE(Exists(C("Names/averylongfile.zip")));
    // Once its file is gone the short name names nothing.
    EXPECT_FALSE(Find(Shell(), "C:\\Names\\AV~1IQ9H.ZIP").found);
}

TEST_F(PathsTest, ShortNamesWorkOnEveryLevelAndInEveryOperation) {
    MakeFolder("Long Folder Name/inner");
    MakeFile("Long Folder Name/Document Number 1.text");
    MakeFile("Long Folder Name/inner/Deep Down File.zip");
    EXPECT_EQ(Find(Shell(), "C:\\LO~U9H88\\inner\\DE~VRFCN.ZIP").name, "Deep Down File.zip");
    CFileStatus status;
    EXPECT_TRUE(Shell().GetStatus("C:\\LO~U9H88\\INNER\\de~vrfcn.zip", status));
    EXPECT_TRUE(Shell().CreateDirectoryA("C:\\LO~U9H88\\inner\\made", nullptr));
    EXPECT_TRUE(Exists(C("Long Folder Name/inner/made")));
    EXPECT_TRUE(Shell().DeleteFileA("C:\\LO~U9H88\\inner\\DE~VRFCN.ZIP"));
    EXPECT_FALSE(Exists(C("Long Folder Name/inner/Deep Down File.zip")));
    std::string host;
    EXPECT_TRUE(Shell().WindowsToHostPath("C:\\LO~U9H88\\DO~LC7DP.TEX", &host));
    EXPECT_EQ(host, C("Long Folder Name/Document Number 1.text"));
}

TEST_F(PathsTest, AShortNameTwoEntriesAnswerToNamesNeither) {
    // collide-4411.zip and collide-5629.zip give one short name; a file may
    // also bear a short name as its own. The short name may have been given
    // out for either: it names neither, so nothing is moved or deleted that
    // it was not given for. The long names still name their files.
    MakeFolder("Twins");
    MakeFile("Twins/collide-4411.zip");
    ASSERT_EQ(Find(Shell(), "C:\\Twins\\CO~6VVQ1.ZIP").name, "collide-4411.zip");
    MakeFile("Twins/collide-5629.zip");
    MakeFolder("Bearer");
    MakeFile("Bearer/averylongfilename.archive.zip");
    MakeFile("Bearer/AV~1IQ9H.ZIP");
    for (const char* path :
         {"C:\\Twins\\CO~6VVQ1.ZIP", "C:\\Bearer\\AV~1IQ9H.ZIP", "C:\\Bearer\\av~1iq9h.zip"}) {
        SCOPED_TRACE(path);
        const Found found = Find(Shell(), path);
        EXPECT_FALSE(found.found);
        EXPECT_EQ(found.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_FALSE(Shell().DeleteFileA(path));
    }
    EXPECT_TRUE(Exists(C("Twins/collide-4411.zip")));
    EXPECT_TRUE(Exists(C("Twins/collide-5629.zip")));
    EXPECT_TRUE(Exists(C("Bearer/AV~1IQ9H.ZIP")));
    EXPECT_EQ(Find(Shell(), "C:\\Twins\\collide-5629.zip").alternate, "CO~6VVQ1.ZIP");
    EXPECT_TRUE(Find(Shell(), "C:\\Bearer\\averylongfilename.archive.zip").found);
}

// As FindFirstFileA answered under Wine 8.0 in code page 1252: Ä and ä,
// Ÿ and ÿ are one letter; ß and SS, ä and a are not.
TEST_F(PathsTest, LookupFoldsLettersBeyondAToZAsWindowsDoes) {
    MakeFolder("Names");
    MakeFile("Names/\xE4pfel.zip");
    MakeFile(
        "Names/gr\xFC\xDF"
        "e.zip");
    MakeFile("Names/\xFFpsilon");
    MakeFolder("K\xE4stro Archiv");
    MakeFile("K\xE4stro Archiv/kestro32.exe");
    struct Case {
        const char* path;
        const char* name;  // null: not found
    };
    const Case cases[] = {
        {"C:\\Names\\\xC4PFEL.ZIP", "\xE4pfel.zip"},
        {"C:\\NAMES\\\xC4pfel.zip", "\xE4pfel.zip"},
        {"C:\\Names\\\xC4*.zip", "\xE4pfel.zip"},
        {"C:\\Names\\GR\xDC\xDF"
         "E.ZIP",
         "gr\xFC\xDF"
         "e.zip"},
        {"C:\\Names\\\x9FPSILON", "\xFFpsilon"},
        {"C:\\K\xC4STRO ARCHIV\\KESTRO32.EXE", "kestro32.exe"},
        {"C:\\K\xC4STRO ARCHIV", "K\xE4stro Archiv"},
        {"C:\\Names\\apfel.zip", nullptr},
        {"C:\\Names\\GR\xDCSSE.ZIP", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Found found = Find(Shell(), c.path);
        if (c.name == nullptr) {
            EXPECT_FALSE(found.found);
            EXPECT_EQ(found.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        } else {
            EXPECT_EQ(found.name, c.name);
        }
    }
    CFileStatus status;
    EXPECT_TRUE(Shell().GetStatus("C:\\k\xE4stro archiv\\KESTRO32.EXE", status));
}

TEST_F(PathsTest, LookupIgnoresCaseAndPrefersTheExactName) {
    MakeFolder("Mixed");
    MakeFile("Mixed/Report.TXT", "one");
    MakeFile("Mixed/Twin", "upper first");
    MakeFile("Mixed/twin", "lower");
    MakeFile("Mixed/TWIN", "upper");
    struct Case {
        const char* path;
        const char* name;  // null: not found
    };
    const Case cases[] = {
        {"C:\\mixed\\report.txt", "Report.TXT"},
        {"C:\\MIXED\\REPORT.TXT", "Report.TXT"},
        {"c:\\Mixed\\Report.TXT", "Report.TXT"},
        {"C:\\Mixed\\twin", "twin"},
        {"C:\\Mixed\\Twin", "Twin"},
        {"C:\\Mixed\\TWIN", "TWIN"},
        {"C:\\Mixed\\tWIN", "TWIN"},  // none exact: the first in byte order
        {"C:\\Mixed\\report.txt\\x", nullptr},
        {"C:\\Mixed\\nothing", nullptr},
        {"C:\\Nothing\\report.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Found found = Find(Shell(), c.path);
        if (c.name == nullptr) {
            EXPECT_FALSE(found.found);
        } else {
            EXPECT_EQ(found.name, c.name);
        }
    }
    // A-Z fold beside a byte that is no ASCII letter.
    MakeFile("Mixed/\xC4rger.txt");
    EXPECT_TRUE(Find(Shell(), "C:\\Mixed\\\xC4RGER.TXT").found);
}

TEST_F(PathsTest, FindFirstFileErrorsAndWildcards) {
    MakeFolder("Find");
    MakeFile("Find/b.zip");
    MakeFile("Find/a.zip");
    MakeFile("Find/Long Name.Zip");
    struct Case {
        const char* path;
        const char* name;  // null: not found, with error
        DWORD error;
    };
    const Case cases[] = {
        {"C:\\Find\\*name*", "Long Name.Zip", 0},
        {"C:\\Find\\B.*", "b.zip", 0},
        {"C:\\Find\\?.ZIP", nullptr, 0},  // a.zip or b.zip: the order is the file system's
        {"C:\\Find\\LO~PTB38.*", "Long Name.Zip", 0},
        {"C:\\Find\\*.rar", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\Find\\gone.zip", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\Gone\\a.zip", nullptr, ERROR_PATH_NOT_FOUND},
        {"C:\\Find\\a.zip\\b", nullptr, ERROR_PATH_NOT_FOUND},
        {"C:\\Find\\", nullptr, ERROR_FILE_NOT_FOUND},
        {"C:\\", nullptr, ERROR_FILE_NOT_FOUND},
        {"Q:\\a.zip", nullptr, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Found found = Find(Shell(), c.path);
        if (c.name != nullptr) {
            EXPECT_EQ(found.name, c.name);
        } else if (c.error == 0) {
            EXPECT_TRUE(found.name == "a.zip" || found.name == "b.zip") << found.name;
        } else {
            EXPECT_FALSE(found.found);
            EXPECT_EQ(Shell().GetLastError(), c.error);
        }
    }
    const std::string tooLong = "C:\\Find\\" + std::string(300, 'x');
    EXPECT_FALSE(Find(Shell(), tooLong).found);
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(Shell().FindClose(reinterpret_cast<HANDLE>(std::uintptr_t{0x1234})));
    HANDLE search = Shell().FindFirstFileA("C:\\Find\\a.zip", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Shell().FindClose(search));
    EXPECT_FALSE(Shell().FindClose(search));  // closed once only
}

TEST_F(PathsTest, AttributesAndStatus) {
    MakeFolder("Attr/Folder");
    MakeFolder("Attr/.hiddenfolder");
    MakeFolder("Attr/Locked");
    MakeFile("Attr/file.zip", "12345");
    MakeFile("Attr/.hidden");
    MakeFile("Attr/locked.zip");
    chmod(C("Attr/locked.zip").c_str(), 0444);
    chmod(C("Attr/Locked").c_str(), 0555);
    struct Case {
        const char* path;
        BOOL status;  // CFile::GetStatus
        BYTE attribute;
    };
    const Case cases[] = {
        {"C:\\Attr\\Folder", TRUE, 0x10},
        {"C:\\attr\\folder", TRUE, 0x10},
        {"C:\\Attr\\file.zip", TRUE, 0x20},
        {"C:\\Attr\\.hidden", TRUE, 0x22},
        {"C:\\Attr\\.hiddenfolder", TRUE, 0x12},
        {"C:\\Attr\\locked.zip", TRUE, 0x21},
        {"C:\\Attr\\Locked", TRUE, 0x11},
        // Never for a drive root or a path that ends in a separator.
        {"C:\\", FALSE, 0},
        {"C:", FALSE, 0},
        {"Z:\\", FALSE, 0},
        {"C:\\Attr\\Folder\\", FALSE, 0},
        {"C:\\Attr\\Folder/", FALSE, 0},
        {"C:\\Attr\\file.zip\\", FALSE, 0},
        {"C:\\Attr\\missing", FALSE, 0},
        {"C:\\Attr\\*.zip", FALSE, 0},
        {"C:\\Attr\\file.zi?", FALSE, 0},
        {"Q:\\Attr", FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFileStatus status;
        EXPECT_EQ(Shell().GetStatus(c.path, status), c.status);
        if (c.status) {
            EXPECT_EQ(status.m_attribute, c.attribute);
        }
    }
    CFileStatus status;
    ASSERT_TRUE(Shell().GetStatus("C:\\ATTR\\FILE.ZIP", status));
    EXPECT_EQ(status.m_size, 5);
}

TEST_F(PathsTest, StatAcceptsADriveRootButNotABareDrive) {
    MakeFolder("St/Folder");
    MakeFile("St/file.zip", "123");
    MakeFile("St/tool.exe");
    struct Case {
        const char* path;
        int result;
        unsigned short type;  // _S_IFDIR or _S_IFREG
    };
    const Case cases[] = {
        {"C:\\", 0, _S_IFDIR},
        {"c:/", 0, _S_IFDIR},
        {"Z:\\", 0, _S_IFDIR},
        {"C:", -1, 0},
        {"c:", -1, 0},
        {"C:\\St\\Folder", 0, _S_IFDIR},
        {"C:\\st\\folder", 0, _S_IFDIR},
        {"C:\\St\\Folder\\", -1, 0},
        {"C:\\St\\file.zip", 0, _S_IFREG},
        {"C:\\St\\*", -1, 0},
        {"C:\\St\\file.?ip", -1, 0},
        {"C:\\St\\*\\file.zip", -1, 0},
        {"C:\\St\\missing", -1, 0},
        {"Q:\\", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        struct _stat record {};
        EXPECT_EQ(Shell()._stat(c.path, &record), c.result);
        if (c.result == 0) {
            EXPECT_EQ(record.st_mode & _S_IFMT, c.type);
        }
    }
    struct _stat record {};
    ASSERT_EQ(Shell()._stat("C:\\St\\file.zip", &record), 0);
    EXPECT_EQ(record.st_size, 3);
    EXPECT_EQ(record.st_mode & _S_IEXEC, 0);
    ASSERT_EQ(Shell()._stat("C:\\St\\tool.exe", &record), 0);
    EXPECT_NE(record.st_mode & _S_IEXEC, 0);
}

TEST_F(PathsTest, CreateDirectoryMakesOneLevel) {
    MakeFolder("Make");
    MakeFile("Make/file");
    struct Case {
        const char* path;
        BOOL result;
        DWORD error;
        const char* made;  // the host folder it made, relative to drive C
    };
    const Case cases[] = {
        {"C:\\Make\\New", TRUE, 0, "Make/New"},
        {"C:\\make\\new", FALSE, ERROR_ALREADY_EXISTS, nullptr},
        {"C:\\Make\\FILE", FALSE, ERROR_ALREADY_EXISTS, nullptr},
        {"C:\\Make\\Missing\\New", FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\Make\\Slash\\", TRUE, 0, "Make/Slash"},
        {"C:\\Make\\Dots..", TRUE, 0, "Make/Dots"},
        {"C:\\Make\\a<b", FALSE, ERROR_INVALID_NAME, nullptr},
        {"C:\\Make\\a|b", FALSE, ERROR_INVALID_NAME, nullptr},
        {"C:\\Make\\a*", FALSE, ERROR_INVALID_NAME, nullptr},
        {"C:\\", FALSE, ERROR_ACCESS_DENIED, nullptr},
        {"Q:\\New", FALSE, ERROR_PATH_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Shell().CreateDirectoryA(c.path, nullptr), c.result);
        if (c.result) {
            struct stat info {};
            EXPECT_EQ(stat(C(c.made).c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        } else {
            EXPECT_EQ(Shell().GetLastError(), c.error);
        }
    }
    // Past the longest folder path: refused, nothing made.
    const std::string deep = "C:\\Make\\" + std::string(250, 'd');
    EXPECT_FALSE(Shell().CreateDirectoryA(deep.c_str(), nullptr));
    EXPECT_EQ(Shell().GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(PathsTest, DeleteFileRemovesFilesOnly) {
    MakeFolder("Del/Folder");
    MakeFile("Del/file.zip");
    MakeFile("Del/Long Name.zip");
    MakeFile("Del/locked.zip");
    chmod(C("Del/locked.zip").c_str(), 0444);
    struct Case {
        const char* path;
        BOOL result;
        DWORD error;
        const char* gone;  // relative to drive C
    };
    const Case cases[] = {
        {"C:\\DEL\\FILE.ZIP", TRUE, 0, "Del/file.zip"},
        {"C:\\Del\\file.zip", FALSE, ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\Del\\LO~PTB38.ZIP", TRUE, 0, "Del/Long Name.zip"},
        {"C:\\Gone\\file.zip", FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\Del\\Folder", FALSE, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Del\\locked.zip", FALSE, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Del\\*.zip", FALSE, ERROR_INVALID_NAME, nullptr},
        {"C:\\", FALSE, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Shell().DeleteFileA(c.path), c.result);
        if (c.result) {
            EXPECT_FALSE(Exists(C(c.gone)));
        } else {
            EXPECT_EQ(Shell().GetLastError(), c.error);
        }
    }
    EXPECT_TRUE(Exists(C("Del/Folder")));
    EXPECT_TRUE(Exists(C("Del/locked.zip")));
}

TEST_F(PathsTest, DrivesAreTheLinksOfDosdevices) {
    ScratchFolder extra;
    ASSERT_TRUE(extra.ok());
    WriteAll(extra / "Data File.bin", "d");
    ASSERT_EQ(symlink(extra.Path().c_str(), (prefix.dosdevices + "/d:").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere/at/all", (prefix.dosdevices + "/e:").c_str()), 0);
    EXPECT_EQ(Find(Shell(), "d:\\DA~G92G6.BIN").name, "Data File.bin");
    struct _stat record {};
    EXPECT_EQ(Shell()._stat("D:\\", &record), 0);
    EXPECT_EQ(Shell()._stat("E:\\", &record), -1);  // a link that leads nowhere
    EXPECT_EQ(Shell().HostToWindowsPath(extra / "Data File.bin"), "D:\\Data File.bin");
    EXPECT_EQ(Shell().HostToWindowsPath(C("x/y")), "C:\\x\\y");
    EXPECT_EQ(Shell().HostToWindowsPath("/etc/hosts"), "Z:\\etc\\hosts");
}

// The drives are read once and kept while dosdevices stays as it was; a
// link added, removed or pointed elsewhere later is seen at the next call.
TEST_F(PathsTest, DrivesChangedLaterAreSeen) {
    ScratchFolder first;
    ScratchFolder second;
    ASSERT_TRUE(first.ok() && second.ok());
    WriteAll(first / "one.zip", "1");
    WriteAll(second / "two.zip", "2");
    // A folder last changed long ago: what is read from it may be kept.
    const auto age = [&] {
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, prefix.dosdevices.c_str(), past, 0), 0);
    };
    age();
    struct _stat record {};
    EXPECT_EQ(Shell()._stat("D:\\", &record), -1);

    ASSERT_EQ(symlink(first.Path().c_str(), (prefix.dosdevices + "/d:").c_str()), 0);
    EXPECT_EQ(Find(Shell(), "D:\\one.zip").name, "one.zip");
    age();
    EXPECT_EQ(Find(Shell(), "D:\\one.zip").name, "one.zip");

    // Pointed elsewhere the way ln -sfn does it: a new link renamed over.
    ASSERT_EQ(symlink(second.Path().c_str(), (prefix.dosdevices + "/d-new").c_str()), 0);
    ASSERT_EQ(rename((prefix.dosdevices + "/d-new").c_str(), (prefix.dosdevices + "/d:").c_str()),
              0);
    EXPECT_EQ(Find(Shell(), "D:\\two.zip").name, "two.zip");
    age();
    EXPECT_EQ(Find(Shell(), "D:\\two.zip").name, "two.zip");
    ASSERT_EQ(unlink((prefix.dosdevices + "/d:").c_str()), 0);
    EXPECT_EQ(Shell()._stat("D:\\", &record), -1);
}

TEST(CodePageCalls, MbsicmpFoldsOnlyAToZ) {
    struct Case {
        UINT codePage;
        const char* left;
        const char* right;
        int sign;
    };
    const Case cases[] = {
        {1252, "C:\\Download\\a.zip", "c:\\download\\A.ZIP", 0},
        {1252, "abc", "abd", -1},
        {1252, "abc", "ab", 1},
        {1252, "", "", 0},
        {1252, "[", "a", -1},  // "[" is past "Z" but before "a": compared folded
        {1252, "\xC4", "\xE4", -1},
        {1252, "C:\\a", "C:/a", 1},
        // Code page 932: a two-byte character compares as one unit; its
        // trail byte is not a letter to fold.
        {932, "\x83\x41", "\x83\x61", -1},
        {932, "\x82\x60", "\x82\x81", 0},  // full-width A and a
        {932, "\x83\x5C\x61", "\x83\x5C\x41", 0},
        {932, "\x81", "\x81", 0},  // a lone lead byte at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        const int result = CodePage(c.codePage)._mbsicmp(c.left, c.right);
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

// The answers of CharLowerA under Wine 8.0 (tests/shell/probe/fold_probe.cpp).
TEST(CodePageCalls, CharLowerLowersAsWindowsDoesInPlace) {
    struct Case {
        UINT codePage;
        const char* text;
        const char* lowered;
    };
    const Case cases[] = {
        {1252, "C:\\KESTRO\\KESTRO32.EXE \"%1\"", "c:\\kestro\\kestro32.exe \"%1\""},
        {1252, "\xC0\xC4\xD6\xD8\xDE", "\xE0\xE4\xF6\xF8\xFE"},
        {1252, "\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF"},  // Š Œ Ž Ÿ
        // × and ß, µ, lower-case letters and the bytes 1252 leaves undefined stay.
        {1252, "\xD7\xDF\xB5\xE4\xFF\x81\x8D", "\xD7\xDF\xB5\xE4\xFF\x81\x8D"},
        {932, "\x83\x41Z", "\x83\x41z"},                // the trail byte "A" stays
        {932, "\x82\x60", "\x82\x81"},                  // full-width A
        {932, "\x83\x9F\x84\x40", "\x83\xBF\x84\x70"},  // Greek Alpha, Cyrillic A
        {932, "\xC4", "\xC4"},                          // a half-width katakana byte
        {936, "\xA3\xC1\xA6\xA1", "\xA3\xE1\xA6\xC1"},
        {CP_UTF8, "K\xC3\x84stro", "k\xC3\xA4stro"},
        // Lower case with more bytes (U+023A to U+2C65) cannot be written in place.
        {CP_UTF8, "\xC8\xBA", "\xC8\xBA"},
        {CP_UTF8, "\xC3", "\xC3"},  // a sequence cut short
        {1250, "A\xC4", "a\xC4"},   // a code page without tables: A-Z only
        {1252, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(CodePage(c.codePage).CharLowerA(text.data()), text.data());
        EXPECT_EQ(text, c.lowered);
    }
}

// Which names Windows takes as one, as FindFirstFileA and the registry
// answered under Wine 8.0 (tests/shell/probe/fold_probe.cpp).
TEST(CodePageCalls, FoldNameMakesOneNameOfWhatWindowsTakesAsOne) {
    struct Case {
        UINT codePage;
        const char* left;
        const char* right;
        bool same;
    };
    const Case cases[] = {
        {1252, "\xE4pfel.zip", "\xC4PFEL.ZIP", true},
        {1252, "K\xE4stro Archiv", "K\xC4STRO ARCHIV", true},
        {1252, "\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", true},
        {1252, "\xDF", "SS", false},
        {1252, "\xDF", "s", false},
        {1252, "\xB5", "M", false},
        {1252, "\xD7", "\xF7", false},
        {1252, "\xE4", "a", false},
        {932, "\x83\x9F", "\x83\xBF", true},   // Greek Alpha and alpha
        {932, "\x82\x60", "\x82\x81", true},   // full-width A and a
        {932, "\xFA\x4A", "\x87\x54", true},   // Roman numeral one, twice in the code page
        {932, "\x83\x41", "\x83\x61", false},  // two katakana; only the trail bytes differ in case
        {CP_UTF8, "\xC3\xA4pfel", "\xC3\x84PFEL", true},
        {CP_UTF8, "\xC3\xBF", "\xC5\xB8", true},   // ÿ and Ÿ
        {CP_UTF8, "\xC2\xB5", "\xCE\xBC", false},  // micro sign and mu
        {CP_UTF8, "\xCE\xBC", "\xCE\x9C", true},   // mu and Mu
        {CP_UTF8, "\xC3", "\xC3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        const CodePage codePage(c.codePage);
        EXPECT_EQ(codePage.FoldName(c.left) == codePage.FoldName(c.right), c.same);
    }
}

}  // namespace
