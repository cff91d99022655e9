// A short name is made from its long name: the same in any folder that does
// not contest it, and the same for every spelling of the name that Windows
// takes as that name. Where a candidate is taken, by another entry's made
// name or by a real file, the next is made, the same whatever order the
// folder is listed in.
#include "platform/hosted/short_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/hosted/drive_namespace.h"
#include "tests/shell/shell_fixture.h"

namespace {

TEST(ShortNames, OneNameGivesOneShortNameInAnyFolder) {
    const CodePage codePage(1252);
    std::mt19937 random(83);
    const std::vector<std::string> stems = {"Document Number ", "document", "DOCU", "Doc ", "d"};
    const std::vector<std::string> exts = {".text", ".tex", "", ".TEXT", ".zip"};
    for (int round = 0; round < 100; ++round) {
        std::vector<std::string> names = {"Document Number 7.text"};
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            names.push_back(stems[random() % stems.size()] + std::to_string(random() % 30) +
                            exts[random() % exts.size()]);
        }
        if (random() % 2 == 0) {
            names.push_back("DO~1.TEX");  // a real 8.3 name of the kind the old numbering made
        }
        SCOPED_TRACE("round " + std::to_string(round));
        // Only its twin in another letter case contests the name: it comes
        // first in byte order and keeps the first candidate.
        const bool twin =
            std::find(names.begin(), names.end(), "Document Number 7.TEXT") != names.end();
        EXPECT_EQ(MakeShortNames(names, codePage).at("Document Number 7.text"),
                  twin ? "DO~13A93.TEX" : "DO~3HU3M.TEX");
    }
}

TEST(ShortNames, EverySpellingOfANameGivesItsShortName) {
    struct Case {
        UINT codePage;
        const char* name;
        const char* shortName;
    };
    const Case cases[] = {
        {1252, "Document Number 7.text", "DO~3HU3M.TEX"},
        {1252, "DOCUMENT NUMBER 7.TEXT", "DO~3HU3M.TEX"},
        {1252, "\xE4pfel kuchen.zip", "_P~0OP95.ZIP"},
        {1252, "\xC4PFEL KUCHEN.ZIP", "_P~0OP95.ZIP"},
        {1252, "README.TXT", ""},  // a valid 8.3 name is its own short name
        {1252, "readme.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortNameOf(c.name, CodePage(c.codePage)), c.shortName);
    }
    // Names that differ beyond letter case do not share it.
    EXPECT_NE(ShortNameOf("Document Number 7.text", CodePage(1252)),
              ShortNameOf("Document Number 8.text", CodePage(1252)));
}

// Every entry of a folder has made names of its own: none is another
// entry's, none is a real entry's name in any letter case, and the folder's
// names in any order give the same ones.
TEST(ShortNames, EveryEntryOfAFolderHasItsOwnMadeNames) {
    struct Entry {
        const char* name;
        const char* shortName;  // "": its own 8.3 name
        const char* madeName;   // "": its own name carries
    };
    struct Case {
        const char* label;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {"a pair whose first candidates meet: the first in byte order keeps it",
         {{"xa7559.zip.", "XA~FPPAU", "XA~FPPAU"}, {"xa10458.zip.", "XA~GPCGI", "XA~GPCGI"}}},
        {"a real file bears the first candidate (in another letter case)",
         {{"xa7559.zip.", "XA~FPPAU", "XA~FPPAU"}, {"xa~gpcgi", "", ""}}},
        {"the second candidate is a real file too",
         {{"xa7559.zip.", "XA~RAU6P", "XA~RAU6P"},
          {"xa10458.zip.", "XA~GPCGI", "XA~GPCGI"},
          {"XA~FPPAU", "", ""}}},
        {"case twins", {{"f.zip", "", "F~U26I7.ZIP"}, {"F.ZIP", "", "F~RDSI8.ZIP"}}},
        {"a case twin's first candidate is a real file",
         {{"f.zip", "", "F~90RA8.ZIP"}, {"F.ZIP", "", "F~RDSI8.ZIP"}, {"F~U26I7.ZIP", "", ""}}},
    };
    const CodePage codePage(1252);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> names;
        for (const Entry& e : c.entries) {
            names.push_back(e.name);
        }
        std::sort(names.begin(), names.end());
        do {  // every order the folder may be listed in
            const std::map<std::string, MadeNames> made = MakeFolderNames(names, codePage);
            ASSERT_EQ(made.size(), c.entries.size());
            std::set<std::string> seen;
            for (const std::string& name : names) {
                seen.insert(codePage.FoldName(name));
            }
            for (const Entry& e : c.entries) {
                SCOPED_TRACE(e.name);
                EXPECT_EQ(made.at(e.name).shortName, e.shortName);
                EXPECT_EQ(made.at(e.name).madeName, e.madeName);
                // One entry may answer to one name twice, never two entries to one.
                std::set<std::string> own;
                for (const std::string& one :
                     {made.at(e.name).shortName, made.at(e.name).madeName}) {
                    if (!one.empty()) {
                        own.insert(codePage.FoldName(one));
                    }
                }
                for (const std::string& one : own) {
                    EXPECT_TRUE(seen.insert(one).second) << one;
                }
            }
        } while (std::next_permutation(names.begin(), names.end()));
    }
}

using MadeNamesTest = HostedShellTest;

// Through the shell: each entry's Windows name leads back to that entry and
// no other, whichever was made first; a real file keeps its own name.
TEST_F(MadeNamesTest, EachEntrysWindowsNameLeadsBackToIt) {
    struct Entry {
        const char* name;
        const char* windowsName;  // as HostToWindowsPath gives its last part
        const char* alternate;    // cAlternateFileName
    };
    struct Case {
        const char* label;
        std::vector<Entry> entries;  // made in this order, then in the reverse
    };
    const std::vector<Case> cases = {
        {"a pair whose first candidates meet",
         {{"xa7559.zip.", "XA~FPPAU", "XA~FPPAU"}, {"xa10458.zip.", "XA~GPCGI", "XA~GPCGI"}}},
        {"a real file named like the made name",
         {{"xa7559.zip.", "XA~FPPAU", "XA~FPPAU"}, {"XA~GPCGI", "XA~GPCGI", ""}}},
        {"case twins", {{"f.zip", "F~U26I7.ZIP", ""}, {"F.ZIP", "F~RDSI8.ZIP", ""}}},
        {"a case twin's made name borne by a real file",
         {{"F~U26I7.ZIP", "F~U26I7.ZIP", ""},
          {"f.zip", "F~90RA8.ZIP", ""},
          {"F.ZIP", "F~RDSI8.ZIP", ""}}},
    };
    int number = 0;
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (reversed ? ", made in reverse" : ""));
            const std::string folder = "Made" + std::to_string(++number);
            MakeFolder(folder);
            std::vector<Entry> order = c.entries;
            if (reversed) {
                std::reverse(order.begin(), order.end());
            }
            for (const Entry& e : order) {
                MakeFile(folder + "/" + e.name, std::string("bytes of ") + e.name);
            }
            for (const Entry& e : c.entries) {
                SCOPED_TRACE(e.name);
                const std::string host = C(folder + "/" + e.name);
                const std::string windows = "C:\\" + folder + "\\" + e.windowsName;
                EXPECT_EQ(Shell().HostToWindowsPath(host), windows);
                std::string exact;
                EXPECT_TRUE(Shell().HostToWindowsPathExact(host, &exact));
                std::string back;
                ASSERT_TRUE(Shell().WindowsToHostPath(windows, &back));
                EXPECT_EQ(back, host);
                WIN32_FIND_DATAA found{};
                const HANDLE search = Shell().FindFirstFileA(windows.c_str(), &found);
                ASSERT_NE(search, INVALID_HANDLE_VALUE);
                Shell().FindClose(search);
                EXPECT_STREQ(found.cFileName, e.windowsName);
                EXPECT_STREQ(found.cAlternateFileName, e.alternate);
            }
            // Deleting by each made name deletes that file alone.
            for (const Entry& e : c.entries) {
                if (std::string(e.windowsName) == e.name) {
                    continue;
                }
                SCOPED_TRACE(e.name);
                const std::string windows = "C:\\" + folder + "\\" + e.windowsName;
                EXPECT_TRUE(Shell().DeleteFileA(windows.c_str()));
                EXPECT_FALSE(Exists(C(folder + "/" + e.name)));
                for (const Entry& other : c.entries) {
                    if (Exists(C(folder + "/" + other.name))) {
                        EXPECT_EQ(ReadAll(C(folder + "/" + other.name)),
                                  std::string("bytes of ") + other.name);
                    }
                }
                break;
            }
        }
    }
}

// A folder that changed since its made names were read (here its times
// frozen, as on a file system whose changes are not told) may give a Windows
// name that now leads to another file: the exact conversion says so.
TEST_F(MadeNamesTest, AWindowsNameThatNoLongerLeadsBackIsTold) {
    MakeFolder("Stale");
    MakeFile("Stale/xa7559.zip.", "the one handed over");
    const std::string folder = C("Stale");
    DriveNamespace drives(prefix.dosdevices, CodePage(1252));
    drives.WatchFolders(false);
    drives.SetStatusReader([&](const std::string& path, struct stat* info) {
        const int result = stat(path.c_str(), info);
        if (result == 0 && path == folder) {
            info->st_mtim = {1000, 0};
            info->st_ctim = {1000, 0};
        }
        return result;
    });
    std::string windows;
    ASSERT_TRUE(drives.HostToWindowsExact(folder + "/xa7559.zip.", &windows));
    EXPECT_EQ(windows.substr(windows.size() - 9), "\\XA~GPCGI");
    MakeFile("Stale/XA~GPCGI", "another file");
    EXPECT_FALSE(drives.HostToWindowsExact(folder + "/xa7559.zip.", &windows));
    EXPECT_EQ(windows.substr(windows.size() - 9), "\\XA~GPCGI");
    // A missing name no Windows name carries has no Windows path of its own.
    EXPECT_FALSE(drives.HostToWindowsExact(folder + "/missing.zip.", &windows));
    EXPECT_TRUE(drives.HostToWindowsExact(folder + "/missing.zip", &windows));
}

}  // namespace
