#include "export/archiver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/process.h"
#include "common/text_error.h"
#include "export/progress.h"

void packArchive(const std::string& archiver, const std::vector<std::string>& options,
                 const std::string& target, const std::vector<std::string>& sources,
                 const std::optional<std::string>& input) {
    const std::string fresh = target + ".partial";
    std::remove(fresh.c_str());  // a leftover of a broken run would be added to
    ProcessSpec launch({archiver, "a"});
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    launch.argv.push_back(fresh);
    launch.argv.insert(launch.argv.end(), sources.begin(), sources.end());
    launch.input = input;
    progress("zipCmd: " + commandLineText(launch.argv));
    const ProcessResult result = runProcess(launch);
    if (!result.started || result.exitCode != 0) {
        std::remove(fresh.c_str());
        throw TextError("Packing parameter file failed");
    }
    if (std::rename(fresh.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(fresh.c_str());
        throw TextError("Replacing " + target + " failed: " + reason);
    }
}
