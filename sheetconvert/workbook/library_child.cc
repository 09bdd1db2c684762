// The spreadsheet library in a child process, and the transfer of its
// result (sheet_builder.h gives the form).
#include <poll.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "common/clock.h"
#include "common/little_endian.h"
#include "sheetconvert/workbook/biff_records.h"
#include "sheetconvert/workbook/byte_view.h"
#include "sheetconvert/workbook/memory_bound.h"
#include "sheetconvert/workbook/merged_areas.h"
#include "sheetconvert/workbook/sheet_builder.h"

namespace {

// Far beyond what the library needs for the largest sheet.
constexpr int kChildBudgetMs = 120000;
// Bounds of a sound transfer (the sheet limits of the format).
constexpr uint32_t kMaxRows = 65536;
constexpr uint32_t kMaxColumns = 65535;

// Builds the child's result as one run of bytes without field marks, so the order of the calls is
// the format: a change in serialize() needs the same change in deserialize(). Texts carry their
// length and may hold any byte.
class Writer {
public:
    void u8(uint8_t v) { out_ += static_cast<char>(v); }
    void u32(uint32_t v) {
        uint8_t bytes[4];
        writeLe32(bytes, v);
        out_.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    // Sends the bit pattern, low half first as ByteView::u64 reads it, so the number arrives
    // exactly as it was.
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    void text(const std::string& v) {
        u32(static_cast<uint32_t>(v.size()));
        out_ += v;
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote. A read past the end returns false, and the caller must then give up,
// since the position no longer means anything. The bytes are only viewed and must outlive the
// reader.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes), view_(bytes) {}
    bool u8(uint8_t& v) { return take(view_.u8(at_), v, 1); }
    bool u32(uint32_t& v) { return take(view_.u32(at_), v, 4); }
    bool f64(double& v) {
        uint64_t bits;
        if (!take(view_.u64(at_), bits, 8)) return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    bool text(std::string& v) {
        uint32_t length;
        if (!u32(length)) return false;
        // The length is checked against the bytes left before anything is copied, so a false
        // length allocates nothing.
        auto bytes = view_.slice(at_, length);
        if (!bytes) return false;
        v.assign(*bytes);
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    template <typename T>
    bool take(std::optional<T> value, T& out, std::size_t size) {
        if (!value) return false;
        out = *value;
        at_ += size;
        return true;
    }
    std::string_view bytes_;
    ByteView view_;
    std::size_t at_ = 0;
};

// A pipe may take only part of the bytes in one call, so writing goes on from what is done; a call
// interrupted by a signal is repeated.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

enum class Transfer { kComplete, kTooLate, kTooLarge };

// Reads the child's output to its end within the time budget and
// kMaxTransferBytes.
Transfer readAll(int fd, std::string& out) {
    // One deadline for the whole transfer: a child that sends a little now and then does not gain
    // time.
    const int64_t deadline = monotonicMs() + kChildBudgetMs;
    char buffer[65536];
    for (;;) {
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) return Transfer::kTooLate;
        pollfd waiting{fd, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Transfer::kTooLate;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Transfer::kTooLate;
        // The end only says that the write end is closed, which also happens when the child
        // crashes; isolated() therefore checks the exit status too.
        if (n == 0) return Transfer::kComplete;
        // Tested before the append, so the buffer never grows past the bound.
        if (out.size() + static_cast<std::size_t>(n) > kMaxTransferBytes)
            return Transfer::kTooLarge;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Turns the records at the given stream offsets of the memory file into
// records of a type the library passes over.
bool hideRecords(int fd, const std::deque<std::size_t>& records, const StreamPlaces& places) {
    uint8_t type[2];
    writeLe16(type, biff::kUnassigned);
    // The two bytes of a type are placed one by one because they can lie in sectors far apart:
    // with 512-byte units, a record at stream offset 511 has its second byte in the next unit. The
    // record's length stays as it is, so the records after it are still found.
    for (std::size_t record : records)
        for (std::size_t i = 0; i < sizeof type; ++i)
            if (pwrite(fd, &type[i], 1, static_cast<off_t>(places.fileOffset(record + i))) != 1)
                return false;
    return true;
}

}  // namespace

// The first byte tells the two forms apart: 1 is followed by the reason alone, 0 by the sheets.
std::string SheetBuilder::serialize(const std::optional<Workbook>& book, const std::string& why) {
    Writer out;
    if (!book) {
        out.u8(1);
        out.text(why);
        return std::move(out.bytes());
    }
    out.u8(0);
    out.u32(static_cast<uint32_t>(book->sheets_.size()));
    for (const Sheet& sheet : book->sheets_) {
        out.text(sheet.name_);
        out.u32(static_cast<uint32_t>(sheet.rowCount_));
        out.u32(static_cast<uint32_t>(sheet.columnCount_));
        out.u32(static_cast<uint32_t>(sheet.texts_.size()));
        for (const std::string& text : sheet.texts_) out.text(text);
        out.u32(static_cast<uint32_t>(sheet.cells_.size()));
        for (const Sheet::StoredCell& cell : sheet.cells_) {
            out.u32(static_cast<uint32_t>(cell.row));
            out.u32(static_cast<uint32_t>(cell.column));
            out.u32(cell.text);
            out.f64(cell.number);
        }
        // No count goes before these bytes; the reader expects one for each column, so the list
        // must have exactly columnCount_ entries.
        for (bool hidden : sheet.hiddenColumns_) out.u8(hidden ? 1 : 0);
        const std::vector<CellArea> none;
        const auto& areas = sheet.mergedAreas_ ? sheet.mergedAreas_->areas() : none;
        out.u32(static_cast<uint32_t>(areas.size()));
        for (const CellArea& area : areas)
            for (int v : {area.firstRow, area.lastRow, area.firstColumn, area.lastColumn})
                out.u32(static_cast<uint32_t>(v));
    }
    return std::move(out.bytes());
}

// Rebuilds the workbook in the parent. The child may have gone wrong in any way, so each count,
// index, position and order is checked before use, and the first one that does not hold gives no
// workbook.
std::optional<Workbook> SheetBuilder::deserialize(std::string_view bytes, std::string& why) {
    Reader in(bytes);
    auto broken = [&why]() {
        why = "workbook cannot be read (the spreadsheet library gave no sound result)";
        return std::nullopt;
    };
    auto tooLarge = [&why]() {
        why = beyondMemoryBound();
        return std::nullopt;
    };
    uint8_t status;
    if (!in.u8(status)) return broken();
    if (status == 1) {
        // The child's own reason is passed on unchanged, provided nothing follows it.
        if (!in.text(why) || !in.atEnd()) return broken();
        return std::nullopt;
    }
    uint32_t sheets;
    if (status != 0 || !in.u32(sheets) || sheets > kMaxSheets) return broken();
    // Beside the result it is built from; no more than the scan admits.
    MemoryAccount account(bytes.size());
    uint64_t allCells = 0;
    Workbook book;
    for (uint32_t s = 0; s < sheets; ++s) {
        Sheet sheet;
        uint32_t rows, columns, texts, cells;
        if (!in.text(sheet.name_) || !in.u32(rows) || !in.u32(columns) || rows > kMaxRows ||
            columns > kMaxColumns || !in.u32(texts))
            return broken();
        // A hidden-column flag takes one bit in a vector<bool>, hence the eighth: 256 columns
        // count as 32 bytes.
        if (!account.take(MemoryAccount::entry<Sheet>() + MemoryAccount::text(sheet.name_.size()) +
                          columns / 8))
            return tooLarge();
        sheet.rowCount_ = static_cast<int>(rows);
        sheet.columnCount_ = static_cast<int>(columns);
        for (uint32_t t = 0; t < texts; ++t) {
            std::string text;
            if (!in.text(text)) return broken();
            if (!account.take(MemoryAccount::entry<std::string>() +
                              MemoryAccount::text(text.size())))
                return tooLarge();
            sheet.texts_.push_back(std::move(text));
        }
        // Compared with what is left of the bound over all sheets. The subtraction cannot wrap,
        // since every earlier sheet passed this same test.
        if (!in.u32(cells) || cells > kMaxCells - allCells) return broken();
        allCells += cells;
        // Counted before the reserve, so that a count past the memory bound is refused before the
        // memory is taken.
        if (!account.take(uint64_t{cells} * sizeof(Sheet::StoredCell))) return tooLarge();
        sheet.cells_.reserve(cells);
        for (uint32_t c = 0; c < cells; ++c) {
            uint32_t row, column;
            Sheet::StoredCell cell;
            if (!in.u32(row) || !in.u32(column) || row >= rows || column >= columns ||
                !in.u32(cell.text) || (cell.text != Sheet::kNoText && cell.text >= texts) ||
                !in.f64(cell.number))
                return broken();
            cell.row = static_cast<int>(row);
            cell.column = static_cast<int>(column);
            // In order, each place once, as the lookup needs them.
            if (!sheet.cells_.empty() &&
                std::pair(sheet.cells_.back().row, sheet.cells_.back().column) >=
                    std::pair(cell.row, cell.column))
                return broken();
            sheet.cells_.push_back(cell);
        }
        sheet.hiddenColumns_.assign(columns, false);
        for (uint32_t c = 0; c < columns; ++c) {
            uint8_t hidden;
            if (!in.u8(hidden)) return broken();
            sheet.hiddenColumns_[c] = hidden != 0;
        }
        uint32_t count;
        if (!in.u32(count) || count > kMaxMergedAreas) return broken();
        if (!account.take(MergedAreaIndex::bytesFor(count))) return tooLarge();
        std::vector<CellArea> areas;
        for (uint32_t a = 0; a < count; ++a) {
            uint32_t v[4];
            for (uint32_t& part : v)
                if (!in.u32(part)) return broken();
            // First not after last, and last inside the sheet, bounds all four values; a sheet
            // without rows or columns can have no area.
            if (v[0] > v[1] || v[1] >= rows || v[2] > v[3] || v[3] >= columns) return broken();
            areas.push_back(CellArea{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                     static_cast<int>(v[2]), static_cast<int>(v[3])});
        }
        if (!areas.empty())
            sheet.mergedAreas_ = std::make_shared<const MergedAreaIndex>(std::move(areas));
        book.sheets_.push_back(std::move(sheet));
    }
    // Bytes left over mean that writer and reader disagree about the form, so the result is
    // dropped.
    if (!in.atEnd()) return broken();
    return book;
}

// Runs the library in a child process, so that a crash, an endless loop or a hunger for memory
// ends the child and not the caller. The file and the scan are taken by value: fork gives the
// child its copies, and the parent can then release its own.
std::optional<Workbook> SheetBuilder::isolated(std::string file, ScannedWorkbook scanned,
                                               const StreamPlaces& places, std::string& why) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        why = std::string("workbook cannot be read (pipe: ") + std::strerror(errno) + ")";
        return std::nullopt;
    }
    pid_t child = fork();
    if (child < 0) {
        why = std::string("workbook cannot be read (fork: ") + std::strerror(errno) + ")";
        close(ends[0]);
        close(ends[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // With the read end open only in the parent, a child whose parent has gone gets a write
        // error or signal instead of waiting on a full pipe.
        close(ends[0]);
        if (sheetWorkbookChildStarted) sheetWorkbookChildStarted();
        if (childAddressSpaceLimited()) {
            // Past this limit an allocation fails, which arrives as the bad_alloc caught below and
            // becomes a reason the parent can report.
            rlimit limit{kReadMemoryBound, kReadMemoryBound};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::string result;
        try {
            // Set in advance for the case that the copy fails and the library is not called.
            std::string childWhy = "workbook cannot be read (no memory file)";
            std::optional<Workbook> book;
            // The library is given a path, and the path under /proc/self/fd leads to this file in
            // memory, so nothing is written to disk. The bytes must be in it before hideRecords()
            // overwrites some of them.
            int memory = memfd_create("workbook", MFD_CLOEXEC);
            bool copied = memory >= 0 && writeAll(memory, file) &&
                          hideRecords(memory, scanned.hiddenFromLibrary, places);
            // The swap gives the memory back, which clear() need not do; it would otherwise count
            // against the address space limit while the library works.
            std::string().swap(file);  // the library reads the memory file
            if (copied)
                book = buildWithLibrary("/proc/self/fd/" + std::to_string(memory), scanned,
                                        childWhy);
            result = serialize(book, childWhy);
        } catch (const std::bad_alloc&) {
            result = serialize(std::nullopt, beyondMemoryBound());
        }
        // _exit skips the exit handlers and buffered output inherited from the parent. Status 0
        // means that the whole result was written, even when that result is a refusal.
        _exit(writeAll(ends[1], result) ? 0 : 1);
    }
    // While the parent holds a write end of its own, reading would never meet the end of the
    // output.
    close(ends[1]);
    // The child has its own copies.
    std::string().swap(file);
    scanned = ScannedWorkbook();
    std::string bytes;
    Transfer transfer = readAll(ends[0], bytes);
    close(ends[0]);
    // Must come before the wait: a child that is still working, or stuck on a full pipe, would
    // keep waitpid from returning.
    if (transfer != Transfer::kComplete) kill(child, SIGKILL);
    int status = 0;
    // Collects the child on every path after the transfer, so no zombie process stays behind.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (transfer == Transfer::kTooLate) {
        why = "workbook cannot be read (the spreadsheet library took longer than " +
              std::to_string(kChildBudgetMs / 1000) + " s)";
        return std::nullopt;
    }
    if (transfer == Transfer::kTooLarge) {
        why = "workbook's cells come to more than " + std::to_string(kMaxTransferBytes >> 20) +
              " MiB";
        return std::nullopt;
    }
    // Tested before the bytes are parsed, since a child that died midway also ends its output.
    // Death by a signal counts as failure just like a nonzero status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "workbook cannot be read (the spreadsheet library failed on it)";
        return std::nullopt;
    }
    return deserialize(bytes, why);
}
