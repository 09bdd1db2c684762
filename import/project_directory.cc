/*
 * Removes an existing directory tree before creating the directory again; either step failing
 * throws, so a normal return means both succeeded.
 */
#include "import/project_directory.h"

#include "common/text_error.h"
#include "configdb/file_helpers.h"

void makeEmptyDirectory(const std::string& directory) {
    if (isDirectory(directory) && deleteTree(directory) != 0)
        throw TextError("Deleting temporary directory " + directory + " failed!");
    if (createDirectory(directory) != 0)
        throw TextError("Creating temporary directory " + directory + " failed!");
}
