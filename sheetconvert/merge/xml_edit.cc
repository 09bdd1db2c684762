/*
 * Reads and replaces attributes and texts of libxml2 nodes. The reading functions hand back
 * copies, or none when there is nothing to read, so callers have no libxml2 memory to free.
 * idNumber builds on attributeText, and setElementText passes its text through xmlText before the
 * tree is touched. Edits change the tree in place.
 */
#include "sheetconvert/merge/xml_edit.h"

#include <cstdint>
#include <cstring>

#include "common/xml_text.h"

namespace {
const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
}  // namespace

bool isNamed(xmlNodePtr node, const char* name) {
    return node && node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::optional<std::string> attributeText(xmlNodePtr element, const char* name) {
    // libxml2 returns an allocated copy, which must be released with xmlFree once the text is
    // taken over.
    xmlChar* value = xmlGetNoNsProp(element, x(name));
    if (!value) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::optional<int> idNumber(xmlNodePtr element, const char* attribute, int low, int high) {
    auto text = attributeText(element, attribute);
    // Nine digits at most keep the sum below within an int: 999999999 still fits. Leading zeros
    // pass, so "007" is 7.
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
    std::size_t i = 0;
    while (i < text.size()) {
        uint32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        if (length == 0) {
            // Length 0 means no sound sequence starts here. One byte is replaced by U+FFFD and
            // decoding resumes at the next, so sound characters after it survive.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (isXmlChar(code)) out.append(text, i, length);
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
    // The element takes ownership of the new node. It is added as the last child, after any child
    // elements.
    xmlAddChild(element, xmlNewDocText(element->doc, x(text.c_str())));
}
