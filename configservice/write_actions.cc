#include "configservice/write_actions.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "common/conversions.h"
#include "common/text_error.h"
#include "common/xml_text.h"
#include "configdb/list_rule.h"
#include "configdb/statement.h"
#include "configservice/json_values.h"

namespace {

constexpr const char* kDeleteDeviceRangeSql =
    "delete from dataItems where nodeId = ? and listIndex >= ? and listIndex < ?;";

void setOk(nlohmann::json& reply, const char* action) {
    reply["action"] = action;
    reply["status"] = "ok";
}

// Opens and begins, then resolves the node; an unknown node is answered
// here and the transaction discarded unwritten.
bool beginOnNode(ConfigDatabase& db, Reply& out, const std::string& nodePath, std::string& nodeId) {
    db.openIfClosed();
    db.beginTransaction();
    try {
        nodeId = db.getNodeId(nodePath);
        return true;
    } catch (const TextError&) {
        db.closeDatabase();
        out.sendError(errors::kNodePathNotDefined);
        return false;
    }
}

// Every value ends up in exported XML documents, which must stay readable
// by the import; a text they cannot carry is refused before anything of
// the request is written, as a value the database layer refuses would be.
void refuseTextsXmlCannotCarry(const std::vector<PendingValue>& values) {
    for (const PendingValue& v : values) {
        if (firstNonXmlCharacter(v.key))
            throw TextError("key " + v.key + ": key holds a character that XML cannot carry");
        if (firstNonXmlCharacter(v.value))
            throw TextError("key " + v.key + ": value holds a character that XML cannot carry");
    }
}

// Every entry must lie where its node's list rule allows, or it could not
// be exported and imported again; a branch of the tree holds no entries.
void refuseEntriesOutsideTheRule(ConfigDatabase& db, const std::string& nodePath,
                                 const std::vector<PendingValue>& values) {
    if (values.empty()) return;
    const std::optional<StructNodeInfo> node = findStructNode(db, nodePath);
    for (const PendingValue& v : values) {
        if (!node)
            throw TextError("list index " + v.listIndex + " of " + nodePath + ": the node holds no entries");
        requireListIndex(*node, toInt32(v.listIndex));
    }
}

void deleteRange(ConfigDatabase& db, const std::string& nodeId, int64_t from, int64_t to) {
    Statement st(db, kDeleteDeviceRangeSql, "SQL error: ", OnPrepareFailure::KeepOpen);
    st.bindInt(1, toInt32(nodeId));
    // Bound as 64-bit integers: the range of a large device number lies
    // beyond every 32-bit list index instead of wrapping onto real rows.
    sqlite3_bind_int64(st.handle(), 2, from);
    sqlite3_bind_int64(st.handle(), 3, to);
    if (st.step() != SQLITE_DONE) throw TextError("SQL error: " + st.engineMessage());
}

}  // namespace

int setDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& nodePath,
                      const nlohmann::json& data) {
    reply = nlohmann::json::object();
    std::string nodeId;
    if (!beginOnNode(db, out, nodePath, nodeId)) return -1;
    const std::vector<PendingValue> values = pendingValues(data);
    refuseTextsXmlCannotCarry(values);
    refuseEntriesOutsideTheRule(db, nodePath, values);
    for (const PendingValue& v : values) db.setPendingValue(nodeId, v.listIndex, v.key, v.value);
    db.endTransaction();
    db.closeDatabase();
    setOk(reply, "setDataByNodePath");
    return 0;
}

int deleteDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& nodePath) {
    std::string nodeId;
    if (!beginOnNode(db, out, nodePath, nodeId)) return -1;
    // Every reader takes a single-entry node at its entry 0 and every import
    // insists on it: without it no export could be imported again.
    const std::optional<StructNodeInfo> node = findStructNode(db, nodePath);
    if (node && !keepsEntryZero(*node, false)) throw TextError(entryZeroDeletionFailure(*node));
    db.markNodeForDeletion(nodeId);
    db.endTransaction();
    db.closeDatabase();
    setOk(reply, "deleteDataByNodePath");
    return 0;
}

int deleteDeviceData(ConfigDatabase& db, nlohmann::json& reply, Reply& out, const std::string& device) {
    const int64_t d = toInt32(device);
    if (d < 0) {
        out.sendError(errors::kInvalidDevice);
        return -1;
    }
    db.openIfClosed();
    db.loadStructsPerDevice();
    reply = nlohmann::json::object();
    db.beginTransaction();
    for (const auto& [name, perDevice] : db.structsPerDeviceByName()) {
        const std::string nodeId = db.getNodeIdByName(name);
        deleteRange(db, nodeId, d * perDevice, (d + 1) * perDevice);
    }
    db.endTransaction();
    db.closeDatabase();
    setOk(reply, "deleteDeviceData");
    return 0;
}

void commit(ConfigDatabase& db, nlohmann::json& reply) {
    reply = nlohmann::json::object();
    db.openIfClosed();
    db.commitChanges();
    db.closeDatabase();
    setOk(reply, "commit");
}

void revert(ConfigDatabase& db, nlohmann::json& reply) {
    reply = nlohmann::json::object();
    db.openIfClosed();
    db.revertChanges();
    db.closeDatabase();
    setOk(reply, "startTransaction/revert");
}
