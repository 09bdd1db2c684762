// Rendering: each construct over one small data object, precedence and
// truthiness, the strip markers, the render errors and the limits.
#include <string>

#include <gtest/gtest.h>

#include "export/template/tests/template_test_support.h"

using nlohmann::json;
using template_engine::ErrorKind;

namespace {

// A device-like object: texts, lists of texts, a count, nested values.
const json& data() {
    // Checks rendering from template text to output or error. data() builds one JSON object on its
    // first call and hands out the same one afterwards, so expected texts across the tests rest on
    // its values. The larger tests are tables: a loop renders each row and names the template text
    // when a row fails. failureOf turns a thrown error into a Failure, so error rows can be
    // compared much like output rows.
    static const json d = json::parse(R"({
        "name": "Hall & <1>",
        "zero": "0",
        "empty": "",
        "count": 3,
        "big": 9223372036854775807,
        "ratio": 1.5,
        "on": true,
        "off": false,
        "nothing": null,
        "list": ["a", "b", "c"],
        "none": [],
        "obj": {"y": "2", "x": "1"},
        "nest": {"inner": {"deep": "d"}, "rows": [["r0c0", "r0c1"], ["r1c0"]]},
        "pairs": [{"k": "p0"}, {"k": "p1"}]
    })");
    return d;
}

}  // namespace

TEST(TemplateRender, Constructs) {
    struct Case { const char* text; const char* output; };
    // obj is written with y first but prints x first, because the JSON library sorts object keys.
    // default(nothing, 1) prints nothing, since a name that holds null is present. big is the
    // largest signed 64-bit integer, so big + 1 and -big - 2 leave the integers and print as
    // rounded doubles. Where two nested loops both use x, the inner x hides the outer one, which
    // is visible again after the inner endfor.
    const Case cases[] = {
        // text and output
        {"", ""},
        {"plain <xml a=\"1\"/>\r\n{ } {x} #} %} }}", "plain <xml a=\"1\"/>\r\n{ } {x} #} %} }}"},
        {"{{ name }}", "Hall & <1>"},
        {"{{name}}|{{   count   }}", "Hall & <1>|3"},
        {"{{ count }} {{ big }} {{ ratio }} {{ -4 }} {{ 007 }}", "3 9223372036854775807 1.5 -4 7"},
        {"[{{ nothing }}][{{ on }}][{{ off }}]", "[][true][false]"},
        {"{{ list }} {{ obj }} {{ none }}", "[\"a\",\"b\",\"c\"] {\"x\":\"1\",\"y\":\"2\"} []"},
        {"{{ \"q\\\"t\\u00e9\" }} {{ true }} {{ null }}", "q\"t\xc3\xa9 true "},
        // dotted names walk objects and lists
        {"{{ nest.inner.deep }} {{ list.2 }} {{ nest.rows.1.0 }} {{ pairs.0.k }}", "d c r1c0 p0"},
        // comments
        {"a{# {{ not parsed }} {% if %} #}b", "ab"},
        // if / else if / else
        {"{% if on %}yes{% endif %}", "yes"},
        {"{% if off %}yes{% endif %}", ""},
        {"{% if off %}1{% else %}2{% endif %}", "2"},
        {"{% if off %}1{% else if count == 3 %}2{% else %}3{% endif %}", "2"},
        {"{% if off %}1{% else if nothing %}2{% else if on %}3{% else %}4{% endif %}", "3"},
        {"{% if off %}1{% else if nothing %}2{% else %}4{% endif %}", "4"},
        {"{%if on%}{%if off%}a{%else%}b{%endif%}{%endif%}", "b"},
        // loops
        {"{% for x in list %}{{ x }},{% endfor %}", "a,b,c,"},
        {"{% for x in none %}{{ x }}{% endfor %}", ""},
        {"{% for x in list %}{{ loop.index }}{{ loop.index1 }}{{ loop.is_first }}{{ loop.is_last }};{% endfor %}",
         "01truefalse;12falsefalse;23falsetrue;"},
        {"{% for k, v in obj %}{{ k }}={{ v }};{% endfor %}", "x=1;y=2;"},
        {"{% for row in nest.rows %}{% for c in row %}{{ loop.parent.index }}{{ loop.index }}{{ c }} {% endfor %}{% endfor %}",
         "00r0c0 01r0c1 10r1c0 "},
        {"{% for x in list %}{% for x in pairs %}{{ x.k }}{% endfor %}{{ x }}{% endfor %}", "p0p1ap0p1bp0p1c"},
        {"{% for i in range(3) %}{{ at(list, i) }}{% endfor %}", "abc"},
        {"{% for x in none %}{% endfor %}{% for p in pairs %}{{ loop }};{% endfor %}",
         "{\"index\":0,\"index1\":1,\"is_first\":true,\"is_last\":false};"
         "{\"index\":1,\"index1\":2,\"is_first\":false,\"is_last\":true};"},
        // walking "loop" while the body asks for it again
        {"{% for x in pairs %}{% for k, v in loop %}{% for k2, v2 in loop.parent %}{% endfor %}{{ k }},{% endfor %};{% endfor %}",
         "index,index1,is_first,is_last,;index,index1,is_first,is_last,;"},
        {"{% for i in range(0) %}x{% endfor %}{% for i in range(-2) %}x{% endfor %}", ""},
        {"{% for p in pairs %}{{ p.k }}{% endfor %}", "p0p1"},
        // functions
        {"{{ length(list) }} {{ length(name) }} {{ length(obj) }} {{ length(none) }} {{ length(nothing) }}", "3 10 2 0 0"},
        {"{{ at(list, 0) }} {{ at(obj, \"y\") }} {{ at(at(nest.rows, 1), 0) }} {{ at(range(5), 4) }}", "a 2 r1c0 4"},
        {"{{ exists(\"name\") }} {{ exists(\"nest.inner.deep\") }} {{ exists(\"nest.inner.x\") }} {{ exists(\"list.5\") }}",
         "true true false false"},
        {"{% for x in list %}{{ exists(\"x\") }}{{ exists(\"loop.index\") }}{% endfor %}{{ exists(\"x\") }}",
         "truetruetruetruetruetruefalse"},
        {"{{ default(missing, \"m\") }} {{ default(name, \"m\") }} {{ default(nest.none.x, 0) }} {{ default(nothing, 1) }}",
         "m Hall & <1> 0 "},
        {"{{ default(length(missing), -1) }}", "-1"},
        // arithmetic
        {"{{ count + 2 }} {{ count - 5 }} {{ ratio + 1 }} {{ \"a\" + zero }} {{ 1 - -1 }}", "5 -2 2.5 a0 2"},
        {"{{ big + 1 }} {{ -big - 2 }}", "9.223372036854776e+18 -9.223372036854776e+18"},
        {"{{ 10 - 2 - 3 }} {{ 10 - (2 - 3) }}", "5 11"},
        {"{{ at(list, count - 1) }}", "c"},
    };
    // EXPECT rather than ASSERT, so one wrong output does not hide the rows after it.
    for (const Case& c : cases) {
        EXPECT_EQ(renderText(c.text, data()), c.output) << c.text;
    }
}

// Each row is an expression used as an if condition, so precedence and truthiness show as one
// letter.
TEST(TemplateRender, PrecedenceAndTruthiness) {
    struct Case { const char* expression; bool value; };
    // "on or off and off" proves the shared level: left to right it is (true or false) and false,
    // which is false, while a tighter "and" would give true, as the parenthesised row does. The
    // rows with missing names pass only if the right side is left unevaluated, because looking it
    // up would be a render error.
    const Case cases[] = {
        // "and" and "or" share the lowest level and bind left to right
        {"on or off and off", false},
        {"off and off or on", true},
        {"on or (off and off)", true},
        // "not" binds tighter than comparisons and arithmetic
        {"not off == on", true},
        {"not on == on", false},
        {"not (on == on)", false},
        {"not count == 3", false},
        {"not not on", true},
        {"not off and on", true},
        // comparisons below arithmetic
        {"count + 1 == 4", true},
        {"1 + 1 < 3 and 5 - 1 >= 4", true},
        {"count != 3 or count <= 2", false},
        {"\"b\" > \"a\"", true},
        {"zero == \"0\"", true},
        {"zero == 0", false},
        {"count == 3.0", true},
        // truthiness: every string is true, numbers by zero, lists and objects by size
        {"zero", true},
        {"empty", true},
        {"name", true},
        {"0", false},
        {"0.0", false},
        {"-1", true},
        {"count", true},
        {"nothing", false},
        {"none", false},
        {"list", true},
        {"obj", true},
        {"nest.inner", true},
        {"length(none)", false},
        // "and"/"or" look at their right side only when it decides
        {"off and missing", false},
        {"on or missing.x", true},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("{% if ") + c.expression + " %}T{% else %}F{% endif %}";
        EXPECT_EQ(renderText(text, data()), c.value ? "T" : "F") << c.expression;
        // The same row again, negated and with the letters swapped, so the expected text stays the
        // same. The parentheses are needed: "not" binds tighter than the operators in the row and
        // would otherwise apply to the first operand alone.
        const std::string inverse = std::string("{% if not (") + c.expression + ") %}F{% else %}T{% endif %}";
        EXPECT_EQ(renderText(inverse, data()), c.value ? "T" : "F") << c.expression;
    }
}

// The loop row ends with an empty line: one newline closes the last turn's body, and the next one
// follows endfor, whose close has no minus.
TEST(TemplateRender, WhiteSpaceAroundTags) {
    struct Case { const char* text; const char* output; };
    // A null output marks a template that must not parse: "+" is accepted after the opening marker
    // but not before the closing one. A minus before the close removes white space across line
    // ends, while one after the opening stops at the start of its own line, so the newline before
    // it stays. In "x   {{- count }}" the blanks stay as well, because x stands on the same line.
    const Case cases[] = {
        // without markers every byte around a tag stays
        {"<a>\n  {% if on %}\n  x\n  {% endif %}\n</a>", "<a>\n  \n  x\n  \n</a>"},
        // "-" after: all white space up to the next text goes
        {"<a>\n  {% if on -%}\n  x\n  {%- endif -%}\n</a>", "<a>\n  x\n</a>"},
        {"{{ name -}}  \r\n\t end", "Hall & <1>end"},
        {"a {#- c -#} \n b", "a b"},
        // "-" before: only the blanks of the tag's own line go
        {"x\n   {{- count }}", "x\n3"},
        {"x   {{- count }}", "x   3"},
        {"   {%- if on %}1{% endif %}", "1"},
        {"x\n\t \t{#- c #}y", "x\ny"},
        // both, and the plain "{%+"
        {"<r>\n  {%- for x in list -%}\n  <v>{{ x }}</v>\n  {%- endfor %}\n</r>", "<r>\n<v>a</v>\n<v>b</v>\n<v>c</v>\n\n</r>"},
        {"a {%+ if on +%}", nullptr},
        {"a {%+ if on %}b{% endif %}", "a b"},
        // a "-" that is the minus of an expression
        {"{{ count - 1 }}{{ count -1 }}", "22"},
    };
    for (const Case& c : cases) {
        if (c.output == nullptr) {
            // Parsing alone must fail, so nothing is rendered, and just the kind of error is
            // compared.
            EXPECT_EQ(failureOf([&] { template_engine::parse(c.text); }).kind, ErrorKind::Parse) << c.text;
            continue;
        }
        EXPECT_EQ(renderText(c.text, data()), c.output) << c.text;
    }
}

// A name is looked up only when its expression is evaluated.
TEST(TemplateRender, LazyLookup) {
    struct Case { const char* text; const char* output; };
    // The name "missing" stands where the render does not reach it: in a branch not taken or in
    // the body of a loop over an empty list. The last row shows exists guarding a comparison on
    // its right.
    const Case cases[] = {
        {"{% if off %}{{ missing }}{% endif %}ok", "ok"},
        {"{% if on %}ok{% else %}{{ missing.x }}{% endif %}", "ok"},
        {"{% for x in none %}{{ missing }}{% endfor %}ok", "ok"},
        {"{% if exists(\"missing\") %}{{ missing }}{% else %}none{% endif %}", "none"},
        {"{% if exists(\"count\") and count > 2 %}many{% endif %}", "many"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderText(c.text, data()), c.output) << c.text;
    }
}

// Full texts are compared, so rewording a message in the renderer means changing a row here.
TEST(TemplateRender, ErrorTexts) {
    struct Case { const char* text; const char* message; };
    // The message gives the whole dotted name, whichever part failed. list.01 is refused for its
    // leading zero although list.1 exists. 18446744073709551615 is the largest unsigned 64-bit
    // number, too big for a signed index, and must still be printed as written. When the fallback
    // of default is missing too, the fallback is the name reported. The rows with json.exception
    // carry the JSON library's own wording, so they depend on that library.
    const Case cases[] = {
        {"{{ missing }}", "variable 'missing' not found"},
        {"{{ nest.inner.nope }}", "variable 'nest.inner.nope' not found"},
        {"{{ list.3 }}", "variable 'list.3' not found"},
        {"{{ list.01 }}", "variable 'list.01' not found"},
        {"{{ name.x }}", "variable 'name.x' not found"},
        {"{% for x in list %}{% endfor %}{{ x }}", "variable 'x' not found"},
        {"{{ loop.index }}", "variable 'loop.index' not found"},
        {"{% for x in list %}{{ loop.parent }}{% endfor %}", "variable 'loop.parent' not found"},
        {"{% if missing %}{% endif %}", "variable 'missing' not found"},
        {"{% if on and missing %}{% endif %}", "variable 'missing' not found"},
        {"{{ default(missing, other) }}", "variable 'other' not found"},
        {"{% for x in name %}{% endfor %}", "object must be an array"},
        {"{% for x in obj %}{% endfor %}", "object must be an array"},
        {"{% for k, v in list %}{% endfor %}", "object must be an object"},
        {"{{ at(list, 3) }}", "array index 3 is out of range"},
        {"{{ at(list, -1) }}", "array index -1 is out of range"},
        {"{{ at(list, 18446744073709551615) }}", "array index 18446744073709551615 is out of range"},
        {"{{ at(list, \"0\") }}", "array index must be an integer"},
        {"{{ at(obj, \"z\") }}", "key 'z' not found"},
        {"{{ at(obj, 1) }}", "object key must be a string"},
        {"{{ at(name, 1) }}", "at needs an array or an object"},
        {"{{ exists(1) }}", "exists needs a name as a string"},
        {"{{ count + name }}", "[json.exception.type_error.302] type must be number, but is string"},
        {"{{ name - zero }}", "[json.exception.type_error.302] type must be number, but is string"},
        {"{{ -name }}", "[json.exception.type_error.302] type must be number, but is string"},
        {"{{ range(name) }}", "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        const Failure f = failureOf([&] { renderText(c.text, data()); });
        EXPECT_TRUE(f.thrown) << c.text;
        // Tells a render error from a parse error: a template that did not even parse must not
        // pass here.
        EXPECT_EQ(f.kind, ErrorKind::Render) << c.text;
        EXPECT_EQ(f.message, c.message) << c.text;
    }
}

// Text that is not UTF-8 is passed through as it is; only a list or an
// object printed as JSON needs valid text, and that is a render error.
TEST(TemplateRender, BytesThatAreNotUtf8) {
    // raw is a plain string, while the inner braces make rows a list with one string, so that
    // printing it goes through dump.
    const json bytes = {{"raw", "\xff\xfe"}, {"rows", {"\xff"}}};
    EXPECT_EQ(renderText("\x80{{ raw }}\x81", bytes), "\x80\xff\xfe\x81");
    const Failure f = failureOf([&] { renderText("{{ rows }}", bytes); });
    EXPECT_EQ(f.kind, ErrorKind::Render);
    // Looks for the library's error number alone and leaves the rest of its wording open.
    EXPECT_NE(f.message.find("type_error.316"), std::string::npos) << f.message;
}

// Every render ends: the range size, the work and the output are bounded.
TEST(TemplateRender, LimitsEndEveryRender) {
    // Low enough for short templates to hit each limit quickly.
    template_engine::RenderLimits small;
    small.maxRange = 100;
    small.maxSteps = 10000;
    small.maxOutput = 1000;
    struct Case { const char* text; const char* message; };
    // A null message marks a render that must succeed. Building a list of 100 in every turn costs
    // about 105 steps a turn, so 10000 steps run out before the hundred turns end, though each
    // list alone is within maxRange. name has 10 bytes and is printed twice a turn: 50 turns fill
    // the 1000 bytes exactly and the next write fails. The long sum would print just a few digits,
    // but the joined string itself grows past 1000 bytes.
    const Case cases[] = {
        {"{{ length(range(100)) }}", nullptr},
        {"{{ length(range(101)) }}", "range(101) exceeds the limit of 100"},
        {"{{ range(1e300) }}", "range(1e+300) exceeds the limit of 100"},
        {"{{ length(range(100.9)) }}", nullptr},
        {"{% for a in range(100) %}{% for b in range(100) %}{% for c in range(100) %}{% endfor %}{% endfor %}{% endfor %}",
         "rendering exceeds the limit of 10000 steps"},
        {"{% for a in range(100) %}{{ length(range(100)) }}{% endfor %}", "rendering exceeds the limit of 10000 steps"},
        {"{% for a in range(100) %}{{ name }}{{ name }}{% endfor %}", "output exceeds the limit of 1000 bytes"},
        {"{{ length(name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name"
         " + name + name + name + name + name + name + name + name + name + name + name + name + name + name + name) }}",
         "output exceeds the limit of 1000 bytes"},
    };
    for (const Case& c : cases) {
        const Failure f = failureOf([&] { renderText(c.text, data(), small); });
        if (c.message == nullptr) {
            EXPECT_FALSE(f.thrown) << c.text << ": " << f.message;
            continue;
        }
        EXPECT_TRUE(f.thrown) << c.text;
        EXPECT_EQ(f.kind, ErrorKind::Render) << c.text;
        EXPECT_EQ(f.message, c.message) << c.text;
    }
    // The default limits still stop a runaway nest of loops.
    const Failure f = failureOf([] {
        // 100000 times 100000 is ten thousand million turns, far beyond ten million steps. Both
        // ranges must pass the default range limit, or the message would be a different one.
        renderText("{% for a in range(100000) %}{% for b in range(100000) %}{% endfor %}{% endfor %}", data());
    });
    EXPECT_EQ(f.message, "rendering exceeds the limit of 10000000 steps");
}

// One parsed template serves any number of renders, with different data.
TEST(TemplateRender, OneTreeManyRenders) {
    // The third render repeats the first after one with other data, so anything a render left
    // behind in the tree would show.
    const template_engine::Template tree = template_engine::parse("{% for x in list %}{{ x }}{% endfor %}/{{ count }}");
    EXPECT_EQ(template_engine::render(tree, data()), "abc/3");
    EXPECT_EQ(template_engine::render(tree, {{"list", {"z"}}, {"count", 0}}), "z/0");
    EXPECT_EQ(template_engine::render(tree, data()), "abc/3");
}
