// The hosted shell over a temporary prefix and real folders, with a scripted
// user interface for its prompts and progress.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/prefix.h"
#include "tests/support/scripted_ui.h"

// A folder made for one test under base, removed with its contents after.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& base = "") {
        const std::string parent =
            base.empty() ? std::filesystem::temp_directory_path().string() : base;
        std::string pattern = parent + "/quilmera-shell-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        if (path_.empty()) {
            return;
        }
        // Read-only folders a test made would stop the removal.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                chmod(it->path().c_str(), 0700);
            }
        }
        chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::string();
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes a Unix socket at path (bound, then closed: the entry stays).
inline bool MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// The process's working folder, put back at the end of a test.
class WorkingFolderGuard {
public:
    WorkingFolderGuard() : saved_(std::filesystem::current_path()) {}
    ~WorkingFolderGuard() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }

private:
    std::filesystem::path saved_;
};

class HostedShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        std::string error;
        ASSERT_TRUE(OpenPrefixAt(root_ / "prefix", &prefix, &error)) << error;
    }

    // The shell, made on first use so that a test may set the program path.
    HostedShell& Shell() {
        if (!shell_) {
            shell_ = std::make_unique<HostedShell>(prefix, ui, CodePage(1252), programPath);
        }
        return *shell_;
    }

    // A host path inside drive C, from a relative path with "/".
    std::string C(const std::string& relative) const { return prefix.driveC + "/" + relative; }
    void MakeFolder(const std::string& relative) {
        std::filesystem::create_directories(C(relative));
    }
    void MakeFile(const std::string& relative, const std::string& content = "data") {
        WriteAll(C(relative), content);
    }
    // Makes the working folder a folder of drive C.
    void WorkIn(const std::string& relative) {
        MakeFolder(relative);
        ASSERT_EQ(chdir(C(relative).c_str()), 0);
    }

    ScratchFolder root_;
    Prefix prefix;
    ScriptedUi ui;
    std::string programPath = "/usr/local/bin/Quilmera";
    WorkingFolderGuard workingFolder_;

private:
    std::unique_ptr<HostedShell> shell_;
};
