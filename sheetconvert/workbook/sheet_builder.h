// How a Workbook is built: the spreadsheet library's view of the file,
// matched with the scan, computed in a child process.
//
// The library is not safe on crafted files (it has been seen to over-read
// and to free twice), so it never runs in the reader's own process: a child
// builds the workbook and hands it back through a pipe in the form below; a
// child that crashes, fails, takes too long or hands back more than
// kMaxTransferBytes makes a workbook that cannot be opened.
//
// Transfer form, little-endian: u8 status; 1: text why. 0: u32 sheets, each
// text name, u32 rows, u32 columns, u32 texts (each text once), u32 cells
// (u32 row, u32 column, u32 text index or 0xFFFFFFFF for none, f64 number),
// columns bytes hidden flags, u32 areas (four u32). A text is u32 length and
// bytes. The reader counts what it builds of it as the child does
// (memory_bound.h), and takes no more sheets, cells or areas than the scan
// admits.
#pragma once

#include <freexl.h>

#include <optional>
#include <string>
#include <string_view>

#include "sheetconvert/workbook/biff_scan.h"
#include "sheetconvert/workbook/compound_file.h"
#include "sheetconvert/workbook/memory_bound.h"
#include "sheetconvert/workbook/workbook.h"

class SheetBuilder {
public:
    // The whole library side, isolated in a child process that hands the
    // library the file's bytes as read and scanned (through a memory file),
    // less the records the scan hides from it (`places`: where the workbook
    // stream lies in the file). The file and the scan are the child's alone:
    // the reader lets go of them once the child runs (memory_bound.h).
    static std::optional<Workbook> isolated(std::string file, ScannedWorkbook scanned,
                                            const StreamPlaces& places, std::string& why);

    // In the child: the library's view of the file, matched with the scan.
    static std::optional<Workbook> buildWithLibrary(const std::string& path,
                                                    const ScannedWorkbook& scanned,
                                                    std::string& why);

    static std::string serialize(const std::optional<Workbook>& book, const std::string& why);
    static std::optional<Workbook> deserialize(std::string_view bytes, std::string& why);

private:
    static bool build(const void* library, unsigned index, const char* name,
                      const ScannedWorkbook& book, const ScannedSheet& scanned, Sheet& sheet,
                      MemoryAccount& account, std::string& why);
};

// Called first thing in the child process when defined (the fuzz target uses
// it to keep its crash handling out of the child).
extern "C" void sheetWorkbookChildStarted() __attribute__((weak));
