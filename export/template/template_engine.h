// The template engine of the device export: a template text is parsed once
// into a tree, and the tree is rendered with one JSON data object.
//
//     template_engine::Template tree = template_engine::parse(text);
//     std::string xml = template_engine::render(tree, data);
//
// Syntax
//   text              copied to the output byte for byte (no line statements)
//   {{ expression }}  the value: a string without quotes, an integer in
//                     decimal, another number as the JSON library prints it,
//                     null as nothing, true/false, arrays and objects as JSON
//   {% statement %}   if EXPR / else if EXPR / else / endif,
//                     for X in EXPR / for K, V in EXPR / endfor
//   {# comment #}     dropped
//   A '-' just inside a delimiter strips: "{{-", "{%-", "{#-" remove the
//   blanks and tabs before the tag when they are all of its line so far;
//   "-}}", "-%}", "-#}" remove all white space (line breaks too) after it.
//   "{%+" is the plain "{%".
//
// Expressions
//   literals    "strings" (JSON escapes), integers, decimals, true, false, null
//   names       letters, digits, '_' and '.'; a dot walks into the value like
//               a JSON pointer ("list.2" is the third element). A name is
//               looked up in the loop variables (innermost first), then in
//               the data, only when it is evaluated.
//   operators   lowest first; one level binds left to right:
//                 and or            (one level: "a or b and c" is "(a or b) and c")
//                 == != < <= > >=
//                 + -               (strings concatenate, integers stay integers)
//                 not, unary -      (so "not a == b" is "(not a) == b")
//               ( ) groups. "and" and "or" evaluate their right side only
//               when it decides the result.
//   truth       false, 0, null, [] and {} are false; every string is true
//               (also "" and "0").
//   functions   at(list, index) / at(object, key), range(n) -> [0 .. n-1]
//               (n < 0: []), length(x) (bytes of a string, elements of a
//               list or object), exists("dotted.name"), default(expr, other)
//               (other when a name in expr is not found).
//   loops       loop.index, loop.index1, loop.is_first, loop.is_last and
//               loop.parent (the enclosing loop's "loop"); "for k, v" walks an
//               object in its key order.
//
// Errors: one type, TemplateError, whose message is the engine's text without
// a location. kind() tells which step failed:
//   Parse   every malformed template: "unmatched if", "unmatched for",
//           "endif without matching if", "else without matching if",
//           "endfor without matching for", "expected statement close, got 'x'",
//           "expected expression close, got 'x'", "expected comment close, got
//           '<eof>'", "expected statement, got 'x'", "expected id, got 'x'",
//           "expected 'in', got 'x'", "expected expression, got 'x'",
//           "expected ')', got 'x'", "empty expression", "malformed expression"
//           (two operands with no operator between them), "unknown function f"
//           (also for a known name with the wrong number of arguments),
//           "unterminated string", "invalid string 'x'" (a bad escape, a raw
//           control character), "invalid number 'x'" (beyond a double's range),
//           "unexpected character 'x'",
//           "too deeply nested" (more than kMaxNesting blocks or expression levels).
//   Render  "variable 'x' not found", "object must be an array", "object must
//           be an object", "array index N is out of range", the JSON library's
//           own texts for a value of the wrong type, and the limits below
//           ("range(N) exceeds the limit of M", "rendering exceeds the limit of
//           M steps", "output exceeds the limit of M bytes").
// No input crashes the engine or runs without bound: nesting is bounded at
// parse time, and a render is bounded by RenderLimits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace template_engine {

enum class ErrorKind { Parse, Render };

class TemplateError : public std::runtime_error {
public:
    TemplateError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// Open blocks, and levels of one expression (parentheses, operators, calls).
constexpr std::size_t kMaxNesting = 200;

struct RenderLimits {
    std::size_t maxSteps = 10'000'000;        // tags, expression nodes, loop turns
    std::size_t maxOutput = 64u << 20;        // bytes of rendered text (and of a joined string)
    std::int64_t maxRange = 100'000;          // elements of one range(n)
};

struct TemplateTree;

// A parsed template; cheap to move, rendered any number of times.
class Template {
public:
    explicit Template(std::unique_ptr<TemplateTree> tree);
    Template(Template&&) noexcept;
    Template& operator=(Template&&) noexcept;
    ~Template();
    const TemplateTree& tree() const { return *tree_; }

private:
    std::unique_ptr<TemplateTree> tree_;
};

// Throws TemplateError(Parse).
Template parse(std::string_view text);

// Throws TemplateError(Render); `data` is normally a JSON object.
std::string render(const Template& parsed, const nlohmann::json& data, const RenderLimits& limits = {});

// How a template reads one data name: at fixed elements only (at(x, 2),
// x.2), or also otherwise (as a whole, in a loop, at a computed index).
struct NameReads {
    bool everyElement = false;
    std::set<std::int64_t> elements;
    bool readsElement(std::int64_t k) const { return everyElement || elements.count(k) != 0; }
};

// The data names that rendering may read, by the first part of the name
// (before any dot), loop variables among them; a name inside default()'s
// first argument may be absent and is left out; exists("x") reads nothing.
std::map<std::string, NameReads> dataNames(const Template& parsed);

}  // namespace template_engine
