// The real path of a host path: every link followed, dots and doubled
// separators worked out, nothing for a path that leads nowhere.
#include "platform/hosted/host_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/registry/temp_folder.h"

namespace {

TEST(RealHostPath, FollowsEveryLinkAndTellsWhatItFound) {
    // Builds a small prefix with a relative drive link, an absolute link, a link to a file, a
    // dangling link and a missing name.
    TempFolder temp;
    // The temporary folder itself may lie under a link (/tmp often does).
    std::unique_ptr<char, decltype(&std::free)> rootText(realpath(temp.Path().c_str(), nullptr),
                                                         &std::free);
    // realpath resolves the temporary folder itself, so the expected paths are compared fully
    // resolved.
    ASSERT_TRUE(rootText);
    const std::string root = rootText.get();
    ASSERT_EQ(mkdir((temp / "drive_c").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((temp / "drive_c/Kestro").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((temp / "dosdevices").c_str(), 0755), 0);
    // A relative target is taken from the link's own folder, dosdevices, so "../drive_c" leads to
    // the prefix's drive_c.
    ASSERT_EQ(symlink("../drive_c", (temp / "dosdevices/c:").c_str()), 0);
    ASSERT_EQ(symlink((root + "/drive_c/Kestro").c_str(), (temp / "kestro").c_str()), 0);
    {
        // creat makes an empty file; only its existence matters, so the descriptor is closed at
        // once.
        const int fd = creat((temp / "drive_c/Kestro/kestro32.exe").c_str(), 0755);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    ASSERT_EQ(symlink("Kestro/kestro32.exe", (temp / "drive_c/archiver").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (temp / "drive_c/dangling").c_str()), 0);

    struct Case {
        const char* path;
        // Each case also says whether the final target is a folder, checked against the status
        // RealHostPath fills in.
        const char* real;  // under the temporary folder; nullptr for none
        bool folder;
    };
    // The third path has a doubled separator, "." and ".." and a trailing slash, and still
    // resolves to the Kestro folder.
    const Case cases[] = {
        {"dosdevices/c:", "/drive_c", true},
        {"dosdevices/c:/Kestro/kestro32.exe", "/drive_c/Kestro/kestro32.exe", false},
        {"dosdevices//c:/./Kestro/../Kestro/", "/drive_c/Kestro", true},
        {"kestro/kestro32.exe", "/drive_c/Kestro/kestro32.exe", false},
        {"drive_c/archiver", "/drive_c/Kestro/kestro32.exe", false},
        {"drive_c/dangling", nullptr, false},
        {"drive_c/missing", nullptr, false},
        {"drive_c/Kestro/kestro32.exe/x", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Zeroed so a status left unfilled cannot pass the folder or file checks by chance.
        struct stat info {};
        const std::string real = RealHostPath(temp / c.path, &info);
        if (c.real == nullptr) {
            EXPECT_EQ(real, "");
            continue;
        }
        EXPECT_EQ(real, root + c.real);
        EXPECT_EQ(S_ISDIR(info.st_mode), c.folder);
        EXPECT_EQ(S_ISREG(info.st_mode), !c.folder);
    }
    // The root resolves to itself. This call passes no status argument.
    EXPECT_EQ(RealHostPath("/"), "/");
}

}  // namespace
