#include "sheetconvert/workbook/cell_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "sheetconvert/workbook/workbook.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// Days from 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A fixed-width group of digits followed by `separator` (or the text's end
// when the separator is 0); advances `at`.
std::optional<int> field(std::string_view text, std::size_t& at, std::size_t width, char separator) {
    if (at + width > text.size() || digitsFrom(text, at) < width) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value * 10 + (text[at + i] - '0');
    at += width;
    if (separator) {
        if (at >= text.size() || text[at] != separator) return std::nullopt;
        ++at;
    }
    return value;
}

std::optional<double> timeFraction(std::string_view text, std::size_t at) {
    auto hours = field(text, at, 2, ':'), minutes = field(text, at, 2, ':');
    auto seconds = field(text, at, 2, 0);
    if (!hours || !minutes || !seconds || at != text.size() || *hours > 23 || *minutes > 59 ||
        *seconds > 59)
        return std::nullopt;
    return (*hours * 3600 + *minutes * 60 + *seconds) / 86400.0;
}

}  // namespace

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
        if (whole + fraction > 0) at += 1 + fraction;
    }
    if (whole + fraction == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        std::size_t digits = digitsFrom(text, exponent);
        if (digits > 0) at = exponent + digits;
    }
    std::string_view number = text.substr(start, at - start);
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small: the exponent's sign tells which.
        std::size_t e = number.find_first_of("eE");
        bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    (void)end;
    return negative ? -value : value;
}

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
        std::snprintf(text, sizeof text, "%.15g", number);
    }
    return text;
}

std::optional<double> dateSerial(std::string_view text, bool mode1904) {
    int64_t epoch = mode1904 ? daysFromCivil(1904, 1, 1) : daysFromCivil(1899, 12, 30);
    if (text.size() == 8) return timeFraction(text, 0);
    std::size_t at = 0;
    auto year = field(text, at, 4, '-'), month = field(text, at, 2, '-');
    auto day = field(text, at, 2, 0);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    double days = static_cast<double>(daysFromCivil(*year, *month, *day) - epoch);
    if (at == text.size()) return days;
    if (text[at] != ' ') return std::nullopt;
    auto fraction = timeFraction(text, at + 1);
    if (!fraction) return std::nullopt;
    return days + *fraction;
}
