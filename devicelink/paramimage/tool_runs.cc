/*
 * Runs the export and import tools and waits for their end. A spec joins the tool's command line,
 * the base directory and the tool's log file; both runs then pass through one helper, which copies
 * a failure text to the link log and hands the result back.
 */
#include "devicelink/paramimage/tool_runs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/tool_command_lines.h"

namespace paramimage {
namespace {

ToolRun runLogged(const ProcessSpec& launch, LinkLog& log) {
    ToolRun run = runTool(launch);
    if (!run.failure.empty()) log.line(kLogAlways, "%s\r\n", run.failure.c_str());
    return run;
}

}  // namespace

ProcessSpec exporterSpec(const InstallPaths& paths) {
    return toolSpec(archiveExportCommand(paths), paths.base, paths.tmp("exportZip.log"));
}

ProcessSpec importerSpec(const InstallPaths& paths) {
    return toolSpec(archiveImportCommand(paths), paths.base, paths.tmp("importZip.log"));
}

ToolRun runExporter(const InstallPaths& paths, LinkLog& log) {
    const std::string archive = archiveToModule(paths);
    // ENOENT only means that no earlier archive existed. After another error the export still
    // runs.
    if (::unlink(archive.c_str()) != 0 && errno != ENOENT)
        log.line(kLogAlways, "%s: could not delete: %s\r\n", archive.c_str(), std::strerror(errno));
    return runLogged(exporterSpec(paths), log);
}

ToolRun runImporter(const InstallPaths& paths, LinkLog& log) {
    return runLogged(importerSpec(paths), log);
}

}  // namespace paramimage
