#include "devicelink/paramimage/tool_runs.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace paramimage {
namespace {

ProcessSpec toolSpec(const InstallPaths& paths, std::vector<std::string> argv,
                     const std::string& logName) {
    ProcessSpec launch;
    launch.argv = std::move(argv);
    launch.workingDirectory = paths.base;
    launch.output = ChildOutput::AppendToFile;
    launch.outputPath = paths.tmp(logName);
    return launch;
}

int runTool(const ProcessSpec& launch, LinkLog& log) {
    ProcessResult r = runProcess(launch);
    if (!r.started) {
        log.line(kLogAlways, "%s: could not start: %s\r\n", launch.argv[0].c_str(), r.startError.c_str());
        return -1;
    }
    if (r.signaled) log.line(kLogAlways, "%s: ended by a signal\r\n", launch.argv[0].c_str());
    else if (r.exitCode != 0)
        log.line(kLogAlways, "%s: exit status %d\r\n", launch.argv[0].c_str(), r.exitCode);
    return r.exitCode;
}

}  // namespace

ProcessSpec exporterSpec(const InstallPaths& paths) {
    return toolSpec(paths,
                    {paths.kvo("Emittra"), "-c", paths.cfg("ZelConfig.db"), "-d",
                     paths.cfg("ZelConfigDefaultValues.db"), "-t",
                     paths.cfg("device_config_template.xml"), "-z", archiveToModule(paths)},
                    "exportZip.log");
}

ProcessSpec importerSpec(const InstallPaths& paths) {
    return toolSpec(paths,
                    {paths.kvo("Ingestra"), "-c", paths.cfg("ZelConfig.db"), "-d",
                     paths.cfg("ZelConfigDefaultValues.db"), "-z", archiveFromModule(paths), "-p",
                     "0x02"},
                    "importZip.log");
}

int runExporter(const InstallPaths& paths, LinkLog& log) {
    const std::string archive = archiveToModule(paths);
    if (::unlink(archive.c_str()) != 0 && errno != ENOENT)
        log.line(kLogAlways, "%s: could not delete: %s\r\n", archive.c_str(), std::strerror(errno));
    return runTool(exporterSpec(paths), log);
}

int runImporter(const InstallPaths& paths, LinkLog& log) {
    return runTool(importerSpec(paths), log);
}

}  // namespace paramimage
