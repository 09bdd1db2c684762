/*
 * Converts decimal text to 32-bit integers whatever the width of the platform's own types. One
 * parser gathers sign, 64-bit magnitude and end position; each conversion then applies its own
 * range and messages. The strict forms call the plain ones and check what follows the number.
 */
#include "common/conversions.h"

#include <cctype>
#include <stdexcept>

const char* const kInvalidStoi = "invalid stoi argument";
const char* const kRangeStoi = "stoi argument out of range";
const char* const kInvalidStoul = "invalid stoul argument";
const char* const kRangeStoul = "stoul argument out of range";

namespace {

struct Parsed {
    bool negative = false;
    bool overflow = false;  // magnitude beyond 64 bits
    uint64_t magnitude = 0;
    std::size_t end = 0;    // characters consumed; 0 when no digit was found
};

Parsed parseDecimal(const std::string& text) {
    Parsed p;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        p.negative = text[i] == '-';
        ++i;
    }
    std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so the magnitude cannot wrap: after 1844674407370955161 a 5
        // still fits, a 6 does not. Further digits are still consumed, and the flag stays set.
        if (p.magnitude > (UINT64_MAX - d) / 10) p.overflow = true;
        else p.magnitude = p.magnitude * 10 + d;
        ++i;
    }
    // A sign or blanks without a digit count as nothing consumed.
    p.end = i == digits ? 0 : i;
    return p;
}

bool onlyBlanksAfter(const std::string& text, std::size_t pos) {
    for (std::size_t i = pos; i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

int32_t toInt32(const std::string& text, std::size_t* pos) {
    Parsed p = parseDecimal(text);
    if (p.end == 0) throw std::invalid_argument(kInvalidStoi);
    // The negative side reaches one further: "-2147483648" passes, "2147483648" is out of range.
    uint64_t limit = p.negative ? 2147483648ull : 2147483647ull;
    if (p.overflow || p.magnitude > limit) throw std::out_of_range(kRangeStoi);
    if (pos) *pos = p.end;
    int64_t v = p.negative ? -static_cast<int64_t>(p.magnitude) : static_cast<int64_t>(p.magnitude);
    return static_cast<int32_t>(v);
}

uint32_t toUInt32(const std::string& text, std::size_t* pos) {
    Parsed p = parseDecimal(text);
    if (p.end == 0) throw std::invalid_argument(kInvalidStoul);
    if (p.overflow || p.magnitude > UINT32_MAX) throw std::out_of_range(kRangeStoul);
    if (pos) *pos = p.end;
    uint32_t v = static_cast<uint32_t>(p.magnitude);
    // The range check saw the magnitude alone, so "-1" gives 4294967295 while "-4294967296"
    // throws.
    return p.negative ? static_cast<uint32_t>(0u - v) : v;
}

int32_t toInt32Strict(const std::string& text) {
    std::size_t pos = 0;
    int32_t v = toInt32(text, &pos);
    if (!onlyBlanksAfter(text, pos)) throw std::invalid_argument(kInvalidStoi);
    return v;
}

uint32_t toUInt32Strict(const std::string& text) {
    std::size_t pos = 0;
    uint32_t v = toUInt32(text, &pos);
    if (!onlyBlanksAfter(text, pos)) throw std::invalid_argument(kInvalidStoul);
    return v;
}
