// Lineward's log files (comm.log for the link, comm2.log for the commands).
//
// Every message is formatted first and then written and flushed under the
// file's own lock, so lines of the two threads never interleave. A file that
// could not be opened swallows its messages. Lock order: a caller may hold
// the link mutex while logging; a log lock is never held while taking it.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

class Clock;

// "DD.MM.YYYY hh:mm:ss.mmm:: "
std::string logStamp(const std::tm& local, int milliseconds);

// The previous run's log becomes `bak` (an older one is replaced).
void rotateLog(const std::string& log, const std::string& bak);

class LogFile {
public:
    explicit LogFile(Clock& clock) : clock_(clock) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool open(const std::string& path, const char* mode);
    bool isOpen();

    // The text as it stands.
    void write(const std::string& text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The stamp, then the text.
    void stamped(const std::string& text);
    void stampedPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string stampNow();

private:
    Clock& clock_;
    std::mutex mutex_;
    FILE* file_ = nullptr;
};

std::string formatTextV(const char* format, va_list args);
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
