/*
 * Builds the argument vectors for running the two tools, with the program as element 0.
 * emittraWith and ingestraWith lay down the start that a tool's commands share, and followedBy
 * appends the words of the single task. The archive commands resolve their file names through
 * InstallPaths; the other three take the program as given and pass the file constants unchanged,
 * so those names depend on the tool's working directory.
 */
#include "common/tool_command_lines.h"

#include <initializer_list>

#include "common/tool_options.h"

namespace {

// The importing user group of an archive read back from the module.
constexpr char kArchiveImportGroup[] = "0x02";

// Both tools take the databases first; Emittra the template after them.
std::vector<std::string> emittraWith(std::string program, std::string configDb, std::string defaultDb,
                                     std::string deviceTemplate) {
    using namespace emittra_option;
    // The using directive stays inside the function: both option namespaces declare kConfigDb and
    // kDefaultDb, and directives for both in one scope would make these names ambiguous.
    return {std::move(program), kConfigDb, std::move(configDb), kDefaultDb, std::move(defaultDb),
            kTemplate, std::move(deviceTemplate)};
}

std::vector<std::string> ingestraWith(std::string program, std::string configDb, std::string defaultDb) {
    using namespace ingestra_option;
    return {std::move(program), kConfigDb, std::move(configDb), kDefaultDb, std::move(defaultDb)};
}

std::vector<std::string> followedBy(std::vector<std::string> argv, std::initializer_list<std::string> words) {
    argv.insert(argv.end(), words);
    return argv;
}

}  // namespace

std::vector<std::string> archiveExportCommand(const InstallPaths& paths) {
    return followedBy(emittraWith(paths.absolute(kEmittraProgram), paths.absolute(kConfigDbFile),
                                  paths.absolute(kDefaultValueDbFile), paths.absolute(kDeviceTemplateFile)),
                      {emittra_option::kArchive, paths.absolute(kArchiveToModuleFile)});
}

// Here -p carries the user group, whereas for the other tool, in projectExportCommand, it names
// the project file.
std::vector<std::string> archiveImportCommand(const InstallPaths& paths) {
    return followedBy(ingestraWith(paths.absolute(kIngestraProgram), paths.absolute(kConfigDbFile),
                                   paths.absolute(kDefaultValueDbFile)),
                      {ingestra_option::kImportArchive, paths.absolute(kArchiveFromModuleFile),
                       ingestra_option::kPermissions, kArchiveImportGroup});
}

std::vector<std::string> uploadCheckCommand(const std::string& ingestra, const std::string& upload,
                                            std::string_view kind) {
    // The three words after the option are told apart by position alone, so their order must stay.
    // The kind is passed on unchecked.
    return followedBy(ingestraWith(ingestra, kConfigDbFile, kDefaultValueDbFile),
                      {ingestra_option::kCheckUpload, upload, std::string(kind), kImportSummaryFile});
}

// The permissions go out in decimal, 2 as "2", unlike the hexadecimal text of the archive import.
std::vector<std::string> projectImportCommand(const std::string& ingestra, std::string_view importString,
                                              uint32_t permissions) {
    return followedBy(ingestraWith(ingestra, kConfigDbFile, kDefaultValueDbFile),
                      {ingestra_option::kImportProject, std::string(importString), ingestra_option::kPermissions,
                       std::to_string(permissions)});
}

std::vector<std::string> projectExportCommand(const std::string& emittra) {
    return followedBy(emittraWith(emittra, kConfigDbFile, kDefaultValueDbFile, kDeviceTemplateFile),
                      {emittra_option::kProject, kProjectExportFile});
}
