// Escaping of values written into XML text: "&", "<" and ">" become
// "&amp;", "&lt;" and "&gt;", a carriage return "&#13;" (a reader takes a
// bare one, alone or before a line feed, for a line feed, so the stored text
// would not come back); every other byte is copied. Quotes are copied too,
// unless the text may stand inside a double-quoted attribute, as a template's
// values may: then '"' becomes "&quot;".
//
// Every stored text an export writes into XML goes through
// requireXmlText first: a text that an XML 1.0 document cannot carry (a
// control character, U+FFFE, U+FFFF, broken UTF-8) fails the export, so that
// no export reports success for a file that no reader can take back.
#pragma once

#include <cstdint>
#include <string>

#include "common/xml_text.h"

enum class Quotes { Copied, Escaped };

std::string xmlEscape(const std::string& text, Quotes quotes = Quotes::Copied);

// "<nodePath>[<listIndex>].<key>": one stored value, as the system names it.
std::string storedPlace(const std::string& nodePath, int64_t listIndex, const std::string& key);

// TextError "<what> holds a character that XML cannot carry (byte <offset>)".
[[noreturn]] void throwNotXmlText(const std::string& what, std::size_t offset);

// Throws unless `text` can stand in an XML 1.0 document; `what` gives the
// failure's subject ("the value of /devices/buttons[3].label") and is asked
// for only then.
template <class What>
void requireXmlText(const std::string& text, const What& what) {
    if (const auto offset = firstNonXmlCharacter(text)) throwNotXmlText(what(), *offset);
}

// xmlEscape of the value stored at `place` (see storedPlace), checked first.
template <class Place>
std::string escapeStoredValue(const std::string& value, const Place& place,
                              Quotes quotes = Quotes::Copied) {
    requireXmlText(value, [&] { return "the value of " + place(); });
    return xmlEscape(value, quotes);
}
