// The walk over the spreadsheet signal list: the sheets "KVO_Input",
// "KVO_Relay" and "KVO_Collective" (found by exact name, in workbook order;
// other sheets are ignored, a name that occurs twice is walked twice), row
// index 1 holding the column headers, data rows from row index 2.
//
// Files under `base`: KVO/tmp/excelParse.log (one line per sheet, truncated
// at the start) and KVO/tmp/excel_parse_err (one line per validation error;
// removed at the end of a walk that found none).
//
// `out` receives the walk's trace lines ("Relais Tabelle: \n", "Spalte: %d\n",
// ...), `err` one line when the workbook or a file cannot be opened.
#pragma once

#include <ostream>
#include <string>

#include "sheetconvert/signal_tables.h"
#include "sheetconvert/workbook/workbook.h"

class ErrorFile;

// 0 when the walk ran to its end; 1 when the workbook or the walk's files
// could not be opened, or a header cell spans rows (the walk stops there and
// the tables keep what was read).
int parseSignalList(const std::string& workbookPath, const std::string& base,
                    SignalTables& tables, std::ostream& out, std::ostream& err);

// The walk over an open workbook: the sheets' trace lines go to `trace`
// (excelParse.log). 0, or 1 after a header cell that spans rows.
int walkWorkbook(const Workbook& book, SignalTables& tables, ErrorFile& errors,
                 std::ostream& trace, std::ostream& out);
