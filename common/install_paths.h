// Absolute paths of the installation tree under its base directory B
// (B/KVO holds the programs, B/KVO/cfg the settings and databases, B/KVO/tmp
// the logs and working files).
#pragma once

#include <string>

struct InstallPaths {
    std::string base;

    std::string kvo(const std::string& name) const { return base + "/KVO/" + name; }
    std::string cfg(const std::string& name) const { return base + "/KVO/cfg/" + name; }
    std::string tmp(const std::string& name) const { return base + "/KVO/tmp/" + name; }
};

// The stem of device d's first-generation device file: "device" for the
// master (device 0), "device1" to "device3" for the others. The files add
// ".xml", the device archive's entries "_rvlp_new.xml".
inline std::string deviceFileStem(int device) {
    return device == 0 ? "device" : "device" + std::to_string(device);
}
