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
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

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

    // nullopt when `expression` is not a plain path.
    static std::optional<PlainPath> parse(const std::string& expression);
    // Appends what the path selects below `element` (an element node).
    void select(xmlNodePtr element, std::vector<xmlNodePtr>& nodes) const;
};
