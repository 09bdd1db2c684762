/*
 * Turns a node's stored columns into a rule for its list indexes, then into bounds, texts and
 * refusals. findStructNode fills a StructNodeInfo, listRuleOf classifies it, and listIndexEnd
 * gives the exclusive upper bound. The range texts are built from that same bound, so a message
 * can't drift from the check it explains. The require functions throw TextError on a breach; the
 * functions beside them only answer or word the failure, for callers that handle it themselves.
 */
#include "configdb/list_rule.h"

#include "common/text_error.h"
#include "configdb/statement.h"

namespace {

// The system nodes without an arraySize that every reader takes at list
// index 0 alone (the device template's single values and single structs).
const char* const kSingleEntryNodes[] = {
    "/configData",
    "/system/time",
    "/system/labelConf",
    "/system/alarmSequence",
    "/communication/ethernetServices",
    "/communication/firewall",
    "/communication/watchdog",
    "/protocols/modbus",
    "/protocols/IEC61850",
    "/protocols/IEC60870_clientLinksGeneral",
};

bool isSingleEntryNode(const std::string& path) {
    // The whole path must match, byte for byte: "/system/time" is found, a path below it such as
    // "/system/time/x" is not.
    for (const char* single : kSingleEntryNodes)
        if (path == single) return true;
    return false;
}

const char* const kEntryZeroRule = "the node holds one entry, at list index 0";

const char* const kStructNodeSql =
    "select nodeId, structsPerDevice, arraySize, defaultsAllFromZero, nodeName, nodePath, "
    "systemParameters from nodes where nodeType = 1 and nodePath = ?;";

}  // namespace

void requireDeviceIndex(int64_t device) {
    if (!isDeviceIndex(device)) throw TextError(kDeviceIndexFailure);
}

// The order of the tests decides. A device node is settled before its arraySize is looked at, and
// a positive arraySize wins over an entry in kSingleEntryNodes.
ListRule listRuleOf(const StructNodeInfo& node) {
    if (node.systemParameters == 0) return ListRule::Device;
    if (node.arraySize > 0) return ListRule::Sized;
    return isSingleEntryNode(node.nodePath) ? ListRule::SingleEntry : ListRule::Open;
}

int64_t listIndexEnd(const StructNodeInfo& node) {
    switch (listRuleOf(node)) {
    case ListRule::Device:
        // With structsPerDevice 3 the end is 4 * 3 = 12, so indexes 0 to 11 are held. A value of
        // zero or less gives end 0, and every index is refused.
        return node.structsPerDevice > 0 ? kDeviceCount * node.structsPerDevice : 0;
    case ListRule::Sized:
        return node.arraySize;
    case ListRule::SingleEntry:
        return 1;
    case ListRule::Open:
        break;
    }
    return kOpenListBound;
}

std::string listRuleText(const StructNodeInfo& node) {
    switch (listRuleOf(node)) {
    case ListRule::Device:
        return kDeviceIndexFailure;
    case ListRule::SingleEntry:
        return "only list index 0 allowed";
    case ListRule::Sized:
    case ListRule::Open:
        break;
    }
    return "only list indices 0-" + std::to_string(listIndexEnd(node) - 1) + " allowed";
}

std::string listIndexFailure(const StructNodeInfo& node, int64_t listIndex) {
    return "list index " + std::to_string(listIndex) + " of " + node.nodePath + ": " +
           listRuleText(node);
}

void requireListIndex(const StructNodeInfo& node, int64_t listIndex) {
    if (!holdsListIndex(node, listIndex)) throw TextError(listIndexFailure(node, listIndex));
}

bool keepsEntryZero(const StructNodeInfo& node, bool holdsEntryZero) {
    // Fails in one case alone: the entry is missing and the rule is SingleEntry. Under the other
    // rules a node may lack index 0.
    return holdsEntryZero || listRuleOf(node) != ListRule::SingleEntry;
}

std::string missingEntryZeroFailure(const StructNodeInfo& node) {
    return "list index 0 of " + node.nodePath + " is missing: " + kEntryZeroRule;
}

void requireEntryZero(const StructNodeInfo& node, bool holdsEntryZero) {
    if (!keepsEntryZero(node, holdsEntryZero)) throw TextError(missingEntryZeroFailure(node));
}

std::string entryZeroDeletionFailure(const StructNodeInfo& node) {
    return "deleting " + node.nodePath + " would leave it without list index 0: " + kEntryZeroRule;
}

std::optional<StructNodeInfo> findStructNode(ConfigDatabase& db, const std::string& nodePath) {
    Statement st(db, kStructNodeSql, "Failed to prepare command: ");
    st.bindText(1, nodePath);
    if (!st.next()) return std::nullopt;
    StructNodeInfo node;
    // Columns are read by position, so these numbers must follow the order of the select list in
    // kStructNodeSql.
    node.nodeId = st.columnInt(0);
    node.structsPerDevice = st.columnInt(1);
    node.arraySize = st.columnInt(2);
    node.defaultsAllFromZero = st.columnInt(3);
    node.nodeName = st.columnText(4);
    node.nodePath = st.columnText(5);
    node.systemParameters = st.columnInt(6);
    return node;
}
