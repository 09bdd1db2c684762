/*
 * Turns COM names into device paths and lists the ports that exist, reading the file system afresh
 * on each call and keeping no state. Both public functions put names through portNumber, where 0
 * means that the name is no port. The list is gathered in a map keyed by port number, links first
 * and sysfs ports second, so the order of the two scans decides which entry wins.
 */
#include "common/serial_port_map.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace {

// n of "COMn" (1 to 3 digits, n >= 1), else 0.
unsigned portNumber(const std::string& name) {
    // At most three digits keep n at 999 or below, so the sum cannot overflow. "COM12" gives 1 *
    // 10 + 2 = 12; "COM0" gives 0 and so reads as no port.
    if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) return 0;
    unsigned n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
    }
    return n;
}

std::vector<std::string> directoryNames(const std::string& dir) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, like one without entries. The names
    // include "." and "..", which the callers drop by their name checks.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A ttyS port has hardware when its sysfs "type" is not 0 (unknown).
bool hasHardware(const std::string& sysClassTty, const std::string& tty) {
    std::ifstream in(sysClassTty + "/" + tty + "/type");
    long type = 0;
    // A missing or unreadable type file fails the extraction and counts as no hardware.
    return static_cast<bool>(in >> type) && type != 0;
}

}  // namespace

std::string comPortDevicePath(const std::string& base, const std::string& portName) {
    unsigned n = portNumber(portName);
    if (n == 0) return {};
    std::string link = base + "/KVO/dev/" + portName;
    struct stat st{};
    // lstat looks at the link itself, so a link whose target is gone still counts.
    if (lstat(link.c_str(), &st) == 0) return link;
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::vector<std::pair<std::string, std::string>> serialPortList(const std::string& base,
                                                               const std::string& sysClassTty) {
    std::map<unsigned, std::pair<std::string, std::string>> ports;
    const std::string devDir = base + "/KVO/dev";
    for (const std::string& name : directoryNames(devDir)) {
        unsigned n = portNumber(name);
        if (n == 0) continue;
        std::string link = devDir + "/" + name;
        char target[4096];
        ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        // An entry that is not a symbolic link makes readlink fail and is skipped. Past this check
        // the path has at least one character, which path[0] below needs.
        if (len <= 0) continue;
        std::string path(target, static_cast<std::size_t>(len));
        if (path[0] != '/') path = devDir + "/" + path;
        ports[n] = {path, name};
    }
    for (const std::string& tty : directoryNames(sysClassTty)) {
        if (tty.size() < 5 || tty.size() > 7 || tty.compare(0, 4, "ttyS") != 0) continue;
        if (tty.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        unsigned k = 0;
        for (std::size_t i = 4; i < tty.size(); ++i) k = k * 10 + static_cast<unsigned>(tty[i] - '0');
        std::string name = "COM" + std::to_string(k + 1);
        // ttyS999 would become COM1000, which portNumber refuses with 0.
        unsigned number = portNumber(name);
        if (number == 0 || ports.count(number) || !hasHardware(sysClassTty, tty)) continue;
        ports[number] = {"/dev/" + tty, name};
    }
    std::vector<std::pair<std::string, std::string>> list;
    for (auto& [n, entry] : ports) list.push_back(entry);
    return list;
}
