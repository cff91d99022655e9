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

TEST_F(PathsTest, CurrentFolderOutsideDriveCIsOnDriveZ) {
    struct Case {
        std::string hostFolder;
        std::string windows;
    };
    // Folders of drive C are in tests/tables; these are the host's own.
    const Case cases[] = {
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
};

Found Find(HostedShell& shell, const std::string& path) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0x55, sizeof data);
    Found result;
    HANDLE search = shell.FindFirstFileA(path.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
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
        {"Long File Name.txt", "LONGFI~1.TXT"},
        {"Long File Name.zip", "LONGFI~1.ZIP"},
        {"page.html", "PAGE~1.HTM"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"a.b.c", "AB~1.C"},
        {"ab cd", "ABCD~1"},
        {"a+b=c.zip", "A_B_C~1.ZIP"},
        {".profile", "PROFIL~1"},
        {"verylongname", "VERYLO~1"},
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

TEST_F(PathsTest, ShortNamesNumberOnAndStayPut) {
    MakeFolder("Long Folder Name/inner");
    for (int i = 1; i <= 11; ++i) {
        MakeFile("Long Folder Name/Document Number " + std::to_string(i) + ".text");
    }
    // An 8.3 name already there takes its number out of the run.
    MakeFile("Long Folder Name/DOCUME~3.TEX");
    std::map<std::string, std::string> first;
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "Document Number " + std::to_string(i) + ".text";
        const Found found = Find(Shell(), "C:\\Long Folder Name\\" + name);
        ASSERT_TRUE(found.found) << name;
        first[name] = found.alternate;
    }
    // Names go by byte order: "1", "10", "11", "2", ...
    EXPECT_EQ(first["Document Number 1.text"], "DOCUME~1.TEX");
    EXPECT_EQ(first["Document Number 10.text"], "DOCUME~2.TEX");
    EXPECT_EQ(first["Document Number 11.text"], "DOCUME~4.TEX");
    EXPECT_EQ(first["Document Number 2.text"], "DOCUME~5.TEX");
    EXPECT_EQ(first["Document Number 7.text"], "DOCUM~10.TEX");
    EXPECT_EQ(first["Document Number 9.text"], "DOCUM~12.TEX");
    // Asked again, the same answers.
    for (const auto& [name, alternate] : first) {
        EXPECT_EQ(Find(Shell(), "C:\\Long Folder Name\\" + name).alternate, alternate);
        EXPECT_EQ(Find(Shell(), "C:\\LONGFO~1\\" + alternate).name, name);
    }
    // Short names work on every level of a path and in every operation.
    MakeFile("Long Folder Name/inner/Deep Down File.zip");
    EXPECT_EQ(Find(Shell(), "C:\\LONGFO~1\\inner\\DEEPDO~1.ZIP").name, "Deep Down File.zip");
    CFileStatus status;
    EXPECT_TRUE(Shell().GetStatus("C:\\LONGFO~1\\INNER\\deepdo~1.zip", status));
    EXPECT_TRUE(Shell().CreateDirectoryA("C:\\LONGFO~1\\inner\\made", nullptr));
    EXPECT_TRUE(Exists(C("Long Folder Name/inner/made")));
    EXPECT_TRUE(Shell().DeleteFileA("C:\\LONGFO~1\\inner\\DEEPDO~1.ZIP"));
    EXPECT_FALSE(Exists(C("Long Folder Name/inner/Deep Down File.zip")));
    std::string host;
    EXPECT_TRUE(Shell().WindowsToHostPath("C:\\LONGFO~1\\DOCUME~1.TEX", &host));
    EXPECT_EQ(host, C("Long Folder Name/Document Number 1.text"));
}

// Names that differ only in case can stand side by side on the host (a
// search in any case on Windows is in tests/tables): the exact one wins.
TEST_F(PathsTest, LookupPrefersTheExactNameOfTwins) {
    MakeFolder("Mixed");
    MakeFile("Mixed/Twin", "upper first");
    MakeFile("Mixed/twin", "lower");
    MakeFile("Mixed/TWIN", "upper");
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Mixed\\twin", "twin"},
        {"C:\\Mixed\\Twin", "Twin"},
        {"C:\\Mixed\\TWIN", "TWIN"},
        {"C:\\Mixed\\tWIN", "TWIN"},  // none exact: the first in byte order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Find(Shell(), c.path).name, c.name);
    }
}

// The rest of the search's table is in tests/tables: these rows hold the
// hosted layer's own short-name form, the file system's order, and handles
// Windows leaves undefined.
TEST_F(PathsTest, FindFirstFileHostedForms) {
    MakeFolder("Find");
    MakeFile("Find/b.zip");
    MakeFile("Find/a.zip");
    MakeFile("Find/Long Name.Zip");
    EXPECT_EQ(Find(Shell(), "C:\\Find\\LONGNA~1.*").name, "Long Name.Zip");
    const std::string either = Find(Shell(), "C:\\Find\\?.ZIP").name;
    EXPECT_TRUE(either == "a.zip" || either == "b.zip") << either;
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(Shell().FindClose(reinterpret_cast<HANDLE>(std::uintptr_t{0x1234})));
    HANDLE search = Shell().FindFirstFileA("C:\\Find\\a.zip", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(Shell().FindClose(search));
    EXPECT_FALSE(Shell().FindClose(search));  // closed once only
}

// Read-only is the host's write permission (the rest of the status table is
// in tests/tables).
TEST_F(PathsTest, ReadOnlyIsTheHostsWritePermission) {
    MakeFolder("Attr/Locked");
    MakeFile("Attr/locked.zip");
    chmod(C("Attr/locked.zip").c_str(), 0444);
    chmod(C("Attr/Locked").c_str(), 0555);
    struct Case {
        const char* path;
        BYTE attribute;
    };
    const Case cases[] = {
        {"C:\\Attr\\locked.zip", 0x21},
        {"C:\\Attr\\Locked", 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFileStatus status;
        ASSERT_TRUE(Shell().GetStatus(c.path, status));
        EXPECT_EQ(status.m_attribute, c.attribute);
    }
}

TEST_F(PathsTest, DeleteFileOfAShortNameOrAReadOnlyFile) {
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
    // The rest of the table is in tests/tables.
    const Case cases[] = {
        {"C:\\Del\\LONGNA~1.ZIP", TRUE, 0, "Del/Long Name.zip"},
        {"C:\\Del\\locked.zip", FALSE, ERROR_ACCESS_DENIED, nullptr},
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
    EXPECT_EQ(Find(Shell(), "d:\\DATAFI~1.BIN").name, "Data File.bin");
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

TEST(CodePageCalls, CharLowerLowersAToZInPlace) {
    struct Case {
        UINT codePage;
        const char* text;
        const char* lowered;
    };
    const Case cases[] = {
        {1252, "C:\\KESTRO\\KESTRO32.EXE \"%1\"", "c:\\kestro\\kestro32.exe \"%1\""},
        {1252, "\xC4\xD6", "\xC4\xD6"},
        {932, "\x83\x41Z", "\x83\x41z"},  // the trail byte "A" stays
        {932, "\x82\x60", "\x82\x81"},
        {1252, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(CodePage(c.codePage).CharLowerA(text.data()), text.data());
        EXPECT_EQ(text, c.lowered);
    }
}

}  // namespace
