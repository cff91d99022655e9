// What only the SQLite hive has: its file, damaged files, several processes
// at once, and a process killed in the middle of its writes.
#include "platform/hosted/sqlite_hive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <span>
#include <thread>
#include <vector>

#include "tests/registry/file_size_limit.h"
#include "tests/registry/hive_probes.h"
#include "tests/registry/temp_folder.h"

namespace {

const BYTE* Bytes(const char* text) {
    return reinterpret_cast<const BYTE*>(text);
}

// Returns only the permission bits of path, e.g. 0600 for a file its owner alone may read and
// write. It returns -1 when stat fails, so a missing file never matches an expected mode.
int FileMode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// Runs body in a child process and returns its exit status; the child never
// returns into the test runner.
template <class Body>
pid_t Spawn(Body body) {
    // Only the parent gets the pid back. The child leaves through _exit with body's result, so no
    // destructors, atexit handlers or test-runner teardown run in it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    return pid;
}

// Waits for that one child. A normal exit gives its status, a death by signal gives 128 plus the
// signal number (e.g. 128 + SIGKILL), and a failed wait gives -1.
int ExitCode(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An unreadable file is refused with ERROR_ACCESS_DENIED; a read-only one
// can be read and refuses writes. Returns the number of the failed check.
int PermissionChecks(const std::string& file) {
    std::string error;
    {
        // The first registry writes one value and is closed at the end of this block, before any
        // mode changes, so the file holds data when the checks begin.
        auto registry = OpenSqliteRegistry(file, &error);
        HKEY key = nullptr;
        if (registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key) != ERROR_SUCCESS ||
            registry->RegSetValueExA(key, "V", 0, REG_SZ, Bytes("x"), 2) != ERROR_SUCCESS) {
            return 1;
        }
        registry->RegCloseKey(key);
    }
    ::chmod(file.c_str(), 0);
    // With mode 0 even the owner cannot read, so Open must return null and report
    // ERROR_ACCESS_DENIED through code.
    LONG code = ERROR_SUCCESS;
    if (SqliteHive::Open(file, &error, &code) != nullptr || code != ERROR_ACCESS_DENIED) {
        return 2;
    }
    ::chmod(file.c_str(), 0400);
    // Mode 0400 lets the owner read only, so the value written above must still read back.
    auto registry = OpenSqliteRegistry(file, &error);
    std::vector<BYTE> data;
    if (ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Test", "V", &data) != ERROR_SUCCESS) {
        return 3;
    }
    HKEY key = nullptr;
    // A refused open for writing passes this check. If the open succeeds, the set must then fail
    // with ERROR_ACCESS_DENIED, or check 4 fails.
    if (registry->RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, KEY_WRITE, &key) ==
            ERROR_SUCCESS &&
        registry->RegSetValueExA(key, "V", 0, REG_SZ, Bytes("y"), 2) != ERROR_ACCESS_DENIED) {
        return 4;
    }
    // 0 means every check passed. The caller tells a failure apart by the number returned.
    return 0;
}

TEST(SqliteHive, NewFileIsPrivateAndWriteAheadLogged) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    const mode_t old = ::umask(0);  // even a permissive umask gives 0600
    std::string error;
    auto registry = OpenSqliteRegistry(file, &error);
    ::umask(old);
    // OpenStatus holds the open's result, and error carries the message shown when it fails.
    ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
    HKEY key = nullptr;
    ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
    // A value is written first so that the -wal file exists to have its mode checked next to the
    // database's.
    ASSERT_EQ(registry->RegSetValueExA(key, "V", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
    registry->RegCloseKey(key);
    EXPECT_EQ(FileMode(file), 0600);
    EXPECT_EQ(FileMode(file + "-wal"), 0600);
    EXPECT_EQ(AskSqlite(file, "PRAGMA journal_mode"), "wal");
    // The registry is closed before the integrity check, so the check sees the file as the last
    // close left it.
    registry.reset();
    EXPECT_EQ(AskSqlite(file, "PRAGMA integrity_check"), "ok");
}

TEST(SqliteHive, DamagedOrForeignFilesAreRefusedAndLeftAsTheyAre) {
    std::string foreign;
    {
        TempFolder scratch;
        sqlite3* db = nullptr;
        sqlite3_open((scratch / "other.db").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES('mine')", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
        foreign = ReadWholeFile(scratch / "other.db");
    }
    // Each case names itself for the trace, and its bytes are written to the file verbatim.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text",
         std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n") + std::string(5000, 'x')},
        {"a cut-off header", std::string("SQLite format 3\0\x10\0", 19)},
        {"another program's database", foreign},
        {"zeroed pages after a valid start", foreign.substr(0, 100) + std::string(8092, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, so one case's file never affects another.
        TempFolder folder;
        const std::string file = folder / "registry.db";
        WriteWholeFile(file, c.bytes);
        std::string error;
        LONG code = ERROR_SUCCESS;
        // A refused file gives a null hive, ERROR_BADDB, and an error message that contains the
        // path.
        EXPECT_EQ(SqliteHive::Open(file, &error, &code), nullptr);
        EXPECT_EQ(code, ERROR_BADDB);
        EXPECT_NE(error.find(file), std::string::npos) << error;

        // Through the registry every call fails, nothing is written.
        auto registry = OpenSqliteRegistry(file, &error);
        EXPECT_EQ(registry->OpenStatus(), ERROR_BADDB);
        HKEY key = nullptr;
        EXPECT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Ostrella", &key),
                  ERROR_BADDB);
        std::vector<BYTE> data;
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software", "x", &data), ERROR_BADDB);
        char text[16];
        LONG size = sizeof text;
        // RegQueryValueA on HKEY_CLASSES_ROOT must fail the same way. The failed open's status
        // answers every root and every style of call.
        EXPECT_EQ(registry->RegQueryValueA(HKEY_CLASSES_ROOT, "Kestro", text, &size), ERROR_BADDB);
        registry.reset();
        // A byte-for-byte comparison with what was written. Neither the refused open nor the
        // failed calls may truncate, convert or append to the file.
        EXPECT_EQ(ReadWholeFile(file), c.bytes) << "the file was changed";
    }
}

TEST(SqliteHive, DamageFoundLaterFailsTheCallAndChangesNothing) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    {
        std::string error;
        auto registry = OpenSqliteRegistry(file, &error);
        HKEY key = nullptr;
        ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key),
                  ERROR_SUCCESS);
        // 200 values of 3001 bytes each make roughly 600 KB. That is far past the 40,000-byte
        // minimum checked below, and the data spans many pages.
        const std::string big(3000, 'v');
        for (int i = 0; i < 200; ++i) {
            const std::string name = "Value" + std::to_string(i);
            ASSERT_EQ(registry->RegSetValueExA(key, name.c_str(), 0, REG_SZ, Bytes(big.c_str()),
                                               static_cast<DWORD>(big.size() + 1)),
                      ERROR_SUCCESS);
        }
        registry->RegCloseKey(key);
    }
    struct stat log {};
    // The damage is written straight into the main file. That only reaches the data if no log
    // still holds it, and an absent or empty -wal confirms this.
    ASSERT_TRUE(::stat((file + "-wal").c_str(), &log) != 0 || log.st_size == 0)
        << "the last close moves the log into the file";
    // Scribble over everything after the first page, which names the tables.
    std::string bytes = ReadWholeFile(file);
    ASSERT_GT(bytes.size(), 40000u);
    // Each byte from 4096 on becomes the low byte of 0xA5 XOR (i*7). For example, i=4096 gives
    // 0x7000, so 0xA5; i=4097 gives 0x7007, so 0xA2. The pages hold varied nonzero bytes, not just
    // zeros.
    for (std::size_t i = 4096; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    }
    WriteWholeFile(file, bytes);

    std::string error;
    // OpenStatus is not checked here. What matters is that the calls reaching the scribbled pages
    // return ERROR_BADDB.
    auto registry = OpenSqliteRegistry(file, &error);
    std::vector<BYTE> data;
    EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Test", "Value7", &data),
              ERROR_BADDB);
    HKEY key = nullptr;
    // The create must fail rather than add a row. The comparison below then shows that no byte of
    // the file changed.
    const LONG created = registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Other", &key);
    EXPECT_EQ(created, ERROR_BADDB);
    registry.reset();
    EXPECT_EQ(ReadWholeFile(file), bytes);
}

TEST(SqliteHive, FilesThatCannotBeOpened) {
    TempFolder folder;
    std::string error;
    LONG code = ERROR_SUCCESS;
    ::mkdir((folder / "registry.db").c_str(), 0700);
    // A folder sits where the database should be. The open fails with some non-success code and a
    // message containing "folder".
    EXPECT_EQ(SqliteHive::Open(folder / "registry.db", &error, &code), nullptr);
    EXPECT_NE(code, ERROR_SUCCESS);
    EXPECT_NE(error.find("folder"), std::string::npos) << error;

    // A path whose parent folder does not exist gives ERROR_REGISTRY_IO_FAILED specifically.
    EXPECT_EQ(SqliteHive::Open(folder / "missing/registry.db", &error, &code), nullptr);
    EXPECT_EQ(code, ERROR_REGISTRY_IO_FAILED);

    // File permissions do not bind root: then a child drops to nobody.
    ::chmod(folder.Path().c_str(), 0777);
    // A non-root user is bound by the mode bits, so it runs the checks in this process. The chmod
    // above lets the dropped child create locked.db too.
    if (::geteuid() != 0) {
        EXPECT_EQ(PermissionChecks(folder / "locked.db"), 0);
    } else {
        // setgid comes before setuid, since once the user id is dropped the process may no longer
        // change its group. 99 marks a failed drop, apart from the checks' 1 to 4.
        const pid_t child = Spawn([&]() {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                return 99;
            }
            return PermissionChecks(folder / "locked.db");
        });
        // The child's exit code is the failed check's number, or 0 when all pass.
        EXPECT_EQ(ExitCode(child), 0) << "the failed check's number";
    }
}

// A registry written by the first release, which folded only A-Z: its layout
// and rows as that release wrote them, byte for byte.
void WriteFirstLayout(const std::string& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The non-ASCII bytes are spliced between raw-string pieces as single-byte literals, so SQLite
    // gets exactly those bytes. Keys 4 and 5 share parent 3, and their folded forms differ only in
    // that byte, which folding A-Z alone left unchanged. LaunchDir's blob ends in char(0), making
    // it 12 bytes.
    const char* sql = R"sql(
CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,
    folded TEXT NOT NULL, name TEXT NOT NULL, UNIQUE(parent, folded));
CREATE TABLE vals(key INTEGER NOT NULL, folded TEXT NOT NULL, name TEXT NOT NULL,
    type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded));
INSERT INTO keys(id, parent, folded, name) VALUES
    (1, 0, 'hkey_classes_root', 'HKEY_CLASSES_ROOT'),
    (2, 0, 'hkey_current_user', 'HKEY_CURRENT_USER'),
    (3, 2, 'software', 'Software'),
    (4, 3, 'k)sql"
                      "\xE4"
                      R"sql(stro', 'K)sql"
                      "\xE4"
                      R"sql(stro'),
    (5, 3, 'k)sql"
                      "\xC4"
                      R"sql(stro', 'K)sql"
                      "\xC4"
                      R"sql(STRO'),
    (6, 4, 'settings', 'Settings');
INSERT INTO vals(key, folded, name, type, data) VALUES
    (6, 'launchdir', 'LaunchDir', 1, CAST('C:\Download' || char(0) AS BLOB)),
    (6, 'gr)sql"
                      "\xF6\xDF"
                      R"sql(e', 'Gr)sql"
                      "\xF6\xDF"
                      R"sql(e', 1, CAST('big' AS BLOB)),
    (5, 'x', 'x', 1, CAST('second' AS BLOB));
PRAGMA application_id = 1364346183;
PRAGMA user_version = 1;
)sql";
    // sqlite3_exec runs each statement of the text in turn and stops at the first failure, which
    // sqlite3_errmsg then names.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Layout 1 folded A-Z only, so it may hold "K\xC4STRO" beside "K\xE4stro",
// which code page 1252 takes as one name. Brought up to date, both stay with
// their values: each is reached by its own spelling, and a spelling that is
// both of them reaches neither.
TEST(SqliteHive, AFirstLayoutRegistryIsBroughtUpToDateAndLosesNothing) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    WriteFirstLayout(file);
    SqliteHiveOptions options;
    // Under 1252 the two spellings of keys 4 and 5 are one name. That is what the upgrade must
    // keep apart.
    options.codePage = CodePage(1252);
    for (int run = 0; run < 2; ++run) {  // the second open finds it done
        SCOPED_TRACE(run);
        std::string error;
        // Each run opens anew. The first run performs the upgrade, and the second must find the
        // version current and still see the same rows.
        auto registry = OpenSqliteRegistry(file, &error, options);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        std::vector<BYTE> data;
        // Key 4 is reached with every other part of its path in upper case, so ASCII folding still
        // works after the upgrade.
        ASSERT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "SOFTWARE\\K\xE4stro\\SETTINGS",
                            "LAUNCHDIR", &data),
                  ERROR_SUCCESS);
        // The stored blob was 11 characters plus char(0), so the expected string is built with
        // length 12.
        EXPECT_EQ(std::string(data.begin(), data.end()), std::string("C:\\Download", 12));
        ASSERT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\K\xE4stro\\Settings",
                            "GR\xD6\xDF"
                            "E",
                            &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.end()), "big");
        // Key 5 is reached by its own spelling and keeps the value that only it held.
        ASSERT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\K\xC4STRO", "X", &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.end()), "second");
        // Settings lives only under key 4, so the other spelling's path must not reach it. The two
        // keys were not merged.
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\K\xC4STRO\\Settings",
                            "LaunchDir", &data),
                  ERROR_FILE_NOT_FOUND);
        // This spelling is exactly neither stored name but folds onto both. The lookup refuses it
        // with ERROR_INVALID_NAME rather than picking one.
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\k\xE4stro", "X", &data),
                  ERROR_INVALID_NAME);
        HKEY software = nullptr;
        ASSERT_EQ(registry->RegOpenKeyA(HKEY_CURRENT_USER, "Software", &software), ERROR_SUCCESS);
        std::vector<std::string> names;
        char name[64];
        DWORD length = sizeof name;
        // RegEnumKeyExA overwrites length with the name's length without the NUL, so it is reset
        // to the buffer size before each call. The loop ends at the first non-success status.
        for (DWORD i = 0; registry->RegEnumKeyExA(software, i, name, &length, nullptr, nullptr,
                                                  nullptr, nullptr) == ERROR_SUCCESS;
             ++i, length = sizeof name) {
            names.emplace_back(name, length);
        }
        // Sorted, so the check does not rest on the order of enumeration.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"K\xC4STRO", "K\xE4stro"}));
        registry->RegCloseKey(software);
        // Key 5 still holds exactly its one value after the upgrade.
        EXPECT_EQ(AskSqlite(file, "SELECT count(*) FROM vals WHERE key = 5"), "1");
        // user_version moves from 1 to 3, and foldings records code page 1252 as done, read as
        // "1252:1".
        EXPECT_EQ(AskSqlite(file, "PRAGMA user_version"), "3");
        EXPECT_EQ(AskSqlite(file, "SELECT group_concat(codepage || ':' || done) FROM foldings"),
                  "1252:1");
    }
}

TEST(SqliteHive, ABatchLandsWholeOrNotAtAll) {
    TempFolder folder;
    std::string error;
    auto registry = OpenSqliteRegistry(folder / "registry.db", &error);
    // Hive gives the SqliteHive behind the registry, which owns the batch calls. Null would mean
    // the registry has no such hive.
    SqliteHive* hive = registry->Hive();
    ASSERT_NE(hive, nullptr);
    // The rolled-back pass runs first, so the committed pass starts from a file without the key.
    // Rollback must undo the three-level key creation as well as the value.
    for (bool commit : {false, true}) {
        ASSERT_EQ(hive->BeginBatch(), ERROR_SUCCESS);
        HKEY key = nullptr;
        ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Batch\\Deep", &key),
                  ERROR_SUCCESS);
        ASSERT_EQ(registry->RegSetValueExA(key, "V", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        registry->RegCloseKey(key);
        ASSERT_EQ(hive->EndBatch(commit), ERROR_SUCCESS);
        std::vector<BYTE> data;
        // After rollback nothing is found, reported as ERROR_FILE_NOT_FOUND. After commit the
        // value reads back.
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Batch\\Deep", "V", &data),
                  commit ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }
}

// A write error in the middle of a batch (here the files may not grow past
// 256 KiB, and the batch outgrows SQLite's cache) undoes the whole batch in
// SQLite; the batch's later writes must then fail, not land one by one, and
// the batch must not end as if it had landed.
TEST(SqliteHive, ABatchThatFailsHalfWayLandsNothing) {
    TempFolder folder;
    std::string error;
    auto registry = OpenSqliteRegistry(folder / "registry.db", &error);
    SqliteHive* hive = registry->Hive();
    ASSERT_NE(hive, nullptr);
    HKEY key = nullptr;
    // The key is made before the limit and outside the batch, so it stays, and only values are
    // checked afterwards.
    ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Batch", &key), ERROR_SUCCESS);

    // The size limit holds only between Set and Lift. If Set fails, the test stops here.
    FileSizeLimit limit(256 * 1024);
    ASSERT_TRUE(limit.Set());

    ASSERT_EQ(hive->BeginBatch(), ERROR_SUCCESS);
    const std::string big(4000, 'v');
    LONG failed = ERROR_SUCCESS;
    // Up to 2000 values of 4001 bytes, about 8 MB, far past 256 KiB. The loop stops at the first
    // failed write and keeps its status.
    for (int i = 0; i < 2000 && failed == ERROR_SUCCESS; ++i) {
        failed = registry->RegSetValueExA(key, ("Value" + std::to_string(i)).c_str(), 0, REG_SZ,
                                          Bytes(big.c_str()), static_cast<DWORD>(big.size() + 1));
    }
    // One more write after the failure must fail too, rather than land on its own outside the
    // undone batch.
    const LONG after = registry->RegSetValueExA(key, "After", 0, REG_SZ, Bytes("x"), 2);
    // Asked to commit, the ending must still report that the batch did not land.
    const LONG ended = hive->EndBatch(true);
    // The limit is lifted before the checks, so the reads below do not meet it.
    limit.Lift();

    EXPECT_NE(failed, ERROR_SUCCESS) << "the batch never met the limit";
    EXPECT_NE(after, ERROR_SUCCESS);
    EXPECT_NE(ended, ERROR_SUCCESS);
    registry->RegCloseKey(key);
    std::vector<BYTE> data;
    // Value0 was the batch's first write and After its last, so neither may exist.
    for (const char* name : {"Value0", "After"}) {
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Batch", name, &data),
                  ERROR_FILE_NOT_FOUND)
            << name;
    }
}

TEST(SqliteHive, SixteenProcessesAtOnceLoseNoWriteAndFailNone) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    constexpr int kProcesses = 16;
    constexpr int kWrites = 300;
    // No one ever writes to the gate pipe. Each child blocks on read until every write end is
    // closed, so the parent's close releases all sixteen at once.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child closes its own copy of the write end first. A child still holding one would
        // never see end of file on the gate.
        children.push_back(Spawn([&, p]() {
            ::close(gate[1]);
            char go = 0;
            (void)!::read(gate[0], &go, 1);  // all start when the gate closes
            // Each process also makes the file, to race its first set-up too.
            std::string error;
            auto registry = OpenSqliteRegistry(file, &error);
            if (registry->OpenStatus() != ERROR_SUCCESS) {
                std::fprintf(stderr, "process %d: %s\n", p, error.c_str());
                // 10 marks a failed open and 1 a failed write or read, so the parent's expected 0
                // covers both.
                return 10;
            }
            const std::string own = "Software\\Stress\\P" + std::to_string(p);
            for (int i = 0; i < kWrites; ++i) {
                HKEY key = nullptr;
                LONG status = registry->RegCreateKeyA(HKEY_CURRENT_USER, own.c_str(), &key);
                const std::string name = "V" + std::to_string(i);
                // Each write's text is unique across processes, e.g. process 3's write 7 is
                // "300007". The length passed includes the NUL.
                const std::string text = std::to_string(p * 100000 + i);
                if (status == ERROR_SUCCESS) {
                    status =
                        registry->RegSetValueExA(key, name.c_str(), 0, REG_SZ, Bytes(text.c_str()),
                                                 static_cast<DWORD>(text.size() + 1));
                    registry->RegCloseKey(key);
                }
                // Everyone also writes into one shared key.
                if (status == ERROR_SUCCESS) {
                    status = registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Stress\\Shared",
                                                     &key);
                }
                if (status == ERROR_SUCCESS) {
                    // The shared key gets one name per process and write, such as "P3.V7", so no
                    // two processes write the same value.
                    const std::string shared = "P" + std::to_string(p) + "." + name;
                    status = registry->RegSetValueExA(key, shared.c_str(), 0, REG_SZ,
                                                      Bytes(text.c_str()),
                                                      static_cast<DWORD>(text.size() + 1));
                    registry->RegCloseKey(key);
                }
                // And reads what a neighbour wrote so far.
                std::vector<BYTE> data;
                // The neighbour may not have reached write i yet, so ERROR_FILE_NOT_FOUND is
                // accepted. Any other read error, or any write error, fails the child.
                const std::string neighbour =
                    "Software\\Stress\\P" + std::to_string((p + 1) % kProcesses);
                const LONG read =
                    ReadValue(*registry, HKEY_CURRENT_USER, neighbour, name.c_str(), &data);
                if (status != ERROR_SUCCESS ||
                    (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND)) {
                    std::fprintf(stderr, "process %d write %d: %d / %d\n", p, i, status, read);
                    return 1;
                }
            }
            return 0;
        }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // Every child is collected in turn, and each must have exited with 0.
    for (pid_t child : children) {
        EXPECT_EQ(ExitCode(child), 0);
    }

    std::string error;
    auto registry = OpenSqliteRegistry(file, &error);
    ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
    int found = 0;
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string name = "V" + std::to_string(i);
            const std::string expected = std::to_string(p * 100000 + i);
            std::vector<BYTE> own;
            std::vector<BYTE> shared;
            // A write counts only if its own key holds the text with its NUL and the shared key
            // holds an identical copy. found must reach 16 × 300 = 4800.
            if (ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Stress\\P" + std::to_string(p),
                          name.c_str(), &own) == ERROR_SUCCESS &&
                ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Stress\\Shared",
                          ("P" + std::to_string(p) + "." + name).c_str(),
                          &shared) == ERROR_SUCCESS &&
                std::string(own.begin(), own.end()) == expected + '\0' && own == shared) {
                ++found;
            }
        }
    }
    EXPECT_EQ(found, kProcesses * kWrites);
    // Closed first, so the integrity check sees the file as the last close left it.
    registry.reset();
    EXPECT_EQ(AskSqlite(file, "PRAGMA integrity_check"), "ok");
}

TEST(SqliteHive, AProcessKilledWhileWritingLeavesTheStoreConsistent) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    // At 256 KiB per blob, each set writes many pages, so a kill can land inside one.
    constexpr std::size_t kBlob = 256 * 1024;
    // The file is kept across the six rounds, so each round's child starts from whatever the
    // previous kill left.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = Spawn([&]() {
            ::close(ready[0]);
            std::string error;
            auto registry = OpenSqliteRegistry(file, &error);
            std::vector<BYTE> blob(kBlob);
            for (int i = 0;; ++i) {
                // Each set is one transaction: a blob of one repeated byte, and a
                // path four keys deep created in one write.
                std::fill(blob.begin(), blob.end(), static_cast<BYTE>(i % 251));
                HKEY key = nullptr;
                // With i % 500, paths repeat after 500 sets, so at most 500 A keys ever exist.
                const std::string path =
                    "Software\\Kill\\A" + std::to_string(i % 500) + "\\B\\C\\D";
                if (registry->RegCreateKeyA(HKEY_CURRENT_USER, path.c_str(), &key) !=
                        ERROR_SUCCESS ||
                    registry->RegSetValueExA(key, "Blob", 0, REG_BINARY, blob.data(), kBlob) !=
                        ERROR_SUCCESS) {
                    // On a failed call the child exits with 1. Before the ready byte, the parent's
                    // read then fails; after it, the exit-code check does.
                    return 1;
                }
                registry->RegCloseKey(key);
                HKEY top = nullptr;
                // The same fill also overwrites Software\Kill's own Blob, the value checked for
                // tearing. These three results are not checked in the child.
                registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kill", &top);
                registry->RegSetValueExA(top, "Blob", 0, REG_BINARY, blob.data(), kBlob);
                registry->RegCloseKey(top);
                // The parent starts its timer after 11 full sets, so Software\Kill and its Blob
                // exist before any kill.
                if (i == 10) {
                    (void)!::write(ready[1], "r", 1);
                }
            }
        });
        ::close(ready[1]);
        char signal = 0;
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        // The delay grows by round (3, 10, 17, 24, 31, then 38 ms), so the kill lands at different
        // points in the write loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 7));
        ::kill(child, SIGKILL);
        // The child never returns on its own, so it must end by the signal: 128 plus SIGKILL.
        EXPECT_EQ(ExitCode(child), 128 + SIGKILL);

        // Checked before any registry opens the file again.
        EXPECT_EQ(AskSqlite(file, "PRAGMA integrity_check"), "ok");
        std::string error;
        auto registry = OpenSqliteRegistry(file, &error);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        std::vector<BYTE> blob;
        ASSERT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "Software\\Kill", "Blob", &blob),
                  ERROR_SUCCESS);
        ASSERT_EQ(blob.size(), kBlob);
        // All kBlob bytes must equal the first one. A mix of two fills would mean a half-written
        // value.
        EXPECT_EQ(std::count(blob.begin(), blob.end(), blob[0]), static_cast<long>(kBlob))
            << "a torn value";
        // Every key made is there with the whole path below it.
        HKEY kill = nullptr;
        ASSERT_EQ(registry->RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Kill", &kill), ERROR_SUCCESS);
        // Each A key listed must have B\C\D below it, since each path was made in one create.
        for (DWORD i = 0;; ++i) {
            char name[64];
            DWORD length = sizeof name;
            if (registry->RegEnumKeyExA(kill, i, name, &length, nullptr, nullptr, nullptr,
                                        nullptr) != ERROR_SUCCESS) {
                break;
            }
            HKEY deep = nullptr;
            EXPECT_EQ(registry->RegOpenKeyA(kill, (std::string(name) + "\\B\\C\\D").c_str(), &deep),
                      ERROR_SUCCESS)
                << name;
            registry->RegCloseKey(deep);
        }
        registry->RegCloseKey(kill);
    }
}

}  // namespace

namespace {

// The first open under a code page the file has not been used in makes the
// names' forms for it, but never waits for another program to do so: with
// the write lock held elsewhere it finds names by folding them one by one,
// and makes the forms at a later open.
// A file's batch writes a value whose form is new in a key it made without
// looking for it first: what it must still find is a name it gave that key
// before in another letter case, a key it deleted, and a key it did not make.
// The forms it writes are those of every code page the file keeps.
TEST(SqliteHive, AFileBatchFindsWhatItWroteBefore) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    std::string error;
    SqliteHiveOptions utf8;
    utf8.codePage = CodePage(CP_UTF8);
    SqliteHiveOptions latin1;
    latin1.codePage = CodePage(1252);
    // The temporary registry is destroyed at the end of this statement. Opening once under UTF-8
    // makes the file keep forms for that code page besides 1252.
    OpenSqliteRegistry(file, &error, utf8);  // the file keeps forms for both
    auto registry = OpenSqliteRegistry(file, &error, latin1);
    SqliteHive* hive = registry->Hive();
    ASSERT_NE(hive, nullptr) << error;
    using KeyId = RegistryHive::KeyId;
    // The lambda passes strlen bytes, so these values carry no NUL: "5" is one byte.
    const auto set = [&](KeyId key, const char* name, const char* text) {
        return hive->SetValue(key, name, REG_SZ,
                              std::span<const BYTE>(Bytes(text), std::strlen(text)));
    };
    KeyId root = 0;
    KeyId old = 0;
    KeyId made = 0;
    KeyId gone = 0;
    bool created = false;
    ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
    ASSERT_EQ(hive->CreatePath(root, {"Software", "Old"}, &old, &created), ERROR_SUCCESS);
    ASSERT_EQ(set(old, "Old", "0"), ERROR_SUCCESS);

    // Every call up to EndBatch belongs to one kFile batch.
    ASSERT_EQ(hive->BeginBatch(SqliteHive::Batch::kFile), ERROR_SUCCESS);
    ASSERT_EQ(hive->CreatePath(root, {"Software", "Made"}, &made, &created), ERROR_SUCCESS);
    // created must be true: Made is new, so its value forms are written without a lookup first.
    ASSERT_TRUE(created);
    EXPECT_EQ(set(made, "Name", "1"), ERROR_SUCCESS);
    EXPECT_EQ(set(made, "NAME", "2"), ERROR_SUCCESS);  // the same value
    // One name in 1252, two where they were spelled (as a file exported
    // with both holds them): both kept.
    EXPECT_EQ(set(made, "\xC4", "3"), ERROR_SUCCESS);
    EXPECT_EQ(set(made, "\xE4", "4"), ERROR_SUCCESS);
    ASSERT_EQ(hive->CreatePath(root, {"Software", "Gone"}, &gone, &created), ERROR_SUCCESS);
    EXPECT_EQ(set(made, "name", "5"), ERROR_SUCCESS);  // a key made before the last one
    EXPECT_EQ(set(gone, "v", "6"), ERROR_SUCCESS);
    // Gone is deleted with its subtree, so a later set on its id must see ERROR_KEY_DELETED.
    EXPECT_EQ(hive->DeleteKey(gone, true), ERROR_SUCCESS);
    EXPECT_EQ(set(gone, "w", "7"), ERROR_KEY_DELETED);
    // Old was made before the batch, so reaching "Old" through another case is a lookup of rows
    // the batch did not write.
    EXPECT_EQ(set(old, "OLD", "9"), ERROR_SUCCESS);
    ASSERT_EQ(hive->EndBatch(true), ERROR_SUCCESS);

    std::vector<std::string> names;
    ASSERT_EQ(hive->ValueNames(made, &names), ERROR_SUCCESS);
    // Each value keeps the spelling it was first given. "Name" stays even though "NAME" and "name"
    // replaced its data.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "\xC4", "\xE4"}));
    ASSERT_EQ(hive->ValueNames(old, &names), ERROR_SUCCESS);
    EXPECT_EQ(names, std::vector<std::string>{"Old"});
    // Each found by another spelling, in either code page.
    auto other = OpenSqliteRegistry(file, &error, utf8);
    // The same reads go through the 1252 registry and through a fresh UTF-8 one.
    for (RegistryStore* store : {static_cast<RegistryStore*>(registry.get()),
                                 static_cast<RegistryStore*>(other.get())}) {
        std::vector<BYTE> data;
        ASSERT_EQ(ReadValue(*store, HKEY_CURRENT_USER, "SOFTWARE\\MADE", "name", &data),
                  ERROR_SUCCESS);
        // "5" was the last of the three writes to that one value.
        EXPECT_EQ(std::string(data.begin(), data.end()), "5");
        ASSERT_EQ(ReadValue(*store, HKEY_CURRENT_USER, "software\\old", "old", &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.end()), "9");
        // Gone's value was deleted along with its key.
        EXPECT_EQ(ReadValue(*store, HKEY_CURRENT_USER, "Software\\Gone", "v", &data),
                  ERROR_FILE_NOT_FOUND);
    }
}

// What a batch reads once, it reads at its start: another program may have
// made the forms of a new code page since the last batch.
TEST(SqliteHive, ABatchWritesTheFormsOfACodePageMadeSinceTheLast) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    std::string error;
    SqliteHiveOptions latin1;
    latin1.codePage = CodePage(1252);
    auto registry = OpenSqliteRegistry(file, &error, latin1);
    SqliteHive* hive = registry->Hive();
    ASSERT_NE(hive, nullptr) << error;
    HKEY key = nullptr;
    ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Batches", &key),
              ERROR_SUCCESS);
    // Each of the two batches writes one value. Between them, a UTF-8 open makes the file keep
    // UTF-8 forms.
    for (const char* name : {"First", "Second"}) {
        ASSERT_EQ(hive->BeginBatch(), ERROR_SUCCESS);
        EXPECT_EQ(registry->RegSetValueExA(key, name, 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        ASSERT_EQ(hive->EndBatch(true), ERROR_SUCCESS);
        if (std::strcmp(name, "First") == 0) {
            SqliteHiveOptions utf8;
            utf8.codePage = CodePage(CP_UTF8);
            // The temporary is destroyed at the end of this statement, once its open has made the
            // forms.
            OpenSqliteRegistry(file, &error, utf8);  // makes the forms for UTF-8
        }
    }
    registry->RegCloseKey(key);
    SqliteHiveOptions utf8;
    utf8.codePage = CodePage(CP_UTF8);
    auto other = OpenSqliteRegistry(file, &error, utf8);
    std::vector<BYTE> data;
    // Upper-case "SECOND" is found under UTF-8 only if the second batch wrote the UTF-8 form. So
    // the batch read the file's code pages at its own start, not at the first batch's.
    EXPECT_EQ(ReadValue(*other, HKEY_CURRENT_USER, "Software\\Batches", "SECOND", &data),
              ERROR_SUCCESS);
}

// The forms of a code page new to the file are made a piece of 4,000 rows at
// a time, of the keys and of the values side by side: however many more rows
// one has than the other, its last name is found in another letter case.
TEST(SqliteHive, ANewCodePagesFormsReachTheLastNameOfKeysAndValues) {
    struct Case {
        const char* what;
        int keys;
        int values;
    };
    // 4100 rows is more than one 4,000-row piece. In each case the larger side's last name falls
    // in a second piece, after the smaller side ran out in the first.
    for (const Case c : {Case{"more keys", 4100, 1}, Case{"more values", 1, 4100}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string file = folder / "registry.db";
        std::string error;
        {
            SqliteHiveOptions utf8;
            utf8.codePage = CodePage(CP_UTF8);
            auto registry = OpenSqliteRegistry(file, &error, utf8);
            SqliteHive* hive = registry->Hive();
            ASSERT_NE(hive, nullptr) << error;
            RegistryHive::KeyId root = 0;
            RegistryHive::KeyId many = 0;
            RegistryHive::KeyId made = 0;
            bool created = false;
            ASSERT_EQ(hive->RootKey(HKEY_CURRENT_USER, &root), ERROR_SUCCESS);
            // All rows are made in one kFile batch under UTF-8, so only UTF-8 forms exist until
            // the 1252 open below.
            ASSERT_EQ(hive->BeginBatch(SqliteHive::Batch::kFile), ERROR_SUCCESS);
            ASSERT_EQ(hive->CreatePath(root, {"Software", "Many"}, &many, &created), ERROR_SUCCESS);
            for (int i = 0; i < c.keys; ++i) {
                ASSERT_EQ(hive->CreatePath(many, {"Key" + std::to_string(i)}, &made, &created),
                          ERROR_SUCCESS);
            }
            for (int i = 0; i < c.values; ++i) {
                ASSERT_EQ(hive->SetValue(many, "Value" + std::to_string(i), REG_SZ,
                                         std::span<const BYTE>(Bytes("x"), 2)),
                          ERROR_SUCCESS);
            }
            ASSERT_EQ(hive->EndBatch(true), ERROR_SUCCESS);
        }
        SqliteHiveOptions latin1;
        latin1.codePage = CodePage(1252);
        // Opening under 1252 makes that code page's forms for every existing key and value.
        auto registry = OpenSqliteRegistry(file, &error, latin1);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        HKEY key = nullptr;
        // The last key, e.g. KEY4099 in "more keys", is looked up with its whole path in upper
        // case.
        EXPECT_EQ(registry->RegOpenKeyA(
                      HKEY_CURRENT_USER,
                      ("SOFTWARE\\MANY\\KEY" + std::to_string(c.keys - 1)).c_str(), &key),
                  ERROR_SUCCESS);
        registry->RegCloseKey(key);
        std::vector<BYTE> data;
        EXPECT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "SOFTWARE\\MANY",
                            ("VALUE" + std::to_string(c.values - 1)).c_str(), &data),
                  ERROR_SUCCESS);
        // Both code pages must be recorded as done, ordered by number: 1252, then 65001, the value
        // of CP_UTF8.
        EXPECT_EQ(AskSqlite(file,
                            "SELECT group_concat(codepage || ':' || done, ' ') FROM "
                            "(SELECT * FROM foldings ORDER BY codepage)"),
                  "1252:1 65001:1");
    }
}

TEST(SqliteHive, AFirstOpenUnderANewCodePageWaitsForNobody) {
    TempFolder folder;
    const std::string file = folder / "registry.db";
    std::string error;
    {
        SqliteHiveOptions utf8;
        utf8.codePage = CodePage(CP_UTF8);
        auto registry = OpenSqliteRegistry(file, &error, utf8);
        HKEY key = nullptr;
        ASSERT_EQ(registry->RegCreateKeyA(HKEY_CURRENT_USER, "Software\\A", &key), ERROR_SUCCESS);
        // The value is named by the single byte \xC4, written under UTF-8. The 1252 open below
        // must match it by folding.
        ASSERT_EQ(registry->RegSetValueExA(key, "\xC4", 0, REG_SZ, Bytes("x"), 2), ERROR_SUCCESS);
        registry->RegCloseKey(key);
    }
    SqliteHiveOptions latin1;
    latin1.codePage = CodePage(1252);
    // A noteAfter of zero reports any wait at once, so waits counts every kWaiting notice the open
    // raises.
    latin1.noteAfter = std::chrono::milliseconds(0);
    int waits = 0;
    latin1.notice = [&waits](SqliteHiveNotice kind, const std::string&) {
        waits += kind == SqliteHiveNotice::kWaiting ? 1 : 0;
    };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // A second connection holds an exclusive transaction, which keeps the write lock from the
    // registry for as long as it lasts.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // The open must succeed without waiting. Without the write lock it cannot make 1252's
        // forms, so the lookup below folds names one by one.
        auto registry = OpenSqliteRegistry(file, &error, latin1);
        ASSERT_EQ(registry->OpenStatus(), ERROR_SUCCESS) << error;
        std::vector<BYTE> data;
        ASSERT_EQ(ReadValue(*registry, HKEY_CURRENT_USER, "SOFTWARE\\a", "\xE4", &data),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(data.begin(), data.end()), std::string("x", 2));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(waits, 0);
    const char* const state = "SELECT group_concat(codepage || ':' || done, ' ') FROM "
                              "(SELECT * FROM foldings ORDER BY codepage)";
    // Even with the lock released, foldings lists only 65001. The forms were not made while the
    // lock was held elsewhere.
    EXPECT_EQ(AskSqlite(file, state), "65001:1");
    // The next 1252 open, with the lock free, makes the forms. The temporary is closed at the end
    // of the statement.
    OpenSqliteRegistry(file, &error, latin1);
    EXPECT_EQ(AskSqlite(file, state), "1252:1 65001:1");
}

}  // namespace
