#include <string>

#include "handoff/url_name.h"
#include "tests/handoff/handoff_fixture.h"

namespace {

constexpr const char* kTempFile = "C:\\Temp\\ns1A2B.tmp";

using NamingTest = HandoffTest;

TEST_F(NamingTest, UrlNames) {
    const std::string long259 = "http://h/" + std::string(246, 'a') + ".zip";
    const std::string long260 = long259 + "x";
    ASSERT_EQ(long259.size(), 259u);
    struct Case {
        const char* label;
        DWORD type;
        std::string bytes;     // as stored
        const char* expected;  // nullptr: no URL name
    };
    const Case cases[] = {
        {"path", REG_SZ, std::string("http://host/pub/tools.zip", 26), "tools.zip"},
        {"query kept", REG_SZ, std::string("http://host/get.cgi?f=a.zip", 28), "get.cgi?f=a.zip"},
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
        {"three dots stay", REG_SZ, std::string("http://host/...", 16), "..."},
        {"no terminator", REG_SZ, std::string("http://h/a.zip"), "a.zip"},
        {"no terminator, trailing slash", REG_SZ, std::string("http://h/a/"), nullptr},
        {"bytes after the terminator", REG_SZ, std::string("http://h/a.zip\0/evil\\x", 23),
         "a.zip"},
        {"extra terminators", REG_SZ, std::string("http://h/a/b.zip\0\0\0", 19), "b.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetValue(HKEY_CURRENT_USER, kUrlKey, kTempFile, c.type, c.bytes);
        CString name = "unchanged";
        const bool found = LookUpUrlName(registry, kTempFile, name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found);
            EXPECT_EQ(name, "unchanged");
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(name, c.expected);
        }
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

    RunProgram(kTempFile);

    EXPECT_FALSE(shell.Exists(kTempFile));
    ASSERT_TRUE(shell.Exists("C:\\Download\\tools.zip"));
    EXPECT_EQ(shell.Find("C:\\Download\\tools.zip")->content, "PK");
    EXPECT_EQ(shell.createdFolders, std::vector<std::string>{"C:\\Download"});
    ASSERT_EQ(shell.executions.size(), 1u);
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
        w.shell.AddAlias("C:\\TEMP\\LONGAR~1.ZIP", "C:\\Temp\\Long archive name.zip");
        if (c.url != nullptr) {
            w.RecordUrl("C:\\TEMP\\LONGAR~1.ZIP", c.url);
        }

        w.RunProgram("C:\\TEMP\\LONGAR~1.ZIP");

        ASSERT_EQ(w.shell.moves.size(), 1u);
        EXPECT_EQ(w.shell.moves[0].to, "C:\\Download\\Long archive name.zip");
        EXPECT_TRUE(w.shell.Exists("C:\\Download\\Long archive name.zip"));
    }
}

TEST_F(NamingTest, AFileThatIsNotThereTakesTheLastComponentAndIsNotMoved) {
    RunProgram("C:\\Temp\\gone.zip");
    ASSERT_EQ(shell.moves.size(), 1u);
    EXPECT_EQ(shell.moves[0].to, "C:\\Download\\gone.zip");
    EXPECT_TRUE(shell.executions.empty());
    EXPECT_EQ(shell.deletions, std::vector<std::string>{"C:\\Temp\\gone.zip"});
}

TEST_F(NamingTest, QuotesInTheCommandLineStayPartOfThePath) {
    shell.currentDirectory = "C:\\Temp";
    RunProgram("\"a.zip\"");
    ASSERT_EQ(shell.deletions.size(), 1u);
    EXPECT_EQ(shell.deletions[0], "C:\\Temp\\\"a.zip\"");
}

TEST_F(NamingTest, AFullPathOverMaxPathIsLeftAloneWithOneMessage) {
    for (std::size_t length : {259u, 260u, 300u}) {
        SCOPED_TRACE(length);
        HandoffWorld w;
        const std::string path = "C:\\Temp\\" + std::string(length - 12, 'x') + ".zip";
        ASSERT_EQ(path.size(), length);
        w.shell.AddFile(path);
        w.RecordUrl(path.substr(0, 259), "http://host/a.zip");

        w.RunProgram(path);

        if (length < MAX_PATH) {
            ASSERT_EQ(w.shell.moves.size(), 1u);
            EXPECT_EQ(w.shell.moves[0].to, "C:\\Download\\a.zip");
            EXPECT_TRUE(w.ui.boxes.empty());
            continue;
        }
        EXPECT_TRUE(w.shell.moves.empty());
        EXPECT_TRUE(w.shell.deletions.empty());
        EXPECT_TRUE(w.shell.createdFolders.empty());
        EXPECT_TRUE(w.shell.Exists(path));
        ASSERT_EQ(w.BoxIds(), std::vector<unsigned>{IDS_SOURCE_PATH_TOO_LONG});
        EXPECT_EQ(w.ui.boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
        EXPECT_EQ(w.ui.boxes[0].caption, "Quilmera");
    }
}

// Giving up deletes Navigator's temporary file, whatever the reason.
TEST_F(NamingTest, GivingUpDeletesTheTemporaryFile) {
    struct Case {
        const char* label;
        std::function<void(HandoffWorld&)> setUp;
    };
    const Case cases[] = {
        {"folder question answered No", [](HandoffWorld& t) { t.SetLaunchDir("C:\\No\\Such"); }},
        {"picker cancelled",
         [](HandoffWorld& t) {
             t.SetLaunchDir("C:\\No\\Such");
             t.ui.AnswerBoxes({IDYES});
             t.ui.AnswerBrowse({std::nullopt});
         }},
        {"move failed", [](HandoffWorld& t) { t.shell.moveFailsWith = ERROR_ACCESS_DENIED; }},
        {"replace declined",
         [](HandoffWorld& t) {
             t.shell.AddFolder("C:\\Download");
             t.shell.AddFile("C:\\Download\\ns1A2B.tmp", "older");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HandoffWorld t;
        t.shell.AddFile(kTempFile);
        c.setUp(t);
        t.RunProgram(kTempFile);
        EXPECT_FALSE(t.shell.Exists(kTempFile));
        EXPECT_EQ(t.shell.deletions, std::vector<std::string>{kTempFile});
        EXPECT_TRUE(t.shell.executions.empty());
    }
}

TEST_F(NamingTest, ArchiverMissingLeavesTheMovedArchiveInTheFolder) {
    registry.RegDeleteTreeA(HKEY_CLASSES_ROOT, "Kestro");
    shell.AddFile(kTempFile);
    RecordUrl(kTempFile, "http://host/a.zip");

    RunProgram(kTempFile);

    EXPECT_TRUE(shell.Exists("C:\\Download\\a.zip"));
    EXPECT_EQ(BoxIds(), std::vector<unsigned>{IDS_LAUNCH_FAILED});
    // The clean-up runs and finds nothing at the old path.
    EXPECT_EQ(shell.deletions, std::vector<std::string>{kTempFile});
    EXPECT_FALSE(shell.Exists(kTempFile));
}

}  // namespace
