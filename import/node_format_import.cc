// importNodeFormat and fixDeviceTypes: a node-format file (NodeFormatXml) as
// pending rows, with the node selection and the device move of its source
// and destination.
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/conversions.h"
#include "common/text_error.h"
#include "import/config_reader.h"
#include "import/device_types.h"
#include "import/import_database.h"

namespace {

constexpr int kWriteBit = 2;
const char* const kDeviceConfigurations = "/devices/deviceConfigurations";
const char* const kPendingDeviceTypeSql =
    "SELECT value FROM dataItems WHERE nodeId = ? AND listIndex = ? AND key = ? AND "
    "transactionLock = 1";

bool isWord(const std::string& text) { return text == "SYSTEM" || text == "ALL"; }

bool isHashNode(const std::string& path) {
    return path == "/auth/hash" || path == "/protocols/snmpv3Hash";
}

// -1 for "SYSTEM" and "ALL", else the number; `failure` when it is none.
int32_t deviceNumber(const std::string& text, const char* failure) {
    if (isWord(text)) return -1;
    try {
        return toInt32(text);
    } catch (const std::logic_error&) {
        throw TextError(failure);
    }
}

// Which entry of the node's defaults serves list index i.
int64_t defaultIndex(const StructNodeInfo& node, int64_t i) {
    if (node.defaultsAllFromZero == 1) return 0;
    const int64_t c = node.structsPerDevice;
    if (c > 0) return i % c;
    if (c == 0) return node.arraySize == 0 ? 0 : i;
    return i;
}

std::string at(const std::string& prefix, int64_t number, const std::string& rest) {
    return prefix + std::to_string(number) + rest;
}

const StructNodeInfo* findSelected(const std::vector<StructNodeInfo>& selected,
                                   const std::string& path) {
    for (const StructNodeInfo& candidate : selected)
        if (candidate.nodePath == path) return &candidate;
    return nullptr;
}

// The entries per device of the file's node name (0 for a name not in the map).
int64_t structsPerDeviceOf(const std::map<std::string, int32_t>& sizes, const std::string& name) {
    const auto found = sizes.find(name);
    return found == sizes.end() ? 0 : found->second;
}

// The list index that the file's struct i of a node is written at (c: the
// entries per device of the node element's name), or none when the source
// and destination pass it over.
std::optional<int64_t> targetIndex(const StructNodeInfo& node, int64_t c, int64_t i, int64_t s,
                                   int64_t t, const std::string& destination) {
    if (node.systemParameters != 0) return i;
    if (s < 0 || t < 0) {
        if (destination != "ALL") return std::nullopt;
        return i;
    }
    if (i < c * s || i >= c * (s + 1)) return std::nullopt;
    return i - c * (s - t);
}

// As -f, an import writes only into devices 0 to 3, and only where its
// node's list rule allows (configdb/list_rule.h); a single-entry node it
// replaces must get its entry 0 back. A file or command line that points
// elsewhere is refused before anything is written.
void requireTargetsInRange(ConfigReader& reader, ImportDatabase& defaults,
                           const std::vector<StructNodeInfo>& selected,
                           const std::map<std::string, int32_t>& sizes, int64_t s, int64_t t,
                           const std::string& destination) {
    if (!isWord(destination)) requireDeviceIndex(t);
    const int nodeCount = reader.countNodes("/Config/node");
    for (int k = 1; k <= nodeCount; ++k) {
        const ConfigReader::Scope element = reader.selectElementAt("/Config/node", k);
        const std::string path = reader.getAttributeByPath(element, "@path", "");
        const StructNodeInfo* node = findSelected(selected, path);
        if (!node) continue;
        const int64_t c = structsPerDeviceOf(sizes, reader.getAttributeByPath(element, "@name", ""));
        bool entryZero = false;
        for (const ConfigReader::Scope& structScope : reader.selectChildren(element, "struct")) {
            const int64_t i = toInt32(reader.getAttributeByPath(structScope, "@listIndex", ""));
            const std::optional<int64_t> target = targetIndex(*node, c, i, s, t, destination);
            if (!target) continue;
            requireListIndex(*node, *target);
            // An entry is written when the file or the defaults give it a key.
            if (*target == 0 && !entryZero) {
                KeyValueMap nodeDefaults;
                defaults.getKeyValuesByPath(path + "[0]", nodeDefaults);
                entryZero = !nodeDefaults.empty() ||
                            !reader.selectChildren(structScope, "key-value-pair").empty();
            }
        }
        requireEntryZero(*node, entryZero);
    }
}

}  // namespace

int ImportDatabase::importNodeFormat(const std::string& source, const std::string& destination) {
    ImportDatabase& defaults = defaultValues();
    const uint32_t group = static_cast<uint32_t>(userGroup());

    // 1. The nodes this user group may import, system nodes first.
    std::vector<StructNodeInfo> selected;
    std::vector<StructNodeInfo> candidates;
    if (isWord(source)) {
        const uint32_t permissions =
            toUInt32(defaults.getValueByPath("/auth/groups[0].permissions", "0"));
        getStructNodes(1, candidates);
        for (const StructNodeInfo& node : candidates) {
            const bool writable = (checkAccesRightsToNodePath(group, node.nodePath) & kWriteBit) != 0;
            const bool hashAllowed = (permissions & group) == permissions && isHashNode(node.nodePath);
            if (writable || hashAllowed) selected.push_back(node);
        }
    }
    const int64_t s = deviceNumber(source, "deviceFrom: no conversion possible");
    if (source == "ALL" || s >= 0) {
        getStructNodes(0, candidates);
        for (const StructNodeInfo& node : candidates)
            if ((checkAccesRightsToNodePath(group, node.nodePath) & kWriteBit) != 0)
                selected.push_back(node);
    }
    const int64_t t = deviceNumber(destination, "deviceTo: no conversion possible");

    // 2. The file.
    loadArraySizes();
    loadStructsPerDevice();
    ConfigReader reader(&defaults);
    reader.loadFile(xmlFile());
    requireTargetsInRange(reader, defaults, selected, structsPerDeviceByName(), s, t, destination);
    const int nodeCount = reader.countNodes("/Config/node");
    beginImport();

    // 3. Every node element the selection holds, each read below its own
    // element (as "/Config/node[k]/...").
    for (int k = 1; k <= nodeCount; ++k) {
        const ConfigReader::Scope element = reader.selectElementAt("/Config/node", k);
        const std::string path = reader.getAttributeByPath(element, "@path", "");
        const std::string name = reader.getAttributeByPath(element, "@name", "");
        const StructNodeInfo* node = findSelected(selected, path);
        if (!node) continue;
        const std::string nodeId = getNodeId(path);
        // A one-entry node is replaced whole: what the file leaves out goes.
        if (node->arraySize == 0 && node->structsPerDevice == 0) markNodeForDeletion(nodeId);

        const int64_t c = structsPerDeviceOf(structsPerDeviceByName(), name);
        std::optional<int64_t> lastDefault;  // none loaded yet
        KeyValueMap nodeDefaults;
        for (const ConfigReader::Scope& structScope : reader.selectChildren(element, "struct")) {
            const std::optional<int64_t> target = targetIndex(
                *node, c, toInt32(reader.getAttributeByPath(structScope, "@listIndex", "")), s, t,
                destination);
            if (!target) continue;
            const int64_t i = *target;
            const int64_t d = defaultIndex(*node, i);
            if (d != lastDefault) {
                defaults.getKeyValuesByPath(at(path + "[", d, "]"), nodeDefaults);
                lastDefault = d;
            }
            KeyValueMap row = nodeDefaults;
            for (const ConfigReader::Scope& pair : reader.selectChildren(structScope, "key-value-pair")) {
                const std::string key = reader.getTextByPath(pair, "key/", "");
                row[key] = reader.getTextByPath(pair, "value/", "");
            }
            for (const auto& [key, value] : row)
                setValue(nodeId, std::to_string(i), key, value, kStatePending);
        }
    }

    // 4.
    fixDeviceTypes();
    endImport();
    return 0;
}

void ImportDatabase::fixDeviceTypes() {
    const uint32_t count = countListIndexes(kDeviceConfigurations);
    const std::string nodeId = getNodeId(kDeviceConfigurations);
    std::cout << "fixDeviceTypes: Start\n";
    for (uint32_t a = 1;; ++a) {
        const std::string index = std::to_string(a);
        const std::string pending =
            readOneValue(kPendingDeviceTypeSql, "sis", {nodeId, index, "deviceType"}, "!");
        if (pending == "!") {
            if (a >= count) break;
            continue;
        }
        try {
            const uint32_t type = toUInt32(pending);
            setValue(nodeId, index, "deviceType", std::to_string(type & ~kMasterBit), kStatePending);
        } catch (const std::logic_error&) {
            std::cout << "fixDeviceTypes: Converting deviceType failed!\n";
        }
    }
}
