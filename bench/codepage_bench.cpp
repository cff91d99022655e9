// The first open of a registry under a code page it has not been used in:
// it makes the folded form of every name for that code page (once; they are
// kept). Times that open on a registry of 100,000 keys and 100,000 values,
// the opens after it as the locale goes back and forth, and the longest any
// write of another program had to wait meanwhile (it writes without a pause
// all through the first open).
//   build/bench/codepage_bench [KEYS]      default 100000
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/hosted/sqlite_hive.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

SqliteHiveOptions In(UINT codePage) {
    SqliteHiveOptions options;
    options.codePage = CodePage(codePage);
    return options;
}

bool MakeHive(const std::string& file, int keys) {
    std::string error;
    auto registry = OpenSqliteRegistry(file, &error, In(CP_UTF8));
    SqliteHive* hive = registry->Hive();
    if (hive == nullptr || hive->BeginBatch() != ERROR_SUCCESS) {
        std::fprintf(stderr, "codepage_bench: %s\n", error.c_str());
        return false;
    }
    bool ok = true;
    for (int k = 0; ok && k < keys; ++k) {
        char path[96];
        // Names with letters beyond A-Z, which the code pages fold apart.
        std::snprintf(path, sizeof path, "Software\\Bench\\K\xC3\x84%03d\\S\xC3\xA4%03d", k / 100,
                      k % 100);
        HKEY key = nullptr;
        ok = registry->RegCreateKeyA(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS &&
             registry->RegSetValueExA(key, "Gr\xC3\xB6\xC3\x9F" "e", 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>("C:\\Archives"), 12) ==
                 ERROR_SUCCESS;
        registry->RegCloseKey(key);
    }
    return hive->EndBatch(ok) == ERROR_SUCCESS && ok;
}

double TimeOpen(const std::string& file, UINT codePage) {
    std::string error;
    const Clock::time_point start = Clock::now();
    auto registry = OpenSqliteRegistry(file, &error, In(codePage));
    const double ms = Milliseconds(Clock::now() - start);
    if (registry->OpenStatus() != ERROR_SUCCESS) {
        std::fprintf(stderr, "codepage_bench: %s\n", error.c_str());
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int keys = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string folder = (std::filesystem::temp_directory_path() / "quilmera-cp-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("codepage_bench");
        return 1;
    }
    const std::string file = folder + "/registry.db";
    std::printf("Making a registry of %d keys and %d values under UTF-8...\n", keys, keys);
    if (!MakeHive(file, keys)) {
        return 1;
    }

    // Another program writing all along the first open under 1252.
    std::atomic<bool> stop{false};
    double longestWait = 0;
    int writes = 0;
    std::thread writer([&] {
        std::string error;
        auto registry = OpenSqliteRegistry(file, &error, In(CP_UTF8));
        HKEY key = nullptr;
        registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Writer", &key);
        while (!stop) {
            const Clock::time_point start = Clock::now();
            const std::string text = std::to_string(writes);
            registry->RegSetValueExA(key, "n", 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1));
            longestWait = std::max(longestWait, Milliseconds(Clock::now() - start));
            ++writes;
        }
        registry->RegCloseKey(key);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double first = TimeOpen(file, 1252);
    stop = true;
    writer.join();
    std::printf("first open under 1252:          %8.1f ms (another program's writes: %d, the "
                "longest took %.1f ms)\n",
                first, writes, longestWait);
    // Whatever the writer kept it from making is made now.
    std::printf("second open under 1252:         %8.1f ms\n", TimeOpen(file, 1252));
    std::printf("open under UTF-8 again:         %8.1f ms\n", TimeOpen(file, CP_UTF8));
    std::printf("open under 1252 again:          %8.1f ms\n", TimeOpen(file, 1252));
    std::filesystem::remove_all(folder);
    return 0;
}
