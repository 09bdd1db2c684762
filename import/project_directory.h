// The working directories of -q, -r and -z under the process's working
// directory w, and their preparation.
#pragma once

#include <string>

inline std::string projectDirectory(const std::string& w) { return w + "/KVO/tmp/impProject"; }
inline std::string archiveDirectory(const std::string& w) { return w + "/KVO/tmp/RVLZipImport"; }

// Deletes `directory` when it is one and creates it empty.
// "Deleting temporary directory " + d + " failed!",
// "Creating temporary directory " + d + " failed!".
void makeEmptyDirectory(const std::string& directory);
