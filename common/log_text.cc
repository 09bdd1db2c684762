/*
 * Turns foreign text into something that fits on one bounded log line. clientTextForLog() does the
 * escaping and cutting in a single pass; the two message functions trim line ends, pass the rest
 * through it and add the one real newline.
 */
#include "common/log_text.h"

namespace {

bool continuesSequence(unsigned char c) { return (c & 0xC0) == 0x80; }

// U+0080 to U+009F in UTF-8: 0xC2 followed by 0x80 to 0x9F.
bool beginsC1Control(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) < 0xA0 && continuesSequence(text[i + 1]);
}

std::string_view withoutLineEnd(std::string_view line) {
    if (line.empty() || line.back() != '\n') return line;
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::string messageForLog(std::string_view message) {
    return clientTextForLog(withoutLineEnd(message)) + "\n";
}

std::string toolErrorsForLog(std::string_view errors) {
    // Only the outer line ends go; inner ones are escaped. "\nE1\nE2\n" has first 1 and last 5,
    // and becomes "E1\x0aE2" plus a newline.
    const std::size_t first = errors.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return "";
    const std::size_t last = errors.find_last_not_of("\r\n");
    return messageForLog(errors.substr(first, last + 1 - first));
}

std::string clientTextForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    constexpr std::size_t kKeptMax = kClientTextMax - kClientTextCutMark.size();
    std::string out;
    std::size_t kept = 0;  // out's length at the last character start within kKeptMax
    int continuations = 0;
    bool escapeNext = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A UTF-8 sequence has at most three continuation bytes; a longer
        // run is no character, and may be cut anywhere.
        const bool startsCharacter = !continuesSequence(c) || continuations == 3;
        continuations = startsCharacter ? 0 : continuations + 1;
        // The mark takes 4 of the 256 bytes, so kept stops at 252 or less. For 300 plain letters
        // the 257th byte triggers the cut: out shrinks to 252 and ends at 256 with the mark.
        if (startsCharacter && out.size() <= kKeptMax) kept = out.size();

        const bool escape = c < 0x20 || c == 0x7F || c == '\\' || escapeNext;
        // Set on 0xC2 and used in the next round, so both bytes of a C1 control are escaped: 0xC2
        // 0x85 becomes "\xc2\x85".
        escapeNext = beginsC1Control(text, i);
        if (escape || escapeNext) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        if (out.size() > kClientTextMax) {
            out.resize(kept);
            out += kClientTextCutMark;
            return out;
        }
    }
    return out;
}
