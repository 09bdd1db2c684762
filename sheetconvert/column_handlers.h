// The column handlers: one run reads every data row (from row index 2) of
// one sheet column into SignalTables.
//
// The row loop common to every handler:
//   1. a row whose column B has no text (or an empty text) is skipped;
//   2. a column B that does not begin with "0" to "3" skips the row; unless
//      it begins with a blank it writes the device-number line;
//   3. column C must be an input number 1 to 48 (relay-sheet columns: a
//      relay number 1 to 40), else the row is skipped silently;
//   4. the column's cell rule (cell_checks.h) stores the value, or fails.
// The first failing cell ends the run; the values stored before it stay.
#pragma once

#include "sheetconvert/cell_checks.h"
#include "sheetconvert/column_specs.h"
#include "sheetconvert/error_file.h"
#include "sheetconvert/signal_tables.h"
#include "sheetconvert/workbook/workbook.h"

struct ColumnRun {
    int failedRow = 0;  // 1-based number of the failing row; 0: read to the end
    Reason reason = Reason::None;
};

ColumnRun runColumnHandler(const Sheet& sheet, int column, const ColumnSpec& spec,
                           SignalTables& tables, ErrorFile& errors);
