// The writes of ConfigDatabase and EntryWrites: one rule for a key's write,
// decided by the states of the key's rows (config_database.h).
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "common/conversions.h"
#include "common/text_error.h"
#include "configdb/config_database.h"
#include "configdb/entry_writes.h"
#include "configdb/node_path.h"

namespace {

// The states of a key's rows, or of an entry's: one probe decides what the
// writes do.
const char* const kKeyStatesSql =
    "select transactionLock from dataItems where nodeId = ? and listIndex = ? and key = ?;";
const char* const kEntryStatesSql =
    "select key, transactionLock from dataItems where nodeId = ? and listIndex = ?;";
const char* const kUpdateInStateSql =
    "update dataItems set value = ? where nodeId = ? and listIndex = ? and key = ? "
    "and transactionLock = ?;";
// A committed write finds the key's committed row in state 0 or, while a
// pending row replaces it, in state 7.
const char* const kUpdateCommittedSql =
    "update dataItems set value = ? where nodeId = ? and listIndex = ? and key = ? "
    "and (transactionLock = 0 or transactionLock = 7);";
// One row, or many in one statement (the engine's work per statement is
// about as much as per row).
std::string insertSql(std::size_t rows) {
    std::string sql = "insert into dataItems (nodeId, listIndex, key, value, transactionLock) values ";
    for (std::size_t r = 0; r < rows; ++r) sql += r == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    return sql + ";";
}
const std::string kInsertSql = insertSql(1);
constexpr std::size_t kRowsPerInsert = 50;
const char* const kMarkValueSql =
    "update dataItems set transactionLock = 7 where nodeId = ? and listIndex = ? and key = ? "
    "and transactionLock = 0;";

const char* const kNodeRowInStateSql =
    "select 1 from dataItems where nodeId = ? and transactionLock = ?;";
const char* const kDeleteNodeRowsInStateSql =
    "delete from dataItems where nodeId = ? and transactionLock = ?;";
const char* const kMarkNodeSql =
    "update dataItems set transactionLock = 7 where nodeId = ? and transactionLock = 0;";
const char* const kDeletePendingNodeRowsSql =
    "delete from dataItems where nodeId = ? and transactionLock = 1;";
const char* const kDeleteAllSql = "delete from dataItems;";
// The entries of a node from a list index on; the kept ones are those whose
// committed key holds the kept value.
const char* const kDeletePendingEntryRowsSql =
    "delete from dataItems where transactionLock = 1 and nodeId = ? and listIndex >= ?;";
const std::string kKeptEntries =
    "listIndex in (select listIndex from dataItems where nodeId = ? and key = ? and value = ? "
    "and (transactionLock = 0 or transactionLock = 7))";
const std::string kMarkEntriesSql =
    "update dataItems set transactionLock = 7 where transactionLock = 0 and nodeId = ? and "
    "listIndex >= ? and not " + kKeptEntries + ";";
const std::string kUnmarkKeptEntriesSql =
    "update dataItems set transactionLock = 0 where transactionLock = 7 and nodeId = ? and "
    "listIndex >= ? and " + kKeptEntries + ";";

void runWrite(Statement& statement) {
    if (statement.step() != SQLITE_DONE) throw TextError("SQL error: " + statement.engineMessage());
}

// The texts outlive the statements, which are reset before the write returns.
void bindText(Statement& statement, int position, const std::string& text) {
    sqlite3_bind_text(statement.handle(), position, text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
}

// One row's values at parameters at+1 .. at+5, in the insert's column order.
void bindRow(Statement& statement, int at, int32_t node, int32_t index, const std::string& key,
             const std::string& value, int32_t state) {
    statement.bindInt(at + 1, node);
    statement.bindInt(at + 2, index);
    bindText(statement, at + 3, key);
    bindText(statement, at + 4, value);
    statement.bindInt(at + 5, state);
}

// Steps a probe to its end, each row to `row`; a failed step is the probe's failure.
template <typename Row>
void readProbe(Statement& probe, const char* sql, Row row) {
    for (int rc; (rc = probe.step()) != SQLITE_DONE;) {
        if (rc != SQLITE_ROW) throw TextError(std::string("checkExistence exception: ") + sql);
        row();
    }
}

// A key's writes, each statement at once.
struct KeyWrite {
    ConfigDatabase& db;
    int32_t node, index;
    const std::string& key;
    const std::string& value;

    void update(const char* sql, std::optional<int32_t> inState) const {
        Statement statement(db, sql, "SQL error: ", OnPrepareFailure::KeepOpen);
        bindText(statement, 1, value);
        statement.bindInt(2, node);
        statement.bindInt(3, index);
        bindText(statement, 4, key);
        if (inState) statement.bindInt(5, *inState);
        runWrite(statement);
    }
    void insert(int32_t rowState) const {
        Statement statement(db, kInsertSql, "SQL error: ", OnPrepareFailure::KeepOpen);
        bindRow(statement, 0, node, index, key, value, rowState);
        runWrite(statement);
    }
    void mark() const {
        Statement statement(db, kMarkValueSql, "SQL error: ", OnPrepareFailure::KeepOpen);
        statement.bindInt(1, node);
        statement.bindInt(2, index);
        bindText(statement, 3, key);
        runWrite(statement);
    }
};

// The one rule of a key's write in `state` (`lock` as a number), carried out
// by `write` (update, insert, mark); `states` are the key's before and after.
template <typename Write>
void writeKey(const Write& write, const std::string& state, int32_t lock, KeyStates& states) {
    if (state == kStateCommitted) {
        // A pending row of the key replaces the committed value: the new
        // committed row then goes in as replaced (7), so that a commit keeps
        // the pending value and a revert the one written here.
        if (states.has(0) || states.has(7)) {
            write.update(kUpdateCommittedSql, std::nullopt);
            return;
        }
        const int32_t rowState = states.has(1) ? 7 : lock;
        write.insert(rowState);
        states.add(rowState);
        return;
    }
    if (states.has(lock)) {
        write.update(kUpdateInStateSql, lock);
    } else {
        write.insert(lock);
        states.add(lock);
    }
    // The committed row it replaces until the next commit.
    if (!states.has(0)) return;
    write.mark();
    states.move(0, 7);
}

}  // namespace

// ---- KeyStates ----------------------------------------------------------------

void KeyStates::add(const Statement& row, int column) {
    const int type = row.columnType(column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        states_.push_back(sqlite3_column_double(row.handle(), column));
}

bool KeyStates::has(int32_t state) const {
    return std::find(states_.begin(), states_.end(), static_cast<double>(state)) != states_.end();
}

void KeyStates::move(int32_t from, int32_t to) {
    std::replace(states_.begin(), states_.end(), static_cast<double>(from), static_cast<double>(to));
}

// ---- writes -----------------------------------------------------------------

namespace {

// One key's write by the rule of writeKey; with `leaveReplaced` nothing is
// written for a key whose committed value is replaced already (a row in 1
// or 7).
void writeValue(ConfigDatabase& db, const std::string& nodeId, const std::string& listIndex,
                const std::string& key, const std::string& value, const std::string& state,
                bool leaveReplaced) {
    KeyStates states;
    int32_t node, index, lock;
    {
        Statement probe(db, kKeyStatesSql, "SQL error: ", OnPrepareFailure::KeepOpen);
        node = toInt32(nodeId);
        index = toInt32(listIndex);
        lock = toInt32(state);
        probe.bindInt(1, node);
        probe.bindInt(2, index);
        bindText(probe, 3, key);
        readProbe(probe, kKeyStatesSql, [&] { states.add(probe, 0); });
    }
    if (leaveReplaced && (states.has(kLockPending) || states.has(kLockReplaced))) return;
    writeKey(KeyWrite{db, node, index, key, value}, state, lock, states);
}

}  // namespace

void ConfigDatabase::setValue(const std::string& nodeId, const std::string& listIndex,
                              const std::string& key, const std::string& value,
                              const std::string& state) {
    writeValue(*this, nodeId, listIndex, key, value, state, false);
}

void ConfigDatabase::setPendingDefault(const std::string& nodeId, const std::string& listIndex,
                                       const std::string& key, const std::string& value) {
    writeValue(*this, nodeId, listIndex, key, value, kStatePending, true);
}

void ConfigDatabase::setValueByPath(const std::string& path, const std::string& value,
                                    const std::string& state) {
    if (path.empty()) return;
    const NodePathParts parts = cutNodePath(path);
    setValue(getNodeId(parts.node), parts.index, parts.key, value, state);
}

void ConfigDatabase::setPendingValue(const std::string& nodeId, const std::string& listIndex,
                                     const std::string& key, const std::string& value) {
    setValue(nodeId, listIndex, key, value, kStatePending);
}

void ConfigDatabase::setValueByPathInTransaction(const std::string& path, const std::string& value,
                                                 const std::string& state) {
    reopenForProfile();
    beginTransaction();
    setValueByPath(path, value, state);
    endTransaction();
    closeForProfile();
}

void ConfigDatabase::replaceNodeData(const std::string& nodeId, const ResultTable& table,
                                     const std::string& state) {
    if (checkExistence(kNodeRowInStateSql, "ii", {nodeId, state}))
        executeBoundSql(kDeleteNodeRowsInStateSql, "ii", {nodeId, state});
    for (std::size_t row = 0; row < table.rowCount(); ++row) {
        if (!table.rowHasCells(row)) continue;
        for (std::size_t column = 0; column < table.columnCount(); ++column) {
            executeBoundSql(kInsertSql, "iissi",
                            {nodeId, std::to_string(row), table.headerName(column),
                             table.cell(row, column), state});
        }
    }
    if (state != kStateCommitted) executeBoundSql(kMarkNodeSql, "i", {nodeId});
}

void ConfigDatabase::replaceNodeDataByPath(const std::string& nodePath, const ResultTable& table,
                                           const std::string& state) {
    if (nodePath.empty()) return;
    replaceNodeData(getNodeId(nodePath), table, state);
}

void ConfigDatabase::markNodeForDeletion(const std::string& nodeId) {
    executeBoundSql(kDeletePendingNodeRowsSql, "i", {nodeId});
    executeBoundSql(kMarkNodeSql, "i", {nodeId});
}

void ConfigDatabase::markEntriesForDeletion(const std::string& nodeId, const std::string& from,
                                            const std::string& keepKey,
                                            const std::string& keepValue) {
    const ParameterList parameters = {nodeId, from, nodeId, keepKey, keepValue};
    executeBoundSql(kDeletePendingEntryRowsSql, "ii", {nodeId, from});
    executeBoundSql(kMarkEntriesSql, "iiiss", parameters);
    executeBoundSql(kUnmarkKeptEntriesSql, "iiiss", parameters);
}

void ConfigDatabase::deleteAllData() { executeSql(kDeleteAllSql); }


// ---- EntryWrites ------------------------------------------------------------

EntryWrites::EntryWrites(ConfigDatabase& db, const std::string& nodeId, const std::string& listIndex,
                         const std::string& state)
    : db_(db), state_(state) {
    Statement probe(db, kEntryStatesSql, "SQL error: ", OnPrepareFailure::KeepOpen);
    node_ = toInt32(nodeId);
    index_ = toInt32(listIndex);
    lock_ = toInt32(state);
    probe.bindInt(1, node_);
    probe.bindInt(2, index_);
    readProbe(probe, kEntryStatesSql, [&] {
        // "key = ?" with a text matches text keys only, byte for byte.
        if (probe.columnType(0) == SQLITE_TEXT) keys_[probe.columnText(0)].states.add(probe, 1);
    });
}

// The writes of one key of the entry: inserts wait in the entry until
// finish(); an update of a waiting row changes it there.
struct EntryWrites::KeyWrites {
    EntryWrites& entry;
    Key& row;
    const std::string& key;
    const std::string& value;

    KeyWrite now() const { return {entry.db_, entry.node_, entry.index_, key, value}; }
    void update(const char* sql, std::optional<int32_t> inState) const {
        // A waiting row is the key's only row in the state the update names.
        if (row.waiting) {
            entry.inserts_[*row.waiting].value = value;
            return;
        }
        now().update(sql, inState);
    }
    void insert(int32_t rowState) const {
        row.waiting = entry.inserts_.size();
        entry.inserts_.push_back({key, value, rowState});
    }
    void mark() const { now().mark(); }
};

void EntryWrites::set(const std::string& key, const std::string& value) {
    Key& row = keys_[key];
    writeKey(KeyWrites{*this, row, key, value}, state_, lock_, row.states);
}

void EntryWrites::finish() {
    for (std::size_t first = 0; first < inserts_.size(); first += kRowsPerInsert) {
        const std::size_t rows = std::min(kRowsPerInsert, inserts_.size() - first);
        Statement statement(db_, insertSql(rows), "SQL error: ", OnPrepareFailure::KeepOpen);
        for (std::size_t r = 0; r < rows; ++r) {
            const Insert& insert = inserts_[first + r];
            bindRow(statement, static_cast<int>(5 * r), node_, index_, insert.key, insert.value, insert.state);
        }
        runWrite(statement);
    }
    inserts_.clear();
    for (auto& [key, row] : keys_) row.waiting.reset();
}
