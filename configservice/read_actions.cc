/*
 * Answers the reading actions, each with one SQL query between opening and closing the database.
 * The node list, channel and type reads fill a JSON value row by row. The two data reads share
 * readValueGroups and differ only in their SQL: its rows pass through ValueGroupsText, which
 * collects neighbouring rows of one list index in a ValueGroup and appends the group to the reply
 * text when the index changes or the rows end.
 */
#include "configservice/read_actions.h"

#include <algorithm>
#include <string_view>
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
// Locks 0 and 7 both count as committed here and in the type query; the pending query takes lock 1
// alone.
constexpr const char* kCommittedValuesSql =
    "select listIndex, key, value from dataItems where (transactionLock = 0 or transactionLock = 7) and "
    "nodeId = ?;";
constexpr const char* kPendingValuesSql =
    "select listIndex, key, value from dataItems where (transactionLock = 1) and nodeId = ?;";

// The rows of one list index that come one after another: key -> value in
// ascending key order, as a JSON object lists them. The entries are kept
// from group to group and refilled, so that a read allocates for its first
// group only.
class ValueGroup {
public:
    int32_t listIndex = 0;

    // Only the count is reset; the strings stay in place, and `used_` marks where the valid
    // entries end.
    void clear() { used_ = 0; }
    // A key met again keeps the later row's value. The index yields a
    // group's keys in ascending order, so a key almost always goes at the end.
    void put(std::string_view key, std::string_view value) {
        if (used_ == 0 || entries_[used_ - 1].first < key) {
            append(key, value);
            return;
        }
        const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(used_);
        const auto at = std::lower_bound(entries_.begin(), end, key,
                                         [](const auto& entry, std::string_view k) { return entry.first < k; });
        if (at != end && at->first == key) {
            at->second.assign(value);
            return;
        }
        // Kept as a number because append may grow the vector, which would invalidate the
        // iterators taken above.
        const std::ptrdiff_t position = at - entries_.begin();
        append(key, value);
        const auto first = entries_.begin() + position;
        // Moves the entry just appended to its sorted place: b put into a, c, d is first a, c, d,
        // b and after the rotation a, b, c, d.
        std::rotate(first, entries_.begin() + static_cast<std::ptrdiff_t>(used_) - 1,
                    entries_.begin() + static_cast<std::ptrdiff_t>(used_));
    }
    template <typename Visit>
    void forEach(Visit visit) const {
        for (std::size_t i = 0; i < used_; ++i) visit(entries_[i].first, entries_[i].second);
    }

private:
    void append(std::string_view key, std::string_view value) {
        // Grows only when every stored entry is in use; otherwise an entry left from an earlier
        // group is overwritten.
        if (used_ == entries_.size()) entries_.emplace_back();
        entries_[used_].first.assign(key);
        entries_[used_].second.assign(value);
        ++used_;
    }

    std::vector<std::pair<std::string, std::string>> entries_;
    std::size_t used_ = 0;
};

// [{"data":{key:value},"listIndex":i,"writable":b}, ...]: the library's
// compact text of the groups, keys in ascending order, written group by
// group as the rows arrive (no JSON value, no node per row).
class ValueGroupsText {
public:
    // Holds a reference to the caller's string, which must outlive this object, and discards what
    // the string held before.
    ValueGroupsText(std::string& text, bool writable) : text_(text), writable_(writable) {
        text_ = "[";
    }
    void add(int32_t listIndex, std::string_view key, std::string_view value) {
        // Only the open group is compared, so rows with indexes 0, 1, 0 give three groups, two of
        // them for index 0.
        if (open_ && group_.listIndex != listIndex) flush();
        if (!open_) {
            group_.listIndex = listIndex;
            group_.clear();
            open_ = true;
        }
        group_.put(key, value);
    }
    // Needed after the last row: add writes a group only when the next one begins, so the last
    // would be lost. Without rows the text is "[]".
    void finish() {
        if (open_) flush();
        text_ += ']';
    }

private:
    void flush() {
        // A length above 1 means that a group already follows the opening bracket, so a comma is
        // due.
        if (text_.size() > 1) text_ += ',';
        text_ += "{\"data\":{";
        bool first = true;
        group_.forEach([&](const std::string& key, const std::string& value) {
            if (!first) text_ += ',';
            first = false;
            appendJsonString(text_, key);
            text_ += ':';
            appendJsonString(text_, value);
        });
        text_ += "},\"listIndex\":";
        text_ += std::to_string(group_.listIndex);
        text_ += writable_ ? ",\"writable\":true}" : ",\"writable\":false}";
        open_ = false;
    }

    std::string& text_;
    bool writable_;
    ValueGroup group_;
    bool open_ = false;
};

void readValueGroups(ConfigDatabase& db, std::string& replyText, const std::string& nodePath, int rights,
                     const char* sql) {
    db.openIfClosed();
    const std::string nodeId = db.getNodeId(nodePath);
    Statement st(db, sql, kFetchFailure);
    st.bind("i", {nodeId});
    // Built in a local string and moved out at the end, so a throw on the way leaves replyText as
    // it was.
    std::string text;
    ValueGroupsText groups(text, (rights & kWriteRight) != 0);
    while (st.next()) groups.add(st.columnInt(0), st.columnView(1), st.columnView(2));
    groups.finish();
    // SQLite can keep a read open until its statement is reset or finalized, so this comes before
    // the close.
    st.finalize();
    db.closeDatabase();
    replyText = std::move(text);
}

}  // namespace

void getNodeList(ConfigDatabase& db, nlohmann::json& reply) {
    db.openIfClosed();
    Statement st(db, kNodeListSql, kFetchFailure);
    while (st.next()) {
        nlohmann::json node = nlohmann::json::object();
        // The column names of the query become the keys of the reply, so changing the SELECT list
        // changes the reply.
        for (int c = 0; c < st.columnCount(); ++c) node[sqlite3_column_name(st.handle(), c)] = st.columnText(c);
        // The first push_back turns the null reply into an array; without rows it stays null.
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
    // Set before the loop so that a node without rows is answered with an empty object instead of
    // null.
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
