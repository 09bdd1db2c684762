// The relative paths of scoped reads (ConfigReader::Scope).
//
// A relative location path is a chain of steps separated by "/" (an empty
// step between two is "//"), not starting with "/": each step a name test,
// "*", "@" name, ".", "..", an axis ("axis::name") or a node-type test
// ("text()", "node()"), followed by any number of predicates ("[...]").
// From one context node it selects what the same steps written after an
// expression that selects only that node select.
//
// A plain path is a relative location path of child steps ending in
// "text()" or "@name": "text()", "a/text()", "a/b/@x",
// `function[@type="horn" and @index=2]/enabled/text()`. A child step is a
// name, optionally with one predicate of attribute tests joined by " and ":
// @name="text" or @name='text' (the attribute's value is the text) or
// @name=digits (its value as an XPath number equals the number). Names are
// ASCII (letters, digits, "_", "-", "."; not starting with a digit, "-" or
// "."). From an element a plain path selects what XPath selects for it:
// the child elements of each name that have no namespace and pass the tests,
// then their text and CDATA children, or their attribute of that name
// without a namespace, in document order.
//
// An absolute plain path is "/" and one or more child steps, ending in
// "text()", "@name" or a child step (the elements themselves):
// "/Config/node", "/Config/AnnunciatorConfig/deviceTyp/text()". From the
// document node it selects what XPath selects.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The child elements by name of the parents that have many, made at the
// first step below such a parent: a walk then takes the children of a name
// without passing over all the others. Only for documents that stay as
// they are while it lives.
class ChildIndex {
public:
    // The children of `parent` named `name` without a namespace, in
    // document order; those of a parent of few children are gathered into
    // `few` and returned from there.
    const std::vector<xmlNodePtr>& named(xmlNodePtr parent, const std::string& name,
                                         std::vector<xmlNodePtr>& few);
    void clear() { parents_.clear(); }

private:
    static constexpr int kManyChildren = 64;
    using ByName = std::unordered_map<std::string, std::vector<xmlNodePtr>>;
    std::unordered_map<xmlNodePtr, std::unique_ptr<ByName>> parents_;
};

bool isRelativeLocationPath(const std::string& expression);

struct PlainPath {
    struct Test {
        std::string attribute;
        std::string text;   // the value, for a text test
        double number = 0;  // for a number test
        bool isNumber = false;
    };
    struct Step {
        std::string name;
        std::vector<Test> tests;  // all must hold
    };
    std::vector<Step> steps;
    std::string attribute;  // "" for text()
    bool elements = false;  // ends in a child step (absolute paths only)

    // nullopt when `expression` is not a plain path.
    static std::optional<PlainPath> parse(const std::string& expression);
    // nullopt when `expression` is not an absolute plain path.
    static std::optional<PlainPath> parseAbsolute(const std::string& expression);
    // Appends what the path selects below `element` (an element node, or
    // the document node for an absolute path).
    void select(xmlNodePtr element, std::vector<xmlNodePtr>& nodes, ChildIndex& index) const;
};

// Whether `name` can be a step of a plain path.
bool isPlainName(const std::string& name);
