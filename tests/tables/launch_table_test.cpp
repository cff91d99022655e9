// ShellExecuteA "open" on a program: a stand-in that writes down the folder
// it was started in and the arguments it got, or the error when none starts.
#include <string>
#include <vector>

#include "tests/tables/platform_table.h"

namespace {

const char* const kWineStartsTheFolder =
    "with no program named, Wine tries to start the working folder and answers 11 (not a "
    "program); the hosted layer answers that there is no such file";

class LaunchTable : public PlatformTable {
protected:
    void SetUp() override {
        PlatformTable::SetUp();
        ASSERT_TRUE(bench().MakeFolder(In("Work")));
        ASSERT_TRUE(bench().MakeFolder(In("Download")));
        ASSERT_TRUE(bench().MakeFolder(In("Kestro Tools")));
        ASSERT_TRUE(bench().MakeFile(In("Download\\a.zip"), "zip"));
        ASSERT_TRUE(bench().MakeStandIn(In("Kestro Tools\\kestro32.exe")));
        ASSERT_TRUE(bench().SetCurrentFolder(In("Work")));
    }

    INT_PTR Start(const std::string& file, const std::string& parameters, const char* directory,
                  const char* operation = "open") {
        return reinterpret_cast<INT_PTR>(Shell().ShellExecuteA(
            nullptr, operation, file.c_str(), parameters.c_str(), directory, SW_SHOWNORMAL));
    }
    bool WaitForStart(PlatformBench::Started* started) {
        return bench().WaitForStandIn(In("Kestro Tools\\kestro32.exe"), 20, started);
    }
};

TEST_F(LaunchTable, TheProgramStartsInTheFolderGivenWithTheArchive) {
    // The program as the archiver's path names it: in quotes, in another
    // letter case.
    const std::string programs[] = {
        In("Kestro Tools\\kestro32.exe"),
        "\"" + In("kestro tools\\KESTRO32.EXE") + "\"",
    };
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::string archive = In("Download\\a.zip");
        EXPECT_GT(Start(program, "\"" + archive + "\"", In("Download").c_str()), 32);
        PlatformBench::Started started;
        ASSERT_TRUE(WaitForStart(&started));
        EXPECT_EQ(started.args, std::vector<std::string>{archive});
        EXPECT_EQ(started.folder, In("Download"));
    }
}

// A working folder that is missing, or is no folder, does not stop the
// start: the program starts in the current folder of the one starting it.
TEST_F(LaunchTable, WithoutAUsableWorkingFolderTheProgramStartsInTheCurrentOne) {
    struct Row {
        const char* directory;
        std::string folder;
    };
    const Row rows[] = {
        {"C:\\NoSuch", In("Work")},
        {"C:\\NoSuch\\Deeper", In("Work")},
        {"Q:\\x", In("Work")},
        {"", In("Work")},
        {nullptr, In("Work")},
        // A relative folder is taken from the current one.
        {"..\\Download", In("Download")},
        {"Gone", In("Work")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.directory == nullptr ? "(null)" : row.directory);
        EXPECT_GT(Start(In("Kestro Tools\\kestro32.exe"), "x.zip", row.directory), 32);
        PlatformBench::Started started;
        ASSERT_TRUE(WaitForStart(&started));
        EXPECT_EQ(started.folder, row.folder);
        EXPECT_EQ(started.args, std::vector<std::string>{"x.zip"});
    }
    // A file where the folder should be.
    EXPECT_GT(Start(In("Kestro Tools\\kestro32.exe"), "x.zip", In("Download\\a.zip").c_str()), 32);
    PlatformBench::Started started;
    ASSERT_TRUE(WaitForStart(&started));
    EXPECT_EQ(started.folder, In("Work"));
}

TEST_F(LaunchTable, ParametersAreSplitByTheRunTimeRules) {
    struct Row {
        std::string parameters;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"\"" + In("Download\\a.zip") + "\"", {In("Download\\a.zip")}},
        {"$HOME ;ls `id` |x &y >out", {"$HOME", ";ls", "`id`", "|x", "&y", ">out"}},
        {"\"a b\" c\\\\\"d e\"", {"a b", "c\\d e"}},
        {"one\ttwo", {"one", "two"}},
        {"  ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parameters);
        EXPECT_GT(Start(In("Kestro Tools\\kestro32.exe"), row.parameters, In("Download").c_str()),
                  32);
        PlatformBench::Started started;
        ASSERT_TRUE(WaitForStart(&started));
        EXPECT_EQ(started.args, row.args);
    }
    EXPECT_FALSE(bench().Exists(In("Download\\out")));
}

TEST_F(LaunchTable, AProgramThatIsNotThereIsReported) {
    struct Row {
        std::string file;
        INT_PTR result;
        const char* differs;
        INT_PTR hostedResult;
    };
    const Row rows[] = {
        {In("Kestro Tools\\missing.exe"), SE_ERR_FNF, nullptr, 0},
        // A missing folder or drive of the program: the file is not found.
        {In("NoSuch\\kestro32.exe"), SE_ERR_FNF, nullptr, 0},
        {"Q:\\kestro32.exe", SE_ERR_FNF, nullptr, 0},
        {"", 11, kWineStartsTheFolder, SE_ERR_FNF},
        // Only the opening quote: no file of that name.
        {"\"" + In("Kestro Tools\\kestro32.exe"), SE_ERR_FNF, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(Start(row.file, "\"" + In("Download\\a.zip") + "\"", In("Download").c_str()),
                  Expected(row.result, row.hostedResult, row.differs));
    }
}

}  // namespace
