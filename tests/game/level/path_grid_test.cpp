// The path grid's A* search and smoothing: the failures that end a search at
// once, the adjacent goal, the diagonal squeeze, the heap's tie order, the
// early stop that need not find the cheapest path, and smoothing.
#include "game/level/path_grid.h"

#include <gtest/gtest.h>

#include <queue>
#include <string>
#include <vector>

namespace game {
namespace {

// A grid from rows of text: '.' cost 0, '#' blocked, a digit d cost d * 10,
// 'x' cost 100.
PathGrid gridFrom(const std::vector<std::string>& rows) {
    PathGrid grid;
    const s32 height = static_cast<s32>(rows.size());
    // The first row sets the width of the grid, so there must be at least one row and none may be
    // shorter than it.
    const s32 width = static_cast<s32>(rows[0].size());
    EXPECT_TRUE(grid.init(width, height));
    for (s32 y = 0; y < height; ++y) {
        for (s32 x = 0; x < width; ++x) {
            const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
            u8 cost = 0;
            if (c == '#') cost = PathGrid::kBlocked;
            // '3' gives 30 and '9' gives 90, which still fits a u8; a character with no rule here,
            // '0' included, keeps cost 0.
            if (c >= '1' && c <= '9') cost = static_cast<u8>((c - '0') * 10);
            if (c == 'x') cost = 100;
            grid.setCost(x, y, cost);
        }
    }
    return grid;
}

// Pairs can be compared and printed by gtest. The order is kept, and a path runs from the goal
// back to the start, so expected lists name the goal first.
std::vector<std::pair<s32, s32>> cells(const CellPath& path) {
    std::vector<std::pair<s32, s32>> out;
    for (const GridCell& c : path) out.emplace_back(c.x, c.y);
    return out;
}

using Cells = std::vector<std::pair<s32, s32>>;

TEST(PathGridTest, SearchesThatFailAtOnce) {
    PathGrid grid = gridFrom({"...", ".#.", "..."});
    CellPath out;
    // A stale cell, so that the first case shows that a failed search empties the output.
    out.push_back(GridCell{9, 9});
    struct Case {
        s32 x0, y0, x1, y1;
        const char* what;
    };
    const Case cases[] = {{0, 0, 0, 0, "start equals goal"},
                          {1, 1, 2, 2, "blocked start"},
                          {0, 0, 1, 1, "blocked goal"},
                          {-1, 0, 2, 2, "start outside"},
                          {0, 0, 3, 2, "goal outside"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(grid.FindPath(c.x0, c.y0, c.x1, c.y1, out, false)) << c.what;
        EXPECT_EQ(out.size(), 0u) << c.what;
    }
    PathGrid empty;
    EXPECT_FALSE(empty.FindPath(0, 0, 1, 0, out, false));
}

TEST(PathGridTest, InitRefusesSizesOutsideTheLimit) {
    PathGrid grid;
    EXPECT_FALSE(grid.init(0, 5));
    EXPECT_FALSE(grid.init(5, -1));
    EXPECT_FALSE(grid.init(PathGrid::kMaxCells, 2));
    EXPECT_TRUE(grid.empty());
    // A cell that does not exist reads as blocked, both in a grid without cells and past the edge
    // of a sized one.
    EXPECT_EQ(grid.cost(0, 0), PathGrid::kBlocked);
    EXPECT_TRUE(grid.init(39, 24));
    EXPECT_EQ(grid.cost(38, 23), 0);
    grid.setCost(39, 0, 7);  // outside: nothing
    EXPECT_EQ(grid.cost(39, 0), PathGrid::kBlocked);
}

TEST(PathGridTest, AdjacentGoalEndsAfterTheFirstExpansion) {
    PathGrid grid = gridFrom({"....", "....", "...."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(1, 1, 2, 1, out, false));
    EXPECT_EQ(cells(out), (Cells{{2, 1}, {1, 1}}));
    ASSERT_TRUE(grid.FindPath(1, 1, 2, 2, out, false));
    EXPECT_EQ(cells(out), (Cells{{2, 2}, {1, 1}}));
}

TEST(PathGridTest, SearchPassesBetweenTwoDiagonalBlockedCells) {
    // Both cells beside the step are blocked and the diagonal is the only move there is, so a
    // search that tested the side cells would find no path.
    PathGrid grid = gridFrom({".#", "#."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(0, 0, 1, 1, out, false));
    EXPECT_EQ(cells(out), (Cells{{1, 1}, {0, 0}}));
}

TEST(PathGridTest, OpenGridCrossesTheDiagonal) {
    PathGrid grid = gridFrom({"...", "...", "..."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(0, 0, 2, 2, out, false));
    EXPECT_EQ(cells(out), (Cells{{2, 2}, {1, 1}, {0, 0}}));
}

// (1, 0) and (0, 1) enter the heap with the same F; the later one rises
// above the earlier on insertion, so the search goes down the left side.
TEST(PathGridTest, ANodeInsertedWithAnEqualScoreRisesAboveItsParent) {
    // Both ways round the centre take one diagonal and two straight steps, 1 + 1.4 + 1 = 3.4, so
    // only the heap's tie order decides between them.
    PathGrid grid = gridFrom({"...", ".#.", "..."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(0, 0, 2, 2, out, false));
    EXPECT_EQ(cells(out), (Cells{{2, 2}, {1, 2}, {0, 1}, {0, 0}}));
}

TEST(PathGridTest, NoPathWhenTheGoalIsWalledOff) {
    PathGrid grid = gridFrom({"..#..", "..#..", "..#.."});
    CellPath out;
    EXPECT_FALSE(grid.FindPath(0, 1, 4, 1, out, false));
    EXPECT_EQ(out.size(), 0u);
}

// Charges the cell entered, not the one left, so a path's start is free. Entering a cell of cost
// 10 takes 11 straight and 15.4 diagonally.
f32 stepCost(const PathGrid& grid, const GridCell& from, const GridCell& to) {
    f32 step = static_cast<f32>(grid.cost(to.x, to.y)) + 1.0f;
    if (from.x != to.x && from.y != to.y) step = step * 1.4f;
    return step;
}

f32 pathCost(const PathGrid& grid, const CellPath& path) {
    f32 total = 0.0f;
    // The path is stored goal first, so counting down follows the moves from the start. It must
    // not be empty: size() - 1 is unsigned and would wrap round.
    for (u32 i = path.size() - 1; i > 0; --i) total += stepCost(grid, path[i], path[i - 1]);
    return total;
}

// The cheapest cost on the same moves, for comparison.
f32 cheapest(const PathGrid& grid, GridCell start, GridCell goal) {
    const s32 w = grid.width();
    const s32 h = grid.height();
    // 1e30 stands for a cell not reached yet, and is also the result for a goal that can't be
    // reached.
    std::vector<f32> best(static_cast<size_t>(w * h), 1e30f);
    using Item = std::pair<f32, s32>;
    // std::priority_queue puts the largest item on top; std::greater turns that round, so the
    // cheapest cell comes out first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    best[static_cast<size_t>(start.y * w + start.x)] = 0.0f;
    open.push({0.0f, start.y * w + start.x});
    while (!open.empty()) {
        const auto [d, at] = open.top();
        open.pop();
        // A cell is pushed again when a cheaper way to it turns up, and its dearer entry stays
        // queued until it is skipped here.
        if (d > best[static_cast<size_t>(at)]) continue;
        const GridCell c{at % w, at / w};
        for (s32 b = c.y - 1; b <= c.y + 1; ++b) {
            for (s32 a = c.x - 1; a <= c.x + 1; ++a) {
                if (a < 0 || b < 0 || a >= w || b >= h || (a == c.x && b == c.y)) continue;
                // Only the cell entered is tested, not the two beside a diagonal, as FindPath also
                // passes between two blocked cells.
                if (grid.cost(a, b) == PathGrid::kBlocked) continue;
                const f32 nd = d + stepCost(grid, c, GridCell{a, b});
                if (nd < best[static_cast<size_t>(b * w + a)]) {
                    best[static_cast<size_t>(b * w + a)] = nd;
                    open.push({nd, b * w + a});
                }
            }
        }
    }
    return best[static_cast<size_t>(goal.y * w + goal.x)];
}

// The estimate counts a diagonal as two steps and the search stops when the
// goal is first opened, so the path found (4.4) is dearer than the cheapest
// (3.8, along the top and down the diagonal).
TEST(PathGridTest, TheSearchStopsWhenTheGoalIsFirstOpenedNotWhenItIsCheapest) {
    PathGrid grid = gridFrom({"....", ".#..", "...."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(0, 0, 3, 2, out, false));
    // By stepCost this is 1 + 1.4 + 1 + 1 = 4.4; the cheaper way is 1 to (1, 0) and then two
    // diagonals of 1.4.
    EXPECT_EQ(cells(out), (Cells{{3, 2}, {2, 2}, {1, 2}, {0, 1}, {0, 0}}));
    EXPECT_FLOAT_EQ(pathCost(grid, out), 4.4f);
    EXPECT_FLOAT_EQ(cheapest(grid, GridCell{0, 0}, GridCell{3, 2}), 3.8f);
}

TEST(PathGridTest, DearCellsAreAvoidedWhenAnotherWayIsOpened) {
    PathGrid grid = gridFrom({"...", ".x.", "..."});
    CellPath out;
    // Straight through the centre costs 101 + 1 = 102, while two diagonals past it cost 2.8.
    ASSERT_TRUE(grid.FindPath(0, 1, 2, 1, out, false));
    for (const GridCell& c : out) EXPECT_FALSE(c.x == 1 && c.y == 1);
}

TEST(PathGridTest, SmoothingDropsCellsInLineOfSightAndKeepsThoseBehindDearCells) {
    PathGrid grid = gridFrom({"..."});
    CellPath path;
    path.push_back(GridCell{2, 0});
    path.push_back(GridCell{1, 0});
    path.push_back(GridCell{0, 0});
    grid.SmoothPath(path);
    EXPECT_EQ(cells(path), (Cells{{2, 0}, {0, 0}}));

    // Cost 11 breaks the line of sight, so the middle cell stays although the three cells lie in a
    // row.
    grid.setCost(1, 0, 11);
    CellPath dear;
    dear.push_back(GridCell{2, 0});
    dear.push_back(GridCell{1, 0});
    dear.push_back(GridCell{0, 0});
    grid.SmoothPath(dear);
    EXPECT_EQ(cells(dear), (Cells{{2, 0}, {1, 0}, {0, 0}}));

    // Cost 10 is still seen through, which puts the limit between 10 and 11. The path is built
    // anew because SmoothPath edits the one it is given.
    grid.setCost(1, 0, 10);
    CellPath limit;
    limit.push_back(GridCell{2, 0});
    limit.push_back(GridCell{1, 0});
    limit.push_back(GridCell{0, 0});
    grid.SmoothPath(limit);
    EXPECT_EQ(limit.size(), 2u);
}

TEST(PathGridTest, SmoothedSearchAroundACornerKeepsTheCorner) {
    PathGrid grid = gridFrom({".....", "####.", "....."});
    CellPath out;
    ASSERT_TRUE(grid.FindPath(0, 0, 0, 2, out, true));
    // Goal, the two turns at the right end and the start.
    const Cells got = cells(out);
    EXPECT_EQ(got.front(), (std::pair<s32, s32>{0, 2}));
    EXPECT_EQ(got.back(), (std::pair<s32, s32>{0, 0}));
    for (const auto& c : got) EXPECT_NE(grid.cost(c.first, c.second), PathGrid::kBlocked);
    // Without smoothing the way to column 4 and back takes at least eight moves, so nine cells.
    EXPECT_LE(got.size(), 4u);
}

TEST(PathGridTest, RepeatedSearchesGiveTheSameAnswer) {
    PathGrid grid = gridFrom({"..........", ".####.###.", "......#...", ".###.##.#.", ".........."});
    CellPath first;
    CellPath second;
    ASSERT_TRUE(grid.FindPath(0, 0, 9, 4, first, false));
    // The reverse search runs in between so that anything it left behind in the grid would show in
    // the next one. It also fills the output, which the next search must replace and not extend.
    ASSERT_TRUE(grid.FindPath(9, 4, 0, 0, second, false));
    ASSERT_TRUE(grid.FindPath(0, 0, 9, 4, second, false));
    EXPECT_EQ(cells(first), cells(second));
}

}  // namespace
}  // namespace game
