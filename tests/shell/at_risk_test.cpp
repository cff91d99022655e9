// Which downloads a desktop's hand-off saves: those in a folder a browser or
// the system empties, known by the folders' identity as the kernel resolves
// them, never by how a path is spelt. And the mark that tells a run it was
// reached from its own opening of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/hosted/hosted_desktop.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/saved_environment.h"

namespace {

// A test whose prefix lies outside every temporary folder (in the folder the
// test runs in, the build's), so that only what a row puts in one is at risk.
class AtRiskTest : public HostedShellTest {
protected:
    AtRiskTest() : outside_(std::filesystem::current_path().string()) {}

    void SetUp() override {
        ASSERT_TRUE(outside_.ok());
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(outside_ / "prefix", &prefix, &error)) << error;
        SavedEnvironment::Set("TMPDIR", nullptr);
        SavedEnvironment::Set("XDG_RUNTIME_DIR", nullptr);
    }

    bool AtRisk(const std::string& hostPath) {
        HostedDesktop desktop(Shell());
        return desktop.IsAtRisk(Shell().HostToWindowsPath(hostPath));
    }

    SavedEnvironment environment_{"TMPDIR", "XDG_RUNTIME_DIR", "QUILMERA_OPENING"};
    ScratchFolder outside_;
    ScratchFolder temporary_;  // in the system's temporary folder
};

TEST_F(AtRiskTest, ATemporaryFolderIsKnownByWhatItIsNotByItsName) {
    ASSERT_TRUE(temporary_.ok());
    const std::string in = outside_ / "project";
    const std::string tmp = temporary_ / "mozilla_you0";
    std::filesystem::create_directories(in + "/tmp");
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(C("Program Files/Netscape/Navigator/Temp"));
    std::filesystem::create_directories(C("Windows/Temp"));
    ASSERT_EQ(symlink(in.c_str(), (temporary_ / "to-project").c_str()), 0);
    ASSERT_EQ(symlink(tmp.c_str(), (outside_ / "to-temporary").c_str()), 0);
    const std::string own = outside_ / "own-tmpdir";
    std::filesystem::create_directories(own + "/deep");
    const std::string runtime = outside_ / "runtime";
    std::filesystem::create_directories(runtime);

    struct Row {
        const char* label;
        std::string folder;  // the file kit.zip lies in
        bool atRisk;
        const char* tmpdir = nullptr;
        const char* runtimeDir = nullptr;
    };
    const Row rows[] = {
        {"a browser's folder in the system's temporary folder", tmp, true},
        {"the system's temporary folder itself", temporary_.Path(), true},
        {"a project's folder", in, false},
        {"a folder named tmp is not the temporary folder", in + "/tmp", false},
        {"a link in a temporary folder to a project's folder", temporary_ / "to-project", false},
        {"a link in a project's folder to a temporary folder", outside_ / "to-temporary", true},
        {"Navigator's temporary folder", C("Program Files/Netscape/Navigator/Temp"), true},
        {"Windows' temporary folder", C("Windows/Temp"), true},
        {"drive C itself", C(""), false},
        {"below TMPDIR", own + "/deep", true, own.c_str()},
        {"TMPDIR as the root says nothing", in, false, "/"},
        {"TMPDIR as a relative path says nothing", in, false, "project"},
        {"in the session's runtime folder", runtime, true, nullptr, runtime.c_str()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        SavedEnvironment::Set("TMPDIR", row.tmpdir);
        SavedEnvironment::Set("XDG_RUNTIME_DIR", row.runtimeDir);
        const std::string file = row.folder + "/kit.zip";
        WriteAll(file, "PK");
        EXPECT_EQ(AtRisk(file), row.atRisk);
        unlink(file.c_str());
    }
}

TEST_F(AtRiskTest, TheMarkOfAnOpeningNamesThatFileAndNoOther) {
    const std::string opened = outside_ / "kit.zip";
    const std::string other = outside_ / "other.zip";
    WriteAll(opened, "PK");
    WriteAll(other, "PK");
    const std::string link = outside_ / "link.zip";
    ASSERT_EQ(symlink(opened.c_str(), link.c_str()), 0);
    HostedDesktop desktop(Shell());
    const std::string windowsOpened = Shell().HostToWindowsPath(opened);

    EXPECT_FALSE(desktop.ReachedFromOwnOpening(windowsOpened));
    desktop.MarkOpening(windowsOpened);

    EXPECT_TRUE(desktop.ReachedFromOwnOpening(windowsOpened));
    // The same file by another road is the same file.
    EXPECT_TRUE(desktop.ReachedFromOwnOpening(Shell().HostToWindowsPath(link)));
    EXPECT_FALSE(desktop.ReachedFromOwnOpening(Shell().HostToWindowsPath(other)));
    // A copy is another file (an archive inside an archive, say).
    std::filesystem::copy_file(opened, outside_ / "copy.zip");
    EXPECT_FALSE(desktop.ReachedFromOwnOpening(Shell().HostToWindowsPath(outside_ / "copy.zip")));
}

TEST_F(AtRiskTest, AFolderThatCannotTakeAFileSaysWhy) {
    const std::string file = outside_ / "kit.zip";
    WriteAll(file, "PK");
    WriteAll(outside_ / "a file", "not a folder");
    std::filesystem::create_directories(outside_ / "saved");
    HostedDesktop desktop(Shell());
    const auto why = [&](const std::string& folder) {
        return desktop.WhyFolderCannotTake(Shell().HostToWindowsPath(folder),
                                           Shell().HostToWindowsPath(file));
    };
    EXPECT_EQ(why(outside_ / "saved"), "");
    EXPECT_EQ(why(outside_ / "gone"), "it is not there");
    EXPECT_EQ(why(outside_ / "a file"), "it is not a folder");
}

}  // namespace
