#include "export/template_data.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/conversions.h"
#include "common/text_error.h"
#include "configdb/list_rule.h"
#include "export/node_selection.h"
#include "export/progress.h"
#include "export/xml_escape.h"

using nlohmann::json;

namespace {

enum class Kind {
    Single,          // member `name` = value at `path`
    WatchdogSplit,   // watchdog_device and watchdog_channel from `path`
    Pair,            // structs [0] and [1]
    Text,            // struct [0]
    DeviceText,      // struct [d]
    DeviceList,      // structsPerDevice of `node` structs from d * n
    SystemList,      // `count` structs from 0
    SystemListArraySize,  // arraySize of `node` structs from 0
    SystemListCounted,    // as many structs as committed list indexes
    Sparse,          // the committed list indexes; their number in `name`
};

struct Step {
    Kind kind;
    const char* name;  // member name (Single, Sparse count) or prefix
    const char* path;
    const char* node = "";  // node name for the size maps
    int count = 0;
};

// The order of the work.
const Step kSteps[] = {
    {Kind::Single, "configData_configName", "/configData[0].configName"},
    {Kind::Single, "configData_configVariant", "/configData[0].configVariant"},
    {Kind::Pair, "ethernetInterfaces_", "/communication/ethernetInterfaces"},
    {Kind::Text, "ethernetServices_", "/communication/ethernetServices"},
    {Kind::Pair, "serial_", "/communication/serial"},
    {Kind::Single, "IEC61850_ethernetInterface", "/protocols/IEC61850[0].ethernetInterface"},
    {Kind::Text, "firewall_", "/communication/firewall"},
    {Kind::Single, "time_timeZone", "/system/time[0].timeZone"},
    {Kind::Single, "time_timeSource", "/system/time[0].timeSource"},
    {Kind::Single, "labelConf_labelFormat", "/system/labelConf[0].labelFormat"},
    {Kind::Single, "labelConf_fonts", "/system/labelConf[0].labelAdditionalFontFamilies"},
    {Kind::DeviceText, "deviceConfigurations_", "/devices/deviceConfigurations"},
    {Kind::DeviceText, "deviceOptions_", "/devices/deviceOptions"},
    {Kind::DeviceList, "reportingChannels_", "/devices/reportingChannels", "reportingChannels"},
    {Kind::Text, "alarmSequence_", "/system/alarmSequence"},
    {Kind::Pair, "hornControl_", "/system/hornControl"},
    {Kind::DeviceList, "functionRelays_", "/devices/functionRelays", "functionRelays"},
    {Kind::DeviceList, "buttons_", "/devices/buttons", "buttons"},
    {Kind::DeviceList, "functionInputs_", "/devices/functionInputs", "functionInputs"},
    {Kind::DeviceList, "relayCards_", "/devices/relayCards", "relayCards"},
    {Kind::DeviceList, "analogInputs_", "/devices/analogInputs", "analogInputs"},
    {Kind::DeviceList, "ledColors_", "/devices/ledColors", "ledColors"},
    {Kind::DeviceList, "buttonColors_", "/devices/buttonColors", "buttonColors"},
    {Kind::DeviceList, "windowConfigurations_", "/devices/windowConfigurations", "windowConfigurations"},
    {Kind::SystemListCounted, "logicFormulas_", "/system/logicFormulas"},
    {Kind::SystemListArraySize, "deviceErrors_", "/system/deviceErrors", "deviceErrors"},
    {Kind::Single, "watchdog_enabled", "/communication/watchdog[0].enabled"},
    {Kind::Single, "watchdog_timeout", "/communication/watchdog[0].timeout"},
    {Kind::WatchdogSplit, "", "/communication/watchdog[0].channel", "reportingChannels"},
    {Kind::Single, "modbus_mLinkTyp", "/protocols/modbus[0].mLinkTyp"},
    {Kind::Single, "modbus_mSlaveIdAdr", "/protocols/modbus[0].mSlaveIdAdr"},
    {Kind::Single, "modbus_mIpAddress", "/protocols/modbus[0].mIpAddress"},
    {Kind::Single, "modbus_mPort", "/protocols/modbus[0].mPort"},
    {Kind::Single, "modbus_mLinkErrTimeout", "/protocols/modbus[0].mLinkErrTimeout"},
    {Kind::SystemList, "IEC60870_serverLinks_", "/protocols/IEC60870_serverLinks", "", 4},
    {Kind::Text, "IEC60870_clientLinksGeneral_", "/protocols/IEC60870_clientLinksGeneral"},
    {Kind::SystemList, "IEC60870_clientLinksPerLink_", "/protocols/IEC60870_clientLinksPerLink", "", 32},
    {Kind::Sparse, "nrOfIecServerObjects", "/protocols/IEC60870_serverObjects"},
    {Kind::Sparse, "nrOfIecClientObjects", "/protocols/IEC60870_clientObjects"},
};

// Bit lists split from masks: target base + 1 .. base + bits.
struct MaskSplit {
    const char* prefix;  // the family whose device list holds the mask
    const char* mask;
    const char* target;
    int bits;
};

const MaskSplit kMasks[] = {
    {"reportingChannels_", "reportingChannels_collectiveReportGroupMask", "reportingChannels_sequenceActivation", 3},
    {"functionRelays_", "functionRelays_collectiveReportMask", "functionRelays_collectiveReport", 3},
    {"functionRelays_", "functionRelays_functionInputMask", "functionRelays_functionInput", 4},
    {"functionRelays_", "functionRelays_buttonControlledMask", "functionRelays_buttonControlled", 6},
    {"buttons_", "buttons_acknowledgeMask", "buttons_acknowledge", 3},
    {"buttons_", "buttons_resetMask", "buttons_reset", 3},
    {"functionInputs_", "functionInputs_acknowledgeMask", "functionInputs_acknowledge", 3},
    {"functionInputs_", "functionInputs_resetMask", "functionInputs_reset", 3},
};

// The template puts values into double-quoted attributes too.
constexpr Quotes kQuotes = Quotes::Escaped;

int32_t sizeOf(const std::map<std::string, int32_t>& sizes, const std::string& node) {
    const auto found = sizes.find(node);
    return found == sizes.end() ? 0 : found->second;
}

class Collector {
public:
    Collector(ConfigDatabase& db, const std::string& device) : db_(db), device_(device) {}

    void run(json& data) {
        db_.loadArraySizes();
        db_.loadStructsPerDevice();
        for (const Step& step : kSteps) {
            json part = json::object();
            collect(step, part);
            // A later step never replaces a member of an earlier one.
            for (auto& [name, value] : part.items()) data.emplace(name, std::move(value));
        }
    }

private:
    void collect(const Step& step, json& part) {
        switch (step.kind) {
        case Kind::Single:
            part[step.name] = escapeStoredValue(db_.getValueByPath(step.path, ""),
                                                [&] { return std::string(step.path); }, kQuotes);
            break;
        case Kind::WatchdogSplit:
            watchdogSplit(step, part);
            break;
        case Kind::Pair:
            pair(step, part);
            break;
        case Kind::Text:
        case Kind::DeviceText: {
            const std::string structPath =
                std::string(step.path) + "[" + (step.kind == Kind::Text ? "0" : device_) + "]";
            KeyValueMap map;
            db_.getKeyValuesByPath(structPath, map);
            for (const auto& [key, value] : map)
                part[step.name + key] =
                    escapeStoredValue(value, [&] { return structPath + "." + key; }, kQuotes);
            break;
        }
        case Kind::DeviceList: {
            const int64_t n = sizeOf(db_.structsPerDeviceByName(), step.node);
            // A device without any rows has nothing to split; one that holds
            // rows needs a mask for each of its n structs.
            const int64_t withRows = structList(step, deviceNumber() * n, n, part);
            masks(step.name, withRows == 0 ? 0 : n, part);
            break;
        }
        case Kind::SystemList:
            structList(step, 0, step.count, part);
            break;
        case Kind::SystemListArraySize:
            structList(step, 0, sizeOf(db_.arraySizeByName(), step.node), part);
            break;
        case Kind::SystemListCounted:
            structList(step, 0, static_cast<int64_t>(heldListIndexes(step.path).size()), part);
            break;
        case Kind::Sparse:
            sparse(step, part);
            break;
        }
    }

    int64_t deviceNumber() {
        if (!deviceKnown_) {
            device64_ = toInt32(device_);
            deviceKnown_ = true;
        }
        return device64_;
    }

    std::string prefixOf(const std::string& path) {
        return path.substr(path.rfind('/') + 1) + "_";
    }

    std::string nodeId(const std::string& path) { return db_.getNodeId(path); }

    // Every stored text is checked and escaped here, named by where it is stored.
    static std::string escaped(const std::string& value, const char* path, int64_t index,
                               const std::string& key) {
        return escapeStoredValue(value, [&] { return storedPlace(path, index, key); }, kQuotes);
    }

    void structAt(const std::string& id, int64_t index, KeyValueMap& map) {
        if (index < std::numeric_limits<int32_t>::min() || index > std::numeric_limits<int32_t>::max())
            throw TextError("list index " + std::to_string(index) + " out of range");
        db_.getKeyValues(id, std::to_string(index), map);
    }

    void pair(const Step& step, json& part) {
        const std::string id = nodeId(step.path);
        KeyValueMap first, second;
        structAt(id, 0, first);
        structAt(id, 1, second);
        for (const auto& [key, value] : first) {
            const auto other = second.find(key);
            part[step.name + key] = json::array(
                {escaped(value, step.path, 0, key),
                 other == second.end() ? "" : escaped(other->second, step.path, 1, key)});
        }
    }

    // Members named by the keys of list index 0, then one element per struct
    // from..from+n-1 that has the key. Returns how many of the structs hold rows.
    int64_t structList(const Step& step, int64_t from, int64_t n, json& part) {
        const std::string id = nodeId(step.path);
        KeyValueMap map;
        structAt(id, 0, map);
        for (const auto& entry : map) part[step.name + entry.first] = json::array();
        int64_t withRows = 0;
        for (int64_t i = 0; i < n; ++i) {
            structAt(id, from + i, map);
            if (!map.empty()) ++withRows;
            for (const auto& [key, value] : map)
                appendTo(part, step.name + key, escaped(value, step.path, from + i, key));
        }
        return withRows;
    }

    static void appendTo(json& part, const std::string& name, std::string value) {
        json& member = part[name];
        if (!member.is_array()) member = json::array();
        member.push_back(std::move(value));
    }

    // n splits of each mask of the family; a mask list shorter than n (a
    // struct without the mask key, or without any rows) is a failure.
    void masks(const std::string& prefix, int64_t n, json& part) {
        for (const MaskSplit& split : kMasks) {
            if (prefix != split.prefix) continue;
            const auto found = part.find(split.mask);
            const std::size_t have = found == part.end() ? 0 : found->size();
            if (static_cast<int64_t>(have) < n)
                throw TextError(std::string("mask ") + split.mask + " holds " + std::to_string(have) +
                                " of " + std::to_string(n) + " entries");
            for (int64_t i = 0; i < n; ++i) {
                const std::string text = (*found)[static_cast<std::size_t>(i)].get<std::string>();
                const uint32_t mask = static_cast<uint32_t>(number(text, split.mask));
                for (int bit = 0; bit < split.bits; ++bit)
                    appendTo(part, split.target + std::to_string(bit + 1), (mask >> bit) & 1u ? "1" : "0");
            }
        }
    }

    // Masks and the channel are decimal numbers (digits only, so escaping
    // left them as stored).
    static int32_t number(const std::string& text, const std::string& what) {
        try {
            return toInt32(text);
        } catch (const std::invalid_argument&) {
        } catch (const std::out_of_range&) {
        }
        throw TextError(what + " is not a number: '" + text + "'");
    }

    void watchdogSplit(const Step& step, json& part) {
        const uint32_t channel = static_cast<uint32_t>(number(db_.getValueByPath(step.path, ""),
                                                              "watchdog channel"));
        const uint32_t perDevice = static_cast<uint32_t>(sizeOf(db_.structsPerDeviceByName(), step.node));
        if (perDevice == 0)
            throw TextError("no reporting channels per device to split the watchdog channel");
        part["watchdog_device"] = std::to_string(channel / perDevice);
        part["watchdog_channel"] = std::to_string(channel % perDevice);
    }

    // The committed list indexes of the node that its list rule allows
    // (configdb/list_rule.h), in the database's order; each row of another
    // is named as left out.
    std::vector<int32_t> heldListIndexes(const char* path) {
        std::vector<int32_t> indexes;
        db_.getListIndexesByPath(path, indexes);
        const std::optional<StructNodeInfo> node = findStructNode(db_, path);
        if (!node) return indexes;
        std::erase_if(indexes, [&](int32_t index) {
            if (holdsListIndex(*node, index)) return false;
            KeyValueMap map;
            structAt(nodeId(path), index, map);
            for (const auto& entry : map)
                progress(leftOutLine(*node, index, entry.first));
            return true;
        });
        return indexes;
    }

    // Every member holds one element per held entry, "" where the entry
    // lacks the key: the template reads the members by position, so the i-th
    // elements must all be the i-th entry's.
    void sparse(const Step& step, json& part) {
        const std::vector<int32_t> indexes = heldListIndexes(step.path);
        part[step.name] = static_cast<uint64_t>(indexes.size());
        if (indexes.empty()) return;
        const std::string id = nodeId(step.path);
        const std::string prefix = prefixOf(step.path);
        std::vector<KeyValueMap> entries(indexes.size());
        std::set<std::string> keys;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            structAt(id, indexes[i], entries[i]);
            for (const auto& entry : entries[i]) keys.insert(entry.first);
        }
        for (const std::string& key : keys) {
            json list = json::array();
            for (std::size_t i = 0; i < indexes.size(); ++i) {
                const auto found = entries[i].find(key);
                list.push_back(found == entries[i].end() ? ""
                                                         : escaped(found->second, step.path, indexes[i], key));
            }
            part[prefix + key] = std::move(list);
        }
    }

    ConfigDatabase& db_;
    std::string device_;
    bool deviceKnown_ = false;
    int64_t device64_ = 0;
};

}  // namespace

void collectTemplateData(ConfigDatabase& db, const std::string& device, json& data) {
    Collector(db, device).run(data);
}
