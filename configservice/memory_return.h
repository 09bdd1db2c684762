// Handing the memory that a request freed back to the system.
//
// The allocator keeps the pages that a request's parsed body and value
// lists used. A real request is a few KB, but one large body would leave
// the process at many times its usual size for as long as it lives.
#pragma once

#include <cstdint>

// Growth of the process's own resident memory (not file pages) past which
// the free memory is handed back after a request.
inline constexpr int64_t kReturnMemoryAfterGrowth = 4 * 1024 * 1024;

class MemoryReturn {
public:
    // The resident size now is the size to come back to.
    MemoryReturn();
    // Called between requests: when the process has grown by more than
    // kReturnMemoryAfterGrowth, its free memory goes back to the system and
    // the size after that is the new size to come back to.
    void afterRequest();

private:
    int64_t baseline_;
};
