// A registry another program keeps locked is said to be busy, after a wait
// that is told, never damaged; a registry with damaged pages says so, naming
// the file, at whichever call meets them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hosted/sqlite_hive.h"
#include "tests/registry/temp_folder.h"

namespace {

using KeyId = RegistryHive::KeyId;

struct Notice {
    SqliteHiveNotice kind;
    std::string text;
};

// Short waits: the product's wait is long enough for instances to queue.
SqliteHiveOptions ShortWait(std::vector<Notice>* notices) {
    SqliteHiveOptions options;
    options.busyWait = std::chrono::milliseconds(300);
    options.noteAfter = std::chrono::milliseconds(50);
    options.notice = [notices](SqliteHiveNotice kind, const std::string& text) {
        notices->push_back({kind, text});
    };
    return options;
}

// Another program's connection to the same file.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
    ~OtherProgram() { sqlite3_close(db_); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    int Run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

class BusyHive : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto hive = SqliteHive::Open(file_, &error);
        ASSERT_NE(hive, nullptr) << error;
        KeyId root = 0;
        KeyId key = 0;
        bool created = false;
        ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
        ASSERT_EQ(hive->CreatePath(root, {"Software", "Test"}, &key, &created), ERROR_SUCCESS);
        const BYTE one[] = {'1', 0};
        ASSERT_EQ(hive->SetValue(key, "V", REG_SZ, one), ERROR_SUCCESS);
    }

    const TempFolder temp_;
    const std::string file_ = temp_ / "registry.db";
};

// A write lock held by another program: reads go on (WAL), a write waits,
// tells once that it waits, then fails as busy and leaves the value alone.
TEST_F(BusyHive, AWriteLockMakesWritesBusyNotDamaged) {
    OtherProgram other(file_);
    ASSERT_EQ(other.Run("BEGIN IMMEDIATE"), SQLITE_OK);

    std::vector<Notice> notices;
    std::string error;
    LONG code = ERROR_SUCCESS;
    auto hive = SqliteHive::Open(file_, &error, &code, ShortWait(&notices));
    ASSERT_NE(hive, nullptr) << error;
    KeyId root = 0;
    KeyId key = 0;
    ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
    ASSERT_EQ(hive->OpenPath(root, {"Software", "Test"}, &key), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(hive->GetValue(key, "V", &type, &data), ERROR_SUCCESS);

    const BYTE two[] = {'2', 0};
    EXPECT_EQ(hive->SetValue(key, "V", REG_SZ, two), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(hive->SetValue(key, "W", REG_SZ, two), ERROR_SHARING_VIOLATION);
    bool created = false;
    KeyId made = 0;
    EXPECT_EQ(hive->CreatePath(root, {"Software", "New"}, &made, &created),
              ERROR_SHARING_VIOLATION);
    ASSERT_EQ(notices.size(), 1u);  // told once, not at every call
    EXPECT_EQ(notices[0].kind, SqliteHiveNotice::kWaiting);
    EXPECT_NE(notices[0].text.find(file_ + " is in use by another program"), std::string::npos)
        << notices[0].text;

    ASSERT_EQ(other.Run("COMMIT"), SQLITE_OK);
    EXPECT_EQ(hive->GetValue(key, "V", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<BYTE>{'1', 0}));
    EXPECT_EQ(hive->SetValue(key, "V", REG_SZ, two), ERROR_SUCCESS);
}

// A program that keeps the file to itself (exclusive locking): the open
// itself is busy, and says so, not that the file is damaged.
TEST_F(BusyHive, AnExclusiveHolderMakesTheOpenBusyNotDamaged) {
    OtherProgram other(file_);
    ASSERT_EQ(other.Run("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                        "UPDATE vals SET data = data;"),
              SQLITE_OK);

    std::vector<Notice> notices;
    std::string error;
    LONG code = ERROR_SUCCESS;
    EXPECT_EQ(SqliteHive::Open(file_, &error, &code, ShortWait(&notices)), nullptr);
    EXPECT_EQ(code, ERROR_SHARING_VIOLATION);
    EXPECT_NE(error.find("'" + file_ + "' is in use by another program"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("damaged"), std::string::npos) << error;
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, SqliteHiveNotice::kWaiting);

    // The whole registry over it: every call gives the busy code.
    auto registry = OpenSqliteRegistry(file_, &error, ShortWait(&notices));
    EXPECT_EQ(registry->OpenStatus(), ERROR_SHARING_VIOLATION);
    HKEY key = nullptr;
    EXPECT_EQ(registry->RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_SHARING_VIOLATION);
}

// Pages in the middle of the file overwritten: the open still succeeds (its
// header is whole), and the calls that read those pages fail with
// ERROR_BADDB, the first of them telling, once, that the file is damaged.
TEST(DamagedHive, CorruptPagesInTheMiddleAreReportedByTheCallThatMeetsThem) {
    const TempFolder temp;
    const std::string file = temp / "registry.db";
    std::vector<KeyId> keys;
    {
        std::string error;
        auto hive = SqliteHive::Open(file, &error);
        ASSERT_NE(hive, nullptr) << error;
        KeyId root = 0;
        ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
        ASSERT_EQ(hive->BeginBatch(), ERROR_SUCCESS);
        const std::vector<BYTE> data(200, 'd');
        for (int k = 0; k < 40; ++k) {
            KeyId key = 0;
            bool created = false;
            ASSERT_EQ(hive->CreatePath(root, {"Software", "K" + std::to_string(k)}, &key, &created),
                      ERROR_SUCCESS);
            for (int v = 0; v < 100; ++v) {
                ASSERT_EQ(hive->SetValue(key, "v" + std::to_string(v), REG_BINARY, data),
                          ERROR_SUCCESS);
            }
        }
        ASSERT_EQ(hive->EndBatch(true), ERROR_SUCCESS);
    }  // the last connection closing puts the log into the file
    const auto size = static_cast<long>(ReadWholeFile(file).size());
    const long page = 4096;
    ASSERT_GT(size / page, 100);
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(size / page / 3 * page);
        const std::string garbage(static_cast<std::size_t>(size / 3), '\x5A');
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    std::vector<Notice> notices;
    std::string error;
    LONG code = ERROR_SUCCESS;
    auto hive = SqliteHive::Open(file, &error, &code, ShortWait(&notices));
    ASSERT_NE(hive, nullptr) << error;
    KeyId root = 0;
    ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
    int damaged = 0;
    for (int k = 0; k < 40; ++k) {
        KeyId key = 0;
        LONG status = hive->OpenPath(root, {"Software", "K" + std::to_string(k)}, &key);
        std::vector<std::string> names;
        if (status == ERROR_SUCCESS) {
            status = hive->ValueNames(key, &names);
        }
        for (std::size_t v = 0; status == ERROR_SUCCESS && v < names.size(); ++v) {
            DWORD type = 0;
            std::vector<BYTE> data;
            status = hive->GetValue(key, names[v], &type, &data);
        }
        EXPECT_TRUE(status == ERROR_SUCCESS || status == ERROR_BADDB) << status;
        damaged += status == ERROR_BADDB ? 1 : 0;
    }
    EXPECT_GT(damaged, 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, SqliteHiveNotice::kDamaged);
    EXPECT_NE(notices[0].text.find("'" + file + "' is damaged"), std::string::npos)
        << notices[0].text;
}

}  // namespace
