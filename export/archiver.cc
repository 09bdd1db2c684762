#include "export/archiver.h"

#include <cstdio>

#include "common/process.h"
#include "common/text_error.h"
#include "common/text_file.h"
#include "export/progress.h"

void packArchive(const std::string& archiver, const std::vector<std::string>& options,
                 const std::string& target, const std::vector<std::string>& sources,
                 const std::optional<std::string>& input) {
    const std::string fresh = partialFileFor(target);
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
    std::string reason;
    if (!replaceFile(fresh, target, reason)) throw TextError("Replacing " + target + " failed: " + reason);
}
