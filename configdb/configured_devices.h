// Which devices are configured: the one rule that Emittra's exports (the
// device files of a project and of the device archive) and Lineward's
// parameter write (whose image must not carry a station the device archive
// has no file of) both ask.
//
// Device d (0 to 3) is configured when its committed value
// "/devices/deviceConfigurations[d].deviceType" exists and is not "0".
// Devices count from 0 upwards and the first one that is not configured ends
// the list: devices after it are not configured, whatever their type.
//
// Reads committed values of the open database (inside the caller's
// transaction, when one is open); failures are the database layer's.
#pragma once

#include <vector>

#include "configdb/config_database.h"

inline constexpr int kMaxConfiguredDevices = 4;

// The configured devices in ascending order: 0, 1, ... up to the first gap.
std::vector<int> configuredDevices(ConfigDatabase& db);
