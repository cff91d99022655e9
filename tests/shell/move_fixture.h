// The shell's move on real folders: the helpers and fixture its tests share,
// with a scratch folder on a second file system where there is one.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

struct MoveOutcome {
    int result;
    BOOL aborted;
};

inline MoveOutcome Move(ShellServices& shell, const std::string& from, const std::string& to) {
    // Each list is one path and a second NUL, as the program passes them.
    const std::string fromList = from + '\0';
    const std::string toList = to + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_MOVE;
    op.pFrom = fromList.c_str();
    op.pTo = toList.c_str();
    op.fAnyOperationsAborted = 77;
    const int result = shell.SHFileOperationA(&op);
    return MoveOutcome{result, op.fAnyOperationsAborted};
}

inline dev_t DeviceOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

inline ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that show whether a copy is whole and in order.
inline std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 4093) & 0xFF);
    }
    return bytes;
}

class MoveTest : public HostedShellTest {
protected:
    void SetUp() override {
        HostedShellTest::SetUp();
        MakeFolder("Temp");
        MakeFolder("Download");
    }

    // A scratch folder on another file system, or none (the test is skipped).
    bool OtherFileSystem() {
        if (!Exists("/dev/shm") || DeviceOf("/dev/shm") == DeviceOf(prefix.driveC)) {
            return false;
        }
        other_ = std::make_unique<ScratchFolder>("/dev/shm");
        return other_->ok();
    }
    std::string Other(const std::string& name) const { return *other_ / name; }
    std::string OtherWindows(const std::string& name) {
        return Shell().HostToWindowsPath(Other(name));
    }

    std::unique_ptr<ScratchFolder> other_;
};

#define REQUIRE_OTHER_FILE_SYSTEM()                                          \
    do {                                                                     \
        if (!OtherFileSystem()) {                                            \
            GTEST_SKIP() << "/dev/shm is missing or on the prefix's device"; \
        }                                                                    \
    } while (0)

// Runs body as an ordinary user: as the superuser, in a child process that
// has given up its rights (permissions would not stop it otherwise), with
// the folders it needs handed over to that user first.
inline int AsOrdinaryUser(const std::vector<std::string>& ownedPaths,
                          const std::function<int()>& body) {
    if (geteuid() != 0) {
        return body();
    }
    constexpr uid_t kNobody = 65534;
    for (const std::string& path : ownedPaths) {
        if (chown(path.c_str(), kNobody, kNobody) != 0) {
            return -1;
        }
    }
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            _exit(255);
        }
        _exit(body() & 0xFF);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A user interface whose progress display runs an action once, when the
// copy is under way (some bytes copied, not all): a way to change the
// source while it is copied without any hook in the product.
class MidCopyUi : public ScriptedUi {
public:
    std::function<void()> midCopy;
    int updatesAfter = 0;  // progress seen after the action ran

    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string&, const std::string&,
                                                   const std::string&) override {
        return std::make_unique<Display>(*this);
    }

private:
    class Display : public ProgressDisplay {
    public:
        explicit Display(MidCopyUi& ui) : ui_(ui) {}
        bool Update(std::uint64_t done, std::uint64_t total) override {
            if (ran_) {
                ++ui_.updatesAfter;
            }
            if (done > 0 && done < total && ui_.midCopy) {
                ran_ = true;
                const std::function<void()> action = std::move(ui_.midCopy);
                ui_.midCopy = nullptr;
                action();
            }
            return true;
        }

    private:
        MidCopyUi& ui_;
        bool ran_ = false;
    };
};

// Progress from the first byte, in small steps: the display sees the copy
// under way.
inline MoveTuning SmallSteps() {
    MoveTuning tuning;
    tuning.progressFromBytes = 0;
    tuning.chunkBytes = 64 << 10;
    return tuning;
}

// A short digest of a file's bytes (FNV-1a), to compare content before and
// after a move without keeping both in memory twice.
inline std::uint64_t Digest(const std::string& bytes) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return hash;
}
