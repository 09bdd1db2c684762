// A sheet's merged areas, found by row: the areas that cover a row are found
// without walking all of the sheet's.
//
// The rows are cut at every area's first row and one past its last into
// ranges that no area boundary divides; each area is kept at the few nodes of
// a segment tree over those ranges that together make its rows (at most twice
// the tree's height), so the areas over a row are those kept on the way from
// its range's leaf to the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sheetconvert/workbook/workbook.h"

class MergedAreaIndex {
public:
    MergedAreaIndex() = default;
    // Areas with first <= last; at most 65536 of them.
    explicit MergedAreaIndex(std::vector<CellArea> areas);

    const std::vector<CellArea>& areas() const { return areas_; }

    // The row span of the last area (in list order) whose top-left cell is
    // (row, column), else 1; and whether an area covers the cell without
    // being its top-left.
    void locate(int row, int column, int& rowSpan, bool& hidden) const;

    // At most what an index of `areas` areas keeps.
    static uint64_t bytesFor(std::size_t areas) { return 128 * uint64_t{areas} + 64; }

private:
    std::vector<CellArea> areas_;
    std::vector<int> bounds_;  // the ranges' first rows, and one past the last
    std::size_t leaves_ = 0;
    std::vector<uint32_t> nodeStart_;  // node n's areas: entries_[nodeStart_[n], nodeStart_[n + 1])
    std::vector<uint16_t> entries_;
};
