/*
 * Keeps text logs and moves a full one aside to its backup. The printf and stamped calls format
 * their text before any lock is taken and hand it to write(), which rotates first when a bound is
 * set, then appends under the mutex. Methods ending in Locked expect mutex_ to be held already.
 * writeRaw() goes round all of this and touches just the atomic descriptor.
 */
#include "common/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/file_modes.h"
#include "common/string_format.h"

std::string logStamp(const std::tm& local, int milliseconds) {
    return formatString("%02d.%02d.%04d %02d:%02d:%02d.%03d:: ", local.tm_mday, local.tm_mon + 1,
                        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}

std::string logBackup(const std::string& log) {
    const std::size_t slash = log.rfind('/');
    const std::size_t dot = log.rfind('.');
    // The dot counts as an extension only after the last slash: "a.b/log" has its dot in the
    // directory name, so it gives "a.b/log.bak".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? log.substr(0, dot) : log) + ".bak";
}

void rotateLog(const std::string& log, const std::string& bak) {
    narrowFileModeAt(log);  // an older run's log may have been more open
    std::remove(bak.c_str());
    std::rename(log.c_str(), bak.c_str());
}

void rotateLogAtBound(const std::string& log, std::size_t bound) {
    struct stat st{};
    if (::stat(log.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= bound)
        rotateLog(log, logBackup(log));
}

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& path, const char* mode, LogOptions options) {
    std::lock_guard<std::mutex> lock(mutex_);
    closeLocked();
    path_ = path;
    options_ = options;
    endsLine_ = true;
    return openLocked(mode);
}

bool LogFile::openLocked(const char* mode) {
    file_ = fopenWorkingFile(path_, mode);
    if (!file_) return false;
    const int fd = fileno(file_);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    // Published last, once the descriptor appends, so a signal handler sees either -1 or a
    // descriptor ready for use.
    fd_ = fd;
    return true;
}

void LogFile::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closeLocked();
}

void LogFile::closeLocked() {
    // A signal handler must not write to a descriptor that is being closed.
    fd_ = -1;
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool LogFile::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_ != nullptr;
}

std::string LogFile::stampNow() {
    std::tm local{};
    int ms = 0;
    clock_.localTime(local, ms);
    return logStamp(local, ms);
}

void LogFile::rotateIfDueLocked(std::size_t incoming) {
    // The file's own size, so that what others appended counts too.
    struct stat st{};
    if (::fstat(fileno(file_), &st) != 0 || st.st_size <= 0) return;
    const auto size = static_cast<std::size_t>(st.st_size);
    // With a bound of 1000, 950 bytes held and 80 coming, the sum of 1030 rotates if the last
    // message ended its line. In mid-line the message is still appended; the next one then finds
    // 1030 bytes and rotates whatever endsLine_ says.
    if (size < options_.bound && (size + incoming <= options_.bound || !endsLine_)) return;
    closeLocked();
    rotateLog(path_, logBackup(path_));
    // Should the rename have failed, the log goes on rather than being emptied.
    openLocked("a");
    endsLine_ = true;
}

void LogFile::write(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_ || text.empty()) return;
    if (options_.bound > 0) rotateIfDueLocked(text.size());
    // Rotation closes the file and opens it again; when that open failed, file_ is null and the
    // message is dropped.
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    if (options_.flushEachMessage) std::fflush(file_);
    endsLine_ = text.back() == '\n' || text.back() == '\r';
}

void LogFile::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatStringV(format, args);
    va_end(args);
    write(text);
}

void LogFile::stamped(const std::string& text) { write(stampNow() + text); }

void LogFile::stampedPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatStringV(format, args);
    va_end(args);
    stamped(text);
}

void LogFile::writeRaw(const char* message) const {
    // Loaded once, so the check and the write use the same value even if closeLocked() sets fd_ to
    // -1 in between.
    const int fd = fd_;
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, message, std::strlen(message));
    (void)ignored;
}
