// A prefix made by a run whose setup was declined is taken back, and only
// when everything in it is still what that run made, object by object.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/hosted/prefix.h"
#include "tests/registry/temp_folder.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Holds a lock on a file from another process, as another program's SQLite
// holds the registry while it has it open, until the holder is destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::string& path) {
        if (pipe(ready_) != 0 || pipe(release_) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(release_[1]);  // else its own end keeps the pipe open
            close(ready_[0]);
            const int fd = open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0;
            lock.l_len = 1;
            const char held = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!write(ready_[1], &held, 1);
            char done = 0;
            (void)!read(release_[0], &done, 1);  // until the parent closes its end
            _exit(0);
        }
        close(ready_[1]);
        close(release_[0]);
        char held = 0;
        held_ = read(ready_[0], &held, 1) == 1 && held == 'y';
    }
    ~LockHolder() {
        close(release_[1]);
        close(ready_[0]);
        int status = 0;
        if (pid_ > 0) {
            waitpid(pid_, &status, 0);
        }
    }
    bool Held() const { return held_; }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

class MadePrefixTest : public ::testing::Test {
protected:
    // A new prefix as a run makes it, with the registry SQLite would make.
    void MakePrefix() {
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(temp_ / "data/quilmera", &prefix_, &error)) << error;
        ASSERT_TRUE(prefix_.made.root.made);
        WriteWholeFile(prefix_.registryFile, "registry");
        WriteWholeFile(prefix_.registryFile + "-wal", "log");
        NoteRegistryMade(&prefix_);
    }
    void ExpectWhole() const {
        for (const std::string& part :
             {prefix_.registryFile, prefix_.registryFile + "-wal", prefix_.driveC,
              prefix_.dosdevices + "/c:", prefix_.dosdevices + "/z:"}) {
            EXPECT_TRUE(Exists(part)) << part;
        }
    }

    TempFolder temp_;
    Prefix prefix_;
};

TEST_F(MadePrefixTest, APrefixAsItWasMadeIsTakenBackAndNothingAboveIt) {
    MakePrefix();
    std::string kept;
    EXPECT_TRUE(RemoveMadePrefix(prefix_, &kept)) << kept;
    EXPECT_EQ(kept, "");
    EXPECT_FALSE(Exists(prefix_.root));
    EXPECT_TRUE(Exists(temp_ / "data"));
}

TEST_F(MadePrefixTest, APrefixThatWasThereBeforeIsNeverTakenBack) {
    MakePrefix();
    Prefix again;
    std::string error;
    ASSERT_TRUE(OpenPrefixAt(prefix_.root, &again, &error)) << error;
    EXPECT_FALSE(again.made.root.made);
    // Parts made again in a prefix that was there are the prefix's own.
    ASSERT_EQ(unlink((prefix_.dosdevices + "/z:").c_str()), 0);
    ASSERT_TRUE(OpenPrefixAt(prefix_.root, &again, &error)) << error;
    EXPECT_FALSE(again.made.linkZ.made);
    NoteRegistryMade(&again);
    std::string kept = "unchanged";
    EXPECT_FALSE(RemoveMadePrefix(again, &kept));
    EXPECT_EQ(kept, "");
    ExpectWhole();
}

// Anything that is not what the run made, by name or by identity, keeps the
// whole prefix, however it came there.
TEST_F(MadePrefixTest, AnythingNotAsMadeKeepsTheWholePrefix) {
    struct Case {
        const char* label;
        std::function<void(const Prefix&)> change;
        const char* reason;  // in what kept says
    };
    const auto replace = [](const std::string& path, const std::function<void()> make) {
        // The old one is kept aside, so that the new one cannot reuse its inode.
        ASSERT_EQ(rename(path.c_str(), (path + ".old").c_str()), 0);
        make();
    };
    const Case cases[] = {
        {"a file in the prefix",
         [](const Prefix& p) { WriteWholeFile(p.root + "/notes.txt", "mine"); }, "notes.txt"},
        {"a registry log index not noted",
         [](const Prefix& p) { WriteWholeFile(p.registryFile + "-shm", "x"); }, "registry.db-shm"},
        {"a file on drive C:",
         [](const Prefix& p) { WriteWholeFile(p.driveC + "/notes.txt", "mine"); }, "drive_c"},
        {"a drive added", [](const Prefix& p) { symlink("/tmp", (p.dosdevices + "/d:").c_str()); },
         "d:"},
        {"drive_c made again",
         [&](const Prefix& p) {
             replace(p.driveC, [&] { mkdir(p.driveC.c_str(), 0755); });
             rename((p.driveC + ".old").c_str(), (p.root + "/../drive_c.old").c_str());
         },
         "drive_c"},
        {"the registry made again",
         [&](const Prefix& p) {
             replace(p.registryFile, [&] { WriteWholeFile(p.registryFile, "registry"); });
             rename((p.registryFile + ".old").c_str(), (p.root + "/../registry.old").c_str());
         },
         "registry.db"},
        {"c: made again, to the same target",
         [&](const Prefix& p) {
             const std::string link = p.dosdevices + "/c:";
             replace(link, [&] { symlink("../drive_c", link.c_str()); });
             rename((link + ".old").c_str(), (p.root + "/../c.old").c_str());
         },
         "c:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(temp_ / "data");
        MakePrefix();
        c.change(prefix_);
        std::string kept;
        EXPECT_FALSE(RemoveMadePrefix(prefix_, &kept));
        EXPECT_NE(kept.find(c.reason), std::string::npos) << kept;
        ExpectWhole();
    }
}

TEST_F(MadePrefixTest, ARegistryAnotherProgramHasOpenKeepsThePrefix) {
    MakePrefix();
    {
        LockHolder other(prefix_.registryFile);
        ASSERT_TRUE(other.Held());
        std::string kept;
        EXPECT_FALSE(RemoveMadePrefix(prefix_, &kept));
        EXPECT_NE(kept.find("open in another program"), std::string::npos) << kept;
        ExpectWhole();
    }
    std::string kept;
    EXPECT_TRUE(RemoveMadePrefix(prefix_, &kept)) << kept;
}

}  // namespace
