#include "configdb/testing/test_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

void runSql(sqlite3* db, const std::string& sql, const std::string& path) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = "test database " + path + ": " + (error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
}

void runOnFile(const std::string& path, const std::string& sql, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = "test database " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(message);
    }
    runSql(db, sql, path);
    sqlite3_close(db);
}

}  // namespace

const std::string& schemaSql() {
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
    std::filesystem::remove(path, ignored);
    runOnFile(path, schemaSql() + "\n" + sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void runSqlOnFile(const std::string& path, const std::string& sql) {
    runOnFile(path, sql, SQLITE_OPEN_READWRITE);
}
