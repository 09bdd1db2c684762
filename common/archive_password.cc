/*
 * Reads the archive password from a file's first line and throws when there is none to return.
 */
#include "common/archive_password.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/text_error.h"

std::string archivePassword(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TextError("archive password file " + path + " cannot be read: " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    // getline removes only the LF, so a CR LF file leaves this CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw TextError("archive password file " + path + " holds no password");
    return line;
}
