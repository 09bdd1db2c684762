// The permission bits of what the programs write, in one place.
//
// The working folders under KVO/tmp and the files there and in KVO/cfg that
// hold configuration (the administrators' password hashes among it) are no
// more open than the configuration database: folders kWorkingFolderMode,
// files kWorkingFileMode; an archiver that unpacks into a working folder runs
// with kWorkingFileMask added to its umask. Secrets (the user file, the
// session table, the uploaded file) are the owner's alone: kSecretFileMode.
// Each is narrowed further by the umask where a file is created.
#pragma once

#include <sys/types.h>

constexpr mode_t kWorkingFolderMode = 0750;
constexpr mode_t kWorkingFileMode = 0640;
constexpr mode_t kWorkingFileMask = 027;
constexpr mode_t kSecretFileMode = 0600;
