// Rebuilding the configuration database from the default-value database:
// emptying, default filling, the factory reset and the creation of a
// missing configuration database at start. These write committed rows
// directly; neither commit nor revert undoes them.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "configdb/config_database.h"
#include "configservice/reply.h"

inline constexpr const char* kDeviceTypesNode = "/devices/deviceConfigurations";
// A panel has stations 0 to 3; no device owns the list indexes beyond.
inline constexpr int64_t kLastDevice = 3;

// Every data item goes, in every state; the node definitions stay.
void empty(ConfigDatabase& configDb, nlohmann::json& reply);

// emptyDBComplete: the default-value database at its default path copied
// onto the configuration database at its default path (online backup, the
// file may be open elsewhere), the mode of the fixed appliance path set,
// both results ignored; then `empty` on `configDb`.
void emptyDBComplete(ConfigDatabase& configDb, nlohmann::json& reply);

void fillDBWithSystemDefaults(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, nlohmann::json& reply);
// Devices device .. device + count - 1, each in its own transaction; a count
// of 0 or less writes nothing. A device outside 0..kLastDevice, or a range
// reaching past it, is answered "invalid device number" on `out` with
// nothing written, and -1 returned; otherwise 0. Throws std::out_of_range,
// before anything is written, when a device's list-index range does not fit
// in 32 bits.
int fillDBWithDeviceDefaults(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, nlohmann::json& reply,
                             Reply& out, int32_t device, int32_t count);

// Empties and refills the configuration database for the devices present,
// renumbered 0..N-1, keeping each device's deviceType and extendedDeviceType:
// all in one transaction, so that a failure leaves the database as it was.
// More device types than devices 0..kLastDevice are answered "invalid device
// number" on `out` with nothing written, and -1 returned; otherwise 0.
int factoryReset(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb, const std::string& configDbPath,
                 nlohmann::json& reply, Reply& out);

// 0 when the configuration database exists (used as it is) or has been
// created from the default-value database with the system defaults; 1 when
// it cannot be created, and then no half-made file is left behind.
int ensureConfigDatabase(ConfigDatabase& defaultValueDb, ConfigDatabase& configDb,
                         const std::string& configDbPath, const std::string& defaultValueDbPath);
