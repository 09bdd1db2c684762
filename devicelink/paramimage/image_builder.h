// Fills a cleared ParameterImage from an EntrySource.
//
// Station i (0 to stationCount - 1) is built from device i's entries
// (list index entriesPerStation * i + e); stationCount is the number of list
// indexes under "/devices/deviceConfigurations", at most 4 (further ones are
// reported on the error stream and not built). Every field of every node is
// written; words 32-34 and 552 go into all four blocks, the system words of
// stations into the built blocks, serial and Modbus into block 0.
//
// With `usingDefaultValues` the nodes so marked (entryZeroInDefaults) read
// list index 0 once and use it for every entry of every station.
//
// Conversion failures of single values become 0 with a line on `err`; a
// failing read throws (the image is then incomplete and must not be used).
#pragma once

#include <ostream>

#include "devicelink/paramimage/entry_source.h"
#include "devicelink/paramimage/image_layout.h"

namespace paramimage {

struct BuiltImage {
    ParameterImage image;
    int stationCount = 0;     // stations built, 0 to 4
    int configuredCount = 0;  // list indexes found (may exceed 4)
};

BuiltImage buildImageFrom(EntrySource& source, bool usingDefaultValues, std::ostream& err);

}  // namespace paramimage
