// One shell looks the same folders up many times in a hand-off. What it
// found before must never outlive what is on disk: each lookup answers as a
// first one would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/hosted/drive_namespace.h"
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

// A folder that has not changed for a while is read once for the names that
// are not on disk as given; whatever changes in it is seen at the next look.
TEST_F(LookupReuseTest, ANameMissingFromAQuietFolderIsLookedForAgainAfterAnyChange) {
    MakeFolder("Download");
    MakeFile("Download/other.zip", "x");
    const auto quiet = [&] {  // the folder last changed an hour ago
        const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, C("Download").c_str(), anHourAgo, 0), 0);
    };
    const auto found = [&](const char* name) {
        WIN32_FIND_DATAA data;
        const HANDLE search =
            Shell().FindFirstFileA((std::string("C:\\Download\\") + name).c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            return std::string("(none)");
        }
        Shell().FindClose(search);
        return std::string(data.cFileName);
    };
    quiet();
    EXPECT_EQ(found("TOOLS.ZIP"), "(none)");
    EXPECT_EQ(found("Tools.zip"), "(none)");

    MakeFile("Download/tools.zip", "y");  // the folder's times change with it
    EXPECT_EQ(found("TOOLS.ZIP"), "tools.zip");

    quiet();
    EXPECT_EQ(found("TOOLS.ZIP"), "tools.zip");
    std::filesystem::rename(C("Download/tools.zip"), C("Download/kit.zip"));
    EXPECT_EQ(found("TOOLS.ZIP"), "(none)");
    EXPECT_EQ(found("KIT.ZIP"), "kit.zip");
}

// Whether a folder's names may be kept rests on the times its status shows,
// and a file system whose clock ticks coarsely (FAT counts in two seconds)
// shows the same times before and after a change. Here the test sets the
// times the folder shows: a name added must be found whenever those times
// cannot rule the change out.
TEST_F(LookupReuseTest, ANameAddedIsFoundWheneverTheFoldersTimesCannotRuleItOut) {
    const time_t anHourAgo = time(nullptr) - 3600;
    // Ahead of the clock however slowly the test runs: changed a moment ago.
    const time_t justNow = time(nullptr) + 3600;
    struct Times {
        time_t modified;
        time_t changed;
    };
    struct Case {
        const char* label;
        Times before;  // as the folder shows them when first read
        Times after;   // once tools.zip is in it
    };
    const Case cases[] = {
        {"changed a moment ago, and again within the same tick",
         {justNow, justNow},
         {justNow, justNow}},
        // Any program may set the modification time back; the change time
        // shows the folder changed, and again within the same tick.
        {"changed a moment ago, its modification time put back",
         {anHourAgo, justNow},
         {anHourAgo, justNow}},
        {"quiet, then changed", {anHourAgo, anHourAgo}, {justNow, justNow}},
        // Another program put the modification time back: only the change
        // time, which no program sets, shows it.
        {"quiet, then changed in place, its modification time put back",
         {anHourAgo, anHourAgo},
         {anHourAgo, justNow}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string name = "Download" + std::to_string(++number);
        const std::string folder = C(name);
        MakeFolder(name);
        MakeFile(name + "/other.zip");
        Times shown = c.before;
        DriveNamespace drives(prefix.dosdevices, CodePage(1252));
        // The times alone, as on a file system whose changes the kernel
        // does not tell (a network one).
        drives.WatchFolders(false);
        drives.SetStatusReader([&](const std::string& path, struct stat* info) {
            const int result = stat(path.c_str(), info);
            if (result == 0 && path == folder) {
                info->st_mtim = {shown.modified, 0};
                info->st_ctim = {shown.changed, 0};
            }
            return result;
        });
        std::string onDisk;
        EXPECT_FALSE(drives.FindEntry(folder, "TOOLS.ZIP", &onDisk));

        MakeFile(name + "/tools.zip");
        shown = c.after;
        EXPECT_TRUE(drives.FindEntry(folder, "TOOLS.ZIP", &onDisk));
        EXPECT_EQ(onDisk, "tools.zip");
    }
}

// Runs a shell command in a process of its own and waits for it to end.
void RunElsewhere(const std::string& command) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

// Makes folder show the times it had an hour ago, whatever changes in it,
// and size as its size.
void ShowAnHourBack(DriveNamespace* drives, const std::string& folder, off_t size) {
    const time_t anHourAgo = time(nullptr) - 3600;
    drives->SetStatusReader([=](const std::string& path, struct stat* info) {
        const int result = stat(path.c_str(), info);
        if (result == 0 && path == folder) {
            info->st_mtim = {anHourAgo, 0};
            info->st_ctim = {anHourAgo, 0};
            info->st_size = size;
        }
        return result;
    });
}

// A folder that changes within one tick of the file system's clock shows the
// same times before and after. Here its times stay as they were, an hour
// back, whatever changes: what another program, or this one, makes, removes
// or renames in it between two looks must be seen at the second all the same.
// (The folder shows the size of one read whole and watched: a smaller one,
// or a larger one whose names are looked up one by one, is looked at again
// unless its times vouch for it.)
TEST_F(LookupReuseTest, AChangeBetweenTwoLooksIsSeenThoughTheFoldersTimesStayTheSame) {
    MakeFolder("Download");
    MakeFile("Download/other.zip");
    const std::string folder = C("Download");
    DriveNamespace drives(prefix.dosdevices, CodePage(1252));
    ShowAnHourBack(&drives, folder, 8 * 1024);
    const auto found = [&](const char* name) {
        std::string onDisk;
        return drives.FindEntry(folder, name, &onDisk) ? onDisk : std::string("(none)");
    };
    const std::string quoted = "'" + folder + "'";
    ASSERT_EQ(found("TOOLS.ZIP"), "(none)");
    ASSERT_EQ(drives.WindowsNameIn(folder, "other.zip", true), "other.zip");

    RunElsewhere(": > " + quoted + "/tools.zip");
    EXPECT_EQ(found("KIT.ZIP"), "(none)");  // another name looked for since
    EXPECT_EQ(found("TOOLS.ZIP"), "tools.zip");
    RunElsewhere("mv " + quoted + "/tools.zip " + quoted + "/kit.zip");
    EXPECT_EQ(found("TOOLS.ZIP"), "(none)");
    EXPECT_EQ(found("KIT.ZIP"), "kit.zip");
    // Moved in from another folder, as a browser names a finished download:
    // the folder is told only that a name came.
    MakeFolder("Partial");
    MakeFile("Partial/late.zip");
    EXPECT_EQ(found("LATE.ZIP"), "(none)");
    RunElsewhere("mv '" + C("Partial/late.zip") + "' " + quoted + "/Late.zip");
    EXPECT_EQ(found("LATE.ZIP"), "Late.zip");
    // A case twin come since: each twin is named by the name made for it.
    RunElsewhere(": > " + quoted + "/Other.zip");
    EXPECT_NE(drives.WindowsNameIn(folder, "other.zip", true), "other.zip");
    RunElsewhere("rm " + quoted + "/Other.zip");
    EXPECT_EQ(drives.WindowsNameIn(folder, "other.zip", true), "other.zip");

    // This program's own change is a change like any other.
    ASSERT_EQ(rename((folder + "/kit.zip").c_str(), (folder + "/Kits.zip").c_str()), 0);
    EXPECT_EQ(found("KIT.ZIP"), "(none)");
    EXPECT_EQ(found("kits.zip"), "Kits.zip");

    // More names looked for than are kept: the watches start afresh, and
    // still tell.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(found(("n" + std::to_string(i) + ".zip").c_str()), "(none)");
    }
    EXPECT_EQ(found("TOOLS.ZIP"), "(none)");
    RunElsewhere(": > " + quoted + "/Tools.zip");
    EXPECT_EQ(found("TOOLS.ZIP"), "Tools.zip");

    // Another folder in its place, under the same name.
    std::filesystem::rename(folder, C("Old"));
    MakeFolder("Download");
    MakeFile("Download/KIT.zip");
    EXPECT_EQ(found("kits.zip"), "(none)");
    EXPECT_EQ(found("kit.zip"), "KIT.zip");
}

// A name of many spellings is watched for in a folder of more than one
// block, whether the folder is read whole or each spelling looked up: its
// times, here kept an hour back, cannot tell of a twin made since.
TEST_F(LookupReuseTest, ANameOfManySpellingsIsWatchedForWhereTheTimesStayTheSame) {
    for (const off_t size : {off_t{8 * 1024}, off_t{1} << 30}) {
        SCOPED_TRACE(size);
        const std::string name = "Download" + std::to_string(size);
        const std::string folder = C(name);
        MakeFolder(name);
        DriveNamespace drives(prefix.dosdevices, CodePage(1252));
        ShowAnHourBack(&drives, folder, size);
        std::string onDisk;
        // README.TXT: nine letters, 512 spellings.
        EXPECT_FALSE(drives.FindEntry(folder, "README.TXT", &onDisk));
        RunElsewhere(": > '" + folder + "/Readme.txt'");
        EXPECT_TRUE(drives.FindEntry(folder, "README.TXT", &onDisk));
        EXPECT_EQ(onDisk, "Readme.txt");
    }
}

// A large folder is not read for a name: each name Windows takes as it is
// looked up. Whichever way, the same entries answer, the first in byte order
// for a name several fold to; and a change between two looks is seen.
TEST_F(LookupReuseTest, ALargeFolderAnswersAsAReadOfItWould) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "looked up name by name" : "read");
        const std::string name = large ? "Large" : "Small";
        const std::string folder = C(name);
        MakeFolder(name);
        for (const char* entry :
             {"Tools.ZIP", "TOOLS.zip", "\xC3\x89t\xC3\xA9.zip", "readme.txt"}) {
            MakeFile(name + "/" + entry);
        }
        DriveNamespace drives(prefix.dosdevices, CodePage(CP_UTF8));
        drives.SetStatusReader([&](const std::string& path, struct stat* info) {
            const int result = stat(path.c_str(), info);
            if (result == 0 && path == folder) {
                info->st_size = large ? 1 << 30 : 0;  // as it is, a read costs less
            }
            return result;
        });
        const auto found = [&](const char* wanted) {
            std::string onDisk;
            return drives.FindEntry(folder, wanted, &onDisk) ? onDisk : std::string("(none)");
        };
        EXPECT_EQ(found("tools.zip"), "TOOLS.zip");
        EXPECT_EQ(found("Tools.ZIP"), "Tools.ZIP");
        EXPECT_EQ(found("\xC3\xA9T\xC3\x89.ZIP"), "\xC3\x89t\xC3\xA9.zip");  // éTÉ.ZIP: Été.zip
        EXPECT_EQ(found("README.TXT"), "readme.txt");
        EXPECT_EQ(found("kit.zip"), "(none)");
        EXPECT_EQ(drives.WindowsNameIn(folder, "readme.txt", true), "readme.txt");

        const std::string quoted = "'" + folder + "'";
        RunElsewhere(": > " + quoted + "/KIT.Zip");
        EXPECT_EQ(found("kit.zip"), "KIT.Zip");
        RunElsewhere(": > " + quoted + "/README.txt");
        EXPECT_NE(drives.WindowsNameIn(folder, "readme.txt", true), "readme.txt");
        RunElsewhere("rm " + quoted + "/TOOLS.zip " + quoted + "/KIT.Zip");
        EXPECT_EQ(found("tools.zip"), "Tools.ZIP");
        EXPECT_EQ(found("kit.zip"), "(none)");
    }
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
