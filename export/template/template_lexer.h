// Tokens inside one tag, from just after its opening delimiter to its close.
//
// A tag body holds names (letters, digits, '_', '.'; not starting with a
// digit or '.'), numbers, "strings", the operators of template_tree.h,
// parentheses and commas, separated by white space; it ends at the close
// delimiter ("}}" or "%}", optionally preceded by '-' to strip what follows).
#pragma once

#include <cstddef>
#include <string_view>

namespace template_engine {

struct Token {
    enum class Kind { Name, Number, String, Operator, LeftParen, RightParen, Comma, Close, End, Invalid };
    Kind kind = Kind::End;
    std::string_view text;   // as written, the close delimiter included
    bool stripAfter = false; // Close: written as "-}}" or "-%}"
};

// The text of a token for the messages "expected ..., got '...'".
std::string_view describe(const Token& token);

class TagLexer {
public:
    // `close` is "}}" or "%}"; lexing starts at `pos` of `text`.
    TagLexer(std::string_view text, std::size_t pos, std::string_view close);

    const Token& peek() const { return current_; }
    Token take();
    // Just behind the last token taken (for a Close: behind the delimiter).
    std::size_t position() const { return end_; }

private:
    Token scan();

    std::string_view text_;
    std::string_view close_;
    std::size_t pos_;       // where scanning goes on
    std::size_t end_ = 0;   // behind the token last taken
    std::size_t next_end_ = 0;
    Token current_;
};

}  // namespace template_engine
