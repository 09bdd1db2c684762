/*
 * Holds one SQLite statement for the life of the object. The constructor takes a kept statement
 * from the database or prepares a new one, the caller binds and steps it, and finalize, at the
 * latest in the destructor, gives it back or destroys it. The connection seen at construction is
 * remembered, so that step can tell whether the database object still uses it.
 */
#include "configdb/statement.h"

#include "common/text_error.h"
#include "configdb/config_database.h"

Statement::Statement(ConfigDatabase& db, const std::string& sql, const std::string& failurePrefix,
                     OnPrepareFailure onFailure)
    : connection_(db.connection()), db_(&db), sql_(sql) {
    if (!connection_) throw TextError(failurePrefix + db.engineMessage());
    if (db.profile().keepsStatements || db.profile().keepsConnection) {
        // Set before the lookup, so a statement that has to be prepared below is also handed over
        // at the end and can be taken again under the same SQL text.
        givesBack_ = true;
        statement_ = db.takeStatement(sql);
        if (statement_) return;
    }
    if (sqlite3_prepare_v2(connection_, sql.c_str(), static_cast<int>(sql.size()), &statement_,
                           nullptr) != SQLITE_OK) {
        // The message is copied first: SQLite owns the text, and finalizing or closing the
        // connection may change or free it.
        std::string message = failurePrefix + sqlite3_errmsg(connection_);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        connection_ = nullptr;
        givesBack_ = false;
        if (onFailure == OnPrepareFailure::CloseDatabase) db.closeDatabase();
        throw TextError(std::move(message));
    }
}

Statement::~Statement() { finalize(); }

void Statement::finalize() {
    if (!statement_) return;
    if (givesBack_)
        db_->giveStatement(sql_, statement_);
    else
        sqlite3_finalize(statement_);
    // Makes a second call do nothing, so an early finalize followed by the destructor releases the
    // statement once.
    statement_ = nullptr;
}

void Statement::bind(const std::string& format, const std::vector<std::string>& parameters) {
    ConfigDatabase::bindParameters(statement_, sql_, format, parameters);
}

void Statement::bindInt(int position, int32_t value) {
    sqlite3_bind_int(statement_, position, value);
}

void Statement::bindText(int position, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away before the statement
    // is stepped. Positions count from 1 here, while result columns count from 0.
    sqlite3_bind_text(statement_, position, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

int Statement::step() {
    // A statement of a connection closed meanwhile has no transaction of
    // the object's to keep.
    if (db_->connection() == connection_) return db_->step(statement_);
    return sqlite3_step(statement_);
}

bool Statement::next() {
    const int rc = step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw TextError("SQL error: " + engineMessage());
}

int Statement::columnCount() const { return sqlite3_column_count(statement_); }

int Statement::columnType(int column) const { return sqlite3_column_type(statement_, column); }

std::string Statement::columnText(int column) const {
    // The text is fetched before its length, because this call may convert the value and
    // sqlite3_column_bytes then counts the converted form. An SQL NULL gives "".
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (!text) return "";
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

// The view points into SQLite's own memory and holds only until the next step, the release of the
// statement or a type conversion of the same column. Use columnText for anything kept longer.
std::string_view Statement::columnView(int column) const {
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (!text) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

int32_t Statement::columnInt(int column) const { return sqlite3_column_int(statement_, column); }

int64_t Statement::columnInt64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::engineMessage() const {
    return connection_ ? sqlite3_errmsg(connection_) : "Database not open";
}
