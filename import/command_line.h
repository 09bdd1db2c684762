// Ingestra's command line: the options, their argument words, the parser and
// the usage text.
//
//   -i src dst file   kind 1    -e            kind 2    -c file     kind 3
//   -d file           kind 4    --commit      kind 5    --revert    kind 6
//   -f target         kind 7    -s dev xml xsd kind 8   -p flags    kind 9
//   -q src type json  kind 10   -r string     kind 11   -z archive  kind 12
//
// Names are compared exactly; an option whose argument words are not all
// there does not match, and a word that matches no option rejects the line.
// -p must convert as an unsigned 32-bit number with automatic base (0x hex,
// leading 0 octal, leading blanks, trailing characters ignored). -i takes
// "ALL", "SYSTEM" or a signed decimal number for each of source and
// destination; source ALL requires destination ALL, source SYSTEM requires
// SYSTEM. Nothing else is tested here.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

enum CommandKind : int32_t {
    kImportFile = 1,
    kEmpty = 2,
    kConfigDbOption = 3,
    kDefaultDbOption = 4,
    kCommit = 5,
    kRevert = 6,
    kFillDefaults = 7,
    kSchemaImport = 8,
    kPermissionOption = 9,
    kCheckUpload = 10,
    kImportProject = 11,
    kImportArchive = 12,
};

struct Command {
    int32_t kind = 0;
    std::vector<std::string> args;
};

// 0 when the whole line was read into `commands`, -1 when it is rejected.
int parseCommandLine(int argc, const char* const* argv, std::vector<Command>& commands);

// The -p value: none when it is not an unsigned 32-bit number.
std::optional<uint32_t> permissionFlags(const std::string& text);

void printUsage(std::ostream& out, const std::string& programName);
