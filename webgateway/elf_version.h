// The version text a program file carries in its ELF section ".version_info":
// lines "key=value" ("FileDescription=Lineward\nFileVersion=v2.4.4\n").
// Only the headers and that one section are read, each bounded.
#pragma once

#include <optional>
#include <string>

inline constexpr const char* kVersionSection = ".version_info";

// The section's text; nullopt when the file is not a readable ELF file or has
// no such section.
std::optional<std::string> readVersionSection(const std::string& programFile);

// readVersionString: the value of `key`; "no data" when the section cannot be
// read, empty when the key is missing.
std::string readVersionString(const std::string& programFile, const std::string& key);
