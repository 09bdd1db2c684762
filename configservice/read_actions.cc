#include "configservice/read_actions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "configdb/access_rights.h"
#include "configdb/statement.h"
#include "configservice/reply.h"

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

// The rows of one list index that come one after another: key -> value in
// ascending key order, as a JSON object lists them.
struct ValueGroup {
    int32_t listIndex;
    std::vector<std::pair<std::string, std::string>> data;
};

// A key met again keeps the later row's value. The index yields a group's
// keys in ascending order, so a key almost always goes at the end.
void putValue(ValueGroup& group, std::string key, std::string value) {
    auto& data = group.data;
    if (data.empty() || data.back().first < key) {
        data.emplace_back(std::move(key), std::move(value));
        return;
    }
    auto at = std::lower_bound(data.begin(), data.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (at != data.end() && at->first == key)
        at->second = std::move(value);
    else
        data.emplace(at, std::move(key), std::move(value));
}

// [{"data":{key:value},"listIndex":i,"writable":b}, ...]: the library's
// compact text of the groups, keys in ascending order, written without
// building the JSON value first (no node per row).
std::string valueGroupsText(const std::vector<ValueGroup>& groups, bool writable) {
    std::string text = "[";
    for (const ValueGroup& group : groups) {
        if (text.size() > 1) text += ',';
        text += "{\"data\":{";
        bool first = true;
        for (const auto& [key, value] : group.data) {
            if (!first) text += ',';
            first = false;
            appendJsonString(text, key);
            text += ':';
            appendJsonString(text, value);
        }
        text += "},\"listIndex\":";
        text += std::to_string(group.listIndex);
        text += writable ? ",\"writable\":true}" : ",\"writable\":false}";
    }
    text += ']';
    return text;
}

void readValueGroups(ConfigDatabase& db, std::string& replyText, const std::string& nodePath, int rights,
                     const char* sql) {
    db.openIfClosed();
    const std::string nodeId = db.getNodeId(nodePath);
    Statement st(db, sql, kFetchFailure);
    st.bind("i", {nodeId});
    std::vector<ValueGroup> groups;
    while (st.next()) {
        const int32_t index = st.columnInt(0);
        if (groups.empty() || groups.back().listIndex != index) groups.push_back({index, {}});
        putValue(groups.back(), st.columnText(1), st.columnText(2));
    }
    st.finalize();
    db.closeDatabase();
    replyText = valueGroupsText(groups, (rights & kWriteRight) != 0);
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

void getDataByNodePath(ConfigDatabase& db, std::string& replyText, const std::string& nodePath, int rights) {
    readValueGroups(db, replyText, nodePath, rights, kCommittedValuesSql);
}

void getUncommittedDataByNodePath(ConfigDatabase& db, std::string& replyText, const std::string& nodePath,
                                  int rights) {
    readValueGroups(db, replyText, nodePath, rights, kPendingValuesSql);
}
