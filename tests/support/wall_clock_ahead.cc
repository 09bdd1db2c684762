// Preloaded (LD_PRELOAD) into the programs that a test's web server starts:
// Frontgate's wall clock, time(), runs ahead by the seconds written in the
// file that WALL_CLOCK_AHEAD_FILE names, read at every call, so that a test
// can carry a session past its expiry. Every other program keeps the real
// time, and so does Frontgate while the file is missing.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

long long secondsAhead() {
    if (std::strcmp(program_invocation_short_name, "Frontgate") != 0) return 0;
    const char* file = std::getenv("WALL_CLOCK_AHEAD_FILE");
    if (!file) return 0;
    const int saved = errno;
    long long seconds = 0;
    if (std::FILE* f = std::fopen(file, "re")) {
        if (std::fscanf(f, "%lld", &seconds) != 1) seconds = 0;
        std::fclose(f);
    }
    errno = saved;
    return seconds;
}

}  // namespace

extern "C" time_t time(time_t* out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t t = now.tv_sec + static_cast<time_t>(secondsAhead());
    if (out) *out = t;
    return t;
}
