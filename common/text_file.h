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
    const std::string& error() const { return error_; }

private:
    void fail(const char* what);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
};

// The whole text into a new or truncated file, LF as CR LF. False with
// `error` set when the file cannot be created, written or closed.
bool writeTextFile(const std::string& path, std::string_view text, std::string& error);

// The whole file with every CR LF turned into LF (a lone CR stays). False
// with `error` set when the file cannot be opened or read.
bool readTextFile(const std::string& path, std::string& text, std::string& error);
