// Text files as the exports write them: every line feed goes out as CR LF,
// also a line feed inside a value. Templates are read the other way round,
// CR LF turned into LF.
//
//     TextFileWriter out;
//     if (!out.open(path)) fail(out.error());
//     out.write("<a>\n");                 // "<a>\r\n" on disk
//     if (!out.close()) fail(out.error());   // any failed write shows here
//
// A writer that is destroyed while open closes its file. Errors are texts
// "<path>: <reason>".
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

// A new (created with `mode`, less the umask) or truncated file (narrowed
// to `mode` when it was more open, common/file_modes.h), opened for binary
// writing and closed on exec; null with errno set on failure.
std::FILE* createForWriting(const std::string& path, mode_t mode);

class TextFileWriter {
public:
    TextFileWriter() = default;
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Creates (with `mode`, less the umask) or truncates the file. False
    // with error() set on failure.
    bool open(const std::string& path, mode_t mode = 0666);
    // Writes the text with LF as CR LF. A failure is kept for close().
    void write(std::string_view text);
    // Flushes and closes; false when the file could not be written whole.
    bool close();
    bool isOpen() const { return file_ != nullptr; }
    // "<path>: <reason>" after a failure, else empty.
    std::string error() const;
    const std::string& reason() const { return reason_; }

private:
    void fail();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string reason_;  // the first failure's system text
};

// The whole text into a new (created with `mode`, less the umask) or
// truncated file, LF as CR LF. False with `error` set when the file cannot
// be created, written or closed.
bool writeTextFile(const std::string& path, std::string_view text, std::string& error,
                   mode_t mode = 0666);

// The same with the bytes as they stand (no line end is changed).
bool writeBinaryFile(const std::string& path, std::string_view bytes, std::string& error,
                     mode_t mode = 0666);

// A file that another program or the user reads is replaced only by a
// complete one (common/file_replacement.h): the text goes into a file of
// this run's own beside `path`, which gets the mode of the file it replaces
// and is renamed over it. False with `error` "<path>: <reason>" when the
// text could not be stored whole; `path` then stays as it was.
bool replaceTextFile(const std::string& path, std::string_view text, std::string& error);

// The whole file with every CR LF turned into LF (a lone CR stays). False
// with `error` set when the file cannot be opened or read.
bool readTextFile(const std::string& path, std::string& text, std::string& error);
