/*
 * Chooses the nodes of an export and loads their rows from dataItems. selectExportNodes gathers
 * the nodes by selection word or device number, works out a list-index window for each, has
 * getNodeItems query it, and drops the rows that the list rule refuses. Each node is read with a
 * query of its own, so the caller must hold a transaction around the call if all rows are to come
 * from one state.
 */
#include "export/node_selection.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/conversions.h"
#include "common/text_error.h"
#include "configdb/list_rule.h"
#include "configdb/statement.h"
#include "export/xml_escape.h"

namespace {

// The lower bound is included and the upper one is not, so the windows of neighbouring devices do
// not overlap. Both statements must return the same three columns in this order, because
// getNodeItems reads them by position.
const char* const kWindowRowsSql =
    "select listIndex, key, value from dataItems where (transactionLock = 0 or transactionLock = 7) "
    "and (listIndex >= ? and listIndex < ? ) and nodeId = ?;";
const char* const kAllRowsSql =
    "select listIndex, key, value from dataItems where (transactionLock = 0 or transactionLock = 7) "
    "and nodeId = ?;";

// Turns both conversion exceptions into one TextError. The 32-bit number comes back as 64 bits, so
// the window arithmetic in selectExportNodes is done in 64 bits as well.
int64_t selectionDevice(const std::string& selection) {
    try {
        return toInt32(selection);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    throw TextError("no conversion possible");
}

}  // namespace

std::string leftOutLine(const StructNodeInfo& node, int64_t listIndex, const std::string& key) {
    return "Left out " + storedPlace(node.nodePath, listIndex, key) + ": " + listRuleText(node);
}

std::optional<int64_t> selectedDevice(const std::string& selection) {
    if (selection == "SYSTEM" || selection == "DISPLAY" || selection == "ALL") return std::nullopt;
    try {
        return selectionDevice(selection);
    } catch (const TextError&) {
        // A number too large for 32 bits ends here too, since toInt32 reports it by an exception.
        return std::nullopt;
    }
}

bool isDisplayNode(const StructNodeInfo& node) {
    return node.systemParameters != 0 && node.nodePath.find("/display") != std::string::npos;
}

void getNodeItems(ConfigDatabase& db, std::vector<NodeItem>& rows, const std::string& nodePath,
                  int64_t from, int64_t to) {
    const std::string nodeId = db.getNodeId(nodePath);
    // selectExportNodes passes -1 for both bounds when it wants every row, which selects the
    // statement without a window.
    const bool window = from >= 0 && to > 0;
    Statement st(db, window ? kWindowRowsSql : kAllRowsSql, "Failed to prepare command: ");
    if (window) {
        // 64-bit bounds: the engine compares them with the stored integers as they are.
        sqlite3_bind_int64(st.handle(), 1, from);
        sqlite3_bind_int64(st.handle(), 2, to);
        st.bindInt(3, toInt32(nodeId));
    } else {
        st.bind("i", {nodeId});
    }
    // Cleared only after the path lookup and the binding, so an exception from those steps leaves
    // the caller's earlier rows in place.
    rows.clear();
    while (st.next()) {
        if (st.columnCount() < 3) throw TextError("SQL step did not return enough data");
        rows.push_back({st.columnInt(0), st.columnText(1), st.columnText(2)});
    }
}

void selectExportNodes(ConfigDatabase& db, const std::string& selection,
                       std::vector<StructNodeInfo>& nodes, NodeItemMap& items,
                       std::vector<std::string>* leftOut) {
    const bool system = selection == "SYSTEM", display = selection == "DISPLAY",
               all = selection == "ALL";
    if (system || display || all) {
        std::vector<StructNodeInfo> found;
        db.getStructNodes(1, found);
        // For "SYSTEM" the variable display is false, so the comparison keeps the nodes that are
        // not display nodes; for "DISPLAY" it is true and keeps only those.
        for (auto& node : found)
            if (all || isDisplayNode(node) == display) nodes.push_back(std::move(node));
    }
    // Here -1 means that no single device was asked for, which leaves the windows below open. A
    // text that is no number throws at this point, before any node is read.
    const int64_t device = system || display || all ? -1 : selectionDevice(selection);
    if (all || device >= 0) {
        std::vector<StructNodeInfo> found;
        db.getStructNodes(0, found);
        for (auto& node : found) nodes.push_back(std::move(node));
    }

    items.clear();
    for (const auto& node : nodes) {
        int64_t from = -1, to = -1;  // every row
        if (node.systemParameters == 0 && device >= 0) {
            // With 8 structs per device, device 2 gets from 16 and to 24, which covers list
            // indexes 16 to 23. System nodes keep -1 and are read whole.
            from = device * node.structsPerDevice;
            to = (device + 1) * node.structsPerDevice;
        }
        // The subscript creates the entry, so a node without stored rows still has an empty list
        // in the map.
        std::vector<NodeItem>& rows = items[node.nodeId];
        getNodeItems(db, rows, node.nodePath, from, to);
        // A row the node cannot hold, or a single-entry node without its
        // entry, would make a file no import takes.
        std::erase_if(rows, [&](const NodeItem& row) {
            if (holdsListIndex(node, row.listIndex)) return false;
            if (leftOut) leftOut->push_back(leftOutLine(node, row.listIndex, row.key));
            return true;
        });
        // Judged on the rows that remain after the erase, not on all the rows that were read.
        requireEntryZero(node, std::any_of(rows.begin(), rows.end(),
                                           [](const NodeItem& row) { return row.listIndex == 0; }));
    }
}
