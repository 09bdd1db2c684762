// Small libxml2 helpers of the merge. Texts go into the document literally:
// "A & B" stays "A & B" and "&x;" never becomes an entity reference.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

// The element children of a node, in document order.
class ElementChildren {
public:
    explicit ElementChildren(xmlNodePtr parent) : first_(next(parent ? parent->children : nullptr)) {}
    struct Iterator {
        xmlNodePtr node;
        xmlNodePtr operator*() const { return node; }
        Iterator& operator++() {
            node = ElementChildren::next(node->next);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return node != other.node; }
    };
    Iterator begin() const { return {first_}; }
    Iterator end() const { return {nullptr}; }
    static xmlNodePtr next(xmlNodePtr node) {
        while (node && node->type != XML_ELEMENT_NODE) node = node->next;
        return node;
    }

private:
    xmlNodePtr first_;
};

bool isNamed(xmlNodePtr node, const char* name);

// The attribute's value; none when the element does not carry it.
std::optional<std::string> attributeText(xmlNodePtr element, const char* name);

// A list element's number from its Id attribute: plain decimal digits within
// [low, high]; none otherwise.
std::optional<int> idNumber(xmlNodePtr element, const char* attribute, int low, int high);

// The first child's text when it is a text node, else none.
std::optional<std::string> firstText(xmlNodePtr element);

// Replaces the element's text: the content of its first text child, or a new
// text child when it has none. The text is made fit for XML first
// (xmlText below), so that the saved file parses again.
void setElementText(xmlNodePtr element, const std::string& text);

// The text without the characters XML 1.0 does not allow (control
// characters other than tab, line feed and carriage return; U+FFFE, U+FFFF),
// every byte that is not part of sound UTF-8 turned into U+FFFD.
std::string xmlText(const std::string& text);
