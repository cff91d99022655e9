#include "platform/hosted/sqlite_hive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <utility>

namespace {

// "QREG": marks a file as ours, so that some other SQLite file put in its
// place is refused instead of being written into.
constexpr int kApplicationId = 0x51524547;
// Layout 2 folds names as Windows does in the code page that folding names
// (layout 1 folded A-Z only, as a code page without other letters would).
constexpr int kSchemaVersion = 2;
constexpr UINT kLayout1Folding = 0;

constexpr RegistryHive::KeyId kClassesRoot = 1;
constexpr RegistryHive::KeyId kCurrentUser = 2;

const char* const kSchema = R"sql(
CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    UNIQUE(parent, folded));
CREATE TABLE vals(
    key INTEGER NOT NULL,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, folded));
CREATE TABLE folding(codepage INTEGER NOT NULL);
INSERT INTO keys(id, parent, folded, name) VALUES
    (1, 0, 'hkey_classes_root', 'HKEY_CLASSES_ROOT'),
    (2, 0, 'hkey_current_user', 'HKEY_CURRENT_USER');
INSERT INTO keys(parent, folded, name) VALUES (2, 'software', 'Software');
PRAGMA application_id = 1364346183;
PRAGMA user_version = 2;
)sql";

static_assert(kApplicationId == 1364346183, "the schema text repeats the id");

LONG CodeFor(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return ERROR_SUCCESS;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
        case SQLITE_ERROR:   // a statement that no longer fits the file's tables
        case SQLITE_MISUSE:  // one that could not be prepared against them
            return ERROR_BADDB;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_SHARING_VIOLATION;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

bool IsBusy(int rc) {
    return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

// Resets a cached statement when the operation using it ends, whatever path
// it leaves by, so the next use starts clean and holds no read snapshot.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
    ~Use() {
        if (statement_ != nullptr) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator->() const { return statement_; }
    operator sqlite3_stmt*() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int length = sqlite3_column_bytes(statement, column);
    return text != nullptr ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

}  // namespace

// Waits while another program holds a lock on the file, both in SQLite's busy
// handler and around the few calls that come back busy at once (WAL recovery,
// a snapshot that moved), up to one limit; tells once that it waits.
class SqliteBusyWait {
public:
    SqliteBusyWait(const SqliteHiveOptions& options, std::string file,
                   std::function<void(SqliteHiveNotice, const std::string&)> notice)
        : limit_(options.busyWait),
          noteAfter_(options.noteAfter),
          file_(std::move(file)),
          notice_(std::move(notice)) {}

    void Install(sqlite3* db) { sqlite3_busy_handler(db, &SqliteBusyWait::Handler, this); }

    // Runs action until it is not busy or the wait is over; again undoes
    // what a busy try left behind.
    template <class Action, class Again>
    int Run(Action action, Again again) {
        timing_ = false;
        inRun_ = true;
        int rc = action();
        for (int tries = 0; IsBusy(rc) && Pause(tries); ++tries) {
            again();
            rc = action();
        }
        inRun_ = false;
        return rc;
    }

    int Step(sqlite3_stmt* statement) {
        return Run([statement] { return sqlite3_step(statement); },
                   [statement] { sqlite3_reset(statement); });
    }

    long long Seconds() const {
        return std::chrono::duration_cast<std::chrono::seconds>(limit_).count();
    }

private:
    using Clock = std::chrono::steady_clock;

    static int Handler(void* self, int count) {
        auto* wait = static_cast<SqliteBusyWait*>(self);
        if (!wait->inRun_ && count == 0) {
            wait->timing_ = false;  // a step outside Run starts its own wait
        }
        return wait->Pause(count) ? 1 : 0;
    }

    // Sleeps a little longer each time (no processor time spent waiting);
    // false once the limit has passed.
    bool Pause(int tries) {
        if (!timing_) {
            start_ = Clock::now();  // the clock is read only once there is a wait
            timing_ = true;
        }
        const auto waited = Clock::now() - start_;
        if (waited >= limit_) {
            return false;
        }
        if (!told_ && waited >= noteAfter_ && notice_) {
            told_ = true;
            notice_(SqliteHiveNotice::kWaiting,
                    "the registry file " + file_ + " is in use by another program; waiting up to " +
                        std::to_string(Seconds()) + " seconds for it");
        }
        const auto pause = std::chrono::microseconds(200 << std::min(tries, 7));
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, limit_ - waited));
        return true;
    }

    const std::chrono::milliseconds limit_;
    const std::chrono::milliseconds noteAfter_;
    const std::string file_;
    const std::function<void(SqliteHiveNotice, const std::string&)> notice_;
    Clock::time_point start_ = Clock::now();
    bool timing_ = false;
    bool inRun_ = false;
    bool told_ = false;
};

namespace {

// Runs a pragma or plain statement, waiting out locks; returns the SQLite code
// and, in columns (as many strings as the statement has columns), the first
// row, if any.
int RunSql(SqliteBusyWait& busy, sqlite3* db, const char* sql, std::string* columns = nullptr) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = busy.Step(statement);
    if (rc == SQLITE_ROW && columns != nullptr) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            columns[column] = ColumnText(statement, column);
        }
    }
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Folds every stored key and value name again for codePage, inside the
// caller's write transaction. Names that were two before and are one name now
// (a registry written when only A-Z folded may hold "\xC4" beside "\xE4")
// all stay, with their values: the first made keeps the name, and each later
// one gets a form no name folds to (it has a NUL in it), so it is still listed
// and nothing is lost, but a lookup by name finds the first.
int Refold(sqlite3* db, const CodePage& codePage) {
    // Every form becomes a blob first, which no text equals, so that no
    // row's new form meets another row's old one on the way.
    int rc = sqlite3_exec(db,
                          "UPDATE keys SET folded = CAST(id AS BLOB);"
                          "UPDATE vals SET folded = CAST(rowid AS BLOB);",
                          nullptr, nullptr, nullptr);
    const auto pass = [&](const char* select, const char* update) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_stmt* set = nullptr;
        int status = sqlite3_prepare_v2(db, select, -1, &rows, nullptr);
        if (status == SQLITE_OK) {
            status = sqlite3_prepare_v2(db, update, -1, &set, nullptr);
        }
        std::set<std::pair<std::int64_t, std::string>> taken;
        while (status == SQLITE_OK && (status = sqlite3_step(rows)) == SQLITE_ROW) {
            const std::int64_t row = sqlite3_column_int64(rows, 0);
            const std::int64_t owner = sqlite3_column_int64(rows, 1);
            std::string folded = codePage.FoldName(ColumnText(rows, 2));
            if (!taken.insert({owner, folded}).second) {
                folded += '\0' + std::to_string(row);
            }
            BindText(set, 1, folded);
            sqlite3_bind_int64(set, 2, row);
            status = sqlite3_step(set);
            sqlite3_reset(set);
            status = status == SQLITE_DONE ? SQLITE_OK : status;
        }
        sqlite3_finalize(rows);
        sqlite3_finalize(set);
        return status == SQLITE_DONE ? SQLITE_OK : status;
    };
    if (rc == SQLITE_OK) {
        rc = pass("SELECT id, parent, name FROM keys ORDER BY id",
                  "UPDATE keys SET folded = ?1 WHERE id = ?2");
    }
    if (rc == SQLITE_OK) {
        rc = pass("SELECT rowid, key, name FROM vals ORDER BY rowid",
                  "UPDATE vals SET folded = ?1 WHERE rowid = ?2");
    }
    if (rc == SQLITE_OK) {
        const std::string record =
            "CREATE TABLE IF NOT EXISTS folding(codepage INTEGER NOT NULL);"
            "DELETE FROM folding;"
            "INSERT INTO folding VALUES (" +
            std::to_string(codePage.Number()) +
            ");PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
        rc = sqlite3_exec(db, record.c_str(), nullptr, nullptr, nullptr);
    }
    return rc;
}

// The code page the file's names are folded in: layout 1's A-Z only, or what
// layout 2 records. False for a layout this program does not know.
bool StoredFolding(SqliteBusyWait& busy, sqlite3* db, int* rc, UINT* codePage) {
    std::string version;
    *rc = RunSql(busy, db, "PRAGMA user_version", &version);
    if (*rc != SQLITE_OK) {
        return false;
    }
    if (version == "1") {
        *codePage = kLayout1Folding;
        return true;
    }
    if (version != std::to_string(kSchemaVersion)) {
        *rc = SQLITE_NOTADB;
        return false;
    }
    std::string number;
    *rc = RunSql(busy, db, "SELECT codepage FROM folding", &number);
    if (*rc != SQLITE_OK || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos) {
        *rc = *rc != SQLITE_OK ? *rc : SQLITE_CORRUPT;
        return false;
    }
    *codePage = static_cast<UINT>(std::stoul(number));
    return true;
}

// Makes the file if it is missing, mode 0600 whatever the umask, since the
// registry holds the user's settings. An existing file keeps its mode.
bool CreateFileIfMissing(const std::string& file, bool* readOnly, LONG* code, std::string* error) {
    *readOnly = false;
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) {
        fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    const int cause = errno;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *code = ERROR_BADDB;
        *error = "the registry file '" + file + "' is a folder, not a registry";
        return false;
    }
    if ((cause == EACCES || cause == EPERM || cause == EROFS) &&
        ::access(file.c_str(), R_OK) == 0) {
        // Readable but not writable: reads work, writes are refused.
        *readOnly = true;
        return true;
    }
    *code = cause == EACCES || cause == EPERM ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
    *error = "cannot open the registry file '" + file + "': " + std::strerror(cause);
    return false;
}

// A hive that could not be opened: every call reports why.
class UnavailableHive : public RegistryHive {
public:
    explicit UnavailableHive(LONG code) : code_(code) {}
    LONG RootKey(HKEY, KeyId*) override { return code_; }
    LONG OpenPath(KeyId, const std::vector<std::string>&, KeyId*) override { return code_; }
    LONG CreatePath(KeyId, const std::vector<std::string>&, KeyId*, bool*) override {
        return code_;
    }
    LONG GetValue(KeyId, std::string_view, DWORD*, std::vector<BYTE>*) override { return code_; }
    LONG SetValue(KeyId, std::string_view, DWORD, std::span<const BYTE>) override { return code_; }
    LONG DeleteValue(KeyId, std::string_view) override { return code_; }
    LONG DeleteKey(KeyId, bool) override { return code_; }
    LONG SubkeyNames(KeyId, std::vector<std::string>*) override { return code_; }
    LONG ValueNames(KeyId, std::vector<std::string>*) override { return code_; }

private:
    LONG code_;
};

}  // namespace

// Each statement is prepared the first time it is used: a run of the program
// uses a few of them, and preparing the rest was a quarter of a hand-off.
struct SqliteHive::LazyStatement {
    const char* sql;
    sqlite3_stmt* statement = nullptr;
};

struct SqliteHive::Statements {
    using Lazy = LazyStatement;
    Lazy begin{"BEGIN IMMEDIATE"};
    Lazy beginRead{"BEGIN"};
    Lazy commit{"COMMIT"};
    Lazy rollback{"ROLLBACK"};
    Lazy keyExists{"SELECT 1 FROM keys WHERE id = ?1"};
    Lazy keyParent{"SELECT parent FROM keys WHERE id = ?1"};
    // How many levels a key is below its root (a root is 0); counts no
    // further than one past the limit, so a damaged file's loop ends.
    Lazy keyDepth{
        "WITH RECURSIVE up(id, n) AS (SELECT ?1, 0 UNION ALL "
        "SELECT keys.parent, up.n + 1 FROM keys JOIN up ON keys.id = up.id "
        "WHERE keys.parent != 0 AND up.n <= 512) SELECT max(n) FROM up"};
    Lazy findChild{"SELECT id FROM keys WHERE parent = ?1 AND folded = ?2"};
    Lazy insertKey{"INSERT INTO keys(parent, folded, name) VALUES (?1, ?2, ?3)"};
    Lazy hasChildren{"SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"};
    Lazy deleteTreeValues{
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN (SELECT id FROM tree)"};
    Lazy deleteTreeKeys{
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN (SELECT id FROM tree)"};
    // One row while the key is there: the value's type and data, or NULLs
    // when it has no such value.
    Lazy getValue{
        "SELECT v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id AND v.folded = ?2 "
        "WHERE k.id = ?1"};
    // A rewritten value keeps the spelling its name was created with.
    Lazy setValue{
        "INSERT INTO vals(key, folded, name, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"};
    Lazy deleteValue{"DELETE FROM vals WHERE key = ?1 AND folded = ?2"};
    Lazy subkeyNames{"SELECT name FROM keys WHERE parent = ?1 ORDER BY folded"};
    Lazy valueNames{"SELECT name FROM vals WHERE key = ?1 ORDER BY folded"};

    ~Statements() {
        for (const Lazy* lazy :
             {&begin, &beginRead, &commit, &rollback, &keyExists, &keyParent, &keyDepth, &findChild,
              &insertKey, &hasChildren, &deleteTreeValues, &deleteTreeKeys, &getValue, &setValue,
              &deleteValue, &subkeyNames, &valueNames}) {
            sqlite3_finalize(lazy->statement);
        }
    }
};

// A call that reads with several statements reads them in one transaction,
// unless one is open already (a write, a batch): one snapshot for the whole
// call, and the file's locks taken and let go once instead of per statement.
class SqliteHive::ReadScope {
public:
    explicit ReadScope(SqliteHive& hive) : hive_(hive) {
        if (sqlite3_get_autocommit(hive_.db_)) {
            Use begin(hive_.Get(hive_.statements_->beginRead));
            began_ = sqlite3_step(begin) == SQLITE_DONE;
        }
    }
    ~ReadScope() {
        if (!began_ || sqlite3_get_autocommit(hive_.db_)) {
            return;
        }
        Use commit(hive_.Get(hive_.statements_->commit));
        if (sqlite3_step(commit) != SQLITE_DONE) {
            Use rollback(hive_.Get(hive_.statements_->rollback));
            sqlite3_step(rollback);
        }
    }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    SqliteHive& hive_;
    bool began_ = false;
};

SqliteHive::SqliteHive(sqlite3* db, std::string file, const SqliteHiveOptions& options)
    : db_(db),
      file_(std::move(file)),
      busy_(std::make_unique<SqliteBusyWait>(options, file_, options.notice)),
      notice_(options.notice),
      folding_(options.codePage),
      statements_(std::make_unique<Statements>()) {
    if (db_ != nullptr) {
        busy_->Install(db_);
    }
}

SqliteHive::~SqliteHive() {
    if (batch_) {
        sqlite3_step(Get(statements_->rollback));
        sqlite3_reset(Get(statements_->rollback));
    }
    statements_.reset();
    sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteHive> SqliteHive::Open(const std::string& file, std::string* error,
                                             LONG* code, const SqliteHiveOptions& options) {
    LONG ignored = ERROR_SUCCESS;
    LONG& status = code != nullptr ? *code : ignored;
    status = ERROR_SUCCESS;
    error->clear();

    bool readOnly = false;
    if (!CreateFileIfMissing(file, &readOnly, &status, error)) {
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int flags =
        (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    // SQLite's page cache starts with room for twenty pages, every one
    // touched at once; a registry read reads a few. Pages come one at a time
    // instead. (Only before SQLite starts: later it refuses and keeps its own.)
    static const int pageCacheConfigured = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    (void)pageCacheConfigured;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    std::unique_ptr<SqliteHive> hive(new SqliteHive(db, file, options));
    SqliteBusyWait& busy = *hive->busy_;
    auto failed = [&](int sqliteCode, const std::string& what) {
        status = CodeFor(sqliteCode);
        if (status == ERROR_SUCCESS) {
            status = ERROR_BADDB;
        }
        *error = "the registry file '" + file + "' " + what;
        if (IsBusy(sqliteCode)) {
            // Locked is not damaged: say who holds it up, and that nothing is wrong with it.
            *error = "the registry file '" + file + "' is in use by another program, still after " +
                     std::to_string(busy.Seconds()) +
                     " seconds of waiting; try again when that program is done";
            return nullptr;
        }
        if (db != nullptr && sqliteCode != SQLITE_OK) {
            *error += " (" + std::string(sqlite3_errmsg(db)) + ")";
        }
        return nullptr;
    };
    if (rc != SQLITE_OK) {
        return failed(rc, "cannot be opened");
    }
    sqlite3_extended_result_codes(db, 1);
    // The write-ahead log and its index stay beside the file between runs,
    // the log emptied by the last close: making both and removing them again
    // at every run doubled the cost of closing the registry.
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    RunSql(busy, db, "PRAGMA journal_size_limit=0");

    // The first read of the header tells a registry from a damaged file. The
    // facts come from one statement, so one read transaction: another first
    // instance may set the file up between two separate reads.
    std::string header[3];
    rc = RunSql(busy, db,
                "SELECT (SELECT application_id FROM pragma_application_id), "
                "(SELECT journal_mode FROM pragma_journal_mode), count(*) FROM sqlite_master",
                header);
    const std::string& applicationId = header[0];
    const std::string& journalMode = header[1];
    const std::string& tableCount = header[2];
    if (rc != SQLITE_OK) {
        return failed(rc, "is damaged or not a registry; it was left as it is");
    }
    const bool fresh = applicationId == "0" && tableCount == "0";
    if (!fresh && applicationId != std::to_string(kApplicationId)) {
        return failed(SQLITE_NOTADB, "is not a Quilmera registry; it was left as it is");
    }

    if (!readOnly) {
        std::string mode = journalMode;
        rc = mode == "wal" ? SQLITE_OK : RunSql(busy, db, "PRAGMA journal_mode=WAL", &mode);
        if (rc != SQLITE_OK || mode != "wal") {
            return failed(rc != SQLITE_OK ? rc : SQLITE_IOERR,
                          "cannot be switched to write-ahead logging");
        }
        // A killed process never leaves a torn store in WAL mode; NORMAL
        // keeps that and gives up only the last commits on a power loss, as
        // a lazily flushed Windows hive does.
        RunSql(busy, db, "PRAGMA synchronous=NORMAL");
    }

    if (fresh) {
        if (readOnly) {
            return failed(SQLITE_READONLY, "is empty and cannot be written");
        }
        // Several first instances may race here; the write lock orders them
        // and the loser finds the tables made.
        rc = RunSql(busy, db, "BEGIN IMMEDIATE");
        if (rc != SQLITE_OK) {
            return failed(rc, "cannot be written");
        }
        std::string nowCount;
        rc = RunSql(busy, db, "SELECT count(*) FROM sqlite_master", &nowCount);
        if (rc == SQLITE_OK && nowCount == "0") {
            rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                const std::string record = "INSERT INTO folding VALUES (" +
                                           std::to_string(options.codePage.Number()) + ")";
                rc = sqlite3_exec(db, record.c_str(), nullptr, nullptr, nullptr);
            }
        }
        if (rc == SQLITE_OK) {
            rc = RunSql(busy, db, "COMMIT");
        }
        if (rc != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            RunSql(busy, db, "ROLLBACK");
            if (IsBusy(rc)) {
                return failed(rc, "");
            }
            status = CodeFor(rc);
            *error = "the registry file '" + file + "' cannot be set up (" + message + ")";
            return nullptr;
        }
    } else {
        UINT stored = options.codePage.Number();
        if (!StoredFolding(busy, db, &rc, &stored)) {
            std::string version;
            if (RunSql(busy, db, "PRAGMA user_version", &version) != SQLITE_OK) {
                return failed(rc, "is damaged; it was left as it is");
            }
            if (rc == SQLITE_NOTADB) {
                return failed(SQLITE_NOTADB,
                              "was made by another version of Quilmera (layout " + version + ")");
            }
            // The record of the folding is past the header, on a page that
            // may be damaged: the first call that reads the damage reports it.
            stored = options.codePage.Number();
        }
        if (stored != options.codePage.Number()) {
            if (readOnly) {
                // Names are looked up the way they were folded when written;
                // the file cannot be brought up to date.
                hive->folding_ = CodePage(stored);
            } else {
                // Another instance may be doing the same: the write lock
                // orders them, and the later one finds it done.
                rc = RunSql(busy, db, "BEGIN IMMEDIATE");
                if (rc == SQLITE_OK && StoredFolding(busy, db, &rc, &stored) &&
                    stored != options.codePage.Number()) {
                    rc = Refold(db, options.codePage);
                }
                if (rc == SQLITE_OK) {
                    rc = RunSql(busy, db, "COMMIT");
                }
                if (rc != SQLITE_OK) {
                    const std::string message = sqlite3_errmsg(db);
                    if (!sqlite3_get_autocommit(db)) {
                        RunSql(busy, db, "ROLLBACK");
                    }
                    if (IsBusy(rc)) {
                        return failed(rc, "");
                    }
                    status = CodeFor(rc) != ERROR_SUCCESS ? CodeFor(rc) : ERROR_REGISTRY_IO_FAILED;
                    *error = "the registry file '" + file +
                             "' cannot be brought up to date; it was left as it is (" + message +
                             ")";
                    return nullptr;
                }
            }
        }
    }

    const LONG checked = hive->CheckTables(error);
    if (checked != ERROR_SUCCESS) {
        status = checked;
        *error =
            "the registry file '" + file + "' is damaged; it was left as it is (" + *error + ")";
        return nullptr;
    }
    return hive;
}

LONG SqliteHive::CheckTables(std::string* error) {
    // The statements come later, one by one; whether the file's tables can
    // carry them all is told now, by one that names every column they use.
    sqlite3_stmt* check = nullptr;
    const int rc = sqlite3_prepare_v2(db_,
                                      "SELECT k.id, k.parent, k.folded, k.name, v.key, v.folded, "
                                      "v.name, v.type, v.data FROM keys k, vals v LIMIT 0",
                                      -1, &check, nullptr);
    sqlite3_finalize(check);
    if (rc != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        const LONG code = CodeFor(rc);
        return code == ERROR_SUCCESS ? ERROR_BADDB : code;
    }
    return ERROR_SUCCESS;
}

sqlite3_stmt* SqliteHive::Get(LazyStatement& lazy) {
    if (lazy.statement != nullptr) {
        return lazy.statement;
    }
    // Preparing reads the tables' layout, which another process's lock may
    // hold up like any read.
    const auto prepare = [&] {
        return sqlite3_prepare_v3(db_, lazy.sql, -1, SQLITE_PREPARE_PERSISTENT, &lazy.statement,
                                  nullptr);
    };
    if (busy_->Run(prepare, [] {}) != SQLITE_OK) {
        // Stepping a statement that could not be prepared gives SQLITE_MISUSE,
        // and the connection keeps the reason for Fail to report.
        sqlite3_finalize(lazy.statement);
        lazy.statement = nullptr;
    }
    return lazy.statement;
}

LONG SqliteHive::Fail(int rc) {
    lastError_ = sqlite3_errmsg(db_);
    // A batch lands whole or not at all: after a failure in it, it does not.
    batchFailed_ = batch_;
    const LONG code = CodeFor(rc);
    if (code == ERROR_BADDB && !damageTold_ && notice_) {
        // Whichever call meets a damaged page says so, whatever the caller
        // makes of the failure.
        damageTold_ = true;
        notice_(SqliteHiveNotice::kDamaged, "the registry file " + file_ + " is damaged (" +
                                                lastError_ + "); it was left as it is");
    }
    return code == ERROR_SUCCESS ? ERROR_REGISTRY_IO_FAILED : code;
}

LONG SqliteHive::Begin() {
    if (batch_) {
        // SQLite undoes a whole transaction on some failures (a full disk, a
        // write error); the batch's later writes must not land on their own.
        if (batchFailed_ || sqlite3_get_autocommit(db_)) {
            if (!batchFailed_) {
                lastError_ = "the changes before this one were undone";
            }
            batchFailed_ = true;
            return ERROR_REGISTRY_IO_FAILED;
        }
        return ERROR_SUCCESS;
    }
    Use begin(Get(statements_->begin));
    const int rc = busy_->Step(begin);
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

// Ends the write begun by Begin: commits what succeeded, undoes the rest.
LONG SqliteHive::Finish(LONG status) {
    if (batch_) {
        return status;
    }
    if (status == ERROR_SUCCESS) {
        Use commit(Get(statements_->commit));
        const int rc = busy_->Step(commit);
        if (rc == SQLITE_DONE) {
            return ERROR_SUCCESS;
        }
        status = Fail(rc);
    }
    if (!sqlite3_get_autocommit(db_)) {
        Use rollback(Get(statements_->rollback));
        sqlite3_step(rollback);
    }
    return status;
}

LONG SqliteHive::BeginBatch() {
    if (batch_) {
        return ERROR_INVALID_FUNCTION;
    }
    const LONG status = Begin();
    batch_ = status == ERROR_SUCCESS;
    return status;
}

LONG SqliteHive::EndBatch(bool commit) {
    if (!batch_) {
        return ERROR_INVALID_FUNCTION;
    }
    batch_ = false;
    const bool failed = batchFailed_;
    batchFailed_ = false;
    if (commit && !failed) {
        return Finish(ERROR_SUCCESS);
    }
    LONG status = ERROR_SUCCESS;
    if (!sqlite3_get_autocommit(db_)) {  // else SQLite undid it already
        Use rollback(Get(statements_->rollback));
        const int rc = busy_->Step(rollback);
        status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
    }
    return failed ? ERROR_REGISTRY_IO_FAILED : status;
}

LONG SqliteHive::KeyExists(KeyId key) {
    Use exists(Get(statements_->keyExists));
    sqlite3_bind_int64(exists, 1, key);
    const int rc = busy_->Step(exists);
    if (rc == SQLITE_ROW) {
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
}

LONG SqliteHive::FindChild(KeyId parent, const std::string& folded, KeyId* id) {
    Use find(Get(statements_->findChild));
    sqlite3_bind_int64(find, 1, parent);
    BindText(find, 2, folded);
    const int rc = busy_->Step(find);
    if (rc == SQLITE_ROW) {
        *id = sqlite3_column_int64(find, 0);
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fail(rc);
}

LONG SqliteHive::RootKey(HKEY root, KeyId* id) {
    if (root == HKEY_CLASSES_ROOT) {
        *id = kClassesRoot;
    } else if (root == HKEY_CURRENT_USER) {
        *id = kCurrentUser;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    return ERROR_SUCCESS;
}

LONG SqliteHive::OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* id) {
    ReadScope read(*this);
    KeyId current = base;
    for (const std::string& part : parts) {
        const LONG status = FindChild(current, folding_.FoldName(part), &current);
        if (status == ERROR_FILE_NOT_FOUND && current == base) {
            // The walk could not start: tell a deleted base from a missing child.
            const LONG exists = KeyExists(base);
            return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    if (parts.empty()) {
        const LONG status = KeyExists(base);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    *id = current;
    return ERROR_SUCCESS;
}

LONG SqliteHive::CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* id,
                            bool* created) {
    *created = false;
    // Opening what already exists needs no write lock.
    KeyId existing = 0;
    LONG status = OpenPath(base, parts, &existing);
    if (status == ERROR_SUCCESS) {
        *id = existing;
        return ERROR_SUCCESS;
    }
    if (status != ERROR_FILE_NOT_FOUND) {
        return status;
    }
    {
        Use depth(Get(statements_->keyDepth));
        sqlite3_bind_int64(depth, 1, base);
        const int rc = busy_->Step(depth);
        if (rc != SQLITE_ROW) {
            return Fail(rc);
        }
        const auto levels = static_cast<std::size_t>(sqlite3_column_int64(depth, 0)) + parts.size();
        if (levels > kMaxKeyDepth) {
            lastError_ = "the key would be " + std::to_string(levels) +
                         " levels deep; the registry holds keys at most " +
                         std::to_string(kMaxKeyDepth) + " levels deep";
            return ERROR_INVALID_PARAMETER;
        }
    }
    status = Begin();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Walked again inside the transaction: another process may have made
    // some of the path in the meantime, or deleted the base.
    status = KeyExists(base);
    KeyId current = base;
    bool made = false;
    for (std::size_t i = 0; status == ERROR_SUCCESS && i < parts.size(); ++i) {
        const std::string folded = folding_.FoldName(parts[i]);
        KeyId child = 0;
        status = FindChild(current, folded, &child);
        if (status == ERROR_FILE_NOT_FOUND) {
            Use insert(Get(statements_->insertKey));
            sqlite3_bind_int64(insert, 1, current);
            BindText(insert, 2, folded);
            BindText(insert, 3, parts[i]);
            const int rc = busy_->Step(insert);
            status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
            child = sqlite3_last_insert_rowid(db_);
            made = true;
        } else {
            made = false;
        }
        current = child;
    }
    status = Finish(status);
    if (status == ERROR_SUCCESS) {
        *id = current;
        *created = made;
    }
    return status;
}

LONG SqliteHive::GetValue(KeyId key, std::string_view name, DWORD* type, std::vector<BYTE>* data) {
    Use get(Get(statements_->getValue));
    sqlite3_bind_int64(get, 1, key);
    BindText(get, 2, folding_.FoldName(name));
    const int rc = busy_->Step(get);
    if (rc == SQLITE_DONE) {
        return ERROR_KEY_DELETED;
    }
    if (rc != SQLITE_ROW) {
        return Fail(rc);
    }
    if (sqlite3_column_type(get, 0) == SQLITE_NULL) {
        return ERROR_FILE_NOT_FOUND;
    }
    *type = static_cast<DWORD>(sqlite3_column_int64(get, 0));
    const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(get, 1));
    const int size = sqlite3_column_bytes(get, 1);
    data->assign(bytes, bytes + size);
    return ERROR_SUCCESS;
}

LONG SqliteHive::SetValue(KeyId key, std::string_view name, DWORD type,
                          std::span<const BYTE> data) {
    if (data.size() > kMaxValueData) {
        lastError_ = "the value holds " + std::to_string(data.size()) +
                     " bytes; the registry holds at most " + std::to_string(kMaxValueData) +
                     " bytes in one value";
        return ERROR_INVALID_PARAMETER;
    }
    LONG status = Begin();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = KeyExists(key);
    if (status == ERROR_SUCCESS) {
        Use set(Get(statements_->setValue));
        sqlite3_bind_int64(set, 1, key);
        BindText(set, 2, folding_.FoldName(name));
        BindText(set, 3, name);
        sqlite3_bind_int64(set, 4, type);
        // A zero-length blob, not NULL: the column holds bytes, possibly none.
        static const BYTE kNone = 0;
        sqlite3_bind_blob(set, 5, data.empty() ? &kNone : data.data(),
                          static_cast<int>(data.size()), SQLITE_STATIC);
        const int rc = busy_->Step(set);
        status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
    }
    return Finish(status);
}

LONG SqliteHive::DeleteValue(KeyId key, std::string_view name) {
    LONG status = Begin();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = KeyExists(key);
    if (status == ERROR_SUCCESS) {
        Use erase(Get(statements_->deleteValue));
        sqlite3_bind_int64(erase, 1, key);
        BindText(erase, 2, folding_.FoldName(name));
        const int rc = busy_->Step(erase);
        status = rc != SQLITE_DONE           ? Fail(rc)
                 : sqlite3_changes(db_) == 0 ? ERROR_FILE_NOT_FOUND
                                             : ERROR_SUCCESS;
    }
    return Finish(status);
}

LONG SqliteHive::DeleteKey(KeyId key, bool recursive) {
    LONG status = Begin();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    {
        Use parent(Get(statements_->keyParent));
        sqlite3_bind_int64(parent, 1, key);
        const int rc = busy_->Step(parent);
        if (rc == SQLITE_ROW) {
            status = sqlite3_column_int64(parent, 0) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
        } else {
            status = rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
        }
    }
    if (status == ERROR_SUCCESS && !recursive) {
        Use children(Get(statements_->hasChildren));
        sqlite3_bind_int64(children, 1, key);
        const int rc = busy_->Step(children);
        status = rc == SQLITE_ROW    ? ERROR_ACCESS_DENIED
                 : rc == SQLITE_DONE ? ERROR_SUCCESS
                                     : Fail(rc);
    }
    for (sqlite3_stmt* statement :
         {Get(statements_->deleteTreeValues), Get(statements_->deleteTreeKeys)}) {
        if (status != ERROR_SUCCESS) {
            break;
        }
        Use erase(statement);
        sqlite3_bind_int64(erase, 1, key);
        const int rc = busy_->Step(erase);
        status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
    }
    return Finish(status);
}

LONG SqliteHive::ReadNames(sqlite3_stmt* statement, KeyId key, std::vector<std::string>* names) {
    ReadScope read(*this);
    names->clear();
    {
        Use list(statement);
        sqlite3_bind_int64(list, 1, key);
        int rc = busy_->Step(list);
        while (rc == SQLITE_ROW) {
            names->push_back(ColumnText(list, 0));
            rc = sqlite3_step(list);
        }
        if (rc != SQLITE_DONE) {
            names->clear();
            return Fail(rc);
        }
    }
    if (names->empty()) {
        return KeyExists(key);
    }
    return ERROR_SUCCESS;
}

LONG SqliteHive::SubkeyNames(KeyId key, std::vector<std::string>* names) {
    return ReadNames(Get(statements_->subkeyNames), key, names);
}

LONG SqliteHive::ValueNames(KeyId key, std::vector<std::string>* names) {
    return ReadNames(Get(statements_->valueNames), key, names);
}

SqliteRegistry::SqliteRegistry(std::unique_ptr<RegistryHive> hive, LONG openStatus)
    : HiveHolder{std::move(hive)}, HiveRegistry(*HiveHolder::hive), openStatus_(openStatus) {}

SqliteHive* SqliteRegistry::Hive() const {
    return openStatus_ == ERROR_SUCCESS ? static_cast<SqliteHive*>(HiveHolder::hive.get())
                                        : nullptr;
}

std::unique_ptr<SqliteRegistry> OpenSqliteRegistry(const std::string& file, std::string* error,
                                                   const SqliteHiveOptions& options) {
    LONG code = ERROR_SUCCESS;
    std::unique_ptr<RegistryHive> hive = SqliteHive::Open(file, error, &code, options);
    if (hive == nullptr) {
        hive = std::make_unique<UnavailableHive>(code != ERROR_SUCCESS ? code : ERROR_BADDB);
    }
    return std::make_unique<SqliteRegistry>(std::move(hive), code);
}
