// The scoped reads of ConfigReader: element selections kept per document
// and the reads below them (config_reader.h).
#include <libxml/xpath.h>

#include <memory>
#include <optional>

#include "common/text_error.h"
#include "import/config_reader.h"
#include "import/reader_parts.h"

using namespace selected_nodes;

// Evaluates the path without its trailing slash and keeps the nodes, which need not be elements:
// "/Config/list/e/@id/" keeps attributes. An early return leaves the scope unevaluated;
// selectBelow then runs elementXPath and the path as one expression, so a failure shows at the
// read and not here. An evaluated scope without elements means something else: the path is known
// to select nothing.
ConfigReader::Scope ConfigReader::selectElements(const std::string& elementXPath) {
    Scope scope;
    scope.elementXPath = elementXPath;
    if (elementXPath.size() < 2 || elementXPath.back() != '/') return scope;
    std::unique_ptr<Selection> selection;
    try {
        selection = evaluate(elementXPath.substr(0, elementXPath.size() - 1));
    } catch (const TextError&) {
        return scope;  // the whole expressions fail as they would
    }
    // A number or string: only the whole expressions say what reads below it give.
    if (selection->object->type != XPATH_NODESET) return scope;
    for (int i = 0; i < selection->size(); ++i) {
        // Namespace nodes of a selection go with it.
        if (selection->node(i)->type == XML_NAMESPACE_DECL) return scope;
        scope.elements.push_back(selection->node(i));
    }
    scope.evaluated = true;
    return scope;
}

// Picks the matches out of the list that idEntries keeps, so asking for many ids of one path
// evaluates that path once. Elements that share an id all go into the scope.
ConfigReader::Scope ConfigReader::selectElementById(const std::string& elementPath,
                                                    const std::string& attribute, int id,
                                                    bool asNumber) {
    const std::string number = std::to_string(id);
    Scope scope;
    scope.elementXPath = elementPath + "[@" + attribute + "=" +
                         (asNumber ? number : "\"" + number + "\"") + "]/";
    const std::vector<IdEntry>* entries = idEntries(elementPath, attribute);
    if (!entries) return scope;  // the whole expressions fail as they would
    // An id of "07" has the number 7, so it matches 7 as a number but not as the text "7". Text
    // that is no number became NaN, which equals no id.
    for (const IdEntry& entry : *entries)
        if (asNumber ? entry.number == id : entry.value == number) scope.elements.push_back(entry.element);
    scope.evaluated = true;
    return scope;
}

const std::vector<ConfigReader::IdEntry>* ConfigReader::idEntries(const std::string& elementPath,
                                                                  const std::string& attribute) {
    const std::string name = elementPath + "\n" + attribute;
    auto found = idEntries_.find(name);
    // A path that failed is remembered too, as an empty optional, and gives null again without a
    // new evaluation.
    if (found != idEntries_.end()) return found->second ? &*found->second : nullptr;
    std::optional<std::vector<IdEntry>> entries;
    if (const std::vector<xmlNodePtr>* elements = elementList(elementPath)) {
        entries.emplace();
        for (xmlNodePtr element : *elements) {
            for (xmlAttrPtr a = element->properties; a; a = a->next) {
                // An unprefixed @name in XPath matches only attributes without a namespace, so
                // p:id does not count as id.
                if (a->ns || !xmlStrEqual(a->name, BAD_CAST attribute.c_str())) continue;
                // The attribute's string value, and that as an XPath number.
                xmlChar* value = xmlXPathCastNodeToString(reinterpret_cast<xmlNodePtr>(a));
                entries->push_back({element, reinterpret_cast<const char*>(value),
                                    xmlXPathCastStringToNumber(value)});
                xmlFree(value);
                break;
            }
        }
    }
    const auto& stored = idEntries_.emplace(name, std::move(entries)).first->second;
    return stored ? &*stored : nullptr;
}

ConfigReader::Scope ConfigReader::selectElementAt(const std::string& elementPath, int position) {
    const std::string expression = elementPath + "[" + std::to_string(position) + "]/";
    const std::size_t slash = elementPath.rfind('/');
    // For "e" or "/Config" nothing before the last slash names a parent element, so the general
    // evaluation takes over.
    if (slash == std::string::npos || slash == 0) return selectElements(expression);
    const std::string name = elementPath.substr(slash + 1);
    if (!PlainPath::parse(name + "/text()")) return selectElements(expression);
    Scope scope;
    scope.elementXPath = expression;
    const std::vector<xmlNodePtr>* parents = elementList(elementPath.substr(0, slash));
    if (!parents) return scope;
    // The position-th child of that name of each parent.
    std::vector<xmlNodePtr> few;
    for (xmlNodePtr parent : *parents) {
        // The reference may be to few, which the call for the next parent can fill anew, so it is
        // used up within this turn.
        const std::vector<xmlNodePtr>& named = children_->named(parent, name, few);
        // XPath counts from 1: position 0 and positions past the end add nothing. Testing for 1
        // first also keeps a negative position from becoming a huge size.
        if (position >= 1 && static_cast<std::size_t>(position) <= named.size())
            scope.elements.push_back(named[position - 1]);
    }
    scope.evaluated = true;
    return scope;
}

std::vector<ConfigReader::Scope> ConfigReader::selectChildren(const Scope& parent,
                                                              const std::string& name) {
    std::vector<Scope> children;
    const std::string base = parent.elementXPath + name;
    auto add = [&](xmlNodePtr child) {
        Scope scope;
        // The second "a" below "/Config/list/e[3]/" gets the path "/Config/list/e[3]/a[2]/"; the
        // size before the push gives the number.
        scope.elementXPath = base + "[" + std::to_string(children.size() + 1) + "]/";
        if (child) scope.elements.push_back(child);
        scope.evaluated = child != nullptr;
        children.push_back(std::move(scope));
    };
    // Only below a single element is the n-th named child the same as name[n]; with two parents,
    // name[1] selects a child of each.
    const bool oneElement = parent.evaluated && parent.elements.size() == 1 &&
                            parent.elements.front()->type == XML_ELEMENT_NODE;
    if (oneElement && isPlainName(name)) {
        std::vector<xmlNodePtr> few;
        for (xmlNodePtr child : children_->named(parent.elements.front(), name, few)) add(child);
        return children;
    }
    // Otherwise the reads below each child evaluate their whole expressions.
    for (int r = countNodes(base); r > 0; --r) add(nullptr);
    return children;
}

// Success and failure are both kept by path, so each path is evaluated once. The node pointers
// hold only as long as the document they came from stays loaded.
const std::vector<xmlNodePtr>* ConfigReader::elementList(const std::string& elementPath) {
    auto found = elementLists_.find(elementPath);
    if (found == elementLists_.end()) {
        std::optional<std::vector<xmlNodePtr>> elements;
        try {
            auto selection = evaluate(elementPath);
            // Caught just below, so a number or string is stored like a path that failed.
            if (selection->object->type != XPATH_NODESET) throw TextError("not a node set");
            elements.emplace();
            for (int i = 0; i < selection->size(); ++i)
                if (selection->node(i)->type == XML_ELEMENT_NODE) elements->push_back(selection->node(i));
        } catch (const TextError&) {
        }
        found = elementLists_.emplace(elementPath, std::move(elements)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// Tries three ways in turn: a plain path is walked through the tree, another relative path runs
// compiled with the element as context node, and the rest is evaluated as one whole expression.
// The ways must agree in their nodes and in whether they fail.
ConfigReader::Nodes ConfigReader::selectBelow(const Scope& scope, const std::string& path,
                                              bool text) {
    scratch_.clear();
    Nodes nodes{scratch_, nullptr};
    auto expressionOf = [&] { return text ? path + "text()" : path; };
    auto take = [&](std::unique_ptr<Selection> selection) {
        for (int i = 0; i < selection->size(); ++i) nodes.list.push_back(selection->node(i));
        // Namespace nodes belong to the XPath result itself, so the selection has to live as long
        // as the list that points into it.
        nodes.selection = std::move(selection);
        return std::move(nodes);
    };
    auto whole = [&] { return take(evaluate(scope.elementXPath + expressionOf())); };
    // Several elements, whose nodes may interleave in document order: only
    // the whole expression says.
    if (!scope.evaluated || scope.elements.size() > 1) return whole();
    // The same path is a different expression in each kind of read: "a/" becomes "a/text()" for
    // text and stays "a/" otherwise. One shared map would mix them up.
    auto& paths = text ? textPaths_ : relativePaths_;
    auto found = paths.find(path);
    if (found == paths.end()) {
        const std::string expression = expressionOf();
        auto relative = std::make_unique<RelativePath>();
        // "a | b/c/text()" is no relative path: behind "/Config/list/e[2]/" only its first branch
        // would start from e, while from a context node both would.
        relative->relative = isRelativeLocationPath(expression);
        if (relative->relative) {
            relative->plain = PlainPath::parse(expression);
            relative->compiled =
                xmlXPathCtxtCompile(context(), reinterpret_cast<const xmlChar*>(expression.c_str()));
        }
        found = paths.emplace(path, std::move(relative)).first;
    }
    const RelativePath& relative = *found->second;
    // More than a path, or one that does not compile: as the whole expression.
    if (!relative.relative || !relative.compiled) return whole();
    if (relative.plain) {
        // Below nothing, nothing: a plain path cannot fail.
        if (scope.elements.empty()) return nodes;
        // A scope can also hold an attribute, text or document node; those go on to the compiled
        // evaluation.
        if (scope.elements.front()->type == XML_ELEMENT_NODE) {
            relative.plain->select(scope.elements.front(), nodes.list, *children_);
            return nodes;
        }
    }
    // What evaluates to nothing may still fail (an unknown prefix, say).
    if (scope.elements.empty()) return whole();
    xmlNodePtr element = scope.elements.front();
    xmlXPathContextPtr ctx = context();
    ctx->node = element;
    auto selection = std::make_unique<Selection>();
    selection->object = xmlXPathCompiledEval(relative.compiled, ctx);
    // Cleared before the result is checked, so that the throw below leaves no context node behind
    // for the next evaluation either.
    ctx->node = nullptr;
    if (!selection->object)
        throw TextError("Error: unable to evaluate xpath expression " + scope.elementXPath + expressionOf());
    return take(std::move(selection));
}

std::string ConfigReader::getTextByPath(const Scope& scope, const std::string& path,
                                        const std::string& defaultPath) {
    // The temporary from selectBelow, with any selection it holds, lives until firstText has
    // returned its own string. The default is looked up only when there is no text, as that lookup
    // can fail too.
    std::optional<std::string> text = firstText(selectBelow(scope, path, true).list, true);
    return text ? *text : defaultFallback(defaultPath);
}

std::string ConfigReader::getTextOrDefault(const Scope& scope, const std::string& path,
                                           const std::string& defaultText) {
    std::optional<std::string> text = firstText(selectBelow(scope, path, true).list, false);
    return text ? *text : defaultText;
}

std::string ConfigReader::getAttributeByPath(const Scope& scope, const std::string& path,
                                             const std::string& defaultPath) {
    std::optional<std::string> value = firstAttribute(selectBelow(scope, path, false).list);
    return value ? *value : defaultFallback(defaultPath);
}
