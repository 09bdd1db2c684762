#include "common/log_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/string_format.h"

std::string logStamp(const std::tm& local, int milliseconds) {
    return formatString("%02d.%02d.%04d %02d:%02d:%02d.%03d:: ", local.tm_mday, local.tm_mon + 1,
                        local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}

void rotateLog(const std::string& log, const std::string& bak) {
    std::remove(bak.c_str());
    std::rename(log.c_str(), bak.c_str());
}

LogFile::~LogFile() { close(); }

bool LogFile::open(const std::string& path, const char* mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) std::fclose(file_);
    // "e": close-on-exec.
    std::string m = std::string(mode) + "e";
    file_ = std::fopen(path.c_str(), m.c_str());
    fd_ = file_ ? fileno(file_) : -1;
    return file_ != nullptr;
}

void LogFile::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    fd_ = -1;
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

void LogFile::write(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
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
    if (fd_ < 0) return;
    ssize_t ignored = ::write(fd_, message, std::strlen(message));
    (void)ignored;
}
