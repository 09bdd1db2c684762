/*
 * Writes and reads whole files; the text functions turn LF into CR LF on the way out and CR LF
 * into LF on the way in, while the binary one changes nothing. The writing code gets its FILE from
 * createForWriting. TextFileWriter keeps its first failure and then ignores further writes, so
 * after a successful open a caller need only check close(). replaceTextFile runs the same writer
 * on a FileReplacement and commits it only once close() has succeeded.
 */
#include "common/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_modes.h"
#include "common/file_replacement.h"

std::FILE* createForWriting(const std::string& path, mode_t mode) {
    const int fd = openWorkingFile(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds, so a failure leaves it to be closed
    // here.
    if (!file) ::close(fd);
    return file;
}

TextFileWriter::~TextFileWriter() {
    if (file_) std::fclose(file_);
}

void TextFileWriter::fail() {
    // Reads errno, so it has to run before another call can change it. A later failure does not
    // displace the first reason.
    if (reason_.empty()) reason_ = std::strerror(errno);
}

std::string TextFileWriter::error() const { return reason_.empty() ? "" : path_ + ": " + reason_; }

bool TextFileWriter::open(const std::string& path, mode_t mode) {
    if (file_) close();
    path_ = path;
    reason_.clear();
    errno = 0;
    file_ = createForWriting(path, mode);
    if (!file_) fail();
    return file_ != nullptr;
}

void TextFileWriter::write(std::string_view text) {
    if (!file_ || !reason_.empty()) return;
    // Goes from line feed to line feed: "a\nb" is written as "a", CR LF, "b".
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        const std::string_view piece = text.substr(0, lf);
        if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), file_) != piece.size())
            return fail();
        if (lf == std::string_view::npos) return;
        if (std::fwrite("\r\n", 1, 2, file_) != 2) return fail();
        text.remove_prefix(lf + 1);
    }
}

bool TextFileWriter::close() {
    if (!file_) return reason_.empty();
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    if (!flushed) fail();
    // Runs even after a failed flush, so that the FILE is released in either case.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) fail();
    return reason_.empty();
}

bool writeTextFile(const std::string& path, std::string_view text, std::string& error, mode_t mode) {
    TextFileWriter out;
    if (out.open(path, mode)) {
        out.write(text);
        if (out.close()) return true;
    }
    error = out.error();
    return false;
}

bool writeBinaryFile(const std::string& path, std::string_view bytes, std::string& error, mode_t mode) {
    errno = 0;
    std::FILE* file = createForWriting(path, mode);
    bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands left of ok so that it also runs after a short write. Its own failure counts
    // too, since buffered bytes may reach the file only now.
    if (file) ok = std::fclose(file) == 0 && ok;
    if (!ok) error = path + ": " + std::strerror(errno ? errno : EIO);
    return ok;
}

bool replaceTextFile(const std::string& path, std::string_view text, std::string& error) {
    FileReplacement next(path);
    std::string reason;
    if (next.begin(reason)) {
        TextFileWriter out;
        if (out.open(next.newFile())) {
            out.write(text);
            // Only a failed commit can have filled reason; if it is still empty, the writer failed
            // and its reason is taken.
            if (out.close() && next.commit(reason)) return true;
            if (reason.empty()) reason = out.reason();
        } else {
            reason = out.reason();
        }
    }
    error = path + ": " + reason;
    return false;
}

bool readTextFile(const std::string& path, std::string& text, std::string& error) {
    std::FILE* in = std::fopen(path.c_str(), "rbe");
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string raw;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) raw.append(buffer, n);
    const bool failed = std::ferror(in) != 0;
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(in);
    if (failed) {
        error = path + ": " + std::strerror(readErrno);
        return false;
    }
    text.clear();
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Only a CR directly before an LF is dropped: CR CR LF becomes CR LF.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return true;
}
