// The hosted registry: keys and typed values in one SQLite file (registry.db
// in the prefix). WAL, so readers never wait for a writer; one transaction per
// write; a busy wait, so instances started at the same time queue up instead
// of failing. A file that is damaged, foreign or unreadable is reported,
// never replaced; one that another program keeps locked is reported as busy.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/hosted/locale_codepage.h"
#include "platform/registry_hive.h"

struct sqlite3;
struct sqlite3_stmt;
class SqliteBusyWait;

enum class SqliteHiveNotice {
    kWaiting,  // another program holds the registry; the call waits for it
    kDamaged,  // a call met a damaged page of the file
    kRefused,  // the file system refused the registry (read-only, file-size limit, a linked log)
    kClash,    // two names are one in this code page; both are kept
};

struct SqliteHiveOptions {
    // How long a call waits for another program's lock before it fails with
    // ERROR_SHARING_VIOLATION, the code Windows gives for a file in use by
    // another process. Long enough for many instances started at once to
    // queue, short enough that a user who is waited on is not left guessing.
    std::chrono::milliseconds busyWait{10000};
    // A wait longer than this is told through notice, once per hive.
    std::chrono::milliseconds noteAfter{1000};
    // The ANSI code page of the names: key and value names that Windows takes
    // as one (0xC4 and 0xE4 in 1252) are one name. A name is kept as it was
    // spelled and found by that spelling first; only then by the one name it
    // is in this code page. Two names made where another code page took them
    // apart both stay, each reached by its own spelling (and the user is told
    // once); a name that is both of them reaches neither. The folded forms
    // for a code page are made once per file, at its first use there.
    CodePage codePage = CodePageFromLocale();
    // Told once of each kind (each clash once), with a sentence for the user
    // that names the file.
    std::function<void(SqliteHiveNotice, const std::string&)> notice;
};

class SqliteHive : public RegistryHive {
public:
    // Opens file, creating it (mode 0600) with the two roots and
    // HKEY_CURRENT_USER\Software when it does not exist. On failure returns
    // null, says why in error (a sentence a user can act on) and, if code is
    // given, the Win32 code that every registry call should then report.
    // A file that another program keeps locked past options.busyWait fails
    // with ERROR_SHARING_VIOLATION and says it is in use, not damaged.
    static std::unique_ptr<SqliteHive> Open(const std::string& file, std::string* error,
                                            LONG* code = nullptr,
                                            const SqliteHiveOptions& options = {});
    ~SqliteHive() override;

    SqliteHive(const SqliteHive&) = delete;
    SqliteHive& operator=(const SqliteHive&) = delete;

    LONG RootKey(HKEY root, KeyId* id) override;
    LONG OpenPath(KeyId base, const std::vector<std::string>& parts, KeyId* id) override;
    LONG CreatePath(KeyId base, const std::vector<std::string>& parts, KeyId* id,
                    bool* created) override;
    LONG GetValue(KeyId key, std::string_view name, DWORD* type, std::vector<BYTE>* data) override;
    LONG SetValue(KeyId key, std::string_view name, DWORD type,
                  std::span<const BYTE> data) override;
    LONG DeleteValue(KeyId key, std::string_view name) override;
    LONG DeleteKey(KeyId key, bool recursive) override;
    LONG SubkeyNames(KeyId key, std::vector<std::string>* names) override;
    LONG ValueNames(KeyId key, std::vector<std::string>* names) override;

    // Makes every write up to EndBatch one transaction, so that a batch (an
    // imported file) lands whole or not at all. EndBatch(false) undoes it; so
    // does EndBatch(true) after a write of the batch failed in SQLite, and
    // then reports the failure (LastError says the first).
    enum class Batch {
        kCalls,  // a few calls as one
        // A file applied whole: also remembers, for the key it made last, the
        // folded forms of the names it gave that key, so that a value whose
        // form is new there is written without looking for it first. That
        // costs up to 4 MB of memory, which a few calls need not spend.
        kFile,
        // The process's last write (Quilmera -uninstall). From here on each
        // commit is synced in the log itself, and the close leaves the log as
        // it is, for the next program that closes the registry to copy into
        // the file: a commit costs the log's syncs (its header when it starts
        // again, and the commit) instead of those and then copying the log
        // into the file and syncing both at the close.
        kLast,
    };
    LONG BeginBatch(Batch kind = Batch::kCalls);
    LONG EndBatch(bool commit);

    // SQLite's own words for the last failure, for tools that show it.
    const std::string& LastError() const { return lastError_; }
    // For the last failure, when its cause is one the user can fix (damage,
    // a read-only file system, the file-size limit, a log that is a link): a
    // sentence that names the file and the fix; else empty.
    const std::string& LastCause() const { return lastCause_; }
    const std::string& File() const { return file_; }

private:
    struct Statements;
    struct LazyStatement;
    class ReadScope;

    SqliteHive(sqlite3* db, std::string file, const SqliteHiveOptions& options);
    LONG CheckTables(std::string* error);
    sqlite3_stmt* Get(LazyStatement& lazy);
    LONG Fail(int rc);
    LONG Begin();
    LONG Finish(LONG status);
    enum class Kind { kKey, kValue };
    LONG KeyExists(KeyId key);
    // The key below owner, or value of owner, that name names (see
    // SqliteHiveOptions::codePage); forWrite in a batch keeps apart a name
    // only this code page joins to one the batch made.
    LONG Find(Kind kind, KeyId owner, std::string_view name, bool forWrite, KeyId* id);
    // folded, when given, is name's form in this code page, made already.
    LONG AddFolds(Kind kind, KeyId row, KeyId owner, std::string_view name,
                  const std::string* folded = nullptr);
    bool FreshHas(std::uint64_t hash) const;
    void FreshAdd(std::uint64_t hash);
    void FreshReset(KeyId key);
    void EnsureFolding(bool readOnly);
    void TellClash(const std::string& first, const std::string& second);
    LONG ReadNames(sqlite3_stmt* statement, KeyId key, std::vector<std::string>* names);

    sqlite3* db_;
    std::string file_;
    std::unique_ptr<SqliteBusyWait> busy_;
    std::function<void(SqliteHiveNotice, const std::string&)> notice_;
    bool causeTold_ = false;
    CodePage folding_;           // the code page names are folded in
    bool foldingReady_ = false;  // the file holds every name's form in it
    std::unique_ptr<Statements> statements_;
    bool batch_ = false;
    bool batchFailed_ = false;
    KeyId batchLastKey_ = 0;  // the last ids made before the batch began
    KeyId batchLastValue_ = 0;
    // What a batch has learnt and no other program can change while it holds
    // the write lock: a key that exists (until a key is deleted) and the code
    // pages the file keeps forms for.
    KeyId batchKnownKey_ = 0;
    bool batchCodePagesRead_ = false;
    std::vector<UINT> batchCodePages_;
    // In a file's batch: the key it made last and, as an open-addressed set of
    // hashes, the forms of the names it gave it (0 for no key).
    bool bulk_ = false;
    bool logOnly_ = false;  // a Batch::kLast began: commits synced, no copy at the close
    KeyId freshKey_ = 0;
    std::vector<std::uint64_t> freshNames_;
    std::size_t freshCount_ = 0;
    std::set<std::pair<std::string, std::string>> toldClashes_;
    std::string lastError_;
    std::string lastCause_;
};

namespace sqlite_registry_detail {
// Holds the hive so that it is built before the HiveRegistry that refers to it.
struct HiveHolder {
    std::unique_ptr<RegistryHive> hive;
};
}  // namespace sqlite_registry_detail

// A whole registry over a hive file: the handle layer over a SqliteHive.
class SqliteRegistry : private sqlite_registry_detail::HiveHolder, public HiveRegistry {
public:
    explicit SqliteRegistry(std::unique_ptr<RegistryHive> hive, LONG openStatus);

    // ERROR_SUCCESS when the file opened; otherwise the code every call returns.
    LONG OpenStatus() const { return openStatus_; }
    // The SQLite hive, or null when the file could not be opened.
    SqliteHive* Hive() const;

private:
    LONG openStatus_;
};

// Opens the registry in file. Never null: when the file cannot be used, error
// says why and the registry still exists, every call failing with the code
// that fits (ERROR_BADDB, ERROR_ACCESS_DENIED, ERROR_REGISTRY_IO_FAILED), so
// the program goes on as it would on a Windows whose registry is damaged.
std::unique_ptr<SqliteRegistry> OpenSqliteRegistry(const std::string& file, std::string* error,
                                                   const SqliteHiveOptions& options = {});

// When the registry's log (file-wal) or its index (file-shm) is a symbolic
// link, which SQLite will not open: a sentence naming it and the fix; else
// empty.
std::string LinkedLogCause(const std::string& file);
