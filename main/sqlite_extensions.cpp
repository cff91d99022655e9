// The SQLite linked into this program starts its bundled extensions at every
// open: full-text search (FTS3/4 and FTS5), R*Tree, dbstat and sqlite_stmt.
// The registry uses none of them, and their code and start-up allocations
// were a quarter of a megabyte of a hand-off's memory. These stand in for
// their entry points, so that the linker leaves the extensions out; a file
// whose schema names one of them gets "no such module" when it is used.
#include <sqlite3.h>

extern "C" {

int sqlite3Fts3Init(sqlite3*) {
    return SQLITE_OK;
}
int sqlite3Fts5Init(sqlite3*) {
    return SQLITE_OK;
}
int sqlite3RtreeInit(sqlite3*) {
    return SQLITE_OK;
}
int sqlite3DbstatRegister(sqlite3*) {
    return SQLITE_OK;
}
int sqlite3StmtVtabInit(sqlite3*) {
    return SQLITE_OK;
}

}  // extern "C"
