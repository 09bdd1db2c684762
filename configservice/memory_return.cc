#include "configservice/memory_return.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Resident bytes less those backed by files (/proc/self/statm: size,
// resident, shared in pages); 0 when it cannot be read.
int64_t anonymousResidentBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    long long size = 0, resident = 0, shared = 0;
    if (std::sscanf(text, "%lld %lld %lld", &size, &resident, &shared) != 3) return 0;
    return (resident - shared) * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

MemoryReturn::MemoryReturn() : baseline_(anonymousResidentBytes()) {}

void MemoryReturn::afterRequest() {
    const int64_t now = anonymousResidentBytes();
    if (now < baseline_) baseline_ = now;
    if (now - baseline_ <= kReturnMemoryAfterGrowth) return;
    ::malloc_trim(0);
    baseline_ = anonymousResidentBytes();
}
