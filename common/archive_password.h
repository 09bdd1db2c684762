// The password of packed project files, shared by the exporter (packing)
// and the importer (unpacking): the first line of the setting file
// KVO/cfg/archive.pwd, which the installation writes (mode 0600) with the
// same value on every installation. It goes to the archiver on its standard
// input only, never on a command line or into a log.
#pragma once

#include <string>

inline constexpr const char* kArchivePasswordFile = "KVO/cfg/archive.pwd";

// The first line of `path` without its line end (LF or CR LF). A file that
// cannot be read, or an empty first line, throws TextError, so that the
// archiver never falls back to asking on an inherited descriptor.
std::string archivePassword(const std::string& path = kArchivePasswordFile);
