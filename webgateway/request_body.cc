/*
 * Takes request bodies apart with plain string operations that hold no state. A normal body is
 * URL-decoded by the caller, then split into tokens and quoted parameters; a multipart body only
 * has its session token picked out. Malformed input yields empty values, not errors.
 */
#include "webgateway/request_body.h"

namespace {

// Gives token() and parameter() something lasting to refer to when the index is out of range.
const std::string kEmpty;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> splitTokens(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // For "a&&b" the pieces are [0,1), an empty one at 2, which is dropped, and [3,4). Setting end
    // to the text size makes the last piece end the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter 'A'. Decoding is a single pass: "%2541"
            // becomes "%41" and stays so.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string htmlEscape(std::string_view text, bool escapeApostrophe) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'':
            if (escapeApostrophe) out += "&#39;";
            else out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

const std::string& RequestTokens::token(std::size_t i) const {
    return i < tokens.size() ? tokens[i] : kEmpty;
}

const std::string& RequestTokens::parameter(std::size_t i) const {
    return i < parameters.size() ? parameters[i] : kEmpty;
}

// An empty pair of quotes and a missing pair both give an empty string.
std::string quotedValue(std::string_view parameter) {
    std::size_t open = parameter.find('"');
    if (open == std::string_view::npos) return {};
    std::size_t close = parameter.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(parameter.substr(open + 1, close - open - 1));
}

RequestTokens parseRequestBody(std::string_view body) {
    RequestTokens r;
    std::vector<std::string> parts = splitTokens(body, '?');
    if (!parts.empty()) r.tokens = splitTokens(parts[0], '&');
    // A parameter without quotes keeps its position as an empty value: a=1&b="2" gives "" and "2",
    // so later indexes do not shift.
    if (parts.size() > 1)
        for (const auto& p : splitTokens(parts[1], '&')) r.parameters.push_back(quotedValue(p));
    return r;
}

std::string multipartSessionToken(std::string_view body) {
    std::size_t start = 0;
    // Skips the boundary, one part header and the blank line, so the token must be the first part
    // and have a single header line. A body with fewer lines gives an empty token, which validates
    // as no session.
    for (int line = 0; line < 3; ++line) {
        std::size_t nl = body.find('\n', start);
        if (nl == std::string_view::npos) return {};
        start = nl + 1;
    }
    std::size_t end = body.find('\n', start);
    std::string_view line = body.substr(start, end == std::string_view::npos ? body.size() - start : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}
