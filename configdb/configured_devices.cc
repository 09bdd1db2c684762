/*
 * Reads one committed value per device index; the default "0" makes a missing row end the scan
 * like a stored "0".
 */
#include "configdb/configured_devices.h"

#include <string>

std::vector<int> configuredDevices(ConfigDatabase& db) {
    std::vector<int> devices;
    for (int d = 0; d < kMaxConfiguredDevices; ++d) {
        const std::string type =
            db.getValueByPath("/devices/deviceConfigurations[" + std::to_string(d) + "].deviceType", "0");
        if (type == "0") break;
        devices.push_back(d);
    }
    return devices;
}
