/*
 * A table of byte strings, each with the offset firstNonXmlCharacter has to return for it, or
 * nullopt when the text may stand in a document as it is.
 */
#include "common/xml_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(XmlText, FindsTheFirstCharacterNoDocumentCanHold) {
    struct Case {
        std::string text;
        std::optional<std::size_t> offset;
    };
    // The NUL case passes its length of 5, because a string built from the bare literal would end
    // before the NUL. An offset names the first byte of a bad sequence: "ok" followed by a lone
    // lead byte gives 2.
    const Case cases[] = {
        {"", std::nullopt},
        {"plain \t\r\n text", std::nullopt},
        {"Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x94", std::nullopt},  // 2, 3, 4 bytes
        {"\xEF\xBF\xBD", std::nullopt},                                    // U+FFFD
        {std::string("nul\0x", 5), 3},
        {"esc\x1bx\x01y", 3},
        {"\x0B", 0},
        {"\x0C", 0},
        {"a\x1F", 1},
        {"ab\xEF\xBF\xBE", 2},        // U+FFFE
        {"\xEF\xBF\xBF", 0},          // U+FFFF
        {"x\xED\xA0\x80", 1},         // a surrogate
        {"\xC0\xAF", 0},              // overlong
        {"ok\xC3", 2},                // cut short
        {"\x80", 0},                  // stray continuation byte
        {"\xF4\x90\x80\x80", 0},      // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", 0},  // no such lead byte
    };
    for (const Case& c : cases) EXPECT_EQ(firstNonXmlCharacter(c.text), c.offset) << c.text;
}
