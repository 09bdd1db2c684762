/*
 * Walks a text one UTF-8 character at a time: decodeUtf8 turns the bytes at a position into a code
 * point, isXmlChar judges it, and firstNonXmlCharacter stops at the first position where either
 * says no.
 */
#include "common/xml_text.h"

// Needs `at` below text.size(). When it returns 0, `code` may hold a half-built value.
std::size_t decodeUtf8(std::string_view text, std::size_t at, uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length;
    uint32_t minimum;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The minimum for the length catches overlong forms: C0 AF decodes to 0x2F, which is below
    // 0x80 and so belongs in one byte.
    const bool sound = code >= minimum && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
    return sound ? length : 0;
}

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::optional<std::size_t> firstNonXmlCharacter(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size()) {
        uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, p, code);
        if (length == 0 || !isXmlChar(code)) return p;
        p += length;
    }
    return std::nullopt;
}
