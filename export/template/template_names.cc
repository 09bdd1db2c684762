/*
 * Walks a parsed template and records, by first name part, which elements of a data name a render
 * may read. dataNames() starts at the top node list; the two collectNames() overloads recurse
 * through nodes, branches and expressions and add to one shared map through readAt(). Where no
 * fixed element can be told, the name is marked as read whole, so the result errs towards too
 * much.
 */
#include <charconv>
#include <optional>

#include "export/template/template_tree.h"

namespace template_engine {

namespace {

using Names = std::map<std::string, NameReads>;

// A decimal element number ("2" of "list.2"), none for anything else.
std::optional<std::int64_t> elementNumber(const std::string& text) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up, so "2x" and "" give none; from_chars also accepts a minus
    // sign, hence the test for negatives.
    if (error != std::errc() || end != text.data() + text.size() || number < 0) return std::nullopt;
    return number;
}

void readAt(Names& names, const std::string& name, std::optional<std::int64_t> element) {
    if (name.empty()) return;
    NameReads& reads = names[name];
    if (element)
        reads.elements.insert(*element);
    else
        reads.everyElement = true;
}

void collectNames(const Expression& e, Names& names) {
    switch (e.kind) {
    case Expression::Kind::Literal:
        return;
    case Expression::Kind::Name:
        readAt(names, e.path.front(), e.path.size() > 1 ? elementNumber(e.path[1]) : std::nullopt);
        return;
    case Expression::Kind::Operation:
        break;
    }
    if (e.op == Op::At) {
        const Expression& list = *e.operands[0];
        const Expression& index = *e.operands[1];
        // at(list, 2) notes element 2 alone. at(list, i) and at(list, -1), whose index parses as a
        // negation and not as a literal, drop to the general walk below, which marks list as read
        // whole.
        if (list.kind == Expression::Kind::Name && list.path.size() == 1 &&
            index.kind == Expression::Kind::Literal && index.literal.is_number_integer()) {
            readAt(names, list.path.front(),
                   index.literal.get<std::int64_t>() >= 0 ? std::optional(index.literal.get<std::int64_t>())
                                                          : std::nullopt);
            return;
        }
    }
    // default(x, other) lets x be absent.
    const std::size_t first = e.op == Op::Default ? 1 : 0;
    for (std::size_t i = first; i < e.operands.size(); ++i) collectNames(*e.operands[i], names);
}

void collectNames(const NodeList& nodes, Names& names) {
    for (const Node& node : nodes) {
        if (node.expression) collectNames(*node.expression, names);
        for (const Branch& branch : node.branches) {
            if (branch.condition) collectNames(*branch.condition, names);
            collectNames(branch.body, names);
        }
        collectNames(node.body, names);
    }
}

}  // namespace

std::map<std::string, NameReads> dataNames(const Template& parsed) {
    Names names;
    collectNames(parsed.tree().nodes, names);
    return names;
}

}  // namespace template_engine
