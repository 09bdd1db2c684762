#include "export/template_data.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <vector>

#include "common/conversions.h"
#include "common/invariant.h"
#include "common/text_error.h"
#include "configdb/list_rule.h"
#include "configdb/node_path.h"
#include "export/node_selection.h"
#include "export/progress.h"
#include "export/xml_escape.h"

using nlohmann::json;

namespace {

enum class Kind {
    Single,          // member `name` = value at `path`
    WatchdogSplit,   // watchdog_device and watchdog_channel from `path`
    Text,            // struct [0] of a single-entry node
    DeviceText,      // struct [d]
    DeviceList,      // structsPerDevice of `node` structs from d * n
    SystemList,      // `count` structs from 0
    SystemListArraySize,  // arraySize of `node` structs from 0; rows beyond named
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
    {Kind::SystemList, "ethernetInterfaces_", "/communication/ethernetInterfaces", "", 2},
    {Kind::Text, "ethernetServices_", "/communication/ethernetServices"},
    {Kind::SystemList, "serial_", "/communication/serial", "", 2},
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
    {Kind::SystemList, "hornControl_", "/system/hornControl", "", 2},
    {Kind::DeviceList, "functionRelays_", "/devices/functionRelays", "functionRelays"},
    {Kind::DeviceList, "buttons_", "/devices/buttons", "buttons"},
    {Kind::DeviceList, "functionInputs_", "/devices/functionInputs", "functionInputs"},
    {Kind::DeviceList, "relayCards_", "/devices/relayCards", "relayCards"},
    {Kind::DeviceList, "analogInputs_", "/devices/analogInputs", "analogInputs"},
    {Kind::DeviceList, "ledColors_", "/devices/ledColors", "ledColors"},
    {Kind::DeviceList, "buttonColors_", "/devices/buttonColors", "buttonColors"},
    {Kind::DeviceList, "windowConfigurations_", "/devices/windowConfigurations", "windowConfigurations"},
    {Kind::SystemListArraySize, "logicFormulas_", "/system/logicFormulas", "logicFormulas"},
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

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A member the object derives from a mask (buttons_acknowledge1), not a key.
bool isMaskTarget(const std::string& name) {
    static const std::set<std::string> targets = [] {
        std::set<std::string> names;
        for (const MaskSplit& split : kMasks)
            for (int bit = 1; bit <= split.bits; ++bit) names.insert(split.target + std::to_string(bit));
        return names;
    }();
    return targets.count(name) != 0;
}

// How a list family lays out its entries. Element k of every member is the
// entry at the k-th list index given, whatever the other entries hold:
//   ByIndex  the indexes of a fixed range; an entry without rows, or
//            without a key the device file reads, fails the object
//   Sparse   the entries the node holds; a key an entry lacks is ""
enum class Layout { ByIndex, Sparse };

// "list index I of PATH is missing: ..." and "... lacks the key K: ...",
// with the range of list indexes the device file reads.
std::string rangeText(int64_t first, int64_t last) {
    if (first == last) return "at list index " + std::to_string(first);
    return "at each list index " + std::to_string(first) + "-" + std::to_string(last);
}

[[noreturn]] void throwMissing(const std::string& path, int64_t index, const std::string& key,
                               bool entryMissing, int64_t first, int64_t last) {
    std::string text = "list index " + std::to_string(index) + " of " + path;
    if (!entryMissing)
        text += " lacks the key " + key + ": the device file reads it ";
    else if (!key.empty())
        text += " is missing: the device file reads the key " + key + " ";
    else
        text += " is missing: the device file reads it ";
    throw TextError(text + rangeText(first, last));
}

class Collector {
public:
    Collector(ConfigDatabase& db, const std::string& device, const TemplateNames& templateNames)
        : db_(db), device_(device), templateNames_(templateNames) {}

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
        case Kind::Single: {
            const NodePathParts where = cutNodePath(step.path);
            part[step.name] = escaped(singleValue(where), where.node.c_str(), 0, where.key);
            break;
        }
        case Kind::WatchdogSplit:
            watchdogSplit(step, part);
            break;
        case Kind::Text:
            text(step, part);
            break;
        case Kind::DeviceText: {
            const std::string structPath = std::string(step.path) + "[" + device_ + "]";
            KeyValueMap map;
            db_.getKeyValuesByPath(structPath, map);
            for (const auto& [key, value] : map)
                part[step.name + key] =
                    escapeStoredValue(value, [&] { return structPath + "." + key; }, kQuotes);
            break;
        }
        case Kind::DeviceList: {
            const int64_t n = sizeOf(db_.structsPerDeviceByName(), step.node);
            layOut(step, step.name, range(deviceNumber() * n, n), Layout::ByIndex, part);
            masks(step.name, n, part);
            break;
        }
        case Kind::SystemList:
            layOut(step, step.name, range(0, step.count), Layout::ByIndex, part);
            break;
        case Kind::SystemListArraySize:
            heldListIndexes(step.path);  // names the rows beyond the node's arraySize
            layOut(step, step.name, range(0, sizeOf(db_.arraySizeByName(), step.node)), Layout::ByIndex, part);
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

    static std::vector<int64_t> range(int64_t from, int64_t n) {
        std::vector<int64_t> indexes;
        for (int64_t i = 0; i < n; ++i) indexes.push_back(from + i);
        return indexes;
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

    // The keys of a family that the device file reads, with where: those
    // whose members the template reads, and the masks the object splits
    // at every element.
    std::map<std::string, const template_engine::NameReads*> keysRead(const std::string& prefix) const {
        static const template_engine::NameReads kEveryElement{true, {}};
        std::map<std::string, const template_engine::NameReads*> keys;
        for (const MaskSplit& split : kMasks)
            if (prefix == split.prefix) keys[std::string(split.mask).substr(prefix.size())] = &kEveryElement;
        for (auto name = templateNames_.lower_bound(prefix);
             name != templateNames_.end() && startsWith(name->first, prefix); ++name)
            if (!isMaskTarget(name->first)) keys.emplace(name->first.substr(prefix.size()), &name->second);
        return keys;
    }

    // Entry 0 of a single-entry node, read once per node: without it, or
    // without the key, the device file would carry nothing for the value.
    const KeyValueMap& entryZero(const std::string& path) {
        const auto cached = entryZero_.find(path);
        if (cached != entryZero_.end()) return cached->second;
        KeyValueMap& entry = entryZero_[path];
        structAt(nodeId(path), 0, entry);
        if (const std::optional<StructNodeInfo> node = findStructNode(db_, path))
            requireEntryZero(*node, !entry.empty());
        return entry;
    }

    const std::string& singleValue(const NodePathParts& where) {
        const KeyValueMap& entry = entryZero(where.node);
        const auto found = entry.find(where.key);
        if (found == entry.end()) throwMissing(where.node, 0, where.key, entry.empty(), 0, 0);
        return found->second;
    }

    void text(const Step& step, json& part) {
        const KeyValueMap& entry = entryZero(step.path);
        for (const auto& read : keysRead(step.name))
            if (!entry.count(read.first)) throwMissing(step.path, 0, read.first, entry.empty(), 0, 0);
        for (const auto& [key, value] : entry) part[step.name + key] = escaped(value, step.path, 0, key);
    }

    // The one layout of every list family: member prefix + key holds one
    // element per list index of `indexes`, the entry's own value. Members
    // are named by the keys of the entries (ByIndex: and of list index 0,
    // so that an empty range still names them).
    void layOut(const Step& step, const std::string& prefix, const std::vector<int64_t>& indexes,
                Layout layout, json& part) {
        const std::string id = nodeId(step.path);
        std::vector<KeyValueMap> entries(indexes.size());
        std::set<std::string> keys;
        if (layout == Layout::ByIndex) {
            KeyValueMap first;
            structAt(id, 0, first);
            addKeys(first, keys);
        }
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            structAt(id, indexes[i], entries[i]);
            addKeys(entries[i], keys);
        }
        if (layout == Layout::ByIndex) requireEntries(step.path, prefix, indexes, entries);
        // Keys and entries are both in key order: each entry is walked once.
        std::vector<KeyValueMap::const_iterator> next;
        for (const KeyValueMap& entry : entries) next.push_back(entry.begin());
        for (const std::string& key : keys) {
            json list = json::array();
            for (std::size_t i = 0; i < indexes.size(); ++i) {
                auto& at = next[i];
                if (at == entries[i].end() || at->first != key) {
                    list.push_back("");
                    continue;
                }
                list.push_back(escaped(at->second, step.path, indexes[i], key));
                ++at;
            }
            part[prefix + key] = std::move(list);
        }
    }

    // The keys of an entry added to a set of keys; both are in key order.
    static void addKeys(const KeyValueMap& entry, std::set<std::string>& keys) {
        auto hint = keys.begin();
        for (const auto& pair : entry) hint = std::next(keys.insert(hint, pair.first));
    }

    // The first entry of the range without rows, or without a key the
    // device file reads at its element, fails the object.
    void requireEntries(const char* path, const std::string& prefix, const std::vector<int64_t>& indexes,
                        const std::vector<KeyValueMap>& entries) const {
        if (indexes.empty()) return;
        const auto read = keysRead(prefix);
        const int64_t first = indexes.front(), last = indexes.back();
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            if (entries[k].empty())
                throwMissing(path, indexes[k], read.empty() ? "" : read.begin()->first, true, first, last);
            for (const auto& [key, where] : read)
                if (where->readsElement(static_cast<int64_t>(k)) && !entries[k].count(key))
                    throwMissing(path, indexes[k], key, false, first, last);
        }
    }

    static void appendTo(json& part, const std::string& name, std::string value) {
        json& member = part[name];
        if (!member.is_array()) member = json::array();
        member.push_back(std::move(value));
    }

    // n splits of each mask of the family; the layout has made every mask
    // list n long.
    void masks(const std::string& prefix, int64_t n, json& part) {
        for (const MaskSplit& split : kMasks) {
            if (prefix != split.prefix) continue;
            const auto found = part.find(split.mask);
            INVARIANT(found != part.end() || n == 0);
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
        const uint32_t channel =
            static_cast<uint32_t>(number(singleValue(cutNodePath(step.path)), "watchdog channel"));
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

    // The IEC objects: one element per entry the node holds, in order.
    void sparse(const Step& step, json& part) {
        const std::vector<int32_t> held = heldListIndexes(step.path);
        part[step.name] = static_cast<uint64_t>(held.size());
        if (held.empty()) return;
        layOut(step, prefixOf(step.path), std::vector<int64_t>(held.begin(), held.end()), Layout::Sparse, part);
    }

    ConfigDatabase& db_;
    std::string device_;
    const TemplateNames& templateNames_;
    bool deviceKnown_ = false;
    int64_t device64_ = 0;
    std::map<std::string, KeyValueMap> entryZero_;
};

}  // namespace

void collectTemplateData(ConfigDatabase& db, const std::string& device, const TemplateNames& templateNames,
                         json& data) {
    Collector(db, device, templateNames).run(data);
}
