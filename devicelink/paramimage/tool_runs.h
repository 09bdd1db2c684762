// The two tool runs of the archive transfer, through the process runner:
// an argument vector (never a shell), the base directory B as the child's
// working directory, standard input /dev/null, standard output appended to
// the tool's log in B/KVO/tmp. Each returns when the tool has ended.
//
//   exporter: B/KVO/Emittra -c B/KVO/cfg/ZelConfig.db
//             -d B/KVO/cfg/ZelConfigDefaultValues.db
//             -t B/KVO/cfg/device_config_template.xml
//             -z B/KVO/tmp/device_to_rvlp.7z           >> exportZip.log
//   importer: B/KVO/Ingestra -c ... -d ... -z B/KVO/tmp/device_from_rvlp.7z
//             -p 0x02                                  >> importZip.log
#pragma once

#include <string>

#include "common/install_paths.h"
#include "common/process.h"
#include "devicelink/protocol/link_log.h"

namespace paramimage {

// The device archive on its way to the module, and the one read back from it.
inline std::string archiveToModule(const InstallPaths& paths) { return paths.tmp("device_to_rvlp.7z"); }
inline std::string archiveFromModule(const InstallPaths& paths) { return paths.tmp("device_from_rvlp.7z"); }

ProcessSpec exporterSpec(const InstallPaths& paths);
ProcessSpec importerSpec(const InstallPaths& paths);

// Deletes the previous device_to_rvlp.7z first, so a failed export can never
// send a stale archive; a tool that cannot start or ends with a status other
// than 0 is logged (always). Both return the tool's exit code (-1 when it
// could not start or died by a signal).
int runExporter(const InstallPaths& paths, LinkLog& log);
int runImporter(const InstallPaths& paths, LinkLog& log);

}  // namespace paramimage
