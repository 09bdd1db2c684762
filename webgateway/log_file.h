// A text log that is flushed after every message (FCGI.log, sess.log).
//
// A log that could not be opened swallows its messages. `writeRaw` is the
// one call that is safe inside a signal handler.
#pragma once

#include <cstdio>
#include <string>

class LogFile {
public:
    LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { close(); }

    // `mode` as for fopen ("a+", "w"); the file is close-on-exec.
    bool open(const std::string& path, const char* mode);
    void close();
    bool isOpen() const { return file_ != nullptr; }

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void text(const std::string& message);
    void writeRaw(const char* message) const;

private:
    std::FILE* file_ = nullptr;
    int fd_ = -1;
};
