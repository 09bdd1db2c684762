// Emittra's command line: the options, their order and the usage text.
//
// Settings (-c, -d, -t) take effect before the first action, wherever they
// stand, the last occurrence winning; the actions (-w, -x, -p, -z) then run
// in command-line order. Option names are exact and case-sensitive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/install_paths.h"

inline constexpr const char* kEmittraName = "Emittra";
inline constexpr const char* kEmittraVersion = "v1.02.00";

// The kinds of option, numbered as the callers and logs know them.
enum ExportMode : int32_t {
    kModeWriteDevice = 1,  // -w device file
    kModeConfigDb = 2,     // -c file
    kModeDefaultDb = 3,    // -d file
    kModeTemplate = 4,     // -t file
    kModeNodeFormat = 5,   // -x ALL|SYSTEM|device file
    kModeProject = 6,      // -p project file
    kModeArchive = 7,      // -z archive file
};

struct ExportOption {
    int32_t mode = 0;
    std::vector<std::string> args;  // two for -w and -x, one for the others
};

// Paths relative to the working directory unless given absolute.
struct ExportSettings {
    std::string configDbPath = kConfigDbFile;
    // Accepted and kept; no action opens the default-value database.
    std::string defaultValueDbPath = kDefaultValueDbFile;
    std::string templatePath = kDeviceTemplateFile;
};

// 0 when every word after the program name was read into `options` (in
// command-line order), -1 when the command line must be rejected: no
// option at all, an unknown word, missing arguments, a -x selection that is
// not "ALL", "SYSTEM" or a number, a -w device that is not a number.
int parseExportOptions(int argc, const char* const* argv, std::vector<ExportOption>& options);

// A text that a decimal text-to-integer conversion accepts: leading blanks
// and sign, at least one digit, any rest ignored, within 32 bits.
bool isDeviceNumberText(const std::string& text);

// The settings after every -c, -d and -t of the list.
ExportSettings applySettings(const std::vector<ExportOption>& options);

void printExportUsage(std::FILE* out, const char* programName);
