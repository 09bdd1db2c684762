#include "configdb/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

int errorValue(const std::error_code& error) { return error ? (error.value() ? error.value() : EIO) : 0; }

}  // namespace

int copyFiles(const std::string& from, const std::string& to) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(from, error))) return error ? errorValue(error) : ENOENT;
    // A target in folders that do not exist yet gets them made, without asking.
    const fs::path parent = fs::path(to).parent_path();
    if (!parent.empty()) fs::create_directories(parent, error);
    if (error) return errorValue(error);
    fs::copy(from, to,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                 fs::copy_options::overwrite_existing,
             error);
    return errorValue(error);
}

int deleteTree(const std::string& path) {
    std::error_code error;
    // With a trailing "/" a link to a directory names the directory it points
    // to; the link is what goes, never what lies behind it.
    std::string link = path;
    while (link.size() > 1 && link.back() == '/') link.pop_back();
    if (link.size() != path.size() && fs::is_symlink(fs::symlink_status(link, error))) {
        fs::remove(link, error);
        return errorValue(error);
    }
    if (!fs::exists(fs::symlink_status(path, error))) return error ? errorValue(error) : ENOENT;
    // remove_all removes a symbolic link as a link and never descends into it.
    fs::remove_all(path, error);
    return errorValue(error);
}

int createDirectory(const std::string& path) { return ::mkdir(path.c_str(), kWorkingFolderMode) == 0 ? 0 : -1; }

bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string currentDirectory() {
    std::error_code error;
    fs::path path = fs::current_path(error);
    return error ? "" : path.string();
}

int setCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : -1; }

std::string joinPath(const std::string& a, const std::string& b) {
    const bool aEnds = !a.empty() && a.back() == '/';
    const bool bBegins = !b.empty() && b.front() == '/';
    return aEnds || bBegins ? a + b : a + "/" + b;
}
