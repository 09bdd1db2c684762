// ConfigDatabase: the access layer over one database file (the
// configuration database or the default-value database; schema.sql).
//
// Object states:
//   closed  connection() is null. Construction; closeDatabase; a failed open;
//           a failed prepare in readOneValue and the loaders.
//   open    openDatabase succeeded. Opening an open object closes the old
//           connection first; the destructor closes a connection still open.
// With a profile that keeps statements, a statement text prepared once stays
// prepared with the open connection and is finalized when it closes.
// With a profile that keeps its connection (Datagate), closing sets the
// engine connection aside instead: its open transaction is rolled back and
// its statements reset, so it holds no lock, and its prepared statements
// stay. openDatabase of the same path takes it up again when the file there
// has the identity (device, inode, size, modification time) it had after the
// connection's own last use; otherwise the kept connection is closed, the
// node-id cache emptied (it belongs to the file) and the file opened anew.
//
// Transaction states of an open object (closing leaves `none`):
//   none    no transaction begun here: every statement commits by itself.
//   open    after beginTransaction, until endTransaction.
//   ended   a statement failed inside the transaction and the engine ended
//           the transaction itself (SQLITE_FULL, SQLITE_IOERR, SQLITE_NOMEM,
//           a busy COMMIT: the connection is in autocommit mode again), so
//           that a later statement would commit on its own. Every write
//           (a statement that may change the file, executeSql,
//           beginTransaction) then fails with the text of that first
//           failure ("SQL error: " + msg), writing nothing; endTransaction
//           fails with it too and leaves `none`. Reads go on.
//
// Row states of dataItems.transactionLock (global to the file: whichever
// program commits or reverts settles every program's pending rows):
//   0 committed          seen by committed reads
//   1 pending            seen by pending reads only
//   7 committed, but replaced by a pending row or marked for deletion;
//                        still seen by committed reads until the next commit
// Transitions:
//   pending write (setValue "1", setPendingValue, replaceNodeData "1"):
//       the key's row in 1 is updated or inserted; its row in 0 becomes 7.
//   committed write (setValue "0", writeDefaultRows): the key's committed
//       row (0 or 7) is updated in place and keeps its state; without one
//       it is inserted, in 7 when the key has a pending row, else in 0. So
//       there is never more than one committed row per key: a later commit
//       gives the pending value, a revert the value written.
//   pending default write (setPendingDefault, writeDefaultRows Pending):
//       a pending write, but a key with a row in 1 or 7 is left alone, so
//       that the next commit gives what a committed write would have given.
//   markNodeForDeletion: the node's rows in 1 go, its rows in 0 become 7.
//   markEntriesForDeletion: the same for the node's entries from a list
//       index on, but an entry whose committed key holds a kept value keeps
//       its committed rows (7 -> 0) and loses only its pending ones.
//   commitChanges: 1 -> 0, then rows in 7 go.   revertChanges: rows in 1
//       go, then 7 -> 0.   deleteAllData: every row goes.
//
// Failures are thrown as TextError with the system's messages; converting
// parameters and numbers throws std::invalid_argument / std::out_of_range
// with the texts of common/conversions.h. A failed step is always a failure
// ("SQL error: " + the engine's message): a lock held by another process
// never reads as a missing value or a short list.
//
// One object per file and thread; the class has no virtual operations and
// may be derived from (Ingestra's ImportDatabase).
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "configdb/database_profile.h"
#include "configdb/file_identity.h"
#include "configdb/result_table.h"
#include "configdb/statement.h"

// The row states as they are bound and written.
inline constexpr const char* kStateCommitted = "0";
inline constexpr const char* kStatePending = "1";
inline constexpr int kLockCommitted = 0;
inline constexpr int kLockPending = 1;
inline constexpr int kLockReplaced = 7;

// One node that holds data items, as getStructNodes gives it.
struct StructNodeInfo {
    int32_t nodeId = 0;
    int32_t systemParameters = 0;  // the value requested
    int32_t structsPerDevice = 0;
    int32_t arraySize = 0;
    int32_t defaultsAllFromZero = 0;
    std::string nodeName;
    std::string nodePath;
};

// nodeId (ascending) -> {count, defaultsAllFromZero}; count is
// structsPerDevice for device nodes and arraySize for system nodes.
using DefaultNodeMap = std::map<int32_t, std::array<int32_t, 2>>;
// {nodeId, listIndex, key, value}, numbers in decimal.
using DefaultRow = std::array<std::string, 4>;
// How writeDefaultRows writes: committed rows, or pending ones that a later
// commit turns into what the committed write would have left.
enum class DefaultWrite { Committed, Pending };

// True when a sorts before b: by nodeId, then listIndex, compared as
// numbers; key and value take no part. Conversion errors pass unchanged.
bool defaultRowLess(const DefaultRow& a, const DefaultRow& b);

using KeyValueMap = std::map<std::string, std::string>;
using ParameterList = std::vector<std::string>;

class ConfigDatabase {
public:
    explicit ConfigDatabase(const DatabaseProfile& profile);
    ~ConfigDatabase();
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    // ---- connection -------------------------------------------------------

    // Opens an existing file for reading and writing (never creates one).
    // "Error open DB " + path + " " + msg; "Not a valid SQLiteDB '" + path +
    // "', schema_version=" + n (the object is closed after both);
    // "SQL error: " + msg.
    void openDatabase(const std::string& path);
    // After a failed openDatabase: true when the file opened but holds no
    // database (empty, no tables, not a database file); false when it could
    // not be opened or read (missing, locked, unreadable).
    bool openFoundNoDatabase() const { return openFoundNoDatabase_; }
    // Closes when open; always 0.
    int closeDatabase();
    bool isOpen() const { return connection_ != nullptr; }
    sqlite3* connection() const { return connection_; }
    // The connection's current error message ("" when closed).
    std::string engineMessage() const;
    // Opens `databasePath` when the object is closed, whatever the profile
    // (Datagate's own read and write actions).
    void openIfClosed();

    const DatabaseProfile& profile() const { return profile_; }
    const std::string& databasePath() const { return databasePath_; }
    void setDatabasePath(const std::string& path) { databasePath_ = path; }

    // ---- statements -------------------------------------------------------

    // Checks `format` (one letter per parameter: "i" 32-bit integer, "s"
    // text) against the parameters and the "?" count of `sql`, then binds.
    // "binding format string and parameter list dont match",
    // "binding format string does not match ?'s in sql statement",
    // "binding format string invalid".
    static void bindParameters(sqlite3_stmt* statement, const std::string& sql,
                               const std::string& format, const ParameterList& parameters);

    // The first column of the first row: an integer as decimal text, a text
    // as it is. No row: the default, or "data not found" when it is "".
    // "Failed to prepare command: " + msg (closes the object);
    // "readOneValue: unexpected return type"; "SQL error: " + msg.
    std::string readOneValue(const std::string& sql, const std::string& format,
                             const ParameterList& parameters, const std::string& defaultValue);
    // The same with "no row" as the result: nothing, whatever the default.
    std::optional<std::string> readOneValue(const std::string& sql, const std::string& format,
                                            const ParameterList& parameters);
    // "SQL error: " + msg; "checkExistence exception: " + sql.
    bool checkExistence(const std::string& sql, const std::string& format,
                        const ParameterList& parameters);
    // Column 0 -> column 1 as text; the first value of a key counts. The map
    // is emptied first. "Failed to prepare command: " + msg; "SQL error: " + msg.
    void queryKeyValueMap(const std::string& sql, const std::string& format,
                          const ParameterList& parameters, KeyValueMap& map);
    // Column 0 as 32-bit integers in row order; emptied first.
    void queryIntList(const std::string& sql, const std::string& format,
                      const ParameterList& parameters, std::vector<int32_t>& list);
    // One-shot execution, always counted as a write. "Database not open";
    // "SQL error: " + msg (or "undefined sql error"). Returns 0.
    int executeSql(const std::string& sql);
    // Prepare, bind, step once. "Database not open"; "SQL error: " + msg.
    void executeBoundSql(const std::string& sql, const std::string& format,
                         const ParameterList& parameters);

    // ---- transactions -----------------------------------------------------

    // "Error in BEGIN TRANSACTION: " + msg / "Error in END TRANSACTION: " + msg.
    // After the engine ended the transaction both fail with the failure
    // that ended it (the transaction states above).
    int beginTransaction();
    // beginTransaction with the write lock taken at once ("BEGIN IMMEDIATE"),
    // waiting the busy time-out for it: a transaction begun deferred that
    // reads first fails its first write at once when another connection
    // writes meanwhile. Same failures.
    int beginWriteTransaction();
    int endTransaction();
    // In one transaction: 1 -> 0, then rows in 7 deleted. Returns 0.
    int commitChanges();
    // The same two statements inside the caller's open transaction.
    void commitPendingRows();
    // In one transaction: rows in 1 deleted, then 7 -> 0.
    void revertChanges();

    // ---- nodes and values (committed reads see states 0 and 7) ------------

    // nodeId as decimal text, cached per path. "unknown path".
    std::string getNodeId(const std::string& nodePath);
    // Cached in the same cache under the name. "data not found".
    std::string getNodeIdByName(const std::string& nodeName);
    uint32_t countListIndexes(const std::string& nodePath);
    void getListIndexes(const std::string& nodeId, std::vector<int32_t>& list);
    // An empty path leaves the list as it was.
    void getListIndexesByPath(const std::string& nodePath, std::vector<int32_t>& list);
    std::string getValue(const std::string& nodeId, const std::string& listIndex,
                         const std::string& key, const std::string& defaultValue);
    // "node[index].key"; an empty path gives "".
    std::string getValueByPath(const std::string& path, const std::string& defaultValue);
    void getKeyValues(const std::string& nodeId, const std::string& listIndex, KeyValueMap& map);
    // "node[index]"; an empty path leaves the map as it was.
    void getKeyValuesByPath(const std::string& path, KeyValueMap& map);

    // nodeName -> arraySize / structsPerDevice of the nodes with nodeType 1
    // and a count above 0; the first entry of a name counts.
    // "Failed to prepare command: " + msg (closes the object).
    void loadArraySizes();
    void loadStructsPerDevice();
    const std::map<std::string, int32_t>& arraySizeByName() const { return arraySizeByName_; }
    const std::map<std::string, int32_t>& structsPerDeviceByName() const {
        return structsPerDeviceByName_;
    }
    std::map<std::string, int32_t>& arraySizeByName() { return arraySizeByName_; }
    std::map<std::string, int32_t>& structsPerDeviceByName() { return structsPerDeviceByName_; }
    const std::map<std::string, std::string>& nodeIdCache() const { return nodeIdCache_; }

    // The nodes with nodeType 1 and systemParameters 1 (flag not 0) or 0, in
    // the engine's order. The list is emptied first. The profile's prepare
    // wording + msg (closes the object).
    void getStructNodes(int32_t systemParameters, std::vector<StructNodeInfo>& list);

    // ---- writes (no transaction of their own unless named so) -------------

    // state "0" committed or "1" pending (see the row states above).
    void setValue(const std::string& nodeId, const std::string& listIndex, const std::string& key,
                  const std::string& value, const std::string& state);
    // "node[index].key"; an empty path does nothing.
    void setValueByPath(const std::string& path, const std::string& value, const std::string& state);
    void setPendingValue(const std::string& nodeId, const std::string& listIndex,
                         const std::string& key, const std::string& value);
    // A pending write of a default: nothing when the key has a row in 1 or
    // 7 (its committed value is already replaced or goes at the commit).
    void setPendingDefault(const std::string& nodeId, const std::string& listIndex,
                           const std::string& key, const std::string& value);
    // Datagate: opens on demand, one transaction, closes.
    void setValueByPathInTransaction(const std::string& path, const std::string& value,
                                     const std::string& state);
    // Replaces the node's rows in `state` by the table: table row = list
    // index, one row per header of every row that has cells ("" for cells the
    // row does not reach). A pending replace marks the node's rows in 0 as 7.
    void replaceNodeData(const std::string& nodeId, const ResultTable& table,
                         const std::string& state);
    // The whole text is the node path; an empty path does nothing.
    void replaceNodeDataByPath(const std::string& nodePath, const ResultTable& table,
                               const std::string& state);
    void markNodeForDeletion(const std::string& nodeId);
    // markNodeForDeletion of the node's entries at list index `from` and
    // above, except an entry whose committed `keepKey` is `keepValue`: its
    // pending rows go and its committed rows are committed again (0), as if
    // no pending write had touched it.
    void markEntriesForDeletion(const std::string& nodeId, const std::string& from,
                                const std::string& keepKey, const std::string& keepValue);
    // Every data item goes. "Database not open"; "SQL error: " + msg.
    void deleteAllData();

    // ---- access rights ----------------------------------------------------

    // Rights 0..3 of `userGroup` on the node with this path.
    // "checkAccesRightsToNodePath: invalid userGroup" (65535 and above);
    // "undefinded path" (after closing the object) when the node cannot be
    // read. Opens `databasePath` when closed, in every program.
    int checkAccesRightsToNodePath(uint32_t userGroup, const std::string& nodePath);
    // checkAccesRightsToNodePath, then closeDatabase (Datagate).
    int getAccessRights(uint32_t userGroup, const std::string& nodePath);

    // ---- defaults (the first three on the default-value database) --------

    // "Failed to fetch data: " + msg (closes the object; the map is left as
    // it was); "SQL error: " + msg on a failed step.
    void loadDeviceDefaultNodes(DefaultNodeMap& map);
    void loadSystemDefaultNodes(DefaultNodeMap& map);
    // Appends the default rows of every node of the map for `device`, then
    // sorts the whole list stably with defaultRowLess.
    void collectDefaultRows(const DefaultNodeMap& map, std::vector<DefaultRow>& rows, int32_t device);
    // On the configuration database: one transaction of committed writes
    // (or of setPendingDefault).
    void writeDefaultRows(const std::vector<DefaultRow>& rows,
                          DefaultWrite how = DefaultWrite::Committed);
    // The same writes inside the caller's transaction, on the open object.
    void putDefaultRows(const std::vector<DefaultRow>& rows,
                        DefaultWrite how = DefaultWrite::Committed);

private:
    friend class Statement;
    // The connection whose statements are kept: the kept connection
    // (whether open or set aside), else the open one when the profile keeps
    // statements, else null.
    sqlite3* statementHome() const;
    // The free prepared statement of `sql` on the open connection, reset, or
    // null.
    sqlite3_stmt* takeStatement(const std::string& sql);
    // Back from its user: kept (reset, bindings cleared) when it belongs to
    // statementHome() and none of its text is kept yet, else finalized (a
    // statement of a connection closed meanwhile, say).
    void giveStatement(const std::string& sql, sqlite3_stmt* statement);
    void finalizeKeptStatements();
    bool resumeKeptConnection(const std::string& path);
    void setKeptConnectionAside();
    void closeKeptConnection();
    void reopenForProfile();
    void closeForProfile();
    void loadSizeMap(const char* sql, std::map<std::string, int32_t>& map);
    void loadDefaultNodes(const char* sql, DefaultNodeMap& map);
    void runOneShot(const std::string& sql, const char* failurePrefix);
    // beginTransaction and beginWriteTransaction by their statement.
    int begin(const char* sql);
    // Every step of a statement on the open connection, by the transaction
    // states above: a write in `ended` throws; a failed step may end `open`.
    int step(sqlite3_stmt* statement);
    // After a failed statement: `open` becomes `ended` when the engine has
    // ended the transaction, with `failure` as its text.
    void noteFailure(const std::string& failure);
    void refuseWriteWhenEnded() const;

    DatabaseProfile profile_;
    std::map<std::string, std::string> nodeIdCache_;
    sqlite3* connection_ = nullptr;
    std::string databasePath_;
    std::map<std::string, int32_t> arraySizeByName_;
    std::map<std::string, int32_t> structsPerDeviceByName_;
    bool openFoundNoDatabase_ = false;
    // keepsConnection: the engine connection set aside by closeDatabase (the
    // same handle as connection_ while the object is open), its path and
    // the file's identity after its last use.
    sqlite3* kept_ = nullptr;
    std::string keptPath_;
    FileIdentity keptIdentity_;
    // The free statements of statementHome(), by text (null while in use).
    std::unordered_map<std::string, sqlite3_stmt*> keptStatements_;
    enum class Transaction { None, Open, Ended };
    Transaction transaction_ = Transaction::None;
    std::string endingFailure_;  // what ended it, in `ended`
};
