// The scan of the workbook stream for what the spreadsheet library does not
// report, or reports inexactly: merged areas, hidden columns, formatted blank
// cells, numbers (the library turns dates and times into rounded texts),
// formula results, boolean and error cells, and where every text cell lies;
// also the shared texts' cells when the library would refuse their table
// (shared_texts.h).
//
// The scan checks every record length against the stream and every
// substream offset against the stream; a record that leaves the stream makes
// the workbook unreadable. Cell positions and areas are taken as the records
// give them; the caller clips them to the sheet.
//
// Everything the scan keeps is counted against kReadMemoryBound as it is
// built (memory_bound.h), starting from what the caller already holds: a
// workbook past the bound, or past one of the bounds of its lists (kMaxCells
// cells, kMaxSheets sheet entries, kMaxMergedAreas merged areas a sheet,
// kMaxSharedTexts different texts, the last checked before any text is read)
// is unreadable as soon as the scan meets it, and the reason names the bound.
// A text is kept once in the workbook's table, however many cells name it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetconvert/workbook/memory_bound.h"
#include "sheetconvert/workbook/workbook.h"

struct ScannedCell {
    enum class Kind : uint8_t {
        Library,     // a text cell whose value the spreadsheet library reports
        NoText,      // an error cell
        Number,      // the number's text (numberText)
        Text,        // ScannedWorkbook::texts[text]
        SharedText,  // the same, from a record hidden from the library
    };
    Kind kind = Kind::Library;
    uint32_t text = 0;
    double number = 0;

    bool fromLibrary() const { return kind == Kind::Library; }
};

struct ScannedSheet {
    std::string name;  // UTF-8
    bool worksheet = false;
    bool dimensioned = false;  // the sheet has a dimensions record
    uint32_t rowCount = 0;     // from the largest dimensions record
    uint32_t columnCount = 0;
    // One past the last row and column of any cell record, and of the cells
    // hidden from the library.
    uint32_t cellRows = 0, cellColumns = 0;
    uint32_t hiddenTextRows = 0, hiddenTextColumns = 0;
    std::deque<std::pair<uint16_t, uint16_t>> hiddenColumns;  // first, last
    std::vector<CellArea> mergedAreas;                       // at most kMaxMergedAreas
    std::map<std::pair<int, int>, ScannedCell> cells;  // (row, column); the last record wins
};

struct ScannedWorkbook {
    static constexpr uint32_t kEmptyText = 0;  // texts[0]

    bool biff8 = true;
    std::vector<ScannedSheet> sheets;  // every sheet entry in workbook order
    uint32_t sharedTexts = 0;          // different texts, as the shared string table counts them
    // The texts of the scan's own cells: the empty text, then the shared
    // texts when the scan reads them, then formula results.
    std::vector<std::string> texts{std::string()};
    // The spreadsheet library refuses a workbook whose shared texts hold an
    // empty one. The scan then gives every shared-text cell its value itself,
    // and the library reads the file with the records at these stream offsets
    // (the shared texts and the cells that use them) made records it passes
    // over. Empty otherwise.
    std::deque<std::size_t> hiddenFromLibrary;
    uint64_t keptBytes = 0;  // what the scan counted of its own

    // A cell's text as the cell model gives it (none for an error cell).
    std::optional<std::string> textOf(const ScannedCell& cell) const;
};

// `held`: the bytes the caller already keeps (the file, the stream).
std::optional<ScannedWorkbook> scanWorkbookStream(std::string_view stream, std::string& why,
                                                  uint64_t held = 0);

// "sheet \"NAME\"" for the reasons of a workbook that cannot be opened, one
// line whatever the name holds (control characters become '?').
std::string sheetLabel(const std::string& name);

// The characters of a BIFF8 string (8-bit Latin-1 or 16-bit UTF-16) as UTF-8,
// cut where the bytes end.
std::string biffCharsToUtf8(std::string_view bytes, std::size_t count, bool highByte);
