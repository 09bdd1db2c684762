// Signal lists for the walk's tests: workbooks described sheet by sheet,
// written by python3-xlwt, walked by parseSignalList in a temporary tree.
//
//     SheetSpec input("KVO_Input");
//     input.header(3, "signal\nname1").row(2, "0", 1, {{3, "Pump"}});
//     walk({input});
//     EXPECT_EQ(tables().signalName1[0][1], "Pump");
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "sheetconvert/signal_tables.h"
#include "common/testing/test_files.h"

class SheetSpec {
public:
    explicit SheetSpec(std::string name) : name_(std::move(name)) {}

    // A cell with a text, number or boolean value.
    SheetSpec& put(int row, int column, nlohmann::json value);
    // A cell as make_workbook.py describes it ({"blank": true}, {"date": ...}).
    SheetSpec& putCell(int row, int column, nlohmann::json cell);
    SheetSpec& header(int column, const std::string& text) { return put(1, column, text); }
    // Headers in consecutive columns from `first`.
    SheetSpec& headers(int first, const std::vector<std::string>& texts);
    // Device (column B), input or relay number (column C) and further cells.
    SheetSpec& row(int row, nlohmann::json device, nlohmann::json number,
                   const std::vector<std::pair<int, nlohmann::json>>& cells = {});
    SheetSpec& hideColumn(int column);
    SheetSpec& merge(int firstRow, int lastRow, int firstColumn, int lastColumn,
                     const std::string& text);

    nlohmann::json toJson() const;

private:
    std::string name_;
    nlohmann::json cells_ = nlohmann::json::array();
    nlohmann::json hidden_ = nlohmann::json::array();
    nlohmann::json merged_ = nlohmann::json::array();
};

class SignalListTest : public ::testing::Test {
protected:
    SignalListTest();

    // Writes the workbook as KVO/tmp/fileupload.tmp and walks it; the result
    // of parseSignalList.
    int walk(const std::vector<SheetSpec>& sheets);
    // Writes the workbook as `name` in the test's directory; its path.
    std::string makeWorkbookFile(const std::vector<SheetSpec>& sheets,
                                 const std::string& name = "list.xls");
    // Walks the file at `path` as it is.
    int walkFile(const std::string& path);

    const SignalTables& tables() const { return *tables_; }
    std::string tmpFile(const std::string& name) const { return dir_.path() + "/KVO/tmp/" + name; }
    std::string errorFile() const { return readFile(tmpFile("excel_parse_err")); }
    bool errorFileExists() const;

    TempDirectory dir_;
    std::unique_ptr<SignalTables> tables_;
    std::string out_;  // the walk's standard output
    std::string err_;  // its error stream
};
