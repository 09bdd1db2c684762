// The largest XML file the system reads back.
//
// An import refuses a larger file before parsing it, and an export refuses
// to write one, so that no export reports success for a file that no import
// takes. No real device file (about 115 KB) or system file (about 1 MB for
// four devices) comes near it. The environment variable
// INGESTRA_MAX_XML_BYTES (a decimal number of bytes) replaces the bound for
// both; only the import benchmark sets it.
#pragma once

#include <cstdint>

constexpr uint64_t kMaxXmlFileBytes = uint64_t{16} << 20;  // 16 MiB

// The bound in force: kMaxXmlFileBytes or INGESTRA_MAX_XML_BYTES.
uint64_t maxXmlFileBytes();
