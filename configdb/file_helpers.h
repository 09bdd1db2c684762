// File-system helpers shared by Ingestra and Emittra.
//
// They work on the file system directly (never through a shell), use "/" as
// the separator, and report failure only through their results; none throws.
#pragma once

#include <string>

#include "common/file_modes.h"

// Copies a file, or a directory with its contents, to `to`; directories
// missing above `to` are created, existing files are overwritten and symbolic
// links are copied as links. 0 on success, else an errno value.
int copyFiles(const std::string& from, const std::string& to);

// Removes a file or a directory with all its contents. A symbolic link is
// removed as a link, also when named with a trailing "/": nothing outside the
// tree is touched. Removing a path that
// does not exist fails. 0 on success, else an errno value.
int deleteTree(const std::string& path);

// Every folder these programs make is a working folder under KVO/tmp that
// holds configuration (common/file_modes.h).

// Creates one directory (the parent must exist) with kWorkingFolderMode,
// less the umask. 0 on success, -1 on failure (also when the directory
// exists already).
int createDirectory(const std::string& path);

bool isDirectory(const std::string& path);
// True when the path exists (file or directory).
bool fileExists(const std::string& path);

// The process's working directory, "" when it cannot be read.
std::string currentDirectory();
// 0 on success, -1 on failure.
int setCurrentDirectory(const std::string& path);

// a, then "/" unless a ends with "/" or b begins with "/", then b.
std::string joinPath(const std::string& a, const std::string& b);
