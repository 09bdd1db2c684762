// The fields of a StationBlock, as tables: one row per field, one routine
// (image_builder.cc) that walks them.
//
// A row of a per-station node names a key of the node's list entry, its
// conversion, and where entry e of the station puts the result: the bits
// `at`, moved on by `stride` bits per entry from `firstEntry` (entries
// outside firstEntry..lastEntry have no bits in that row). A bit array over
// the 48 channels is a stride of 1 (channel ch is bit ch mod 16 of word
// W + ch div 16); one word per entry a stride of 16; one byte a stride of 8.
#pragma once

#include <cstdint>
#include <span>

#include "devicelink/paramimage/image_layout.h"
#include "devicelink/paramimage/value_conversions.h"

namespace paramimage {

struct Field {
    const char* key;
    Conversion conv;
    BlockBits at;
    uint32_t stride;
    uint8_t firstEntry = 0;
    uint8_t lastEntry = 255;
};

struct StationNode {
    const char* path;
    int entriesPerStation;
    // Read from the default-value database, list index 0 of the node stands
    // for every entry of every station.
    bool entryZeroInDefaults;
    std::span<const Field> fields;
};

// Per-station nodes in the order they are read; the system entries are read
// after the first `kNodesBeforeSystemEntries` of them.
std::span<const StationNode> stationNodes();
inline constexpr std::size_t kNodesBeforeSystemEntries = 2;

// The system entries read once per build.
enum class Blocks : uint8_t {
    All,    // every one of the four blocks, built or not
    Built,  // the blocks of the stations built
};

struct SystemField {
    const char* key;
    Conversion conv;
    BlockBits at;
    Blocks blocks;
};

struct SystemEntry {
    const char* nodePath;
    int listIndex;
    std::span<const SystemField> fields;
};

std::span<const SystemEntry> systemEntries();

// Serial interfaces and Modbus, written into station 0's block only; their
// rules keep bits unchanged for some values, so they are code, not rows.
inline constexpr const char* kSerialNode = "/communication/serial";  // list indexes 0, 1
inline constexpr const char* kModbusNode = "/protocols/modbus";      // list index 0
inline constexpr uint32_t kImageSerialId = 5;  // the interface the module takes

inline constexpr const char* kDeviceConfigurations = "/devices/deviceConfigurations";

}  // namespace paramimage
