/* The least any hand-off can do, as a yardstick for handoff_bench.sh: one
 * rename, then the archiver started in a session of its own, waiting only
 * until its exec has succeeded (posix_spawn reports a failed exec).
 *   handoff_floor FROM TO PROGRAM [REGISTRY]
 * With REGISTRY (built with -DWITH_REGISTRY and SQLite), the registry file is
 * opened first the way Quilmera opens it (write-ahead log kept, one read of
 * the header and of the table list), and closed at the end: the least a
 * hand-off that reads its settings from that store can do. */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <sys/types.h>
#ifdef WITH_REGISTRY
#include <sqlite3.h>
#endif

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        return 1;
    }
#ifdef WITH_REGISTRY
    sqlite3* db = NULL;
    if (argc == 5) {
        sqlite3_stmt* read = NULL;
        int persist = 1;
        if (sqlite3_open_v2(argv[4], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, NULL) !=
                SQLITE_OK ||
            sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist) != SQLITE_OK ||
            sqlite3_exec(db, "PRAGMA journal_size_limit=0", NULL, NULL, NULL) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "SELECT (SELECT application_id FROM pragma_application_id), "
                               "count(*) FROM sqlite_master",
                               -1, &read, NULL) != SQLITE_OK ||
            sqlite3_step(read) != SQLITE_ROW) {
            return 1;
        }
        sqlite3_finalize(read);
    }
#endif
    if (rename(argv[1], argv[2]) != 0) {
        return 1;
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* arguments[] = {argv[3], argv[2], NULL};
    pid_t child;
    const int failed = posix_spawn(&child, argv[3], NULL, &attributes, arguments, environ) != 0;
#ifdef WITH_REGISTRY
    sqlite3_close(db);
#endif
    return failed;
}
