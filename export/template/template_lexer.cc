/*
 * Cuts the inside of one tag into tokens with one token of lookahead. The constructor scans the
 * first token; take() hands it out and scans the next, so pos_ runs ahead of the caller while end_
 * stays behind the token last taken. At a close delimiter or the end of the text scanning stops,
 * and a further take() returns that same token. Tokens are views into the template text, which
 * must outlive them.
 */
#include "export/template/template_lexer.h"

namespace template_engine {

namespace {

bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNamePart(char c) { return isNameStart(c) || isDigit(c) || c == '.'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string_view describe(const Token& token) {
    return token.kind == Token::Kind::End ? std::string_view("<eof>") : token.text;
}

TagLexer::TagLexer(std::string_view text, std::size_t pos, std::string_view close)
    : text_(text), close_(close), pos_(pos) {
    current_ = scan();
}

Token TagLexer::take() {
    Token token = current_;
    end_ = next_end_;
    // What follows a Close is plain template text and must not be scanned as tokens; position()
    // then tells where that text starts.
    if (token.kind != Token::Kind::Close && token.kind != Token::Kind::End) current_ = scan();
    return token;
}

Token TagLexer::scan() {
    while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    auto make = [&](Token::Kind kind, std::size_t length) {
        pos_ = start + length;
        next_end_ = pos_;
        return Token{kind, text_.substr(start, length), false};
    };
    if (start >= text_.size()) return make(Token::Kind::End, 0);

    const std::string_view rest = text_.substr(start);
    if (rest.starts_with(close_)) return make(Token::Kind::Close, close_.size());
    // Tested before the operators, so that the '-' of "-}}" belongs to the Close and is not read
    // as a minus.
    if (rest.size() > close_.size() && rest[0] == '-' && rest.substr(1).starts_with(close_)) {
        Token token = make(Token::Kind::Close, close_.size() + 1);
        token.stripAfter = true;
        return token;
    }

    const char c = rest[0];
    if (isNameStart(c)) {
        std::size_t n = 1;
        while (n < rest.size() && isNamePart(rest[n])) ++n;
        return make(Token::Kind::Name, n);
    }
    if (isDigit(c)) {
        std::size_t n = 1;
        while (n < rest.size() && isDigit(rest[n])) ++n;
        if (n + 1 < rest.size() && rest[n] == '.' && isDigit(rest[n + 1])) {
            n += 2;
            while (n < rest.size() && isDigit(rest[n])) ++n;
        }
        // An exponent counts when a digit follows: "2e-3" is one token, but "2ex" gives the number
        // 2 and the name ex.
        if (n < rest.size() && (rest[n] == 'e' || rest[n] == 'E')) {
            std::size_t e = n + 1;
            if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) ++e;
            if (e < rest.size() && isDigit(rest[e])) {
                n = e + 1;
                while (n < rest.size() && isDigit(rest[n])) ++n;
            }
        }
        return make(Token::Kind::Number, n);
    }
    if (c == '"') {
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string. At the very end of the text this pushes n past the size, hence the >= below.
        std::size_t n = 1;
        while (n < rest.size() && rest[n] != '"') n += rest[n] == '\\' ? 2 : 1;
        if (n >= rest.size()) return make(Token::Kind::Invalid, rest.size());  // no closing quote
        return make(Token::Kind::String, n + 1);
    }
    for (std::string_view op : {"==", "!=", "<=", ">="}) {
        if (rest.starts_with(op)) return make(Token::Kind::Operator, 2);
    }
    switch (c) {
    case '<': case '>': case '+': case '-': return make(Token::Kind::Operator, 1);
    case '(': return make(Token::Kind::LeftParen, 1);
    case ')': return make(Token::Kind::RightParen, 1);
    case ',': return make(Token::Kind::Comma, 1);
    default: return make(Token::Kind::Invalid, 1);
    }
}

}  // namespace template_engine
