// The level's path search against a textbook A* on a flat array with the
// same rules: the same eight neighbours and step costs ((cost + 1), times
// 1.4 on a diagonal), the same estimate (the Manhattan distance) and the
// same stop (once the goal has been opened, after the node that opened it
// is expanded), over a binary heap with lazy deletion. Beside them, for path
// quality, the optimal-cost search: octile estimate, stop when the goal is
// closed. All run the same seeded queries on the same generated grids
// (roads with dear stretches and blocked cells, at the size of a level and
// larger). Prints the time ratio to the same-rule search (above 1: the
// level's search is slower) and, side by side, the mean and worst path cost
// of the three and the share of queries whose costs differ from the
// optimal ones.
#include "bench/bench_support.h"
#include "game/level/path_grid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>
#include <vector>

namespace {

using game::CellPath;
using game::GridCell;
using game::PathGrid;
using kyr::f32;
using kyr::s32;
using kyr::u32;
using kyr::u8;

// Builds three seeded road grids, runs the same 200 queries through the game's grid and through
// the flat-array search, and compares times and path costs. Everything hangs on caseFor, which
// makes each terrain, its queries and a filled PathGrid on first use and then hands out the same
// objects to the benchmarks and to printCosts. FlatAStar reads the terrain directly, while the
// game's grid holds its own costs set from it. A fixed seed per grid keeps runs comparable, so any
// change to the order of random draws changes the terrain and the queries.
constexpr u8 kBlocked = 255;
constexpr u32 kQueries = 200;

// Deterministic generator behind the terrain and the queries. A state of zero would stay zero
// through every shift and xor, so a zero seed is replaced by 1.
class Xorshift {
public:
    explicit Xorshift(u32 seed) : x_(seed ? seed : 1) {}
    u32 next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    // Gives 0 to n - 1. The remainder needs n above zero, which callers must ensure.
    s32 below(s32 n) { return static_cast<s32>(next() % static_cast<u32>(n)); }

private:
    u32 x_;
};

// A grid of blocked ground crossed by straight and diagonal roads, some
// stretches of them dear (cost 5 to 40) and a few road cells blocked.
struct Terrain {
    s32 width = 0;
    s32 height = 0;
    std::vector<u8> cost;  // row-major
    std::vector<GridCell> roadCells;

    // Does no bounds check, so callers test x and y first. With a width of 39, cell (2, 1) is
    // entry 41.
    u8 at(s32 x, s32 y) const { return cost[static_cast<size_t>(y * width + x)]; }
};

Terrain makeTerrain(s32 width, s32 height, u32 seed) {
    Terrain t;
    t.width = width;
    t.height = height;
    t.cost.assign(static_cast<size_t>(width * height), kBlocked);
    Xorshift rng(seed);
    // The number of roads grows with the sides, not the area: 39 x 24 gives 63 / 6 = 10 roads, 128
    // x 128 gives 42 and 512 x 512 gives 170.
    const s32 roads = std::max(6, (width + height) / 6);
    for (s32 r = 0; r < roads; ++r) {
        s32 x = rng.below(width);
        s32 y = rng.below(height);
        // For a width of 39 this is 19 plus 0 to 38, so 19 to 57 steps. A road that leaves the
        // grid ends early.
        const s32 length = width / 2 + rng.below(width);
        s32 dx = rng.below(3) - 1;
        s32 dy = rng.below(3) - 1;
        // A direction of (0, 0) would keep painting one cell, so it is turned into a real step
        // here and again at each bend.
        if (dx == 0 && dy == 0) dx = 1;
        for (s32 i = 0; i < length; ++i) {
            if (x < 0 || y < 0 || x >= width || y >= height) break;
            t.cost[static_cast<size_t>(y * width + x)] = 0;
            if (rng.below(12) == 0) {  // a bend
                dx = rng.below(3) - 1;
                dy = rng.below(3) - 1;
                if (dx == 0 && dy == 0) dy = 1;
            }
            x += dx;
            y += dy;
        }
    }
    for (size_t i = 0; i < t.cost.size(); ++i) {
        // Only road cells are rolled for, so blocked ground takes no random draw. Rolls 0 to 5
        // make a cell dear (6 percent), 6 and 7 block it (2 percent), and the rest stay at cost 0.
        if (t.cost[i] != 0) continue;
        const s32 roll = rng.below(100);
        if (roll < 6) t.cost[i] = static_cast<u8>(5 + rng.below(36));
        else if (roll < 8) t.cost[i] = kBlocked;
    }
    // Collected after the blocking pass, so that no query starts or ends on a blocked cell.
    for (s32 y = 0; y < height; ++y) {
        for (s32 x = 0; x < width; ++x) {
            if (t.at(x, y) != kBlocked) t.roadCells.push_back(GridCell{x, y});
        }
    }
    return t;
}

struct Query {
    GridCell from;
    GridCell to;
};

std::vector<Query> makeQueries(const Terrain& t, u32 seed) {
    Xorshift rng(seed);
    std::vector<Query> out;
    const s32 n = static_cast<s32>(t.roadCells.size());
    // With fewer than two road cells the list stays empty, which also keeps below() from dividing
    // by zero. Both ends are drawn independently and may be the same cell; FlatAStar answers such
    // a query with -1.
    for (u32 i = 0; i < kQueries && n > 1; ++i) {
        out.push_back(Query{t.roadCells[static_cast<size_t>(rng.below(n))], t.roadCells[static_cast<size_t>(rng.below(n))]});
    }
    return out;
}

// The price of entering a cell: a free cell costs 1 straight and 1.4 diagonally, and a cell of
// cost 5 costs 6 or 8.4. The start cell is never entered, so its cost is not charged.
f32 stepCost(u8 cost, bool diagonal) {
    f32 step = static_cast<f32>(cost) + 1.0f;
    return diagonal ? step * 1.4f : step;
}

// The two rule sets of the textbook search.
enum class Rules { LevelRules, Optimal };

// The textbook search; its state is allocated once and reset by a stamp.
class FlatAStar {
public:
    // Keeps a reference to the terrain, which must outlive the search. Stamps start at 0 and the
    // first query runs as generation 1, so no cell looks visited at first.
    FlatAStar(const Terrain& t, Rules rules)
        : t_(t), rules_(rules), g_(t.cost.size(), 0.0f), stamp_(t.cost.size(), 0), closed_(t.cost.size(), 0) {}

    // The cost of the path found, or -1 without one.
    f32 find(const GridCell& from, const GridCell& to) {
        if (from == to) return -1.0f;
        if (t_.at(from.x, from.y) == kBlocked || t_.at(to.x, to.y) == kBlocked) return -1.0f;
        // A new generation makes all stamps and closed marks of the last query stale at once, with
        // no clearing of the arrays. The heap has to be emptied separately, because a search that
        // returned early leaves entries in it.
        ++generation_;
        open_ = {};
        const s32 w = t_.width;
        const s32 start = from.y * w + from.x;
        const s32 goal = to.y * w + to.x;
        touch(start);
        g_[static_cast<size_t>(start)] = 0.0f;
        open_.push(Entry{estimate(from.x, from.y, to), start});
        while (!open_.empty()) {
            const Entry top = open_.top();
            open_.pop();
            const size_t at = static_cast<size_t>(top.index);
            // A cell is pushed again whenever its cost improves, so older entries for it remain in
            // the heap. The cheapest comes out first and closes the cell; the others are dropped
            // here.
            if (closed_[at] == generation_) continue;
            closed_[at] = generation_;
            // With the octile estimate no later entry can lower the cost of a closed cell, so the
            // goal's cost is final only once it is popped, not when it is first opened.
            if (rules_ == Rules::Optimal && top.index == goal) return g_[at];
            const s32 x = top.index % w;
            const s32 y = top.index / w;
            for (s32 b = y - 1; b <= y + 1; ++b) {
                for (s32 a = x - 1; a <= x + 1; ++a) {
                    if (a < 0 || b < 0 || a >= w || b >= t_.height || (a == x && b == y)) continue;
                    const u8 c = t_.at(a, b);
                    if (c == kBlocked) continue;
                    const s32 n = b * w + a;
                    const size_t ni = static_cast<size_t>(n);
                    if (closed_[ni] == generation_) continue;
                    // Diagonal when both coordinates change. The two cells beside a diagonal step
                    // are not looked at, so a path may pass between blocked corners.
                    const f32 g = g_[at] + stepCost(c, a != x && b != y);
                    // The stamp must be tested first: without a current stamp, g_ still holds a
                    // cost from an earlier query and must not be compared.
                    if (stamp_[ni] != generation_ || g < g_[ni]) {
                        touch(n);
                        g_[ni] = g;
                        open_.push(Entry{g + estimate(a, b, to), n});
                    }
                }
            }
            // Tested after the whole neighbour loop, so the cost returned is the one through the
            // first expanded cell that touches the goal, even if a cheaper way in exists. The
            // start cannot trigger it, since equal ends returned earlier.
            if (rules_ == Rules::LevelRules && stamp_[static_cast<size_t>(goal)] == generation_) {
                return g_[static_cast<size_t>(goal)];
            }
        }
        return -1.0f;
    }

private:
    struct Entry {
        f32 f;
        s32 index;
        // Reversed on purpose: std::priority_queue puts the largest element on top, so the smaller
        // f has to compare as the greater entry.
        bool operator<(const Entry& other) const { return f > other.f; }
    };

    f32 estimate(s32 x, s32 y, const GridCell& to) const {
        const f32 dx = static_cast<f32>(std::abs(x - to.x));
        const f32 dy = static_cast<f32>(std::abs(y - to.y));
        // For an offset of 3 and 2 the Manhattan distance is 5, while the cheapest path costs two
        // diagonals and one straight step, 3.8. It can therefore overestimate, and the path found
        // may not be the cheapest. The octile form below gives 5 - 0.6 * 2 = 3.8.
        if (rules_ == Rules::LevelRules) return static_cast<f32>(std::abs(x - to.x) + std::abs(y - to.y));
        return dx + dy - 0.6f * std::min(dx, dy);
    }
    void touch(s32 index) { stamp_[static_cast<size_t>(index)] = generation_; }

    const Terrain& t_;
    Rules rules_;
    std::vector<f32> g_;
    std::vector<u32> stamp_;
    std::vector<u32> closed_;
    u32 generation_ = 0;
    std::priority_queue<Entry> open_;
};

struct Case {
    Terrain terrain;
    std::vector<Query> queries;
    PathGrid grid;
};

// Builds all three cases on the first call and never frees them. Each lives on the heap, so
// references to it and to its terrain stay valid for the whole run. The index must be 0 to 2, in
// the order of the sizes table.
Case& caseFor(s32 index) {
    static std::vector<Case*> cases;
    if (cases.empty()) {
        const s32 sizes[3][2] = {{39, 24}, {128, 128}, {512, 512}};
        for (u32 i = 0; i < 3; ++i) {
            Case* c = new Case();
            c->terrain = makeTerrain(sizes[i][0], sizes[i][1], 1234u + i);
            c->queries = makeQueries(c->terrain, 99u + i);
            (void)c->grid.init(c->terrain.width, c->terrain.height);
            for (s32 y = 0; y < c->terrain.height; ++y) {
                for (s32 x = 0; x < c->terrain.width; ++x) c->grid.setCost(x, y, c->terrain.at(x, y));
            }
            cases.push_back(c);
        }
    }
    return *cases[static_cast<size_t>(index)];
}

// Walks from the last element to the first and charges the cell stepped into, so the last element
// counts as the start and pays nothing. Three free cells joined by a straight and a diagonal step
// cost 1 + 1.4 = 2.4.
f32 pathCost(const Terrain& t, const CellPath& path) {
    f32 total = 0.0f;
    for (u32 i = path.size() - 1; i > 0; --i) {
        const GridCell& a = path[i];
        const GridCell& b = path[i - 1];
        total += stepCost(t.at(b.x, b.y), a.x != b.x && a.y != b.y);
    }
    return total;
}

// One iteration answers the whole query list, so the time is per list and not per path. The path
// object is reused between queries.
void levelSearch(benchmark::State& state) {
    Case& c = caseFor(static_cast<s32>(state.range(0)));
    CellPath path;
    for (auto _ : state) {
        u32 found = 0;
        for (const Query& q : c.queries) found += c.grid.FindPath(q.from.x, q.from.y, q.to.x, q.to.y, path, false) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}

void textbookSearch(benchmark::State& state, Rules rules) {
    Case& c = caseFor(static_cast<s32>(state.range(0)));
    // Made outside the timed loop, so allocating the per-cell arrays is not measured.
    FlatAStar search(c.terrain, rules);
    for (auto _ : state) {
        f32 sum = 0.0f;
        for (const Query& q : c.queries) sum += search.find(q.from, q.to);
        benchmark::DoNotOptimize(sum);
    }
}
void sameRuleSearch(benchmark::State& state) { textbookSearch(state, Rules::LevelRules); }
void optimalSearch(benchmark::State& state) { textbookSearch(state, Rules::Optimal); }

// The argument is the index given to caseFor. The words level, textbook and optimal in these names
// are the ones main passes when it asks for ratios.
BENCHMARK(levelSearch)->Name("find_path/level")->Arg(0)->Arg(1)->Arg(2)->Repetitions(5);
BENCHMARK(sameRuleSearch)->Name("find_path/textbook")->Arg(0)->Arg(1)->Arg(2)->Repetitions(5);
BENCHMARK(optimalSearch)->Name("find_path/optimal")->Arg(0)->Arg(1)->Arg(2)->Repetitions(5);

void printCosts() {
    const char* names[3] = {"39 x 24", "128 x 128", "512 x 512"};
    std::printf("\npath costs (level search | same-rule textbook | optimal), %u seeded queries per grid;\n"
                "differ: queries whose found path or cost is not the optimal one:\n", kQueries);
    std::printf("  %-10s %6s %9s %9s %9s %9s %9s %9s %8s %8s\n", "grid", "paths", "mean lvl", "mean A*", "mean opt",
                "worst lvl", "worst A*", "worst opt", "lvl diff", "A* diff");
    for (s32 i = 0; i < 3; ++i) {
        Case& c = caseFor(i);
        FlatAStar same(c.terrain, Rules::LevelRules), optimal(c.terrain, Rules::Optimal);
        CellPath path;
        double sums[3] = {0, 0, 0};
        f32 worst[3] = {0, 0, 0};
        u32 all = 0, differLevel = 0, differSame = 0;
        for (const Query& q : c.queries) {
            const bool found = c.grid.FindPath(q.from.x, q.from.y, q.to.x, q.to.y, path, false);
            const f32 costs[3] = {found ? pathCost(c.terrain, path) : -1.0f, same.find(q.from, q.to),
                                  optimal.find(q.from, q.to)};
            // A query differs when just one of the two searches found a path, or when the costs
            // are more than 0.001 apart, which leaves room for float rounding. This is counted
            // before the skip below, so queries without a path count too.
            if ((costs[0] >= 0) != (costs[2] >= 0) || std::fabs(costs[0] - costs[2]) > 1e-3f) ++differLevel;
            if ((costs[1] >= 0) != (costs[2] >= 0) || std::fabs(costs[1] - costs[2]) > 1e-3f) ++differSame;
            // Means and worst costs cover only queries that all three searches solved, so that the
            // columns compare the same set.
            if (costs[0] < 0 || costs[1] < 0 || costs[2] < 0) continue;
            ++all;
            for (u32 k = 0; k < 3; ++k) {
                sums[k] += costs[k];
                worst[k] = std::max(worst[k], costs[k]);
            }
        }
        // Avoids dividing by zero when no query was solved. The shares further on divide by all
        // queries instead: 4 differing out of 200 print as 2.0%.
        const double n = all ? all : 1;
        const double queries = c.queries.empty() ? 1.0 : static_cast<double>(c.queries.size());
        std::printf("  %-10s %6u %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %7.1f%% %7.1f%%\n", names[i], all, sums[0] / n,
                    sums[1] / n, sums[2] / n, worst[0], worst[1], worst[2], 100.0 * differLevel / queries,
                    100.0 * differSame / queries);
    }
}

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::fixMallocThresholds();
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nlevel / same-rule textbook time ratio, goal at most 1.0 (0: 39 x 24, 1: 128 x 128, 2: 512 x 512):\n");
    reporter.printPairedRatios("level", "textbook", true, 28, 2);
    std::printf("\nlevel / optimal-cost search time ratio (for reference; the optimal search searches more):\n");
    reporter.printPairedRatios("level", "optimal", true, 28, 2);
    printCosts();
    benchmark::Shutdown();
    return 0;
}
