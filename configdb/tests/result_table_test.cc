/*
 * Checks that a ResultTable grows to fit each cell set, that unset cells read as empty text, and
 * that unknown columns raise an error. Columns are numbered in the order their names first appear,
 * in whatever row, so the order of the setCell calls decides the later checks.
 */
#include "configdb/result_table.h"

#include <gtest/gtest.h>

#include "configdb/tests/fixture.h"

namespace {

TEST(ResultTableTest, GrowsOnDemand) {
    ResultTable table;
    table.setCell(5, "code", "7");
    EXPECT_EQ(table.rowCount(), 6u);
    EXPECT_EQ(table.columnCount(), 1u);
    for (std::size_t row = 0; row < 5; ++row) EXPECT_FALSE(table.rowHasCells(row)) << row;
    EXPECT_TRUE(table.rowHasCells(5));
    EXPECT_EQ(table.cell(5, 0), "7");
    EXPECT_EQ(table.cell(2, 0), "");
    // A row past the end reads as empty; only a missing column is an error.
    EXPECT_EQ(table.cell(9, 0), "");

    table.setCell(0, "b", "1");
    table.setCell(0, "a", "2");
    table.setCell(0, "b", "3");  // the last value counts; no new column
    EXPECT_EQ(table.columnCount(), 3u);
    EXPECT_EQ(table.headerName(1), "b");
    EXPECT_EQ(table.headerName(2), "a");
    EXPECT_EQ(table.cellByHeader(0, "b"), "3");
    EXPECT_EQ(table.cellByHeader(5, "a"), "");  // row 5 does not reach column 2
    EXPECT_EQ(table.cellByHeader(0, "code"), "");
}

TEST(ResultTableTest, MissingColumnsFail) {
    ResultTable table;
    table.setCell(1, "x", "v");
    EXPECT_EQ(failureOf([&] { table.cell(0, 1); }), "column not found");
    EXPECT_EQ(failureOf([&] { table.headerName(1); }), "key not found by columns");
    // Header names match by exact case, so "X" does not find "x".
    EXPECT_EQ(failureOf([&] { table.cellByHeader(0, "X"); }), "column with header name not found");
}

}  // namespace
