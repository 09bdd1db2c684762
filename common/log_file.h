// The programs' text logs (Lineward's comm.log and comm2.log, Frontgate's
// FCGI.log and sess.log).
//
// Every message is formatted first and then written and flushed under the
// file's own lock, so lines of two threads never interleave. A file that
// could not be opened swallows its messages. Lock order: a caller may hold
// another lock (Lineward's link mutex) while logging; a log lock is never
// held while taking one. The file is close-on-exec, so the tools a program
// starts do not inherit it.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

#include "common/clock.h"

// "DD.MM.YYYY hh:mm:ss.mmm:: "
std::string logStamp(const std::tm& local, int milliseconds);

// The previous run's log becomes `bak` (an older one is replaced).
void rotateLog(const std::string& log, const std::string& bak);

class LogFile {
public:
    // `clock` gives the stamps.
    explicit LogFile(Clock& clock = systemClock()) : clock_(clock) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // `mode` as for fopen ("w", "a+"); an open file is closed first.
    bool open(const std::string& path, const char* mode);
    void close();
    bool isOpen() const;

    // The text as it stands.
    void write(const std::string& text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The stamp, then the text.
    void stamped(const std::string& text);
    void stampedPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string stampNow();

    // The one call that is safe inside a signal handler: no lock, no stream
    // (every message is flushed, so nothing of the stream is pending).
    void writeRaw(const char* message) const;

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    FILE* file_ = nullptr;
    int fd_ = -1;
};
