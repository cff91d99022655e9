// Everything whose writer decides what Quilmera moves or starts, each in the
// states another user could leave it in: the folders above the prefix, the
// registry's log and index, drive_c, the program the hand-off starts, the
// folder the hand-off saves into, and the folders and links on the way to
// them (a drive link among them). Giving files to a second user needs root;
// without it the tables are skipped.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/hosted/prefix.h"
#include "tests/program/run_program.h"
#include "tests/registry/temp_folder.h"
#include "tests/support/saved_environment.h"

namespace {

constexpr const char* kOtherUser = "quilmera-test-other";

// The second user, made for the test when it is missing.
const passwd* OtherUser() {
    if (getpwnam(kOtherUser) == nullptr) {
        const std::string command = std::string(
                                        "useradd --system --no-create-home --shell "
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
        for (const std::string& file :
             {root_ + "/registry.db", root_ + "/registry.db-wal", root_ + "/registry.db-shm",
              program_, data_ / "shared/kestro32.exe"}) {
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
        // The sticky bit shares a folder; on a file it protects nothing.
        {"program 01777", program_, 01777, Owner::kSelf, "chmod go-w '"},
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
    // A link another user owns in a shared folder: its owner may replace it,
    // whatever it leads to now.
    const std::string sticky = data_ / "sticky";
    std::filesystem::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    std::filesystem::create_directory_symlink(data_ / "shared", sticky + "/kestro");
    ASSERT_EQ(lchown((sticky + "/kestro").c_str(), other_->pw_uid, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(Program(sticky + "/kestro/kestro32.exe"),
              "the link " + sticky + "/kestro belongs to " + kOtherUser +
                  ", not to root, so that user chooses where it leads and so what "
                  "Quilmera moves and starts. Take it over with: chown -h root '" +
                  sticky + "/kestro'");
}

// Root's program is one the user may start: root could change it anyway.
TEST_F(Privacy, ARootProgramIsNotRefusedForItsOwner) {
    const std::string program = data_ / "shared/kestro32.exe";
    ASSERT_EQ(chown(program.c_str(), 0, 0), 0);
    // Root's link on the way (as /bin is on a merged /usr) is root's choice too.
    const std::string viaRootsLink = data_ / "bin/kestro32.exe";
    ASSERT_EQ(symlink((data_ / "shared").c_str(), (data_ / "bin").c_str()), 0);
    for (const std::string& path : {program, viaRootsLink}) {
        SCOPED_TRACE(path);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool becameOther = setgid(other_->pw_gid) == 0 && setuid(other_->pw_uid) == 0;
            _exit(!becameOther ? 2 : Program(path).empty() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Every file and link under folder, but the registry's files (SQLite may
// write them on any run): path -> bytes, or where a link leads.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.is_symlink()) {
            files[path] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file() && path.find("/registry.db") == std::string::npos) {
            files[path] = ReadWholeFile(path);
        }
    }
    return files;
}

// One state of the saved-archives folder D:\Saved (or another), made under
// base with D: linked to where the case says.
struct SavedCase {
    const char* what;
    // Makes the state; returns what D: leads to.
    std::function<std::string(const std::string& base)> make;
    std::string launchDir;
    // The refusal, written out ("" when the folder is fine), for base
    // "<base>"; names the path and the fix.
    std::string says;
};

// The folder the archive is saved into: whoever else may write it, a folder
// above it or a link on the way could read the archive there or swap it
// before the archiver opens it. Each case is checked on its own and through
// a whole hand-off, which refuses before moving anything and leaves the
// download where it was; a folder that is fine takes the archive.
TEST_F(Privacy, TheSavedArchivesFolderAndTheWayToIt) {
    const uid_t other = other_->pw_uid;
    const std::string dosdevices = root_ + "/dosdevices";
    const auto folder = [](const std::string& path, mode_t mode, uid_t owner) {
        std::filesystem::create_directories(path);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
    };
    const SavedCase cases[] = {
        {"another user's folder that anyone may write",
         [&](const std::string& base) {
             folder(base + "/Saved", 0777, other);
             return base;
         },
         "D:\\Saved",
         "the folder <base>/Saved belongs to quilmera-test-other, not to root, so that "
         "user chooses what Quilmera moves and starts. Take it over with: chown root "
         "'<base>/Saved' && chmod go-w '<base>/Saved'"},
        {"a folder of yours in a folder another user owns",
         [&](const std::string& base) {
             folder(base + "/Theirs/Saved", 0755, 0);
             folder(base + "/Theirs", 0755, other);
             return base + "/Theirs";
         },
         "D:\\Saved",
         "the folder <base>/Theirs belongs to quilmera-test-other, not to root, so that "
         "user chooses what Quilmera moves and starts. Take it over with: chown root "
         "'<base>/Theirs' && chmod go-w '<base>/Theirs'"},
        {"reached through another user's link in a shared folder",
         [&](const std::string& base) {
             folder(base + "/Real/Saved", 0755, 0);
             folder(base + "/tmp", 01777, 0);
             std::filesystem::create_directory_symlink(base + "/Real", base + "/tmp/real");
             EXPECT_EQ(lchown((base + "/tmp/real").c_str(), other, static_cast<gid_t>(-1)), 0);
             return base + "/tmp/real";
         },
         "D:\\Saved",
         "the link <base>/tmp/real belongs to quilmera-test-other, not to root, so that "
         "user chooses where it leads and so what Quilmera moves and starts. Take it over with: "
         "chown -h root '<base>/tmp/real'"},
        {"the drive link itself another user's",
         [&](const std::string& base) {
             folder(base + "/Saved", 0755, 0);
             return base;
         },
         "D:\\Saved",
         "the link " + dosdevices +
             "/d: belongs to quilmera-test-other, not to root, so that user chooses "
             "where it leads and so what Quilmera moves and starts. Take it over with: chown -h "
             "root '" +
             dosdevices + "/d:'"},
        {"a folder of yours that its group may write",
         [&](const std::string& base) {
             folder(base + "/Saved", 0775, 0);
             return base;
         },
         "D:\\Saved",
         "the folder <base>/Saved can be written by other users (mode 0775), who could choose "
         "what Quilmera moves and starts. Make it private with: chmod go-w '<base>/Saved'"},
        {"a folder still to be made in another user's shared folder",
         [&](const std::string& base) {
             folder(base + "/Shared", 0777, other);
             return base;
         },
         "D:\\Shared\\New",
         "the folder <base>/Shared belongs to quilmera-test-other, not to root, so that "
         "user chooses what Quilmera moves and starts. Take it over with: chown root "
         "'<base>/Shared' && chmod go-w '<base>/Shared'"},
        {"root's shared folder with its sticky bit",
         [&](const std::string& base) {
             folder(base + "/Saved", 01777, 0);
             return base;
         },
         "D:\\Saved", ""},
        {"a folder of yours",
         [&](const std::string& base) {
             folder(base + "/Saved", 0755, 0);
             return base;
         },
         "D:\\Saved", ""},
    };
    // The archiver: a program that opens nothing, started only after a move.
    WriteWholeFile(program_, "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(RunProgram("quilmera-reg",
                         {"add", "HKCR\\Kestro\\Shell\\Open\\Command", "/ve", "/d",
                          "C:\\Kestro\\kestro32.exe %1", "/f"},
                         parent_)
                  .exitStatus,
              0);
    const std::string link = dosdevices + "/d:";
    int number = 0;
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = data_ / ("case" + std::to_string(++number));
        std::filesystem::create_directory(base);
        std::filesystem::remove(link);
        const std::string drive = c.make(base);
        std::filesystem::create_directory_symlink(drive, link);
        if (std::string(c.what) == "the drive link itself another user's") {
            ASSERT_EQ(lchown(link.c_str(), other, static_cast<gid_t>(-1)), 0);
        }
        std::string says = c.says;
        for (std::size_t at = says.find("<base>"); at != std::string::npos;
             at = says.find("<base>")) {
            says.replace(at, 6, base);
        }
        std::string savedFolder = link;
        for (std::size_t at = 2; at < c.launchDir.size(); ++at) {
            savedFolder += c.launchDir[at] == '\\' ? '/' : c.launchDir[at];
        }
        std::string error;
        EXPECT_EQ(CheckFolderPrivate(savedFolder, &error) ? "" : error, says);

        ASSERT_EQ(RunProgram("quilmera-reg",
                             {"add", "HKCU\\Software\\Ostrella\\Quilmera\\Settings", "/v",
                              "LaunchDir", "/d", c.launchDir, "/f"},
                             parent_)
                      .exitStatus,
                  0);
        const std::string download = base + "/tools.zip";
        WriteWholeFile(download, "PK\x05\x06 case " + std::to_string(number));
        const std::map<std::string, std::string> before = Files(data_.Path());
        const ProgramRun handoff = RunProgram("Quilmera", {download}, parent_);
        if (!says.empty()) {
            EXPECT_EQ(handoff.exitStatus, 1);
            // Where the archive was to go, why not, the fix, and where it is.
            // The folder as the drive resolves it; the cause names the link.
            std::string into =
                std::filesystem::canonical(drive).string() + "/" + c.launchDir.substr(3);
            std::replace(into.begin(), into.end(), '\\', '/');
            const std::string refusal = "Cannot move tools.zip into " + into + ": " + says;
            EXPECT_NE(handoff.err.find(refusal), std::string::npos) << handoff.err;
            EXPECT_NE(handoff.err.find("The archive could not be moved into the folder for saved "
                                       "archives, so it was not saved. It was left where it "
                                       "is:\n" +
                                       download + "\n"),
                      std::string::npos)
                << handoff.err;
            EXPECT_EQ(Files(data_.Path()), before);
        } else {
            EXPECT_EQ(handoff.exitStatus, 0) << handoff.err;
            std::map<std::string, std::string> after = before;
            after.erase(download);
            after[base + "/Saved/tools.zip"] = "PK\x05\x06 case " + std::to_string(number);
            EXPECT_EQ(Files(data_.Path()), after);
        }
    }
}

// The folders on the way to the home folder are the system's, not the
// user's to choose: they are taken as they are for a folder in the home
// folder, but not for a folder they lead to elsewhere, nor is the home folder
// itself.
TEST_F(Privacy, TheWayToTheHomeFolder) {
    SavedEnvironment environment{"HOME"};
    const std::string above = data_ / "above";
    const std::string home = above + "/home";
    std::filesystem::create_directories(home + "/Saved");
    std::filesystem::create_directories(above + "/elsewhere");
    ASSERT_EQ(chmod(above.c_str(), 0777), 0);
    SavedEnvironment::Set("HOME", home.c_str());
    const auto check = [](const std::string& path) {
        std::string error;
        return CheckFolderPrivate(path, &error) ? "" : error;
    };
    EXPECT_EQ(check(home + "/Saved"), "");
    EXPECT_EQ(check(above + "/elsewhere"),
              "the folder " + above +
                  " can be written by other users (mode 0777), who could choose what Quilmera "
                  "moves and starts. Make it private with: chmod go-w '" +
                  above + "'");
    ASSERT_EQ(chmod(above.c_str(), 0755), 0);
    ASSERT_EQ(chmod(home.c_str(), 0777), 0);
    EXPECT_EQ(check(home + "/Saved"),
              "the folder " + home +
                  " can be written by other users (mode 0777), who could choose what Quilmera "
                  "moves and starts. Make it private with: chmod go-w '" +
                  home + "'");
}

// On the desktop's road a download that is not at risk opens where it lies:
// a saved-archives folder that would be refused is not looked at then.
TEST_F(Privacy, AnArchiveOpenedWhereItLiesIsNotRefusedForTheSavedFolder) {
    ASSERT_EQ(chmod((data_ / "shared").c_str(), 0777), 0);
    ASSERT_EQ(chown((data_ / "shared").c_str(), other_->pw_uid, static_cast<gid_t>(-1)), 0);
    WriteWholeFile(program_, "#!/bin/sh\nexit 0\n");
    for (const std::vector<std::string>& add :
         {std::vector<std::string>{"add", "HKCR\\Kestro\\Shell\\Open\\Command", "/ve", "/d",
                                   "C:\\Kestro\\kestro32.exe %1", "/f"},
          std::vector<std::string>{"add", "HKCU\\Software\\Ostrella\\Quilmera\\Settings", "/v",
                                   "LaunchDir", "/d", "D:\\", "/f"}}) {
        ASSERT_EQ(RunProgram("quilmera-reg", add, parent_).exitStatus, 0);
    }
    // Beside the test, out of every temporary folder (the prefix is in one).
    std::string pattern = (std::filesystem::current_path() / "not-temporary-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string archive = pattern + "/tools.zip";
    WriteWholeFile(archive, "PK\x05\x06");
    const std::map<std::string, std::string> before = Files(data_.Path());
    const ProgramRun handoff = RunProgram("Quilmera", {archive}, parent_);
    EXPECT_EQ(handoff.exitStatus, 0) << handoff.err;
    EXPECT_EQ(handoff.err, "");
    EXPECT_EQ(Files(data_.Path()), before);
    EXPECT_EQ(Files(pattern), (std::map<std::string, std::string>{{archive, "PK\x05\x06"}}));
    std::filesystem::remove_all(pattern);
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
