/*
 * Builds a segment tree in flat arrays and answers cell lookups from it. The constructor cuts the
 * rows into ranges, counts the areas at each node, turns the counts into offsets and fills one
 * shared entry array. A lookup finds the row's leaf and climbs to the root, reading each node's
 * slice of that array.
 */
#include "sheetconvert/workbook/merged_areas.h"

#include <algorithm>

MergedAreaIndex::MergedAreaIndex(std::vector<CellArea> areas) : areas_(std::move(areas)) {
    if (areas_.empty()) return;
    for (const CellArea& area : areas_) {
        bounds_.push_back(area.firstRow);
        // Ranges are half-open: areas on rows 2-4 and 4-6 give the bounds 2, 4, 5, 7, so three
        // ranges and four leaves.
        bounds_.push_back(area.lastRow + 1);
    }
    std::sort(bounds_.begin(), bounds_.end());
    bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
    leaves_ = 1;
    while (leaves_ < bounds_.size() - 1) leaves_ <<= 1;

    auto leafOf = [this](int row) {
        return static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), row) -
                                        bounds_.begin()) +
               leaves_;
    };
    // The nodes whose ranges together make the area's rows.
    auto forEachNode = [&](const CellArea& area, auto&& visit) {
        for (std::size_t low = leafOf(area.firstRow), high = leafOf(area.lastRow + 1); low < high;
             low >>= 1, high >>= 1) {
            // An odd low is a right child, whose parent would also take in rows before the area,
            // so the node itself is kept. With the bounds above, rows 4-6 end up at nodes 5 and 6.
            if (low & 1) visit(low++);
            if (high & 1) visit(--high);
        }
    };
    // Counts go one slot late, so that the running sum leaves each node's start in its own slot.
    nodeStart_.assign(2 * leaves_ + 1, 0);
    for (const CellArea& area : areas_)
        forEachNode(area, [this](std::size_t node) { ++nodeStart_[node + 1]; });
    for (std::size_t node = 1; node < nodeStart_.size(); ++node)
        nodeStart_[node] += nodeStart_[node - 1];
    entries_.resize(nodeStart_.back());
    std::vector<uint32_t> next(nodeStart_.begin(), nodeStart_.end() - 1);
    for (std::size_t i = 0; i < areas_.size(); ++i)
        forEachNode(areas_[i],
                    [&](std::size_t node) { entries_[next[node]++] = static_cast<uint16_t>(i); });
}

void MergedAreaIndex::locate(int row, int column, int& rowSpan, bool& hidden) const {
    rowSpan = 1;
    hidden = false;
    if (bounds_.empty() || row < bounds_.front() || row >= bounds_.back()) return;
    std::size_t leaf =
        static_cast<std::size_t>(std::upper_bound(bounds_.begin(), bounds_.end(), row) -
                                 bounds_.begin()) - 1;
    int spanning = -1;  // the last area whose top-left the cell is
    for (std::size_t node = leaf + leaves_; node >= 1; node >>= 1)
        for (uint32_t k = nodeStart_[node]; k < nodeStart_[node + 1]; ++k) {
            const int i = entries_[k];
            const CellArea& area = areas_[i];
            if (column < area.firstColumn || column > area.lastColumn) continue;
            if (row == area.firstRow && column == area.firstColumn) {
                // Nodes are met from leaf to root, not in list order, so the indexes must be
                // compared.
                if (i > spanning) {
                    spanning = i;
                    rowSpan = area.lastRow - area.firstRow + 1;
                }
            } else {
                hidden = true;
            }
        }
}
