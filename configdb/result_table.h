// A table of text cells with named columns and numbered rows.
//
// Columns keep the order in which their names were first set; names compare
// byte for byte. The table grows on demand: a row may hold fewer cells than
// there are columns, or none, and reading a missing cell gives "".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class ResultTable {
public:
    // Throws TextError("key not found by columns") for an index past the columns.
    const std::string& headerName(std::size_t column) const;
    // Throws TextError("column with header name not found") for an unknown name.
    std::string cellByHeader(std::size_t row, const std::string& name) const;
    // Throws TextError("column not found") for an index past the columns.
    std::string cell(std::size_t row, std::size_t column) const;
    // `row` must be below rowCount().
    bool rowHasCells(std::size_t row) const;
    void setCell(std::size_t row, const std::string& name, const std::string& value);
    std::size_t rowCount() const { return rows_.size(); }
    std::size_t columnCount() const { return headers_.size(); }
    const std::vector<std::string>& headers() const { return headers_; }

private:
    std::vector<std::string> headers_;
    std::vector<std::vector<std::string>> rows_;
};
