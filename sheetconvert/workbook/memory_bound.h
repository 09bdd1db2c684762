// The memory that reading one workbook may take: neither the reader's
// process nor the spreadsheet library's child passes kReadMemoryBound of
// resident memory.
//
// Three bounds keep it:
//   - the scan admits at most kMaxCells cell records before the library
//     reads anything: reading costs the reader and the child each some
//     300 to 400 bytes a cell with its text (the library, the cells as built
//     and as handed over), so kBytesPerCell leaves room for the sheets' grid
//     and for longer texts;
//   - the child runs with kReadMemoryBound as its address-space limit (not in
//     a sanitizer build, whose shadow memory alone is far larger); an
//     allocation that fails there makes a workbook that cannot be read;
//   - the reader takes at most kMaxTransferBytes of the child's result, which
//     bounds the texts it builds cells of.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t kReadMemoryBound = uint64_t{1} << 30;
constexpr uint64_t kBytesPerCell = 512;
constexpr uint64_t kMaxCells = kReadMemoryBound / kBytesPerCell;  // 2^21
constexpr uint64_t kMaxTransferBytes = kReadMemoryBound / 8;

// The address sanitizer's runtime, when the program carries it (whatever
// part of it was built with the sanitizer).
extern "C" void* __asan_region_is_poisoned(void* begin, std::size_t size) __attribute__((weak));

// Whether the child runs under the address-space limit.
inline bool childAddressSpaceLimited() { return __asan_region_is_poisoned == nullptr; }
