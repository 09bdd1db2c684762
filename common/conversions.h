// Number conversions with 32-bit semantics and the system's own messages.
//
// The programs were written against a platform whose int and unsigned long
// are both 32 bits wide and whose conversion errors carry the texts below.
// No program calls std::stoi or std::stoul directly.
//
//   toInt32   : like stoi — leading blanks, optional sign, base 10, the rest
//               ignored. Throws std::invalid_argument("invalid stoi argument")
//               or std::out_of_range("stoi argument out of range").
//   toUInt32  : like stoul with a 32-bit unsigned long — a leading '-' is
//               accepted and the value wraps (strtoul rules). Throws
//               std::invalid_argument("invalid stoul argument") or
//               std::out_of_range("stoul argument out of range").
//   `pos`, when given, receives the number of characters consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern const char* const kInvalidStoi;
extern const char* const kRangeStoi;
extern const char* const kInvalidStoul;
extern const char* const kRangeStoul;

int32_t toInt32(const std::string& text, std::size_t* pos = nullptr);
uint32_t toUInt32(const std::string& text, std::size_t* pos = nullptr);

// Strict variants for outside input: the whole text must be the number
// (surrounding blanks allowed). Same exceptions and messages.
int32_t toInt32Strict(const std::string& text);
uint32_t toUInt32Strict(const std::string& text);
