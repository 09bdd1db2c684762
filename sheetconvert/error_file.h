// excel_parse_err: one line per validation error of the signal list. Any
// line sets the error flag, which decides whether the file stays.
#pragma once

#include <cstdio>
#include <string>

#include "sheetconvert/cell_checks.h"
#include "sheetconvert/column_specs.h"

class ErrorFile {
public:
    // Opens (truncates) the file; false when it cannot be created.
    bool open(const std::string& path);
    ~ErrorFile() { close(); }

    // "Row: %d column: device number reason: range failure\n"
    void deviceNumber(int row);
    // "Row: %d column: input number reason: " and the reason text.
    void inputNumber(int row, Reason reason);
    // The column's message with the row, then the reason text.
    void columnFailure(int row, const ColumnSpec& spec, Reason reason);

    bool errorFound() const { return errorFound_; }
    void close();

private:
    void write(const std::string& line);
    std::FILE* file_ = nullptr;
    bool errorFound_ = false;
};
