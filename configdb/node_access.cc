// Node lookup, committed reads and access rights of ConfigDatabase.
#include <cstdint>

#include "common/conversions.h"
#include "common/text_error.h"
#include "configdb/access_rights.h"
#include "configdb/config_database.h"
#include "configdb/node_path.h"

namespace {

const char* const kNodeIdByPathSql = "select nodeId from nodes where nodePath = ?;";
const char* const kNodeIdByNameSql = "select nodeId from nodes where nodeName = ?;";
const char* const kAccessRightsSql = "select accessRights from nodes where nodePath = ?;";
const char* const kArraySizesSql =
    "select nodeName, arraySize from nodes where nodeType = 1 and arraySize > 0;";
const char* const kStructsPerDeviceSql =
    "select nodeName, structsPerDevice from nodes where nodeType = 1 and structsPerDevice > 0;";
const char* const kSystemStructNodesSql =
    "select nodeId, structsPerDevice, arraySize, defaultsAllFromZero, nodeName, nodePath "
    "from nodes where nodeType = 1 and systemParameters = 1;";
const char* const kDeviceStructNodesSql =
    "select nodeId, structsPerDevice, arraySize, defaultsAllFromZero, nodeName, nodePath "
    "from nodes where nodeType = 1 and systemParameters = 0;";

// This condition on transactionLock is repeated in the four dataItems queries below. They must
// stay alike, or an index could be listed or counted whose values can't then be read.
const char* const kValueSql =
    "select value from dataItems where (transactionLock = 0 or transactionLock = 7) "
    "and nodeId = ? and listIndex = ? and key = ?;";
const char* const kKeyValuesSql =
    "select key, value from dataItems where (transactionLock = 0 or transactionLock = 7) "
    "and nodeId = ? and listIndex = ?;";
const char* const kCountListIndexesSql =
    "select count(distinct listIndex) from dataItems "
    "where (transactionLock = 0 or transactionLock = 7) and nodeId = ?;";
const char* const kListIndexesSql =
    "select distinct listIndex from dataItems "
    "where (transactionLock = 0 or transactionLock = 7) and nodeId = ?;";

}  // namespace

// ---- node lookup ------------------------------------------------------------

std::string ConfigDatabase::getNodeId(const std::string& nodePath) {
    // One cache serves lookups by path and by name; the key is the text as passed in.
    const auto cached = nodeIdCache_.find(nodePath);
    if (cached != nodeIdCache_.end()) return cached->second;
    std::optional<std::string> nodeId = readOneValue(kNodeIdByPathSql, "s", {nodePath});
    // Thrown before the cache is written, so a failed path is not remembered and the next call
    // asks the database again.
    if (!nodeId) throw TextError("unknown path");
    nodeIdCache_[nodePath] = *nodeId;
    return *nodeId;
}

std::string ConfigDatabase::getNodeIdByName(const std::string& nodeName) {
    const auto cached = nodeIdCache_.find(nodeName);
    if (cached != nodeIdCache_.end()) return cached->second;
    std::string nodeId = readOneValue(kNodeIdByNameSql, "s", {nodeName}, "");
    // Whatever the lookup returned is kept, the "" default included, so a repeated call with the
    // same name runs no query. Unlike getNodeId, a missing node is not reported by an exception
    // here.
    nodeIdCache_[nodeName] = nodeId;
    return nodeId;
}

// ---- committed reads --------------------------------------------------------

std::string ConfigDatabase::getValue(const std::string& nodeId, const std::string& listIndex,
                                     const std::string& key, const std::string& defaultValue) {
    // The format has one letter for each placeholder, in the order of the list: node id and list
    // index as integers, the key as text. Ids and indexes travel as strings up to this point.
    return readOneValue(kValueSql, "iis", {nodeId, listIndex, key}, defaultValue);
}

std::string ConfigDatabase::getValueByPath(const std::string& path,
                                           const std::string& defaultValue) {
    // An empty path gives "", not defaultValue, and nothing is looked up.
    if (path.empty()) return "";
    // For "/system/time[0].zone" the node is "/system/time", the index "0" and the key "zone". The
    // node must exist, since getNodeId throws for an unknown one; defaultValue covers only the
    // read of the value.
    const NodePathParts parts = cutNodePath(path);
    return getValue(getNodeId(parts.node), parts.index, parts.key, defaultValue);
}

void ConfigDatabase::getKeyValues(const std::string& nodeId, const std::string& listIndex,
                                  KeyValueMap& map) {
    queryKeyValueMap(kKeyValuesSql, "ii", {nodeId, listIndex}, map);
}

void ConfigDatabase::getKeyValuesByPath(const std::string& path, KeyValueMap& map) {
    if (path.empty()) return;
    const NodePathParts parts = cutNodePath(path);
    // The key part is dropped: "node[2]" and "node[2].key" both fetch all pairs of entry 2.
    getKeyValues(getNodeId(parts.node), parts.index, map);
}

uint32_t ConfigDatabase::countListIndexes(const std::string& nodePath) {
    const std::string nodeId = getNodeId(nodePath);
    // An entry is stored as one row per key, hence the distinct count: two entries of five keys
    // each count as 2, not 10.
    return toUInt32(readOneValue(kCountListIndexesSql, "i", {nodeId}, ""));
}

void ConfigDatabase::getListIndexes(const std::string& nodeId, std::vector<int32_t>& list) {
    queryIntList(kListIndexesSql, "i", {nodeId}, list);
}

void ConfigDatabase::getListIndexesByPath(const std::string& nodePath,
                                          std::vector<int32_t>& list) {
    if (nodePath.empty()) return;
    // The path is used whole, without cutNodePath, so it must be a bare node path; with an
    // "[index]" suffix it would not match a stored one.
    getListIndexes(getNodeId(nodePath), list);
}

// ---- node tables ------------------------------------------------------------

void ConfigDatabase::loadSizeMap(const char* sql, std::map<std::string, int32_t>& map) {
    // Cleared before the query and filled only by the final swap: if preparing or stepping throws,
    // the map is left empty, never half filled. Should a name occur twice, emplace keeps the first
    // row.
    map.clear();
    Statement statement(*this, sql, "Failed to prepare command: ", OnPrepareFailure::CloseDatabase);
    std::map<std::string, int32_t> found;
    while (statement.next()) found.emplace(statement.columnText(0), statement.columnInt(1));
    map.swap(found);
}

void ConfigDatabase::loadArraySizes() { loadSizeMap(kArraySizesSql, arraySizeByName_); }

void ConfigDatabase::loadStructsPerDevice() {
    loadSizeMap(kStructsPerDeviceSql, structsPerDeviceByName_);
}

void ConfigDatabase::getStructNodes(int32_t systemParameters, std::vector<StructNodeInfo>& list) {
    list.clear();
    // Any non-zero argument selects the system query, whose own condition is systemParameters = 1.
    Statement statement(*this, systemParameters != 0 ? kSystemStructNodesSql : kDeviceStructNodesSql,
                        profile_.structNodesPrepareFailure, OnPrepareFailure::CloseDatabase);
    // Rows are gathered apart and swapped in at the end, so an error while stepping leaves the
    // caller's list empty instead of cut short.
    std::vector<StructNodeInfo> found;
    while (statement.next()) {
        StructNodeInfo node;
        node.nodeId = statement.columnInt(0);
        // Not among the selected columns, so it is taken from the argument. The column numbers
        // below follow the select list that both queries share.
        node.systemParameters = systemParameters;
        node.structsPerDevice = statement.columnInt(1);
        node.arraySize = statement.columnInt(2);
        node.defaultsAllFromZero = statement.columnInt(3);
        node.nodeName = statement.columnText(4);
        node.nodePath = statement.columnText(5);
        found.push_back(std::move(node));
    }
    list.swap(found);
}

// ---- access rights ----------------------------------------------------------

int ConfigDatabase::checkAccesRightsToNodePath(uint32_t userGroup, const std::string& nodePath) {
    // Checked before the database is opened, so a bad group leaves the connection as it was.
    if (userGroup >= kUserGroupLimit)
        throw TextError("checkAccesRightsToNodePath: invalid userGroup");
    openIfClosed();
    std::string stored;
    try {
        stored = readOneValue(kAccessRightsSql, "s", {nodePath}, "");
    } catch (const TextError&) {
        // Any TextError from the read ends here: the database is closed and the original message
        // is replaced by a single one for the caller.
        closeDatabase();
        throw TextError("undefinded path");
    }
    // Read as signed and then reinterpreted, so the bit pattern survives: a stored -1 becomes
    // 0xFFFFFFFF, with all 32 bits set.
    const auto accessRights = static_cast<uint32_t>(toInt32(stored));
    return evaluateAccessRights(userGroup, accessRights);
}

int ConfigDatabase::getAccessRights(uint32_t userGroup, const std::string& nodePath) {
    const int rights = checkAccesRightsToNodePath(userGroup, nodePath);
    // After a successful check the database is still open, so it is closed here. When the check
    // throws from its read, it has closed the database already.
    closeDatabase();
    return rights;
}
