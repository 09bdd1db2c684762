// Connection, generic statements and transactions of ConfigDatabase.
#include "configdb/config_database.h"

#include <algorithm>
#include <utility>

#include "common/conversions.h"
#include "common/text_error.h"

namespace {

const char* const kSchemaVersionSql = "PRAGMA schema_version;";
// Rows with lock 1 are pending content and rows with lock 7 are pending removal: a commit makes
// the first permanent and deletes the second.
const char* const kCommitSql[] = {
    "update dataItems set transactionLock = 0 where transactionLock = 1;",
    "delete from dataItems where transactionLock = 7;",
};
// The mirror image of the commit: pending rows go, and rows marked for removal become ordinary
// again.
const char* const kRevertSql[] = {
    "delete from dataItems where transactionLock = 1;",
    "update dataItems set transactionLock = 0 where transactionLock = 7;",
};

}  // namespace

ConfigDatabase::ConfigDatabase(const DatabaseProfile& profile) : profile_(profile) {}

// closeDatabase only sets a kept connection aside, so the second call is needed to really close
// it.
ConfigDatabase::~ConfigDatabase() {
    closeDatabase();
    closeKeptConnection();
}

// Resumes the kept connection when it still fits the path, otherwise opens a new one. On return
// the database has been read successfully at least once; on a throw no connection is left.
void ConfigDatabase::openDatabase(const std::string& path) {
    closeDatabase();
    openFoundNoDatabase_ = false;
    if (profile_.keepsConnection && resumeKeptConnection(path)) return;
    closeKeptConnection();

    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error. A failed open can still hand back a
    // handle, which supplies the message and must then be closed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string message = "Error open DB " + path + " " + sqlite3_errmsg(db);
        sqlite3_close(db);
        throw TextError(std::move(message));
    }
    sqlite3_busy_timeout(db, profile_.busyTimeoutMs);
    connection_ = db;
    if (profile_.keepsConnection) {
        kept_ = db;
        keptPath_ = path;
    }

    // Every failure from here on leaves the object closed, so that no half
    // opened connection survives (nor is kept).
    std::string failure;
    try {
        // Opening alone does not read the file; this query does, so a file that is no database
        // shows up here. The connection has to stay open on failure, because the handler below
        // asks it for its error code.
        Statement statement(*this, kSchemaVersionSql, "SQL error: ", OnPrepareFailure::KeepOpen);
        const int rc = statement.step();
        if (rc == SQLITE_ROW) {
            const int version = statement.columnInt(0);
            // An empty file opens without complaint and reports version 0, which is refused here.
            if (version > 0) {
                statement.finalize();
                // Read after the engine has read the file: the identity of
                // what it has open.
                if (kept_) keptIdentity_ = fileIdentityOf(path);
                return;
            }
            failure = "Not a valid SQLiteDB '" + path + "', schema_version=" + std::to_string(version);
            openFoundNoDatabase_ = true;
        } else {
            failure = "SQL error: " + statement.engineMessage();
            openFoundNoDatabase_ = sqlite3_errcode(connection_) == SQLITE_NOTADB;
        }
    } catch (const TextError& error) {
        failure = error.message();
        openFoundNoDatabase_ = sqlite3_errcode(connection_) == SQLITE_NOTADB;
    }
    // closeDatabase would merely set a kept connection aside for the next open, so a failed one is
    // closed outright.
    if (kept_ == db)
        closeKeptConnection();
    else
        closeDatabase();
    throw TextError(std::move(failure));
}

// Ends the use of the connection. A kept one stays open in kept_ with its statements; another is
// closed after its stored statements are finalized. Either way the transaction state starts
// afresh, which also clears an Ended state.
int ConfigDatabase::closeDatabase() {
    if (connection_ && connection_ == kept_) {
        setKeptConnectionAside();
    } else if (connection_) {
        finalizeKeptStatements();
        // close_v2 also ends a connection whose statements a caller still
        // holds; it goes when the last of them is finalized.
        sqlite3_close_v2(connection_);
    }
    connection_ = nullptr;
    transaction_ = Transaction::None;
    return 0;
}

void ConfigDatabase::setKeptConnectionAside() {
    // A statement not stepped to its end holds the read lock; an open
    // transaction holds its lock and its changes, which a close would have
    // discarded.
    for (sqlite3_stmt* s = sqlite3_next_stmt(kept_, nullptr); s; s = sqlite3_next_stmt(kept_, s))
        sqlite3_reset(s);
    // Asks the engine rather than transaction_, which knows nothing of a BEGIN run through
    // executeSql.
    if (!sqlite3_get_autocommit(kept_) &&
        sqlite3_exec(kept_, "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) {
        // Closing is the sure way to let go of the transaction.
        closeKeptConnection();
        return;
    }
    // Our own writes change the file; another program's change since our
    // last use cannot be told apart from them here, and needs no reopen: the
    // engine sees it by itself. Only another file at the path does.
    const FileIdentity now = fileIdentityOf(keptPath_);
    // If another file now lies at the path, the old identity stays, so that the next resume sees
    // the difference and reopens.
    if (now.sameFile(keptIdentity_)) keptIdentity_ = now;
}

bool ConfigDatabase::resumeKeptConnection(const std::string& path) {
    if (!kept_ || path != keptPath_) return false;
    // Stricter than the sameFile test made when setting aside: a change since then did not come
    // through this connection, so even the same file is opened anew.
    if (fileIdentityOf(path) != keptIdentity_) {
        // Another file, or this one changed by another program: what is
        // cached of it may no longer hold.
        nodeIdCache_.clear();
        return false;
    }
    connection_ = kept_;
    return true;
}

// Clears connection_ as well when it is the same handle, which would otherwise dangle. The stored
// statements go first because they belong to this connection.
void ConfigDatabase::closeKeptConnection() {
    if (!kept_) return;
    finalizeKeptStatements();
    if (connection_ == kept_) {
        connection_ = nullptr;
        transaction_ = Transaction::None;
    }
    sqlite3_close_v2(kept_);
    kept_ = nullptr;
    keptPath_.clear();
    keptIdentity_ = {};
}

// An entry whose statement is in use is null and skipped here; that statement is still its user's
// to hand back or finalize.
void ConfigDatabase::finalizeKeptStatements() {
    for (auto& [sql, statement] : keptStatements_)
        if (statement) sqlite3_finalize(statement);
    keptStatements_.clear();
}

// The one connection whose statements may be stored: the kept one if there is one, else the
// current one if the profile keeps statements. Null means that nothing is stored.
sqlite3* ConfigDatabase::statementHome() const {
    if (kept_) return kept_;
    return profile_.keepsStatements ? connection_ : nullptr;
}

// A null result means the caller has to prepare the statement itself. While the kept connection is
// set aside, its statements are not given out.
sqlite3_stmt* ConfigDatabase::takeStatement(const std::string& sql) {
    sqlite3* home = statementHome();
    if (!home || connection_ != home) return nullptr;
    const auto found = keptStatements_.find(sql);
    if (found == keptStatements_.end()) return nullptr;
    // The entry stays, empty while its statement is in use: the next give
    // fills it without allocating.
    return std::exchange(found->second, nullptr);
}

// Takes the statement over in any case, to store or to finalize. If the same SQL is in use twice,
// the first user empties the entry and the second prepares its own; whichever comes back first
// fills the entry, and the other is finalized.
void ConfigDatabase::giveStatement(const std::string& sql, sqlite3_stmt* statement) {
    sqlite3* home = statementHome();
    if (home && sqlite3_db_handle(statement) == home) {
        const auto entry = keptStatements_.try_emplace(sql, nullptr).first;
        if (!entry->second) {
            // The reset releases the locks of an unfinished statement but leaves its parameters
            // bound, so these are cleared separately.
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            entry->second = statement;
            return;
        }
    }
    sqlite3_finalize(statement);
}

std::string ConfigDatabase::engineMessage() const {
    return connection_ ? sqlite3_errmsg(connection_) : "Database not open";
}

void ConfigDatabase::openIfClosed() {
    if (!connection_) openDatabase(databasePath_);
}

void ConfigDatabase::reopenForProfile() {
    if (profile_.reopenOnDemand) openIfClosed();
}

void ConfigDatabase::closeForProfile() {
    if (profile_.reopenOnDemand) closeDatabase();
}

// The format has one letter per parameter: "is" with "5" and "abc" binds the integer 5 at position
// 1 and the text at position 2. Both counts are checked before anything is bound, and a '?' inside
// an SQL literal counts as well.
void ConfigDatabase::bindParameters(sqlite3_stmt* statement, const std::string& sql,
                                    const std::string& format, const ParameterList& parameters) {
    if (format.size() != parameters.size())
        throw TextError("binding format string and parameter list dont match");
    if (static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')) != format.size())
        throw TextError("binding format string does not match ?'s in sql statement");
    for (std::size_t n = 0; n < parameters.size(); ++n) {
        const int position = static_cast<int>(n) + 1;
        const std::string& parameter = parameters[n];
        switch (format[n]) {
        case 'i':
            sqlite3_bind_int(statement, position, toInt32(parameter));
            break;
        case 's':
            // SQLITE_TRANSIENT makes the engine copy the text, so the parameter need not outlive
            // this call.
            sqlite3_bind_text(statement, position, parameter.data(),
                              static_cast<int>(parameter.size()), SQLITE_TRANSIENT);
            break;
        default:
            throw TextError("binding format string invalid");
        }
    }
}

std::optional<std::string> ConfigDatabase::readOneValue(const std::string& sql,
                                                        const std::string& format,
                                                        const ParameterList& parameters) {
    Statement statement(*this, sql, "Failed to prepare command: ", OnPrepareFailure::CloseDatabase);
    statement.bind(format, parameters);
    // No row gives nullopt, whereas a row whose first column is NULL or of another type throws
    // below. Further rows are not looked at.
    if (!statement.next()) return std::nullopt;
    switch (statement.columnType(0)) {
    case SQLITE_INTEGER:
        return std::to_string(statement.columnInt(0));
    case SQLITE_TEXT:
        return statement.columnText(0);
    default:
        throw TextError("readOneValue: unexpected return type");
    }
}

std::string ConfigDatabase::readOneValue(const std::string& sql, const std::string& format,
                                         const ParameterList& parameters,
                                         const std::string& defaultValue) {
    std::optional<std::string> value = readOneValue(sql, format, parameters);
    if (value) return *value;
    // An empty default stands for no default, so it cannot be used to ask for an empty result.
    if (defaultValue.empty()) throw TextError("data not found");
    return defaultValue;
}

bool ConfigDatabase::checkExistence(const std::string& sql, const std::string& format,
                                    const ParameterList& parameters) {
    Statement statement(*this, sql, "SQL error: ", OnPrepareFailure::KeepOpen);
    statement.bind(format, parameters);
    // Uses the raw step code to keep "no row" apart from an error, which must not pass for
    // absence.
    const int rc = statement.step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw TextError("checkExistence exception: " + sql);
}

void ConfigDatabase::queryKeyValueMap(const std::string& sql, const std::string& format,
                                      const ParameterList& parameters, KeyValueMap& map) {
    // Cleared first and filled only by the swap at the end, so a failure midway leaves the map
    // empty, not partly filled.
    map.clear();
    Statement statement(*this, sql, "Failed to prepare command: ", OnPrepareFailure::KeepOpen);
    statement.bind(format, parameters);
    KeyValueMap found;
    while (statement.next()) found.emplace(statement.columnText(0), statement.columnText(1));
    map.swap(found);
}

void ConfigDatabase::queryIntList(const std::string& sql, const std::string& format,
                                  const ParameterList& parameters, std::vector<int32_t>& list) {
    // As in queryKeyValueMap, a failure leaves the list empty.
    list.clear();
    Statement statement(*this, sql, "Failed to prepare command: ", OnPrepareFailure::KeepOpen);
    statement.bind(format, parameters);
    std::vector<int32_t> found;
    while (statement.next()) found.push_back(statement.columnInt(0));
    list.swap(found);
}

int ConfigDatabase::executeSql(const std::string& sql) {
    if (!connection_) throw TextError("Database not open");
    // The SQL text is not examined here, so after an ended transaction even a reading statement is
    // refused.
    refuseWriteWhenEnded();
    char* error = nullptr;
    if (sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The engine allocated the error text, so it is copied into the message before
        // sqlite3_free releases it.
        std::string message = std::string("SQL error: ") + (error ? error : "undefined sql error");
        sqlite3_free(error);
        noteFailure(message);
        throw TextError(std::move(message));
    }
    return 0;
}

void ConfigDatabase::executeBoundSql(const std::string& sql, const std::string& format,
                                     const ParameterList& parameters) {
    if (!connection_) throw TextError("Database not open");
    Statement statement(*this, sql, "SQL error: ", OnPrepareFailure::KeepOpen);
    statement.bind(format, parameters);
    // Only SQLITE_DONE passes: a statement that returns a row is reported as a failure too.
    if (statement.step() != SQLITE_DONE) throw TextError("SQL error: " + statement.engineMessage());
}

// For the BEGIN and END statements, whose callers keep transaction_ up to date themselves; hence
// no call to noteFailure.
void ConfigDatabase::runOneShot(const std::string& sql, const char* failurePrefix) {
    if (!connection_ ||
        sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw TextError(failurePrefix + engineMessage());
}

int ConfigDatabase::step(sqlite3_stmt* statement) {
    // Reading stays allowed after the engine has ended the transaction; a write would be committed
    // on its own, outside the transaction the caller believes in.
    if (!sqlite3_stmt_readonly(statement)) refuseWriteWhenEnded();
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) noteFailure("SQL error: " + engineMessage());
    return rc;
}

void ConfigDatabase::noteFailure(const std::string& failure) {
    // Autocommit being on again while a transaction counts as open means that the engine rolled it
    // back by itself, as it may on a full disk. The state then leaves Open, so a later failure
    // cannot replace this first one.
    if (transaction_ != Transaction::Open || !sqlite3_get_autocommit(connection_)) return;
    transaction_ = Transaction::Ended;
    endingFailure_ = failure;
}

void ConfigDatabase::refuseWriteWhenEnded() const {
    if (transaction_ == Transaction::Ended) throw TextError(endingFailure_);
}

int ConfigDatabase::beginTransaction() { return begin("BEGIN TRANSACTION"); }

// IMMEDIATE takes the write lock at once, where a plain BEGIN waits until the first statement
// needs a lock.
int ConfigDatabase::beginWriteTransaction() { return begin("BEGIN IMMEDIATE TRANSACTION"); }

int ConfigDatabase::begin(const char* sql) {
    // An ended transaction has to be acknowledged through endTransaction, or dropped by closing,
    // before a new one can start.
    refuseWriteWhenEnded();
    runOneShot(sql, "Error in BEGIN TRANSACTION: ");
    transaction_ = Transaction::Open;
    return 0;
}

int ConfigDatabase::endTransaction() {
    // Nothing is left to commit, so the caller gets the failure that ended the transaction. The
    // state is reset first, which lets the next begin succeed.
    if (transaction_ == Transaction::Ended) {
        transaction_ = Transaction::None;
        throw TextError(endingFailure_);
    }
    try {
        runOneShot("END TRANSACTION", "Error in END TRANSACTION: ");
    } catch (const TextError&) {
        // A COMMIT that failed busy may leave the transaction open, to be
        // ended again or discarded with the connection.
        if (connection_ && sqlite3_get_autocommit(connection_)) transaction_ = Transaction::None;
        throw;
    }
    transaction_ = Transaction::None;
    return 0;
}

// If a step throws, no rollback happens here: a transaction still open remains for the caller to
// end, or to discard with closeDatabase.
int ConfigDatabase::commitChanges() {
    beginTransaction();
    commitPendingRows();
    endTransaction();
    return 0;
}

// Opens no transaction of its own, so it can run inside one that the caller has begun.
void ConfigDatabase::commitPendingRows() {
    for (const char* sql : kCommitSql) executeSql(sql);
}

// Leaves an open transaction behind on a throw, just as commitChanges does.
void ConfigDatabase::revertChanges() {
    beginTransaction();
    for (const char* sql : kRevertSql) executeSql(sql);
    endTransaction();
}
