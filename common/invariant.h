// INVARIANT(condition): a stated invariant of a program's state, checked in
// the sanitizer and fuzz builds (they define CHECK_INVARIANTS), where a
// broken one names itself on the error stream and aborts. Elsewhere the
// condition is not evaluated and costs nothing.
#pragma once

#if defined(CHECK_INVARIANTS)

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void invariantBroken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

#define INVARIANT(condition) ((condition) ? (void)0 : invariantBroken(#condition, __FILE__, __LINE__))

#else

// sizeof: the names in the condition count as used, and nothing is evaluated.
#define INVARIANT(condition) ((void)sizeof(!(condition)))

#endif
