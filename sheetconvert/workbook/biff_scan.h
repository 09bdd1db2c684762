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
// give them; the caller clips them to the sheet. A workbook of more than
// kMaxCells cells (memory_bound.h) is unreadable as soon as the scan meets
// the cell past the bound.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetconvert/workbook/workbook.h"

struct ScannedCell {
    // True for a cell whose value the spreadsheet library reports (texts);
    // false for the cells the scan gives their value itself.
    bool fromLibrary = true;
    std::optional<std::string> text;
    double number = 0;
};

struct ScannedSheet {
    std::string name;  // UTF-8
    bool worksheet = false;
    uint32_t rowCount = 0;     // from the largest dimensions record
    uint32_t columnCount = 0;
    std::vector<std::pair<uint16_t, uint16_t>> hiddenColumns;  // first, last
    std::vector<CellArea> mergedAreas;
    std::map<std::pair<int, int>, ScannedCell> cells;  // (row, column); the last record wins
};

struct ScannedWorkbook {
    bool biff8 = true;
    std::vector<ScannedSheet> sheets;  // every sheet entry in workbook order
    uint32_t sharedTexts = 0;          // different texts, as the shared string table counts them
    // The spreadsheet library refuses a workbook whose shared texts hold an
    // empty one. The scan then gives every shared-text cell its value itself,
    // and the library reads the file with the records at these stream offsets
    // (the shared texts and the cells that use them) made records it passes
    // over. Empty otherwise.
    std::vector<std::size_t> hiddenFromLibrary;
};

std::optional<ScannedWorkbook> scanWorkbookStream(std::string_view stream, std::string& why);

// "sheet \"NAME\"" for the reasons of a workbook that cannot be opened, one
// line whatever the name holds (control characters become '?').
std::string sheetLabel(const std::string& name);

// The characters of a BIFF8 string (8-bit Latin-1 or 16-bit UTF-16) as UTF-8,
// cut where the bytes end.
std::string biffCharsToUtf8(std::string_view bytes, std::size_t count, bool highByte);
