// quilmera-reg at the registry's limits: keys deeper than Windows allows are
// refused on import and creation, a key as deep as allowed is listed and
// exported, and a registry file is read within a fixed amount of memory
// whatever it holds (an endless line, /dev/zero, an endless pipe).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"

namespace {

class RegistryLimits : public ::testing::Test {
protected:
    void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }
    ProgramRun Reg(const std::vector<std::string>& arguments) {
        return RunProgram("quilmera-reg", arguments, data_.Path());
    }
    std::string File(const std::string& name) const { return data_ / name; }

    TempFolder data_;
};

// HKCU\Software and then levels - 1 keys named k: levels below the root.
std::string DeepKey(int levels) {
    std::string key = "HKEY_CURRENT_USER\\Software";
    for (int i = 1; i < levels; ++i) {
        key += "\\k";
    }
    return key;
}

TEST_F(RegistryLimits, KeysDeeperThan512LevelsAreRefused) {
    const std::string before = Reg({"query", "HKCU", "/s"}).out;
    WriteWholeFile(File("deep.reg"),
                   "REGEDIT4\n\n[" + DeepKey(30000) + "]\n\"a\"=\"b\"\n");
    const ProgramRun import = Reg({"import", File("deep.reg")});
    EXPECT_EQ(import.exitStatus, 1);
    EXPECT_NE(import.err.find(File("deep.reg") + ":3: the key is more than 512 levels deep"),
              std::string::npos)
        << import.err;

    WriteWholeFile(File("513.reg"), "REGEDIT4\n\n[" + DeepKey(513) + "]\n");
    EXPECT_EQ(Reg({"import", File("513.reg")}).exitStatus, 1);

    const ProgramRun add = Reg({"add", DeepKey(513), "/f"});
    EXPECT_EQ(add.exitStatus, 1);
    EXPECT_NE(add.err.find("the key would be 513 levels deep; the registry holds keys at most "
                           "512 levels deep"),
              std::string::npos)
        << add.err;
    EXPECT_EQ(Reg({"query", "HKCU", "/s"}).out, before);
}

// As deep as Windows allows: made, listed, exported and imported back.
TEST_F(RegistryLimits, A512LevelKeyIsListedAndExported) {
    const std::string deepest = DeepKey(512);
    ASSERT_EQ(Reg({"add", deepest, "/v", "v", "/d", "bottom", "/f"}).exitStatus, 0);
    const ProgramRun query = Reg({"query", "HKCU\\Software", "/s"});
    ASSERT_EQ(query.exitStatus, 0) << query.err;
    EXPECT_NE(query.out.find(deepest + "\n    v    REG_SZ    bottom\n"), std::string::npos);
    EXPECT_NE(query.out.find("End of search: 1 match(es) found."), std::string::npos);

    ASSERT_EQ(Reg({"export", "HKCU\\Software", File("deep.reg")}).exitStatus, 0);
    ASSERT_EQ(Reg({"delete", "HKCU\\Software\\k", "/f"}).exitStatus, 0);
    const ProgramRun import = Reg({"import", File("deep.reg")});
    ASSERT_EQ(import.exitStatus, 0) << import.err;
    EXPECT_EQ(Reg({"query", "HKCU\\Software", "/s"}).out, query.out);
}

TEST_F(RegistryLimits, LinesAndValuesLongerThanTheRegistryHoldsAreRefused) {
    // One value of the largest size on one hex line: taken.
    std::string hex;
    for (int i = 0; i < (1 << 20); ++i) {
        hex += i == 0 ? "00" : ",00";
    }
    WriteWholeFile(File("largest.reg"), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n"
                                        "\"b\"=hex:" + hex + "\n");
    const ProgramRun largest = Reg({"import", File("largest.reg")});
    EXPECT_EQ(largest.exitStatus, 0) << largest.err;

    // One byte more, as a hex list over two lines: refused at its line.
    WriteWholeFile(File("larger.reg"), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n"
                                       "\"c\"=hex:" + hex + ",\\\n  00\n");
    const ProgramRun larger = Reg({"import", File("larger.reg")});
    EXPECT_EQ(larger.exitStatus, 1);
    EXPECT_NE(larger.err.find(File("larger.reg") + ":4: the value holds 1048577 bytes; the "
                                                   "registry holds at most 1048576 bytes"),
              std::string::npos)
        << larger.err;

    // A line no value could fill.
    WriteWholeFile(File("line.reg"), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n\"d\"=\"" +
                                         std::string(7 << 20, 'x') + "\"\n");
    const ProgramRun line = Reg({"import", File("line.reg")});
    EXPECT_EQ(line.exitStatus, 1);
    EXPECT_NE(line.err.find(File("line.reg") +
                            ":4: the line is longer than any value the registry can hold"),
              std::string::npos)
        << line.err;
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\Big", "/v", "c"}).exitStatus, 1);
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\Big", "/v", "d"}).exitStatus, 1);
}

TEST_F(RegistryLimits, EndlessInputEndsInAnError) {
    const ProgramRun zero = Reg({"import", "/dev/zero"});
    EXPECT_EQ(zero.exitStatus, 1);
    EXPECT_NE(zero.err.find("/dev/zero:1: the line is longer than any value"), std::string::npos)
        << zero.err;

    // A pipe that never ends: one endless line, then endless short lines of
    // a version 5 file in 8-bit text (read twice, so kept until a limit).
    const std::string fifo = File("pipe.reg");
    for (const std::string& line :
         {std::string("x"), std::string("\"a\"=\"b\"\n")}) {
        SCOPED_TRACE(line);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            const int fd = open(fifo.c_str(), O_WRONLY);
            const std::string head =
                "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\P]\n";
            std::string block;
            while (block.size() < 65536) {
                block += line;
            }
            // Until the reader gives up and closes its end.
            bool open = fd >= 0 && write(fd, head.data(), head.size()) > 0;
            while (open) {
                open = write(fd, block.data(), block.size()) > 0;
            }
            close(fd);
        });
        const ProgramRun endless = Reg({"import", fifo});
        writer.join();
        unlink(fifo.c_str());
        EXPECT_EQ(endless.exitStatus, 1);
        EXPECT_NE(endless.err.find(line == "x" ? ":4: the line is longer than any value"
                                               : "comes from a pipe and is longer than 8 MB"),
                  std::string::npos)
            << endless.err;
        EXPECT_NE(endless.err.find("nothing was imported"), std::string::npos) << endless.err;
    }
}

}  // namespace
