/*
 * Tests how a downloaded file gets its saved name and where it ends up. NamingTest stores a URL
 * record in the in-memory registry under the fixed temporary path, and CheckUrlName asks
 * LookUpUrlName for the name it derives. The free tests call WithoutQuery, NumberedName and
 * MakeValidFileName directly. The other tests run the whole program through RunProgram, mostly on
 * a fresh HandoffWorld for each case. They then read the fake shell's recorded moves, deletions,
 * created folders and executions, and the message boxes turned back into ids, next to the exit
 * status: 0 for saved, 1 for left in place, 2 for saved but not opened.
 */
#include <string>

#include "handoff/file_name.h"
#include "handoff/url_name.h"
#include "tests/handoff/handoff_fixture.h"
#include "tests/support/faulty_registry.h"

namespace {

// Serves as the value name of the URL record and, in the whole-run tests, as the handed file and
// its command line.
constexpr const char* kTempFile = "C:\\Temp\\ns1A2B.tmp";

class NamingTest : public HandoffTest {
protected:
    // The URL stored as bytes of type for the temporary file names expected
    // (nullptr: no name).
    void CheckUrlName(const std::string& bytes, DWORD type, const char* expected);
};

TEST_F(NamingTest, UrlNames) {
    const std::string long259 = "http://h/" + std::string(246, 'a') + ".zip";
    const std::string long260 = long259 + "x";
    ASSERT_EQ(long259.size(), 259u);
    struct Case {
        const char* label;
        // Only REG_SZ yields a name; the same bytes stored as REG_EXPAND_SZ or REG_BINARY give
        // none.
        DWORD type;
        std::string bytes;     // as stored
        const char* expected;  // nullptr: no URL name
    };
    const Case cases[] = {
        {"path", REG_SZ, std::string("http://host/pub/tools.zip", 26), "tools.zip"},
        {"query cut", REG_SZ, std::string("http://host/pub/tools.zip?version=2", 36), "tools.zip"},
        {"query with a slash in it", REG_SZ, std::string("http://host/get.cgi?f=/a.zip", 29),
         "get.cgi"},
        {"fragment cut", REG_SZ, std::string("http://host/a.zip#top", 22), "a.zip"},
        {"nothing before the query", REG_SZ, std::string("http://host/?a.zip", 19), nullptr},
        {"backslashes", REG_SZ, std::string("\\\\server\\share\\a.zip", 21), "a.zip"},
        {"mixed, last wins", REG_SZ, std::string("http://h/x\\y/b.zip", 19), "b.zip"},
        {"trailing slash", REG_SZ, std::string("http://host/pub/", 17), nullptr},
        {"no separator", REG_SZ, std::string("tools.zip", 10), "tools.zip"},
        {"259 characters", REG_SZ, std::string(long259.c_str(), 260),
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.zip"},
        {"260 characters", REG_SZ, std::string(long260.c_str(), 261), nullptr},
        {"260 without terminator", REG_SZ, long260, nullptr},
        {"REG_EXPAND_SZ", REG_EXPAND_SZ, std::string("http://host/a.zip", 18), nullptr},
        {"REG_BINARY", REG_BINARY, std::string("http://host/a.zip", 18), nullptr},
        {"empty", REG_SZ, std::string("", 1), nullptr},
        {"no bytes", REG_SZ, std::string(), nullptr},
        {"dot", REG_SZ, std::string("http://host/pub/.", 18), nullptr},
        {"dot dot", REG_SZ, std::string("http://host/pub/..", 19), nullptr},
        {"only dots", REG_SZ, std::string("http://host/...", 16), nullptr},
        {"only dots and blanks", REG_SZ, std::string("http://host/. .", 16), nullptr},
        {"trailing dots and blanks go", REG_SZ, std::string("http://host/a.zip. .", 21), "a.zip"},
        {"no terminator", REG_SZ, std::string("http://h/a.zip"), "a.zip"},
        {"no terminator, trailing slash", REG_SZ, std::string("http://h/a/"), nullptr},
        {"bytes after the terminator", REG_SZ, std::string("http://h/a.zip\0/evil\\x", 23),
         "a.zip"},
        {"extra terminators", REG_SZ, std::string("http://h/a/b.zip\0\0\0", 19), "b.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case rewrites the same value under kTempFile, so each case replaces the record of
        // the one before.
        CheckUrlName(c.bytes, c.type, c.expected);
    }
}

// Whatever the server named the file, the saved name is one Windows takes:
// refused characters become "_", and a device name names nothing.
TEST_F(NamingTest, UrlNamesAreValidFileNames) {
    struct Case {
        const char* url;
        const char* expected;  // nullptr: no URL name
    };
    // Each refused character (*, <, >, |, ", :, tab, newline, 0x01) becomes one "_", and 0x7f
    // stays. A name whose part before the first dot is a device name gives no name at all, even
    // with a trailing dot or blank as in "prn." and "aux .zip". "com0", "lpt10", "auxiliary" and
    // "my aux" are not device names and pass.
    const Case cases[] = {
        {"http://h/a*b.zip", "a_b.zip"},
        {"http://h/a<b>.zip", "a_b_.zip"},
        {"http://h/a|b.zip", "a_b.zip"},
        {"http://h/a\"b\".zip", "a_b_.zip"},
        {"http://h/C:x.zip", "C_x.zip"},
        {"http://h/x.zip:stream", "x.zip_stream"},
        {"http://h/a\tb.zip", "a_b.zip"},
        {"http://h/a\nb.zip", "a_b.zip"},
        {"http://h/a\x01"
         "b.zip",
         "a_b.zip"},
        {"http://h/a\x7f"
         "b.zip",
         "a\x7f"
         "b.zip"},  // DEL is a valid character
        {"http://h/aux.zip", nullptr},
        {"http://h/con", nullptr},
        {"http://h/NUL.tar.gz", nullptr},
        {"http://h/com1.zip", nullptr},
        {"http://h/LPT9", nullptr},
        {"http://h/prn.", nullptr},
        {"http://h/conin$", nullptr},
        {"http://h/CONOUT$.txt", nullptr},
        {"http://h/aux .zip", nullptr},
        // The code page's superscript digits count as digits for a device.
        {"http://h/COM\xC2\xB9.zip", nullptr},
        {"http://h/lpt\xC2\xB2", nullptr},
        {"http://h/Com\xC2\xB3.txt", nullptr},
        {"http://h/com\xC2\xB9x.zip", "com\xC2\xB9x.zip"},
        {"http://h/com0.zip", "com0.zip"},
        {"http://h/auxiliary.zip", "auxiliary.zip"},
        {"http://h/lpt10", "lpt10"},
        {"http://h/my aux.zip", "my aux.zip"},
        {"http://h/*", "_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string url = c.url;
        // Each URL is stored as REG_SZ with its terminator, as Navigator writes it.
        CheckUrlName(std::string(url.c_str(), url.size() + 1), REG_SZ, c.expected);
    }
}

// A download tool's name keeps the URL's query; the name before it serves
// when it has an extension.
TEST(OwnNames, TheQueryADownloadToolKeptGoes) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // The cut at '?' happens only when what comes before it has an extension. "what?.zip" has no
    // dot before the '?', "?a.zip" has nothing before it, and "a.?x" has only a bare dot, so all
    // three stay whole.
    for (const Case& c : {Case{"tools.zip?mirror=1", "tools.zip"}, Case{"tools.zip", "tools.zip"},
                          Case{"what?.zip", "what?.zip"}, Case{"?a.zip", "?a.zip"},
                          Case{"a.?x", "a.?x"}, Case{"kit.tar.gz?x=1&y=2", "kit.tar.gz"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithoutQuery(c.name), c.expected);
    }
}

// The names tried in turn when a name is taken.
TEST(NumberedNames, TheNumberGoesBeforeTheExtension) {
    // The " (n)" goes before the last extension, but a tar extension in any case followed by gz,
    // bz2 or Z is kept together as one. In "a.b.zip" only the last dot counts. A name whose only
    // dot is its first character, such as ".profile", has no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"tools.zip", "tools (2).zip"},     {"kit.tar.gz", "kit (2).tar.gz"},
        {"kit.TAR.BZ2", "kit (2).TAR.BZ2"}, {"kit.tar.Z", "kit (2).tar.Z"},
        {"a.b.zip", "a.b (2).zip"},         {"README", "README (2)"},
        {".profile", ".profile (2)"},       {"x.gz", "x (2).gz"},
        {"a.tar.gz", "a (2).tar.gz"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(NumberedName(name, 2), expected);
    }
    // The number may have more than one digit.
    EXPECT_EQ(NumberedName("tools.zip", 17), "tools (17).zip");
}

// A double-byte character is one unit: its trail byte is never taken for a
// refused character.
TEST(ValidFileNames, DoubleByteCharactersStayWhole) {
    // In code page 932, 0x83 is a lead byte, so "\x83\x7c" is one character and MakeValidFileName
    // leaves it whole.
    const CodePage cp932(932);
    // 0x83 0x7C is a katakana letter whose trail byte is "|".
    CString name = "a\x83\x7c.zip";
    EXPECT_TRUE(MakeValidFileName(name, cp932));
    EXPECT_EQ(name, "a\x83\x7c.zip");
    CString single = "a\x83\x7c.zip";
    // In code page 1252 the same bytes are two single characters, so 0x7c is replaced.
    // MakeValidFileName returns true in both code pages.
    EXPECT_TRUE(MakeValidFileName(single, CodePage(1252)));
    EXPECT_EQ(single, "a\x83_.zip");
}

void NamingTest::CheckUrlName(const std::string& bytes, DWORD type, const char* expected) {
    SetValue(HKEY_CURRENT_USER, kUrlKey, kTempFile, type, bytes);
    // The name is preset so the test can catch a lookup that reports no name yet writes to the
    // name anyway.
    CString name = "unchanged";
    const bool found = LookUpUrlName(registry, kTempFile, name);
    if (expected == nullptr) {
        EXPECT_FALSE(found);
        EXPECT_EQ(name, "unchanged");
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(name, expected);
    }
}

TEST_F(NamingTest, NoRecordNoKeyOrAnotherPath) {
    CString name;
    EXPECT_FALSE(LookUpUrlName(registry, kTempFile, name));  // no key at all
    RecordUrl("C:\\Temp\\other.tmp", "http://host/a.zip");
    EXPECT_FALSE(LookUpUrlName(registry, kTempFile, name));  // no value for this path
    // The value's name is the path; names compare without regard to case.
    EXPECT_TRUE(LookUpUrlName(registry, "c:\\temp\\OTHER.TMP", name));
}

// The road of one download: URL name, move, archiver, nothing left behind.
TEST_F(NamingTest, DownloadEndsInTheFolderUnderItsUrlName) {
    shell.AddFile(kTempFile, "PK");
    RecordUrl(kTempFile, "http://host/pub/tools.zip");

    // No LaunchDir is stored, so the default folder C:\Download is created (it is the only folder
    // created) and the run exits 0.
    EXPECT_EQ(RunProgram(kTempFile), 0);

    EXPECT_FALSE(shell.Exists(kTempFile));
    ASSERT_TRUE(shell.Exists("C:\\Download\\tools.zip"));
    EXPECT_EQ(shell.ContentOf("C:\\Download\\tools.zip"), "PK");
    EXPECT_EQ(shell.createdFolders, std::vector<std::string>{"C:\\Download"});
    ASSERT_EQ(shell.executions.size(), 1u);
    // The registered command "C:\KESTRO\KESTRO32.EXE \"%1\"" is split. The executable is expected
    // here in lower case, and the parameters are the quoted saved path put in place of %1.
    EXPECT_EQ(shell.executions[0].file, "c:\\kestro\\kestro32.exe");
    EXPECT_EQ(shell.executions[0].parameters, "\"C:\\Download\\tools.zip\"");
    EXPECT_EQ(shell.executions[0].directory, "C:\\Download");
    EXPECT_TRUE(shell.deletions.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(NamingTest, WithoutUsableUrlTheFileKeepsItsLongName) {
    struct Case {
        const char* label;
        const char* url;  // nullptr: none recorded
    };
    for (const Case& c : {Case{"no record", nullptr}, Case{"URL ends in a slash", "http://h/p/"},
                          Case{"URL ends in ..", "http://h/p/.."}}) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFile("C:\\Temp\\Long archive name.zip");
        // The command line names the short alias, but the file is saved under the long name the
        // alias resolves to, never under "LONGAR~1.ZIP".
        w.shell.AddAlias("C:\\TEMP\\LONGAR~1.ZIP", "C:\\Temp\\Long archive name.zip");
        if (c.url != nullptr) {
            // The record is kept under the short path, which is exactly what the command line
            // gives.
            w.RecordUrl("C:\\TEMP\\LONGAR~1.ZIP", c.url);
        }

        w.RunProgram("C:\\TEMP\\LONGAR~1.ZIP");

        ASSERT_EQ(w.shell.moves.size(), 1u);
        EXPECT_EQ(w.shell.moves[0].to, "C:\\Download\\Long archive name.zip");
        EXPECT_TRUE(w.shell.Exists("C:\\Download\\Long archive name.zip"));
    }
}

// Only one existing file is handed over; anything else is left as it is,
// with one message naming it, and the run ends as a failure.
TEST_F(NamingTest, WhatIsNotOneFileIsRefused) {
    struct Case {
        const char* label;
        std::string commandLine;
        std::string fullPath;  // as the message names it
        unsigned message;
    };
    const Case cases[] = {
        {"nothing there", "C:\\Temp\\gone.zip", "C:\\Temp\\gone.zip", IDS_NO_SUCH_FILE},
        {"quotes stay part of the path", "\"a.zip\"", "C:\\Temp\\\"a.zip\"", IDS_NO_SUCH_FILE},
        {"a wildcard", "C:\\Temp\\*.zip", "C:\\Temp\\*.zip", IDS_NO_SUCH_FILE},
        {"a wildcard that one name answers", "C:\\Temp\\a.zi?", "C:\\Temp\\a.zi?",
         IDS_NO_SUCH_FILE},
        {"a trailing separator", "C:\\Temp\\Folder\\", "C:\\Temp\\Folder\\", IDS_NO_SUCH_FILE},
        {"a folder", "C:\\Temp\\Folder", "C:\\Temp\\Folder", IDS_NOT_A_FILE},
        {"a link", "C:\\Temp\\link.zip", "C:\\Temp\\link.zip", IDS_NOT_A_FILE},
        {"a device", "C:\\Temp\\fifo.zip", "C:\\Temp\\fifo.zip", IDS_NOT_A_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        // Relative command lines resolve against C:\Temp, so the message names the full path, for
        // example C:\Temp\"a.zip" when quotes are given.
        w.shell.currentDirectory = "C:\\Temp";
        w.shell.AddFile("C:\\Temp\\a.zip", "a");
        w.shell.AddFolder("C:\\Temp\\Folder");
        w.shell.AddFile("C:\\Temp\\link.zip", "l",
                        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT);
        w.shell.AddFile("C:\\Temp\\fifo.zip", "", FILE_ATTRIBUTE_DEVICE);
        // A usable URL record is present under each path, so a refusal comes from the path alone
        // and not from a missing name.
        w.RecordUrl(c.fullPath, "http://host/x.zip");

        EXPECT_EQ(w.RunProgram(c.commandLine), 1);

        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_TRUE(w.shell.createdFolders.empty());
        EXPECT_TRUE(w.shell.executions.empty());
        // The wildcard cases match a.zip, but a.zip is neither moved nor changed.
        EXPECT_EQ(w.shell.ContentOf("C:\\Temp\\a.zip"), "a");
        EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{c.message});
        EXPECT_TRUE(w.LastBoxNames(c.fullPath));
        EXPECT_EQ(w.ui.boxes.at(0).type, MB_OK | MB_ICONEXCLAMATION);
    }
}

// Without a URL name the file keeps its own, made valid the same way.
TEST_F(NamingTest, TheFilesOwnNameIsMadeValidToo) {
    struct Case {
        const char* name;
        const char* savedAs;
    };
    // When the file keeps its own name, a device name gets a leading "_" ("aux.zip" becomes
    // "_aux.zip") instead of being dropped. "..." becomes "_", and a trailing dot is trimmed.
    for (const Case& c : {Case{"aux.zip", "_aux.zip"}, Case{"a\"b.zip", "a_b.zip"},
                          Case{"x.zip.", "x.zip"}, Case{"...", "_"}}) {
        SCOPED_TRACE(c.name);
        HandoffWorld w;
        const std::string path = std::string("C:\\Temp\\") + c.name;
        w.shell.AddFile(path, "own");
        EXPECT_EQ(w.RunProgram(path), 0);
        const FakeShell::Entry* saved = w.shell.Find(std::string("C:\\Download\\") + c.savedAs);
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->content, "own");
    }
}

TEST_F(NamingTest, AFullPathOverMaxPathIsLeftAloneWithOneMessage) {
    for (std::size_t length : {259u, 260u, 300u}) {
        SCOPED_TRACE(length);
        HandoffWorld w;
        // The path is 8 characters for "C:\Temp\", plus length minus 12, plus 4 for ".zip", which
        // is exactly length characters.
        const std::string path = "C:\\Temp\\" + std::string(length - 12, 'x') + ".zip";
        ASSERT_EQ(path.size(), length);
        w.shell.AddFile(path);
        // The first 259 characters are the whole path only in the 259 case. In that case the URL
        // name a.zip is used; the longer paths are refused before any name matters.
        w.RecordUrl(path.substr(0, 259), "http://host/a.zip");

        const int status = w.RunProgram(path);

        // The limit is MAX_PATH, which is 260: a path of 259 is moved, while 260 and 300 are left
        // in place with a single too-long message and exit 1.
        if (length < MAX_PATH) {
            EXPECT_EQ(status, 0);
            ASSERT_EQ(w.shell.moves.size(), 1u);
            EXPECT_EQ(w.shell.moves[0].to, "C:\\Download\\a.zip");
            EXPECT_TRUE(w.ui.boxes.empty());
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_TRUE(w.shell.createdFolders.empty());
        EXPECT_TRUE(w.shell.Exists(path));
        ASSERT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_SOURCE_PATH_TOO_LONG});
        EXPECT_EQ(w.ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(w.ui.boxes[0].caption, "Quilmera");
    }
}

// Giving up never deletes the handed file, whatever the reason: it stays
// where it was, byte for byte, the user is told where, and the run ends as a
// failure.
TEST_F(NamingTest, GivingUpKeepsTheHandedFile) {
    struct Case {
        const char* label;
        std::function<void(HandoffWorld&)> setUp;
        std::vector<unsigned> messages;
    };
    const Case cases[] = {
        {"folder question answered No",
         [](HandoffWorld& t) { t.SetLaunchDir("C:\\No\\Such"); },
         {IDS_CANNOT_CREATE_FOLDER, IDS_NO_FOLDER_NOT_SAVED}},
        {"picker cancelled",
         [](HandoffWorld& t) {
             // The scripted Yes answers the folder question, and the browse dialog then returns
             // nothing, as a cancel does.
             t.SetLaunchDir("C:\\No\\Such");
             t.ui.AnswerBoxes({IDYES});
             t.ui.AnswerBrowse({std::nullopt});
         },
         {IDS_CANNOT_CREATE_FOLDER, IDS_NO_FOLDER_NOT_SAVED}},
        {"an empty folder value",
         [](HandoffWorld& t) { t.SetLaunchDir(""); },
         {IDS_CANNOT_CREATE_FOLDER, IDS_NO_FOLDER_NOT_SAVED}},
        {"a folder that is a file",
         [](HandoffWorld& t) {
             // C:\Saved is a file, so no folder can be made there, and its content "mine" is not
             // touched.
             t.shell.AddFile("C:\\Saved", "mine");
             t.SetLaunchDir("C:\\Saved");
         },
         {IDS_CANNOT_CREATE_FOLDER, IDS_NO_FOLDER_NOT_SAVED}},
        {"move failed",
         [](HandoffWorld& t) { t.shell.moveFailsWith = ERROR_ACCESS_DENIED; },
         {IDS_MOVE_FAILED_NOT_SAVED}},
        {"move cancelled",
         [](HandoffWorld& t) { t.shell.moveAborted = true; },
         {IDS_MOVE_FAILED_NOT_SAVED}},
        {"a folder path too long for the name",
         [](HandoffWorld& t) {
             // The folder is "C:\" plus 250 characters, which is 253. Adding "\ns1A2B.tmp" makes
             // 264 characters, past MAX_PATH, so the target is refused before any move.
             const std::string folder = "C:\\" + std::string(250, 'f');
             t.shell.AddFolder(folder);
             t.SetLaunchDir(folder);
         },
         {IDS_TARGET_PATH_TOO_LONG}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld t;
        t.shell.AddFile(kTempFile, "download");
        // Each case changes only its own world, so the folder, answer and shell failures do not
        // carry over from one case to the next.
        c.setUp(t);
        EXPECT_EQ(t.RunProgram(kTempFile), 1);
        EXPECT_EQ(t.shell.ContentOf(kTempFile), "download");
        EXPECT_TRUE(t.shell.deletions.empty());
        EXPECT_TRUE(t.shell.executions.empty());
        EXPECT_EQ(t.BoxIds(), c.messages);
        // The last message names the temporary path on a line of its own, so the user can find the
        // file that was left behind.
        EXPECT_TRUE(t.LastBoxNames(kTempFile));
    }
}

TEST_F(NamingTest, ArchiverMissingLeavesTheMovedArchiveInTheFolder) {
    // With the open command gone, the move still happens, but launching fails. The run exits 2 and
    // the archive is not deleted.
    registry.RegDeleteTreeA(HKEY_CLASSES_ROOT, "Kestro");
    shell.AddFile(kTempFile);
    RecordUrl(kTempFile, "http://host/a.zip");

    // Saved but not opened: a failure of its own kind.
    EXPECT_EQ(RunProgram(kTempFile), 2);

    EXPECT_TRUE(shell.Exists("C:\\Download\\a.zip"));
    EXPECT_EQ(BoxIds(), std::vector<unsigned>{IDS_LAUNCH_FAILED});
    EXPECT_TRUE(shell.deletions.empty());
    EXPECT_FALSE(shell.Exists(kTempFile));
}

}  // namespace

namespace {

// The saved-archives folder cannot be read (the registry busy past its wait,
// damaged, or refusing): the default folder is not taken in its place, since
// the user may have chosen another; the file stays, and the user is told.
TEST(SettingsUnreadable, TheFileStaysWhereItIs) {
    struct Case {
        const char* label;
        FaultyRegistry::Op op;
        std::string name;
        LONG code;
        int status;
    };
    const Case cases[] = {
        {"busy", FaultyRegistry::Op::Query, "LaunchDir", ERROR_SHARING_VIOLATION, 1},
        {"damaged", FaultyRegistry::Op::Query, "LaunchDir", ERROR_REGISTRY_CORRUPT, 1},
        {"settings key refused", FaultyRegistry::Op::Open, "Software\\Ostrella\\Quilmera\\Settings",
         ERROR_ACCESS_DENIED, 1},
        // Not there at all: the default folder, as always.
        {"no value", FaultyRegistry::Op::Query, "LaunchDir", ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld w;
        w.shell.AddFile("C:\\Temp\\ns1A2B.tmp", "download");
        w.SetLaunchDir("C:\\Chosen");
        // The program sees the registry only through FaultyRegistry, which fails the named
        // operation with the given code. w.registry itself still holds LaunchDir C:\Chosen.
        FaultyRegistry faulty(w.registry);
        faulty.FailName(c.op, c.name, c.code);
        Services sys{faulty, w.shell, w.ui, CodePage()};
        CHelperApp app;

        EXPECT_EQ(AfxWinMain(app, sys, "C:\\Temp\\ns1A2B.tmp"), c.status);

        // For the failing reads, nothing is moved and no folder is made, neither C:\Chosen nor the
        // default. With ERROR_FILE_NOT_FOUND the value counts as absent, so the file goes to
        // C:\Download even though C:\Chosen is stored.
        if (c.status == 1) {
            EXPECT_EQ(w.shell.ContentOf("C:\\Temp\\ns1A2B.tmp"), "download");
            EXPECT_TRUE(w.shell.moves.empty());
            EXPECT_TRUE(w.shell.createdFolders.empty());
            EXPECT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_SETTINGS_UNREADABLE});
            EXPECT_TRUE(w.LastBoxNames("C:\\Temp\\ns1A2B.tmp"));
        } else {
            EXPECT_EQ(w.shell.ContentOf("C:\\Download\\ns1A2B.tmp"), "download");
        }
    }
}

}  // namespace
