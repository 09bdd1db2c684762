// The workbook as the spreadsheet library and the own scan see it together:
// the library gives the sheets, their dimensions and the values of text
// cells; the scan gives merged areas, hidden columns, blank cells, numbers,
// formula results, booleans and errors. The library runs in a child process
// (sheet_builder.h) on the very bytes that the scan checked, less the records
// the scan hides from it.
#include "sheetconvert/workbook/workbook.h"

#include <freexl.h>

#include <fstream>
#include <iterator>
#include <new>

#include "sheetconvert/workbook/biff_scan.h"
#include "sheetconvert/workbook/compound_file.h"
#include "sheetconvert/workbook/sheet_builder.h"

namespace {

// Bounds that keep a crafted file from exhausting memory: the library holds
// every sheet as a full grid of cells, and the cell lookup walks the merged
// areas. Both lie far above any signal list. The library itself refuses a
// shared string table of more different texts than its own bound.
constexpr uint64_t kMaxFileSize = 256u << 20;
constexpr uint64_t kMaxGridCells = uint64_t{1} << 24;  // one sheet of 65536 x 256
constexpr std::size_t kMaxMergedAreas = 4096;
constexpr uint32_t kMaxSharedTexts = uint32_t{1} << 20;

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

// The reason when the scanned workbook lies beyond a bound, else none.
std::optional<std::string> beyondBounds(const ScannedWorkbook& scanned) {
    uint64_t grid = 0;
    for (const ScannedSheet& sheet : scanned.sheets)
        if (sheet.worksheet) grid += uint64_t{sheet.rowCount} * sheet.columnCount;
    if (grid > kMaxGridCells)
        return "workbook's sheets span more than " + std::to_string(kMaxGridCells) + " cells";
    if (scanned.sharedTexts > kMaxSharedTexts)
        return "workbook holds more than " + std::to_string(kMaxSharedTexts) + " different texts";
    return std::nullopt;
}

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

void SheetBuilder::storeLibraryValue(const FreeXL_CellValue& value, Sheet::StoredCell& cell) {
    // The scan gives every other cell its value; the library reads texts only.
    if (value.type != FREEXL_CELL_TEXT && value.type != FREEXL_CELL_SST_TEXT) return;
    cell.text = value.value.text_value ? value.value.text_value : "";
    cell.number = leadingDecimal(*cell.text);
}

bool SheetBuilder::build(const void* library, unsigned index, const char* name,
                         const ScannedSheet& scanned, Sheet& sheet, std::string& why) {
    sheet.name_ = name;
    unsigned rows = 0;
    unsigned short columns = 0;
    if (unlessOutOfMemory(freexl_select_active_worksheet(library, index)) != FREEXL_OK ||
        unlessOutOfMemory(freexl_worksheet_dimensions(library, &rows, &columns)) != FREEXL_OK ||
        rows > 65536) {
        why = sheetLabel(sheet.name_) + " cannot be read";
        return false;
    }
    sheet.rowCount_ = static_cast<int>(rows);
    sheet.columnCount_ = columns;

    for (const auto& [at, scannedCell] : scanned.cells) {
        auto [row, column] = at;
        if (row >= sheet.rowCount_ || column >= sheet.columnCount_) continue;
        Sheet::StoredCell cell;
        if (scannedCell.fromLibrary) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(library, row, column, &value) != FREEXL_OK) continue;
            storeLibraryValue(value, cell);
        } else {
            cell.text = scannedCell.text;
            cell.number = scannedCell.number;
        }
        sheet.cells_.emplace(at, std::move(cell));
    }

    sheet.hiddenColumns_.assign(sheet.columnCount_, false);
    for (auto [first, last] : scanned.hiddenColumns)
        for (int column = first; column <= last && column < sheet.columnCount_; ++column)
            sheet.hiddenColumns_[column] = true;

    for (CellArea area : scanned.mergedAreas) {
        if (area.firstRow > area.lastRow || area.firstColumn > area.lastColumn ||
            area.firstRow >= sheet.rowCount_ || area.firstColumn >= sheet.columnCount_)
            continue;
        area.lastRow = std::min(area.lastRow, sheet.rowCount_ - 1);
        area.lastColumn = std::min(area.lastColumn, sheet.columnCount_ - 1);
        if (sheet.mergedAreas_.size() == kMaxMergedAreas) {
            why = sheetLabel(sheet.name_) + " holds more than " +
                  std::to_string(kMaxMergedAreas) + " merged areas";
            return false;
        }
        sheet.mergedAreas_.push_back(area);
    }
    return true;
}

Cell Sheet::cell(int row, int column) const {
    Cell result;
    if (row < 0 || column < 0 || row >= rowCount_ || column >= columnCount_) return result;
    if (auto found = cells_.find({row, column}); found != cells_.end()) {
        result.text = found->second.text;
        result.number = found->second.number;
    }
    result.hidden = hiddenColumns_[column];
    for (const CellArea& area : mergedAreas_) {
        if (row < area.firstRow || row > area.lastRow || column < area.firstColumn ||
            column > area.lastColumn)
            continue;
        if (row == area.firstRow && column == area.firstColumn)
            result.rowSpan = area.lastRow - area.firstRow + 1;
        else
            result.hidden = true;
    }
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
        if (!SheetBuilder::build(library.handle(), index, name, scanned.sheets[next++], sheet, why))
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
    auto scanned = scanWorkbookStream(*stream, why);
    stream.reset();  // the scan keeps nothing of it
    if (!scanned) return std::nullopt;
    if (auto beyond = beyondBounds(*scanned)) {
        why = *beyond;
        return std::nullopt;
    }
    return SheetBuilder::isolated(std::move(*file), std::move(*scanned), places, why);
}
