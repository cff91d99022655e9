// Everything whose writer decides what Quilmera moves or starts, each in the
// states another user could leave it in: the folders above the prefix, the
// registry's log and index, drive_c, the program the hand-off starts and the
// folders above it (a drive link's target among them). Giving files to a
// second user needs root; without it the table is skipped.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/hosted/prefix.h"
#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"

namespace {

constexpr const char* kOtherUser = "quilmera-test-other";

// The second user, made for the test when it is missing.
const passwd* OtherUser() {
    if (getpwnam(kOtherUser) == nullptr) {
        const std::string command = std::string("useradd --system --no-create-home --shell "
                                                "/usr/sbin/nologin ") +
                                    kOtherUser + " >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    return getpwnam(kOtherUser);
}

enum class Owner { kSelf, kOther };

struct PrivacyCase {
    const char* what;
    std::string path;
    mode_t mode;
    Owner owner;
    const char* says;  // "" when it is fine
};

class Privacy : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "giving files to a second user needs root";
        }
        other_ = OtherUser();
        ASSERT_NE(other_, nullptr) << "useradd could not make " << kOtherUser;
        ASSERT_EQ(chmod(data_.Path().c_str(), 0755), 0);
        std::filesystem::create_directories(parent_);
        ASSERT_EQ(Open(), "");
        std::filesystem::create_directories(root_ + "/drive_c/Kestro");
        std::filesystem::create_directories(data_ / "shared");
        for (const std::string& file : {root_ + "/registry.db", root_ + "/registry.db-wal",
                                        root_ + "/registry.db-shm", program_,
                                        data_ / "shared/kestro32.exe"}) {
            WriteWholeFile(file, "");
            ASSERT_EQ(chmod(file.c_str(), 0600), 0);
        }
        ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
        ASSERT_EQ(chmod((data_ / "shared/kestro32.exe").c_str(), 0755), 0);
        std::filesystem::create_directory_symlink(data_ / "shared", root_ + "/dosdevices/d:");
    }

    std::string Open() {
        Prefix prefix;
        std::string error;
        return OpenPrefixAt(root_, &prefix, &error) ? "" : error;
    }
    static std::string Program(const std::string& path) {
        std::string error;
        return CheckProgramPrivate(path, &error) ? "" : error;
    }
    // Puts path in the case's state, runs check, and puts it back.
    void Run(const PrivacyCase& c, const std::function<std::string()>& check) {
        SCOPED_TRACE(c.what);
        struct stat before {};
        ASSERT_EQ(stat(c.path.c_str(), &before), 0) << c.path;
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0);
        const uid_t owner = c.owner == Owner::kOther ? other_->pw_uid : geteuid();
        ASSERT_EQ(chown(c.path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        const std::string error = check();
        if (c.says[0] == '\0') {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
        ASSERT_EQ(chown(c.path.c_str(), before.st_uid, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(c.path.c_str(), before.st_mode & 07777), 0);
    }

    const passwd* other_ = nullptr;
    TempFolder data_;
    const std::string parent_ = data_ / "parent";
    const std::string root_ = parent_ + "/quilmera";
    const std::string program_ = root_ + "/drive_c/Kestro/kestro32.exe";
};

TEST_F(Privacy, ThePrefixAndWhatItHolds) {
    const std::string other = std::string("belongs to ") + kOtherUser;
    const PrivacyCase cases[] = {
        {"parent 0777", parent_, 0777, Owner::kSelf, "chmod go-w '"},
        {"parent 0775", parent_, 0775, Owner::kSelf, "can be written by other users (mode 0775)"},
        {"parent shared with its sticky bit", parent_, 01777, Owner::kSelf, ""},
        {"parent of another user", parent_, 0755, Owner::kOther, other.c_str()},
        {"log 0666", root_ + "/registry.db-wal", 0666, Owner::kSelf, "chmod 600 '"},
        {"log of another user", root_ + "/registry.db-wal", 0600, Owner::kOther, other.c_str()},
        {"log index 0666", root_ + "/registry.db-shm", 0666, Owner::kSelf, "chmod 600 '"},
        {"log index of another user", root_ + "/registry.db-shm", 0600, Owner::kOther,
         other.c_str()},
        {"drive_c 0777", root_ + "/drive_c", 0777, Owner::kSelf, "chmod 755 '"},
        {"drive_c of another user", root_ + "/drive_c", 0755, Owner::kOther, other.c_str()},
        {"drive_c 0755", root_ + "/drive_c", 0755, Owner::kSelf, ""},
    };
    for (const PrivacyCase& c : cases) {
        Run(c, [this] { return Open(); });
    }
    EXPECT_EQ(Open(), "");
}

TEST_F(Privacy, TheProgramTheHandOffStarts) {
    const std::string other = std::string("belongs to ") + kOtherUser;
    const std::string linked = root_ + "/dosdevices/d:/kestro32.exe";
    const PrivacyCase cases[] = {
        {"program 0777 of another user", program_, 0777, Owner::kOther, other.c_str()},
        {"program of another user", program_, 0755, Owner::kOther, other.c_str()},
        {"program 0757", program_, 0757, Owner::kSelf, "chmod go-w '"},
        {"program 0755", program_, 0755, Owner::kSelf, ""},
        {"its folder 0777", root_ + "/drive_c/Kestro", 0777, Owner::kSelf, "chmod go-w '"},
        {"drive_c 0777", root_ + "/drive_c", 0777, Owner::kSelf, "chmod go-w '"},
        {"the parent 0777", parent_, 0777, Owner::kSelf, "chmod go-w '"},
    };
    for (const PrivacyCase& c : cases) {
        Run(c, [&] { return Program(program_); });
    }
    // D: leads to a folder another user owns and anyone may write.
    Run({"drive link's target", data_ / "shared", 0777, Owner::kOther, other.c_str()},
        [&] { return Program(linked); });
    EXPECT_EQ(Program(linked), "");
}

// Root's program is one the user may start: root could change it anyway.
TEST_F(Privacy, ARootProgramIsNotRefusedForItsOwner) {
    const std::string program = data_ / "shared/kestro32.exe";
    ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool becameOther = setgid(other_->pw_gid) == 0 && setuid(other_->pw_uid) == 0;
        _exit(!becameOther ? 2 : Program(program).empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The hand-off refuses before anything is moved or started.
TEST_F(Privacy, HandOffToAProgramAnotherUserMayChangeMovesNothing) {
    ASSERT_EQ(chown(program_.c_str(), other_->pw_uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(RunProgram("quilmera-reg",
                         {"add", "HKCR\\Kestro\\Shell\\Open\\Command", "/ve", "/d",
                          "C:\\Kestro\\kestro32.exe %1", "/f"},
                         parent_)
                  .exitStatus,
              0);
    const std::string download = data_ / "tools.zip";
    WriteWholeFile(download, "PK\x05\x06");
    const ProgramRun handoff = RunProgram("Quilmera", {download}, parent_);
    EXPECT_EQ(handoff.exitStatus, 1);
    EXPECT_NE(handoff.err.find(program_ + " belongs to " + kOtherUser), std::string::npos)
        << handoff.err;
    EXPECT_NE(handoff.err.find("nothing was moved or started"), std::string::npos) << handoff.err;
    EXPECT_EQ(ReadWholeFile(download), "PK\x05\x06");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/drive_c/Download"));
}

}  // namespace
