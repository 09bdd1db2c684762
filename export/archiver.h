// The archiver (KVO/7z under the working directory), run through the process
// runner: an argument vector (7z expands its own wildcards), never a shell,
// its standard input set explicitly.
//
// 7z adds to an existing archive, so packing goes into a fresh file of this
// run's own beside the target (common/file_replacement.h) that replaces the
// target only after status 0; on any failure the earlier archive stays as it
// was. The archive is no more open than the configuration database
// (kWorkingFileMode of common/file_modes.h; a new one less the umask, one
// that replaces another with that one's bits as far as they are within
// it), since it carries the whole configuration.
#pragma once

#include <optional>
#include <string>
#include <vector>

// "7z a <options> <fresh file> <sources>", then the fresh file renamed over
// `target`. Prints "zipCmd: " and the argument vector first (it never holds
// a secret: a password travels in `input`, the archiver's standard input).
// "Packing parameter file failed" for a status other than 0 or a child that
// could not start; "Replacing <target> failed: <reason>" when the fresh file
// cannot be made, synced or renamed.
void packArchive(const std::string& archiver, const std::vector<std::string>& options,
                 const std::string& target, const std::vector<std::string>& sources,
                 const std::optional<std::string>& input);
