// Database files for the image tests: the nodes the image reads, and value
// rows given as (node path, list index, key, value, transaction lock).
//
//     ImageFixture f;
//     f.config({{kDevices, 0, "deviceDil", "1"}, ...});   // KVO/cfg/ZelConfig.db
//     LoadedImage img = f.load();                        // errors in f.errors
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "configdb/testing/test_database.h"
#include "devicelink/paramimage/image_loader.h"

namespace paramimage::testing {

inline constexpr const char* kDevices = "/devices/deviceConfigurations";
inline constexpr const char* kChannels = "/devices/reportingChannels";
inline constexpr const char* kRelays = "/devices/functionRelays";
inline constexpr const char* kRelayCards = "/devices/relayCards";
inline constexpr const char* kButtons = "/devices/buttons";
inline constexpr const char* kInputs = "/devices/functionInputs";
inline constexpr const char* kButtonColors = "/devices/buttonColors";
inline constexpr const char* kLedColors = "/devices/ledColors";
inline constexpr const char* kWindows = "/devices/windowConfigurations";
inline constexpr const char* kAlarm = "/system/alarmSequence";
inline constexpr const char* kHorns = "/system/hornControl";
inline constexpr const char* kSerial = "/communication/serial";
inline constexpr const char* kModbus = "/protocols/modbus";

struct Row {
    std::string node;
    int index;
    std::string key;
    std::string value;
    int lock = 0;
};

// Every node the image reads, optionally without one of them.
std::string imageNodesSql(const std::string& without = "");
std::string rowsSql(const std::vector<Row>& rows);
// `stations` entries under deviceConfigurations (list indexes 0..n-1).
std::vector<Row> stations(int n);

class ImageFixture {
public:
    std::string base() const { return dir.path(); }
    std::string configPath() const { return dir.path() + "/KVO/cfg/ZelConfig.db"; }
    std::string defaultsPath() const { return dir.path() + "/KVO/cfg/ZelConfigDefaultValues.db"; }

    ImageFixture();
    void config(const std::vector<Row>& rows, const std::string& withoutNode = "");
    void defaults(const std::vector<Row>& rows);
    LoadedImage load(const DatabaseProfile& profile = kLinewardProfile);

    TempDirectory dir;
    std::string errors;  // the error stream of the last load
};

}  // namespace paramimage::testing
