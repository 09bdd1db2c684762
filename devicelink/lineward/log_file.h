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

// Message groups; the mask is fixed at start and never changed.
namespace logbit {
constexpr uint32_t kLink = 1;       // link events, read-outs, versions
constexpr uint32_t kReports = 2;
constexpr uint32_t kStates = 4;     // state details, fault lines
constexpr uint32_t kTimeSync = 8;
constexpr uint32_t kCommands = 16;  // command telegrams, fault table, blink codes
constexpr uint32_t kAcks = 32;
constexpr uint32_t kReceived = 64;  // received bytes and the command log
constexpr uint32_t kSent = 128;
}  // namespace logbit

constexpr uint32_t kLogMask = 0xFF;
constexpr bool logEnabled(uint32_t bit) { return (kLogMask & bit) != 0; }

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

std::string formatText(const char* format, va_list args);
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
