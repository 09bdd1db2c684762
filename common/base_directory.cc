/*
 * Finds the base directory by resolving the running program's link and cutting components off its
 * end. The buffer form wraps the string form, and neither writes its output on failure.
 */
#include "common/base_directory.h"

#include <unistd.h>

#include <cstring>

int cutPathComponents(std::string& path, int count) {
    if (count <= 0) return static_cast<int>(path.size());
    std::size_t end = path.size();
    for (int found = 0; found < count; ++found) {
        if (end == 0) return -1;
        // Searching from end - 1 steps past the separator found last: "/a/b/c" with count 2
        // becomes "/a".
        std::size_t at = path.rfind('/', end - 1);
        if (at == std::string::npos) return -1;
        end = at;
    }
    path.resize(end);
    return static_cast<int>(path.size());
}

int baseDirectory(std::string& out, int count) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts silently, so a full buffer may hold only part of the path.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return -2;
    std::string path(buffer, static_cast<std::size_t>(n));
    int result = cutPathComponents(path, count);
    if (result >= 0) out = path;
    return result;
}

int baseDirectory(char* buffer, std::size_t bufferSize, int count) {
    std::string path;
    int result = baseDirectory(path, count);
    if (result < 0) return result;
    if (buffer == nullptr || path.size() + 1 > bufferSize) return -2;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return result;
}
