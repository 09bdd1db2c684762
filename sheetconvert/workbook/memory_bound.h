// The memory that reading one workbook may take: neither the reader's
// process nor the spreadsheet library's child passes kReadMemoryBound of
// resident memory.
//
// What keeps it:
//   - every structure that the reader builds from the file (the file and its
//     workbook stream, the scan's sheets, cells, texts, shared-text records,
//     hidden columns, merged areas, the child's sheets and its result, the
//     sheets taken back from it) is counted in a MemoryAccount as it is
//     built, in each process that holds it; the first structure past the
//     bound makes a workbook that cannot be read. A text is kept once however
//     many cells name it;
//   - a count that the file declares is checked against its bound before its
//     entries are read, and the lists without a bound of their own have one
//     here: kMaxSheets sheet entries, kMaxMergedAreas merged areas a sheet,
//     kMaxSharedTexts different texts, kMaxCells cell records (512 bytes a
//     cell: the library reads some 300 to 400 bytes a cell, for which the
//     account cannot see);
//   - the child runs with kReadMemoryBound as its address-space limit (not in
//     a sanitizer build, whose shadow memory alone is far larger) for what
//     the library itself takes, and the reader takes at most
//     kMaxTransferBytes of the child's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t kReadMemoryBound = uint64_t{1} << 30;
constexpr uint64_t kBytesPerCell = 512;
constexpr uint64_t kMaxCells = kReadMemoryBound / kBytesPerCell;  // 2^21
constexpr uint64_t kMaxTransferBytes = kReadMemoryBound / 8;
constexpr std::size_t kMaxSheets = 1024;
constexpr std::size_t kMaxMergedAreas = 4096;
// The spreadsheet library's own bound.
constexpr uint32_t kMaxSharedTexts = uint32_t{1} << 20;

// The reason of a workbook whose structures would pass the bound.
inline std::string beyondMemoryBound() {
    return "workbook cannot be read within " + std::to_string(kReadMemoryBound >> 20) +
           " MiB of memory";
}

// The bytes a reader keeps, with what each kind of structure costs beside
// its own size (the allocator's and the containers' share, and the slack of
// a growing vector).
class MemoryAccount {
public:
    explicit MemoryAccount(uint64_t held = 0) : used_(held) { over_ = held > kReadMemoryBound; }

    // Counts `bytes` more; false (and from then on) once past the bound.
    bool take(uint64_t bytes) {
        if (over_ || bytes > kReadMemoryBound - used_) {
            over_ = true;
            return false;
        }
        used_ += bytes;
        return true;
    }
    void giveBack(uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
    bool over() const { return over_; }
    uint64_t used() const { return used_; }

    // A text of `size` bytes in a std::string (short ones live inside it).
    static uint64_t text(std::size_t size) { return size < 16 ? 0 : size + 1 + kBlockOverhead; }
    // An entry of a growing vector (or deque): twice its size.
    template <typename T>
    static constexpr uint64_t entry() { return 2 * sizeof(T); }
    // A node of a std::map of `T` (its three links and colour beside it).
    template <typename T>
    static constexpr uint64_t node() { return sizeof(T) + 32 + kBlockOverhead; }

private:
    static constexpr uint64_t kBlockOverhead = 16;
    uint64_t used_;
    bool over_ = false;
};

// The address sanitizer's runtime, when the program carries it (whatever
// part of it was built with the sanitizer).
extern "C" void* __asan_region_is_poisoned(void* begin, std::size_t size) __attribute__((weak));

// Whether the child runs under the address-space limit.
inline bool childAddressSpaceLimited() { return __asan_region_is_poisoned == nullptr; }
