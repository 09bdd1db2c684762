/*
 * Cuts the file out of a multipart body held in memory and passes its bytes to a callback.
 * BodyReader hands out views into the body, so nothing is copied and the body must stay alive
 * during the call. httpFileUploadTrim reads header lines in groups of four until one group carries
 * a content type, takes the names from that group, and then searches the rest for the group's
 * boundary text. A caller first skips the opening part with afterLines and passes the length that
 * is left.
 */
#include "webgateway/upload_trim.h"

#include <algorithm>

namespace {

// Line ends count as blanks, so a header word at the end of a line stops before its '\r'.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The body as lines and blocks; reads past its end come back short.
class BodyReader {
public:
    explicit BodyReader(std::string_view body) : body_(body) {}

    // The returned line keeps its '\n', so line sizes add up to the bytes consumed. A last line
    // without '\n' is still delivered.
    bool readLine(std::string_view& line) {
        if (pos_ >= body_.size()) return false;
        std::size_t end = body_.find('\n', pos_);
        end = end == std::string_view::npos ? body_.size() : end + 1;
        line = body_.substr(pos_, end - pos_);
        pos_ = end;
        return true;
    }

    std::string_view read(std::size_t n) {
        std::string_view block = body_.substr(std::min(pos_, body_.size()), n);
        pos_ += block.size();
        return block;
    }

private:
    std::string_view body_;
    std::size_t pos_ = 0;
};

// "Content-Type:", optional blanks, then the type's first word.
bool contentTypeOf(std::string_view line, std::string& type) {
    constexpr std::string_view kPrefix = "Content-Type:";
    if (line.substr(0, kPrefix.size()) != kPrefix) return false;
    std::size_t start = kPrefix.size();
    while (start < line.size() && isSpace(line[start])) ++start;
    std::size_t end = start;
    while (end < line.size() && !isSpace(line[end])) ++end;
    // A header without a type is treated like a missing one, and the part is passed over.
    if (end == start) return false;
    type = std::string(line.substr(start, end - start));
    return true;
}

// The parameters after the disposition type: key=value or key="value",
// separated by ';'. A quoted value may hold ';'.
void readDisposition(std::string_view line, UploadPart& part) {
    // From form-data; name="F"; filename="a;b.pcf" this takes F and a;b.pcf. If a key appears
    // twice, the later value stays.
    std::size_t pos = line.find(';');
    while (pos != std::string_view::npos && pos < line.size()) {
        ++pos;  // the ';'
        while (pos < line.size() && isSpace(line[pos])) ++pos;
        const std::size_t keyStart = pos;
        while (pos < line.size() && line[pos] != '=' && line[pos] != ';') ++pos;
        const std::string_view key = line.substr(keyStart, pos - keyStart);
        // A key without '=' is dropped. `pos` rests on the ';' or at the end, which is what the
        // loop's start expects.
        if (pos >= line.size() || line[pos] == ';') continue;
        ++pos;  // the '='
        std::string_view value;
        if (pos < line.size() && line[pos] == '"') {
            // The next quote ends the value, even behind a backslash; without one the value runs
            // to the line end.
            const std::size_t close = line.find('"', pos + 1);
            value = close == std::string_view::npos ? cutAt(cutAt(line.substr(pos + 1), '\n'), '\r')
                                                    : line.substr(pos + 1, close - pos - 1);
            pos = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t valueStart = pos;
            while (pos < line.size() && line[pos] != ';' && !isSpace(line[pos])) ++pos;
            value = line.substr(valueStart, pos - valueStart);
        }
        if (key == "name") part.fieldName = std::string(value);
        if (key == "filename") part.fileName = std::string(value);
        pos = line.find(';', pos);
    }
}

}  // namespace

std::string_view cutAt(std::string_view text, char c) {
    const std::size_t at = text.find(c);
    return at == std::string_view::npos ? text : text.substr(0, at);
}

std::size_t findBoundary(std::string_view bytes, std::string_view boundary) {
    // An empty boundary line delimits nothing.
    if (boundary.empty()) return 0;
    // Kept as the fallback so that the caller can tell a boundary found only inside a line from
    // one that is absent.
    const std::size_t first = bytes.find(boundary);
    for (std::size_t at = first; at != std::string_view::npos; at = bytes.find(boundary, at + 1)) {
        if (at > 0 && bytes[at - 1] == '\n') return at;
    }
    return first;
}

// For "a\nb\nc" and 2 the result is 4, the position of 'c'; for "a\nb" and 2 it is 3, the length.
std::size_t afterLines(std::string_view body, int count) {
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t nl = body.find('\n', pos);
        if (nl == std::string_view::npos) return body.size();
        pos = nl + 1;
    }
    return pos;
}

int64_t httpFileUploadTrim(std::string_view body, int64_t remaining,
                           const std::function<bool(std::string_view)>& write, UploadPart& part) {
    BodyReader in(body);
    std::string_view lines[4];
    for (;;) {
        // Parts are told apart by counting lines alone, so a part that is passed over must have
        // exactly four; a value with a line break in it would shift the groups behind it.
        for (std::string_view& line : lines) {
            if (!in.readLine(line)) return kUploadNoFilePart;
            remaining -= static_cast<int64_t>(line.size());
        }
        if (contentTypeOf(lines[2], part.contentType)) break;
    }
    readDisposition(lines[1], part);
    // The closing boundary starts with the same text and adds "--", so one search finds either
    // form.
    const std::string_view boundary = cutAt(cutAt(lines[0], '\n'), '\r');

    // A negative count would turn into a huge size when cast, so it is raised to 0 and ends as
    // kUploadNoLineEnd.
    const std::size_t size = static_cast<std::size_t>(std::max<int64_t>(remaining, 0));
    const std::string_view rest = in.read(size);
    if (rest.size() < size) return kUploadEndedEarly;
    if (rest.empty() || rest.back() != '\n') return kUploadNoLineEnd;
    // The body's last line end decides the style for the cut below: if it is a bare '\n', a '\r'
    // at the file's end is kept as data.
    const bool crlf = rest.size() >= 2 && rest[rest.size() - 2] == '\r';
    // The file ends at the line end before the next boundary line: a second
    // file part behind it is never part of the file.
    const std::size_t at = findBoundary(rest, boundary);
    if (at == std::string_view::npos) return kUploadNoBoundary;
    if (at == 0 || rest[at - 1] != '\n') return kUploadBoundaryNotAtLine;
    // With "abc\r\n------XYZ--\r\n" `at` is 5, `end` becomes 4 and then 3, so "abc" is written. An
    // empty file gives 0 and `write` is not called.
    std::size_t end = at - 1;
    if (crlf && end > 0 && rest[end - 1] == '\r') --end;
    if (end > 0 && !write(rest.substr(0, end))) return kUploadWriteFailed;
    return static_cast<int64_t>(end);
}
