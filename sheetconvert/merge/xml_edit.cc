#include "sheetconvert/merge/xml_edit.h"

#include <cstdint>
#include <cstring>

namespace {
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
}  // namespace

bool isNamed(xmlNodePtr node, const char* name) {
    return node && node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::optional<std::string> attributeText(xmlNodePtr element, const char* name) {
    xmlChar* value = xmlGetNoNsProp(element, x(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<int> idNumber(xmlNodePtr element, const char* attribute, int low, int high) {
    auto text = attributeText(element, attribute);
    if (!text || text->empty() || text->size() > 9) return std::nullopt;
    int value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::string> firstText(xmlNodePtr element) {
    xmlNodePtr child = element->children;
    if (!child || child->type != XML_TEXT_NODE || !child->content) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(child->content));
}

std::string xmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = bytes[i];
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool sound = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; sound && k < length; ++k) {
            sound = (bytes[i + k] & 0xC0) == 0x80;
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not sound.
        if (sound && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                      (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF))
            sound = false;
        if (!sound) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        bool allowed = code >= 0x20 ? code != 0xFFFE && code != 0xFFFF
                                    : code == '\t' || code == '\n' || code == '\r';
        if (allowed) out.append(text, i, length);
        i += length;
    }
    return out;
}

void setElementText(xmlNodePtr element, const std::string& raw) {
    const std::string text = xmlText(raw);
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            // On a text node the content is taken as it is, never parsed.
            xmlNodeSetContent(child, x(text.c_str()));
            return;
        }
    }
    xmlAddChild(element, xmlNewDocText(element->doc, x(text.c_str())));
}
