// The level's A* grid: one cost byte per walk-grid cell (255 blocked), an
// eight-neighbour search with a diagonal factor of 1.4 and a Manhattan
// estimate that stops as soon as the goal enters the open list, and a
// line-of-sight smoothing of the found path. Every search array is made
// once per level; a search only clears the open and closed marks.
#pragma once

#include "engine/core/array.h"
#include "engine/core/types.h"

#include <vector>

namespace game {

using namespace ::kyr;

// A cell of the grid: column x, row y.
struct GridCell {
    s32 x = 0;
    s32 y = 0;
    bool operator==(const GridCell& other) const { return x == other.x && y == other.y; }
};

// Cells of a path, from the goal back to the start.
using CellPath = array<GridCell>;

class PathGrid {
public:
    // The largest grid a level may have (columns times rows); it bounds the
    // memory a scene file can ask for.
    static constexpr s32 kMaxCells = 1 << 20;
    static constexpr u8 kBlocked = 255;
    // Cells whose cost lies above this break the line of sight of smoothing.
    static constexpr u8 kSmoothCostLimit = 10;

    PathGrid() = default;

    // Frees the old arrays and makes new ones, every cost 0. A size that is
    // not above 0 or exceeds kMaxCells leaves an empty grid (false).
    bool init(s32 width, s32 height);
    // Frees everything: searches fail until the next init.
    void release();
    void fill(u8 cost);
    // Inside the grid only.
    void setCost(s32 x, s32 y, u8 cost);
    // 255 outside the grid.
    [[nodiscard]] u8 cost(s32 x, s32 y) const;
    [[nodiscard]] s32 width() const { return width_; }
    [[nodiscard]] s32 height() const { return height_; }
    [[nodiscard]] bool empty() const { return width_ <= 0 || height_ <= 0; }

    // A* from (x0, y0) to (x1, y1); out is cleared first and receives the
    // cells from the goal back to the start.
    bool FindPath(s32 x0, s32 y0, s32 x1, s32 y1, CellPath& out, bool smooth);
    // Removes the cells a straight line can skip over cells of cost 10 or less.
    void SmoothPath(CellPath& path) const;

private:
    [[nodiscard]] bool inside(s32 x, s32 y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    [[nodiscard]] u32 cellIndex(s32 x, s32 y) const { return static_cast<u32>(x) * static_cast<u32>(height_) + static_cast<u32>(y); }
    // Index into the (width + 1) by (height + 1) arrays.
    [[nodiscard]] u32 wideIndex(s32 x, s32 y) const {
        return static_cast<u32>(x) * static_cast<u32>(height_ + 1) + static_cast<u32>(y);
    }
    [[nodiscard]] bool lineOfSight(const GridCell& from, const GridCell& to) const;

    s32 width_ = 0;
    s32 height_ = 0;
    std::vector<u8> cells_;
    std::vector<s32> openHeap_;
    // The estimate of each place's node, beside it, so that the heap's
    // comparisons read one array.
    std::vector<f32> heapF_;
    // Where each node stands in openHeap_, and the node of each open cell:
    // a cheaper way to an open cell finds its node at once.
    std::vector<s32> heapAt_;
    std::vector<s32> nodeOf_;
    // A cell's mark holds the search it was opened or closed in, so that a
    // search starts without clearing them all.
    std::vector<u32> marks_;
    u32 search_ = 0;
    std::vector<s32> nodeX_;
    std::vector<s32> nodeY_;
    std::vector<s32> parentX_;
    std::vector<s32> parentY_;
    std::vector<f32> F_;
    std::vector<f32> G_;
    std::vector<f32> H_;
};

}  // namespace game
