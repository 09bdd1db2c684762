// Device type codes: model name -> {device type, extended device type}, and
// the reads of both codes from a configuration file of either generation.
//
// Device type bits: 0-3 and 4-7 the first size of the model name / 8, 8-11
// the second size / 8, 0x1000 the NUV family, 0x8000 the master (device 0).
// NUV04/06/08 have fixed codes and carry their size in the extended type.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

inline constexpr uint32_t kMasterBit = 0x8000;

// Sets `type` and `extended` to decimal codes; the device number is tested in
// its low 16 bits only (0: master). An unknown name (compared exactly) throws
// TextError("Error: unknown device type could not be converted: " + name) and
// leaves both out texts as they were.
void convertDeviceType(const std::string& modelName, int device, std::string& type,
                       std::string& extended);

// {device type, extended device type} of a first-generation file
// (/Config/AnnunciatorConfig/deviceTyp and extendedDeviceType, default 0) and
// of a node-format file (the first deviceConfigurations struct holding each
// key), each converted as toUInt32 does. A value that does not convert (no
// number, beyond 32 bits) reads as 0 after the line "readDeviceTypeGen1: " /
// "readDeviceTypeGen2: " + "Converting deviceType failed!" (or
// extendedDeviceType) on standard output. Reader errors.
std::pair<uint32_t, uint32_t> readDeviceTypeGen1(const std::string& file);
std::pair<uint32_t, uint32_t> readDeviceTypeGen2(const std::string& file);
