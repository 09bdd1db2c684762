// The command lines by which Lineward and Frontgate run Emittra and Ingestra,
// built from the tools' own option names (tool_options.h) and the names of
// the installation's files (install_paths.h). Both run the tools with the
// base directory B as their working directory (tool runs: process.h).
//
// Lineward names every file absolutely:
//   archive export:  B/KVO/Emittra -c B/KVO/cfg/ZelConfig.db
//                    -d B/KVO/cfg/ZelConfigDefaultValues.db
//                    -t B/KVO/cfg/device_config_template.xml
//                    -z B/KVO/tmp/device_to_rvlp.7z
//   archive import:  B/KVO/Ingestra -c ... -d ... -z B/KVO/tmp/device_from_rvlp.7z -p 0x02
// Frontgate names the program and the upload absolutely, the rest relative
// to B:
//   upload check:    B/KVO/Ingestra -c KVO/cfg/ZelConfig.db -d KVO/cfg/ZelConfigDefaultValues.db
//                    -q <upload> pcf|ucf KVO/tmp/import.json
//   project import:  B/KVO/Ingestra -c ... -d ... -r <import string> -p <permissions>
//   project export:  B/KVO/Emittra -c ... -d ... -t KVO/cfg/device_config_template.xml
//                    -p KVO/tmp/KVOSystem.pcf
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/install_paths.h"

std::vector<std::string> archiveExportCommand(const InstallPaths& paths);
std::vector<std::string> archiveImportCommand(const InstallPaths& paths);

std::vector<std::string> uploadCheckCommand(const std::string& ingestra, const std::string& upload,
                                            std::string_view kind);
std::vector<std::string> projectImportCommand(const std::string& ingestra, std::string_view importString,
                                              uint32_t permissions);
std::vector<std::string> projectExportCommand(const std::string& emittra);
