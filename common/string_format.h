// printf to a std::string, of any length.
#pragma once

#include <cstdarg>
#include <string>

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments taken already; `args` is left unused (copied).
std::string formatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
