/*
 * Recognises a small class of XPath expressions and evaluates them by walking the libxml2 tree
 * directly. Parsing first refuses what is not a relative location path, then cuts the rest into
 * steps, each a name with optional attribute tests; nullopt means outside this class, not
 * necessarily bad XPath. Selecting descends one step per recursion level and appends the matches
 * in document order. The ChildIndex handed through the walk remembers children by raw node
 * pointer, so it must not outlive the document or see its elements change.
 */
#include "import/relative_path.h"

#include <libxml/xpath.h>

#include <cstdlib>

namespace {

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// ASCII names only. A prefixed name such as a:b fails on the colon, which fits plain steps
// selecting only nodes without a namespace.
bool isName(const std::string& text) {
    if (text.empty() || !isNameStart(text[0])) return false;
    for (char c : text)
        if (!isNameChar(c)) return false;
    return true;
}

bool named(const xmlChar* name, const std::string& wanted) {
    return xmlStrEqual(name, reinterpret_cast<const xmlChar*>(wanted.c_str()));
}

// The expression cut at the "/" outside predicates and quotes.
std::vector<std::string> splitSteps(const std::string& expression) {
    // Starting with one empty step keeps back() valid and gives a path without "/" one entry.
    // a[@b="x/y"]/text() yields two entries; a//b yields an empty middle one, which parseStep
    // refuses.
    std::vector<std::string> steps(1);
    int depth = 0;
    char quote = 0;
    for (char c : expression) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (depth > 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '/' && depth == 0) {
            steps.emplace_back();
            continue;
        }
        steps.back() += c;
    }
    return steps;
}

// `@name="text"`, `@name='text'` or `@name=digits`.
std::optional<PlainPath::Test> parseTest(const std::string& text) {
    // The shortest test is four characters, such as @a=1.
    const std::size_t equals = text.find('=');
    if (text.size() < 4 || text[0] != '@' || equals == std::string::npos) return std::nullopt;
    PlainPath::Test test;
    test.attribute = text.substr(1, equals - 1);
    if (!isName(test.attribute)) return std::nullopt;
    const std::string value = text.substr(equals + 1);
    // The opening quote must recur only at the very end. Otherwise "a" or @b="c" would pass as one
    // quoted text.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0] &&
        value.find(value[0], 1) == value.size() - 1) {
        test.text = value.substr(1, value.size() - 2);
        return test;
    }
    if (value.empty()) return std::nullopt;
    for (char c : value)
        if (!isDigit(c)) return std::nullopt;
    test.isNumber = true;
    // XPath compares numbers as doubles, so @n=07 matches attribute values "7" and "7.0" alike.
    test.number = std::strtod(value.c_str(), nullptr);
    return test;
}

std::optional<PlainPath::Step> parseStep(const std::string& text) {
    PlainPath::Step step;
    const std::size_t open = text.find('[');
    step.name = text.substr(0, open);
    if (!isName(step.name)) return std::nullopt;
    if (open == std::string::npos) return step;
    // Two predicates in a row, [@a=1][@b=2], get past this test, but the text between the outer
    // brackets then fails in parseTest.
    if (text.back() != ']') return std::nullopt;
    const std::string predicate = text.substr(open + 1, text.size() - open - 2);
    static const std::string kAnd = " and ";
    for (std::size_t start = 0;;) {
        // The search ignores quotes: [@a="x and y"] is cut to @a="x, which parseTest refuses, so
        // such a step is never misread as two tests.
        const std::size_t next = predicate.find(kAnd, start);
        std::optional<PlainPath::Test> test = parseTest(predicate.substr(start, next - start));
        if (!test) return std::nullopt;
        step.tests.push_back(std::move(*test));
        if (next == std::string::npos) break;
        start = next + kAnd.size();
    }
    return step;
}

// A missing attribute fails the test, as an XPath comparison with an empty node set does. A value
// that is no number converts to NaN and equals no number.
bool passes(xmlNodePtr element, const PlainPath::Test& test) {
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (a->ns || !named(a->name, test.attribute)) continue;
        // The attribute's string value; one text child as a rule.
        const xmlNodePtr only = a->children;
        bool result;
        // The common single text child is compared in place. Other shapes, an empty attribute
        // among them, need the string libxml2 allocates, which has to be freed here.
        if (only && !only->next && only->type == XML_TEXT_NODE && only->content) {
            const char* value = reinterpret_cast<const char*>(only->content);
            result = test.isNumber ? xmlXPathCastStringToNumber(only->content) == test.number
                                   : test.text == value;
        } else {
            xmlChar* value = xmlXPathCastNodeToString(reinterpret_cast<xmlNodePtr>(a));
            result = test.isNumber ? xmlXPathCastStringToNumber(value) == test.number
                                   : test.text == reinterpret_cast<const char*>(value);
            xmlFree(value);
        }
        return result;  // an element has one attribute of a name
    }
    return false;
}

// An element without a namespace, the only kind a plain step selects.
bool isPlainElement(xmlNodePtr node) { return node->type == XML_ELEMENT_NODE && !node->ns; }

// A child of the step's name passes its tests.
bool passesTests(xmlNodePtr element, const PlainPath::Step& step) {
    for (const PlainPath::Test& test : step.tests)
        if (!passes(element, test)) return false;
    return true;
}

void walk(const PlainPath& path, xmlNodePtr element, std::size_t depth,
          std::vector<xmlNodePtr>& nodes, ChildIndex& index) {
    if (depth < path.steps.size()) {
        const PlainPath::Step& step = path.steps[depth];
        // One vector per recursion level: named may return a reference to it, and a deeper call
        // sharing it would overwrite the list this loop is still reading.
        std::vector<xmlNodePtr> few;
        for (xmlNodePtr child : index.named(element, step.name, few))
            if (passesTests(child, step)) walk(path, child, depth + 1, nodes, index);
        return;
    }
    if (path.elements) {
        nodes.push_back(element);
        return;
    }
    if (path.attribute.empty()) {
        // XPath's text() covers CDATA sections too. Only direct children count, each as its own
        // entry.
        for (xmlNodePtr child = element->children; child; child = child->next)
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                nodes.push_back(child);
        return;
    }
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        if (!attribute->ns && named(attribute->name, path.attribute))
            nodes.push_back(reinterpret_cast<xmlNodePtr>(attribute));
}

}  // namespace

// Predicate contents are checked only for balanced brackets and quotes. a/b[@c=1]/text() is
// accepted; a|b and count(a) are not.
bool isRelativeLocationPath(const std::string& expression) {
    if (expression.empty() || expression[0] == '/') return false;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        const char c = expression[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (depth > 0) {
            if (c == '"' || c == '\'') quote = c;
            else if (c == '[') ++depth;
            else if (c == ']') --depth;
            continue;
        }
        if (c == '[') {
            ++depth;
        } else if (c == '(') {
            // Only a node-type test: "name()" ending its step.
            const bool afterName = i > 0 && isNameChar(expression[i - 1]);
            const bool closes = i + 1 < expression.size() && expression[i + 1] == ')';
            // At the end of the expression the default "/" lets a final text() through, while
            // last()+1 fails on the "+".
            const char next = i + 2 < expression.size() ? expression[i + 2] : '/';
            if (!afterName || !closes || (next != '/' && next != '[')) return false;
            // Skips the ")", which the next branch would refuse.
            ++i;
        } else if (!isNameChar(c) && c != '/' && c != '@' && c != '*' && c != ':') {
            return false;  // an operator, a union, a blank: more than a path
        }
    }
    // A stray "]" outside a predicate was refused above, so depth cannot have gone negative;
    // splitSteps relies on this balance.
    return depth == 0 && !quote;
}

// The last part is the ending, not a step: a/b/@c gives steps a and b and attribute c. A lone
// text() gives no steps and selects the starting element's own text.
std::optional<PlainPath> PlainPath::parse(const std::string& expression) {
    if (!isRelativeLocationPath(expression)) return std::nullopt;
    std::vector<std::string> parts = splitSteps(expression);
    const std::string last = parts.back();
    parts.pop_back();
    PlainPath path;
    for (const std::string& part : parts) {
        std::optional<Step> step = parseStep(part);
        if (!step) return std::nullopt;
        path.steps.push_back(std::move(*step));
    }
    if (last == "text()") return path;
    if (last.size() > 1 && last[0] == '@' && isName(last.substr(1))) {
        path.attribute = last.substr(1);
        return path;
    }
    return std::nullopt;
}

// With the leading "/" dropped, the first step names the root element, so select has to start at
// the document node. /Config/a fails the first parse, then succeeds as Config/a/text() with
// elements set. //a is refused both times.
std::optional<PlainPath> PlainPath::parseAbsolute(const std::string& expression) {
    if (expression.size() < 2 || expression[0] != '/') return std::nullopt;
    const std::string relative = expression.substr(1);
    if (std::optional<PlainPath> path = parse(relative)) {
        if (path->steps.empty()) return std::nullopt;  // the document has no text or attributes
        return path;
    }
    // Ending in a child step: that step followed by text() parses alike.
    std::optional<PlainPath> path = parse(relative + "/text()");
    if (!path) return std::nullopt;
    path->elements = true;
    return path;
}

void PlainPath::select(xmlNodePtr element, std::vector<xmlNodePtr>& nodes, ChildIndex& index) const {
    walk(*this, element, 0, nodes, index);
}

bool isPlainName(const std::string& name) { return isName(name); }

// The result refers either to few or to a list the index owns, so it holds only until few is
// reused or the index goes away.
const std::vector<xmlNodePtr>& ChildIndex::named(xmlNodePtr parent, const std::string& name,
                                                 std::vector<xmlNodePtr>& few) {
    auto found = parents_.find(parent);
    if (found == parents_.end()) {
        int count = 0;
        // Counts nodes of every kind, blank text included, and stops at the threshold so long
        // lists are not counted in full.
        for (xmlNodePtr child = parent->children; child && count < kManyChildren; child = child->next)
            ++count;
        if (count < kManyChildren) {
            few.clear();
            // The "::" is needed because the member named hides the free function here.
            for (xmlNodePtr child = parent->children; child; child = child->next)
                if (isPlainElement(child) && ::named(child->name, name)) few.push_back(child);
            return few;
        }
        // Held by pointer, so lists already handed out stay in place when deeper walks add further
        // parents to the map.
        auto byName = std::make_unique<ByName>();
        for (xmlNodePtr child = parent->children; child; child = child->next)
            if (isPlainElement(child)) (*byName)[reinterpret_cast<const char*>(child->name)].push_back(child);
        found = parents_.emplace(parent, std::move(byName)).first;
    }
    static const std::vector<xmlNodePtr> kNone;
    const auto children = found->second->find(name);
    return children == found->second->end() ? kNone : children->second;
}
