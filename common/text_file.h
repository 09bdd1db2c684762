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

#include <cstdio>
#include <string>
#include <string_view>

class TextFileWriter {
public:
    TextFileWriter() = default;
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Creates or truncates the file. False with error() set on failure.
    bool open(const std::string& path);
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

// The whole text into a new or truncated file, LF as CR LF. False with
// `error` set when the file cannot be created, written or closed.
bool writeTextFile(const std::string& path, std::string_view text, std::string& error);

// A file that another program or the user reads is replaced only by a
// complete one: the new content goes into partialFileFor(path) beside it,
// which replaceFile syncs and renames over `path`. Whatever fails on the way,
// `path` stays as it was (or absent) and the partial file is removed; a run
// that is killed may leave the partial file, which the next one overwrites.
std::string partialFileFor(const std::string& path);

// Syncs the complete `partial` to the disk and renames it over `path`. False
// with `reason` (the system's text) set and `partial` removed on failure.
bool replaceFile(const std::string& partial, const std::string& path, std::string& reason);

// writeTextFile into the partial file, then replaceFile. False with `error`
// "<path>: <reason>" when the text could not be stored whole.
bool replaceTextFile(const std::string& path, std::string_view text, std::string& error);

// The whole file with every CR LF turned into LF (a lone CR stays). False
// with `error` set when the file cannot be opened or read.
bool readTextFile(const std::string& path, std::string& text, std::string& error);
