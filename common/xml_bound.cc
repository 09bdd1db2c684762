/*
 * Takes the bound from the environment at each call, with the built-in value as fallback.
 */
#include "common/xml_bound.h"

#include <cstdlib>

uint64_t maxXmlFileBytes() {
    const char* text = std::getenv("INGESTRA_MAX_XML_BYTES");
    if (!text || !*text) return kMaxXmlFileBytes;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Text after the digits, as in "16M", selects the built-in bound.
    return *end == '\0' ? value : kMaxXmlFileBytes;
}
