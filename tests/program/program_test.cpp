// The built program and quilmera-reg run as processes over a fresh prefix:
// what -uninstall leaves in the registry, and how the tool reads, writes,
// refuses and imports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program/run_program.h"
#include "tests/registry/file_size_limit.h"
#include "tests/registry/temp_folder.h"

namespace {

// The settings key that holds the program's LaunchDir value.
const char* const kSettings = "HKCU\\Software\\Ostrella\\Quilmera\\Settings";
// The numbered TYPEn list from which -uninstall removes the application/zip entry.
const char* const kViewers = "HKCU\\Software\\Netscape\\Netscape Navigator\\Viewers";

// The "    name    TYPE    data" lines of query output.
std::vector<std::string> ValueLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Only lines starting with four blanks are kept, with those blanks cut off, so "
        // LaunchDir    REG_SZ    D:\Archives" gives "LaunchDir    REG_SZ    D:\Archives".
        if (line.rfind("    ", 0) == 0) {
            lines.push_back(line.substr(4));
        }
    }
    return lines;
}

// The key lines of query output (those naming a root).
std::vector<std::string> KeyLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Query prints full root names such as HKEY_CURRENT_USER even when given "HKCU", so that
        // prefix marks every key line.
        if (line.rfind("HKEY_", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Each test gets a fresh data home, so the prefix and its registry start out absent.
class ProgramTest : public ::testing::Test {
protected:
    ProgramRun Reg(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, dataHome_.Path());
    }
    ProgramRun Quilmera(const std::vector<std::string>& arguments) {
        return RunProgram("Quilmera", arguments, dataHome_.Path());
    }
    // Adds or changes a value, and insists that it worked.
    void Add(const std::string& key, const std::string& name, const std::string& type,
             const std::string& data) {
        // /f stops the tool from asking before it overwrites. A failed ASSERT in a helper returns
        // only from the helper: the failure is recorded, but the test goes on.
        const ProgramRun run = Reg({"add", key, "/v", name, "/t", type, "/d", data, "/f"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    // Everything under HKCU and HKCR as query shows it.
    std::string Everything() {
        // Both roots are queried recursively and joined, giving a snapshot to compare before and
        // after a run.
        return Reg({"query", "HKCU", "/s"}).out + Reg({"query", "HKCR", "/s"}).out;
    }
    // Paths for the test's own files live in the data home next to the prefix.
    std::string File(const std::string& name) const { return dataHome_ / name; }

    TempFolder dataHome_;
};

// Reading the settings makes no key: only a write of them would.
TEST_F(ProgramTest, UninstallOnAnEmptyPrefixIsSilentAndLeavesTheSettingsUnmade) {
    const ProgramRun uninstall = Quilmera({"-uninstall"});
    EXPECT_EQ(uninstall.exitStatus, 0);
    EXPECT_EQ(uninstall.out, "");
    EXPECT_EQ(uninstall.err, "");

    const ProgramRun query = Reg({"query", "HKCU\\Software\\Ostrella"});
    // Exit status 1 with "does not exist" shows that -uninstall made no key under the vendor key.
    EXPECT_EQ(query.exitStatus, 1) << query.out;
    EXPECT_NE(query.err.find("does not exist"), std::string::npos) << query.err;

    // The settings key can still be made later by an ordinary write and read back.
    const ProgramRun add = Reg({"add", kSettings, "/v", "LaunchDir", "/d", "D:\\Archives", "/f"});
    EXPECT_EQ(add.exitStatus, 0) << add.err;
    const ProgramRun read = Reg({"query", kSettings, "/v", "LaunchDir"});
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_EQ(ValueLines(read.out),
              std::vector<std::string>{"LaunchDir    REG_SZ    D:\\Archives"});
}

TEST_F(ProgramTest, UninstallWithoutNavigatorCreatesOnlyAnEmptyViewersKey) {
    ASSERT_EQ(Quilmera({"-uninstall"}).exitStatus, 0);
    const ProgramRun query = Reg({"query", "HKCU\\Software\\Netscape", "/s"});
    EXPECT_EQ(query.exitStatus, 0) << query.err;
    // The whole chain of keys down to the viewers list is made, three keys in all, and none of
    // them gets a value.
    EXPECT_EQ(KeyLines(query.out),
              (std::vector<std::string>{
                  "HKEY_CURRENT_USER\\Software\\Netscape",
                  "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator",
                  "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Viewers"}));
    EXPECT_TRUE(ValueLines(query.out).empty()) << query.out;
}

TEST_F(ProgramTest, UninstallRemovesItsTypeAndClosesTheGap) {
    Add(kViewers, "TYPE0", "REG_SZ", "text/plain");
    Add(kViewers, "TYPE1", "REG_SZ", "application/zip");
    Add(kViewers, "TYPE2", "REG_SZ", "image/gif");

    const ProgramRun uninstall = Quilmera({"-uninstall"});
    EXPECT_EQ(uninstall.exitStatus, 0);
    EXPECT_EQ(uninstall.out + uninstall.err, "");

    const ProgramRun query = Reg({"query", kViewers});
    EXPECT_EQ(query.exitStatus, 0) << query.err;
    // image/gif moves from TYPE2 to TYPE1 and TYPE2 is removed, so the numbers run 0, 1 with no
    // gap.
    EXPECT_EQ(ValueLines(query.out), (std::vector<std::string>{"TYPE0    REG_SZ    text/plain",
                                                               "TYPE1    REG_SZ    image/gif"}));
    const ProgramRun type2 = Reg({"query", kViewers, "/v", "TYPE2"});
    EXPECT_EQ(type2.exitStatus, 1);
    EXPECT_NE(type2.err.find("TYPE2 does not exist"), std::string::npos) << type2.err;
}

// -uninstall exits 0 only with its changes on disk: each registry file it
// writes is synced after its last write. Read from its system calls (a power
// cut cannot be made here). The log it leaves is copied into the file by the
// next program that closes the registry.
TEST_F(ProgramTest, UninstallSyncsWhatItWritesBeforeItExits) {
    // Both checks skip rather than fail: the first when strace is missing, the second when tracing
    // even true does not work.
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed (Debian package strace)";
    }
    if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here (ptrace is not allowed)";
    }
    Add(kViewers, "TYPE0", "REG_SZ", "text/plain");
    Add(kViewers, "TYPE1", "REG_SZ", "application/zip");
    Add(kViewers, "TYPE2", "REG_SZ", "image/gif");
    // (LeakSanitizer cannot run under a tracer; the leak check is the other tests'.)
    const std::string command = "env -u DISPLAY ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                "XDG_DATA_HOME='" + dataHome_.Path() +
                                "' strace -f -y -o '" + File("trace") +
                                "' -e trace=write,pwrite64,pwritev,fsync,fdatasync '" +
                                QUILMERA_BIN_DIR + "/Quilmera' -uninstall </dev/null";
    // DISPLAY is removed and leak detection is turned off. strace follows child processes (-f),
    // prints the path behind each descriptor (-y), and records only write and sync calls.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Keyed by file path, the pair holds the trace line numbers of the last write and the last
    // sync, with -1 for none.
    std::map<std::string, std::pair<int, int>> files;  // last write, last sync
    std::istringstream trace(ReadWholeFile(File("trace")));
    // Matches lines such as "fsync(5</.../registry.db-wal>)". match[1] is the call's name and
    // match[2] the file path, which must end in registry.db or registry.db-wal.
    const std::regex call(R"((\w+)\(\d+<([^>]*/registry\.db(-wal)?)>)");
    int number = 0;
    for (std::string line; std::getline(trace, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, call)) {
            // try_emplace adds a file at (-1, -1) the first time it is seen. A call whose name
            // holds "sync" (fsync, fdatasync) moves the sync mark, and every other matched call
            // moves the write mark.
            auto& [written, synced] = files.try_emplace(match[2], -1, -1).first->second;
            (match[1].str().find("sync") != std::string::npos ? synced : written) = number;
        }
    }
    ASSERT_FALSE(files.empty()) << ReadWholeFile(File("trace"));
    for (const auto& [file, at] : files) {
        // The last sync must come on a later trace line than the last write. A file that was only
        // synced still has -1 as its write mark and passes.
        EXPECT_GT(at.second, at.first) << file << " is written after its last sync";
    }
    EXPECT_EQ(ValueLines(Reg({"query", kViewers}).out),
              (std::vector<std::string>{"TYPE0    REG_SZ    text/plain",
                                        "TYPE1    REG_SZ    image/gif"}));
    struct stat log {};
    ASSERT_EQ(stat(File("quilmera/registry.db-wal").c_str(), &log), 0);
    // The tool's query ran after the program and closed the registry, so the log has been copied
    // into registry.db and left at zero bytes.
    EXPECT_EQ(log.st_size, 0);
}

// The unregistration lands whole or not at all: a run whose changes cannot
// be written (here the files may not grow past 32 KiB, so the log takes the
// registry's index but not the renumbered list) says so, fails, and leaves
// Navigator's list as it was, not half renumbered.
TEST_F(ProgramTest, UninstallThatCannotSaveItsChangesFailsAndChangesNothing) {
    // TYPE0 is the zip type, so removing it renumbers all 59 entries after it.
    Add(kViewers, "TYPE0", "REG_SZ", "application/zip");
    // Each entry is about 720 bytes (20 + digits + 700), so 59 entries make about 42,000 bytes,
    // more than the 32,768-byte limit allows.
    for (int i = 1; i < 60; ++i) {
        // Long entries, so that the list spreads over more pages than the
        // limit lets the log hold.
        Add(kViewers, "TYPE" + std::to_string(i), "REG_SZ",
            "application/x-other-" + std::to_string(i) + std::string(700, 'x'));
    }
    const std::string before = Everything();

    // The size limit is set in this process and, as the comment below says, passes on to the
    // program it starts. It is lifted right after, so the tool runs that take the snapshot are not
    // limited.
    FileSizeLimit limit(32768);
    ASSERT_TRUE(limit.Set());
    const ProgramRun uninstall = Quilmera({"-uninstall"});  // the limit passes on to it
    limit.Lift();

    // The failure must show in three places: exit status 1, a message naming the unsaved registry
    // file, and a registry snapshot equal to the one taken before.
    EXPECT_EQ(uninstall.exitStatus, 1);
    EXPECT_NE(uninstall.err.find("the changes to the registry file"), std::string::npos)
        << uninstall.err;
    EXPECT_NE(uninstall.err.find("were not saved"), std::string::npos) << uninstall.err;
    EXPECT_EQ(Everything(), before);
}

// One mistaken tool call: a label for the trace, the arguments, and a part of the message it must
// print.
struct RefusalCase {
    const char* what;
    std::vector<std::string> arguments;
    const char* says;  // part of the message on standard error
};

// Each mistake: exit status 1, a message, and nothing changed.
TEST_F(ProgramTest, ToolRefusesWithAClearMessage) {
    Add(kSettings, "LaunchDir", "REG_SZ", "D:\\Archives");
    WriteWholeFile(File("kept.reg"), "mine");
    const std::string before = Everything();

    // 4294967296 is 2^32, one more than the largest 32-bit number, and "abc" has an odd number of
    // hex digits. Every case must exit 1 with its message and leave the registry unchanged.
    const RefusalCase cases[] = {
        {"no arguments", {}, "Usage:"},
        {"unknown command", {"list", "HKCU"}, "unknown command"},
        {"missing key", {"query"}, "KEY is missing"},
        {"/v without a name", {"query", kSettings, "/v"}, "needs a value name"},
        {"/v and /ve together", {"query", kSettings, "/v", "a", "/ve"}, "only one of"},
        {"unknown switch", {"delete", kSettings, "/s"}, "unexpected argument"},
        {"bad root", {"query", "HKLM\\Software"}, "'HKLM' is not a root"},
        {"bad root in add", {"add", "HKEY_LOCAL_MACHINE\\X", "/f"}, "is not a root"},
        {"empty part", {"add", "HKCU\\a\\\\b", "/f"}, "not a valid key path"},
        {"missing key", {"query", "HKCU\\Software\\Nowhere"}, "does not exist"},
        {"missing value", {"query", kSettings, "/v", "Nothing"}, "Nothing does not exist"},
        {"missing default value", {"query", kSettings, "/ve"}, "(Default) does not exist"},
        {"delete a missing key", {"delete", "HKCU\\Software\\Nowhere", "/f"}, "does not exist"},
        {"delete a missing value", {"delete", kSettings, "/v", "Nothing", "/f"}, "does not exist"},
        {"delete a root", {"delete", "HKCU", "/f"}, "cannot be deleted"},
        {"unknown type", {"add", kSettings, "/v", "x", "/t", "REG_FOO", "/f"}, "unknown type"},
        {"/d without /v", {"add", kSettings, "/d", "x", "/f"}, "/v NAME"},
        {"bad dword",
         {"add", kSettings, "/v", "n", "/t", "REG_DWORD", "/d", "12x", "/f"},
         "not a 32-bit number"},
        {"dword too big",
         {"add", kSettings, "/v", "n", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
         "not a 32-bit number"},
        {"odd hex",
         {"add", kSettings, "/v", "n", "/t", "REG_BINARY", "/d", "abc", "/f"},
         "two hex digits"},
        {"overwrite without /f",
         {"add", kSettings, "/v", "LaunchDir", "/d", "E:\\"},
         "exists and was not overwritten (no terminal"},
        {"delete a value without /f", {"delete", kSettings, "/v", "LaunchDir"}, "/f"},
        {"delete all values without /f", {"delete", kSettings, "/va"}, "/f"},
        {"delete a key without /f", {"delete", kSettings}, "was not deleted"},
        {"export over a file without /y",
         {"export", kSettings, File("kept.reg")},
         "exists and was not overwritten"},
        {"export a missing key", {"export", "HKCU\\Nowhere", File("new.reg")}, "does not exist"},
        {"import a missing file", {"import", File("none.reg")}, "cannot open"},
        {"import a folder", {"import", dataHome_.Path()}, "is a folder"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = Reg(c.arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // After all the refusals the registry snapshot is unchanged, kept.reg still reads "mine", and
    // the refused export never made new.reg.
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(ReadWholeFile(File("kept.reg")), "mine");
    struct stat info {};
    EXPECT_NE(stat(File("new.reg").c_str(), &info), 0);
}

// Each type as /d writes it and query shows it.
TEST_F(ProgramTest, ToolWritesAndShowsEveryType) {
    // The root is written in lower case and the query below asks for "V" where "v" was added. Both
    // must still match, and the name is shown as it was stored.
    const char* const key = "hkey_current_user\\Software\\Types";
    struct {
        const char* type;
        const char* data;
        const char* shown;
    } const cases[] = {
        {"REG_SZ", "C:\\x y", "REG_SZ    C:\\x y"},
        {"REG_EXPAND_SZ", "%PATH%", "REG_EXPAND_SZ    %PATH%"},
        {"REG_MULTI_SZ", "one\\0two", "REG_MULTI_SZ    one\\0two"},
        {"REG_DWORD", "0x2A", "REG_DWORD    0x2a"},
        {"REG_DWORD", "4294967295", "REG_DWORD    0xffffffff"},
        {"REG_QWORD", "0x1122334455667788", "REG_QWORD    0x1122334455667788"},
        {"REG_BINARY", "00ff10", "REG_BINARY    00FF10"},
        {"REG_NONE", "", "REG_NONE    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        // Every case writes the same value name with /f, so each one replaces the one before and
        // the query shows a single line.
        Add(key, "v", c.type, c.data);
        const ProgramRun query = Reg({"query", key, "/v", "V"});
        EXPECT_EQ(query.exitStatus, 0) << query.err;
        // The expected text shows how query prints each type: a DWORD in lower-case hex (0x2A
        // gives 0x2a, 4294967295 gives 0xffffffff), binary data in upper-case hex, and
        // multi-strings split by a literal \0.
        EXPECT_EQ(ValueLines(query.out), std::vector<std::string>{std::string("v    ") + c.shown});
    }
    // /ve names the default value, which query lists as "(Default)".
    ASSERT_EQ(Reg({"add", key, "/ve", "/d", "default", "/f"}).exitStatus, 0);
    EXPECT_EQ(ValueLines(Reg({"query", key, "/ve"}).out),
              std::vector<std::string>{"(Default)    REG_SZ    default"});
    // /va removes every value but keeps the key; only the delete without a value switch removes
    // the key, after which query exits 1.
    ASSERT_EQ(Reg({"delete", key, "/va", "/f"}).exitStatus, 0);
    EXPECT_TRUE(ValueLines(Reg({"query", key}).out).empty());
    ASSERT_EQ(Reg({"delete", key, "/f"}).exitStatus, 0);
    EXPECT_EQ(Reg({"query", key}).exitStatus, 1);
}

TEST_F(ProgramTest, ExportThenImportGivesTheSameRegistry) {
    const char* const key = "HKCU\\Software\\Trip";
    // Quotes and backslashes in the data must come through the export's escaping unchanged.
    Add(key, "sz", "REG_SZ", "C:\\Program Files\\\"q\"");
    Add(key, "expand", "REG_EXPAND_SZ", "%SystemRoot%\\x");
    Add(key, "multi", "REG_MULTI_SZ", "a\\0b\\0c");
    Add(key, "dword", "REG_DWORD", "42");
    Add(key, "qword", "REG_QWORD", "0xffffffffffffffff");
    // 200 hex digits make 100 bytes of binary data, each one 0xAA.
    Add(key + std::string("\\Sub"), "binary", "REG_BINARY", std::string(200, 'a'));
    Add(key + std::string("\\Sub"), "none", "REG_NONE", "0001");

    const ProgramRun first = Reg({"export", key, File("first.reg")});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    // The recursive query output is saved before the delete so that the imported key can be
    // compared against it.
    const std::string shown = Reg({"query", key, "/s"}).out;
    ASSERT_EQ(Reg({"delete", key, "/f"}).exitStatus, 0);
    const ProgramRun import = Reg({"import", File("first.reg")});
    ASSERT_EQ(import.exitStatus, 0) << import.err;
    EXPECT_EQ(Reg({"query", key, "/s"}).out, shown);

    ASSERT_EQ(Reg({"export", key, File("second.reg")}).exitStatus, 0);
    // A second export of the re-imported key must match the first byte for byte.
    EXPECT_EQ(ReadWholeFile(File("second.reg")), ReadWholeFile(File("first.reg")));
    // /y allows the existing file to be overwritten. Exporting the wider key must give a different
    // file, so the compare above is not comparing two empty results.
    ASSERT_EQ(Reg({"export", "HKCU\\Software", File("second.reg"), "/y"}).exitStatus, 0);
    EXPECT_NE(ReadWholeFile(File("second.reg")), ReadWholeFile(File("first.reg")));
}

// A file that goes wrong part way imports nothing at all, and says where.
TEST_F(ProgramTest, ImportOfADamagedFileChangesNothing) {
    Add(kSettings, "LaunchDir", "REG_SZ", "D:\\Archives");
    const std::string before = Everything();
    const std::string good =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[-HKEY_CURRENT_USER\\Software\\Ostrella]\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\New]\r\n"
        "\"a\"=\"b\"\r\n";
    struct {
        const char* what;
        std::string file;
        const char* says;
    } const cases[] = {
        {"bad line", good + "\"c\"=hex:01,zz\r\n", "damaged.reg:7: "},
        {"cut short", good + "\"c\"=hex:01,\\", "damaged.reg:7: "},
        {"foreign root", good + "[HKEY_LOCAL_MACHINE\\Software]\r\n", "damaged.reg:7: "},
        {"not a registry file", "[HKEY_CURRENT_USER\\Software\\New]\r\n", "damaged.reg:1: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(File("damaged.reg"), c.file);
        const ProgramRun run = Reg({"import", File("damaged.reg")});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
        EXPECT_EQ(Everything(), before);
    }
    // The same text without the damage imports: the vendor tree is gone and New holds a=b.
    WriteWholeFile(File("good.reg"), good);
    ASSERT_EQ(Reg({"import", File("good.reg")}).exitStatus, 0);
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\Ostrella"}).exitStatus, 1);
    EXPECT_EQ(ValueLines(Reg({"query", "HKCU\\Software\\New"}).out),
              std::vector<std::string>{"a    REG_SZ    b"});
}

// A name given twice in a file, in two letter cases, is one value, and so
// is a name the key held before; a key the file deletes and makes again
// starts empty.
TEST_F(ProgramTest, ImportSetsANameGivenTwiceOnce) {
    // Held starts with Kept=old. The file sets "KEPT", which must replace that value and keep the
    // stored spelling "Kept".
    Add("HKCU\\Software\\Held", "Kept", "REG_SZ", "old");
    WriteWholeFile(File("twice.reg"),
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Held]\r\n"
                   "\"KEPT\"=\"new\"\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Twice]\r\n"
                   "\"Name\"=\"a\"\r\n"
                   "\"NAME\"=\"b\"\r\n\r\n"
                   "[-HKEY_CURRENT_USER\\Software\\Twice]\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Twice]\r\n"
                   "\"Again\"=\"c\"\r\n"
                   "\"again\"=\"d\"\r\n"
                   "\"Name\"=\"e\"\r\n");
    const ProgramRun run = Reg({"import", File("twice.reg")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // After the delete and remake only the last block counts. "Again" and "again" are one value
    // with the first spelling and the last data, d, and Name is e with nothing left of a or b.
    EXPECT_EQ(ValueLines(Reg({"query", "HKCU\\Software\\Twice"}).out),
              (std::vector<std::string>{"Again    REG_SZ    d", "Name    REG_SZ    e"}));
    EXPECT_EQ(ValueLines(Reg({"query", "HKCU\\Software\\Held"}).out),
              std::vector<std::string>{"Kept    REG_SZ    new"});
}

// A file the registry editor wrote imports through the tool.
TEST_F(ProgramTest, ImportsAnEditorSample) {
    // The sample file comes from the source tree and is UTF-16 encoded.
    const ProgramRun run = Reg(
        {"import", std::string(QUILMERA_SOURCE_DIR) + "/tests/registry/data/sample_v5_utf16.reg"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const ProgramRun query = Reg({"query", "HKCU\\Software\\Ostrella\\Sample"});
    std::vector<std::string> values = ValueLines(query.out);
    // The values are sorted, so this test checks only which values there are, not the order query
    // lists them in.
    std::sort(values.begin(), values.end());
    // A type the tool has no name for is shown by its number, 0x100, and a big-endian DWORD is
    // shown as raw hex bytes.
    EXPECT_EQ(values, (std::vector<std::string>{
                          "(Default)    REG_SZ    Default text",
                          "Big    REG_QWORD    0x1122334455667788",
                          "BigEndian    REG_DWORD_BIG_ENDIAN    0000002A",
                          "Blob    REG_BINARY    000102030405060708090A0B0C0D0E0F"
                          "101112131415161718191A1B1C1D1E1F20",
                          "Count    REG_DWORD    0x2a",
                          "Empty    REG_SZ    ",
                          "Expand    REG_EXPAND_SZ    %SystemRoot%\\Kestro",
                          "Multi    REG_MULTI_SZ    one\\0two\\0\xC3\xBC",
                          "Nothing    REG_NONE    ",
                          "Odd    0x100    DEAD",
                          "String    REG_SZ    C:\\Program Files\\Kestro \"Archiver\"",
                          "Umlaut    REG_SZ    Gr\xC3\xBC\xC3\x9F"
                          "e",
                      }));
    // The same file also writes under HKCR, which must be readable through the tool.
    EXPECT_EQ(ValueLines(Reg({"query", "HKCR\\.zip"}).out),
              std::vector<std::string>{"(Default)    REG_SZ    Kestro.Archive"});
}

}  // namespace
