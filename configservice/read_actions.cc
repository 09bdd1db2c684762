#include "read_actions.h"

#include <optional>

#include "access_rights.h"
#include "statement.h"

namespace {

constexpr const char* kFetchFailure = "Failed to fetch data: ";

constexpr const char* kNodeListSql = "SELECT nodeName, nodePath, nodeId, nodeDescription from nodes;";
constexpr const char* kChannelsSql =
    "select nodeName, structsPerDevice from nodes where nodeType = 1  and structsPerDevice > 0;";
constexpr const char* kTypesSql =
    "select key, type from dataItems where (transactionLock = 0 or transactionLock = 7) and listIndex = 0 "
    "and nodeId = ?;";
constexpr const char* kCommittedValuesSql =
    "select listIndex, key, value from dataItems where (transactionLock = 0 or transactionLock = 7) and "
    "nodeId = ?;";
constexpr const char* kPendingValuesSql =
    "select listIndex, key, value from dataItems where (transactionLock = 1) and nodeId = ?;";

void readValueGroups(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath, int rights,
                     const char* sql) {
    db.openIfClosed();
    const std::string nodeId = db.getNodeId(nodePath);
    Statement st(db, sql, kFetchFailure);
    st.bind("i", {nodeId});
    reply = nlohmann::json::array();
    const bool writable = (rights & kWriteRight) != 0;
    std::optional<int32_t> openIndex;
    nlohmann::json groupData = nlohmann::json::object();
    // The group's data is moved, not copied, into the reply.
    auto closeGroup = [&] {
        nlohmann::json group = nlohmann::json::object();
        group["data"] = std::move(groupData);
        group["listIndex"] = *openIndex;
        group["writable"] = writable;
        reply.push_back(std::move(group));
        groupData = nlohmann::json::object();
    };
    while (st.next()) {
        const int32_t index = st.columnInt(0);
        if (openIndex && *openIndex != index) closeGroup();
        openIndex = index;
        // A key met again in the group keeps the later row's value. The
        // index yields a group's keys in ascending order, so the end is
        // the right place to look first.
        auto& data = groupData.get_ref<nlohmann::json::object_t&>();
        data.insert_or_assign(data.end(), st.columnText(1), st.columnText(2));
    }
    if (openIndex) closeGroup();
    st.finalize();
    db.closeDatabase();
}

}  // namespace

void getNodeList(ConfigDatabase& db, nlohmann::json& reply) {
    db.openIfClosed();
    Statement st(db, kNodeListSql, kFetchFailure);
    while (st.next()) {
        nlohmann::json node = nlohmann::json::object();
        for (int c = 0; c < st.columnCount(); ++c) node[sqlite3_column_name(st.handle(), c)] = st.columnText(c);
        reply.push_back(std::move(node));
    }
    st.finalize();
    db.closeDatabase();
}

void getChannelsPerDevice(ConfigDatabase& db, nlohmann::json& reply) {
    db.openIfClosed();
    Statement st(db, kChannelsSql, kFetchFailure);
    while (st.next()) reply[st.columnText(0)] = st.columnInt(1);
    st.finalize();
    db.closeDatabase();
}

void getTypesByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath) {
    db.openIfClosed();
    const std::string nodeId = db.getNodeId(nodePath);
    Statement st(db, kTypesSql, kFetchFailure);
    st.bind("i", {nodeId});
    reply = nlohmann::json::object();
    while (st.next()) reply[st.columnText(0)] = st.columnText(1);
    st.finalize();
    db.closeDatabase();
}

void getDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath, int rights) {
    readValueGroups(db, reply, nodePath, rights, kCommittedValuesSql);
}

void getUncommittedDataByNodePath(ConfigDatabase& db, nlohmann::json& reply, const std::string& nodePath,
                                  int rights) {
    readValueGroups(db, reply, nodePath, rights, kPendingValuesSql);
}
