// Parse errors: their texts, and malformed templates that must all end as
// parse errors rather than crash or slip through to rendering.
#include <string>

#include <gtest/gtest.h>

#include "export/template/tests/template_test_support.h"

using template_engine::ErrorKind;

namespace {

// Checks how parse fails: with which text, on which malformed input and at what nesting depth.
// parseFailure runs parse alone, without data or rendering, and hands back a Failure whose thrown
// flag, kind and message the tests compare. The first test fixes exact messages, the second just
// the kind of error, and the third tries the depth limit from both sides.
Failure parseFailure(const std::string& text) {
    return failureOf([&] { template_engine::parse(text); });
}

}  // namespace

TEST(TemplateParse, ErrorTexts) {
    struct Case { const char* text; const char* message; };
    // Where several blocks are open, the innermost is named: a for with an open if inside ends in
    // "unmatched if". A name followed by a parenthesis is taken as a call, so "a (b)" is an
    // unknown function and not two operands. A known function with the wrong number of arguments
    // gets the same message as an unknown one.
    const Case cases[] = {
        {"{% if a %}x", "unmatched if"},
        {"{% for x in l %}{% if a %}", "unmatched if"},
        {"{% if a %}{% for x in l %}", "unmatched for"},
        {"{% endif %}", "endif without matching if"},
        {"{% for x in l %}{% endif %}", "endif without matching if"},
        {"{% else %}", "else without matching if"},
        {"{% if a %}{% else %}{% else %}{% endif %}", "else without matching if"},
        {"{% if a %}{% else %}{% else if b %}{% endif %}", "else without matching if"},
        {"{% for x in l %}{% else %}{% endfor %}", "else without matching if"},
        {"{% endfor %}", "endfor without matching for"},
        {"{% if a %}{% endfor %}", "endfor without matching for"},
        {"{% if a b %}{% endif %}", "malformed expression"},
        {"{% if a }}", "expected statement close, got '}'"},
        {"{% if a", "expected statement close, got '<eof>'"},
        {"{% if a %}{% endif x %}", "expected statement close, got 'x'"},
        {"{% if a %}{% else x %}{% endif %}", "expected statement close, got 'x'"},
        // two operands with no operator between them
        {"{{ a b }}", "malformed expression"},
        {"{{ 1 2 }}", "malformed expression"},
        {"{{ a \"x\" }}", "malformed expression"},
        {"{{ (a) b }}", "malformed expression"},
        {"{{ a (b) }}", "unknown function a"},
        {"{{ a not b }}", "malformed expression"},
        {"{{ a == b c }}", "malformed expression"},
        {"{{ (a b) }}", "malformed expression"},
        {"{{ length(a b) }}", "malformed expression"},
        {"{% for x in l m %}{% endfor %}", "malformed expression"},
        {"{{ a %}", "expected expression close, got '%'"},
        {"{{ a", "expected expression close, got '<eof>'"},
        {"{{ }}", "empty expression"},
        {"{{-}}", "empty expression"},
        {"{# never closed", "expected comment close, got '<eof>'"},
        {"{% %}", "expected statement, got '%}'"},
        {"{% include \"x\" %}", "expected statement, got 'include'"},
        {"{% 1 %}", "expected statement, got '1'"},
        {"{% for %}", "expected id, got '%}'"},
        {"{% for 1 in l %}", "expected id, got '1'"},
        {"{% for a.b in l %}", "expected id, got 'a.b'"},
        {"{% for in in l %}", "expected id, got 'in'"},
        {"{% for k, %}", "expected id, got '%}'"},
        {"{% for x l %}", "expected 'in', got 'l'"},
        {"{% for x in %}", "expected expression, got '%}'"},
        {"{{ 1 + }}", "expected expression, got '}}'"},
        {"{{ and }}", "expected expression, got 'and'"},
        {"{{ a == == b }}", "expected expression, got '=='"},
        {"{{ ) }}", "expected expression, got ')'"},
        {"{{ , }}", "expected expression, got ','"},
        {"{{ (a }}", "expected ')', got '}}'"},
        {"{{ at(a, 1 }}", "expected ')', got '}}'"},
        {"{{ at(a 1) }}", "malformed expression"},
        {"{{ upper(a) }}", "unknown function upper"},
        {"{{ length() }}", "unknown function length"},
        {"{{ at(a) }}", "unknown function at"},
        {"{{ range(1, 2) }}", "unknown function range"},
        {"{{ \"abc }}", "unterminated string"},
        {"{{ \"a\\q\" }}", "invalid string '\"a\\q\"'"},
        {"{{ 1e999 }}", "invalid number '1e999'"},
        {"{{ @ }}", "unexpected character '@'"},
        {"{{ a = b }}", "expected expression close, got '='"},
    };
    for (const Case& c : cases) {
        const Failure f = parseFailure(c.text);
        // Checked apart from the message, so a template that parses by mistake shows up as that
        // and not just as a wrong text.
        EXPECT_TRUE(f.thrown) << c.text;
        EXPECT_EQ(f.kind, ErrorKind::Parse) << c.text;
        EXPECT_EQ(f.message, c.message) << c.text;
    }
}

// Whatever the bytes, a template either parses or fails with a parse error.
TEST(TemplateParse, MalformedTemplatesAreParseErrors) {
    // The inputs include tags cut off at different points, strings with bad escapes or control
    // bytes, numbers with stray parts, and blocks closed once too often or not at all.
    const char* malformed[] = {
        "{{", "{%", "{#", "{{-", "{%-", "{%+", "{{ a -", "{{ a -}", "{% if -%}", "{{ \"", "{{ \"\\",
        "{{ \"\\\" }}", "{{ 1.2.3 }}", "{{ .a }}", "{{ a(1) }}", "{{ not }}", "{{ - }}", "{{ ((1) }}",
        "{{ (1)) }}", "{% if %}{% endif %}", "{% elif a %}", "{% else if %}", "{% endif", "{% for x in l",
        "{% for k, v, w in o %}{% endfor %}", "{{ a }}{% if b %}{{ c }}{% else if d %}",
        "{% if a %}{% if b %}{% endif %}", "{{ \"a\nb\" }}", "{{ \"\x01\" }}", "{{ \xff }}",
        "{{ \"\\ud800\" }}", "{{ at(,) }}", "{{ exists() }}", "{{ a,b }}", "{% for x in l %}{% endfor %}{% endfor %}",
        "{{ 1e }}x{{", "{{ 9999999999999999999999999999999999 + }}",
    };
    for (const char* text : malformed) {
        const Failure f = parseFailure(text);
        EXPECT_TRUE(f.thrown) << text;
        EXPECT_EQ(f.kind, ErrorKind::Parse) << text;
        // Any wording will do here, as long as there is some.
        EXPECT_FALSE(f.message.empty()) << text;
    }
}

// Nesting is bounded where the parser builds the tree, so neither parsing
// nor rendering nor freeing a tree can run out of stack.
TEST(TemplateParse, NestingIsBounded) {
    // Taken from the engine's constant, so the edge cases move along when the limit is changed.
    const std::size_t limit = template_engine::kMaxNesting;
    auto repeat = [](const std::string& s, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case { std::string text; bool fits; };
    // Exactly limit nested ifs must parse and one more must not, which pins the edge. The rows
    // with 100000 levels drive the other ways to nest: loops, parentheses, prefix operators,
    // calls. The sum 1 + 1 + 1 has no brackets, yet groups as (1 + 1) + 1, so each operator adds a
    // level. The loop row has no endfor, so the depth must be refused before the missing close is
    // noticed.
    const Case cases[] = {
        {repeat("{% if a %}", limit) + repeat("{% endif %}", limit), true},
        {repeat("{% if a %}", limit + 1) + repeat("{% endif %}", limit + 1), false},
        {repeat("{% for x in l %}", 100000), false},
        {"{{ " + repeat("(", limit - 1) + "1" + repeat(")", limit - 1) + " }}", true},
        {"{{ " + repeat("(", 100000) + "1" + repeat(")", 100000) + " }}", false},
        {"{{ " + repeat("not ", 100000) + "a }}", false},
        {"{{ " + repeat("-", 100000) + "1 }}", false},
        {"{{ 1" + repeat(" + 1", 100000) + " }}", false},
        {"{{ " + repeat("length(", 100000) + "a" + repeat(")", 100000) + " }}", false},
    };
    for (const Case& c : cases) {
        const Failure f = parseFailure(c.text);
        // The texts run to hundreds of thousands of characters, so a failing row prints just its
        // first 40.
        EXPECT_EQ(f.thrown, !c.fits) << c.text.substr(0, 40);
        // Unclosed loops would also fail with "unmatched for", so the message has to show that
        // depth was the reason.
        if (f.thrown) {
            EXPECT_EQ(f.message, "too deeply nested") << c.text.substr(0, 40);
        }
    }
}
