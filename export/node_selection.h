// The nodes and committed rows of a node-format export selection.
//
//   selection   nodes                                   rows
//   "SYSTEM"    system nodes except the display nodes    list indexes below arraySize
//   "DISPLAY"   display nodes only                       list indexes below arraySize
//   "ALL"       all system nodes, then all device nodes  system: below arraySize;
//                                                        device: every row
//   device d    device nodes only                        d * spd up to (d + 1) * spd
//
// A display node is a system node whose path contains "/display". A window
// whose end is 0 or less reads every row of the node (arraySize 0,
// structsPerDevice 0). Windows are computed in 64 bits, so a large device
// number never wraps onto another device's rows. Nodes come in the
// database's order, rows in the order the database returns them.
#pragma once

#include <cstdint>
#include <map>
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

// The committed rows (states 0 and 7) of the node with this path; with
// from >= 0 and to > 0 only list indexes from <= i < to. `rows` is cleared
// first. "unknown path"; "Failed to prepare command: " + msg (closes the
// database); "SQL step did not return enough data"; "SQL error: " + msg.
void getNodeItems(ConfigDatabase& db, std::vector<NodeItem>& rows, const std::string& nodePath,
                  int64_t from, int64_t to);

// Appends the selection's nodes to `nodes` and fills `items` (cleared
// first) for every node of `nodes`. A selection that is none of the three
// words and not a number: "no conversion possible".
void selectExportNodes(ConfigDatabase& db, const std::string& selection,
                       std::vector<StructNodeInfo>& nodes, NodeItemMap& items);
