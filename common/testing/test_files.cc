/*
 * Reads and writes whole files in binary mode and ties a temporary directory to an object's
 * lifetime.
 */
#include "common/testing/test_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "test_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so path_ is taken only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    // The error_code form reports a failed removal without throwing from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
