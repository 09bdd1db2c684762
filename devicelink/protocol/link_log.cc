/*
 * Formats a message only when its mask is wanted, then hands the text to the owner's write.
 */
#include "devicelink/protocol/link_log.h"

#include <cstdarg>
#include <cstdio>

#include "common/string_format.h"

void LinkLog::line(uint32_t mask, const char* format, ...) {
    if (!wants(mask)) return;
    va_list args;
    va_start(args, format);
    std::string message = formatStringV(format, args);
    va_end(args);
    write(message);
}
