// What the shell's move does with what is not a plain file standing still:
// a source removed or replaced while it is copied, a FIFO, socket or device
// node, a symbolic link, and a target file system that is full or read-only.
// Each case says where the bytes are afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/shell/move_fixture.h"

namespace {

TEST_F(MoveTest, ASourceThatGoesAwayDuringTheCopyLeavesTheFinishedCopy) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string bytes = Pattern(1 << 20);
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> change;
        const char* leftAtSource;  // what the source's path holds afterwards (null: nothing)
    };
    const Case cases[] = {
        {"removed", [](const std::string& source) { unlink(source.c_str()); }, nullptr},
        {"replaced by another file",
         [](const std::string& source) {
             unlink(source.c_str());
             WriteAll(source, "a new file of the same name");
         },
         "a new file of the same name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Other("vanishing.tmp");
        WriteAll(source, bytes);
        MidCopyUi mid;
        mid.midCopy = [&] { c.change(source); };
        HostedShell shell(prefix, mid, CodePage(1252), programPath);
        shell.SetMoveTuning(SmallSteps());

        const MoveOutcome out = Move(shell, OtherWindows("vanishing.tmp"), "C:\\Download\\v.zip");
        EXPECT_EQ(out.result, 0);
        EXPECT_FALSE(out.aborted);
        EXPECT_FALSE(static_cast<bool>(mid.midCopy)) << "the copy was never seen under way";
        EXPECT_TRUE(ReadAll(C("Download/v.zip")) == bytes) << "the finished copy is gone";
        if (c.leftAtSource != nullptr) {
            EXPECT_EQ(ReadAll(source), c.leftAtSource);  // not ours to remove
        } else {
            EXPECT_FALSE(Exists(source));
        }
        EXPECT_TRUE(mid.boxes.empty());
        unlink(C("Download/v.zip").c_str());
        unlink(source.c_str());
    }
}

// A source that cannot be removed for another reason once copied: the copy
// is taken back (it replaced nothing), so the file is neither doubled nor lost.
TEST_F(MoveTest, ASourceThatCannotBeRemovedAfterTheCopyTakesTheCopyBack) {
    REQUIRE_OTHER_FILE_SYSTEM();
    const std::string bytes = Pattern(1 << 20);
    const std::string folder = Other("Locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    WriteAll(folder + "/stuck.tmp", bytes);
    chmod(root_.Path().c_str(), 0755);
    chmod(prefix.root.c_str(), 0755);
    // The folder becomes read-only mid-copy, after the check that it may be
    // written: the unlink then fails with EACCES.
    const int result =
        AsOrdinaryUser({folder, folder + "/stuck.tmp", C("Download"), other_->Path()}, [&] {
            MidCopyUi mid;
            mid.midCopy = [&] { chmod(folder.c_str(), 0555); };
            HostedShell shell(prefix, mid, CodePage(1252), programPath);
            shell.SetMoveTuning(SmallSteps());
            return Move(shell, OtherWindows("Locked/stuck.tmp"), "C:\\Download\\stuck.zip").result;
        });
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ReadAll(folder + "/stuck.tmp") == bytes);
    EXPECT_TRUE(Entries(C("Download")).empty());
}

// The kinds of entry that are not files: each refused, left as it was, and
// nothing made in the target folder. A FIFO across file systems would
// otherwise wait for a writer for ever: the alarm ends the test instead.
TEST_F(MoveTest, AFifoSocketOrDeviceNodeIsRefusedAndLeftAsItWas) {
    const bool haveOther = OtherFileSystem();
    struct Case {
        const char* name;
        std::function<bool(const std::string& path)> make;  // false: cannot be made here
        mode_t type;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO},
        {"socket", [](const std::string& path) { return MakeSocket(path); }, S_IFSOCK},
        {"character device",
         [](const std::string& path) {
             return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;  // as /dev/null
         },
         S_IFCHR},
        {"block device",
         [](const std::string& path) {
             return mknod(path.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;  // as /dev/loop0
         },
         S_IFBLK},
    };
    for (const bool across : {false, true}) {
        if (across && !haveOther) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (across ? ", across file systems" : ""));
            const std::string source = across ? Other("node.tmp") : C("Temp/node.tmp");
            const std::string sourceWindows =
                across ? OtherWindows("node.tmp") : "C:\\Temp\\node.tmp";
            if (!c.make(source)) {
                std::printf("skipped: a %s cannot be made here (%s)\n", c.name,
                            std::strerror(errno));
                continue;
            }
            const ino_t inode = InodeOf(source);
            ui.boxes.clear();
            alarm(30);
            const MoveOutcome out = Move(Shell(), sourceWindows, "C:\\Download\\node.zip");
            alarm(0);
            EXPECT_EQ(out.result, ERROR_ACCESS_DENIED);
            struct stat info {};
            ASSERT_EQ(lstat(source.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & S_IFMT, c.type);
            EXPECT_EQ(info.st_ino, inode);
            EXPECT_TRUE(Entries(C("Download")).empty());
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_NE(ui.boxes[0].text.find("Access is denied"), std::string::npos);
            unlink(source.c_str());
        }
    }
}

// A link is moved as the link it is, on one file system and across two:
// the same link text at the target, what it leads to untouched.
TEST_F(MoveTest, ASymbolicLinkIsMovedAsTheLinkNeverWhatItLeadsTo) {
    const bool haveOther = OtherFileSystem();
    MakeFolder("Linked/Folder");
    MakeFile("Linked/Folder/inside.zip", "inside");
    MakeFile("Linked/file.zip", "the file the link leads to");
    struct Case {
        const char* name;
        std::string text;  // what the link holds
    };
    const Case cases[] = {
        {"to a file", C("Linked/file.zip")},
        {"to a folder", C("Linked/Folder")},
        {"to nothing", C("Linked/missing.zip")},
        {"relative", "../Linked/file.zip"},
    };
    for (const bool across : {false, true}) {
        if (across && !haveOther) {
            continue;
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (across ? ", across file systems" : ""));
            const std::string source = across ? Other("link.zip") : C("Temp/link.zip");
            const std::string sourceWindows =
                across ? OtherWindows("link.zip") : "C:\\Temp\\link.zip";
            ASSERT_EQ(symlink(c.text.c_str(), source.c_str()), 0);

            EXPECT_EQ(Move(Shell(), sourceWindows, "C:\\Download\\moved.zip").result, 0);
            EXPECT_FALSE(Exists(source));
            struct stat info {};
            ASSERT_EQ(lstat(C("Download/moved.zip").c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            std::string text(4096, '\0');
            const ssize_t n = readlink(C("Download/moved.zip").c_str(), text.data(), text.size());
            ASSERT_GT(n, 0);
            EXPECT_EQ(text.substr(0, static_cast<std::size_t>(n)), c.text);
            EXPECT_EQ(ReadAll(C("Linked/file.zip")), "the file the link leads to");
            EXPECT_EQ(ReadAll(C("Linked/Folder/inside.zip")), "inside");
            EXPECT_EQ(Entries(C("Linked")), (std::vector<std::string>{"Folder", "file.zip"}));
            EXPECT_EQ(Entries(C("Download")), std::vector<std::string>{"moved.zip"});
            unlink(C("Download/moved.zip").c_str());
        }
    }
}

// Two small file systems of its own, mounted in a mount namespace of this
// process (gone with it): one too small for the file, one read-only.
class SmallDiskTest : public MoveTest {
protected:
    void SetUp() override {
        MoveTest::SetUp();
        if (geteuid() != 0) {
            GTEST_SKIP() << "mounting a small tmpfs needs root; run as root to test a full disk";
        }
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "no mount namespace here (" << std::strerror(errno) << ")";
        }
        small_ = root_ / "small";
        readOnly_ = root_ / "readonly";
        ASSERT_EQ(mkdir(small_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(readOnly_.c_str(), 0755), 0);
        if (mount("tmpfs", small_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno) << ")";
        }
        mounted_.push_back(small_);
        ASSERT_EQ(mkdir((small_ + "/Target").c_str(), 0755), 0);
        ASSERT_EQ(mount("tmpfs", readOnly_.c_str(), "tmpfs", 0, "size=256k"), 0);
        mounted_.push_back(readOnly_);
        ASSERT_EQ(mkdir((readOnly_ + "/Target").c_str(), 0755), 0);
        ASSERT_EQ(mount(nullptr, readOnly_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    void TearDown() override {
        for (const std::string& path : mounted_) {
            umount2(path.c_str(), MNT_DETACH);
        }
        MoveTest::TearDown();
    }

    std::string small_;
    std::string readOnly_;
    std::vector<std::string> mounted_;
};

TEST_F(SmallDiskTest, AFullOrReadOnlyTargetLeavesTheSourceWholeAndNoPartialFile) {
    struct Case {
        const char* name;
        std::string targetFolder;
        std::size_t size;
        int result;
    };
    const Case cases[] = {
        {"too small", small_ + "/Target", 1 << 20, ERROR_DISK_FULL},
        {"read-only", readOnly_ + "/Target", 64 << 10, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = Pattern(c.size);
        MakeFile("Temp/big.tmp", bytes);
        ui.boxes.clear();
        const std::string target = Shell().HostToWindowsPath(c.targetFolder + "/big.zip");
        const MoveOutcome out = Move(Shell(), "C:\\Temp\\big.tmp", target);
        EXPECT_EQ(out.result, c.result);
        EXPECT_FALSE(out.aborted);
        EXPECT_TRUE(ReadAll(C("Temp/big.tmp")) == bytes) << "the source is not whole";
        EXPECT_TRUE(Entries(c.targetFolder).empty()) << "a partial target was left";
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text.rfind("Cannot move big.tmp: ", 0), 0u) << ui.boxes[0].text;
    }
    // What fits goes, whole.
    const std::string fits = Pattern(100 << 10);
    MakeFile("Temp/small.tmp", fits);
    EXPECT_EQ(Move(Shell(), "C:\\Temp\\small.tmp",
                   Shell().HostToWindowsPath(small_ + "/Target/small.zip"))
                  .result,
              0);
    EXPECT_TRUE(ReadAll(small_ + "/Target/small.zip") == fits);
    EXPECT_FALSE(Exists(C("Temp/small.tmp")));
}

}  // namespace
