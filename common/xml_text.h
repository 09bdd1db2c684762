// Which texts an XML 1.0 document can carry.
//
// A document may hold only characters of the production Char: tab, line
// feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to
// U+10FFFF, encoded as UTF-8. Any other code point, a surrogate, an overlong
// or cut-short sequence or a stray byte makes the document unreadable to
// every conforming parser, however it is escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The UTF-8 character at byte `at` of `text`: its length in bytes, with its
// code point in `code`; 0 when the bytes there are no sound sequence (a
// stray or missing continuation byte, an overlong form, a surrogate, a value
// beyond U+10FFFF).
std::size_t decodeUtf8(std::string_view text, std::size_t at, uint32_t& code);

// A code point of the production Char.
bool isXmlChar(uint32_t code);

// The byte offset of the first character the text cannot carry into an XML
// 1.0 document (an invalid UTF-8 sequence counts as one), or none.
std::optional<std::size_t> firstNonXmlCharacter(std::string_view text);
