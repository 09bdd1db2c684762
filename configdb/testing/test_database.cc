/*
 * Builds database files from SQL text and inspects them, each time on a short-lived connection
 * separate from the one under test. createTestDatabase and runSqlOnFile both go through runOnFile,
 * which opens, runs the SQL and closes; they differ in the open flags and in the schema text put
 * in front. No connection outlives its call, so none is left holding a lock on the file.
 */
#include "configdb/testing/test_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// On failure this closes `db` before it throws, so the caller closes the connection only after a
// normal return.
void runSql(sqlite3* db, const std::string& sql, const std::string& path) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because the engine's text is gone after the free and the close.
        std::string message = "test database " + path + ": " + (error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
}

void runOnFile(const std::string& path, const std::string& sql, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A failed open still leaves a handle, which carries the message and has to be closed.
        std::string message = "test database " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    runSql(db, sql, path);
    sqlite3_close(db);
}

}  // namespace

const std::string& schemaSql() {
    // Read once, on the first call; if reading throws, the static stays unset and the next call
    // tries again.
    static const std::string text = [] {
        std::ifstream in(CONFIGDB_SCHEMA_FILE);
        if (!in) throw std::runtime_error("cannot read " CONFIGDB_SCHEMA_FILE);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

void createTestDatabase(const std::string& path, const std::string& sql) {
    std::error_code ignored;
    // The error code overload does not throw; a path with no file yet is the normal case.
    std::filesystem::remove(path, ignored);
    runOnFile(path, schemaSql() + "\n" + sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void runSqlOnFile(const std::string& path, const std::string& sql) {
    // Without the create flag, a wrong path fails instead of leaving a new empty file.
    runOnFile(path, sql, SQLITE_OPEN_READWRITE);
}

std::vector<std::string> queryRows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (c) row += '|';
            const unsigned char* text = sqlite3_column_text(st, c);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

bool exclusiveLockFree(const std::string& path) {
    sqlite3* other = nullptr;
    // COMMIT gives the lock back at once, so the probe itself does not block later users.
    const bool free = sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                      sqlite3_exec(other, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(other);
    return free;
}
