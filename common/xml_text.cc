#include "common/xml_text.h"

#include <cstdint>

namespace {

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at `p`; its length, or 0 when it is not a
// well-formed, shortest sequence.
std::size_t decode(std::string_view s, std::size_t p, uint32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(p);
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
    if (s.size() - p < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(p + i) & 0x3F);
    }
    return code < minimum ? 0 : length;
}

}  // namespace

std::optional<std::size_t> firstNonXmlCharacter(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size()) {
        uint32_t code = 0;
        const std::size_t length = decode(text, p, code);
        if (length == 0 || !isXmlChar(code)) return p;
        p += length;
    }
    return std::nullopt;
}
