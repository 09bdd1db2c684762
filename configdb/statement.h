// One prepared statement on a ConfigDatabase connection, for the statements
// that other subsystems run of their own (Emittra's row reads, Datagate's
// read actions, Ingestra's pending device types).
//
//     Statement st(db, sql, "Failed to fetch data: ");   // prepare or throw
//     st.bind("i", {nodeId});
//     while (st.next()) { st.columnText(0); ... }         // a failed step throws
//
// The statement is finalized by the destructor (or finalize()) on every way
// out; on a database that keeps statements (or its connection) it goes back
// to the connection's prepared statements instead, reset, for the next user
// of the same text. Text parameters are bound as copies.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ConfigDatabase;

enum class OnPrepareFailure {
    CloseDatabase,  // close the connection, then throw
    KeepOpen,       // throw and leave the connection open
};

class Statement {
public:
    // Prepares `sql` on the open connection of `db`. On failure throws
    // TextError(failurePrefix + the engine's message), first closing `db`
    // unless told otherwise. A closed `db` fails the same way.
    Statement(ConfigDatabase& db, const std::string& sql, const std::string& failurePrefix,
              OnPrepareFailure onFailure = OnPrepareFailure::CloseDatabase);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // ConfigDatabase::bindParameters with this statement's text.
    void bind(const std::string& format, const std::vector<std::string>& parameters);
    void bindInt(int position, int32_t value);          // positions from 1
    void bindText(int position, const std::string& value);

    // Steps once: true for a row, false when done. Any other result throws
    // TextError("SQL error: " + the engine's message); no column of a failed
    // step is ever read.
    bool next();
    // Steps once and returns the engine's result code, for callers that word
    // a failure themselves. A write after the engine ended the database's
    // transaction throws instead (config_database.h, transaction states).
    int step();

    int columnCount() const;
    int columnType(int column) const;                   // SQLITE_INTEGER, ...
    // The engine's text form of the column; NULL reads as "".
    std::string columnText(int column) const;
    // The same text in place, valid until the next step, reset or finalize.
    std::string_view columnView(int column) const;
    int32_t columnInt(int column) const;
    int64_t columnInt64(int column) const;

    void finalize();
    sqlite3_stmt* handle() const { return statement_; }
    const std::string& sql() const { return sql_; }
    // The connection's current error message.
    std::string engineMessage() const;

private:
    sqlite3* connection_ = nullptr;
    ConfigDatabase* db_ = nullptr;
    bool givesBack_ = false;  // db_ gets the statement back: it keeps them
    sqlite3_stmt* statement_ = nullptr;
    std::string sql_;
};
