// The workbook as the spreadsheet library and the own scan see it together:
// the library gives the sheets, their dimensions and the values of text
// cells; the scan gives merged areas, hidden columns, blank cells, numbers,
// formula results, booleans and errors. The library runs in a child process
// (sheet_builder.h) on the very bytes that the scan checked, less the records
// the scan hides from it.
#include "sheetconvert/workbook/workbook.h"

#include <freexl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <unordered_map>

#include "sheetconvert/workbook/biff_scan.h"
#include "sheetconvert/workbook/compound_file.h"
#include "sheetconvert/workbook/merged_areas.h"
#include "sheetconvert/workbook/sheet_builder.h"

namespace {

// Bounds that keep a crafted file from exhausting memory: the library holds
// every sheet as a full grid of cells. Both lie far above any signal list.
constexpr uint64_t kMaxFileSize = 256u << 20;
constexpr uint64_t kMaxGridCells = uint64_t{1} << 24;  // one sheet of 65536 x 256

std::optional<std::string> readWholeFile(const std::string& path, std::string& why) {
    why = "cannot read " + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    if (static_cast<uint64_t>(size) > kMaxFileSize) {
        why = "workbook is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
        return std::nullopt;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

// The reason when the scanned workbook lies beyond a bound, else none. The
// library's grid of a sheet without a dimensions record is the extent of
// the cells it reads, which those of the scan include.
std::optional<std::string> beyondBounds(const ScannedWorkbook& scanned) {
    uint64_t grid = 0;
    for (const ScannedSheet& sheet : scanned.sheets)
        if (sheet.worksheet)
            grid += sheet.dimensioned ? uint64_t{sheet.rowCount} * sheet.columnCount
                                      : uint64_t{sheet.cellRows} * sheet.cellColumns;
    if (grid > kMaxGridCells)
        return "workbook's sheets span more than " + std::to_string(kMaxGridCells) + " cells";
    return std::nullopt;
}

// A sheet's texts, each kept once and counted as it is kept: the scan's by
// their index in its table, the library's shared texts by where the library
// keeps them.
class SheetTexts {
public:
    SheetTexts(std::deque<std::string>& texts, MemoryAccount& account)
        : texts_(texts), account_(account) {}

    std::optional<uint32_t> fromScan(const ScannedWorkbook& book, const ScannedCell& cell) {
        if (cell.kind == ScannedCell::Kind::Number) return add(numberText(cell.number));
        return once(scanned_, cell.text, [&] { return book.texts[cell.text]; });
    }
    // A shared text by where the library keeps it; a text of the cell's
    // own record (which only that cell names) as it comes.
    std::optional<uint32_t> fromLibrary(const FreeXL_CellValue& value) {
        const char* text = value.value.text_value ? value.value.text_value : "";
        if (value.type != FREEXL_CELL_SST_TEXT) return add(text);
        return once(library_, text, [text] { return std::string(text); });
    }

private:
    template <typename Key, typename Make>
    std::optional<uint32_t> once(std::unordered_map<Key, uint32_t>& known, Key key, Make make) {
        if (auto found = known.find(key); found != known.end()) return found->second;
        if (!account_.take(kIndexEntry)) return std::nullopt;
        auto index = add(make());
        if (index) known.emplace(key, *index);
        return index;
    }
    // A short text (a number's, a mark) by what it holds: the texts of many
    // cells stay few, and near each other for the walk. Counted twice: in
    // the sheet and in the child's result.
    std::optional<uint32_t> add(std::string text) {
        if (text.size() <= kShortText) {
            if (auto found = short_.find(text); found != short_.end()) return found->second;
            if (!account_.take(kIndexEntry)) return std::nullopt;
        }
        if (!account_.take(MemoryAccount::entry<std::string>() +
                           2 * MemoryAccount::text(text.size()) + text.size()))
            return std::nullopt;
        const auto index = static_cast<uint32_t>(texts_.size());
        if (text.size() <= kShortText) short_.emplace(text, index);
        texts_.push_back(std::move(text));
        return index;
    }
    static constexpr uint64_t kIndexEntry = 64;  // a node of the maps below
    static constexpr std::size_t kShortText = 15;
    std::deque<std::string>& texts_;
    MemoryAccount& account_;
    std::unordered_map<uint32_t, uint32_t> scanned_;
    std::unordered_map<const char*, uint32_t> library_;
    std::unordered_map<std::string, uint32_t> short_;
};

// A library call's status; one that ran out of memory is the child's
// allocation failure like any other (library_child.cc).
int unlessOutOfMemory(int status) {
    if (status == FREEXL_INSUFFICIENT_MEMORY) throw std::bad_alloc();
    return status;
}

class Library {
public:
    ~Library() {
        if (handle_) freexl_close(handle_);
    }
    int open(const std::string& path) {
        return unlessOutOfMemory(freexl_open(path.c_str(), &handle_));
    }
    const void* handle() const { return handle_; }

private:
    const void* handle_ = nullptr;
};

}  // namespace

bool SheetBuilder::build(const void* library, unsigned index, const char* name,
                         const ScannedWorkbook& book, const ScannedSheet& scanned, Sheet& sheet,
                         MemoryAccount& account, std::string& why) {
    sheet.name_ = name;
    unsigned rows = 0;
    unsigned short columns = 0;
    if (unlessOutOfMemory(freexl_select_active_worksheet(library, index)) != FREEXL_OK ||
        unlessOutOfMemory(freexl_worksheet_dimensions(library, &rows, &columns)) != FREEXL_OK ||
        rows > 65536) {
        why = sheetLabel(sheet.name_) + " cannot be read";
        return false;
    }
    // Without a dimensions record the library sizes the sheet by the cells
    // it reads: the texts hidden from it count as it would count them.
    if (!scanned.dimensioned) {
        rows = std::max(rows, scanned.hiddenTextRows);
        columns = static_cast<unsigned short>(
            std::min<uint32_t>(std::max<uint32_t>(columns, scanned.hiddenTextColumns), 0xFFFF));
    }
    sheet.rowCount_ = static_cast<int>(rows);
    sheet.columnCount_ = columns;

    // In the scan's order: by row, then column.
    SheetTexts texts(sheet.texts_, account);
    for (const auto& [at, scannedCell] : scanned.cells) {
        auto [row, column] = at;
        if (row >= sheet.rowCount_ || column >= sheet.columnCount_) continue;
        Sheet::StoredCell cell{row, column};
        std::optional<uint32_t> text = Sheet::kNoText;
        if (scannedCell.fromLibrary()) {
            // The scan gives every other cell its value; the library reads texts only.
            FreeXL_CellValue value;
            if (freexl_get_cell_value(library, row, column, &value) != FREEXL_OK) continue;
            if (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT) {
                text = texts.fromLibrary(value);
                if (text) cell.number = leadingDecimal(sheet.texts_[*text]);
            }
        } else {
            if (scannedCell.kind != ScannedCell::Kind::NoText)
                text = texts.fromScan(book, scannedCell);
            cell.number = scannedCell.number;
        }
        // Twice (a vector's growth) and in the child's result.
        if (!text || !account.take(MemoryAccount::entry<Sheet::StoredCell>() + 20)) {
            why = beyondMemoryBound();
            return false;
        }
        cell.text = *text;
        sheet.cells_.push_back(cell);
    }

    if (!account.take(sizeof(Sheet) + MemoryAccount::text(sheet.name_.size()) +
                      sheet.columnCount_ / 8)) {
        why = beyondMemoryBound();
        return false;
    }
    sheet.hiddenColumns_.assign(sheet.columnCount_, false);
    for (auto [first, last] : scanned.hiddenColumns)
        for (int column = first; column <= last && column < sheet.columnCount_; ++column)
            sheet.hiddenColumns_[column] = true;

    // The scan admitted at most kMaxMergedAreas; clipping keeps fewer.
    std::vector<CellArea> areas;
    for (CellArea area : scanned.mergedAreas) {
        if (area.firstRow > area.lastRow || area.firstColumn > area.lastColumn ||
            area.firstRow >= sheet.rowCount_ || area.firstColumn >= sheet.columnCount_)
            continue;
        area.lastRow = std::min(area.lastRow, sheet.rowCount_ - 1);
        area.lastColumn = std::min(area.lastColumn, sheet.columnCount_ - 1);
        areas.push_back(area);
    }
    if (!account.take(MergedAreaIndex::bytesFor(areas.size()))) {
        why = beyondMemoryBound();
        return false;
    }
    if (!areas.empty())
        sheet.mergedAreas_ = std::make_shared<const MergedAreaIndex>(std::move(areas));
    return true;
}

const Sheet::StoredCell* Sheet::find(int row, int column) const {
    auto found = std::lower_bound(cells_.begin(), cells_.end(), std::pair(row, column),
                                  [](const StoredCell& cell, std::pair<int, int> at) {
                                      return std::pair(cell.row, cell.column) < at;
                                  });
    if (found == cells_.end() || found->row != row || found->column != column) return nullptr;
    return &*found;
}

Cell Sheet::cell(int row, int column) const {
    Cell result;
    if (row < 0 || column < 0 || row >= rowCount_ || column >= columnCount_) return result;
    if (const StoredCell* found = find(row, column)) {
        if (found->text != kNoText) result.text = texts_[found->text];
        result.number = found->number;
    }
    bool covered = false;
    if (mergedAreas_) mergedAreas_->locate(row, column, result.rowSpan, covered);
    result.hidden = hiddenColumns_[column] || covered;
    return result;
}

// The library's view of the workbook, matched with the scan. Runs in the
// child process of openWorkbook.
std::optional<Workbook> SheetBuilder::buildWithLibrary(const std::string& path,
                                                       const ScannedWorkbook& scanned,
                                                       std::string& why) {
    Library library;
    if (int status = library.open(path); status != FREEXL_OK) {
        why = "workbook cannot be read (code " + std::to_string(status) + ")";
        return std::nullopt;
    }
    if (!library.handle()) {  // the library also refuses some files with a success
        why = "workbook cannot be read (the spreadsheet library refused it)";
        return std::nullopt;
    }
    unsigned count = 0;
    if (freexl_get_info(library.handle(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        why = "workbook cannot be read";
        return std::nullopt;
    }

    // The library's sheets are matched to the scanned ones by name, in order.
    // What the child builds is counted from what the scan keeps.
    MemoryAccount account(scanned.keptBytes);
    Workbook book;
    std::size_t next = 0;
    for (unsigned index = 0; index < count; ++index) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(library.handle(), index, &name) != FREEXL_OK || !name) {
            why = "workbook cannot be read";
            return std::nullopt;
        }
        while (next < scanned.sheets.size() &&
               !(scanned.sheets[next].worksheet && scanned.sheets[next].name == name))
            ++next;
        if (next == scanned.sheets.size()) {
            why = sheetLabel(name) + " is not in the workbook's sheet list";
            return std::nullopt;
        }
        Sheet sheet;
        if (!SheetBuilder::build(library.handle(), index, name, scanned, scanned.sheets[next++],
                                 sheet, account, why))
            return std::nullopt;
        book.sheets_.push_back(std::move(sheet));
    }
    return book;
}

std::optional<Workbook> openWorkbook(const std::string& path, std::string& why) {
    auto file = readWholeFile(path, why);
    if (!file) return std::nullopt;
    StreamPlaces places;
    auto stream = readCompoundStream(*file, {"Workbook", "Book"}, why, &places);
    if (!stream) return std::nullopt;
    // The scan counts what it keeps beside the file, the stream and where
    // the stream lies.
    const uint64_t held =
        file->size() + stream->size() + places.starts.size() * sizeof(std::size_t);
    auto scanned = scanWorkbookStream(*stream, why, held);
    stream.reset();  // the scan keeps nothing of it
    if (!scanned) return std::nullopt;
    if (auto beyond = beyondBounds(*scanned)) {
        why = *beyond;
        return std::nullopt;
    }
    return SheetBuilder::isolated(std::move(*file), std::move(*scanned), places, why);
}
