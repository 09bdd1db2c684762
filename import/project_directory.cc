#include "import/project_directory.h"

#include <fstream>

#include "common/text_error.h"
#include "configdb/file_helpers.h"

void makeEmptyDirectory(const std::string& directory) {
    if (isDirectory(directory) && deleteTree(directory) != 0)
        throw TextError("Deleting temporary directory " + directory + " failed!");
    if (createDirectory(directory) != 0)
        throw TextError("Creating temporary directory " + directory + " failed!");
}

// Until the shared reader of KVO/cfg/archive.pwd is in place: its first line.
std::string projectArchivePassword() {
    std::ifstream in("KVO/cfg/archive.pwd");
    std::string password;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) throw TextError("Error: no archive password in KVO/cfg/archive.pwd");
    return password;
}
