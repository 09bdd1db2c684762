/*
 * Reads the command line with a table in which each entry gives a word, its mode and the number of
 * arguments that follow. The parser walks argv by those counts and only collects options; no file
 * named there is opened here. applySettings then goes through the collected list for the paths, so
 * it needs the complete list before an action uses them.
 */
#include "export/export_options.h"

#include <stdexcept>

#include "common/conversions.h"
#include "common/tool_options.h"

namespace {

// argumentCount drives both the bounds check and the step to the next option, so a wrong count in
// the table would shift the reading of everything after it.
struct OptionSpec {
    const char* name;
    int32_t mode;
    int argumentCount;
};

// Compared in this order.
const OptionSpec kOptions[] = {
    {emittra_option::kWriteDevice, kModeWriteDevice, 2},
    {emittra_option::kNodeFormat, kModeNodeFormat, 2},
    {emittra_option::kConfigDb, kModeConfigDb, 1},
    {emittra_option::kDefaultDb, kModeDefaultDb, 1},
    {emittra_option::kTemplate, kModeTemplate, 1},
    {emittra_option::kProject, kModeProject, 1},
    {emittra_option::kArchive, kModeArchive, 1},
};

// Neighbouring literals without a comma between them form one printed line. The default file names
// are plain text here, apart from the constants in ExportSettings, so a changed default must be
// changed in both places.
const char* const kUsageLines[] = {
    "       -w <device nr> <out xml file>  : write xml config file for specified device",
    "       -x <ALL|SYSTEM|device nr> <out xml file>  : export xml config file for specified "
    "device or system",
    "       -c <sqlite config db> : path and name of config database (default: ./ZelConfig.db)",
    "       -d <sqlite default value db> : path and name of default value database (default: "
    "./ZelConfigDefaultValues.db)",
    "       -t <template file for xml write> : path and name of template file (default: "
    "./device_config_template.xml)",
    "       -p <out parameter pcf> : export packed parameters",
    "       -z <out parameter 7z file> : export packed parameters to write to (DVQ) device",
};

// Call this only once the arguments are filled in, since args[0] is read directly. Only the form
// of a device number is checked: 7 passes here and is refused by requireDeviceIndex when the
// action runs.
bool argumentsAcceptable(const OptionSpec& option, const std::vector<std::string>& args) {
    if (option.mode == kModeNodeFormat)
        return args[0] == "ALL" || args[0] == "SYSTEM" || isDeviceNumberText(args[0]);
    if (option.mode == kModeWriteDevice) return isDeviceNumberText(args[0]);
    return true;
}

}  // namespace

// Uses toInt32 itself as the test and drops the number, so a text that passes here also converts
// later.
bool isDeviceNumberText(const std::string& text) {
    try {
        toInt32(text);
        return true;
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return false;
}

// After a -1 the list may already hold the options read before the bad word, so the caller must
// not act on it.
int parseExportOptions(int argc, const char* const* argv, std::vector<ExportOption>& options) {
    if (argc < 2) return -1;
    int i = 1;
    while (i < argc) {
        const std::string word = argv[i];
        const OptionSpec* known = nullptr;
        for (const auto& candidate : kOptions)
            if (word == candidate.name) known = &candidate;
        // With -w at index 1 and argc 4, 1 + 2 >= 4 is false and both arguments exist; with argc 3
        // the command line is rejected. This check keeps argv[i + a] below within the array.
        if (!known || i + known->argumentCount >= argc) return -1;
        ExportOption option;
        option.mode = known->mode;
        for (int a = 1; a <= known->argumentCount; ++a) option.args.emplace_back(argv[i + a]);
        if (!argumentsAcceptable(*known, option.args)) return -1;
        options.push_back(std::move(option));
        // Steps over the word and its arguments, so an argument that looks like an option, as in
        // "-c -x", is taken as a file name.
        i += known->argumentCount + 1;
    }
    return 0;
}

ExportSettings applySettings(const std::vector<ExportOption>& options) {
    ExportSettings settings;
    for (const auto& option : options) {
        switch (option.mode) {
        case kModeConfigDb: settings.configDbPath = option.args[0]; break;
        case kModeDefaultDb: settings.defaultValueDbPath = option.args[0]; break;
        case kModeTemplate: settings.templatePath = option.args[0]; break;
        default: break;
        }
    }
    return settings;
}

void printExportUsage(std::FILE* out, const char* programName) {
    std::fprintf(out, "%s, %s\n", programName, kEmittraVersion);
    std::fprintf(out, "Usage: %s option [files and arguments]\n", programName);
    for (const char* line : kUsageLines) std::fprintf(out, "%s\n", line);
}
