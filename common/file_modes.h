// The permission bits of what the programs write, in one place.
//
// The working folders under KVO/tmp and every file the programs write there
// (working files, logs and their rotated copies, traces, diagnostic and
// version files, the tools' output logs) and the files in KVO/cfg that hold
// configuration (the administrators' password hashes among it) are no more
// open than the configuration database: folders kWorkingFolderMode, files
// kWorkingFileMode; an archiver that unpacks into a working folder runs with
// kWorkingFileMask added to its umask. Secrets (the user file, the session
// table, the uploaded file) are the owner's alone: kSecretFileMode. Each is
// narrowed further by the umask where a file is created.
//
// A file that an older installation left more open is narrowed when it is
// next opened for writing (openWorkingFile, fopenWorkingFile) or renamed to
// its backup (narrowFileModeAt): its bits outside the mode are cleared, and
// no bit is ever added.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

constexpr mode_t kWorkingFolderMode = 0750;
constexpr mode_t kWorkingFileMode = 0640;
constexpr mode_t kWorkingFileMask = 027;
constexpr mode_t kSecretFileMode = 0600;

// open(2) with `flags` (O_WRONLY or O_RDWR, O_CREAT, O_TRUNC, O_APPEND, ...)
// and close-on-exec; a new file gets `mode` less the umask, an existing one
// is narrowed to `mode`. -1 with errno set when it cannot be opened.
int openWorkingFile(const std::string& path, int flags, mode_t mode = kWorkingFileMode);

// The same as fopen(3) with `how` ("w", "a", "w+", "a+", a "b" or "e"
// ignored: the stream is close-on-exec); nullptr when it cannot be opened.
std::FILE* fopenWorkingFile(const std::string& path, const char* how,
                            mode_t mode = kWorkingFileMode);

// The regular file at `path` narrowed to `mode`; a link is not followed and
// a file that is not there is no failure.
void narrowFileModeAt(const std::string& path, mode_t mode = kWorkingFileMode);
