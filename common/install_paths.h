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
