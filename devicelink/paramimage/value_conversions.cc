/*
 * Turns configuration texts into the numbers that image fields take. A conversion names a rule and
 * an argument, and reads its key through the entry, either as text or as a number that is parsed
 * once and then cached.
 */
#include "devicelink/paramimage/value_conversions.h"

#include "devicelink/protocol/helpers.h"

namespace paramimage {

const std::string& EntryValues::text(const std::string& key) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string empty;
    auto it = values_.find(key);
    return it == values_.end() ? empty : it->second;
}

uint32_t EntryValues::number(const std::string& key) {
    auto it = numbers_.find(key);
    if (it != numbers_.end()) return it->second;
    uint32_t n = ::toUnsigned(text(key), err_);
    // A 0 from an unreadable text is cached too, so its error is reported once.
    numbers_.emplace(key, n);
    return n;
}

// Mode 2 gives 0x0103 | 0x020C = 0x030F, and mode 6 gives 0x0103 | 0x08C0 = 0x09C3.
uint16_t collectiveModeWord(uint32_t mode) {
    constexpr uint16_t a = 0x0103, b = 0x020C, c = 0x0430, d = 0x08C0;
    switch (mode) {
    case 1: return a;
    case 2: return a | b;
    case 4: return b;
    case 5: return c;
    case 6: return a | d;
    case 7: return d;
    default: return 0;  // 3 and every unknown mode: no flag
    }
}

uint32_t baudCode(uint32_t baudrate) {
    switch (baudrate) {
    case 1200: return 0;
    case 2400: return 1;
    case 4800: return 2;
    case 9600: return 3;
    case 19200: return 4;
    case 38400: return 5;
    case 57600: return 6;
    case 115200: return 7;
    default: return 4;
    }
}

uint32_t convert(Conversion c, EntryValues& entry, const std::string& key) {
    switch (c.kind) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, hence the check.
    case Conv::BitsFrom: return c.arg >= 32 ? 0 : entry.number(key) >> c.arg;
    case Conv::AtMost: {
        uint32_t n = entry.number(key);
        return n > c.arg ? c.arg : n;
    }
    case Conv::Flag: return entry.number(key) != 0;
    case Conv::Equals: return entry.number(key) == c.arg;
    case Conv::OneOrTwo: {
        uint32_t n = entry.number(key);
        return n == 1 || n == 2;
    }
    case Conv::Text1: return entry.text(key) == "1";
    case Conv::TextNot0: return entry.text(key) != "0";
    case Conv::WipeTime: {
        uint32_t n = entry.number(key);
        // Integer division drops the rest: 95 gives 9, 10000 gives 1000, and 10001 gives 0.
        return n <= 10000 ? n / 10 : 0;
    }
    case Conv::ButtonMode: {
        uint32_t n = entry.number(key);
        return n == 2 ? 1 : n == 3 ? 2 : 0;
    }
    case Conv::CollectiveMode: return collectiveModeWord(entry.number(key));
    }
    return 0;
}

}  // namespace paramimage
