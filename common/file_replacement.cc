/*
 * Builds a file's new content in a private folder beside the target, then renames it into place.
 * begin() must succeed before the caller writes newFile(), and commit() finishes the exchange; the
 * folder is removed by commit(), a further begin() or the destructor. Lying beside the target
 * keeps the rename within one directory tree.
 */
#include "common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

std::string fileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileReplacement::FileReplacement(std::string target, mode_t newFileMode, mode_t mostOpen)
    : target_(std::move(target)), newFileMode_(newFileMode & mostOpen & kPermissionBits), mostOpen_(mostOpen) {}

FileReplacement::~FileReplacement() { removeFolder(); }

void FileReplacement::removeFolder() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);  // never follows a link
    folder_.clear();
}

bool FileReplacement::begin(std::string& reason) {
    removeFolder();
    std::string pattern = target_ + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        reason = std::strerror(errno);
        return false;
    }
    folder_ = name.data();
    newFile_ = folder_ + "/" + fileName(target_) + ".partial";
    return true;
}

bool FileReplacement::commit(std::string& reason) {
    const int fd = ::open(newFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {}, earlier {};
    bool ok = fd >= 0 && ::fstat(fd, &made) == 0;
    if (ok) {
        const bool replaces = ::lstat(target_.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);
        // An old file of mode 0644 with mostOpen 0600 gives 0600.
        const mode_t mode = replaces ? earlier.st_mode & mostOpen_ & kPermissionBits
                                     : newFileMode_ & made.st_mode;
        // Synced before the rename, so the target's name does not move to content still unwritten.
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    }
    // Saved now because close and the folder's removal may change errno.
    int failure = errno;
    if (fd >= 0) ::close(fd);
    if (ok && std::rename(newFile_.c_str(), target_.c_str()) != 0) ok = false, failure = errno;
    removeFolder();
    if (!ok) reason = std::strerror(failure);
    return ok;
}
