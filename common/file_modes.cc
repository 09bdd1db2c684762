/*
 * Opens files for writing and clears permission bits beyond a given mode. Both openers and the
 * by-path form end in the same narrowing step, which works on the open descriptor, so the file
 * examined is the file changed.
 */
#include "common/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void narrow(int fd, mode_t mode) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const mode_t bits = st.st_mode & 07777;
    // Only removes bits: with mode 0640, 0666 becomes 0640 and 0600 stays untouched.
    if ((bits & ~mode) != 0) ::fchmod(fd, bits & mode);
}

}  // namespace

int openWorkingFile(const std::string& path, int flags, mode_t mode) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) narrow(fd, mode);
    return fd;
}

std::FILE* fopenWorkingFile(const std::string& path, const char* how, mode_t mode) {
    const bool update = std::strchr(how, '+') != nullptr;
    int flags = update ? O_RDWR : O_WRONLY;
    switch (how[0]) {
    case 'w': flags |= O_CREAT | O_TRUNC; break;
    case 'a': flags |= O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    const int fd = openWorkingFile(path, flags, mode);
    if (fd < 0) return nullptr;
    // Rebuilt from the parsed parts, which drops "b" and "e"; truncation already happened in open,
    // as fdopen does not truncate.
    std::FILE* file = ::fdopen(fd, how[0] == 'w' ? (update ? "w+" : "w") : (update ? "a+" : "a"));
    if (!file) ::close(fd);
    return file;
}

void narrowFileModeAt(const std::string& path, mode_t mode) {
    // Non-blocking: opening a FIFO planted at the name must not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    narrow(fd, mode);
    ::close(fd);
}
