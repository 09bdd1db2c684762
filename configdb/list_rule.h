// Which list indexes a node may hold: one rule that Datagate's writes, both
// imports and the exports keep, so that every stored entry can be exported
// and every exported file imported again.
//
//   node (nodes table)                         list indexes held
//   device node (systemParameters 0)           devices 0 to 3, each at its
//                                              structsPerDevice indexes: 0 .. 4*spd-1
//   system node with an arraySize              0 .. arraySize-1
//   single-entry system node (kSingleEntry-    0 only, and never without it: no import
//     Nodes: arraySize 0, read at [0] alone)   or deletion leaves it so, no export
//                                              writes it so (keepsEntryZero)
//   open list (any other system node)          0 .. kOpenListBound-1
//
// A refused entry is named "list index I of PATH: " + the rule's text
// ("only device indices 0-3 allowed", "only list indices 0-1 allowed",
// "only list index 0 allowed", "only list indices 0-2047 allowed").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "configdb/config_database.h"

inline constexpr int64_t kDeviceCount = 4;
// The most entries an open list (IEC objects, password hashes, groups) holds:
// twice a full four-device signal list's server objects, and small enough
// that both IEC object lists full stay within what an import reads.
inline constexpr int64_t kOpenListBound = 2048;

inline constexpr const char* kDeviceIndexFailure = "only device indices 0-3 allowed";

// A panel's stations are devices 0 to 3.
inline constexpr bool isDeviceIndex(int64_t device) { return device >= 0 && device < kDeviceCount; }
// TextError kDeviceIndexFailure unless isDeviceIndex(device).
void requireDeviceIndex(int64_t device);

enum class ListRule { Device, Sized, SingleEntry, Open };

ListRule listRuleOf(const StructNodeInfo& node);
// One past the last list index the node holds (0: none).
int64_t listIndexEnd(const StructNodeInfo& node);
inline bool holdsListIndex(const StructNodeInfo& node, int64_t listIndex) {
    return listIndex >= 0 && listIndex < listIndexEnd(node);
}
// "only device indices 0-3 allowed" and the like.
std::string listRuleText(const StructNodeInfo& node);
// "list index I of PATH: " + listRuleText.
std::string listIndexFailure(const StructNodeInfo& node, int64_t listIndex);
// TextError listIndexFailure unless the node holds the index.
void requireListIndex(const StructNodeInfo& node, int64_t listIndex);
// A single-entry node keeps its entry 0, which every reader takes: whether
// a node that holds its entry 0 or not (holdsEntryZero) keeps that rule.
// An import that would break it is refused, an export of it fails, and
// Datagate refuses a deletion of such a node.
bool keepsEntryZero(const StructNodeInfo& node, bool holdsEntryZero);
// "list index 0 of PATH is missing: the node holds one entry, at list index 0".
std::string missingEntryZeroFailure(const StructNodeInfo& node);
// TextError missingEntryZeroFailure unless keepsEntryZero.
void requireEntryZero(const StructNodeInfo& node, bool holdsEntryZero);
// "deleting PATH would leave it without list index 0: the node holds one
// entry, at list index 0".
std::string entryZeroDeletionFailure(const StructNodeInfo& node);

// The node of this path that holds data items (nodeType 1), with its
// systemParameters as stored; none for a branch or an unknown path.
// Failures of the statement are thrown ("SQL error: ", "Failed to prepare
// command: " + msg, closing the database).
std::optional<StructNodeInfo> findStructNode(ConfigDatabase& db, const std::string& nodePath);
