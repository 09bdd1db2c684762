// ImportSummary: what a checked upload holds, as the one-line JSON text of
// KVO/tmp/import.json (no line break at its end):
//   {"version": "v4","system": 1,"cid": 1,"devices": [{"nr": 0, "deviceType":
//   33058, "extendedDeviceType": 0}, {"nr": "x", ...}]}
// Members are separated by "," without a blank, device items by ", "; each
// member is present only when set, so an empty summary reads "{}".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SummaryDevice {
    std::string nr;  // a decimal number, or "\"x\"" for a single-device upload
    uint32_t deviceType = 0;
    uint32_t extendedDeviceType = 0;
};

struct ImportSummary {
    std::string version;  // "v3", "v4" or "" (none)
    bool system = false;
    bool cid = false;
    std::vector<SummaryDevice> devices;

    std::string text() const;
};
