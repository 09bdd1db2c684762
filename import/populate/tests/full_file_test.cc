// One full first-generation file (fixtures/full_device.xml) in which every
// value names its database key and element id ("key#id"): one loop checks
// every pending row, so a mistyped element name shows as a default value, a
// missing key or entry as a row short.
#include <gtest/gtest.h>

#include <set>

#include "import/populate/tests/populate_fixture.h"

namespace {

struct Node {
    std::string path;
    int entries;    // per device for device nodes
    bool list;      // values carry "#id"
    int inFile;     // entries the fixture holds (the others take defaults)
};

// What populate writes for device 0 with the small counts; device nodes
// only for other devices.
const std::vector<Node>& writtenNodes() {
    static const std::vector<Node> nodes = {
        {"/devices/deviceConfigurations", 1, true, 1},
        {"/devices/deviceOptions", 1, true, 1},
        {"/devices/reportingChannels", 2, true, 2},
        {"/devices/functionRelays", 2, true, 2},
        {"/devices/buttons", 2, true, 2},
        {"/devices/functionInputs", 4, true, 4},
        {"/devices/relayCards", 2, true, 2},
        {"/devices/analogInputs", 2, true, 2},
        {"/devices/ledColors", 2, true, 2},
        {"/devices/buttonColors", 2, true, 2},
        {"/devices/windowConfigurations", 2, true, 2},
        {"/configData", 1, false, 1},
        {"/communication/ethernetInterfaces", 2, true, 2},
        {"/communication/ethernetServices", 1, false, 1},
        {"/protocols/IEC61850", 1, false, 1},
        {"/communication/firewall", 1, false, 1},
        {"/communication/watchdog", 1, false, 1},
        {"/system/time", 1, false, 1},
        {"/communication/serial", 2, true, 2},
        {"/system/deviceErrors", 2, true, 2},
        {"/system/logicFormulas", 2, true, 2},
        {"/system/alarmSequence", 1, false, 1},
        {"/system/hornControl", 2, true, 2},
        {"/system/labelConf", 1, false, 1},
        {"/protocols/modbus", 1, false, 1},
        {"/protocols/IEC60870_serverLinks", 4, true, 2},
        {"/protocols/IEC60870_clientLinksGeneral", 1, false, 1},
        {"/protocols/IEC60870_clientLinksPerLink", 32, true, 2},
        {"/protocols/IEC60870_serverObjects", 2, true, 2},
        {"/protocols/IEC60870_clientObjects", 2, true, 2},
    };
    return nodes;
}

// Masks of the fixture by element id (bit k-1 from element k).
const std::map<std::pair<std::string, std::string>, std::vector<std::string>> kMasks = {
    {{"/devices/buttons", "acknowledgeMask"}, {"5", "6"}},
    {{"/devices/buttons", "resetMask"}, {"3", "4"}},
    {{"/devices/functionInputs", "acknowledgeMask"}, {"5", "6", "1", "7"}},
    {{"/devices/functionInputs", "resetMask"}, {"3", "4", "2", "0"}},
    {{"/devices/reportingChannels", "collectiveReportGroupMask"}, {"5", "3"}},
    {{"/devices/functionRelays", "collectiveReportMask"}, {"6", "1"}},
    {{"/devices/functionRelays", "functionInputMask"}, {"9", "6"}},
    {{"/devices/functionRelays", "buttonControlledMask"}, {"33", "18"}},
};

// The value the fixture gives (node, entry of id `id`, key).
std::string expected(const Node& node, int id, const std::string& key, int device) {
    auto mask = kMasks.find({node.path, key});
    if (mask != kMasks.end()) return mask->second[id - 1];
    const std::map<std::pair<std::string, std::string>, std::string> fixed = {
        {{"/configData", "importedFromSchemaVersion"}, "v1.02.00"},
        {{"/devices/deviceConfigurations", "deviceType"}, device == 0 ? "33041" : "273"},
        {{"/devices/deviceConfigurations", "devicePresent"}, "1"},
        {{"/communication/ethernetInterfaces", "id"}, id == 1 ? "ETH0" : "ETH1"},
        {{"/communication/serial", "id"}, id == 1 ? "3" : "5"},
        // watchdog device 1, channel 1, two channels per device
        {{"/communication/watchdog", "channel"}, "3"},
        {{"/devices/reportingChannels", "label"}, "label#" + std::to_string(id) + "\\second"},
        {{"/system/deviceErrors", "blinkCode"}, std::to_string(id)},
    };
    auto it = fixed.find({node.path, key});
    if (it != fixed.end()) return it->second;
    return node.list ? key + "#" + std::to_string(id) : key;
}

void checkEveryRow(PopulateRig& rig, int device) {
    const Rows pending = rig.pending();
    const Rows defaults = rig.defaults();
    std::set<RowKey> seen;
    for (const Node& node : writtenNodes()) {
        const bool deviceNode = node.path.rfind("/devices/", 0) == 0;
        if (!deviceNode && device != 0) continue;
        const int first = deviceNode ? device * node.entries : 0;
        for (int e = 0; e < node.entries; ++e) {
            // Keys of the entry: those the default-value database stores for
            // it, or for entry 0 when it stores entry 0 only.
            const int index = first + e;
            int keysOf = e;
            if (defaults.lower_bound({node.path, e, ""}) == defaults.lower_bound({node.path, e + 1, ""}))
                keysOf = 0;
            for (auto row = defaults.lower_bound({node.path, keysOf, ""});
                 row != defaults.end() && std::get<0>(row->first) == node.path &&
                 std::get<1>(row->first) == keysOf;
                 ++row) {
                const std::string& key = std::get<2>(row->first);
                const RowKey written{node.path, index, key};
                SCOPED_TRACE(node.path + "[" + std::to_string(index) + "]." + key);
                ASSERT_TRUE(pending.count(written)) << "row not written";
                seen.insert(written);
                const std::string want =
                    e < node.inFile ? expected(node, e + 1, key, device) : row->second;
                EXPECT_EQ(pending.at(written), want);
            }
        }
    }
    for (const auto& [row, value] : pending)
        EXPECT_TRUE(seen.count(row)) << "unexpected row " << std::get<0>(row) << "["
                                     << std::get<1>(row) << "]." << std::get<2>(row) << " = " << value;
}

TEST(FullFile, Device0WritesEveryKeyFromItsElement) {
    PopulateRig rig(PopulateRig::kSmall);
    rig.writeXml(fullDeviceFile());
    rig.populate(0);
    checkEveryRow(rig, 0);
}

TEST(FullFile, DeviceNWritesItsListIndexesAndNoSystemNode) {
    for (int device : {1, 3}) {
        SCOPED_TRACE(device);
        PopulateRig rig(PopulateRig::kSmall);
        rig.writeXml(fullDeviceFile());
        rig.populate(device);
        checkEveryRow(rig, device);
    }
}

}  // namespace
