// The path grid's search and smoothing. The heap's tie rules (an inserted
// node rises above an equal parent, an updated one does not) and the early
// stop decide which of several equal paths is found, so they are kept
// exactly: walkers and highlights depend on the same path every run.
#include "game/level/path_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace game {

namespace {

// A mark is the search's number times 4, plus one of these.
constexpr u32 kOpen = 1;
constexpr u32 kClosed = 2;
// The highest search number whose marks still fit a u32: 0x3FFFFFFF * 4 + kClosed is 0xFFFFFFFE.
constexpr u32 kLastSearch = 0x3FFFFFFFu;
// Scales the whole step, cell cost included: entering a cell of cost 4 takes 5 straight and 7
// diagonally.
constexpr f32 kDiagonalFactor = 1.4f;

}  // namespace

bool PathGrid::init(s32 width, s32 height) {
    release();
    // Dividing instead of multiplying keeps the size check from overflowing: with a height of 1000
    // the widest grid is 1048576 / 1000 = 1048 columns. The old grid is already released here, so
    // a refused size leaves an empty one.
    if (width <= 0 || height <= 0 || width > kMaxCells / height) return false;
    width_ = width;
    height_ = height;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Heap places and node ids count from 1, so entry 0 of these arrays stays unused.
    const size_t nodes = cells + 2;
    const size_t wide = static_cast<size_t>(width + 1) * static_cast<size_t>(height + 1);
    cells_.assign(cells, 0);
    openHeap_.assign(nodes, 0);
    heapF_.assign(nodes, 0.0f);
    heapAt_.assign(nodes, 0);
    nodeOf_.assign(wide, 0);
    // The number goes back to 0 together with the marks below. Lowered over old marks, it would
    // make cells look open or closed before a search has reached them.
    search_ = 0;
    nodeX_.assign(nodes, 0);
    nodeY_.assign(nodes, 0);
    F_.assign(nodes, 0.0f);
    H_.assign(nodes, 0.0f);
    marks_.assign(wide, 0);
    parentX_.assign(wide, 0);
    parentY_.assign(wide, 0);
    G_.assign(wide, 0.0f);
    return true;
}

void PathGrid::release() {
    width_ = 0;
    height_ = 0;
    marks_.clear();
    marks_.shrink_to_fit();
    for (std::vector<s32>* v : {&openHeap_, &heapAt_, &nodeOf_, &nodeX_, &nodeY_, &parentX_, &parentY_}) {
        v->clear();
        v->shrink_to_fit();
    }
    for (std::vector<f32>* v : {&F_, &G_, &H_, &heapF_}) {
        v->clear();
        v->shrink_to_fit();
    }
    cells_.clear();
    cells_.shrink_to_fit();
}

void PathGrid::fill(u8 cost) { std::fill(cells_.begin(), cells_.end(), cost); }

void PathGrid::setCost(s32 x, s32 y, u8 cost) {
    if (inside(x, y)) cells_[cellIndex(x, y)] = cost;
}

u8 PathGrid::cost(s32 x, s32 y) const { return inside(x, y) ? cells_[cellIndex(x, y)] : kBlocked; }

bool PathGrid::FindPath(s32 x0, s32 y0, s32 x1, s32 y1, CellPath& out, bool smooth) {
    out.clear();
    if (empty() || !inside(x0, y0) || !inside(x1, y1)) return false;
    if (x0 == x1 && y0 == y1) return false;
    if (cells_[cellIndex(x1, y1)] == kBlocked || cells_[cellIndex(x0, y0)] == kBlocked) return false;

    // One more search would overflow the marks. Clearing them all lets the numbers start again at
    // 1 without meeting a mark of an earlier round.
    if (search_ == kLastSearch) {
        std::fill(marks_.begin(), marks_.end(), 0u);
        search_ = 0;
    }
    ++search_;
    // Search 1 uses 5 and 6, search 2 uses 9 and 10. Marks of earlier searches match neither, so
    // their cells count as untouched.
    const u32 open = search_ * 4 + kOpen, closed = search_ * 4 + kClosed;
    // Swaps two places of the heap and keeps the nodes' places.
    auto swapPlaces = [&](s32 i, s32 j) {
        std::swap(openHeap_[static_cast<u32>(i)], openHeap_[static_cast<u32>(j)]);
        std::swap(heapF_[static_cast<u32>(i)], heapF_[static_cast<u32>(j)]);
        heapAt_[static_cast<u32>(openHeap_[static_cast<u32>(i)])] = i;
        heapAt_[static_cast<u32>(openHeap_[static_cast<u32>(j)])] = j;
    };
    G_[wideIndex(x0, y0)] = 0.0f;
    s32 openCount = 1;
    s32 idCounter = 0;
    // Node 1 is the start, yet idCounter stays 0, so the first neighbour takes id 1 over. By then
    // the start has left the heap and its cell has been copied into x and y.
    openHeap_[1] = 1;
    heapAt_[1] = 1;
    nodeX_[1] = x0;
    nodeY_[1] = y0;

    while (openCount != 0) {
        // Take the top of the heap and close it.
        const s32 top = openHeap_[1];
        const s32 x = nodeX_[static_cast<u32>(top)];
        const s32 y = nodeY_[static_cast<u32>(top)];
        marks_[wideIndex(x, y)] = closed;
        openHeap_[1] = openHeap_[static_cast<u32>(openCount)];
        heapF_[1] = heapF_[static_cast<u32>(openCount)];
        heapAt_[static_cast<u32>(openHeap_[1])] = 1;
        --openCount;
        for (s32 u = 1;;) {
            const s32 previous = u;
            // The entry sinks below the smaller child, and below an equal one too. With 5 at the
            // top and in both children the right child rises, because the second test compares
            // with the child chosen by the first.
            if (2 * previous + 1 <= openCount) {
                if (heapF_[2 * previous] <= heapF_[previous]) u = 2 * previous;
                if (heapF_[2 * previous + 1] <= heapF_[u]) u = 2 * previous + 1;
            } else if (2 * previous <= openCount) {
                if (heapF_[2 * previous] <= heapF_[previous]) u = 2 * previous;
            }
            if (previous == u) break;
            swapPlaces(previous, u);
        }

        const f32 currentG = G_[wideIndex(x, y)];
        for (s32 b = y - 1; b <= y + 1; ++b) {
            for (s32 a = x - 1; a <= x + 1; ++a) {
                // This has to come before wideIndex, whose cast to u32 would turn a column of -1
                // into a huge index.
                if (!inside(a, b)) continue;
                const u32 w = wideIndex(a, b);
                if (marks_[w] == closed) continue;
                const u8 cellCost = cells_[cellIndex(a, b)];
                if (cellCost == kBlocked) continue;
                f32 step = static_cast<f32>(cellCost) + 1.0f;
                if (a != x && b != y) step = step * kDiagonalFactor;
                const f32 g = currentG + step;
                if (marks_[w] != open) {
                    const s32 id = ++idCounter;
                    nodeOf_[w] = id;
                    nodeX_[static_cast<u32>(id)] = a;
                    nodeY_[static_cast<u32>(id)] = b;
                    G_[w] = g;
                    H_[static_cast<u32>(id)] = static_cast<f32>(std::abs(a - x1) + std::abs(b - y1));
                    F_[static_cast<u32>(id)] = g + H_[static_cast<u32>(id)];
                    parentX_[w] = x;
                    parentY_[w] = y;
                    s32 m = ++openCount;
                    openHeap_[static_cast<u32>(m)] = id;
                    heapF_[static_cast<u32>(m)] = F_[static_cast<u32>(id)];
                    heapAt_[static_cast<u32>(id)] = m;
                    while (m != 1 && heapF_[m] <= heapF_[m / 2]) {
                        swapPlaces(m, m / 2);
                        m /= 2;
                    }
                    marks_[w] = open;
                } else if (g < G_[w]) {
                    parentX_[w] = x;
                    parentY_[w] = y;
                    G_[w] = g;
                    // An open cell has one node, in the heap.
                    const s32 id = nodeOf_[w];
                    s32 m = heapAt_[static_cast<u32>(id)];
                    // H_ depends on the cell alone, so only the G part changes. F_ can only get
                    // smaller here, so the node may have to rise but never to sink.
                    F_[static_cast<u32>(id)] = g + H_[static_cast<u32>(id)];
                    heapF_[static_cast<u32>(m)] = F_[static_cast<u32>(id)];
                    while (m != 1 && heapF_[m] < heapF_[m / 2]) {
                        swapPlaces(m, m / 2);
                        m /= 2;
                    }
                }
            }
        }

        // Tested once all neighbours of the closed cell are done. The goal can only have been
        // opened in this round, so its parent is the cell just closed.
        if (marks_[wideIndex(x1, y1)] == open) {
            s32 px = x1;
            s32 py = y1;
            // Each step moves to a cell opened earlier, so the walk ends at
            // the start within the number of cells.
            for (s32 guard = width_ * height_; (px != x0 || py != y0) && guard > 0; --guard) {
                out.push_back(GridCell{px, py});
                const u32 w = wideIndex(px, py);
                const s32 nx = parentX_[w];
                py = parentY_[w];
                px = nx;
            }
            // The walk stops on reaching the start without storing it. A goal next to the start
            // therefore gives two cells, goal and start.
            out.push_back(GridCell{x0, y0});
            if (smooth) SmoothPath(out);
            return true;
        }
    }
    return false;
}

bool PathGrid::lineOfSight(const GridCell& from, const GridCell& to) const {
    const f32 dx = static_cast<f32>(to.x - from.x);
    const f32 dy = static_cast<f32>(to.y - from.y);
    const f32 length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) return cost(from.x, from.y) <= kSmoothCostLimit;
    const f32 ux = dx / length;
    const f32 uy = dy / length;
    auto toCell = [](f32 c) {
        if (c <= 0.0f) c -= 1.0f;
        const s32 i = static_cast<s32>(c);
        return i < 0 ? 0 : i;
    };
    // Samples the line one cell length apart, starting on the first cell. From (0, 0) to (2, 1)
    // the length is about 2.24, so t takes 0, 1 and 2 and the cells tested are (0, 0), (0, 0) and
    // (1, 0).
    for (f32 t = 0.0f; t <= length; t += 1.0f) {
        const s32 cx = toCell(static_cast<f32>(from.x) + t * ux);
        const s32 cy = toCell(static_cast<f32>(from.y) + t * uy);
        if (cost(cx, cy) > kSmoothCostLimit) return false;
    }
    return true;
}

void PathGrid::SmoothPath(CellPath& path) const {
    u32 anchor = 0;
    // In a path A B C D, A seeing C removes B, then A seeing D removes C, and A D remains. If A
    // does not see C, B becomes the anchor. The erased cell always has the candidate behind it, so
    // the first and last cells stay. Adding 2 to the anchor, not subtracting it from the size,
    // keeps short paths from wrapping below 0.
    while (anchor + 2 < path.size()) {
        u32 candidate = anchor + 2;
        while (candidate < path.size()) {
            if (!lineOfSight(path[anchor], path[candidate])) break;
            // The cell after the anchor goes; the candidate moves down into
            // its place, so the next candidate is the cell after it.
            path.erase(anchor + 1);
        }
        ++anchor;
    }
}

}  // namespace game
