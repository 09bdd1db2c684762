/*
 * Turns the argument vector into a list of Command values, one per option, and holds the usage
 * text. parseCommandLine looks each word up in kOptions, takes as many following words as the
 * table row says, and tests the values of -p and -i before it stores the command. A Command keeps
 * its arguments as text, so applySettings calls permissionFlags again to get the number. Nothing
 * is opened or run here, and no state is kept between calls.
 */
#include "import/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "common/conversions.h"
#include "common/tool_options.h"

namespace {

struct Option {
    const char* name;
    CommandKind kind;
    // How many words after the name belong to the option. IngestraRun::run indexes args up to this
    // number without testing the size, so a changed row needs its case there changed too.
    int argumentWords;
};

// In the order the parser tries them.
constexpr Option kOptions[] = {
    {ingestra_option::kImportFile, kImportFile, 3},
    {ingestra_option::kPermissions, kPermissionOption, 1},
    {ingestra_option::kEmpty, kEmpty, 0},
    {ingestra_option::kCommit, kCommit, 0},
    {ingestra_option::kRevert, kRevert, 0},
    {ingestra_option::kConfigDb, kConfigDbOption, 1},
    {ingestra_option::kDefaultDb, kDefaultDbOption, 1},
    {ingestra_option::kFillDefaults, kFillDefaults, 1},
    {ingestra_option::kSchemaImport, kSchemaImport, 3},
    {ingestra_option::kCheckUpload, kCheckUpload, 3},
    {ingestra_option::kImportProject, kImportProject, 1},
    {ingestra_option::kImportArchive, kImportArchive, 1},
};

bool isDeviceSelection(const std::string& text) {
    if (text == "ALL" || text == "SYSTEM") return true;
    try {
        // The value is dropped, only the failure counts: std::invalid_argument and
        // std::out_of_range are both std::logic_error.
        toInt32(text);
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
}

// The source decides: ALL to 3 is refused, while a number as source accepts any valid destination.
bool validImportPair(const std::string& source, const std::string& destination) {
    if (!isDeviceSelection(source) || !isDeviceSelection(destination)) return false;
    if (source == "ALL") return destination == "ALL";
    if (source == "SYSTEM") return destination == "SYSTEM";
    return true;
}

// One element is one printed line. The -d text is two literals with no comma between them, which
// join; a comma there would break the line in two.
const char* const kUsageLines[] = {
    "       -e : empty complete  database",
    "           device nr: 0 based (0 is master)",
    "       -i <ALL|SYSTEM|device nr from> <ALL|SYSTEM|device nr to> <import xml file> : ",
    "           import xml config file for specified device or system",
    "           'device nr from' is copied to 'device nr to' ",
    "           'SYSTEM' is copied to 'SYSTEM' and 'ALL' to 'ALL', one by one",
    "           (with Generation 1 XML files only 'device nr to' is evaluated)",
    "       -p <permissionFlag> Import user group permission flags (defaults to 1)",
    "       -f <SYSTEM|device nr to> : ",
    "           fills with default entries",
    "           to 'device nr to' ",
    "           or to 'SYSTEM' parameters",
    "       -c <sqlite config db> : path and name of config database (default: ./ZelConfig.db)",
    "       -d <sqlite default value db> : path and name of default value database (default: "
    "./ZelConfigDefaultValues.db)",
    "       --commit : commits the last import",
    "       --revert : reverts last import",
    "       -s <device nr to> <import xml file> <schema file>:",
    "           import xml config file, check against schema for specified device",
    "       -q <source file> <type pcf|ucf> <jsonOutputFile>: import packed parameters (pcf/ucf)",
    "       -r <import config string> execute import",
    "       -z <parameter 7z file>:",
    "           import packed parameters read from (DVQ) device",
};

}  // namespace

std::optional<uint32_t> permissionFlags(const std::string& text) {
    // As a 32-bit strtoul with base 0: blanks, a sign, the digits; a minus
    // sign wraps the value, more than 32 bits is an overflow.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const char* begin = text.c_str() + at;
    // strtoull would skip blanks and take a sign of its own, so without this test "+-5" and "- 5"
    // would pass. Empty text ends here too, at the terminating null.
    if (!std::isdigit(static_cast<unsigned char>(*begin))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 0);
    if (errno == ERANGE || value > 0xFFFFFFFFull) return std::nullopt;
    const auto flags = static_cast<uint32_t>(value);
    // Unsigned arithmetic wraps: "-1" has flags 1 and gives 0xFFFFFFFF.
    return negative ? static_cast<uint32_t>(0u - flags) : flags;
}

int parseCommandLine(int argc, const char* const* argv, std::vector<Command>& commands) {
    if (argc < 2) return -1;
    int i = 1;
    while (i < argc) {
        const std::string word = argv[i];
        const Option* match = nullptr;
        for (const Option& option : kOptions)
            if (word == option.name && i + option.argumentWords < argc) {
                match = &option;
                break;
            }
        // Missing arguments end here as well: for "-i 0 1" argc is 4, and 1 + 3 < 4 is false.
        if (!match) return -1;
        Command command{match->kind, {}};
        // Taken as they stand, even when they look like options: "-c -e" makes "-e" the path.
        for (int k = 1; k <= match->argumentWords; ++k) command.args.emplace_back(argv[i + k]);
        if (match->kind == kPermissionOption && !permissionFlags(command.args[0])) return -1;
        if (match->kind == kImportFile && !validImportPair(command.args[0], command.args[1]))
            return -1;
        // Commands stored before a later word is rejected stay in the vector, so the result must
        // be tested before they are used.
        commands.push_back(std::move(command));
        i += 1 + match->argumentWords;
    }
    return 0;
}

void printUsage(std::ostream& out, const std::string& programName) {
    out << programName << ", v1.02.01\n";
    out << "Usage: " << programName << " option [files and arguments]\n";
    for (const char* line : kUsageLines) out << line << "\n";
}
