/*
 * Packs the sources into a new file and puts it in place of the target only when the archiver has
 * succeeded, turning each failure into a TextError.
 */
#include "export/archiver.h"

#include "common/file_modes.h"
#include "common/file_replacement.h"
#include "common/process.h"
#include "common/text_error.h"
#include "export/progress.h"

void packArchive(const std::string& archiver, const std::vector<std::string>& options,
                 const std::string& target, const std::vector<std::string>& sources,
                 const std::optional<std::string>& input) {
    FileReplacement fresh(target, kWorkingFileMode, kWorkingFileMode);
    std::string reason;
    if (!fresh.begin(reason)) throw TextError("Replacing " + target + " failed: " + reason);
    ProcessSpec launch({archiver, "a"});
    launch.argv.insert(launch.argv.end(), options.begin(), options.end());
    // The archive name has to follow the options and precede the sources.
    launch.argv.push_back(fresh.newFile());
    launch.argv.insert(launch.argv.end(), sources.begin(), sources.end());
    launch.input = input;
    progress("zipCmd: " + commandLineText(launch.argv));
    const ProcessResult result = runProcess(launch);
    // Throwing here skips commit, so the target is not replaced; exitCode counts only if the child
    // started.
    if (!result.started || result.exitCode != 0) throw TextError("Packing parameter file failed");
    if (!fresh.commit(reason)) throw TextError("Replacing " + target + " failed: " + reason);
}
