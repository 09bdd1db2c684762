// The conversions of the cell model that workbook.h declares.
#include "sheetconvert/workbook/workbook.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives a count, not a position, and 0 when `at` is at or past the end, so a caller may pass the
// place after a final point.
std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

}  // namespace

// Takes the longest number at the front of the text and ignores the rest: "12.5kg" gives 12.5, and
// a text without a leading number gives 0.
double leadingDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::size_t start = at;
    std::size_t whole = digitsFrom(text, at);
    at += whole;
    std::size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = digitsFrom(text, at + 1);
        // A point needs a digit on at least one side: "5." and ".5" are numbers, "." alone is not.
        if (whole + fraction > 0) at += 1 + fraction;
    }
    if (whole + fraction == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        std::size_t digits = digitsFrom(text, exponent);
        // An "e" without digits after it is left out of the number, so "3em" reads as 3.
        if (digits > 0) at = exponent + digits;
    }
    // The sign stays outside the slice because from_chars refuses a leading plus; it is put back
    // on return.
    std::string_view number = text.substr(start, at - start);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: the exponent's sign tells which.
        std::size_t e = number.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        // from_chars leaves `value` unchanged when out of range, so it is set here: "1e-400" gives
        // 0, "1e400" infinity.
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return negative ? -value : value;
}

// Cuts toward zero, so -2.7 gives -2. The range is checked before the cast, because casting a
// double that does not fit is undefined behaviour.
std::optional<int32_t> integerPart(double number) {
    if (!std::isfinite(number)) return std::nullopt;
    double whole = std::trunc(number);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(whole);
}

std::string numberText(double number) {
    char text[40];
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15) {
        if (number == 0) return "0";  // also for -0
        std::snprintf(text, sizeof text, "%.0f", number);
    } else {
        // Fifteen digits drop the noise of binary fractions: 0.1 + 0.2 gives "0.3".
        std::snprintf(text, sizeof text, "%.15g", number);
    }
    return text;
}
