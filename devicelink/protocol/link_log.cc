#include "devicelink/protocol/link_log.h"

#include <cstdarg>
#include <cstdio>

void LinkLog::line(uint32_t mask, const char* format, ...) {
    if (!wants(mask)) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    write(std::string(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n) : sizeof buffer - 1));
}
