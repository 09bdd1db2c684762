// The two tool runs of the archive transfer (command lines:
// common/tool_command_lines.h), with the base directory B as the child's
// working directory, standard input /dev/null and standard output appended
// to the tool's log in B/KVO/tmp (exportZip.log, importZip.log). Each returns
// when the tool has ended.
#pragma once

#include <string>

#include "common/install_paths.h"
#include "common/process.h"
#include "devicelink/protocol/link_log.h"

namespace paramimage {

// The device archive on its way to the module, and the one read back from it.
inline std::string archiveToModule(const InstallPaths& paths) { return paths.absolute(kArchiveToModuleFile); }
inline std::string archiveFromModule(const InstallPaths& paths) { return paths.absolute(kArchiveFromModuleFile); }

ProcessSpec exporterSpec(const InstallPaths& paths);
ProcessSpec importerSpec(const InstallPaths& paths);

// Deletes the previous device_to_rvlp.7z first, so a failed export can never
// send a stale archive; a tool that cannot start or ends with a status other
// than 0 is logged (always). Both return the run: status 0 is success, else
// `failure` names how it failed.
ToolRun runExporter(const InstallPaths& paths, LinkLog& log);
ToolRun runImporter(const InstallPaths& paths, LinkLog& log);

}  // namespace paramimage
