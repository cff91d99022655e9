// The Win32 backend as a platform bench: the system's own file system and
// registry (under Wine, the Wine prefix's drive C and HKEY_CURRENT_USER). A
// test's folder and key get names of their own, so runs never meet, and go
// with everything in them when the test ends. Files are made and read with
// the C run time's ANSI calls, past the backend under test.
#include <direct.h>
#include <process.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"
#include "tests/tables/platform_bench.h"

namespace {

class Win32Bench : public PlatformBench {
public:
    Win32Bench() {
        char saved[MAX_PATH];
        if (_getcwd(saved, sizeof saved) != nullptr) {
            savedFolder_ = saved;
        }
        static int count = 0;
        const std::string unique = std::to_string(_getpid()) + "-" + std::to_string(++count);
        if (w32::GetACP() != 1252) {
            why_ = "the tables are written for ANSI code page 1252, this system has " +
                   std::to_string(w32::GetACP());
            return;
        }
        root_ = "C:\\qt-" + unique;
        keyPath_ = "Software\\QuilmeraTables\\qt-" + unique;
        HKEY key = nullptr;
        if (!MakeFolder(root_) ||
            registry_.RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            why_ = "cannot make the test's folder or key";
            return;
        }
        registry_.RegCloseKey(key);
        ready_ = true;
    }
    ~Win32Bench() override {
        if (!savedFolder_.empty()) {
            _chdir(savedFolder_.c_str());
        }
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
            registry_.RegDeleteTreeA(HKEY_CURRENT_USER, keyPath_.c_str());
            registry_.RegDeleteKeyA(HKEY_CURRENT_USER, keyPath_.c_str());
        }
    }

    const char* Name() const override { return "win32"; }
    bool IsWin32() const override { return true; }
    bool Ready(std::string* why) const override {
        *why = why_;
        return ready_;
    }
    ShellServices& Shell() override { return shell_; }
    RegistryStore& Registry() override { return registry_; }
    const std::string& Root() const override { return root_; }
    const std::string& KeyPath() const override { return keyPath_; }

    bool MakeFolder(const std::string& path) override {
        // Each missing folder on the way, as the hosted bench makes them.
        for (std::size_t at = path.find('\\', 3); at != std::string::npos;
             at = path.find('\\', at + 1)) {
            _mkdir(path.substr(0, at).c_str());
        }
        return _mkdir(path.c_str()) == 0;
    }
    bool MakeFile(const std::string& path, const std::string& bytes) override {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }
    bool ReadFile(const std::string& path, std::string* bytes) override {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return false;
        }
        bytes->clear();
        char block[4096];
        std::size_t got = 0;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            bytes->append(block, got);
        }
        std::fclose(file);
        return true;
    }
    // Only the name as spelt: the search itself would also take another
    // case or the short form.
    bool Exists(const std::string& path) override {
        w32::FindData data{};
        const w32::Handle found = w32::FindFirstFileA(path.c_str(), &data);
        if (found == w32::kInvalidHandle) {
            return false;
        }
        w32::FindClose(found);
        return path.substr(path.find_last_of('\\') + 1) == data.fileName;
    }
    bool SetCurrentFolder(const std::string& path) override { return _chdir(path.c_str()) == 0; }

private:
    std::string why_;
    bool ready_ = false;
    std::string savedFolder_;
    Win32Shell shell_;
    Win32Registry registry_;
    std::string root_;
    std::string keyPath_;
};

}  // namespace

std::unique_ptr<PlatformBench> MakePlatformBench() {
    return std::make_unique<Win32Bench>();
}
