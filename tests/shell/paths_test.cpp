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
        {"NOTES.TXT", ""},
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

TEST_F(PathsTest, AContestedShortNameIsMadeAgain) {
    // collide-4411.zip and collide-5629.zip give one first short name; a
    // file may also bear a short name as its own. As Windows does, one of
    // the pair is made again, and a real name is never another entry's short
    // name: each name names one entry, and a delete by it deletes that one
    // alone. A short name given out keeps naming its file for the rest of the
    // run; a new run decides by the byte order of the long names.
    MakeFolder("Twins");
    MakeFile("Twins/collide-5629.zip");
    ASSERT_EQ(Find(Shell(), "C:\\Twins\\CO~6VVQ1.ZIP").name, "collide-5629.zip");
    MakeFile("Twins/collide-4411.zip");
    MakeFolder("Bearer");
    MakeFile("Bearer/averylongfilename.archive.zip");
    MakeFile("Bearer/AV~1IQ9H.ZIP");
    HostedShell nextRun(prefix, ui, CodePage(1252), programPath);
    struct Case {
        HostedShell* shell;
        const char* path;
        const char* name;  // the entry it names
    };
    const Case cases[] = {
        {&Shell(), "C:\\Twins\\CO~6VVQ1.ZIP", "collide-5629.zip"},
        {&Shell(), "C:\\Twins\\co~itune.zip", "collide-4411.zip"},
        {&nextRun, "C:\\Twins\\CO~6VVQ1.ZIP", "collide-4411.zip"},
        {&nextRun, "C:\\Twins\\co~nbslj.zip", "collide-5629.zip"},
        {&Shell(), "C:\\Bearer\\av~1iq9h.zip", "AV~1IQ9H.ZIP"},
        {&Shell(), "C:\\Bearer\\AV~1EF7L.ZIP", "averylongfilename.archive.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Find(*c.shell, c.path).name, c.name);
    }
    EXPECT_EQ(Find(nextRun, "C:\\Twins\\collide-5629.zip").alternate, "CO~NBSLJ.ZIP");
    EXPECT_EQ(Find(Shell(), "C:\\Bearer\\averylongfilename.archive.zip").alternate, "AV~1EF7L.ZIP");
    EXPECT_TRUE(Shell().DeleteFileA("C:\\Bearer\\AV~1EF7L.ZIP"));
    EXPECT_FALSE(Exists(C("Bearer/averylongfilename.archive.zip")));
    EXPECT_TRUE(Exists(C("Bearer/AV~1IQ9H.ZIP")));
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

// Names that differ only in case can stand side by side on the host (a
// search in any case on Windows is in tests/tables): the exact one wins, and
// the name the search gives for it is one made for it alone, which leads back
// to it and no other, whichever twin goes away later.
TEST_F(PathsTest, LookupPrefersTheExactNameOfTwins) {
    MakeFolder("Mixed");
    MakeFile("Mixed/Twin", "upper first");
    MakeFile("Mixed/twin", "lower");
    MakeFile("Mixed/TWIN", "upper");
    struct Case {
        const char* path;
        const char* onDisk;
    };
    const Case cases[] = {
        {"C:\\Mixed\\twin", "twin"},
        {"C:\\Mixed\\Twin", "Twin"},
        {"C:\\Mixed\\TWIN", "TWIN"},
        {"C:\\Mixed\\tWIN", "TWIN"},  // none exact: the first in byte order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Found found = Find(Shell(), c.path);
        ASSERT_TRUE(found.found);
        EXPECT_EQ(found.name.substr(0, 3), "TW~");
        std::string host;
        ASSERT_TRUE(Shell().WindowsToHostPath("C:\\Mixed\\" + found.name, &host));
        EXPECT_EQ(host, C(std::string("Mixed/") + c.onDisk));
    }
    // The twin given out by its made name is gone: the name finds nothing,
    // never the twin that is left.
    const std::string lower = Find(Shell(), "C:\\Mixed\\twin").name;
    ASSERT_EQ(unlink(C("Mixed/twin").c_str()), 0);
    EXPECT_FALSE(Find(Shell(), "C:\\Mixed\\" + lower).found);
}

// The rest of the search's table is in tests/tables: these rows hold the
// hosted layer's own short-name form, the file system's order, and handles
// Windows leaves undefined.
TEST_F(PathsTest, FindFirstFileHostedForms) {
    MakeFolder("Find");
    MakeFile("Find/b.zip");
    MakeFile("Find/a.zip");
    MakeFile("Find/Long Name.Zip");
    EXPECT_EQ(Find(Shell(), "C:\\Find\\LO~PTB38.*").name, "Long Name.Zip");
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

// A folder Quilmera makes (the saved-archives folder) passes the privacy
// check of the move that saves into it, also under a umask that lets the
// group write.
TEST_F(PathsTest, AMadeFolderIsWritableByItsUserAloneWhateverTheUmask) {
    const mode_t was = umask(002);
    const BOOL made = Shell().CreateDirectoryA("C:\\Made", nullptr);
    umask(was);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(stat(C("Made").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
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
        {"C:\\Del\\LO~PTB38.ZIP", TRUE, 0, "Del/Long Name.zip"},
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
        // A-Z alone, and where only the ends of two names differ.
        {1252, "Tools.ZIP", "tools.zip", true},
        {1252, "tools.zip", "toolz.zip", false},
        {1252, "tools.zip", "tools.zip2", false},
        {1252, "tools.zi", "tools.zip", false},
        {1252, "tools-\xE4.zip", "TOOLS-\xC4.ZIP", true},
        {1252, "tools-\xE4.zip", "TOOLS-\xC4.ZIp2", false},
        {932, "x\x83\x41", "X\x83\x61", false},
        {CP_UTF8, "Mu-\xCE\xBC.zip", "MU-\xCE\x9C.ZIP", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        const CodePage codePage(c.codePage);
        EXPECT_EQ(codePage.FoldName(c.left) == codePage.FoldName(c.right), c.same);
        // A folder search sets each entry against the folded name it looks for.
        EXPECT_EQ(codePage.FoldsTo(c.left, codePage.FoldName(c.right)), c.same);
        EXPECT_EQ(codePage.FoldsTo(c.right, codePage.FoldName(c.left)), c.same);
    }
}

// The quick comparison of a folder search answers as folding both names does,
// also where a letter beyond ASCII has an ASCII letter for its upper case
// (dotless i, long s, Kelvin sign) and where a trail byte is an ASCII letter.
TEST(CodePageCalls, FoldsToAnswersAsFoldingBothNames) {
    const char* const names[] = {
        "i",          "I",        "s",
        "S",          "k",        "K",
        "\xC4\xB1",   "\xC5\xBF", "\xE2\x84\xAA",
        "\x83\x41",   "\x83\x61", "A\x83",
        "\xE4",       "\xC4",     "readme.txt",
        "README.TXT", "",
    };
    for (const UINT number : {1252u, 932u, static_cast<UINT>(CP_UTF8)}) {
        const CodePage codePage(number);
        for (const char* left : names) {
            for (const char* right : names) {
                SCOPED_TRACE(std::to_string(number) + ": " + left + " | " + right);
                const std::string folded = codePage.FoldName(right);
                EXPECT_EQ(codePage.FoldsTo(left, folded), codePage.FoldName(left) == folded);
            }
        }
    }
}

}  // namespace
