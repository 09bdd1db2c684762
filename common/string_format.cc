/*
 * Formats in two passes, one that only measures and one that writes into a string of that size.
 */
#include "common/string_format.h"

#include <cstdio>

std::string formatStringV(const char* format, va_list args) {
    va_list measure;
    // vsnprintf uses up the list it gets, so each pass needs its own copy.
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n), '\0');
    va_list fill;
    va_copy(fill, args);
    // The string's buffer holds n + 1 characters, the terminator included.
    std::vsnprintf(text.data(), text.size() + 1, format, fill);
    va_end(fill);
    return text;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatStringV(format, args);
    va_end(args);
    return text;
}
