// Registry calls through the handle layer on a hive file of 100,000 values:
// 1,000 keys under HKEY_CURRENT_USER\Software\Bench of 100 values each, plus
// Navigator's keys with Quilmera registered as its archive viewer. The file is
// built once per run in a temporary folder.
//
//   registry_bench [benchmark flags]     times open, query and set
//   registry_bench --make-hive FILE      only builds the hive in FILE
//                                        (bench/uninstall_bench.sh uses it)
//   registry_bench --set-values FILE     sets in FILE, in one transaction, the
//                                        values bench/import_bench.sh imports
//                                        (1,000 keys of 1,000), each by
//                                        RegSetValueExA: the import's yardstick
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "navigator/viewer_keys.h"
#include "platform/hosted/sqlite_hive.h"

namespace {

constexpr int kKeys = 1000;
constexpr int kValuesPerKey = 100;

std::string KeyPath(int key) {
    char path[64];
    std::snprintf(path, sizeof path, "Software\\Bench\\K%04d", key);
    return path;
}

std::string ValueName(int value) {
    char name[32];
    std::snprintf(name, sizeof name, "Value%02d", value);
    return name;
}

LONG SetText(RegistryStore& registry, HKEY key, const char* name, const std::string& text) {
    return registry.RegSetValueExA(key, name, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
}

// Navigator's Viewers key as a user's would look after setup: a numbered list
// of 60 types with ours among them, and our program as the viewer of each of
// ours.
bool AddNavigator(RegistryStore& registry) {
    HKEY viewers = nullptr;
    if (registry.RegCreateKeyA(HKEY_CURRENT_USER, kViewersKey, &viewers) != ERROR_SUCCESS) {
        return false;
    }
    const std::string program = "Z:\\usr\\local\\bin\\Quilmera";
    bool ok = true;
    for (const char* type : ViewerTypeList) {
        ok = ok && SetText(registry, viewers, type, program) == ERROR_SUCCESS;
    }
    ok = ok && SetText(registry, viewers, OwnViewerType, program) == ERROR_SUCCESS;
    std::vector<std::string> types;
    for (int i = 0; i < 56; ++i) {
        types.push_back("application/x-other-" + std::to_string(i));
    }
    // Ours in the middle and at the end, so that the list is renumbered.
    types.insert(types.begin() + 10, ExtraTypeList[0]);
    types.insert(types.begin() + 30, ExtraTypeList[1]);
    types.insert(types.begin() + 45, ExtraTypeList[2]);
    types.push_back(OwnViewerType);
    for (std::size_t i = 0; ok && i < types.size(); ++i) {
        ok = SetText(registry, viewers, ("TYPE" + std::to_string(i)).c_str(), types[i]) ==
             ERROR_SUCCESS;
    }
    registry.RegCloseKey(viewers);
    HKEY suffixes = nullptr;
    ok = ok && registry.RegCreateKeyA(HKEY_CURRENT_USER, kSuffixesKey, &suffixes) == ERROR_SUCCESS;
    ok = ok && SetText(registry, suffixes, OwnViewerType, OwnTypeSuffixes) == ERROR_SUCCESS;
    registry.RegCloseKey(suffixes);
    return ok;
}

bool MakeHive(const std::string& file, std::string* error) {
    auto registry = OpenSqliteRegistry(file, error);
    SqliteHive* hive = registry->Hive();
    if (hive == nullptr || hive->BeginBatch() != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (int k = 0; ok && k < kKeys; ++k) {
        HKEY key = nullptr;
        ok = registry->RegCreateKeyA(HKEY_CURRENT_USER, KeyPath(k).c_str(), &key) == ERROR_SUCCESS;
        for (int v = 0; ok && v < kValuesPerKey; ++v) {
            char text[64];
            std::snprintf(text, sizeof text, "C:\\Archives\\Folder%04d\\File%02d.zip", k, v);
            ok = SetText(*registry, key, ValueName(v).c_str(), text) == ERROR_SUCCESS;
        }
        registry->RegCloseKey(key);
    }
    ok = ok && AddNavigator(*registry);
    if (hive->EndBatch(ok) != ERROR_SUCCESS || !ok) {
        *error = "cannot write the hive: " + hive->LastError();
        return false;
    }
    return true;
}

// The hive of this run, in a temporary folder removed at the end.
struct Hive {
    std::string folder;
    std::string file;
    std::unique_ptr<SqliteRegistry> registry;
};
Hive* theHive = nullptr;

void BM_RegOpenKeyExA(benchmark::State& state) {
    RegistryStore& registry = *theHive->registry;
    std::vector<std::string> paths;
    for (int k = 0; k < kKeys; k += 7) {
        paths.push_back(KeyPath(k));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        HKEY key = nullptr;
        const LONG status =
            registry.RegOpenKeyExA(HKEY_CURRENT_USER, paths[i].c_str(), 0, KEY_READ, &key);
        if (status != ERROR_SUCCESS) {
            state.SkipWithError("open failed");
            break;
        }
        registry.RegCloseKey(key);
        i = (i + 1) % paths.size();
    }
}
BENCHMARK(BM_RegOpenKeyExA);

// A query on an open key into a 256-byte buffer, as the program reads.
void BM_RegQueryValueExA(benchmark::State& state) {
    RegistryStore& registry = *theHive->registry;
    HKEY key = nullptr;
    registry.RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(kKeys / 2).c_str(), 0, KEY_READ, &key);
    std::vector<std::string> names;
    for (int v = 0; v < kValuesPerKey; ++v) {
        names.push_back(ValueName(v));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        BYTE data[256];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (registry.RegQueryValueExA(key, names[i].c_str(), nullptr, &type, data, &size) !=
            ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(data);
        i = (i + 1) % names.size();
    }
    registry.RegCloseKey(key);
}
BENCHMARK(BM_RegQueryValueExA);

// Open, query, close: what reading a setting costs.
void BM_OpenQueryClose(benchmark::State& state) {
    RegistryStore& registry = *theHive->registry;
    std::size_t i = 0;
    for (auto _ : state) {
        HKEY key = nullptr;
        BYTE data[256];
        DWORD size = sizeof data;
        const int k = static_cast<int>((i * 7) % kKeys);
        if (registry.RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(k).c_str(), 0, KEY_READ, &key) !=
                ERROR_SUCCESS ||
            registry.RegQueryValueExA(key, ValueName(static_cast<int>(i % kValuesPerKey)).c_str(),
                                      nullptr, nullptr, data, &size) != ERROR_SUCCESS) {
            state.SkipWithError("read failed");
            break;
        }
        registry.RegCloseKey(key);
        ++i;
    }
}
BENCHMARK(BM_OpenQueryClose);

// Each set is a transaction of its own, as every write outside a batch is.
void BM_RegSetValueExA(benchmark::State& state) {
    RegistryStore& registry = *theHive->registry;
    HKEY key = nullptr;
    registry.RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(kKeys / 3).c_str(), 0, KEY_WRITE, &key);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string text = "D:\\Saved\\Archives\\" + std::to_string(i);
        if (SetText(registry, key, ValueName(static_cast<int>(i % kValuesPerKey)).c_str(), text) !=
            ERROR_SUCCESS) {
            state.SkipWithError("set failed");
            break;
        }
        ++i;
    }
    registry.RegCloseKey(key);
}
BENCHMARK(BM_RegSetValueExA);

}  // namespace

// What bench/import_bench.sh writes as a registry file, set by the calls.
bool SetValues(const std::string& file, std::string* error) {
    auto registry = OpenSqliteRegistry(file, error);
    if (registry->OpenStatus() != ERROR_SUCCESS ||
        registry->Hive()->BeginBatch() != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (int k = 0; ok && k < 1000; ++k) {
        char path[64];
        std::snprintf(path, sizeof path, "Software\\Import\\Key%04d", k);
        HKEY key = nullptr;
        ok = registry->RegCreateKeyA(HKEY_CURRENT_USER, path, &key) == ERROR_SUCCESS;
        for (int v = 0; ok && v < 1000; ++v) {
            char name[32];
            char text[64];
            std::snprintf(name, sizeof name, "Value%06d", k * 1000 + v);
            std::snprintf(text, sizeof text, "C:\\Data\\Archive %06d bench.zip", k * 1000 + v);
            ok = SetText(*registry, key, name, text) == ERROR_SUCCESS;
        }
        registry->RegCloseKey(key);
    }
    ok = registry->Hive()->EndBatch(ok) == ERROR_SUCCESS && ok;
    if (!ok) {
        *error = "cannot set the values in " + file;
    }
    return ok;
}

int main(int argc, char** argv) {
    std::string error;
    if (argc == 3 && std::strcmp(argv[1], "--set-values") == 0) {
        if (!SetValues(argv[2], &error)) {
            std::fprintf(stderr, "registry_bench: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-hive") == 0) {
        if (!MakeHive(argv[2], &error)) {
            std::fprintf(stderr, "registry_bench: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quilmera-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("registry_bench: temporary folder");
        return 1;
    }
    Hive hive{pattern, pattern + "/registry.db", nullptr};
    int status = 1;
    if (MakeHive(hive.file, &error)) {
        hive.registry = OpenSqliteRegistry(hive.file, &error);
        if (hive.registry->OpenStatus() == ERROR_SUCCESS) {
            theHive = &hive;
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        }
    }
    if (status != 0) {
        std::fprintf(stderr, "registry_bench: %s\n", error.c_str());
    }
    hive.registry.reset();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(hive.folder, ignored);
    return status;
}
