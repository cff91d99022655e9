// No download is ever lost: the real program, with no display and no
// terminal, on hand-offs that cannot save the file. The file stays where it
// was, byte for byte; standard error says where it is; the exit status says
// it failed.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/e2e/e2e_machine.h"

namespace {

const char* const kSettings = "Software\\Ostrella\\Quilmera\\Settings";
const char* const kTempFolder = "Program Files/Netscape/Navigator/Temp";

struct Prepared {
    Machine machine;
    std::string file;   // the host path handed over
    std::string bytes;  // what it held
};

void Prepare(Prepared& p) {
    p.machine.InstallNavigator();
    p.machine.InstallArchiver();
    p.machine.SetUpAnsweringYes();
    p.file = p.machine.Scratch("backup.zip");
    MakeArchive(p.file, "zip", {{"mine.txt", "precious"}});
    p.bytes = ReadFile(p.file);
}

TEST(NoLossEndToEnd, AFileHandedByHandStaysWhenTheFolderCannotBeUsed) {
    struct Case {
        const char* label;
        std::function<std::string(Machine&)> launchDir;
    };
    const Case cases[] = {
        {"a file",
         [](Machine& m) {
             WriteFile(m.DriveC("Saved"), "a file of the user's");
             return std::string("C:\\Saved");
         }},
        {"a drive with no link", [](Machine&) { return std::string("Q:\\Saved"); }},
        {"empty", [](Machine&) { return std::string(); }},
        {"290 characters", [](Machine&) { return "C:\\" + std::string(287, 'f'); }},
        {"a file in a parent's place",
         [](Machine& m) {
             WriteFile(m.DriveC("Taken"), "a file of the user's");
             return std::string("C:\\Taken\\Saved");
         }},
        {"a wildcard", [](Machine&) { return std::string("C:\\Sa*ved"); }},
        {"a quotation mark",
         [](Machine& m) {
             std::filesystem::create_directories(m.DriveC("Sa\"ved"));
             return std::string("C:\\Sa\"ved");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepared p;
        Prepare(p);
        p.machine.SetText(HKEY_CURRENT_USER, kSettings, "LaunchDir", c.launchDir(p.machine));

        const RunResult run = p.machine.Run({Program("Quilmera"), p.file});

        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(ReadFile(p.file), p.bytes);
        EXPECT_NE(run.err.find("It was left where it is:\n" + p.file + "\n"), std::string::npos)
            << run.err;
    }
    // The file of the user's that stood in the folder's place is untouched.
}

TEST(NoLossEndToEnd, OnlyARegularFileIsHandedOver) {
    struct Case {
        const char* label;
        std::function<std::string(const std::string& scratch)> make;  // returns the path
    };
    const Case cases[] = {
        {"a folder",
         [](const std::string& s) {
             std::filesystem::create_directories(s + "/folder.zip");
             WriteFile(s + "/folder.zip/inside.txt", "inside");
             return s + "/folder.zip";
         }},
        {"a missing file", [](const std::string& s) { return s + "/missing.zip"; }},
        // Told by the path given, never by the name made for it.
        {"a missing file no Windows name carries",
         [](const std::string& s) { return s + "/missing.zip."; }},
        {"a link to a file",
         [](const std::string& s) {
             WriteFile(s + "/target.zip", "the link's target");
             EXPECT_EQ(symlink((s + "/target.zip").c_str(), (s + "/link.zip").c_str()), 0);
             return s + "/link.zip";
         }},
        {"a FIFO",
         [](const std::string& s) {
             EXPECT_EQ(mkfifo((s + "/fifo.zip").c_str(), 0600), 0);
             return s + "/fifo.zip";
         }},
        {"a socket",
         [](const std::string& s) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = s + "/socket.zip";
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
             return path;
         }},
        {"a file of the kernel's that would be read for ever",
         [](const std::string&) { return std::string("/proc/kmsg"); }},
        {"a device node (as root)",
         [](const std::string& s) {
             if (geteuid() == 0) {
                 EXPECT_EQ(mknod((s + "/null.zip").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
             }
             return s + "/null.zip";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepared p;
        Prepare(p);
        const std::string scratch = std::filesystem::path(p.file).parent_path();
        const std::string path = c.make(scratch);
        struct stat before {};
        const bool existed = lstat(path.c_str(), &before) == 0;

        const RunResult run = p.machine.Run({Program("Quilmera"), path});

        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(p.machine.DriveC("Download")), std::vector<std::string>{});
        if (std::filesystem::is_directory(path)) {
            EXPECT_EQ(ReadFile(path + "/inside.txt"), "inside");
        }
        struct stat after {};
        if (existed) {
            // The very same entry, where it was.
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        if (std::filesystem::is_symlink(path)) {
            EXPECT_EQ(ReadFile(scratch + "/target.zip"), "the link's target");
        }
    }
}

// A name that is taken keeps both files, with nobody to ask; and two
// downloads of one name at once are both saved.
TEST(NoLossEndToEnd, ATakenNameKeepsBothFiles) {
    Prepared p;
    Prepare(p);
    std::filesystem::create_directories(p.machine.DriveC("Download"));
    WriteFile(p.machine.DriveC("Download/tools.zip"), "the older tools.zip");
    const std::string second = p.machine.Scratch("second.zip");
    MakeArchive(second, "zip", {{"two.txt", "second"}});
    const std::string third = p.machine.Scratch("third.zip");
    MakeArchive(third, "zip", {{"three.txt", "third"}});

    const RunResult first = p.machine.Download(p.file, "http://example.com/tools.zip?v=2");
    EXPECT_EQ(first.exitCode, 0) << first.err;
    const std::vector<RunResult> together = p.machine.RunTogether(
        {{Program("navigator-sim"), "download", second, "--url", "http://example.com/tools.zip"},
         {Program("navigator-sim"), "download", third, "--url", "http://example.com/tools.zip"}});
    for (const RunResult& run : together) {
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }

    EXPECT_EQ(
        FolderNames(p.machine.DriveC("Download")),
        (std::vector<std::string>{"tools (2).zip", "tools (3).zip", "tools (4).zip", "tools.zip"}));
    EXPECT_EQ(ReadFile(p.machine.DriveC("Download/tools.zip")), "the older tools.zip");
    EXPECT_EQ(ReadFile(p.machine.DriveC("Download/tools (2).zip")), p.bytes);
    const std::string a = ReadFile(p.machine.DriveC("Download/tools (3).zip"));
    const std::string b = ReadFile(p.machine.DriveC("Download/tools (4).zip"));
    EXPECT_TRUE((a == ReadFile(second) && b == ReadFile(third)) ||
                (a == ReadFile(third) && b == ReadFile(second)));
    EXPECT_EQ(FolderNames(p.machine.DriveC(kTempFolder)), std::vector<std::string>{});
}

// A drive too small for the archive, and one that cannot be written: the
// copy across file systems fails, and the download stays whole where it was.
TEST(NoLossEndToEnd, AFullOrReadOnlyDriveKeepsTheDownload) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; run as root to test a full disk";
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
        GTEST_SKIP() << "no mount namespace here (" << std::strerror(errno) << ")";
    }
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only drive" : "full drive");
        Prepared p;
        Prepare(p);
        // A file larger than the drive, of bytes that do not compress.
        std::string big(600 * 1024, '\0');
        std::mt19937 random(7);
        for (char& c : big) {
            c = static_cast<char>(random());
        }
        WriteFile(p.file, big);
        const std::string drive = p.machine.Scratch("drive-d");
        ASSERT_EQ(mkdir(drive.c_str(), 0755), 0);
        ASSERT_EQ(mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=256k"), 0);
        ASSERT_EQ(mkdir((drive + "/Saved").c_str(), 0755), 0);
        if (readOnly) {
            ASSERT_EQ(mount(nullptr, drive.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        ASSERT_EQ(symlink(drive.c_str(), (p.machine.Prefix() + "/dosdevices/d:").c_str()), 0);
        p.machine.SetText(HKEY_CURRENT_USER, kSettings, "LaunchDir", "D:\\Saved");

        const RunResult run = p.machine.Run({Program("Quilmera"), p.file});

        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(ReadFile(p.file) == big);
        EXPECT_EQ(FolderNames(drive + "/Saved"), std::vector<std::string>{});
        // Said before anything is tried: which folder, and why.
        EXPECT_NE(FoldBlanks(run.err).find(
                      "the folder for saved archives cannot take it: " + drive + "/Saved because " +
                      (readOnly ? "it is on a read-only file system."
                                : "its disk is full (256 KiB free, 600 KiB needed).")),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("It was left where it is:\n" + p.file + "\n"), std::string::npos)
            << run.err;
        umount2(drive.c_str(), MNT_DETACH);
    }
}

// A file whose name Windows cannot carry, handed over by its host path,
// beside names whose made names meet its own or that bear it: exactly that
// file is saved (under its name made valid), every other stays byte for byte.
TEST(NoLossEndToEnd, AHostPathSavesThatFileWhateverItsMadeName) {
    struct Case {
        const char* label;
        std::vector<std::string> names;  // made in this order
        const char* handed;
        const char* saved;  // its name in the saved-archives folder
    };
    const Case cases[] = {
        // Both would be XA~GPCGI: the first in byte order keeps it.
        {"the colliding pair, the second",
         {"xa10458.zip.", "xa7559.zip."},
         "xa7559.zip.",
         "xa7559.zip"},
        {"the colliding pair, made the other way",
         {"xa7559.zip.", "xa10458.zip."},
         "xa7559.zip.",
         "xa7559.zip"},
        {"the colliding pair, the first",
         {"xa7559.zip.", "xa10458.zip."},
         "xa10458.zip.",
         "xa10458.zip"},
        {"a real file named like its made name",
         {"XA~GPCGI", "xa7559.zip."},
         "xa7559.zip.",
         "xa7559.zip"},
        {"case twins", {"F.ZIP", "f.zip"}, "f.zip", "f.zip"},
        {"case twins, the other", {"F.ZIP", "f.zip"}, "F.ZIP", "F.ZIP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepared p;
        Prepare(p);
        std::map<std::string, std::string> bytes;
        for (const std::string& name : c.names) {
            MakeArchive(p.machine.Scratch(name), "zip", {{"which.txt", name}});
            bytes[name] = ReadFile(p.machine.Scratch(name));
        }

        const RunResult run = p.machine.Run({Program("Quilmera"), p.machine.Scratch(c.handed)});

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(FolderNames(p.machine.DriveC("Download")), std::vector<std::string>{c.saved});
        EXPECT_EQ(ReadFile(p.machine.DriveC(std::string("Download/") + c.saved)), bytes[c.handed]);
        for (const std::string& name : c.names) {
            if (name != c.handed) {
                EXPECT_EQ(ReadFile(p.machine.Scratch(name)), bytes[name]) << name;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(p.machine.Scratch(c.handed)));
    }
}

TEST(NoLossEndToEnd, AUrlNameWindowsRefusesIsMadeValid) {
    Prepared p;
    Prepare(p);
    const RunResult run = p.machine.Download(p.file, "http://example.com/get/a<b>|c.zip?x=1#top");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(p.machine.DriveC("Download/a_b__c.zip")), p.bytes);
}

}  // namespace

namespace {

// A registry that cannot be read: the saved-archives folder is unknown, so
// the download is not put in the default folder in its place; it stays.
TEST(NoLossEndToEnd, ADamagedRegistryKeepsTheDownload) {
    Prepared p;
    Prepare(p);
    WriteFile(p.machine.Prefix() + "/registry.db",
              std::string("this is no database, whatever its name says ") + std::string(8192, 'x'));

    const RunResult run = p.machine.Run({Program("Quilmera"), p.file});

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(ReadFile(p.file), p.bytes);
    EXPECT_EQ(FolderNames(p.machine.DriveC("Download")), std::vector<std::string>{});
    EXPECT_NE(run.err.find("registry.db"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("It was left where it is:\n" + p.file + "\n"), std::string::npos)
        << run.err;
}

}  // namespace

namespace {

// Unregistration says nothing, but a registry it cannot open is a failure
// its exit status tells.
TEST(NoLossEndToEnd, UninstallOnADamagedRegistryFails) {
    Machine machine;
    machine.InstallNavigator();
    WriteFile(machine.Prefix() + "/registry.db", std::string(8192, 'x'));
    const RunResult run = machine.Run({Program("Quilmera"), "-uninstall"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("registry.db"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// A folder on /dev/shm (a tmpfs), removed after: a file system other than the
// prefix's, or none (the test is skipped).
class OtherFileSystem {
public:
    explicit OtherFileSystem(const std::string& prefixFolder) {
        struct stat shm {};
        struct stat here {};
        std::string pattern = "/dev/shm/quilmera-e2e-XXXXXX";
        if (stat("/dev/shm", &shm) == 0 && stat(prefixFolder.c_str(), &here) == 0 &&
            shm.st_dev != here.st_dev && mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~OtherFileSystem() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    bool ok() const { return !path_.empty(); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Drive D: leads here, and the saved-archives folder is D:\Saved.
    void SaveHere(const Machine& machine) const {
        std::filesystem::create_directories(path_ + "/Saved");
        EXPECT_EQ(symlink(path_.c_str(), (machine.Prefix() + "/dosdevices/d:").c_str()), 0);
        machine.SetText(HKEY_CURRENT_USER, kSettings, "LaunchDir", "D:\\Saved");
    }

private:
    std::string path_;
};

// A download still being written when it is handed over: across file
// systems it is not moved (a copy would miss what comes after) and the user
// is told why; on one file system the rename takes it, and the bytes written
// after land in the saved file. The writer is this test, a process of its
// own holding the file open as a download tool does.
TEST(NoLossEndToEnd, ADownloadStillBeingWrittenIsNeverCut) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "one file system");
        Prepared p;
        Prepare(p);
        OtherFileSystem other(p.machine.Prefix());
        if (across && !other.ok()) {
            GTEST_SKIP() << "/dev/shm is missing or on the prefix's device";
        }
        const std::string file = across ? other / "growing.zip" : p.machine.Scratch("growing.zip");
        std::filesystem::create_directories(p.machine.DriveC("Download"));
        const int writer = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(writer, 0);
        std::string written;
        const auto append = [&](std::size_t size) {
            const std::string bytes = std::to_string(written.size()) + std::string(size, 'g');
            ASSERT_EQ(write(writer, bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
            written += bytes;
        };
        append(8 << 20);

        const RunResult run = p.machine.Run({Program("Quilmera"), file});
        append(8 << 20);  // the download goes on
        close(writer);

        if (across) {
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_TRUE(ReadFile(file) == written) << "the download was cut";
            EXPECT_EQ(FolderNames(p.machine.DriveC("Download")), std::vector<std::string>{});
            EXPECT_NE(run.err.find("Cannot move growing.zip: The process cannot access the file "
                                   "because it is being used by another process."),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("It was left where it is:\n" + file + "\n"), std::string::npos)
                << run.err;
        } else {
            // Saved whole; its bytes are no archive, so it is not opened.
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_FALSE(Exists(file));
            EXPECT_TRUE(ReadFile(p.machine.DriveC("Download/growing.zip")) == written);
        }
    }
}

// Thirty downloads of one URL name at once, saved on another file system:
// each ends under a name of its own, none left behind, none replaced.
TEST(NoLossEndToEnd, ThirtyHandOffsOfOneNameAcrossFileSystemsAreAllSaved) {
    Prepared p;
    Prepare(p);
    OtherFileSystem other(p.machine.Prefix());
    if (!other.ok()) {
        GTEST_SKIP() << "/dev/shm is missing or on the prefix's device";
    }
    other.SaveHere(p.machine);
    constexpr int kRuns = 30;
    std::vector<std::vector<std::string>> runs;
    std::set<std::string> contents;
    for (int i = 0; i < kRuns; ++i) {
        const std::string file = p.machine.Scratch("tools-" + std::to_string(i) + ".zip");
        MakeArchive(file, "zip", {{"n.txt", std::to_string(i)}});
        contents.insert(ReadFile(file));
        runs.push_back(
            {Program("navigator-sim"), "download", file, "--url", "http://example.com/tools.zip"});
    }
    for (const RunResult& run : p.machine.RunTogether(runs)) {
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    std::vector<std::string> expected = {"tools.zip"};
    for (int n = 2; n <= kRuns; ++n) {
        expected.push_back("tools (" + std::to_string(n) + ").zip");
    }
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> saved = FolderNames(other / "Saved");
    EXPECT_EQ(saved, expected);
    std::set<std::string> savedContents;
    for (const std::string& name : saved) {
        savedContents.insert(ReadFile(other / ("Saved/" + name)));
    }
    EXPECT_EQ(savedContents, contents);
    EXPECT_EQ(FolderNames(p.machine.DriveC(kTempFolder)), std::vector<std::string>{});
}

// Limits the run is started under: too few descriptors, and a file-size
// limit below the file's size. Each is named in the message; the file stays
// whole where it was.
TEST(NoLossEndToEnd, ResourceLimitsAreNamedAndKeepTheFile) {
    struct Case {
        const char* limit;  // the shell's ulimit option and value
        const char* says;
    };
    const Case cases[] = {
        {"-n 16", "too few file descriptors: the limit is 16"},
        {"-f 1024",
         "Cannot move big.zip: The file size exceeds the limit allowed and cannot be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Prepared p;
        Prepare(p);
        OtherFileSystem other(p.machine.Prefix());
        if (!other.ok()) {
            GTEST_SKIP() << "/dev/shm is missing or on the prefix's device";
        }
        const std::string file = other / "big.zip";
        std::string big(4 << 20, '\0');
        std::mt19937 random(11);
        for (char& ch : big) {
            ch = static_cast<char>(random());
        }
        WriteFile(file, big);

        const RunResult run = p.machine.Run(
            {"/bin/bash", "-c", std::string("ulimit ") + c.limit + " && exec \"$0\" \"$1\"",
             Program("Quilmera"), file});

        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(ReadFile(file) == big);
        EXPECT_EQ(FolderNames(p.machine.DriveC("Download")), std::vector<std::string>{});
    }
}

}  // namespace
