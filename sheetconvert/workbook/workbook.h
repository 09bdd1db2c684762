// The workbook reader: a legacy spreadsheet file (BIFF records in a compound
// file) read whole into memory as sheets of cells.
//
//     std::string why;
//     std::optional<Workbook> book = openWorkbook(path, why);
//     if (!book) { /* why: one line, no line end */ }
//     for (const Sheet& sheet : book->sheets())
//         for (int row = 0; row <= sheet.lastRow(); ++row)
//             for (int column = 0; column < sheet.columnEnd(); ++column) {
//                 Cell cell = sheet.cell(row, column);
//                 ...
//             }
//
// The cell model:
//   text     absent for a position without a cell record and for an error
//            cell; "" for a formatted blank cell and a formula giving "".
//            The empty text stored as a shared text (as office suites store
//            a cell holding "") is a cell left empty: no cell. Always UTF-8.
//            A numeric cell's text is its shortest decimal: integers of up to
//            15 digits without a fraction ("5", "-3", "1000"), otherwise the
//            "%.15g" form ("0.5").
//   number   the cell's numeric value; for a text cell its leading decimal
//            number (leadingDecimal below), 0 when there is none; 0 for
//            blank, error and absent cells. A boolean cell is 1 or 0. A
//            number cell is the number its record holds, whatever its format
//            shows: a date or time is its serial day count (from 1899-12-30,
//            or from 1904-01-01 in that date mode) plus the fraction of the
//            day, exactly as stored. A formula cell is its cached result
//            (number, text, boolean, error or empty text).
//   hidden   the column is hidden by its column record, or the cell is
//            covered by a merged area without being its top-left cell.
//   rowSpan  the number of rows of the merged area at its top-left cell;
//            1 everywhere else.
//
// Sheet dimensions: lastRow() is the highest row index (-1 for an empty
// sheet); columnEnd() is one past the highest column index: the sheet's
// dimensions record, and without one the extent of its cells, the empty text
// not counted (it is a cell left empty). Every cell,
// merged area and column record is clipped to them; cell() outside them
// gives an absent cell (no text, number 0, not hidden, rowSpan 1).
//
// Sheets are the workbook's worksheets in workbook order, names as UTF-8.
//
// A file that is not a workbook, or whose compound file or records are
// broken (sector indexes, cyclic chains, record lengths out of bounds), is
// a workbook that cannot be opened: openWorkbook returns no workbook and
// never crashes. Nothing here throws except std::bad_alloc.
//
// Limits, far above any signal list; a workbook beyond one cannot be opened,
// and the reason names the limit: a file of at most 256 MiB; worksheets that
// span at most 2^24 cells together (rows x columns of each); at most 2^21
// cell records together; at most 1024 sheet entries; at most 4096 merged
// areas per sheet (counted as the records give them, before they are clipped
// to the sheet); at most 2^20 different texts (the spreadsheet library's own
// bound); 1 GiB of memory for each of the reader and the library's child, and
// 128 MiB of cells handed over (memory_bound.h); 120 s for the library's
// child. A sheet keeps each text once, however many cells hold it.
//
// openWorkbook forks once: the spreadsheet library reads the values in a
// child process (it is not safe on crafted files) and hands them back through
// a pipe. Call it from a single-threaded program, or before threads start.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct Cell {
    std::optional<std::string> text;
    double number = 0;
    bool hidden = false;
    int rowSpan = 1;
};

// A rectangle of cells, row and column indexes inclusive.
struct CellArea {
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};

class MergedAreaIndex;

class Sheet {
public:
    const std::string& name() const { return name_; }
    int lastRow() const { return rowCount_ - 1; }
    int columnEnd() const { return columnCount_; }
    Cell cell(int row, int column) const;

private:
    friend class SheetBuilder;
    static constexpr uint32_t kNoText = UINT32_MAX;
    struct StoredCell {
        int row = 0;
        int column = 0;
        uint32_t text = kNoText;  // index into texts_
        double number = 0;
    };
    std::string name_;
    int rowCount_ = 0;
    int columnCount_ = 0;
    std::deque<std::string> texts_;                    // each text once
    std::vector<StoredCell> cells_;                    // by row, then column
    const StoredCell* find(int row, int column) const;
    std::vector<bool> hiddenColumns_;                  // columnCount_ entries
    std::shared_ptr<const MergedAreaIndex> mergedAreas_;  // none without areas
};

class Workbook {
public:
    const std::vector<Sheet>& sheets() const { return sheets_; }

private:
    friend class SheetBuilder;
    std::vector<Sheet> sheets_;
};

// Reads the workbook at `path`. No workbook when it cannot be opened; `why`
// then holds the reason (one line).
std::optional<Workbook> openWorkbook(const std::string& path, std::string& why);

// The leading decimal number of a text: optional blanks, sign, digits,
// fraction, exponent ("12abc" 12, "-1.5e2x" -150, " .5" 0.5). No hex, "inf"
// or "nan"; 0 when the text does not start with a number. Values beyond the
// double range give plus or minus infinity.
double leadingDecimal(std::string_view text);

// The integer part of a number when it fits 32 bits; none for NaN,
// infinities and values outside the int32_t range.
std::optional<int32_t> integerPart(double number);

// The shortest decimal text of a number as the cell model gives it.
std::string numberText(double number);
