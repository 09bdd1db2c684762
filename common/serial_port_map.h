// The serial port map that Lineward and Frontgate share.
//
// A port name "COMn" (n = 1..999) maps to B/KVO/dev/COMn when that link
// exists, else to /dev/ttyS(n-1). The list shows the COMn links and the
// /dev/ttyS* ports that have hardware (read from sysfs; no port is opened).
#pragma once

#include <string>
#include <utility>
#include <vector>

// The device path of `portName` under the base directory `base`; empty when
// the name is not "COM" followed by 1 to 3 digits giving 1 or more.
std::string comPortDevicePath(const std::string& base, const std::string& portName);

// Pairs {device path, "COMn"}, ordered by n. A link's device path is its
// target (made absolute against B/KVO/dev); a link hides the ttyS port of the
// same number. `sysClassTty` is where the tty class lives in sysfs.
std::vector<std::pair<std::string, std::string>> serialPortList(
    const std::string& base, const std::string& sysClassTty = "/sys/class/tty");
