// The programs' text logs (Lineward's comm.log and comm2.log, Frontgate's
// FCGI.log and sess.log, Sheetmorph's merge log).
//
// A log and its backup are working files (common/file_modes.h): created
// kWorkingFileMode, and one left more open is narrowed when it is opened or
// rotated.
//
// Every message is formatted first and then written under the file's own
// lock, so lines of two threads never interleave. A file that could not be
// opened swallows its messages. Lock order: a caller may hold another lock
// (Lineward's link mutex) while logging; a log lock is never held while
// taking one. The file is close-on-exec, so the tools a program starts do
// not inherit it, and every write goes to its end, so that nothing another
// writer appended is overwritten.
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <string>

#include "common/clock.h"

// The size at which a log that a running program appends to is rotated, so
// that the log and its backup hold at most about twice as much.
inline constexpr std::size_t kLogBound = 1 << 20;

// "DD.MM.YYYY hh:mm:ss.mmm:: "
std::string logStamp(const std::tm& local, int milliseconds);

// Where `log` goes when it is rotated: its name less the extension, ".bak"
// ("KVO/tmp/comm.log" gives "KVO/tmp/comm.bak").
std::string logBackup(const std::string& log);

// The previous run's log becomes `bak` (an older one is replaced).
void rotateLog(const std::string& log, const std::string& bak);

// For a log that a started tool appends to, before each run: once it holds
// `bound` bytes it becomes its logBackup.
void rotateLogAtBound(const std::string& log, std::size_t bound = kLogBound);

struct LogOptions {
    // 0: the file grows as long as it is open. Otherwise it is rotated to
    // its logBackup between two messages, never inside one: before a
    // message that would carry it past `bound` when it ends a line, else
    // before the first message once it holds `bound` bytes. So the file
    // holds at most the bound (plus the message that ends a line begun
    // below it, or one longer message) and its lines stay whole.
    std::size_t bound = 0;
    // Every message is flushed at once (a log that is read while the
    // program runs); otherwise the stream writes when its buffer is full
    // and at close.
    bool flushEachMessage = true;
};

// A log that is read while the program runs, which may run for months.
inline constexpr LogOptions kRotatedLog{kLogBound, true};
// A log of one run that nothing reads before the run has ended.
inline constexpr LogOptions kRunLog{0, false};

class LogFile {
public:
    // `clock` gives the stamps.
    explicit LogFile(Clock& clock = systemClock()) : clock_(clock) {}
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // `mode` as for fopen ("w", "a+"); an open file is closed first.
    bool open(const std::string& path, const char* mode, LogOptions options = {});
    void close();
    bool isOpen() const;

    // The text as it stands.
    void write(const std::string& text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The stamp, then the text.
    void stamped(const std::string& text);
    void stampedPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string stampNow();

    // The one call that is safe inside a signal handler: no lock, no stream,
    // no rotation. Only for a log that flushes every message, so that
    // nothing of the stream is pending.
    void writeRaw(const char* message) const;

private:
    bool openLocked(const char* mode);
    void closeLocked();
    void rotateIfDueLocked(std::size_t incoming);

    Clock& clock_;
    mutable std::mutex mutex_;
    std::string path_;
    LogOptions options_;
    FILE* file_ = nullptr;
    std::atomic<int> fd_{-1};  // read by writeRaw inside signal handlers
    bool endsLine_ = true;     // the last message ended a line (or nothing was written yet)
};
