// The reader against workbooks written by python3-xlwt.
#include "sheetconvert/workbook/workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "common/process.h"
#include "sheetconvert/workbook/memory_bound.h"
#include "sheetconvert/workbook/testing/workbook_files.h"
#include "common/testing/test_files.h"

namespace {

// GoogleTest builds a new fixture for each test, so each has a directory of its own.
class WorkbookTest : public ::testing::Test {
protected:
    // Returns a value, which rules out ASSERT_TRUE, as that can only leave a void function. A
    // workbook that does not open therefore fails the test here and comes back
    // default-constructed, and the test runs on.
    Workbook open(const std::string& json) {
        std::string path = makeWorkbook(dir_, "book.xls", json);
        std::string why;
        auto book = openWorkbook(path, why);
        EXPECT_TRUE(book) << why;
        return book ? *book : Workbook();
    }
    TempDirectory dir_;
};

struct CellCase {
    const char* json;  // the cell at row 0, column 0
    // nullopt means that the cell has no text at all, as for a formula that gives an error; a
    // formatted blank has the text "" instead.
    std::optional<std::string> text;
    double number;
};

TEST_F(WorkbookTest, CellValuesFollowTheCellModel) {
    // The number of a text is what its start reads as: "12abc" gives 12, " -1.5e2x" gives -150,
    // and "0x10" stops at the x and gives 0. Numbers print in full up to fifteen digits, so
    // 123456789012345 stays as it is while 1e15 turns into "1e+15". Dates are day counts in which
    // 1900-03-01 is 61, because the format counts a 29 February 1900 that never was.
    const CellCase cases[] = {
        {R"({"v": "signal\nname1"})", "signal\nname1", 0},
        {R"({"v": "Grüße Ölpumpe"})", "Grüße Ölpumpe", 0},
        {R"({"v": "12abc"})", "12abc", 12},
        {R"({"v": " -1.5e2x"})", " -1.5e2x", -150},
        {R"({"v": "0x10"})", "0x10", 0},
        {R"({"v": 5})", "5", 5},
        {R"({"v": -7})", "-7", -7},
        {R"({"v": 1000})", "1000", 1000},
        {R"({"v": 0.5})", "0.5", 0.5},
        {R"({"v": 123456789012345})", "123456789012345", 123456789012345.0},
        {R"({"v": 1e15})", "1e+15", 1e15},
        {R"({"v": 0.1})", "0.1", 0.1},
        {R"({"v": true})", "1", 1},
        {R"({"v": false})", "0", 0},
        {R"({"blank": true})", "", 0},
        {R"({"formula": "1+2", "result": 3})", "3", 3},
        {R"({"formula": "7/2", "result": 3.5})", "3.5", 3.5},
        {R"({"formula": "\"4\"&\"2 Äpfel\"", "result": "42 Äpfel"})", "42 Äpfel", 42},
        {R"({"formula": "\"\"", "result": ""})", "", 0},
        {R"({"formula": "1>0", "result": true})", "1", 1},
        {R"({"formula": "1<0", "result": false})", "0", 0},
        {R"({"formula": "1/0", "result": {"error": 7}})", std::nullopt, 0},
        {R"({"formula": "1+2"})", "", 0},  // never calculated: an empty text
        {R"({"date": "2020-01-02"})", "43832", 43832},
        {R"({"date": "1900-03-01"})", "61", 61},
        {R"({"time": "06:00:00"})", "0.25", 0.25},
        {R"({"datetime": "2020-01-02 12:00:00"})", "43832.5", 43832.5},
    };
    for (const CellCase& c : cases) {
        std::string cell = std::string(c.json);
        // Index 1 is just behind the opening brace, so {"v": 5} becomes {"r": 0, "c": 0, "v": 5}.
        // The json of a case therefore has to start with its brace and hold at least one member.
        cell.insert(1, R"("r": 0, "c": 0, )");
        Workbook book = open(R"({"sheets": [{"name": "S", "cells": [)" + cell + "]}]}");
        ASSERT_EQ(book.sheets().size(), 1u) << c.json;
        Cell got = book.sheets()[0].cell(0, 0);
        EXPECT_EQ(got.text, c.text) << c.json;
        EXPECT_DOUBLE_EQ(got.number, c.number) << c.json;
        EXPECT_FALSE(got.hidden) << c.json;
        EXPECT_EQ(got.rowSpan, 1) << c.json;
    }
}

// A date or time format changes how a number looks, never the number: the
// records keep it exactly (RK, RK times 100, MULRK runs and NUMBER).
TEST_F(WorkbookTest, FormattedNumbersKeepTheirValue) {
    const char* const formats[] = {"DD.MM.YYYY", "hh:mm:ss", "DD.MM.YYYY hh:mm",
                                   "YYYY-MM-DD HH:MM:SS", "mm:ss", "0.00"};
    // The values differ in the short forms they allow: 12 is an integer, 0.29 is 29 hundredths,
    // 0.4375 is 7/16 and needs few binary digits, and 1/3 has no short form.
    const double values[] = {46374.4375, 2.5, 0.4375, 12, 0.29, 0.1, 1.0 / 3, -1.5};
    std::string cells;
    // The value goes into the file as the decimal text of numberText, not as the double itself;
    // the comparison below has to allow for that.
    auto put = [&cells](std::size_t row, std::size_t column, double value, const char* format) {
        cells += std::string(cells.empty() ? "" : ", ") + R"({"r": )" + std::to_string(row) +
                 R"(, "c": )" + std::to_string(column) + R"(, "v": )" + numberText(value) +
                 R"(, "format": ")" + format + R"("})";
    };
    for (std::size_t row = 0; row < std::size(formats); ++row) {
        for (std::size_t column = 0; column < std::size(values); ++column)
            put(row, column, values[column], formats[row]);
        put(row, 20, 46374.4375, formats[row]);  // alone: an RK record, not a run
    }
    Workbook book = open(R"({"sheets": [{"name": "S", "cells": [)" + cells + "]}]}");
    const Sheet& sheet = book.sheets()[0];
    for (std::size_t row = 0; row < std::size(formats); ++row) {
        for (std::size_t column = 0; column < std::size(values); ++column) {
            // Takes the same way through decimal text as the value in the file. Digits of 1.0 / 3
            // that numberText drops are then missing on both sides, and the comparison can be
            // exact.
            double value = std::stod(numberText(values[column]));
            Cell got = sheet.cell(static_cast<int>(row), static_cast<int>(column));
            EXPECT_EQ(got.number, value) << formats[row] << " " << value;
            EXPECT_EQ(got.text, numberText(value)) << formats[row] << " " << value;
        }
        EXPECT_EQ(sheet.cell(static_cast<int>(row), 20).number, 46374.4375) << formats[row];
    }
}

// Workbooks at and just beyond the spreadsheet library's bound of 2^20
// different texts, each text in a cell of its own: the one at the bound is
// read, the other refused with a reason that names the bound.
class DifferentTextsTest : public WorkbookTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DifferentTextsTest, AreReadUpToTheLibrarysBound) {
    // Rows are rounded up so that every text gets a cell: 1048576 texts fill 32768 rows exactly,
    // and one more text needs 32769. A sheet of this format has at most 65536 rows, so this many
    // texts cannot stand in a single column.
    const uint32_t texts = GetParam(), columns = 32, rows = (texts + columns - 1) / columns;
    std::string path = makeWorkbook(dir_, "large.xls",
        R"({"sheets": [{"name": "KVO_Input", "fill": {"rows": )" + std::to_string(rows) +
            R"(, "columns": )" + std::to_string(columns) + R"(, "texts": )" + std::to_string(texts) +
            "}}]}");
    std::string why;
    auto book = openWorkbook(path, why);
    // The parameter alone decides which outcome is expected, so a workbook at the bound that is
    // refused fails the ASSERT below.
    if (texts > 1u << 20) {
        EXPECT_FALSE(book);
        EXPECT_EQ(why, "workbook holds more than 1048576 different texts");
        return;
    }
    ASSERT_TRUE(book) << why;
    const Sheet& sheet = book->sheets()[0];
    ASSERT_EQ(sheet.lastRow(), static_cast<int>(rows) - 1);
    ASSERT_EQ(sheet.columnEnd(), static_cast<int>(columns));
    EXPECT_EQ(sheet.cell(0, 1).text, "1");
    // The cells are numbered row by row, modulo the count of texts. Only the workbook at the bound
    // gets here, and its last cell holds 32768 * 32 - 1 = 1048575.
    EXPECT_EQ(sheet.cell(rows - 1, columns - 1).text, std::to_string((rows * columns - 1) % texts));
}

INSTANTIATE_TEST_SUITE_P(AtAndBeyondTheBound, DifferentTextsTest,
                         ::testing::Values(1u << 20, (1u << 20) + 1));

// An office suite stores the empty text "" as a shared text of length 0,
// which the spreadsheet library refuses: the cell is read as a cell left
// empty, and every other shared text as ever.
TEST(OfficeSuiteWorkbook, AnEmptySharedTextIsACellLeftEmpty) {
    std::string why;
    auto book = openWorkbook(std::string(WORKBOOK_TEST_DATA) + "/one-empty-text.xls", why);
    ASSERT_TRUE(book) << why;
    ASSERT_EQ(book->sheets().size(), 1u);
    const Sheet& sheet = book->sheets()[0];
    EXPECT_EQ(sheet.name(), "KVO_Input");
    ASSERT_EQ(sheet.lastRow(), 3);
    ASSERT_EQ(sheet.columnEnd(), 4);
    // The nullopt entries tell a cell left empty from a formatted blank, whose text is "". The
    // texts around them would show an entry that was dropped and had shifted the later ones.
    const std::pair<std::pair<int, int>, std::optional<std::string>> texts[] = {
        {{0, 0}, "t"}, {{1, 3}, "signal\nname1"}, {{2, 1}, "0"},         {{2, 2}, "1"},
        {{2, 3}, std::nullopt}, {{3, 1}, "0"},     {{3, 3}, "x"}, {{0, 1}, std::nullopt}};
    for (const auto& [at, text] : texts)
        EXPECT_EQ(sheet.cell(at.first, at.second).text, text) << at.first << "," << at.second;
    EXPECT_EQ(sheet.cell(2, 3).number, 0);
    EXPECT_EQ(sheet.cell(3, 2).number, 2);
}

// Cells that all hold one long text: the text is kept once, in the reader,
// in the library's child and in what the child hands over, so that a
// workbook of many such cells is read within the memory bound.
TEST_F(WorkbookTest, ALongTextInEveryCellIsKeptOnce) {
    // With a copy in each cell, the texts alone would take 8192 * 32 * 4001 bytes, about 1000 MiB.
    const std::string text(4000, 'a');
    std::string path = makeWorkbook(dir_, "long.xls",
        R"({"sheets": [{"name": "S", "fill": {"rows": 8192, "columns": 32, "texts": 1,)"
        R"( "prefix": ")" + text + R"("}}]})");
    std::string why;
    auto book = openWorkbook(path, why);
    ASSERT_TRUE(book) << why;
    const Sheet& sheet = book->sheets()[0];
    ASSERT_EQ(sheet.lastRow(), 8191);
    // With "texts" at 1 every cell number is 0 modulo 1, so each cell holds the prefix followed by
    // "0". The first, an inner and the last cell stand for the rest.
    for (auto [row, column] : {std::pair{0, 0}, {4000, 17}, {8191, 31}})
        EXPECT_EQ(sheet.cell(row, column).text, text + "0") << row << "," << column;
}

TEST_F(WorkbookTest, DatesCountFrom1904InThatMode) {
    Workbook book = open(R"({"dateMode1904": true, "sheets": [{"name": "S", "cells": [
        {"r": 0, "c": 0, "date": "1904-01-02"}, {"r": 0, "c": 1, "datetime": "2020-01-02 18:00:00"}]}]})");
    EXPECT_EQ(book.sheets()[0].cell(0, 0).number, 1);
    // The 1904 count starts 1462 days after the 1900 one, so 2020-01-02 is 43832 - 1462 = 42370,
    // and 18:00 adds three quarters of a day. The sum is exact in binary, which lets EXPECT_EQ
    // compare it.
    EXPECT_EQ(book.sheets()[0].cell(0, 1).number, 43832 - 1462 + 0.75);
}

TEST_F(WorkbookTest, SheetsComeInWorkbookOrderWithTheirDimensions) {
    Workbook book = open(R"({"sheets": [
        {"name": "KVO_Collective", "cells": [{"r": 9, "c": 2, "v": "x"}, {"r": 1, "c": 4, "v": 1}]},
        {"name": "Leer"},
        {"name": "KVO_Input", "cells": [{"r": 0, "c": 0, "v": "a"}]}]})");
    ASSERT_EQ(book.sheets().size(), 3u);
    const Sheet& collective = book.sheets()[0];
    EXPECT_EQ(collective.name(), "KVO_Collective");
    // lastRow is the index of the last row, while columnEnd is one past the last column. They come
    // from different cells here: row 9 from the first, column 4 and so 5 from the second.
    EXPECT_EQ(collective.lastRow(), 9);
    EXPECT_EQ(collective.columnEnd(), 5);
    EXPECT_EQ(book.sheets()[1].name(), "Leer");
    // An empty sheet has -1 and 0, so loops up to and including lastRow, or up to columnEnd, do
    // not run at all.
    EXPECT_EQ(book.sheets()[1].lastRow(), -1);
    EXPECT_EQ(book.sheets()[1].columnEnd(), 0);
    EXPECT_EQ(book.sheets()[2].name(), "KVO_Input");
    EXPECT_EQ(book.sheets()[2].lastRow(), 0);
    EXPECT_EQ(book.sheets()[2].columnEnd(), 1);

    // Positions without a record, and positions outside the sheet, are absent cells.
    for (auto [row, column] : {std::pair{0, 0}, {9, 4}, {10, 0}, {0, 5}, {-1, 0}, {0, -1}}) {
        // (9, 4) lies within the sheet's dimensions but has no record, (10, 0) and (0, 5) are one
        // step past them, and the last two are negative. All have to give the same absent cell, so
        // a caller need not check the range first.
        Cell cell = collective.cell(row, column);
        EXPECT_FALSE(cell.text) << row << "," << column;
        EXPECT_EQ(cell.number, 0);
        EXPECT_FALSE(cell.hidden);
        EXPECT_EQ(cell.rowSpan, 1);
    }
}

TEST_F(WorkbookTest, MergedAreasSpanAtTheirTopLeftAndHideTheRest) {
    // An area lists its first row, last row, first column and last column, then its text. The cell
    // at (6, 3) stretches the sheet beyond both areas, so that the neighbours checked at the end
    // lie inside it.
    Workbook book = open(R"({"sheets": [{"name": "S",
        "merged": [[1, 3, 1, 2, "tall"], [5, 5, 0, 2, "wide"]],
        "cells": [{"r": 6, "c": 3, "v": "end"}]}]})");
    const Sheet& sheet = book.sheets()[0];
    Cell tall = sheet.cell(1, 1);
    EXPECT_EQ(tall.text, "tall");
    // Rows 1 to 3 make 3 - 1 + 1 = 3. Only rows count: the area in row 5 is three columns wide and
    // still has a rowSpan of 1.
    EXPECT_EQ(tall.rowSpan, 3);
    EXPECT_FALSE(tall.hidden);
    for (auto [row, column] : {std::pair{1, 2}, {2, 1}, {3, 2}, {5, 1}, {5, 2}}) {
        EXPECT_TRUE(sheet.cell(row, column).hidden) << row << "," << column;
        EXPECT_EQ(sheet.cell(row, column).rowSpan, 1) << row << "," << column;
    }
    Cell wide = sheet.cell(5, 0);
    EXPECT_EQ(wide.text, "wide");
    EXPECT_EQ(wide.rowSpan, 1);
    EXPECT_FALSE(wide.hidden);
    // Positions directly above, below and beside the areas, which would turn hidden if a limit
    // were off by one.
    for (auto [row, column] : {std::pair{0, 1}, {4, 1}, {1, 3}, {6, 0}})
        EXPECT_FALSE(sheet.cell(row, column).hidden) << row << "," << column;
}

TEST_F(WorkbookTest, HiddenColumnsHideEveryCellOfTheColumn) {
    Workbook book = open(R"({"sheets": [{"name": "S", "hiddenColumns": [1, 3],
        "cells": [{"r": 0, "c": 1, "v": "x"}, {"r": 2, "c": 2, "v": "x"}, {"r": 2, "c": 3, "v": 4}]}]})");
    const Sheet& sheet = book.sheets()[0];
    EXPECT_TRUE(sheet.cell(0, 1).hidden);
    EXPECT_EQ(sheet.cell(0, 1).text, "x");  // hidden, yet its value stays readable
    // No cell was written at (1, 1): hiding goes by the column and does not depend on a record at
    // the position.
    EXPECT_TRUE(sheet.cell(1, 1).hidden);
    EXPECT_TRUE(sheet.cell(2, 3).hidden);
    EXPECT_FALSE(sheet.cell(2, 2).hidden);
    EXPECT_FALSE(sheet.cell(0, 0).hidden);
}

}  // namespace
