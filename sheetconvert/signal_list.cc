#include "sheetconvert/signal_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "common/file_modes.h"
#include "common/log_text.h"
#include "sheetconvert/cell_checks.h"
#include "sheetconvert/column_handlers.h"
#include "sheetconvert/known_columns.h"
#include "sheetconvert/error_file.h"
#include "sheetconvert/sheet_paths.h"

namespace {

constexpr int kHeaderRow = 1;
constexpr int kFirstDataRow = 2;

bool hasText(const Cell& cell) { return cell.text && !cell.text->empty(); }

// The device digit of column B, or -1 (no text, or another first character).
int rowDevice(const Sheet& sheet, int row) {
    Cell device = sheet.cell(row, 1);
    return hasText(device) ? deviceDigit(*device.text) : -1;
}

class SheetWalk {
public:
    SheetWalk(SignalTables& tables, ErrorFile& errors, std::ostream& out)
        : tables_(tables), errors_(errors), out_(out) {}

    bool inputSheet(const Sheet& sheet) {
        firstPass(sheet);
        return headerPass(sheet, inputSheetColumns());
    }

    bool relaySheet(const Sheet& sheet) {
        out_ << "Relais Tabelle: \n";
        for (int row = kHeaderRow; row <= sheet.lastRow(); ++row)
            if (int device = rowDevice(sheet, row); device >= 0) tables_.deviceInUse[device] = true;
        return headerPass(sheet, relaySheetColumns());
    }

    void collectiveSheet(const Sheet& sheet);

private:
    void firstPass(const Sheet& sheet);
    bool headerPass(const Sheet& sheet, const std::vector<KnownColumn>& columns);

    SignalTables& tables_;
    ErrorFile& errors_;
    std::ostream& out_;
};

// Marks the devices and inputs in use; a device cell that is neither "0" to
// "3" nor blank ends the pass.
void SheetWalk::firstPass(const Sheet& sheet) {
    for (int row = kFirstDataRow; row <= sheet.lastRow(); ++row) {
        Cell deviceCell = sheet.cell(row, 1);
        if (!hasText(deviceCell)) continue;
        int device = deviceDigit(*deviceCell.text);
        if (device < 0) {
            if ((*deviceCell.text)[0] == ' ') continue;
            errors_.deviceNumber(row + 1);
            return;
        }
        tables_.deviceInUse[device] = true;
        CellValue input = checkInputNumber(sheet.cell(row, 2), kInputsPerDevice);
        if (input.ok())
            tables_.inputInUse[device][input.value] = true;
        else
            errors_.inputNumber(row + 1, input.failure);
    }
}

// Runs the handler of every known header in row index 1; false when a header
// cell spans rows, which ends the whole walk.
bool SheetWalk::headerPass(const Sheet& sheet, const std::vector<KnownColumn>& columns) {
    for (int column = 0; column < sheet.columnEnd(); ++column) {
        Cell header = sheet.cell(kHeaderRow, column);
        // A formatted blank is a cell with a text: spanning rows, it ends
        // the walk like any other header cell.
        if (header.hidden || !header.text) continue;
        if (header.rowSpan > 1) {
            out_ << column << "," << kHeaderRow << ": rowspan=" << header.rowSpan;
            return false;
        }
        const KnownColumn* known = findColumn(columns, *header.text);
        if (!known) continue;
        out_ << traceLine(*known);
        ColumnRun run = runColumnHandler(sheet, column, *known, tables_, errors_);
        if (run.failedRow) errors_.columnFailure(run.failedRow, *known, run.reason);
    }
    return true;
}

// Each row gives its logic object the text "channel|k|k...": the channel of
// its input and the ordinals k of the columns "Ek" marked with "x".
void SheetWalk::collectiveSheet(const Sheet& sheet) {
    out_ << "Sammel Tabelle: \n";
    tables_.deviceInUse[0] = true;
    for (int row = kFirstDataRow; row <= sheet.lastRow(); ++row) {
        int device = rowDevice(sheet, row);
        if (device < 0) continue;
        std::optional<int32_t> object = integerPart(sheet.cell(row, 0).number);
        std::optional<int32_t> input = integerPart(sheet.cell(row, 2).number);
        if (!object || *object < 1 || *object > kLogicObjectCount || !input) continue;

        std::string text = std::to_string(int64_t{device} * kInputsPerDevice + *input) + "|";
        for (int column = 3; column < sheet.columnEnd(); ++column) {
            const std::string ordinal = std::to_string(column - 2);
            Cell header = sheet.cell(kHeaderRow, column);
            Cell mark = sheet.cell(row, column);
            if (header.text != "E" + ordinal || mark.hidden || !isMark(mark)) continue;
            // Whole ordinals only, within the limit (the closing "|" goes).
            if (text.size() + ordinal.size() > kCollectiveTextLimit) break;
            tables_.logicObjectInUse[*object] = true;
            text += ordinal + "|";
        }
        text.pop_back();
        tables_.collectiveText[*object] = text;
    }
}

}  // namespace

int walkWorkbook(const Workbook& book, SignalTables& tables, ErrorFile& errors,
                 std::ostream& trace, std::ostream& out) {
    SheetWalk walk(tables, errors, out);
    tables.deviceInUse = {};
    int index = 0;
    for (const Sheet& sheet : book.sheets()) {
        trace << "sheet " << ++index << " \"" << clientTextForLog(sheet.name()) << "\": rows " << sheet.lastRow() + 1
              << ", columns " << sheet.columnEnd() << "\n";
        bool complete = true;
        if (sheet.name() == "KVO_Input")
            complete = walk.inputSheet(sheet);
        else if (sheet.name() == "KVO_Relay")
            complete = walk.relaySheet(sheet);
        else if (sheet.name() == "KVO_Collective")
            walk.collectiveSheet(sheet);
        if (!complete) return 1;
    }
    return 0;
}

int parseSignalList(const std::string& workbookPath, const std::string& base,
                    SignalTables& tables, std::ostream& out, std::ostream& err) {
    const std::string tracePath = underBase(base, kTraceLogFile);
    const std::string errorPath = underBase(base, kErrorFile);
    // Made (or narrowed) as a working file first; the stream keeps its mode.
    if (const int made = openWorkingFile(tracePath, O_WRONLY | O_CREAT | O_TRUNC); made >= 0) ::close(made);
    std::ofstream trace(tracePath, std::ios::out | std::ios::trunc);
    ErrorFile errors;
    // Without the error file, errors would go unreported and the merge would
    // take the list as valid: nothing is read then.
    if (!trace || !errors.open(errorPath)) {
        err << "Sheetmorph: cannot create " << (trace ? errorPath : tracePath) << "\n";
        return 1;
    }
    std::string why;
    std::optional<Workbook> book = openWorkbook(workbookPath, why);
    if (!book) {
        err << "Sheetmorph: cannot open the workbook " << workbookPath << ": " << why << "\n";
        return 1;
    }
    if (walkWorkbook(*book, tables, errors, trace, out) != 0) return 1;
    errors.close();
    if (!errors.errorFound()) ::unlink(errorPath.c_str());
    return 0;
}
