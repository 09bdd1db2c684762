// Small helpers that Lineward and Frontgate share: a station's device type
// and two text conversions.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

// a | a<<4 | b<<8 | (0x1000 when bit 7 is set), a = set bits among bits 0..5,
// b = set bits among bits 8..12.
uint16_t deviceTypeFromHardwareWord(uint16_t word);

// Exactly three decimal digits with leading zeros and a terminating zero
// byte: `buffer` holds at least 4 bytes.
void byteToDecimal3(uint8_t value, char* buffer);
std::string byteToDecimal3(uint8_t value);

// The text's leading decimal number as an unsigned 32-bit value (blanks
// skipped, the rest ignored, a leading '-' wraps). Without a number: writes
// "Invalid argument: " and the conversion's message and a line end to `err`
// and returns 0; too large: "Out of Range error: ..."; any other failure:
// "Undefined error: ...".
uint32_t toUnsigned(const std::string& text);
uint32_t toUnsigned(const std::string& text, std::ostream& err);
