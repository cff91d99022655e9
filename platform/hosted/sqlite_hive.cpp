#include "platform/hosted/sqlite_hive.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <utility>

namespace {

// "QREG": marks a file as ours, so that some other SQLite file put in its
// place is refused instead of being written into.
constexpr int kApplicationId = 0x51524547;
// Layout 3 keeps names as spelled, unique byte for byte, and folds them for
// each code page the file is used in, in a table of their own that is made
// once per code page and kept (layouts 1 and 2 kept one folded form, made
// again whenever the code page changed, and could not hold two names that
// one code page takes as one).
constexpr int kSchemaVersion = 3;

constexpr RegistryHive::KeyId kClassesRoot = 1;
constexpr RegistryHive::KeyId kCurrentUser = 2;

// How many rows one transaction of the folding of a new code page takes, so
// that another program's write waits for one piece, not for all of it.
constexpr int kFoldingPiece = 4000;

// The most slots the set of a bulk batch's fresh names takes (8 bytes each,
// at most half of them used): a key given more names than that is written
// with a lookup for each name past them.
constexpr std::size_t kMaxFreshSlots = std::size_t{1} << 19;

const char* const kTables = R"sql(
CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    UNIQUE(parent, name));
CREATE TABLE vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, name));
CREATE TABLE folds(
    codepage INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    row INTEGER NOT NULL,
    owner INTEGER NOT NULL,
    folded TEXT NOT NULL,
    PRIMARY KEY(codepage, kind, row)) WITHOUT ROWID;
CREATE INDEX folds_by_name ON folds(codepage, kind, owner, folded);
CREATE TABLE foldings(
    codepage INTEGER PRIMARY KEY,
    next_key INTEGER NOT NULL,
    next_val INTEGER NOT NULL,
    done INTEGER NOT NULL);
PRAGMA application_id = 1364346183;
PRAGMA user_version = 3;
)sql";

const char* const kRoots = R"sql(
INSERT INTO keys(id, parent, name) VALUES
    (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 2, 'Software');
)sql";

// Brings a file of layout 1 or 2 to layout 3, inside the caller's write
// transaction: the names and values as they were, the folded forms left to
// be made for the code page in use.
const char* const kFromLayout2 = R"sql(
ALTER TABLE keys RENAME TO old_keys;
ALTER TABLE vals RENAME TO old_vals;
DROP TABLE IF EXISTS folding;
)sql";
const char* const kFromLayout2Copy = R"sql(
INSERT INTO keys(id, parent, name) SELECT id, parent, name FROM old_keys ORDER BY id;
INSERT INTO vals(key, name, type, data) SELECT key, name, type, data FROM old_vals ORDER BY rowid;
DROP TABLE old_keys;
DROP TABLE old_vals;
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

}  // namespace

std::string LinkedLogCause(const std::string& file) {
    // SQLite opens neither the log nor its index through a link (ELOOP).
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string log = file + suffix;
        struct stat info {};
        if (::lstat(log.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(log.c_str(), target.data(), target.size());
            target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
            return std::string(suffix[1] == 'w' ? "the registry's log '"
                                                : "the registry's log index '") +
                   log + "' is a symbolic link (to '" + target +
                   "'), which SQLite does not follow, so the registry cannot be read. Remove the "
                   "link (rm '" +
                   log + "'; what it points to is kept), and a new one is made";
        }
    }
    return std::string();
}

namespace {

const char* const kMoveAside =
    "Move it aside, together with its -wal and -shm files, so that a new one is made at the "
    "next start, or put a backup in its place";

// The folder a mount starts at that holds path (from /proc/self/mountinfo),
// to name in the fix; path's own folder when the table cannot be read.
std::string MountPointOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        folder = real;
        std::free(real);
    }
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    std::string best;
    while (std::getline(table, line)) {
        // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT ...; blanks in it are \040.
        std::size_t start = 0;
        for (int field = 0; field < 4 && start != std::string::npos; ++field) {
            start = line.find(' ', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start == std::string::npos) {
            continue;
        }
        const std::string escaped = line.substr(start, line.find(' ', start) - start);
        std::string point;
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 3 < escaped.size()) {
                point += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += escaped[i];
            }
        }
        const bool holds = point == "/" || folder == point || folder.rfind(point + "/", 0) == 0;
        if (holds && point.size() >= best.size()) {
            best = point;
        }
    }
    return best.empty() ? folder : best;
}

// The size of the largest of the registry's files, which a write past the
// file-size limit leaves at the limit.
off_t LargestOfFiles(const std::string& file) {
    off_t largest = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat info {};
        if (::stat((file + suffix).c_str(), &info) == 0) {
            largest = std::max(largest, info.st_size);
        }
    }
    return largest;
}

// SQLite words most failures alike ("disk I/O error", "unable to open
// database file"); what the user can do differs with the cause, so the causes
// a user can fix are told apart from the system's answer and named with the
// file and the fix. Empty for any other failure.
std::string RegistryFailureCause(const std::string& file, int rc, int systemError,
                                 const std::string& sqliteWords) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        return "the registry file '" + file + "' is damaged (" + sqliteWords +
               "); it was left as it is. " + kMoveAside;
    }
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_IOERR && primary != SQLITE_FULL &&
        primary != SQLITE_READONLY && primary != SQLITE_PERM) {
        return std::string();
    }
    if (std::string link = LinkedLogCause(file); !link.empty()) {
        return link;
    }
    struct statvfs volume {};
    if (systemError == EROFS ||
        (::statvfs(file.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)) {
        return "the registry file '" + file +
               "' cannot be changed: the file system that holds it is mounted read-only. Remount "
               "it read-write (mount -o remount,rw '" +
               MountPointOf(file) + "'), or give a prefix on a writable one with XDG_DATA_HOME";
    }
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        (systemError == EFBIG || (primary != SQLITE_CANTOPEN &&
                                  static_cast<rlim_t>(LargestOfFiles(file)) >= limit.rlim_cur))) {
        return "the registry file '" + file + "' and its log cannot grow past the file-size " +
               "limit of this process (" + std::to_string(limit.rlim_cur) +
               " bytes); it was left as it is. Raise the limit with ulimit -f (ulimit -f "
               "unlimited) and run it again";
    }
    return std::string();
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

// The file's layout (PRAGMA user_version); false when it cannot be read.
bool StoredLayout(SqliteBusyWait& busy, sqlite3* db, int* rc, int* layout) {
    std::string version;
    *rc = RunSql(busy, db, "PRAGMA user_version", &version);
    if (*rc != SQLITE_OK || version.empty() ||
        version.find_first_not_of("0123456789") != std::string::npos || version.size() > 6) {
        return false;
    }
    *layout = std::stoi(version);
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
    *error = RegistryFailureCause(file, SQLITE_CANTOPEN, cause, std::strerror(cause));
    if (error->empty()) {
        *error = "cannot open the registry file '" + file + "': " + std::strerror(cause);
    }
    return false;
}

// The system's file layer, but for one thing: a write-ahead log that exists
// already is opened without asking to create it. For a log opened with
// create, SQLite syncs the folder after the log's first sync, so that a new
// log's name is on disk; the log is kept between runs, so every writing run
// paid that sync for a name made long before. A log that is missing is made
// here (mode 0600, as the registry) and its folder synced once, at once, so
// that a log that exists always has its name on disk, whoever made it.
int OpenKeepingLog(sqlite3_vfs* self, const char* name, sqlite3_file* file, int flags,
                   int* outFlags) {
    auto* system = static_cast<sqlite3_vfs*>(self->pAppData);
    if ((flags & SQLITE_OPEN_WAL) == 0 || (flags & SQLITE_OPEN_CREATE) == 0 || name == nullptr) {
        return system->xOpen(system, name, file, flags, outFlags);
    }
    const int rc = system->xOpen(system, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags);
    if (rc == SQLITE_OK) {
        return rc;
    }
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return system->xOpen(system, name, file, flags, outFlags);  // as SQLite would
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    const std::size_t slash = std::string_view(name).rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string(".")
                               : slash == 0                    ? std::string("/")
                                                               : std::string(name, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return system->xOpen(system, name, file, flags & ~SQLITE_OPEN_CREATE, outFlags);
}

// The name of that file layer, registered once.
// (SQLite's own, unchanged, should that fail).
const char* LogKeepingVfs() {
    static sqlite3_vfs vfs{};
    static const char* const name = [] {
        sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
        if (system == nullptr) {
            return static_cast<const char*>(nullptr);
        }
        vfs = *system;
        vfs.pNext = nullptr;
        vfs.zName = "quilmera-unix";
        vfs.pAppData = system;
        vfs.xOpen = &OpenKeepingLog;
        return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : nullptr;
    }();
    return name;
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
    Lazy findKey{"SELECT id FROM keys WHERE parent = ?1 AND name = ?2"};
    Lazy findValue{"SELECT id FROM vals WHERE key = ?1 AND name = ?2"};
    // Up to two rows whose name has the folded form ?4 in code page ?1 (kind
    // 0 a key below ?3, 1 a value of ?3): two are a clash.
    Lazy findFolded{
        "SELECT f.row, CASE f.kind WHEN 0 THEN (SELECT name FROM keys WHERE id = f.row) "
        "ELSE (SELECT name FROM vals WHERE id = f.row) END "
        "FROM folds f WHERE f.codepage = ?1 AND f.kind = ?2 AND f.owner = ?3 AND f.folded = ?4 "
        "LIMIT 2"};
    Lazy childKeys{"SELECT id, name FROM keys WHERE parent = ?1"};
    Lazy childValues{"SELECT id, name FROM vals WHERE key = ?1"};
    Lazy insertKey{"INSERT INTO keys(parent, name) VALUES (?1, ?2)"};
    Lazy insertValue{"INSERT INTO vals(key, name, type, data) VALUES (?1, ?2, ?3, ?4)"};
    Lazy updateValue{"UPDATE vals SET type = ?2, data = ?3 WHERE id = ?1"};
    Lazy readValue{"SELECT type, data FROM vals WHERE id = ?1"};
    Lazy foldingCodePages{"SELECT codepage FROM foldings"};
    Lazy insertFold{
        "INSERT OR REPLACE INTO folds(codepage, kind, row, owner, folded) "
        "VALUES (?1, ?2, ?3, ?4, ?5)"};
    Lazy deleteValue{"DELETE FROM vals WHERE id = ?1"};
    Lazy deleteValueFolds{
        "DELETE FROM folds WHERE codepage IN (SELECT codepage FROM foldings) AND kind = 1 AND "
        "row = ?1"};
    Lazy hasChildren{"SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1"};
    Lazy deleteTreeFolds{
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM folds WHERE codepage IN (SELECT codepage FROM foldings) AND ("
        "(kind = 0 AND row IN (SELECT id FROM tree)) OR "
        "(kind = 1 AND row IN (SELECT vals.id FROM vals JOIN tree ON vals.key = tree.id)))"};
    Lazy deleteTreeValues{
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN (SELECT id FROM tree)"};
    Lazy deleteTreeKeys{
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN (SELECT id FROM tree)"};
    Lazy subkeyNames{"SELECT name FROM keys WHERE parent = ?1"};
    Lazy valueNames{"SELECT name FROM vals WHERE key = ?1"};
    Lazy lastIds{
        "SELECT (SELECT ifnull(max(id), 0) FROM keys), (SELECT ifnull(max(id), 0) FROM vals)"};

    ~Statements() {
        for (const Lazy* lazy : {&begin,           &beginRead,        &commit,
                                 &rollback,        &keyExists,        &keyParent,
                                 &keyDepth,        &findKey,          &findValue,
                                 &findFolded,      &childKeys,        &childValues,
                                 &insertKey,       &insertValue,      &updateValue,
                                 &readValue,       &foldingCodePages, &insertFold,
                                 &deleteValue,     &deleteValueFolds, &hasChildren,
                                 &deleteTreeFolds, &deleteTreeValues, &deleteTreeKeys,
                                 &subkeyNames,     &valueNames,       &lastIds}) {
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
    // Set only before SQLite starts (later it refuses and keeps its own):
    // - SQLite's page cache starts with room for twenty pages, every one
    //   touched at once; a registry read reads a few. Pages come one at a
    //   time instead.
    // - SQLite counts the memory it holds, under a lock taken at every
    //   allocation, for figures nothing here reads: its allocations cost a
    //   hand-off 0.39 million instructions (of 2.31) with the count, 0.23
    //   without (callgrind).
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, LogKeepingVfs());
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
        if (db != nullptr && sqliteCode != SQLITE_OK && sqlite3_errcode(db) != SQLITE_OK) {
            *error += " (" + std::string(sqlite3_errmsg(db)) + ")";
        }
        return nullptr;
    };
    // A failure SQLite reported: named by its cause where the user can fix
    // it, else by what was being done. The code stays the one SQLite's
    // answer maps to.
    auto met = [&](int sqliteCode, const std::string& what) {
        const std::string cause =
            db != nullptr && !IsBusy(sqliteCode)
                ? RegistryFailureCause(file, sqliteCode, sqlite3_system_errno(db),
                                       sqlite3_errmsg(db))
                : std::string();
        failed(sqliteCode, what);
        if (!cause.empty()) {
            *error = cause;
        }
        return nullptr;
    };
    if (rc != SQLITE_OK) {
        return met(rc, "cannot be opened");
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
        return met(rc, "cannot be read; it was left as it is");
    }
    const bool fresh = applicationId == "0" && tableCount == "0";
    if (!fresh && applicationId != std::to_string(kApplicationId)) {
        return failed(
            SQLITE_NOTADB,
            std::string("is not a Quilmera registry; it was left as it is. ") + kMoveAside);
    }

    if (!readOnly) {
        std::string mode = journalMode;
        rc = mode == "wal" ? SQLITE_OK : RunSql(busy, db, "PRAGMA journal_mode=WAL", &mode);
        if (rc != SQLITE_OK || mode != "wal") {
            return met(rc != SQLITE_OK ? rc : SQLITE_IOERR,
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
            return met(rc, "cannot be written");
        }
        std::string nowCount;
        rc = RunSql(busy, db, "SELECT count(*) FROM sqlite_master", &nowCount);
        if (rc == SQLITE_OK && nowCount == "0") {
            rc = sqlite3_exec(db, kTables, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_exec(db, kRoots, nullptr, nullptr, nullptr);
            }
        }
        if (rc == SQLITE_OK) {
            rc = RunSql(busy, db, "COMMIT");
        }
        if (rc != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(db);
            const std::string cause =
                RegistryFailureCause(file, rc, sqlite3_system_errno(db), message);
            RunSql(busy, db, "ROLLBACK");
            if (IsBusy(rc)) {
                return failed(rc, "");
            }
            status = CodeFor(rc);
            *error = !cause.empty()
                         ? cause
                         : "the registry file '" + file + "' cannot be set up (" + message + ")";
            return nullptr;
        }
    } else {
        int layout = 0;
        if (!StoredLayout(busy, db, &rc, &layout)) {
            return met(rc != SQLITE_OK ? rc : SQLITE_CORRUPT, "is damaged; it was left as it is");
        }
        if (layout == 1 || layout == 2) {
            if (readOnly) {
                return failed(SQLITE_READONLY,
                              "was made by an older version of Quilmera and cannot be brought "
                              "up to date, since it cannot be written; it was left as it is");
            }
            // Another instance may be doing the same: the write lock orders
            // them, and the later one finds it done.
            rc = RunSql(busy, db, "BEGIN IMMEDIATE");
            if (rc == SQLITE_OK && StoredLayout(busy, db, &rc, &layout) &&
                layout != kSchemaVersion) {
                for (const char* step : {kFromLayout2, kTables, kFromLayout2Copy}) {
                    rc = rc == SQLITE_OK ? sqlite3_exec(db, step, nullptr, nullptr, nullptr) : rc;
                }
            }
            if (rc == SQLITE_OK) {
                rc = RunSql(busy, db, "COMMIT");
            }
            if (rc != SQLITE_OK) {
                const std::string message = sqlite3_errmsg(db);
                const std::string cause =
                    RegistryFailureCause(file, rc, sqlite3_system_errno(db), message);
                if (!sqlite3_get_autocommit(db)) {
                    RunSql(busy, db, "ROLLBACK");
                }
                if (IsBusy(rc)) {
                    return failed(rc, "");
                }
                status = CodeFor(rc) != ERROR_SUCCESS ? CodeFor(rc) : ERROR_REGISTRY_IO_FAILED;
                *error = !cause.empty() ? cause
                                        : "the registry file '" + file +
                                              "' cannot be brought up to date; it was left as "
                                              "it is (" +
                                              message + ")";
                return nullptr;
            }
        } else if (layout != kSchemaVersion) {
            return failed(SQLITE_NOTADB, "was made by another version of Quilmera (layout " +
                                             std::to_string(layout) + ")");
        }
    }

    const LONG checked = hive->CheckTables(error);
    if (checked != ERROR_SUCCESS) {
        status = checked;
        *error = "the registry file '" + file + "' is damaged (" + *error +
                 "); it was left as it is. " + kMoveAside;
        return nullptr;
    }
    hive->EnsureFolding(readOnly);
    return hive;
}

LONG SqliteHive::CheckTables(std::string* error) {
    // The statements come later, one by one; whether the file's tables can
    // carry them all is told now, by one that names every column they use.
    sqlite3_stmt* check = nullptr;
    const int rc = sqlite3_prepare_v2(db_,
                                      "SELECT k.id, k.parent, k.name, v.id, v.key, v.name, v.type, "
                                      "v.data, f.codepage, f.kind, f.row, f.owner, f.folded, "
                                      "g.codepage, g.next_key, g.next_val, g.done "
                                      "FROM keys k, vals v, folds f, foldings g LIMIT 0",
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
    lastCause_ = RegistryFailureCause(file_, rc, sqlite3_system_errno(db_), lastError_);
    // A batch lands whole or not at all: after a failure in it, it does not.
    batchFailed_ = batch_;
    const LONG code = CodeFor(rc);
    if (!lastCause_.empty() && !causeTold_ && notice_) {
        // Whichever call meets damage or a file system that refuses the
        // registry says so, whatever the caller makes of the failure.
        causeTold_ = true;
        const int primary = rc & 0xFF;
        notice_(primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? SqliteHiveNotice::kDamaged
                                                                      : SqliteHiveNotice::kRefused,
                lastCause_);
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

LONG SqliteHive::BeginBatch(Batch kind) {
    if (batch_) {
        return ERROR_INVALID_FUNCTION;
    }
    batchKnownKey_ = 0;
    batchCodePagesRead_ = false;
    bulk_ = kind == Batch::kFile;
    FreshReset(0);
    if (kind == Batch::kLast && !logOnly_) {
        // Durable at the commit, by the log's own sync; the file is brought
        // up to date by whoever closes the registry next. (The safety level
        // cannot change inside a transaction: it is set before this one.)
        int unused = 0;
        const int rc = RunSql(*busy_, db_, "PRAGMA synchronous=FULL");
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &unused);
        logOnly_ = true;
    }
    LONG status = Begin();
    if (status == ERROR_SUCCESS) {
        // What the batch makes has ids past these.
        Use last(Get(statements_->lastIds));
        const int rc = busy_->Step(last);
        if (rc == SQLITE_ROW) {
            batchLastKey_ = sqlite3_column_int64(last, 0);
            batchLastValue_ = sqlite3_column_int64(last, 1);
        } else {
            status = Fail(rc);
            Use rollback(Get(statements_->rollback));
            sqlite3_step(rollback);
        }
    }
    batch_ = status == ERROR_SUCCESS;
    return status;
}

LONG SqliteHive::EndBatch(bool commit) {
    if (!batch_) {
        return ERROR_INVALID_FUNCTION;
    }
    batch_ = false;
    batchKnownKey_ = 0;
    batchCodePagesRead_ = false;
    bulk_ = false;
    FreshReset(0);
    std::vector<std::uint64_t>().swap(freshNames_);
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
    // Only DeleteKey takes a key away in a batch, and it forgets the key;
    // a batch that SQLite undid knows nothing any more.
    const bool known = batch_ && !batchFailed_ && !sqlite3_get_autocommit(db_);
    if (known && key == batchKnownKey_ && key != 0) {
        return ERROR_SUCCESS;
    }
    Use exists(Get(statements_->keyExists));
    sqlite3_bind_int64(exists, 1, key);
    const int rc = busy_->Step(exists);
    if (rc == SQLITE_ROW) {
        batchKnownKey_ = known ? key : 0;
        return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fail(rc);
}

// The set of a fresh key's name forms: hashes in open addressing, 0 for an
// empty slot. A hash it has may be another name's; one it lacks is no name's.
bool SqliteHive::FreshHas(std::uint64_t hash) const {
    if (freshNames_.empty()) {
        return false;
    }
    const std::size_t mask = freshNames_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (freshNames_[i] == hash) {
            return true;
        }
        if (freshNames_[i] == 0) {
            return false;
        }
    }
}

void SqliteHive::FreshAdd(std::uint64_t hash) {
    if ((freshCount_ + 1) * 2 > freshNames_.size()) {
        const std::size_t slots = std::max<std::size_t>(1024, freshNames_.size() * 2);
        if (slots > kMaxFreshSlots) {
            FreshReset(0);  // the rest of this key's names are looked for
            return;
        }
        std::vector<std::uint64_t> old(slots, 0);
        old.swap(freshNames_);
        freshCount_ = 0;
        for (const std::uint64_t kept : old) {
            if (kept != 0) {
                FreshAdd(kept);
            }
        }
    }
    const std::size_t mask = freshNames_.size() - 1;
    std::size_t i = hash & mask;
    while (freshNames_[i] != 0 && freshNames_[i] != hash) {
        i = (i + 1) & mask;
    }
    freshCount_ += freshNames_[i] == 0 ? 1 : 0;
    freshNames_[i] = hash;
}

void SqliteHive::FreshReset(KeyId key) {
    freshKey_ = key;
    std::fill(freshNames_.begin(), freshNames_.end(), 0);
    freshCount_ = 0;
}

void SqliteHive::TellClash(const std::string& first, const std::string& second) {
    std::pair<std::string, std::string> pair = std::minmax(first, second);
    if (!notice_ || !toldClashes_.insert(pair).second) {
        return;
    }
    notice_(SqliteHiveNotice::kClash,
            "the names '" + pair.first + "' and '" + pair.second + "' in the registry file " +
                file_ + " are one name in code page " + std::to_string(folding_.Number()) +
                "; both are kept, each with its own data, and each is reached by its own "
                "spelling only");
}

LONG SqliteHive::Find(Kind kind, KeyId owner, std::string_view name, bool forWrite, KeyId* id) {
    {
        Use exact(Get(kind == Kind::kKey ? statements_->findKey : statements_->findValue));
        sqlite3_bind_int64(exact, 1, owner);
        BindText(exact, 2, name);
        const int rc = busy_->Step(exact);
        if (rc == SQLITE_ROW) {
            *id = sqlite3_column_int64(exact, 0);
            return ERROR_SUCCESS;
        }
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
    }
    // Not that spelling: the name it is in this code page, if exactly one
    // name is that. Until the code page's forms are made, the siblings are
    // folded one by one.
    const std::string folded = folding_.FoldName(name);
    std::vector<std::pair<KeyId, std::string>> matches;
    if (foldingReady_) {
        Use find(Get(statements_->findFolded));
        sqlite3_bind_int64(find, 1, folding_.Number());
        sqlite3_bind_int(find, 2, kind == Kind::kKey ? 0 : 1);
        sqlite3_bind_int64(find, 3, owner);
        BindText(find, 4, folded);
        int rc = busy_->Step(find);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(find)) {
            matches.emplace_back(sqlite3_column_int64(find, 0), ColumnText(find, 1));
        }
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
    } else {
        Use scan(Get(kind == Kind::kKey ? statements_->childKeys : statements_->childValues));
        sqlite3_bind_int64(scan, 1, owner);
        int rc = busy_->Step(scan);
        for (; rc == SQLITE_ROW && matches.size() < 2; rc = sqlite3_step(scan)) {
            std::string sibling = ColumnText(scan, 1);
            if (folding_.FoldsTo(sibling, folded)) {
                matches.emplace_back(sqlite3_column_int64(scan, 0), std::move(sibling));
            }
        }
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            return Fail(rc);
        }
    }
    if (matches.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (matches.size() > 1) {
        // Two names, each made where the code page took them apart: neither
        // is the one named, so neither is reached.
        TellClash(matches[0].second, matches[1].second);
        lastCause_.clear();
        lastError_ = "'" + std::string(name) + "' is the name of both '" + matches[0].second +
                     "' and '" + matches[1].second + "' in code page " +
                     std::to_string(folding_.Number()) + "; give one of them as it is spelled";
        return ERROR_INVALID_NAME;
    }
    // A name that only this code page takes as one made earlier in the same
    // batch (an imported file holding both) is kept apart, so that a file
    // exported with both imports back with both.
    const KeyId last = kind == Kind::kKey ? batchLastKey_ : batchLastValue_;
    if (forWrite && batch_ && matches[0].first > last &&
        FoldRegistryName(name) != FoldRegistryName(matches[0].second)) {
        TellClash(std::string(name), matches[0].second);
        return ERROR_FILE_NOT_FOUND;
    }
    *id = matches[0].first;
    return ERROR_SUCCESS;
}

// The name's folded form in every code page the file keeps forms for.
LONG SqliteHive::AddFolds(Kind kind, KeyId row, KeyId owner, std::string_view name,
                          const std::string* folded) {
    if (!batch_ || !batchCodePagesRead_) {
        batchCodePages_.clear();
        Use list(Get(statements_->foldingCodePages));
        int rc = busy_->Step(list);
        for (; rc == SQLITE_ROW; rc = sqlite3_step(list)) {
            batchCodePages_.push_back(static_cast<UINT>(sqlite3_column_int64(list, 0)));
        }
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
        batchCodePagesRead_ = batch_;
    }
    for (const UINT number : batchCodePages_) {
        Use insert(Get(statements_->insertFold));
        sqlite3_bind_int64(insert, 1, number);
        sqlite3_bind_int(insert, 2, kind == Kind::kKey ? 0 : 1);
        sqlite3_bind_int64(insert, 3, row);
        sqlite3_bind_int64(insert, 4, owner);
        if (number != folding_.Number()) {
            BindText(insert, 5, CodePage(number).FoldName(name));
        } else if (folded != nullptr) {
            BindText(insert, 5, *folded);
        } else {
            BindText(insert, 5, folding_.FoldName(name));
        }
        const int rc = busy_->Step(insert);
        if (rc != SQLITE_DONE) {
            return Fail(rc);
        }
    }
    return ERROR_SUCCESS;
}

// Makes the folded forms of every name for this code page, once for the
// file: a piece at a time, each its own short transaction, and never waiting
// for another program's lock (what is left is made at a later run). Until
// they are all made, a name not found by its spelling is looked for among
// its siblings one by one.
void SqliteHive::EnsureFolding(bool readOnly) {
    const std::string number = std::to_string(folding_.Number());
    std::string done;
    if (RunSql(*busy_, db_, ("SELECT done FROM foldings WHERE codepage = " + number).c_str(),
               &done) != SQLITE_OK) {
        return;  // a damaged page: the first call that needs it says so
    }
    if (done == "1" || readOnly) {
        foldingReady_ = done == "1";
        return;
    }
    sqlite3_busy_handler(db_, nullptr, nullptr);
    const std::string piece =
        "INSERT OR IGNORE INTO foldings VALUES (" + number +
        ", 0, 0, 0);"
        "CREATE TEMP TABLE IF NOT EXISTS piece_keys AS SELECT 0 AS id LIMIT 0;"
        "DELETE FROM piece_keys;"
        "INSERT INTO piece_keys SELECT id FROM keys WHERE id > (SELECT next_key FROM foldings "
        "WHERE codepage = " +
        number + ") ORDER BY id LIMIT " + std::to_string(kFoldingPiece) +
        ";"
        "CREATE TEMP TABLE IF NOT EXISTS piece_vals AS SELECT 0 AS id LIMIT 0;"
        "DELETE FROM piece_vals;"
        "INSERT INTO piece_vals SELECT id FROM vals WHERE id > (SELECT next_val FROM foldings "
        "WHERE codepage = " +
        number + ") ORDER BY id LIMIT " + std::to_string(kFoldingPiece) +
        ";"
        "INSERT OR REPLACE INTO folds SELECT " +
        number +
        ", 0, k.id, k.parent, quilmera_fold(k.name) "
        "FROM keys k JOIN piece_keys p ON k.id = p.id;"
        "INSERT OR REPLACE INTO folds SELECT " +
        number +
        ", 1, v.id, v.key, quilmera_fold(v.name) "
        "FROM vals v JOIN piece_vals p ON v.id = p.id;"
        "UPDATE foldings SET "
        "next_key = ifnull((SELECT max(id) FROM piece_keys), next_key), "
        "next_val = ifnull((SELECT max(id) FROM piece_vals), next_val), "
        "done = (SELECT count(*) FROM piece_keys) < " +
        std::to_string(kFoldingPiece) + " AND (SELECT count(*) FROM piece_vals) < " +
        std::to_string(kFoldingPiece) + " WHERE codepage = " + number + ";";
    sqlite3_create_function(
        db_, "quilmera_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &folding_,
        [](sqlite3_context* context, int, sqlite3_value** arguments) {
            const auto* codePage = static_cast<const CodePage*>(sqlite3_user_data(context));
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_blob(arguments[0]));
            const std::string folded = codePage->FoldName(
                std::string_view(text != nullptr ? text : "",
                                 static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
            sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()),
                                SQLITE_TRANSIENT);
        },
        nullptr, nullptr);
    while (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
        int rc = sqlite3_exec(db_, piece.c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            if (!sqlite3_get_autocommit(db_)) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            break;
        }
        done.clear();
        RunSql(*busy_, db_, ("SELECT done FROM foldings WHERE codepage = " + number).c_str(),
               &done);
        if (done == "1") {
            foldingReady_ = true;
            break;
        }
    }
    sqlite3_create_function(db_, "quilmera_fold", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                            nullptr);
    busy_->Install(db_);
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
        const LONG status = Find(Kind::kKey, current, part, false, &current);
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
    LONG status = ERROR_FILE_NOT_FOUND;
    if (!batch_) {
        // Opening what already exists needs no write lock. (In a batch the
        // lock is held already, and the walk below keeps apart what the
        // batch itself made.)
        KeyId existing = 0;
        status = OpenPath(base, parts, &existing);
        if (status == ERROR_SUCCESS) {
            *id = existing;
            return ERROR_SUCCESS;
        }
        if (status != ERROR_FILE_NOT_FOUND) {
            return status;
        }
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
            lastCause_.clear();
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
        KeyId child = 0;
        status = Find(Kind::kKey, current, parts[i], true, &child);
        if (status == ERROR_FILE_NOT_FOUND) {
            Use insert(Get(statements_->insertKey));
            sqlite3_bind_int64(insert, 1, current);
            BindText(insert, 2, parts[i]);
            const int rc = busy_->Step(insert);
            status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
            child = sqlite3_last_insert_rowid(db_);
            if (status == ERROR_SUCCESS) {
                status = AddFolds(Kind::kKey, child, current, parts[i]);
            }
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
        if (bulk_ && made) {
            FreshReset(current);  // no value has a name in it yet
        }
    }
    return status;
}

LONG SqliteHive::GetValue(KeyId key, std::string_view name, DWORD* type, std::vector<BYTE>* data) {
    ReadScope read(*this);
    KeyId row = 0;
    LONG status = Find(Kind::kValue, key, name, false, &row);
    if (status == ERROR_FILE_NOT_FOUND) {
        const LONG exists = KeyExists(key);
        return exists == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : exists;
    }
    if (status != ERROR_SUCCESS) {
        return status;
    }
    Use get(Get(statements_->readValue));
    sqlite3_bind_int64(get, 1, row);
    const int rc = busy_->Step(get);
    if (rc == SQLITE_DONE) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW) {
        return Fail(rc);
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
        lastCause_.clear();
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
    KeyId row = 0;
    bool exists = false;
    std::string folded;
    bool fresh = false;
    if (status == ERROR_SUCCESS && key == freshKey_ && freshKey_ != 0) {
        // A key this bulk batch made: a name whose form none of its names
        // has is neither there nor the name of one that is.
        folded = folding_.FoldName(name);
        const std::uint64_t hash = std::max<std::uint64_t>(1, std::hash<std::string>{}(folded));
        fresh = !FreshHas(hash);
        if (fresh) {
            FreshAdd(hash);
        }
    }
    if (status == ERROR_SUCCESS && !fresh) {
        status = Find(Kind::kValue, key, name, true, &row);
        exists = status == ERROR_SUCCESS;
        status = status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    }
    if (status == ERROR_SUCCESS) {
        // A zero-length blob, not NULL: the column holds bytes, possibly none.
        // A rewritten value keeps the spelling its name was created with.
        static const BYTE kNone = 0;
        Use set(Get(exists ? statements_->updateValue : statements_->insertValue));
        int next = 1;
        if (exists) {
            sqlite3_bind_int64(set, next++, row);
        } else {
            sqlite3_bind_int64(set, next++, key);
            BindText(set, next++, name);
        }
        sqlite3_bind_int64(set, next++, type);
        sqlite3_bind_blob(set, next, data.empty() ? &kNone : data.data(),
                          static_cast<int>(data.size()), SQLITE_STATIC);
        const int rc = busy_->Step(set);
        status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
        if (status == ERROR_SUCCESS && !exists) {
            status = AddFolds(Kind::kValue, sqlite3_last_insert_rowid(db_), key, name,
                              fresh ? &folded : nullptr);
        }
    }
    return Finish(status);
}

LONG SqliteHive::DeleteValue(KeyId key, std::string_view name) {
    LONG status = Begin();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = KeyExists(key);
    KeyId row = 0;
    if (status == ERROR_SUCCESS) {
        status = Find(Kind::kValue, key, name, false, &row);
    }
    for (sqlite3_stmt* statement :
         {Get(statements_->deleteValueFolds), Get(statements_->deleteValue)}) {
        if (status != ERROR_SUCCESS) {
            break;
        }
        Use erase(statement);
        sqlite3_bind_int64(erase, 1, row);
        const int rc = busy_->Step(erase);
        status = rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
    }
    return Finish(status);
}

LONG SqliteHive::DeleteKey(KeyId key, bool recursive) {
    // The key known to exist, or the fresh one, may be in the tree.
    batchKnownKey_ = 0;
    FreshReset(0);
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
         {Get(statements_->deleteTreeFolds), Get(statements_->deleteTreeValues),
          Get(statements_->deleteTreeKeys)}) {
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
    // In the order of the names' forms in this code page; two names of one
    // form (made where another code page took them apart) are both listed,
    // and the user is told.
    std::vector<std::pair<std::string, std::string>> sorted;
    sorted.reserve(names->size());
    for (std::string& name : *names) {
        std::string folded = folding_.FoldName(name);
        sorted.emplace_back(std::move(folded), std::move(name));
    }
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].first == sorted[i - 1].first) {
            TellClash(sorted[i - 1].second, sorted[i].second);
        }
    }
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        (*names)[i] = std::move(sorted[i].second);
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
