/*
 * Keeps column names in one vector and each row's cells in another, tied together by position.
 * Reads by name find the position and pass through cell, while setCell is what adds columns, rows
 * and cells.
 */
#include "configdb/result_table.h"

#include <algorithm>

#include "common/text_error.h"

const std::string& ResultTable::headerName(std::size_t column) const {
    if (column >= headers_.size()) throw TextError("key not found by columns");
    return headers_[column];
}

std::string ResultTable::cellByHeader(std::size_t row, const std::string& name) const {
    const auto it = std::find(headers_.begin(), headers_.end(), name);
    if (it == headers_.end()) throw TextError("column with header name not found");
    return cell(row, static_cast<std::size_t>(it - headers_.begin()));
}

std::string ResultTable::cell(std::size_t row, std::size_t column) const {
    if (column >= headers_.size()) throw TextError("column not found");
    // A known column that this row never reached is an empty cell, not an error; only a column
    // without a header throws.
    if (row >= rows_.size() || column >= rows_[row].size()) return "";
    return rows_[row][column];
}

bool ResultTable::rowHasCells(std::size_t row) const {
    return row < rows_.size() && !rows_[row].empty();
}

void ResultTable::setCell(std::size_t row, const std::string& name, const std::string& value) {
    auto it = std::find(headers_.begin(), headers_.end(), name);
    // Taken before push_back, which may invalidate the iterator. For a new name it is the old
    // header count, exactly the place push_back fills: with 3 headers, column 3.
    std::size_t column = static_cast<std::size_t>(it - headers_.begin());
    if (it == headers_.end()) headers_.push_back(name);
    if (row >= rows_.size()) rows_.resize(row + 1);
    auto& cells = rows_[row];
    if (column >= cells.size()) cells.resize(column + 1);
    cells[column] = value;
}
