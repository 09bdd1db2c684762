#include "common/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TextFileWriter::~TextFileWriter() {
    if (file_) std::fclose(file_);
}

void TextFileWriter::fail() {
    if (reason_.empty()) reason_ = std::strerror(errno);
}

std::string TextFileWriter::error() const { return reason_.empty() ? "" : path_ + ": " + reason_; }

bool TextFileWriter::open(const std::string& path) {
    if (file_) close();
    path_ = path;
    reason_.clear();
    errno = 0;
    file_ = std::fopen(path.c_str(), "wbe");
    if (!file_) fail();
    return file_ != nullptr;
}

void TextFileWriter::write(std::string_view text) {
    if (!file_ || !reason_.empty()) return;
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
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) fail();
    return reason_.empty();
}

bool writeTextFile(const std::string& path, std::string_view text, std::string& error) {
    TextFileWriter out;
    if (out.open(path)) {
        out.write(text);
        if (out.close()) return true;
    }
    error = out.error();
    return false;
}

std::string partialFileFor(const std::string& path) { return path + ".partial"; }

bool replaceFile(const std::string& partial, const std::string& path, std::string& reason) {
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    int failure = errno;
    if (fd >= 0) ::close(fd);
    if (ok && std::rename(partial.c_str(), path.c_str()) != 0) ok = false, failure = errno;
    if (ok) return true;
    reason = std::strerror(failure);
    std::remove(partial.c_str());
    return false;
}

bool replaceTextFile(const std::string& path, std::string_view text, std::string& error) {
    const std::string partial = partialFileFor(path);
    TextFileWriter out;
    std::string reason;
    if (out.open(partial)) {
        out.write(text);
        if (out.close() && replaceFile(partial, path, reason)) return true;
        if (reason.empty()) std::remove(partial.c_str());
    }
    error = path + ": " + (reason.empty() ? out.reason() : reason);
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
    const int readErrno = errno;
    std::fclose(in);
    if (failed) {
        error = path + ": " + std::strerror(readErrno);
        return false;
    }
    text.clear();
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return true;
}
