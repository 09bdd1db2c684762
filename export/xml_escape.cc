/*
 * Turns stored text into XML text in one pass over its bytes, and builds the place name and the
 * TextError used when a value is refused.
 */
#include "export/xml_escape.h"

#include "common/text_error.h"

std::string xmlEscape(const std::string& text, Quotes quotes) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte: in UTF-8 the bytes of a multi-byte character are all 0x80 or above, so
    // they match no case.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        case '"':
            if (quotes == Quotes::Escaped) out += "&quot;";
            else out += c;
            break;
        default: out += c; break;
        }
    }
    return out;
}

std::string storedPlace(const std::string& nodePath, int64_t listIndex, const std::string& key) {
    return nodePath + "[" + std::to_string(listIndex) + "]." + key;
}

void throwNotXmlText(const std::string& what, std::size_t offset) {
    throw TextError(what + " holds a character that XML cannot carry (byte " + std::to_string(offset) + ")");
}
