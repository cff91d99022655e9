// ShellExecuteA "open" on a program: a real child process (the probe) that
// writes down its arguments, working folder, session and streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/process_start.h"
#include "tests/shell/shell_fixture.h"

namespace {

// What the probe wrote down.
struct ProbeRecord {
    bool ran = false;
    std::string cwd;
    bool ownSession = false;
    std::vector<std::string> streams;
    int inherited = -1;
    std::vector<std::string> args;
};

std::string RealPath(const std::string& path) {
    std::error_code error;
    return std::filesystem::canonical(path, error).string();
}

class StartTest : public HostedShellTest {
protected:
    void SetUp() override {
        HostedShellTest::SetUp();
        ASSERT_TRUE(output_.ok());
        setenv("QUILMERA_PROBE_OUT", RecordPath().c_str(), 1);
        MakeFolder("Download");
        MakeFolder("Program Files/Kestro Tools");
        std::filesystem::copy_file(QUILMERA_SHELL_PROBE,
                                   C("Program Files/Kestro Tools/kestro32.exe"));
        chmod(C("Program Files/Kestro Tools/kestro32.exe").c_str(), 0755);
    }
    void TearDown() override { unsetenv("QUILMERA_PROBE_OUT"); }

    std::string RecordPath() const { return output_ / "record"; }

    // Starts file with parameters in directory; returns ShellExecute's value.
    INT_PTR Start(const char* file, const char* parameters, const char* directory,
                  const char* operation = "open") {
        unlink(RecordPath().c_str());
        return reinterpret_cast<INT_PTR>(
            Shell().ShellExecuteA(nullptr, operation, file, parameters, directory, SW_SHOWNORMAL));
    }

    // The probe's record, once it has written one (it runs on its own; the
    // runner bounds a wait for one that never comes).
    ProbeRecord WaitForProbe() {
        ProbeRecord record;
        while (!Exists(RecordPath())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        record.ran = true;
        std::istringstream lines(ReadAll(RecordPath()));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t eq = line.find('=');
            const std::string key = line.substr(0, eq);
            const std::string value = line.substr(eq + 1);
            if (key == "cwd") {
                record.cwd = value;
            } else if (key == "own-session") {
                record.ownSession = value == "yes";
            } else if (key.rfind("fd", 0) == 0) {
                record.streams.push_back(value);
            } else if (key == "inherited") {
                record.inherited = std::stoi(value);
            } else if (key == "arg") {
                record.args.push_back(value);
            }
        }
        return record;
    }

    ScratchFolder output_;
};

TEST_F(StartTest, TheArchiverGetsTheArchiveAsOneHostPathInItsFolder) {
    MakeFile("Download/My Archive.zip");
    // The program path as FindArchiverPath leaves it (lower case, maybe in
    // short names), or in quotes as a caller may give it.
    const char* programs[] = {
        "C:\\PR~7H3AV\\KE~BJQ06\\kestro32.exe",
        "\"c:\\program files\\kestro tools\\kestro32.exe\"",
        "c:\\program files\\kestro tools\\kestro32.exe",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        const INT_PTR result = Start(program, "\"C:\\Download\\My Archive.zip\"", "C:\\Download");
        EXPECT_GT(result, 32);
        const ProbeRecord record = WaitForProbe();
        ASSERT_TRUE(record.ran);
        EXPECT_EQ(record.args, std::vector<std::string>{C("Download/My Archive.zip")});
        EXPECT_EQ(record.cwd, RealPath(C("Download")));
        // Detached: a session of its own, no terminal, nothing of ours.
        EXPECT_TRUE(record.ownSession);
        EXPECT_EQ(record.streams,
                  (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
        EXPECT_EQ(record.inherited, 0);
    }
    // Started straight from this process, with no process in between, each
    // probe is a child of ours until we end (then the system adopts it):
    // reaped here, so that none waits as a zombie for the other tests.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

TEST_F(StartTest, AnArchiverFolderIsFoundInAnyLetterCase) {
    // "Kästro Archiv" on disk, spelt in upper case in the open command: one
    // folder to Windows, Ä and ä being one letter in code page 1252.
    MakeFile("Download/My Archive.zip");
    MakeFolder("K\xE4stro Archiv");
    std::filesystem::copy_file(QUILMERA_SHELL_PROBE, C("K\xE4stro Archiv/kestro32.exe"));
    chmod(C("K\xE4stro Archiv/kestro32.exe").c_str(), 0755);
    EXPECT_GT(Start("C:\\K\xC4STRO ARCHIV\\KESTRO32.EXE", "\"C:\\Download\\My Archive.zip\"",
                    "C:\\K\xC4STRO ARCHIV"),
              32);
    const ProbeRecord record = WaitForProbe();
    ASSERT_TRUE(record.ran);
    EXPECT_EQ(record.cwd, RealPath(C("K\xE4stro Archiv")));
}

TEST_F(StartTest, ParametersAreSplitByWindowsRulesAndNeverByAShell) {
    MakeFolder("Meta $HOME; `id` | & x");
    struct Case {
        const char* parameters;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"\"C:\\Meta $HOME; `id` | & x\\a$(id);b.zip\"",
         {C("Meta $HOME; `id` | & x/a$(id);b.zip")}},
        {"$HOME ;ls `id` |x &y >out", {"$HOME", ";ls", "`id`", "|x", "&y", ">out"}},
        {"C:/Download/plain.zip relative.zip", {C("Download/plain.zip"), "relative.zip"}},
        {"\"a \"\"quoted\"\" word\" x\\\\\"y z\"", {"a \"quoted\" word", "x\\y z"}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        EXPECT_GT(Start("C:\\PR~7H3AV\\KE~BJQ06\\KESTRO32.EXE", c.parameters, "C:\\Download"), 32);
        const ProbeRecord record = WaitForProbe();
        ASSERT_TRUE(record.ran);
        EXPECT_EQ(record.args, c.args);
    }
    EXPECT_FALSE(Exists(C("Download/out")));
}

TEST_F(StartTest, ALinkedProgramIsFollowed) {
    MakeFolder("Kestro");
    ASSERT_EQ(symlink(QUILMERA_SHELL_PROBE, C("Kestro/kestro32.exe").c_str()), 0);
    EXPECT_GT(Start("C:\\KESTRO\\KESTRO32.EXE", "\"C:\\Download\\a.zip\"", "C:\\Download"), 32);
    const ProbeRecord record = WaitForProbe();
    ASSERT_TRUE(record.ran);
    EXPECT_EQ(record.args, std::vector<std::string>{C("Download/a.zip")});
}

TEST_F(StartTest, AProgramThatCannotStartIsReported) {
    MakeFolder("Kestro/Folder.exe");
    MakeFile("Kestro/plain.exe", "MZ not for this machine");  // not executable
    MakeFile("Kestro/junk.exe",
             "\x7f"
             "ELF? no");
    chmod(C("Kestro/junk.exe").c_str(), 0755);
    struct Case {
        const char* operation;
        const char* file;
        const char* directory;
        INT_PTR result;
    };
    // A missing program is in tests/tables; these are the host's own ways
    // for a file not to run, and a verb nothing is registered for.
    const Case cases[] = {
        {"open", "C:\\Kestro\\plain.exe", "C:\\Download", SE_ERR_ACCESSDENIED},
        {"open", "C:\\Kestro\\junk.exe", "C:\\Download", 11},  // not a program format
        {"print", "C:\\PR~7H3AV\\KE~BJQ06\\kestro32.exe", "C:\\Download", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + c.file);
        EXPECT_EQ(Start(c.file, "\"C:\\Download\\a.zip\"", c.directory, c.operation), c.result);
    }
}

TEST(StartDetached, SaysWhichStepFailed) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    WriteAll(scratch / "plain.txt", "not a folder");
    WriteAll(scratch / "junk",
             "\x7f"
             "ELF? no");
    chmod((scratch / "junk").c_str(), 0755);
    struct Case {
        std::string program;
        std::string folder;
        int result;
    };
    const Case cases[] = {
        {QUILMERA_SHELL_PROBE, scratch / "missing", 3},    // no such working folder
        {QUILMERA_SHELL_PROBE, scratch / "plain.txt", 3},  // a file, no folder
        {scratch / "missing", scratch.Path(), 2},
        {scratch.Path(), scratch.Path(), 5},  // a folder is no program
        {scratch / "junk", scratch.Path(), 11},
        {scratch / "plain.txt/x", scratch.Path(), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        EXPECT_EQ(StartDetached(c.program, {}, c.folder), c.result);
    }
}

TEST(SplitCommandLine, FollowsTheRunTimeRules) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},       {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},          {"\"\"", {""}},
        {"a\\b \\\\c", {"a\\b", "\\\\c"}}, {"\\\"a", {"\"a"}},
        {"\\\\\"a b\"", {"\\a b"}},        {"\\\\\\\"a", {"\\\"a"}},
        {"\"unclosed b", {"unclosed b"}},  {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandLine(c.text), c.args);
    }
    // The trail byte of a double-byte character is never a quote or "\".
    EXPECT_EQ(SplitCommandLine("\x83\x5C\"a b\"", CodePage(932)),
              std::vector<std::string>{"\x83\x5C"
                                       "a b"});
}

}  // namespace
