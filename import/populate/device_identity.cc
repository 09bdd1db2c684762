// The identity of the imported file and device (configuration name, variant
// and schema version; device type, name and state) and the device options,
// whose keys come from the default-value database. None of them prints a
// "Start: " or timing line.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "common/conversions.h"
#include "import/config_reader.h"
#include "import/device_types.h"
#include "import/import_database.h"
#include "import/populate/element_table.h"
#include "import/populate_members.h"

using namespace populate;

namespace {

const std::string kConfigData = "/configData";
const std::string kDeviceConfigurations = "/devices/deviceConfigurations";
const std::string kAnnunciator = "/Config/AnnunciatorConfig/";

// Gives the path of a default, not its text; getTextByPath looks the value up there. The index
// stays 0 for slaves too: "deviceName" yields "/devices/deviceConfigurations[0].deviceName".
std::string deviceDefault(const std::string& key) { return target(kDeviceConfigurations, 0, key); }

std::string localTimestamp() {
    // localtime_r fills the caller's struct instead of a shared static one. tm_year counts from
    // 1900 and tm_mon from 0, hence the two additions below.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Schema version, name (a made-up one when the file has none) and variant.
void writeConfigData(ImportDatabase& db, ConfigReader& reader) {
    db.setValueByPath(target(kConfigData, 0, "importedFromSchemaVersion"),
                      reader.getTextByPath("/Config/SchemaVersion/",
                                           target(kConfigData, 0, "importedFromSchemaVersion")),
                      kStatePending);
    std::string name = reader.getTextByPath("/Config/configName/", "");
    if (name.empty()) name = "imported from " + db.xmlFile() + " on " + localTimestamp();
    db.setValueByPath(target(kConfigData, 0, "configName"), name, kStatePending);
    db.setValueByPath(target(kConfigData, 0, "configVariant"),
                      reader.getTextByPath("/Config/configVariant/", ""), kStatePending);
}

// A slave's type code loses the master bit; text that is no number stays.
std::string slaveDeviceType(const std::string& text) {
    // std::logic_error is the base of both invalid_argument and out_of_range, so a number too
    // large for the conversion also comes back unchanged.
    try {
        return std::to_string(toUInt32(text) & ~kMasterBit);
    } catch (const std::logic_error&) {
        std::cout << "populateConfig: Converting deviceType failed!\n";
        return text;
    }
}

// Turns a database key into an element name by raising its first letter: "relayMode" becomes
// "deviceOptionRelayMode". The cast is needed because toupper is undefined for a negative char; an
// empty key gives just "deviceOption".
std::string optionElement(const std::string& key) {
    std::string name = key;
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return "deviceOption" + name;
}

}  // namespace

// The two nodes are gated separately: without the right to the config data, the device's own
// values can still be imported. The config data describe the whole import, so only device 0 writes
// them.
void populateConfig(ImportDatabase& db, ConfigReader& reader, int device) {
    if (db.hasWriteAccess(kConfigData) && device == 0) {
        std::cout << "Populating config data\n";
        writeConfigData(db, reader);
    }
    if (!db.hasWriteAccess(kDeviceConfigurations)) return;
    std::cout << "Populating device configurations\n";
    // The element is spelled "deviceTyp", unlike the key, so it can't join the loop below, where
    // key and element name are the same.
    std::string type = reader.getTextByPath(kAnnunciator + "deviceTyp/", deviceDefault("deviceType"));
    if (device > 0) type = slaveDeviceType(type);
    db.setValueByPath(target(kDeviceConfigurations, device, "deviceType"), type, kStatePending);
    for (const char* key : {"extendedDeviceType", "deviceName", "deviceDil", "deviceStoreState"}) {
        const std::string value = reader.getTextByPath(kAnnunciator + key + "/", deviceDefault(key));
        db.setValueByPath(target(kDeviceConfigurations, device, key), value, kStatePending);
    }
}

// Unlike populateConfig, this makes no write-right test, reads the element "deviceType", and gets
// both type codes from convertDeviceType instead of reading the extended one from the file.
void populateConfigShort(ImportDatabase& db, ConfigReader& reader, int device) {
    std::cout << "Populating config - short version\n";
    if (device == 0) writeConfigData(db, reader);
    const std::string model =
        reader.getTextByPath(kAnnunciator + "deviceType/", deviceDefault("deviceType"));
    std::string type = "0", extended = "0";
    convertDeviceType(model, device, type, extended);
    db.setValueByPath(target(kDeviceConfigurations, device, "deviceType"), type, kStatePending);
    db.setValueByPath(target(kDeviceConfigurations, device, "extendedDeviceType"), extended,
                      kStatePending);
}

// The default map drives the import: an option in the file whose key the map lacks is not read,
// and an empty map writes nothing.
void populateDeviceOptions(ImportDatabase& db, ConfigReader& reader, int device) {
    const std::string node = "/devices/deviceOptions";
    if (!db.hasWriteAccess(node)) return;
    std::cout << "Populating device options\n";
    // The map is ordered by key, byte for byte.
    for (const auto& [key, defaultText] : defaultMap(db, node)) {
        // Takes the default as text, already at hand from the map, where getTextByPath would want
        // its path.
        const std::string value = reader.getTextOrDefault(
            kAnnunciator + "deviceOptions/" + optionElement(key) + "/", defaultText);
        db.setValueByPath(target(node, device, key), value, kStatePending);
    }
}
