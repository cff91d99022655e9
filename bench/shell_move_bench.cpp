// The shell's move (SHFileOperationA, FO_MOVE) of one large file across file
// systems, from a tmpfs into a prefix on disk and back, and within one file
// system. bench/move_bench.sh runs it beside coreutils mv on the same files.
//
// Environment: QUILMERA_BENCH_TMPFS (default /dev/shm), QUILMERA_BENCH_DISK
// (a folder on disk, default the working folder), QUILMERA_BENCH_BYTES
// (default 1 GiB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosted/hosted_shell.h"
#include "platform/hosted/prefix.h"
#include "platform/user_interface.h"

namespace {

// An unset variable and one set to the empty string both count as absent and give the fallback, so
// QUILMERA_BENCH_TMPFS="" still means /dev/shm.
std::string Setting(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : fallback;
}

// Read as a base-10 count with strtoull: "1073741824" is 1 GiB, and text that does not start with
// digits reads as 0, which makes WriteFile produce an empty file.
std::uint64_t Bytes() {
    return std::strtoull(Setting("QUILMERA_BENCH_BYTES", "1073741824").c_str(), nullptr, 10);
}

// Answers nothing and shows nothing: the moves here ask no questions.
class SilentUi : public UserInterface {
public:
    // Each message is printed to stderr and answered No, so a question the shell raises during a
    // move is declined at once instead of waiting on a person.
    int MessageBoxA(HWND, const char* text, const char*, UINT) override {
        std::fprintf(stderr, "move: %s\n", text);
        return IDNO;
    }
    HWND GetActiveWindow() override { return nullptr; }
    bool BrowseForFolder(HWND, const std::string&, const std::string&, std::string&) override {
        return false;
    }
    int RunDialog(HWND, const DialogTemplate&, DialogProcedure&) override { return -1; }
    // No progress display is handed back, so nothing is drawn while the move runs.
    std::unique_ptr<ProgressDisplay> BeginProgress(const std::string&, const std::string&,
                                                   const std::string&) override {
        return nullptr;
    }
};

bool WriteFile(const std::string& path, std::uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // One 8 MiB block, filled once with the low byte of i*131 and written over and over, supplies
    // the file's contents.
    std::vector<char> block(std::size_t{8} << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(i * 131);
    }
    bool ok = true;
    // Each pass writes the smaller of a block and what remains: 10 MiB is 8 MiB then 2 MiB, and 1
    // GiB is 128 full blocks. A short write ends the loop with false.
    for (std::uint64_t done = 0; ok && done < size;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        ok = write(fd, block.data(), n) == static_cast<ssize_t>(n);
        done += n;
    }
    // A failing close also fails the write, even when every write call succeeded.
    return close(fd) == 0 && ok;
}

// A temporary prefix in the disk folder and a file folder on the tmpfs.
struct Setup {
    std::string diskRoot;
    std::string tmpfsFolder;
    Prefix prefix;
    SilentUi ui;
    std::unique_ptr<HostedShell> shell;

    bool Make(std::string* error) {
        const std::string disk =
            std::filesystem::absolute(Setting("QUILMERA_BENCH_DISK", ".")).string();
        std::string pattern = disk + "/quilmera-move-bench-XXXXXX";
        std::string shm =
            Setting("QUILMERA_BENCH_TMPFS", "/dev/shm") + "/quilmera-move-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || mkdtemp(shm.data()) == nullptr) {
            *error = "cannot make the bench folders";
            return false;
        }
        // The folders are recorded only once both exist, and the destructor removes only the ones
        // recorded.
        diskRoot = pattern;
        tmpfsFolder = shm;
        if (!OpenPrefixAt(diskRoot + "/prefix", &prefix, error)) {
            return false;
        }
        // The Download folder under drive C is where the disk end of each move lies.
        std::filesystem::create_directories(prefix.driveC + "/Download");
        shell = std::make_unique<HostedShell>(prefix, ui, CodePage(1252), "/proc/self/exe");
        return true;
    }
    ~Setup() {
        std::error_code ignored;
        if (!diskRoot.empty()) {
            std::filesystem::remove_all(diskRoot, ignored);
        }
        if (!tmpfsFolder.empty()) {
            std::filesystem::remove_all(tmpfsFolder, ignored);
        }
    }

    // Both paths go to the shell in its Windows form, each with an added '\0' so that c_str() ends
    // it with two, one entry per list. The result is the shell's code when nonzero, -1 when it
    // returned 0 but set fAnyOperationsAborted, and 0 otherwise.
    int Move(const std::string& fromHost, const std::string& toHost) {
        const std::string from = shell->HostToWindowsPath(fromHost) + '\0';
        const std::string to = shell->HostToWindowsPath(toHost) + '\0';
        SHFILEOPSTRUCTA op{};
        op.wFunc = FO_MOVE;
        op.pFrom = from.c_str();
        op.pTo = to.c_str();
        const int result = shell->SHFileOperationA(&op);
        return result != 0 || op.fAnyOperationsAborted ? (result != 0 ? result : -1) : 0;
    }
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One iteration: a fresh file where the move starts, everything flushed,
// then the timed move.
void MoveBench(benchmark::State& state, bool toDisk) {
    // Each run builds its own folders and prefix, and the destructor removes them on every return
    // path.
    Setup setup;
    std::string error;
    if (!setup.Make(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::uint64_t size = Bytes();
    const std::string onTmpfs = setup.tmpfsFolder + "/archive.tmp";
    const std::string onDisk = setup.prefix.driveC + "/Download/archive.zip";
    const std::string& from = toDisk ? onTmpfs : onDisk;
    const std::string& to = toDisk ? onDisk : onTmpfs;
    for (auto _ : state) {
        // Removing the destination first means the move never finds the file already there, and
        // sync() flushes the fresh file so its write-back is not timed as part of the move.
        unlink(to.c_str());
        if (!WriteFile(from, size)) {
            state.SkipWithError("cannot write the file to move");
            return;
        }
        sync();
        const auto start = std::chrono::steady_clock::now();
        const int result = setup.Move(from, to);
        // Only the move itself is timed; with UseManualTime this figure is what gets reported, not
        // the time of the whole loop.
        state.SetIterationTime(Seconds(start));
        if (result != 0) {
            state.SkipWithError(("the move failed with " + std::to_string(result)).c_str());
            return;
        }
    }
    // With Iterations(1) and the default size this reports 1 GiB processed.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_MoveTmpfsToDisk(benchmark::State& state) {
    MoveBench(state, true);
}
void BM_MoveDiskToTmpfs(benchmark::State& state) {
    MoveBench(state, false);
}

// Within one file system the move is a rename, whatever the size.
void BM_MoveSameFileSystem(benchmark::State& state) {
    Setup setup;
    std::string error;
    if (!setup.Make(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string a = setup.prefix.driveC + "/Download/a.zip";
    const std::string b = setup.prefix.driveC + "/b.zip";
    if (!WriteFile(a, Bytes())) {
        state.SkipWithError("cannot write the file to move");
        return;
    }
    // The file goes from a to b and back on alternate iterations, so after the 1000 registered
    // iterations it is back at a.
    bool forth = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int result = forth ? setup.Move(a, b) : setup.Move(b, a);
        state.SetIterationTime(Seconds(start));
        if (result != 0) {
            state.SkipWithError("the move failed");
            return;
        }
        forth = !forth;
    }
}

// Each move across file systems runs once, since every iteration writes a whole file, while the
// rename within one file system runs 1000 times and is reported in microseconds.
BENCHMARK(BM_MoveTmpfsToDisk)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveDiskToTmpfs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveSameFileSystem)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmark library supplies main, which parses its flags and runs the three benchmarks
// registered above.
BENCHMARK_MAIN();
