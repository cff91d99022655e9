// Looks into a hive from the tests: a value through the Win32 calls, and
// SQLite's own answers past our layer.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/registry_store.h"

// The value's bytes in data; the first failing status when it cannot be read.
inline LONG ReadValue(RegistryStore& reg, HKEY root, const std::string& path, const char* name,
                      std::vector<BYTE>* data) {
    HKEY key = nullptr;
    LONG status = reg.RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    DWORD size = 0;
    status = reg.RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data->resize(size);
        status = reg.RegQueryValueExA(key, name, nullptr, nullptr, data->data(), &size);
    }
    reg.RegCloseKey(key);
    return status;
}

// Asks SQLite itself, past our layer, for a one-cell answer; its error text
// when there is none.
inline std::string AskSqlite(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string answer = "(cannot open)";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        } else {
            answer = sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}
