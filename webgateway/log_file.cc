/*
 * Writes log messages through a stdio stream and flushes each one, and keeps the stream's
 * descriptor beside it for writes that must bypass stdio.
 */
#include "webgateway/log_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstring>

bool LogFile::open(const std::string& path, const char* mode) {
    close();
    // The added "e" makes the C library open the file close-on-exec: "a+" becomes "a+e".
    std::string m = std::string(mode) + "e";
    file_ = std::fopen(path.c_str(), m.c_str());
    fd_ = file_ ? fileno(file_) : -1;
    return file_ != nullptr;
}

void LogFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    fd_ = -1;
}

void LogFile::print(const char* format, ...) {
    if (!file_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
    std::fflush(file_);
}

void LogFile::text(const std::string& message) {
    if (!file_) return;
    std::fwrite(message.data(), 1, message.size(), file_);
    std::fflush(file_);
}

// Uses write() on the stored descriptor because a signal may interrupt code that is inside stdio.
void LogFile::writeRaw(const char* message) const {
    if (fd_ < 0) return;
    // Every message is flushed, so nothing of the stream's buffer is pending.
    ssize_t ignored = ::write(fd_, message, std::strlen(message));
    (void)ignored;
}
