// Progress lines on standard output, which the callers append to a log.
// Each line is flushed at once, so that it stands before the lines of any
// child that writes to the same stream.
#pragma once

#include <cstdio>
#include <string>

inline void progress(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
