// One shell looks the same folders up many times in a hand-off. What it
// found before must never outlive what is on disk: each lookup answers as a
// first one would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/shell/shell_fixture.h"

namespace {

using LookupReuseTest = HostedShellTest;

TEST_F(LookupReuseTest, AFolderFoundBeforeIsFoundAgainOnlyAsTheDiskNowHasIt) {
    const char* path = "C:\\Saved\\Kits\\a.zip";
    const auto hostPath = [&]() {
        std::string host;
        return Shell().WindowsToHostPath(path, &host) ? host : std::string("(none)");
    };
    const auto size = [&]() {
        CFileStatus status;
        return Shell().GetStatus(path, status) ? static_cast<long>(status.m_size) : -1L;
    };
    MakeFolder("Saved/Kits");
    MakeFile("Saved/Kits/a.zip", "first");
    ASSERT_EQ(hostPath(), C("Saved/Kits/a.zip"));
    ASSERT_EQ(size(), 5);

    // The folder moved away, another one of the name in other letter case
    // came: found by its folded name.
    std::filesystem::rename(C("Saved"), C("Old"));
    MakeFolder("saved/Kits");
    MakeFile("saved/Kits/a.zip", "second!");
    EXPECT_EQ(hostPath(), C("saved/Kits/a.zip"));
    EXPECT_EQ(size(), 7);

    // A folder of the exact name is back: it wins over the folded one.
    MakeFolder("Saved/Kits");
    MakeFile("Saved/Kits/a.zip", "third-one");
    EXPECT_EQ(hostPath(), C("Saved/Kits/a.zip"));
    EXPECT_EQ(size(), 9);

    // The exact name now a link to the first folder: followed, as ever.
    std::filesystem::rename(C("Saved"), C("Third"));
    ASSERT_EQ(symlink("Old", C("Saved").c_str()), 0);
    EXPECT_EQ(hostPath(), C("Saved/Kits/a.zip"));
    EXPECT_EQ(size(), 5);

    // Gone altogether: the folder is not found.
    std::filesystem::remove(C("Saved"));
    std::filesystem::remove_all(C("saved"));
    EXPECT_EQ(hostPath(), "(none)");
    EXPECT_EQ(size(), -1);
}

TEST_F(LookupReuseTest, ARelativePathStillStartsFromTheWorkingFolderOfTheMoment) {
    MakeFolder("One");
    MakeFolder("Two");
    MakeFile("One/a.zip", "1");
    MakeFile("Two/a.zip", "22");
    const auto size = [&]() {
        CFileStatus status;
        return Shell().GetStatus("a.zip", status) ? static_cast<long>(status.m_size) : -1L;
    };
    WorkIn("One");
    EXPECT_EQ(size(), 1);
    WorkIn("Two");
    EXPECT_EQ(size(), 2);
}

}  // namespace
