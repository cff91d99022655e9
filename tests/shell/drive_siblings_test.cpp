// Host paths beside a drive's folder: a folder whose name merely begins with
// the name of a drive's root (/mnt/archive2 when d: is /mnt/archive, or
// drive_c_old beside the prefix's drive_c) is not inside that drive. Checked
// the three ways a host path becomes a Windows path: an argument on the
// command line, the program's own path and the current folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/hosted/process_command_line.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Where a row's folder lies: in the scratch area, or in the prefix folder.
enum class Base { Scratch, Prefix };

struct SiblingCase {
    const char* name;
    Base base;
    std::string folder;   // relative to the base, with "/"
    std::string windows;  // its Windows path; "Z:" + host path where no drive holds it
};

void PrintTo(const SiblingCase& c, std::ostream* out) {
    *out << c.name;
}

class DriveSiblings : public HostedShellTest, public testing::WithParamInterface<SiblingCase> {
protected:
    void SetUp() override {
        HostedShellTest::SetUp();
        // d: is <scratch>/mnt/archive, f: is a folder inside it.
        scratch_ = Real(root_ / "mnt");
        std::filesystem::create_directories(scratch_ + "/archive/inner");
        ASSERT_EQ(symlink((scratch_ + "/archive").c_str(), (prefix.dosdevices + "/d:").c_str()), 0);
        ASSERT_EQ(
            symlink((scratch_ + "/archive/inner").c_str(), (prefix.dosdevices + "/f:").c_str()), 0);
        prefixRoot_ = Real(prefix.root);
    }

    static std::string Real(const std::string& path) {
        std::filesystem::create_directories(path);
        char* real = realpath(path.c_str(), nullptr);
        std::string text = real != nullptr ? real : path;
        std::free(real);
        return text;
    }

    // The host folder of a row, made on disk.
    std::string Folder(const SiblingCase& c) {
        const std::string base = c.base == Base::Scratch ? scratch_ : prefixRoot_;
        return Real(base + "/" + c.folder);
    }

    // The row's Windows text: "Z:" rows are spelled relative to the base.
    std::string Windows(const SiblingCase& c) {
        if (c.windows.rfind("Z:", 0) != 0) {
            return c.windows;
        }
        const std::string base = c.base == Base::Scratch ? scratch_ : prefixRoot_;
        std::string text = "Z:";
        for (char ch : base) {
            text += ch == '/' ? '\\' : ch;
        }
        return text + c.windows.substr(2);
    }

    std::string scratch_;
    std::string prefixRoot_;
};

TEST_P(DriveSiblings, ACommandLineArgumentIsShownThroughTheDriveThatHoldsIt) {
    const SiblingCase& c = GetParam();
    const std::string host = Folder(c) + "/a.zip";
    WriteAll(host, "zip");
    const std::string expected = Windows(c) + (Windows(c).back() == '\\' ? "" : "\\") + "a.zip";

    EXPECT_EQ(Shell().HostToWindowsPath(host), expected);
    const char* argv[] = {"/usr/local/bin/Quilmera", host.c_str()};
    const std::string line = BuildProcessCommandLine(
        "Z:\\usr\\local\\bin\\Quilmera", 2, argv,
        [this](const std::string& path) { return Shell().HostToWindowsPath(path); });
    EXPECT_EQ(CutProgramName(line, CodePage(1252)), expected);
}

TEST_P(DriveSiblings, TheProgramsOwnPathIsShownThroughTheDriveThatHoldsIt) {
    const SiblingCase& c = GetParam();
    programPath = Folder(c) + "/Quilmera";
    WriteAll(programPath, "#!/bin/sh\n");
    const std::string expected = Windows(c) + (Windows(c).back() == '\\' ? "" : "\\") + "Quilmera";

    char buffer[MAX_PATH] = {};
    EXPECT_EQ(Shell().GetModuleFileNameA(nullptr, buffer, MAX_PATH), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
}

TEST_P(DriveSiblings, TheCurrentFolderIsShownThroughTheDriveThatHoldsIt) {
    const SiblingCase& c = GetParam();
    ASSERT_EQ(chdir(Folder(c).c_str()), 0);

    char buffer[MAX_PATH] = {};
    EXPECT_EQ(Shell().GetCurrentDirectoryA(MAX_PATH, buffer), Windows(c).size());
    EXPECT_EQ(std::string(buffer), Windows(c));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DriveSiblings,
    testing::Values(
        // The drives themselves, for contrast.
        SiblingCase{"DriveRoot", Base::Scratch, "archive", "D:\\"},
        SiblingCase{"InsideTheDrive", Base::Scratch, "archive/sub", "D:\\sub"},
        SiblingCase{"InnerDrive", Base::Scratch, "archive/inner", "F:\\"},
        SiblingCase{"InsideTheInnerDrive", Base::Scratch, "archive/inner/x", "F:\\x"},
        SiblingCase{"DriveC", Base::Prefix, "drive_c/Download", "C:\\Download"},
        // Beside them, with names that begin the same way.
        SiblingCase{"DigitAfter", Base::Scratch, "archive2", "Z:\\archive2"},
        SiblingCase{"DotAfter", Base::Scratch, "archive.old", "Z:\\archive.old"},
        SiblingCase{"HyphenAfter", Base::Scratch, "archive-2/sub", "Z:\\archive-2\\sub"},
        SiblingCase{"BlankAfter", Base::Scratch, "archive 2", "Z:\\archive 2"},
        SiblingCase{"ShorterName", Base::Scratch, "archiv", "Z:\\archiv"},
        SiblingCase{"BesideTheInnerDrive", Base::Scratch, "archive/inner2", "D:\\inner2"},
        SiblingCase{"BesideTheInnerDriveDeeper", Base::Scratch, "archive/inner_old/x",
                    "D:\\inner_old\\x"},
        SiblingCase{"BesideDriveC", Base::Prefix, "drive_c_old", "Z:\\drive_c_old"},
        SiblingCase{"BesideDriveCDeeper", Base::Prefix, "drive_c2/Download",
                    "Z:\\drive_c2\\Download"}),
    [](const testing::TestParamInfo<SiblingCase>& info) { return info.param.name; });

}  // namespace
