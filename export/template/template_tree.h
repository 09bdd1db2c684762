// The parsed form of a template: a list of nodes (text, output, if, for)
// whose expressions are small trees of literals, names and operations.
// Built by the parser, walked by the renderer; nothing else sees it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/template/template_engine.h"

namespace template_engine {

enum class Op {
    Not, Negate,                                            // prefix
    And, Or,                                                // evaluated lazily
    Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    Add, Subtract,
    At, Range, Length, Exists, Default,                     // functions
};

// Binary operators: the token, its level (higher binds tighter), the operation.
struct BinaryOperator {
    std::string_view token;
    int level;
    Op op;
};
inline constexpr BinaryOperator kBinaryOperators[] = {
    {"and", 1, Op::And},   {"or", 1, Op::Or},
    {"==", 2, Op::Equal},  {"!=", 2, Op::NotEqual},
    {"<", 2, Op::Less},    {"<=", 2, Op::LessEqual},
    {">", 2, Op::Greater}, {">=", 2, Op::GreaterEqual},
    {"+", 3, Op::Add},     {"-", 3, Op::Subtract},
};

struct Function {
    std::string_view name;
    std::size_t arguments;
    Op op;
};
inline constexpr Function kFunctions[] = {
    {"at", 2, Op::At},         {"default", 2, Op::Default}, {"exists", 1, Op::Exists},
    {"length", 1, Op::Length}, {"range", 1, Op::Range},
};

struct Expression {
    enum class Kind { Literal, Name, Operation };
    Kind kind = Kind::Literal;
    nlohmann::json literal;                           // Literal
    std::string name;                                 // Name: as written ("a.b")
    std::vector<std::string> path;                    // Name: split at the dots
    Op op = Op::Not;                                  // Operation
    std::vector<std::unique_ptr<Expression>> operands;
    std::size_t depth = 1;                            // levels of this subtree
};
using ExpressionPtr = std::unique_ptr<Expression>;

struct Node;
using NodeList = std::vector<Node>;

struct Branch {
    ExpressionPtr condition;                          // null for "else"
    NodeList body;
};

struct Node {
    enum class Kind { Text, Output, If, For };
    Kind kind = Kind::Text;
    std::string text;                                 // Text
    ExpressionPtr expression;                         // Output; For: what is walked
    std::vector<Branch> branches;                     // If, in order
    std::string keyName;                              // For over an object; else empty
    std::string valueName;                            // For
    NodeList body;                                    // For
};

struct TemplateTree {
    NodeList nodes;
};

}  // namespace template_engine
