// Which data names a parsed template reads, and at which elements.
#include <string>

#include <gtest/gtest.h>

#include "export/template/template_engine.h"

namespace {

// "name:*" for every element, "name:0,2" for fixed elements only.
std::string readsOf(const std::string& text) {
    // Checks which data names, and which elements of them, dataNames reports for a parsed
    // template. readsOf flattens the report into one line of text, and the test compares that line
    // with the expected one.
    std::string out;
    for (const auto& [name, reads] : template_engine::dataNames(template_engine::parse(text))) {
        if (!out.empty()) out += " ";
        out += name + ":";
        if (reads.everyElement) out += "*";
        // The first number follows "+" when every element is read, so a loop over l plus at(l, 0)
        // gives "l:*+0"; later numbers follow a comma.
        std::string sep = reads.everyElement ? "+" : "";
        for (const auto element : reads.elements) {
            out += sep + std::to_string(element);
            sep = ",";
        }
    }
    return out;
}

}  // namespace

// The first operand of default and the name inside exists are not expected among the reads; loop
// variables are.
TEST(TemplateNames, NamesAndTheElementsRead) {
    const struct {
        const char* text;
        const char* reads;
    } cases[] = {
        {"plain text", ""},
        {"{{ a }} {{ b.c }}", "a:* b:*"},
        {"{{ at(l, 0) }}{{ at(l, 1) }}{{ l.3 }}", "l:0,1,3"},
        {"{{ at(l, 0) }}{% for x in l %}{{ x }}{% endfor %}", "l:*+0 x:*"},
        {"{% for x in l %}{{ at(m, loop.index) }}{% endfor %}", "l:* loop:* m:*"},
        {"{{ at(l, -1) }}", "l:*"},
        {"{% if exists(\"opt\") %}{{ d }}{% else if e == 1 %}{% endif %}", "d:* e:*"},
        {"{{ default(gone, other) }}", "other:*"},
        {"{# {{ hidden }} #}{{ length(n) + 1 }}", "n:*"},
    };
    for (const auto& c : cases) EXPECT_EQ(readsOf(c.text), c.reads) << c.text;
}
