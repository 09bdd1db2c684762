// The merged-area index against the walk over every area it replaces, on
// areas of every shape: nested, overlapping, repeated, tall and wide.
#include "sheetconvert/workbook/merged_areas.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The reference result, with no early exit: every area that covers the cell gets its say. An area
// whose top-left corner is the cell sets rowSpan, the last such area winning, and any other
// covering area sets hidden. A cell can therefore have both: with {10, 20, 2, 4} nested in {0, 40,
// 0, 9}, cell (10, 2) gets rowSpan 11 and is hidden.
void walkAllAreas(const std::vector<CellArea>& areas, int row, int column, int& rowSpan,
                  bool& hidden) {
    rowSpan = 1;
    hidden = false;
    for (const CellArea& area : areas) {
        if (row < area.firstRow || row > area.lastRow || column < area.firstColumn ||
            column > area.lastColumn)
            continue;
        if (row == area.firstRow && column == area.firstColumn)
            rowSpan = area.lastRow - area.firstRow + 1;
        else
            hidden = true;
    }
}

// Both loops start at -1 and include their upper limit, so positions just outside the areas are
// compared too.
void expectSameAsWalk(const std::vector<CellArea>& areas, int rows, int columns) {
    MergedAreaIndex index(areas);
    for (int row = -1; row <= rows; ++row)
        for (int column = -1; column <= columns; ++column) {
            // Left uninitialised, so both calls have to write both results even where no area
            // covers the cell.
            int span, expectedSpan;
            bool hidden, expectedHidden;
            index.locate(row, column, span, hidden);
            walkAllAreas(areas, row, column, expectedSpan, expectedHidden);
            ASSERT_EQ(span, expectedSpan) << row << "," << column;
            ASSERT_EQ(hidden, expectedHidden) << row << "," << column;
        }
}

TEST(MergedAreaIndex, FindsWhatTheWalkOverAllAreasFinds) {
    const std::vector<CellArea> shapes[] = {
        {},
        {{0, 0, 0, 0}},
        {{1, 3, 1, 2}, {5, 5, 0, 2}},
        {{0, 40, 0, 0}, {2, 2, 1, 3}, {2, 2, 1, 3}, {2, 5, 1, 1}},  // tall, repeated, same corner
        {{0, 40, 0, 9}, {10, 20, 2, 4}, {15, 15, 3, 3}},            // nested
    };
    for (const auto& areas : shapes) expectSameAsWalk(areas, 42, 10);

    // A fixed seed gives the same areas on every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        std::vector<CellArea> areas;
        for (int i = 0; i < 60; ++i) {
            int row = static_cast<int>(random() % 50), column = static_cast<int>(random() % 12);
            // Every fifth area spans up to 50 rows, the others up to 4. The furthest possible
            // corner is row 49 + 49 = 98, column 11 + 2 = 13, inside the 100 by 16 walked below.
            int height = static_cast<int>(random() % (i % 5 == 0 ? 50 : 4));
            areas.push_back({row, row + height, column, column + static_cast<int>(random() % 3)});
        }
        expectSameAsWalk(areas, 100, 16);
    }
}

}  // namespace
