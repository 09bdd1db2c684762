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
#include <cstdarg>
#include <cstdio>

#include "sheetconvert/signal_tables.h"

// The merge log: formatted lines, read by no program. A log that could not
// be opened swallows its lines.
class MergeLog {
public:
    explicit MergeLog(std::FILE* file) : file_(file) {}
    __attribute__((format(printf, 2, 3))) void print(const char* format, ...) {
        if (!file_) return;
        va_list arguments;
        va_start(arguments, format);
        std::vfprintf(file_, format, arguments);
        va_end(arguments);
    }

private:
    std::FILE* file_;
};

struct DeviceCapacity {
    int inputs = 0;
    int relays = 0;
};

struct MergeContext {
    const SignalTables& tables;
    MergeLog& log;
    std::array<DeviceCapacity, kDeviceCount> capacity{};
    int device = 0;
};
