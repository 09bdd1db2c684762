// The nodes and committed rows of a node-format export selection.
//
//   selection   nodes                                   rows
//   "SYSTEM"    system nodes except the display nodes    every row the node holds
//   "DISPLAY"   display nodes only                       every row the node holds
//   "ALL"       all system nodes, then all device nodes  every row the node holds
//   device d    device nodes only                        d * spd up to (d + 1) * spd
//
// A node holds the rows at the list indexes its list rule allows
// (configdb/list_rule.h: arraySize, devices 0 to 3, entry 0 of a
// single-entry node, the bound of an open list); any other stored row is
// left out; a single-entry node without its entry 0 fails the selection
// ("list index 0 of PATH is missing: ..."), as its import would. A display node is a system node whose path contains
// "/display". Windows are computed in 64 bits, so a large device number
// never wraps onto another device's rows. Nodes come in the database's
// order, rows in the order the database returns them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "configdb/config_database.h"

struct NodeItem {
    int32_t listIndex = 0;
    std::string key;
    std::string value;
};

// nodeId -> the node's rows.
using NodeItemMap = std::map<int32_t, std::vector<NodeItem>>;

bool isDisplayNode(const StructNodeInfo& node);

// The line that names a stored row its node's list rule does not allow:
// "Left out /system/hornControl[2].hornInternal: only list indices 0-1 allowed".
std::string leftOutLine(const StructNodeInfo& node, int64_t listIndex, const std::string& key);

// The device number of a selection; none for the three words and for a
// text that is no number.
std::optional<int64_t> selectedDevice(const std::string& selection);

// The committed rows (states 0 and 7) of the node with this path; with
// from >= 0 and to > 0 only list indexes from <= i < to. `rows` is cleared
// first. "unknown path"; "Failed to prepare command: " + msg (closes the
// database); "SQL step did not return enough data"; "SQL error: " + msg.
void getNodeItems(ConfigDatabase& db, std::vector<NodeItem>& rows, const std::string& nodePath,
                  int64_t from, int64_t to);

// Appends the selection's nodes to `nodes` and fills `items` (cleared
// first) for every node of `nodes`. Each row left out is named in
// `leftOut`, when given (leftOutLine). A selection that is none of the three words
// and not a number: "no conversion possible"; a single-entry node without
// its entry 0: missingEntryZeroFailure (configdb/list_rule.h).
void selectExportNodes(ConfigDatabase& db, const std::string& selection,
                       std::vector<StructNodeInfo>& nodes, NodeItemMap& items,
                       std::vector<std::string>* leftOut = nullptr);
