// What ConfigReader's two source files share: the whole-expression reads
// (config_reader.cc) and the scoped reads (scoped_reads.cc) take their
// values from selected nodes alike (node kinds as config_reader.h says),
// and the reader frees the scoped reads' compiled paths with its document.
#pragma once

#include <libxml/xpath.h>

#include <optional>
#include <span>
#include <string>

#include "common/text_error.h"
#include "import/config_reader.h"
#include "import/relative_path.h"

// The node set of one evaluation; the context is the reader's.
struct ConfigReader::Selection {
    xmlXPathObjectPtr object = nullptr;
    ~Selection() {
        if (object) xmlXPathFreeObject(object);
    }
    int size() const {
        return object && object->nodesetval ? object->nodesetval->nodeNr : 0;
    }
    xmlNodePtr node(int i) const { return object->nodesetval->nodeTab[i]; }
};

// A relative path of scoped reads: walked when plain, else compiled.
struct ConfigReader::RelativePath {
    bool relative = false;  // a relative location path
    std::optional<PlainPath> plain;
    xmlXPathCompExprPtr compiled = nullptr;
    ~RelativePath() {
        if (compiled) xmlXPathFreeCompExpr(compiled);
    }
};

namespace selected_nodes {

inline std::string contentOf(xmlNodePtr node) {
    return node->content ? reinterpret_cast<const char*>(node->content) : "";
}

inline bool passedOver(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_NAMESPACE_DECL;
}

// The value of an attribute node: its text children joined (one child as a rule).
inline std::string attributeValue(xmlNodePtr attribute) {
    std::string value;
    for (xmlNodePtr child = attribute->children; child; child = child->next) value += contentOf(child);
    return value;
}

// The value of getTextByPath's and getTextOrDefault's selected nodes; nullopt
// when there are none.
inline std::optional<std::string> firstText(std::span<xmlNodePtr const> nodes, bool otherKindsFail) {
    if (nodes.empty()) return std::nullopt;
    for (xmlNodePtr node : nodes) {
        if (node->type == XML_TEXT_NODE) return contentOf(node);
        if (otherKindsFail && !passedOver(node)) throw TextError("unknown node in getTextByPath");
    }
    return "";
}

// getAttributeByPath's value of its selected nodes; nullopt when there are none.
inline std::optional<std::string> firstAttribute(std::span<xmlNodePtr const> nodes) {
    if (nodes.empty()) return std::nullopt;
    for (xmlNodePtr node : nodes) {
        if (passedOver(node)) continue;
        if (node->type == XML_ATTRIBUTE_NODE) return attributeValue(node);
        if (node->type == XML_TEXT_NODE) return contentOf(node);
        throw TextError("unknown node in getAttributeByPath");
    }
    return "";
}

inline std::span<xmlNodePtr const> nodesOf(xmlXPathObjectPtr object) {
    if (!object || !object->nodesetval || object->nodesetval->nodeNr == 0) return {};
    return {object->nodesetval->nodeTab, static_cast<std::size_t>(object->nodesetval->nodeNr)};
}

}  // namespace selected_nodes
