// Start-up as the user meets it. The prefix is checked as ssh checks its
// files: a prefix folder, registry.db or dosdevices/ that another user owns or
// that group or others can write is refused, with the path and the fix,
// before anything is moved or started. A damaged registry says so, naming
// the file, in every mode.
#include "platform/hosted/prefix.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/hosted/sqlite_hive.h"
#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"

namespace {

// A prefix made as a first run makes it, then put in one state.
class PrefixState : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        Prefix prefix;
        ASSERT_TRUE(OpenPrefixAt(root_, &prefix, &error)) << error;
        WriteWholeFile(registry_, "");
        ASSERT_EQ(chmod(registry_.c_str(), 0600), 0);
    }

    std::string Open() {
        Prefix prefix;
        std::string error;
        return OpenPrefixAt(root_, &prefix, &error) ? "" : error;
    }

    const TempFolder data_;
    const std::string root_ = data_ / "quilmera";
    const std::string registry_ = root_ + "/registry.db";
    const std::string dosdevices_ = root_ + "/dosdevices";
};

struct StateCase {
    const char* what;
    std::string path;
    mode_t mode;
    const char* fix;  // "" when the prefix is fine as it is
};

TEST_F(PrefixState, ModesThatLetOthersWrite) {
    const StateCase cases[] = {
        {"prefix 0777", root_, 0777, "chmod 700 '"},
        {"prefix 0770", root_, 0770, "chmod 700 '"},
        {"prefix 0702", root_, 0702, "chmod 700 '"},
        {"prefix 0755, readable only", root_, 0755, ""},
        {"registry 0666", registry_, 0666, "chmod 600 '"},
        {"registry 0620", registry_, 0620, "chmod 600 '"},
        {"registry 0644, readable only", registry_, 0644, ""},
        {"dosdevices 0777", dosdevices_, 0777, "chmod 700 '"},
        {"dosdevices 0775", dosdevices_, 0775, "chmod 700 '"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat before {};
        ASSERT_EQ(stat(c.path.c_str(), &before), 0);
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        const std::string error = Open();
        if (c.fix[0] == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.fix + c.path + "'"), std::string::npos) << error;
            EXPECT_NE(error.find("can be written by other users"), std::string::npos) << error;
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
            EXPECT_NE(error.find(mode), std::string::npos) << error;
        }
        ASSERT_EQ(chmod(c.path.c_str(), before.st_mode & 07777), 0);
    }
    EXPECT_EQ(Open(), "");
}

TEST_F(PrefixState, OwnedByAnotherUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const std::string& path : {root_, registry_, dosdevices_}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
        const std::string error = Open();
        EXPECT_NE(error.find(path + " belongs to nobody"), std::string::npos) << error;
        EXPECT_NE(error.find("chown root '" + path + "'"), std::string::npos) << error;
        ASSERT_EQ(chown(path.c_str(), 0, static_cast<gid_t>(-1)), 0);
    }
    EXPECT_EQ(Open(), "");
}

// A first run makes the prefix for its user alone, whatever the umask lets
// through.
TEST_F(PrefixState, AFirstRunMakesThePrefixPrivate) {
    std::filesystem::remove_all(root_);
    const mode_t umaskBefore = umask(0);
    const std::string error = Open();
    umask(umaskBefore);
    ASSERT_EQ(error, "");
    struct stat info {};
    ASSERT_EQ(stat(root_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// A missing dosdevices/ is made again, private, with its two drives.
TEST_F(PrefixState, MissingDosdevicesIsMadeAgain) {
    std::filesystem::remove_all(dosdevices_);
    ASSERT_EQ(Open(), "");
    struct stat info {};
    ASSERT_EQ(stat(dosdevices_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 022, 0u);
    EXPECT_EQ(std::filesystem::read_symlink(dosdevices_ + "/c:"), "../drive_c");
    EXPECT_EQ(std::filesystem::read_symlink(dosdevices_ + "/z:"), "/");
}

// The programs: one message naming the path and the fix, a failing exit
// status, and the download left where it was.
TEST(PrefixRefused, ProgramsSayWhyAndTouchNothing) {
    const TempFolder data;
    const std::string root = data / "quilmera";
    Prefix prefix;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(root, &prefix, &error)) << error;
    ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    const std::string download = data / "tools.zip";
    WriteWholeFile(download, "PK\x05\x06");

    const ProgramRun handoff = RunProgram("Quilmera", {download}, data.Path());
    EXPECT_NE(handoff.exitStatus, 0);
    EXPECT_NE(handoff.err.find("chmod 700 '" + root + "'"), std::string::npos) << handoff.err;
    EXPECT_EQ(ReadWholeFile(download), "PK\x05\x06");
    EXPECT_FALSE(std::filesystem::exists(root + "/registry.db"));  // not even opened
    EXPECT_FALSE(std::filesystem::exists(root + "/drive_c/Download"));

    const ProgramRun tool = RunProgram("quilmera-reg", {"query", "HKCU"}, data.Path());
    EXPECT_EQ(tool.exitStatus, 1);
    EXPECT_NE(tool.err.find("chmod 700 '" + root + "'"), std::string::npos) << tool.err;
}

// Every page after the first overwritten: the file still opens as a
// registry, and the first call that reads it meets the damage.
TEST(DamagedRegistry, EveryModeNamesTheFile) {
    const TempFolder data;
    const std::string root = data / "quilmera";
    Prefix prefix;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(root, &prefix, &error)) << error;
    {
        auto hive = SqliteHive::Open(prefix.registryFile, &error);
        ASSERT_NE(hive, nullptr) << error;
    }
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(prefix.registryFile));
    ASSERT_GT(size, 4096u);
    {
        std::fstream out(prefix.registryFile, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(4096);
        const std::string garbage(size - 4096, '\x5A');
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string download = data / "tools.zip";
    WriteWholeFile(download, "PK\x05\x06");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-uninstall"}, {download}, {}}) {
        SCOPED_TRACE(arguments.empty() ? "setup" : arguments[0]);
        const ProgramRun run = RunProgram("Quilmera", arguments, data.Path());
        EXPECT_NE(run.err.find("The registry file " + prefix.registryFile + " is damaged"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
