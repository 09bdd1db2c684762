/*
 * Turns spreadsheet cells into the integers to be stored, or into a Reason why a cell is refused.
 * Some checks take the value from cell.number and use the text only to judge its characters, while
 * others parse the text themselves with digitRun. checkRange holds the limits by field number and
 * is shared by the number, type and link checks. A failure carries the value 0, so callers must
 * look at the reason before using the value.
 */
#include "sheetconvert/cell_checks.h"

#include <optional>

namespace {

// Only the first characters of a number cell are looked at.
constexpr std::size_t kExaminedCharacters = 20;
// Digit runs saturate here: far above every range, far below int64 overflow.
constexpr int64_t kSaturation = 1'000'000'000'000LL;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool hasText(const Cell& cell) { return cell.text && !cell.text->empty(); }

CellValue failed(Reason reason) { return CellValue{0, reason}; }

// The digits at `at` as a saturating number; `at` moves past them.
int64_t digitRun(std::string_view text, std::size_t& at) {
    // Without a digit at the position the result is 0 and the position stays. A 13-digit run can
    // return just under 10^13; one more digit sets it back to 10^12. Even the larger value times
    // 65536 fits int64.
    int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        value = value >= kSaturation ? kSaturation : value * 10 + (text[at] - '0');
    return value;
}

// "s", "s.f": whole milliseconds from the decimal digits (no floating-point
// product, so 0.29 is 290). Anything after the number is ignored.
int64_t decimalMilliseconds(std::string_view text) {
    std::size_t at = 0;
    int64_t millis = digitRun(text, at) * 1000;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // The scale goes 100, 10, 1 and then 0, so a fourth decimal is dropped, not rounded:
        // "1.2345" gives 1000 + 200 + 30 + 4 = 1234.
        for (int64_t scale = 100; scale > 0 && at < text.size() && isDigit(text[at]); scale /= 10)
            millis += (text[at++] - '0') * scale;
    }
    return millis;
}

// Reads the cell's number, not its text. An empty result means integerPart had no int32 to give,
// which the callers report as a range failure.
std::optional<int64_t> integerOf(const Cell& cell) {
    std::optional<int32_t> whole = integerPart(cell.number);
    if (!whole) return std::nullopt;
    return *whole;
}

bool isIecType(int64_t type) {
    return (type >= 0 && type <= 8) || (type >= 30 && type <= 33) || (type >= 45 && type <= 47) ||
           (type >= 58 && type <= 60);
}

}  // namespace

// The line end is part of each text. Reason::None would also read as "range failure", so this is
// meant for failures only.
const char* reasonText(Reason reason) {
    switch (reason) {
    case Reason::WrongCharacter: return "wrong character\n";
    case Reason::CellEmpty: return "cell empty\n";
    default: return "range failure\n";
    }
}

bool isMark(const Cell& cell) { return cell.text && (*cell.text == "x" || *cell.text == "X"); }

// A leading space is enough: " x" is blank, and markValue gives 0 for it.
bool isBlank(const Cell& cell) { return !hasText(cell) || (*cell.text)[0] == ' '; }

// Looks at the first character alone, so "2 spare" is device 2; an empty text or any other first
// character gives -1.
int deviceDigit(const std::string& text) {
    char first = text.empty() ? '\0' : text[0];
    return first >= '0' && first <= '3' ? first - '0' : -1;
}

// Signs and exponents are refused as wrong characters, as is a comma used as decimal point.
Reason checkNumberText(const Cell& cell) {
    if (!hasText(cell)) return Reason::CellEmpty;
    std::string_view text = std::string_view(*cell.text).substr(0, kExaminedCharacters);
    for (char c : text)
        if (!isDigit(c) && c != '.') return Reason::WrongCharacter;
    return Reason::None;
}

CellValue checkInputNumber(const Cell& cell, int limit) {
    if (!hasText(cell)) return failed(Reason::CellEmpty);
    const std::string& text = *cell.text;
    std::size_t at = 0;
    int64_t number = digitRun(text, at);
    // The whole text must be digits, so "12a" fails here. A very long number saturates and then
    // fails the range test, since no int limit reaches 10^12.
    if (at != text.size()) return failed(Reason::WrongCharacter);
    if (number < 1 || number > limit) return failed(Reason::RangeFailure);
    return CellValue{number};
}

// Negative values fail for every field; a field without a case here has no upper limit. The limits
// for 1 and 2 are the largest two-part and three-part links, 255-255 and 255-255-255.
Reason checkRange(int field, int64_t value) {
    if (value < 0) return Reason::RangeFailure;
    bool inside = true;
    switch (field) {
    case 1: inside = value <= 65535; break;
    case 2: inside = value <= 16777215; break;
    case 3: inside = isIecType(value); break;
    case 6: inside = value <= 1000; break;
    case 9: inside = value <= 255; break;
    case 10: inside = value <= 65535; break;
    default: break;
    }
    return inside ? Reason::None : Reason::RangeFailure;
}

CellValue markValue(const Cell& cell) {
    if (isBlank(cell)) return CellValue{0};
    if (isMark(cell)) return CellValue{1};
    return failed(Reason::WrongCharacter);
}

// The order decides which reason is reported: a cell with number -5 and text "-5" is a range
// failure, not a wrong character.
CellValue numberValue(const Cell& cell, int field) {
    std::optional<int64_t> value = integerOf(cell);
    if (!value) return failed(Reason::RangeFailure);
    if (Reason range = checkRange(field, *value); range != Reason::None) return failed(range);
    if (Reason text = checkNumberText(cell); text != Reason::None) return failed(text);
    return CellValue{*value};
}

CellValue iecTypeValue(const Cell& cell) {
    std::optional<int64_t> type = integerOf(cell);
    if (!type) return failed(Reason::RangeFailure);
    if (Reason range = checkRange(3, *type); range != Reason::None) return failed(range);
    Reason text = checkNumberText(cell);
    // Unlike in numberValue, an empty text is accepted as type 0, provided the cell's number has
    // passed the range test above.
    if (text == Reason::CellEmpty) return CellValue{0};
    if (text != Reason::None) return failed(text);
    return CellValue{*type};
}

CellValue linkCellValue(const Cell& cell, int field) {
    if (!hasText(cell)) return CellValue{0};
    std::string_view text = *cell.text;
    if (text.size() > kExaminedCharacters) return failed(Reason::CellEmpty);
    for (char c : text)
        if (!isDigit(c) && c != '-') return failed(Reason::WrongCharacter);

    // A leading "-" is the sign of the first part, not a separator.
    std::size_t at = 0;
    bool negative = text[0] == '-';
    if (negative) ++at;
    int64_t parts[3] = {};
    int separators = 0;
    parts[0] = digitRun(text, at);
    // Only digits and "-" are left by now, so digitRun stops at a separator or the end and each
    // pass moves forward. A part without digits counts as 0.
    while (at < text.size()) {  // text[at] is a separator here
        // Refusing the third separator before it is used keeps the index within the three parts.
        if (++separators > 2) return failed(Reason::WrongCharacter);
        ++at;
        parts[separators] = digitRun(text, at);
    }
    if (negative) parts[0] = -parts[0];

    int64_t value = parts[0];
    // Two parts belong to field 1 and three to field 2: "1-2" is 1 * 256 + 2 = 258, and "1-2-3" is
    // 65536 + 512 + 3 = 66051. A number without separators is taken for either field.
    if (separators == 1) {
        if (field != 1) return failed(Reason::WrongCharacter);
        value = parts[0] * 256 + parts[1];
    } else if (separators == 2) {
        if (field != 2) return failed(Reason::WrongCharacter);
        value = parts[0] * 65536 + parts[1] * 256 + parts[2];
    }
    if (Reason range = checkRange(field, value); range != Reason::None) return failed(range);
    return CellValue{value};
}

// The result has two units: plain milliseconds up to 30000, or whole seconds with 32768 added. As
// 30000 lies below the flag, the two cannot be confused, and the largest result, 32400 + 32768 =
// 65168, fits 16 bits.
CellValue responseDelayValue(const Cell& cell) {
    if (!cell.text) return failed(Reason::WrongCharacter);
    if (cell.text->empty()) return failed(Reason::CellEmpty);
    std::string_view text = std::string_view(*cell.text).substr(0, kExaminedCharacters);
    for (char c : text)
        if (!isDigit(c) && c != '.' && c != ':') return failed(Reason::WrongCharacter);

    constexpr int64_t kSecondsFlag = 32768;
    std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        int64_t millis = decimalMilliseconds(text.substr(colon + 1));
        if (millis > 59000) return failed(Reason::RangeFailure);
        int64_t minutes = decimalMilliseconds(text.substr(0, colon)) / 1000;
        // "1:30" gives 60 + 30 = 90 seconds and is returned as 32858. Fractions of a second are
        // dropped in this form.
        int64_t seconds = minutes * 60 + millis / 1000;
        if (seconds > 32400) return failed(Reason::RangeFailure);
        return CellValue{seconds + kSecondsFlag};
    }
    int64_t millis = decimalMilliseconds(text);
    if (millis > 59000) return failed(Reason::RangeFailure);
    // "45" is 45000 ms, too long for the millisecond form, so it becomes 45 + 32768 = 32813; "0.5"
    // stays 500.
    if (millis > 30000) return CellValue{millis / 1000 + kSecondsFlag};
    return CellValue{millis};
}

// Accepts one link as "#n" or a row of 0 and 1 whose first digit is the lowest bit: "#5" gives 16,
// and "1011" gives 1 + 4 + 8 = 13. Separators take up no position, and an empty text gives 0.
CellValue clientLinkMask(std::string_view text) {
    uint32_t mask = 0;
    if (!text.empty() && text[0] == '#') {
        std::size_t at = 1;
        int64_t link = digitRun(text, at);
        if (link < 1 || link > 32) return failed(Reason::RangeFailure);
        mask = uint32_t{1} << (link - 1);
        return CellValue{mask};
    }
    int position = 0;
    for (char c : text) {
        switch (c) {
        case ' ': case '+': case ',': case '-': case '.': case '/': case ':': case ';':
            break;
        case '1':
            // Shifting a 32-bit value by 32 or more is undefined, so a 1 beyond the 32nd position
            // is refused; zeros there do no harm.
            if (position >= 32) return failed(Reason::RangeFailure);
            mask |= uint32_t{1} << position;
            ++position;
            break;
        case '0':
            ++position;
            break;
        default:
            return failed(Reason::WrongCharacter);
        }
    }
    return CellValue{mask};
}

// Inputs 1 to 40 come from the cell's number. C or S with a digit 1 to 3 gives 41 to 43, the same
// for both letters, so "C2" and "S2" are both 42; H gives 44.
CellValue relayInputValue(const Cell& cell) {
    if (!hasText(cell)) return failed(Reason::WrongCharacter);
    const std::string& text = *cell.text;
    char first = text[0];
    if (isDigit(first)) {
        std::optional<int64_t> input = integerOf(cell);
        if (!input || *input < 1 || *input > 40) return failed(Reason::RangeFailure);
        return CellValue{*input};
    }
    if (first == 'C' || first == 'c' || first == 'S' || first == 's') {
        char second = text.size() > 1 ? text[1] : '\0';
        if (second < '1' || second > '3') return failed(Reason::RangeFailure);
        return CellValue{40 + (second - '0')};
    }
    if (first == 'H' || first == 'h') return CellValue{44};
    return failed(Reason::WrongCharacter);
}

// Both ends, 10 and 10000, are allowed. The number is judged before the text, as in numberValue.
CellValue pulseLengthValue(const Cell& cell) {
    std::optional<int64_t> length = integerOf(cell);
    if (!length || *length < 10 || *length > 10000) return failed(Reason::RangeFailure);
    if (Reason text = checkNumberText(cell); text != Reason::None) return failed(text);
    return CellValue{*length};
}

std::string cutText(const std::string& text, std::size_t limit) {
    // A character is a byte other than a continuation byte and the (at most
    // three) continuation bytes behind it; in a broken text a stray
    // continuation byte counts as a character of its own. The cut lies before
    // the first byte of character limit + 1, so it keeps at most 4 * limit
    // bytes whatever the text holds.
    std::size_t characters = 0;
    // Starting at 3 makes a continuation byte at the very start count as a character, since there
    // is nothing before it to belong to.
    int continuations = 3;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool continuation = (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
        if (continuation && ++continuations <= 3) continue;
        continuations = 0;
        // With limit 2, a text of "h", a two-byte letter and "l" is cut at byte 3, where the third
        // character begins.
        if (characters++ == limit) return text.substr(0, at);
    }
    return text;
}
