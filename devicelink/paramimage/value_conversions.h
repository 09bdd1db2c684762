// How a value text of the configuration database becomes bits of the image.
//
// Numbers are read with `toUnsigned` (helpers.h): the leading decimal number
// as an unsigned 32-bit value (a negative number wraps); a text without a
// number, or beyond 32 bits, gives 0 and a line on the error stream.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace paramimage {

using KeyValues = std::map<std::string, std::string>;

// One list entry's key/value map, as the fields read it: a missing key reads
// as the empty text, and each key's number is converted (and a bad one
// reported) once, however many fields use it.
class EntryValues {
public:
    EntryValues(const KeyValues& values, std::ostream& err) : values_(values), err_(err) {}
    const std::string& text(const std::string& key) const;
    uint32_t number(const std::string& key);

private:
    const KeyValues& values_;
    std::ostream& err_;
    std::map<std::string, uint32_t> numbers_;
};

// The conversions of the field tables; each yields the value that the field
// writes (its low bits, as wide as the field).
enum class Conv : uint8_t {
    BitsFrom,     // the number shifted right by `arg` (bit arg of the number, a nibble, ...)
    AtMost,       // the number, replaced by `arg` when it is larger
    Flag,         // 1 when the number is not 0
    Equals,       // 1 when the number is `arg`
    OneOrTwo,     // 1 when the number is 1 or 2
    Text1,        // 1 when the text is exactly "1"
    TextNot0,     // 0 when the text is exactly "0", else 1 (also empty or missing)
    WipeTime,     // the number / 10 when it is at most 10000, else 0 (no cap)
    ButtonMode,   // 1 -> 0, 2 -> 1, 3 -> 2, anything else 0
    CollectiveMode,  // collectiveReportMode -> word 33
};

struct Conversion {
    Conv kind;
    uint32_t arg = 0;
};

inline constexpr Conversion number() { return {Conv::BitsFrom, 0}; }
inline constexpr Conversion bitOf(uint32_t k) { return {Conv::BitsFrom, k}; }
inline constexpr Conversion atMost(uint32_t n) { return {Conv::AtMost, n}; }
inline constexpr Conversion flag() { return {Conv::Flag}; }
inline constexpr Conversion equals(uint32_t n) { return {Conv::Equals, n}; }
inline constexpr Conversion text1() { return {Conv::Text1}; }
inline constexpr Conversion textNot0() { return {Conv::TextNot0}; }

uint32_t convert(Conversion c, EntryValues& entry, const std::string& key);

// Word 33 for a collectiveReportMode: four flags a, b, c, d, each held once
// per collective report (a in bits 0, 1, 8; b in 2, 3, 9; c in 4, 5, 10;
// d in 6, 7, 11).
uint16_t collectiveModeWord(uint32_t mode);

// Baud code of word 355 bits 8-11; an unknown rate gives 4 (19200).
uint32_t baudCode(uint32_t baudrate);

}  // namespace paramimage
