// Template text to tree. Text runs are cut at the opening delimiters; each
// tag is lexed to its close. Blocks are kept on an explicit stack, so deep
// nesting costs no parser recursion; expressions recurse once per level,
// bounded by kMaxNesting.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/template/template_engine.h"
#include "export/template/template_lexer.h"
#include "export/template/template_tree.h"

namespace template_engine {

namespace {

[[noreturn]] void fail(const std::string& message) { throw TemplateError(ErrorKind::Parse, message); }

[[noreturn]] void expected(std::string_view what, const Token& got) {
    fail("expected " + std::string(what) + ", got '" + std::string(describe(got)) + "'");
}

// The lexer returns an unclosed string as one Invalid token that runs to the end of the text, so a
// leading quote identifies that case; other Invalid tokens are a single byte.
[[noreturn]] void invalidToken(const Token& token) {
    if (!token.text.empty() && token.text[0] == '"') fail("unterminated string");
    fail("unexpected character '" + std::string(token.text.substr(0, 1)) + "'");
}

// Words that can be neither a data name nor a loop variable. Statement words such as "if" and
// "for" are not among them, since they have a meaning only at the start of a tag.
bool isKeyword(std::string_view word) {
    for (std::string_view k : {"and", "or", "not", "true", "false", "null", "in"}) {
        if (word == k) return true;
    }
    return false;
}

const BinaryOperator* binaryOperator(const Token& token) {
    // "and" and "or" reach the parser as Name tokens, so both kinds are looked up in the table.
    if (token.kind != Token::Kind::Operator && token.kind != Token::Kind::Name) return nullptr;
    for (const BinaryOperator& op : kBinaryOperators) {
        if (op.token == token.text) return &op;
    }
    return nullptr;
}

ExpressionPtr operation(Op op, std::vector<ExpressionPtr> operands) {
    auto e = std::make_unique<Expression>();
    e->kind = Expression::Kind::Operation;
    e->op = op;
    // Depth is counted on the finished tree as well as during parsing: a long chain such as "a + b
    // + c + ..." is built in a loop and costs the parser no recursion, yet each operator puts the
    // tree one level deeper. Without this limit, code that recurses over the tree, such as
    // collectNames(), could run out of stack.
    for (const ExpressionPtr& operand : operands) e->depth = std::max(e->depth, operand->depth + 1);
    if (e->depth > kMaxNesting) fail("too deeply nested");
    e->operands = std::move(operands);
    return e;
}

// The bytes of a number token as JSON: leading zeros dropped, so "007" is 7.
nlohmann::json numberLiteral(std::string_view text) {
    std::size_t zeros = 0;
    while (zeros + 1 < text.size() && text[zeros] == '0' && text[zeros + 1] >= '0' && text[zeros + 1] <= '9') ++zeros;
    // Parsing without exceptions yields a discarded value on failure, for example for "1e999",
    // which no double can hold.
    nlohmann::json value = nlohmann::json::parse(text.substr(zeros), nullptr, false);
    if (value.is_discarded()) fail("invalid number '" + std::string(text) + "'");
    return value;
}

// Parses one expression by precedence climbing and leaves the first token it cannot use in the
// lexer for the caller to check. The depth argument counts levels of parser recursion; since each
// recursive path passes through unary(), the single test there bounds them all.
class ExpressionParser {
public:
    explicit ExpressionParser(TagLexer& lexer) : lexer_(lexer) {}

    ExpressionPtr parse() { return whole(1); }

private:
    // One complete expression. An operand right behind it, with no operator
    // between the two, makes the expression malformed.
    ExpressionPtr whole(std::size_t depth) {
        ExpressionPtr e = binary(1, depth);
        if (startsOperand(lexer_.peek())) fail("malformed expression");
        return e;
    }

    static bool startsOperand(const Token& token) {
        switch (token.kind) {
        case Token::Kind::Number:
        case Token::Kind::String:
        case Token::Kind::LeftParen:
            return true;
        case Token::Kind::Name:
            // "in" is left out so that a stray one is reported by the caller as the token it got
            // instead of a close. "not" does count as an operand start, so "a not b" is malformed.
            return token.text != "in" && binaryOperator(token) == nullptr;
        default:
            return false;
        }
    }

    // Parses operators of minLevel and above. The right side is parsed one level higher, so an
    // operator of the same level ends it and is picked up by this loop: "a - b - c" becomes "(a -
    // b) - c", while in "a == b + c" the right side takes in the whole sum.
    ExpressionPtr binary(int minLevel, std::size_t depth) {
        ExpressionPtr left = unary(depth);
        for (;;) {
            const BinaryOperator* op = binaryOperator(lexer_.peek());
            if (op == nullptr || op->level < minLevel) return left;
            lexer_.take();
            ExpressionPtr right = binary(op->level + 1, depth + 1);
            std::vector<ExpressionPtr> operands;
            operands.push_back(std::move(left));
            operands.push_back(std::move(right));
            left = operation(op->op, std::move(operands));
        }
    }

    ExpressionPtr unary(std::size_t depth) {
        if (depth > kMaxNesting) fail("too deeply nested");
        // This refers to the lexer's current token, which take() overwrites, so both tests are
        // made before the token is taken.
        const Token& token = lexer_.peek();
        const bool isNot = token.kind == Token::Kind::Name && token.text == "not";
        const bool isMinus = token.kind == Token::Kind::Operator && token.text == "-";
        if (!isNot && !isMinus) return primary(depth);
        lexer_.take();
        std::vector<ExpressionPtr> operands;
        operands.push_back(unary(depth + 1));
        return operation(isNot ? Op::Not : Op::Negate, std::move(operands));
    }

    ExpressionPtr primary(std::size_t depth) {
        Token token = lexer_.take();
        auto e = std::make_unique<Expression>();
        switch (token.kind) {
        case Token::Kind::Number:
            e->literal = numberLiteral(token.text);
            return e;
        case Token::Kind::String:
            // The token still has its quotes and is therefore a complete JSON string; the JSON
            // parser resolves the escapes and rejects bad ones.
            e->literal = nlohmann::json::parse(token.text, nullptr, false);
            if (e->literal.is_discarded()) fail("invalid string '" + std::string(token.text) + "'");
            return e;
        case Token::Kind::LeftParen: {
            ExpressionPtr inner = whole(depth + 1);
            if (lexer_.peek().kind != Token::Kind::RightParen) expected("')'", lexer_.peek());
            lexer_.take();
            // Parentheses leave no node of their own in the tree; they show only in how the
            // operands are nested.
            return inner;
        }
        case Token::Kind::Name:
            // These three are keywords too, so they have to be handled before the keyword test
            // below rejects them.
            if (token.text == "true" || token.text == "false" || token.text == "null") {
                e->literal = nlohmann::json::parse(token.text);
                return e;
            }
            if (isKeyword(token.text)) expected("expression", token);
            if (lexer_.peek().kind == Token::Kind::LeftParen) return call(token.text, depth);
            return name(token.text);
        case Token::Kind::Invalid:
            invalidToken(token);
        default:
            expected("expression", token);
        }
    }

    // Parses the arguments first and looks the function up afterwards, by name and argument count
    // together; range() without an argument thus ends as an unknown function. After a comma
    // another expression is required, so "f(a,)" fails at the ')'.
    ExpressionPtr call(std::string_view function, std::size_t depth) {
        lexer_.take();  // '('
        std::vector<ExpressionPtr> arguments;
        if (lexer_.peek().kind != Token::Kind::RightParen) {
            for (;;) {
                arguments.push_back(whole(depth + 1));
                if (lexer_.peek().kind != Token::Kind::Comma) break;
                lexer_.take();
            }
        }
        if (lexer_.peek().kind != Token::Kind::RightParen) expected("')'", lexer_.peek());
        lexer_.take();
        for (const Function& f : kFunctions) {
            if (f.name == function && f.arguments == arguments.size()) return operation(f.op, std::move(arguments));
        }
        fail("unknown function " + std::string(function));
    }

    // Splits a dotted name into its parts: "list.2.x" gives the path list, 2, x. The path has at
    // least one part, which collectNames() relies on when it reads the front.
    static ExpressionPtr name(std::string_view text) {
        auto e = std::make_unique<Expression>();
        e->kind = Expression::Kind::Name;
        e->name = std::string(text);
        std::size_t start = 0;
        for (;;) {
            const std::size_t dot = text.find('.', start);
            e->path.emplace_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        return e;
    }

    TagLexer& lexer_;
};

// Blanks and tabs that end `text` after its last line break (or from its
// start) are dropped; anything else on that line keeps the text whole.
std::string_view clearBlankLastLine(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
    // "x\n  " becomes "x\n" and a run of blanks alone becomes empty, but "x  " stays as it is,
    // because its last line holds more than blanks.
    if (n == 0 || text[n - 1] == '\n' || text[n - 1] == '\r') return text.substr(0, n);
    return text;
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r' ||
                                 text[pos] == '\f' || text[pos] == '\v'))
        ++pos;
    return pos;
}

// Builds the tree in one pass over the text. blocks_ holds the open if and for blocks and lists_
// the node lists being filled; lists_ starts with the top list and therefore has one entry more
// than blocks_. open() and close() must change both together. parse() is meant to run once per
// object, since it leaves its top list on the stack.
class TemplateParser {
public:
    explicit TemplateParser(std::string_view text) : text_(text) {}

    TemplateTree parse() {
        TemplateTree tree;
        lists_.push_back(&tree.nodes);
        std::size_t pos = 0;
        bool stripBefore = false;  // the previous tag ended with '-'
        // When a tag ends the text, pos equals the size; one more turn then finds an empty run and
        // leaves through the break.
        while (pos <= text_.size()) {
            const std::size_t textStart = stripBefore ? skipWhiteSpace(text_, pos) : pos;
            const std::size_t open = findOpen(textStart);
            std::string_view run = text_.substr(textStart, open - textStart);
            if (open == text_.size()) {
                addText(run);
                break;
            }
            const char kind = text_[open + 1];
            std::size_t body = open + 2;
            const bool stripRun = body < text_.size() && text_[body] == '-';
            // The sign is skipped before lexing, so it is not part of the expression: "{{-1}}"
            // strips and prints 1, while "{{ -1 }}" prints -1.
            if (stripRun || (kind == '%' && body < text_.size() && text_[body] == '+')) ++body;
            addText(stripRun ? clearBlankLastLine(run) : run);
            if (kind == '#') {
                pos = comment(body, stripBefore);
            } else {
                TagLexer lexer(text_, body, kind == '{' ? "}}" : "%}");
                if (kind == '{') {
                    output(lexer);
                } else {
                    statement(lexer);
                }
                // output() and statement() return with the Close checked but not yet taken. Its
                // strip flag is read first; position() points behind the delimiter only after the
                // take().
                stripBefore = lexer.peek().stripAfter;
                lexer.take();
                pos = lexer.position();
            }
        }
        // Reports the innermost block that is still open.
        if (!blocks_.empty()) fail(blocks_.back().node->kind == Node::Kind::If ? "unmatched if" : "unmatched for");
        return tree;
    }

private:
    struct OpenBlock {
        // Points into the list that contains the block. That list does not grow while the block is
        // open, because new nodes go into the block's own body, so the pointer stays valid.
        Node* node;
        bool hadElse;
    };

    // Returns the size of the text when no tag follows. A '{' before another character, or as the
    // last one, is plain text, so the caller can read the byte behind a found '{' without a
    // further check.
    std::size_t findOpen(std::size_t from) const {
        for (std::size_t at = text_.find('{', from); at != std::string_view::npos; at = text_.find('{', at + 1)) {
            if (at + 1 < text_.size() && (text_[at + 1] == '{' || text_[at + 1] == '%' || text_[at + 1] == '#'))
                return at;
        }
        return text_.size();
    }

    void addText(std::string_view run) {
        if (run.empty()) return;
        NodeList& list = *lists_.back();
        // Text on both sides of a comment is joined: "a{# x #}b" gives one node with "ab".
        if (!list.empty() && list.back().kind == Node::Kind::Text) {
            list.back().text.append(run);
            return;
        }
        Node node;
        node.text = std::string(run);
        list.push_back(std::move(node));
    }

    // Looks for the first "#}" without lexing, so quotes inside a comment protect nothing and
    // comments do not nest.
    std::size_t comment(std::size_t body, bool& stripBefore) {
        const std::size_t close = text_.find("#}", body);
        if (close == std::string_view::npos) fail("expected comment close, got '<eof>'");
        // In "{#-#}" the only '-' was already skipped as the opening sign; close > body keeps it
        // from counting for the end as well.
        stripBefore = close > body && text_[close - 1] == '-';
        return close + 2;
    }

    void output(TagLexer& lexer) {
        // Tested ahead of the expression parser, which would report the close delimiter as an
        // unexpected token instead.
        if (lexer.peek().kind == Token::Kind::Close) fail("empty expression");
        Node node;
        node.kind = Node::Kind::Output;
        node.expression = ExpressionParser(lexer).parse();
        expectClose(lexer, "expression close");
        lists_.back()->push_back(std::move(node));
    }

    // Handles one statement tag and leaves its Close in the lexer. if and for open a block, endif
    // and endfor end one, and else moves the target of new nodes to another branch of the same
    // block.
    void statement(TagLexer& lexer) {
        const Token word = lexer.take();
        if (word.kind == Token::Kind::Invalid && word.text[0] == '"') invalidToken(word);
        if (word.kind != Token::Kind::Name) expected("statement", word);
        if (word.text == "if") {
            Node node;
            node.kind = Node::Kind::If;
            node.branches.push_back(Branch{condition(lexer), {}});
            open(std::move(node));
        } else if (word.text == "else") {
            // The innermost block must be an if without a plain else so far; this rejects a second
            // else as well as an "else if" behind an else.
            if (blocks_.empty() || blocks_.back().node->kind != Node::Kind::If || blocks_.back().hadElse)
                fail("else without matching if");
            Branch branch;
            if (lexer.peek().kind == Token::Kind::Name && lexer.peek().text == "if") {
                lexer.take();
                branch.condition = condition(lexer);
            } else {
                blocks_.back().hadElse = true;
                expectClose(lexer, "statement close");
            }
            std::vector<Branch>& branches = blocks_.back().node->branches;
            branches.push_back(std::move(branch));
            // push_back may have moved the earlier branches in memory, so the list pointer is set
            // again from the new last branch. Blocks nested in earlier branches are closed by now,
            // so no other pointer into them is left.
            lists_.back() = &branches.back().body;
        } else if (word.text == "endif") {
            close(Node::Kind::If, "endif without matching if", lexer);
        } else if (word.text == "for") {
            forLoop(lexer);
        } else if (word.text == "endfor") {
            close(Node::Kind::For, "endfor without matching for", lexer);
        } else {
            expected("statement", word);
        }
    }

    ExpressionPtr condition(TagLexer& lexer) {
        ExpressionPtr e = ExpressionParser(lexer).parse();
        expectClose(lexer, "statement close");
        return e;
    }

    void forLoop(TagLexer& lexer) {
        Node node;
        node.kind = Node::Kind::For;
        node.valueName = loopName(lexer);
        if (lexer.peek().kind == Token::Kind::Comma) {
            lexer.take();
            // The first name was taken for the value; the comma shows that it is the key, so it
            // moves over and the second name becomes the value.
            node.keyName = std::move(node.valueName);
            node.valueName = loopName(lexer);
        }
        const Token in = lexer.take();
        if (in.kind != Token::Kind::Name || in.text != "in") expected("'in'", in);
        node.expression = ExpressionParser(lexer).parse();
        expectClose(lexer, "statement close");
        open(std::move(node));
    }

    static std::string loopName(TagLexer& lexer) {
        const Token token = lexer.take();
        // A dot would make the name a path into a value, which cannot be bound as a loop variable.
        if (token.kind != Token::Kind::Name || isKeyword(token.text) || token.text.find('.') != std::string_view::npos)
            expected("id", token);
        return std::string(token.text);
    }

    void open(Node node) {
        // Bounds the nesting of bodies in the tree, and with it the recursion of code that walks
        // them.
        if (blocks_.size() >= kMaxNesting) fail("too deeply nested");
        NodeList& list = *lists_.back();
        list.push_back(std::move(node));
        Node* placed = &list.back();
        blocks_.push_back(OpenBlock{placed, false});
        // An if node must arrive with its first branch in place, as its nodes go there; a for node
        // has one body.
        lists_.push_back(placed->kind == Node::Kind::If ? &placed->branches.back().body : &placed->body);
    }

    void close(Node::Kind kind, const char* unmatched, TagLexer& lexer) {
        // Blocks must end in reverse order: an endif while a for is innermost fails, even when an
        // if is open further out.
        if (blocks_.empty() || blocks_.back().node->kind != kind) fail(unmatched);
        expectClose(lexer, "statement close");
        blocks_.pop_back();
        lists_.pop_back();
    }

    // Checks without taking, so that parse() can still read the strip flag. An unterminated string
    // gets its own message here, as the token would otherwise put the rest of the template into
    // the text.
    static void expectClose(TagLexer& lexer, std::string_view what) {
        const Token& token = lexer.peek();
        if (token.kind == Token::Kind::Close) return;
        if (token.kind == Token::Kind::Invalid && token.text[0] == '"') invalidToken(token);
        expected(what, token);
    }

    std::string_view text_;
    std::vector<OpenBlock> blocks_;
    std::vector<NodeList*> lists_;  // where nodes go: the innermost open body
};

}  // namespace

// The special members are defined here, where TemplateTree is complete, because unique_ptr needs
// the full type to delete it. A moved-from Template holds no tree, so tree() must not be called on
// it.
Template::Template(std::unique_ptr<TemplateTree> tree) : tree_(std::move(tree)) {}
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;
Template::~Template() = default;

// The tree keeps copies of texts and names, so the caller may release `text` once this returns.
Template parse(std::string_view text) {
    return Template(std::make_unique<TemplateTree>(TemplateParser(text).parse()));
}

}  // namespace template_engine
