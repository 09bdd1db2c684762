/*
 * Formats messages in memory, then appends them to a log file under that file's mutex. The printf
 * forms and the stamped forms all end in write(), which alone takes the lock for output; the mutex
 * is not recursive, so none of them may hold it when calling write().
 */
#include "devicelink/lineward/log_file.h"

#include <cstdio>
#include <vector>

#include "common/clock.h"

std::string formatTextV(const char* format, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    return text;
}

std::string logStamp(const std::tm& local, int milliseconds) {
    // tm_mon counts from 0 and tm_year from 1900: 0 and 124 print as 01 and 2024.
    return formatText("%02d.%02d.%04d %02d:%02d:%02d.%03d:: ", local.tm_mday, local.tm_mon + 1,
                      local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}

void rotateLog(const std::string& log, const std::string& bak) {
    std::remove(bak.c_str());
    std::rename(log.c_str(), bak.c_str());
}

LogFile::~LogFile() {
    if (file_) std::fclose(file_);
}

bool LogFile::open(const std::string& path, const char* mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) std::fclose(file_);
    // "e": close-on-exec, so the tools Lineward starts do not inherit the logs.
    std::string m = std::string(mode) + "e";
    // After a failed open file_ is null, and write() then drops its text.
    file_ = std::fopen(path.c_str(), m.c_str());
    return file_ != nullptr;
}

bool LogFile::isOpen() {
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
    // Flushed per message, so lines already logged survive an end by signal, which skips stdio's
    // own flushing.
    std::fflush(file_);
}

void LogFile::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    write(text);
}

// Stamp and text go out as one string, so no other thread's line can fall between them.
void LogFile::stamped(const std::string& text) { write(stampNow() + text); }

void LogFile::stampedPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    stamped(text);
}
