// Writers killed at random moments, in single writes and in batches: what
// they committed is there whole, what they had not is absent, and the file
// stays sound and usable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/sqlite_hive.h"
#include "tests/registry/hive_probes.h"
#include "tests/registry/temp_folder.h"

namespace {

constexpr const char* kBatchKey = "Software\\Kill\\Batch";
constexpr int kBatchValues = 40;
constexpr std::size_t kBatchBytes = 2048;
constexpr std::size_t kSingleBytes = 64 * 1024;

// Every fourth batch is written and then undone: it must never be seen.
bool RolledBack(DWORD generation) {
    return generation % 4 == 3;
}

BYTE Fill(DWORD generation) {
    return static_cast<BYTE>(generation % 251);
}

std::string GenerationKey(DWORD generation) {
    return std::string(kBatchKey) + "\\G" + std::to_string(generation);
}

std::string ValueName(int i) {
    return "V" + std::to_string(i);
}

// The generation of the last committed batch, 0 before the first.
DWORD StoredGeneration(RegistryStore& reg) {
    std::vector<BYTE> data;
    DWORD generation = 0;
    if (ReadValue(reg, HKEY_CURRENT_USER, kBatchKey, ValueName(0).c_str(), &data) ==
            ERROR_SUCCESS &&
        data.size() == sizeof generation) {
        std::memcpy(&generation, data.data(), sizeof generation);
    }
    return generation;
}

// One batch: the generation in every value of the batch key, and a new key
// of its own full of its fill byte.
bool WriteBatch(SqliteRegistry& registry, DWORD generation) {
    SqliteHive* hive = registry.Hive();
    if (hive->BeginBatch() != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    HKEY key = nullptr;
    ok = registry.RegCreateKeyA(HKEY_CURRENT_USER, kBatchKey, &key) == ERROR_SUCCESS;
    for (int i = 0; ok && i < kBatchValues; ++i) {
        ok = registry.RegSetValueExA(key, ValueName(i).c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&generation),
                                     sizeof generation) == ERROR_SUCCESS;
    }
    registry.RegCloseKey(key);
    const std::vector<BYTE> bytes(kBatchBytes, Fill(generation));
    ok = ok && registry.RegCreateKeyA(HKEY_CURRENT_USER, GenerationKey(generation).c_str(), &key) ==
                   ERROR_SUCCESS;
    for (int i = 0; ok && i < kBatchValues; ++i) {
        ok = registry.RegSetValueExA(key, ValueName(i).c_str(), 0, REG_BINARY, bytes.data(),
                                     kBatchBytes) == ERROR_SUCCESS;
    }
    registry.RegCloseKey(key);
    return hive->EndBatch(ok && !RolledBack(generation)) == ERROR_SUCCESS && ok;
}

// The writer: batches with single writes between them, forever. Reports each
// generation it committed on report once the commit has returned.
int Writer(const std::string& file, int report) {
    std::string error;
    auto registry = OpenSqliteRegistry(file, &error);
    if (registry->OpenStatus() != ERROR_SUCCESS) {
        return 10;
    }
    std::vector<BYTE> single(kSingleBytes);
    for (DWORD generation = StoredGeneration(*registry) + 1;; ++generation) {
        if (!WriteBatch(*registry, generation)) {
            return 11;
        }
        if (!RolledBack(generation) &&
            ::write(report, &generation, sizeof generation) != sizeof generation) {
            return 12;
        }
        std::fill(single.begin(), single.end(), Fill(generation));
        HKEY key = nullptr;
        if (registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kill", &key) != ERROR_SUCCESS ||
            registry->RegSetValueExA(key, "Single", 0, REG_BINARY, single.data(), kSingleBytes) !=
                ERROR_SUCCESS) {
            return 13;
        }
        registry->RegCloseKey(key);
    }
}

// Checks what a killed writer left; returns the stored generation.
DWORD CheckStore(SqliteRegistry& registry, DWORD reported) {
    // The batch key holds one generation throughout: no batch half applied.
    const DWORD generation = StoredGeneration(registry);
    for (int i = 0; i < kBatchValues; ++i) {
        std::vector<BYTE> data;
        EXPECT_EQ(ReadValue(registry, HKEY_CURRENT_USER, kBatchKey, ValueName(i).c_str(), &data),
                  generation == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
        if (generation != 0) {
            EXPECT_EQ(data.size(), sizeof(DWORD));
            EXPECT_EQ(std::memcmp(data.data(), &generation, sizeof generation), 0)
                << ValueName(i) << " is from another batch";
        }
    }
    // Every batch reported committed is there; at most the one in flight
    // beyond it, whose commit may have landed before its report.
    EXPECT_GE(generation, reported);
    EXPECT_FALSE(RolledBack(generation));
    EXPECT_LE(generation, reported + 2) << "more than the batch in flight";

    // Each committed batch's own key is whole; undone and unfinished ones
    // left nothing.
    for (DWORD g = 1; g <= generation + 2; ++g) {
        const bool committed = g <= generation && !RolledBack(g);
        HKEY key = nullptr;
        const LONG opened =
            registry.RegOpenKeyExA(HKEY_CURRENT_USER, GenerationKey(g).c_str(), 0, KEY_READ, &key);
        EXPECT_EQ(opened, committed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND) << "G" << g;
        if (opened != ERROR_SUCCESS) {
            continue;
        }
        for (int i = 0; i < kBatchValues; ++i) {
            std::vector<BYTE> data(kBatchBytes + 1);
            DWORD size = static_cast<DWORD>(data.size());
            EXPECT_EQ(registry.RegQueryValueExA(key, ValueName(i).c_str(), nullptr, nullptr,
                                                data.data(), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(size, kBatchBytes);
            EXPECT_EQ(std::count(data.begin(), data.begin() + size, Fill(g)),
                      static_cast<long>(kBatchBytes))
                << "G" << g << " " << ValueName(i) << " is torn";
        }
        registry.RegCloseKey(key);
    }

    // The single value is whole, whichever write it is from.
    std::vector<BYTE> single;
    if (ReadValue(registry, HKEY_CURRENT_USER, "Software\\Kill", "Single", &single) ==
        ERROR_SUCCESS) {
        EXPECT_EQ(single.size(), kSingleBytes);
        EXPECT_EQ(std::count(single.begin(), single.end(), single[0]),
                  static_cast<long>(single.size()))
            << "a torn single value";
    }
    return generation;
}

TEST(SqliteHiveKilled, CommittedBatchesAreWholeTheRestAbsentAndTheStoreUsable) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 20000);  // microseconds
    DWORD reached = 0;
    for (int round = 0; round < 8; ++round) {
        const int delay = moment(random);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round
                                        << ", killed after " << delay << " us");
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(report[0]);
            ::_exit(Writer(file, report[1]));
        }
        ::close(report[1]);
        // The kill comes a random while after the round's first commit, so
        // every round writes something and may stop anywhere after that.
        DWORD reported = 0;
        ASSERT_EQ(::read(report[0], &reported, sizeof reported),
                  static_cast<ssize_t>(sizeof reported))
            << "the writer failed before its first commit";
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself with " << WEXITSTATUS(status);
        DWORD next = 0;
        while (::read(report[0], &next, sizeof next) == static_cast<ssize_t>(sizeof next)) {
            reported = next;
        }
        ::close(report[0]);

        ASSERT_EQ(AskSqlite(file, "PRAGMA integrity_check"), "ok");
        std::string error;
        auto registry = OpenSqliteRegistry(file, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        const DWORD generation = CheckStore(*registry, reported);
        EXPECT_GT(generation, reached) << "the round committed nothing";
        reached = generation;

        // Still usable: a write after the kill lands and reads back.
        HKEY key = nullptr;
        ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kill\\After", &key),
                  ERROR_SUCCESS);
        const std::string text = "round " + std::to_string(round);
        EXPECT_EQ(registry->RegSetValueExA(key, "Note", 0, REG_SZ,
                                           reinterpret_cast<const BYTE*>(text.c_str()),
                                           static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
        registry->RegCloseKey(key);
        std::vector<BYTE> data;
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Kill\\After", "Note", &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.end()), text + '\0');
    }
}

}  // namespace
