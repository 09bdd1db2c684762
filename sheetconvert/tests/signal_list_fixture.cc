/*
 * Builds .xls workbooks from cell descriptions and runs parseSignalList over them inside a
 * temporary directory. A SheetSpec collects cells, hidden columns and merged areas as JSON; walk
 * dumps the specs through makeWorkbookFile and hands the path to walkFile, which keeps the output
 * and error text for the test's checks. Rows and columns count from zero, so header() writes to
 * the sheet's second row.
 */
#include "sheetconvert/tests/signal_list_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "sheetconvert/signal_list.h"
#include "sheetconvert/workbook/testing/workbook_files.h"

using nlohmann::json;

SheetSpec& SheetSpec::put(int row, int column, json value) {
    return putCell(row, column, json{{"v", std::move(value)}});
}

SheetSpec& SheetSpec::putCell(int row, int column, json cell) {
    cell["r"] = row;
    cell["c"] = column;
    cells_.push_back(std::move(cell));
    return *this;
}

SheetSpec& SheetSpec::headers(int first, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) header(first++, text);
    return *this;
}

SheetSpec& SheetSpec::row(int row, json device, json number,
                          const std::vector<std::pair<int, json>>& cells) {
    put(row, 1, std::move(device));
    put(row, 2, std::move(number));
    for (const auto& [column, value] : cells) {
        // An object is already a full cell description, such as one for a blank or a date, and
        // goes in unwrapped; any other value is first put under "v".
        if (value.is_object())
            putCell(row, column, value);
        else
            put(row, column, value);
    }
    return *this;
}

SheetSpec& SheetSpec::hideColumn(int column) {
    hidden_.push_back(column);
    return *this;
}

SheetSpec& SheetSpec::merge(int firstRow, int lastRow, int firstColumn, int lastColumn,
                            const std::string& text) {
    merged_.push_back(json{firstRow, lastRow, firstColumn, lastColumn, text});
    return *this;
}

json SheetSpec::toJson() const {
    return nlohmann::json{{"name", name_}, {"cells", cells_}, {"hiddenColumns", hidden_},
                          {"merged", merged_}};
}

// mkdir creates one level at a time, so KVO has to come before KVO/tmp.
SignalListTest::SignalListTest() : tables_(std::make_unique<SignalTables>()) {
    ::mkdir((dir_.path() + "/KVO").c_str(), 0755);
    ::mkdir((dir_.path() + "/KVO/tmp").c_str(), 0755);
}

std::string SignalListTest::makeWorkbookFile(const std::vector<SheetSpec>& sheets,
                                             const std::string& name) {
    json book{{"sheets", json::array()}};
    for (const SheetSpec& sheet : sheets) book["sheets"].push_back(sheet.toJson());
    return makeWorkbook(dir_, name, book.dump());
}

int SignalListTest::walk(const std::vector<SheetSpec>& sheets) {
    return walkFile(makeWorkbookFile(sheets, "KVO/tmp/fileupload.tmp"));
}

int SignalListTest::walkFile(const std::string& path) {
    std::ostringstream out, err;
    // Every walk of a test is given the same tables_ object, while out_ and err_ are replaced and
    // hold the latest walk only.
    int result = parseSignalList(path, dir_.path(), *tables_, out, err);
    out_ = out.str();
    err_ = err.str();
    return result;
}

bool SignalListTest::errorFileExists() const {
    return ::access(tmpFile("excel_parse_err").c_str(), F_OK) == 0;
}
