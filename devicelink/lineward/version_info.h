// Lineward's name and version: in the program file's ".version_info"
// section (read by Frontgate) and in KVO/tmp/Version_Lineward.txt.
#pragma once

#include <string>

constexpr const char* kProgramName = "Lineward";
constexpr const char* kProgramVersion = "v2.4.4";

// "Lineward Version: v2.4.4, build date: Mar  6 2025 14:27:14\n"
std::string versionLine();

// Written "w+"; a file that cannot be opened is skipped.
void writeVersionFile(const std::string& path);
