// Start-up as the user meets it. The prefix is checked as ssh checks its
// files: a prefix folder, registry.db or dosdevices/ that another user owns or
// that group or others can write is refused, with the path and the fix,
// before anything is moved or started. A damaged registry says so, naming
// the file, in every mode.
#include "platform/hosted/prefix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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

// How a program of the table is started besides its arguments.
enum class Start {
    kPlain,
    kReadOnlyMount,  // the prefix's folder bind-mounted read-only, in a mount namespace of its own
    kSizeLimit,      // ulimit -f of 1024 bytes, SIGXFSZ left to end the process
    kSizeLimitIgnored,  // the same, SIGXFSZ ignored
};

constexpr int kNoMount = 97;

// In the child, before the program starts: puts the start's conditions in
// place. False when the system does not allow it (no mount namespace).
bool PrepareChild(Start start, const std::string& folder) {
    if (start == Start::kReadOnlyMount) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Not root: a user namespace of its own, in which it is.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                return false;
            }
            const auto write = [](const char* file, const std::string& text) {
                const int fd = open(file, O_WRONLY | O_CLOEXEC);
                const bool done = fd >= 0 && ::write(fd, text.data(), text.size()) ==
                                                 static_cast<ssize_t>(text.size());
                if (fd >= 0) {
                    close(fd);
                }
                return done;
            };
            write("/proc/self/setgroups", "deny");
            if (!write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
                return false;
            }
        }
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
                   0;
    }
    if (start == Start::kSizeLimit || start == Start::kSizeLimitIgnored) {
        signal(SIGXFSZ, start == Start::kSizeLimit ? SIG_DFL : SIG_IGN);
        struct rlimit limit {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    return true;
}

// Runs a built program as RunProgram does (no display, no terminal, the
// test's prefix), started as start says; exitStatus kNoMount when a
// read-only mount could not be made.
ProgramRun RunStarted(Start start, const std::string& program,
                      const std::vector<std::string>& arguments, const std::string& dataHome) {
    const TempFolder outputs;
    const std::string errFile = outputs / "err";
    const std::string path = std::string(QUILMERA_BIN_DIR) + "/" + program;
    std::vector<std::string> args{path};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDWR);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(in, 1) < 0 || dup2(err, 2) < 0) {
            _exit(98);
        }
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!PrepareChild(start, dataHome)) {
            _exit(kNoMount);
        }
        execv(path.c_str(), argv.data());
        _exit(99);
    }
    ProgramRun run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadWholeFile(errFile);
    return run;
}

// A prefix of the test's own with Navigator's keys, the setting and a few
// hundred values, so that the file has pages past the first.
class RegistryCause : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(root_, &prefix_, &error)) << error;
        ASSERT_EQ(chmod(data_.Path().c_str(), 0755), 0);
        const ProgramRun added = RunProgram("quilmera-reg",
                                            {"add", "HKCU\\Software\\Ostrella\\Quilmera\\Settings",
                                             "/v", "LaunchDir", "/d", "C:\\Download", "/f"},
                                            data_.Path());
        ASSERT_EQ(added.exitStatus, 0) << added.err;
        std::string lines = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Filler]\n";
        for (int i = 0; i < 300; ++i) {
            lines += "\"Value" + std::to_string(i) + "\"=\"" + std::string(100, 'v') + "\"\n";
        }
        WriteWholeFile(data_ / "filler.reg", lines);
        const ProgramRun imported =
            RunProgram("quilmera-reg", {"import", data_ / "filler.reg"}, data_.Path());
        ASSERT_EQ(imported.exitStatus, 0) << imported.err;
        WriteWholeFile(download_, "PK\x05\x06");
    }

    // The registry and what its log holds (nothing when there is none); the
    // log's index is SQLite's to rebuild and holds nothing of the user's.
    std::string Files() const {
        return ReadWholeFile(file_) + "\n--log--\n" + ReadWholeFile(file_ + "-wal");
    }

    const TempFolder data_;
    const std::string root_ = data_ / "quilmera";
    const std::string file_ = root_ + "/registry.db";
    const std::string download_ = data_ / "tools.zip";
    Prefix prefix_;
};

void Overwrite(const std::string& file, std::size_t from, char byte) {
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    ASSERT_GT(size, from);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(from));
    const std::string bytes(size - from, byte);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each cause as every program names it: the message says what happened,
// where the file is and what to do; the status is a failure; the registry's
// files are left byte for byte as they were.
TEST_F(RegistryCause, EveryProgramNamesTheCauseAndTheFix) {
    const std::string damage =
        "); it was left as it is. Move it aside, together with its -wal and -shm files, so that "
        "a new one is made at the next start, or put a backup in its place";
    const std::string readOnly =
        "the registry file '" + file_ +
        "' cannot be changed: the file system that holds it is mounted read-only. Remount it "
        "read-write (mount -o remount,rw '" +
        data_.Path() + "'), or give a prefix on a writable one with XDG_DATA_HOME";
    const std::string sizeLimit =
        "the registry file '" + file_ +
        "' and its log cannot grow past the file-size limit of this process (1024 bytes); it "
        "was left as it is. Raise the limit with ulimit -f (ulimit -f unlimited) and run it "
        "again";
    const std::string other = data_ / "elsewhere";
    const std::string linked = "' is a symbolic link (to '" + other +
                               "'), which SQLite does not follow, so the registry cannot be "
                               "read. Remove the link (rm '";

    // Programs and arguments; which of them each cause reaches.
    const std::vector<std::string> uninstall{"Quilmera", "-uninstall"};
    const std::vector<std::string> handoff{"Quilmera", download_};
    const std::vector<std::string> setup{"Quilmera"};
    const std::vector<std::string> query{"quilmera-reg", "query", "HKCU", "/s"};
    const std::vector<std::string> exportKey{"quilmera-reg", "export", "HKCU", data_ / "out.reg",
                                             "/y"};
    const std::vector<std::string> add{
        "quilmera-reg", "add", "HKCU\\Software\\New", "/v", "a", "/d", "b", "/f"};
    const std::vector<std::string> import{"quilmera-reg", "import", data_ / "filler.reg"};
    const std::vector<std::string> remove{"quilmera-reg", "delete", "HKCU\\Software\\Filler", "/f"};
    const std::vector<std::vector<std::string>> every{uninstall, handoff, setup,  query,
                                                      exportKey, add,     import, remove};
    const std::vector<std::vector<std::string>> writing{uninstall, add, import, remove};

    const struct {
        const char* what;
        std::function<void()> plant;
        Start start;
        std::vector<std::vector<std::string>> runs;
        std::string message;
    } cases[] = {
        {"garbage in place of the file", [&] { WriteWholeFile(file_, std::string(20000, '\x5A')); },
         Start::kPlain, every,
         "the registry file '" + file_ + "' is damaged (file is not a database" + damage},
        {"every page after the first overwritten", [&] { Overwrite(file_, 4096, '\x5A'); },
         Start::kPlain, every,
         "the registry file '" + file_ + "' is damaged (database disk image is malformed" + damage},
        {"the log is a link",
         [&] {
             WriteWholeFile(other, "");
             chmod(other.c_str(), 0600);
             std::filesystem::remove(file_ + "-wal");
             std::filesystem::create_symlink(other, file_ + "-wal");
         },
         Start::kPlain, every,
         "the registry's log '" + file_ + "-wal" + linked + file_ +
             "-wal'; what it points to is kept), and a new one is made"},
        {"the log index is a link",
         [&] {
             WriteWholeFile(other, "");
             chmod(other.c_str(), 0600);
             std::filesystem::remove(file_ + "-shm");
             std::filesystem::create_symlink(other, file_ + "-shm");
         },
         Start::kPlain, every,
         "the registry's log index '" + file_ + "-shm" + linked + file_ +
             "-shm'; what it points to is kept), and a new one is made"},
        {"a read-only mount", [] {}, Start::kReadOnlyMount, writing, readOnly},
        {"a file-size limit", [] {}, Start::kSizeLimit, every, sizeLimit},
        {"a file-size limit, SIGXFSZ ignored", [] {}, Start::kSizeLimitIgnored, every, sizeLimit},
    };
    const std::string pristineFile = ReadWholeFile(file_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const std::string before = Files();
        for (const std::vector<std::string>& run : c.runs) {
            SCOPED_TRACE(run.size() > 1 ? run[0] + " " + run[1] : run[0]);
            const ProgramRun result =
                RunStarted(c.start, run[0], std::vector<std::string>(run.begin() + 1, run.end()),
                           data_.Path());
            if (result.exitStatus == kNoMount) {
                GTEST_SKIP() << "no mount namespace to make a read-only mount in";
            }
            // The setup shows the message and then its dialog, which nobody
            // answers here; every other run fails.
            if (run != setup) {
                EXPECT_NE(result.exitStatus, 0) << result.err;
            }
            // Messages alone in a box begin a sentence.
            std::string expected = c.message;
            const std::string sentence =
                std::string(1, static_cast<char>(std::toupper(expected[0]))) + expected.substr(1);
            EXPECT_TRUE(result.err.find(expected) != std::string::npos ||
                        result.err.find(sentence) != std::string::npos)
                << result.err;
            EXPECT_EQ(result.err.find("deleted meanwhile"), std::string::npos) << result.err;
            EXPECT_TRUE(Files() == before) << "the registry or its log was changed";
            EXPECT_TRUE(std::filesystem::exists(download_));
        }
        // Back to the registry as it was for the next cause.
        for (const char* suffix : {"-wal", "-shm"}) {
            if (std::filesystem::is_symlink(file_ + suffix)) {
                std::filesystem::remove(file_ + suffix);
            }
        }
        WriteWholeFile(file_, pristineFile);
        std::filesystem::remove(other);
    }
}

}  // namespace
