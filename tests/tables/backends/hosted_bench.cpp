// The hosted layer as a platform bench: a prefix of its own for each test in
// a temporary folder, the SQLite registry in it, and the shell over its
// drives with a scripted user interface that answers every prompt with its
// safe answer. Paths of drive C are host paths under drive_c with "\" made
// "/" and every byte kept, as the layer keeps them.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/prefix.h"
#include "platform/hosted/sqlite_hive.h"
#include "tests/support/scripted_ui.h"
#include "tests/tables/platform_bench.h"

namespace {

class HostedBench : public PlatformBench {
public:
    // ignored_ is declared before savedFolder_, so it exists when this initializer uses it.
    // savedFolder_ is where the destructor returns.
    HostedBench() : savedFolder_(std::filesystem::current_path(ignored_)) {
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "quilmera-table-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            why_ = "no temporary folder";
            return;
        }
        scratch_ = pattern;
        // Each early return leaves ready_ false, and Ready hands why_ to the test.
        if (!OpenPrefixAt(scratch_ + "/prefix", &prefix_, &why_)) {
            return;
        }
        SqliteHiveOptions options;
        options.codePage = CodePage(1252);  // the rows' names, as the shell's paths
        registry_ = OpenSqliteRegistry(prefix_.registryFile, &why_, options);
        if (registry_->OpenStatus() != ERROR_SUCCESS) {
            return;
        }
        shell_ =
            std::make_unique<HostedShell>(prefix_, ui_, CodePage(1252), "/usr/local/bin/Quilmera");
        root_ = "C:\\qt";
        keyPath_ = "Software\\QuilmeraTables\\qt";
        HKEY key = nullptr;
        // The folder and key are made through the bench's own calls, so they land where the rows
        // look for them. C:\qt is drive_c/qt on the host.
        if (!MakeFolder(root_) ||
            registry_->RegCreateKeyExA(HKEY_CURRENT_USER, keyPath_.c_str(), 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            why_ = "cannot make the test's folder or key";
            return;
        }
        // Only the key's existence is needed, so the handle is closed at once.
        registry_->RegCloseKey(key);
        ready_ = true;
    }
    ~HostedBench() override {
        // The shell and registry are released before their files are removed. The working folder
        // is restored before removal, since a row may have moved it into the scratch folder.
        shell_.reset();
        registry_.reset();
        std::filesystem::current_path(savedFolder_, ignored_);
        if (!scratch_.empty()) {
            // A row may leave a folder without write permission behind.
            for (auto it = std::filesystem::recursive_directory_iterator(scratch_, ignored_);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored_)) {
                // Symlinks are skipped so that chmod does not follow one to a folder outside
                // scratch_. Mode 0700 lets remove_all delete what each folder holds.
                if (it->is_directory(ignored_) && !it->is_symlink(ignored_)) {
                    chmod(it->path().c_str(), 0700);
                }
            }
            std::filesystem::remove_all(scratch_, ignored_);
        }
    }

    const char* Name() const override { return "hosted"; }
    bool IsWin32() const override { return false; }
    bool Ready(std::string* why) const override {
        *why = why_;
        return ready_;
    }
    ShellServices& Shell() override { return *shell_; }
    RegistryStore& Registry() override { return *registry_; }
    const std::string& Root() const override { return root_; }
    const std::string& KeyPath() const override { return keyPath_; }

    bool MakeFolder(const std::string& path) override {
        std::string host;
        return Host(path, &host) && std::filesystem::create_directories(host, ignored_);
    }
    bool MakeFile(const std::string& path, const std::string& bytes) override {
        std::string host;
        if (!Host(path, &host)) {
            return false;
        }
        // An existing file is truncated, so none of its old bytes outlast a shorter write. The
        // result is the stream's state after the write.
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
    bool ReadFile(const std::string& path, std::string* bytes) override {
        std::string host;
        if (!Host(path, &host)) {
            return false;
        }
        std::ifstream in(host, std::ios::binary);
        if (!in) {
            return false;
        }
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    bool Exists(const std::string& path) override {
        std::string host;
        struct stat info {};
        // lstat is used, so a symlink counts as present even when its target is missing.
        return Host(path, &host) && lstat(host.c_str(), &info) == 0;
    }
    bool SetCurrentFolder(const std::string& path) override {
        std::string host;
        return Host(path, &host) && chdir(host.c_str()) == 0;
    }

    // The shell probe, told where to write by the environment.
    bool MakeStandIn(const std::string& path) override {
        std::string host;
        if (!Host(path, &host) ||
            !std::filesystem::copy_file(QUILMERA_SHELL_PROBE, host,
                                        std::filesystem::copy_options::overwrite_existing,
                                        ignored_) ||
            chmod(host.c_str(), 0755) != 0) {
            return false;
        }
        // An old record is removed first, so WaitForStandIn waits for this launch's record. The
        // variable is set in this process so that programs started from it inherit it.
        std::filesystem::remove(Record(), ignored_);
        return setenv("QUILMERA_PROBE_OUT", Record().c_str(), 1) == 0;
    }
    bool WaitForStandIn(const std::string& /*path*/, int seconds, Started* started) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // Polls every 5 ms until the record appears or the given seconds pass.
        while (!std::filesystem::exists(Record(), ignored_)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(Record());
        *started = Started{};
        // Each line is key=value. cwd becomes the folder and each arg is appended in order, both
        // turned back into Windows paths. Other keys are ignored.
        for (std::string line; std::getline(in, line);) {
            const std::size_t eq = line.find('=');
            const std::string key = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
            if (key == "cwd") {
                started->folder = Windows(value);
            } else if (key == "arg") {
                started->args.push_back(Windows(value));
            }
        }
        // The record is removed after reading, so the next wait sees only a new launch.
        std::filesystem::remove(Record(), ignored_);
        return true;
    }

private:
    // "C:\a\b" as drive_c/a/b; nothing else is a path of the bench.
    bool Host(const std::string& path, std::string* host) const {
        // Drive C is accepted in either case. "C:\a\b" becomes driveC followed by "/a/b", "C:"
        // alone becomes driveC itself, and every other byte is copied as it is.
        if (path.size() < 2 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':') {
            return false;
        }
        *host = prefix_.driveC;
        for (std::size_t i = 2; i < path.size(); ++i) {
            host->push_back(path[i] == '\\' ? '/' : path[i]);
        }
        return true;
    }

    // A host path under drive C, as the Windows path it is; anything else as it is.
    std::string Windows(const std::string& host) const {
        std::error_code error;
        // drive_c is resolved so that a host path given in resolved form still matches. When it
        // cannot be resolved, driveC is empty and the host path comes back unchanged.
        const std::string driveC = std::filesystem::canonical(prefix_.driveC, error).string();
        // After the prefix, the next character must be '/', so a sibling such as ".../drive_cx" is
        // not taken for drive C.
        if (driveC.empty() || host.compare(0, driveC.size(), driveC) != 0 ||
            (host.size() > driveC.size() && host[driveC.size()] != '/')) {
            return host;
        }
        std::string windows = "C:";
        for (std::size_t i = driveC.size(); i < host.size(); ++i) {
            windows.push_back(host[i] == '/' ? '\\' : host[i]);
        }
        // drive_c itself gives "C:", which is returned as the root "C:\". ".../drive_c/a/b" gives
        // "C:\a\b".
        return windows.size() == 2 ? "C:\\" : windows;
    }
    std::string Record() const { return scratch_ + "/started"; }

    std::error_code ignored_;
    std::filesystem::path savedFolder_;
    std::string scratch_;
    std::string why_;
    bool ready_ = false;
    Prefix prefix_;
    ScriptedUi ui_;
    std::unique_ptr<SqliteRegistry> registry_;
    std::unique_ptr<HostedShell> shell_;
    std::string root_;
    std::string keyPath_;
};

}  // namespace

std::unique_ptr<PlatformBench> MakePlatformBench() {
    // Each call builds and sets up a new bench. A bench whose setup failed is still returned, and
    // it reports the failure through Ready.
    return std::make_unique<HostedBench>();
}
