// What the merge of one device file works with: the signal tables, the merge
// log, the device being merged and the capacities of all devices.
//
// Capacities come from each template's deviceTyp element while it is merged
// (inputs = (v AND 7) x 8, relays = ((v >> 8) AND 7) x 8). The devices are
// merged 3, 2, 1, 0, so device 0 — whose file carries the IEC objects of the
// whole annunciator — sees the capacities of the others; a device whose file
// was not merged keeps capacity 0.
#pragma once

#include <array>

#include "common/log_file.h"
#include "sheetconvert/signal_tables.h"

struct DeviceCapacity {
    int inputs = 0;
    int relays = 0;
};

struct MergeContext {
    const SignalTables& tables;
    LogFile& log;  // the merge log, read by no program
    std::array<DeviceCapacity, kDeviceCount> capacity{};
    int device = 0;
};
