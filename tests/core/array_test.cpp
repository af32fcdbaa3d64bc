// Growth, insertion, sorting and searching of the engine's array.
#include "engine/core/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kyr {
namespace {

// The expected capacities follow from one another: the count after the append plus a step that
// equals the old count below 500 and a quarter of it from there. So 447 gives 448 + 447 = 895, and
// 895 gives 896 + 223 = 1119. The first 6 is 1 plus a minimum step of 5.
TEST(Array, CapacityGrowsInFixedSteps) {
    // Each row: the capacity seen after the append that had to grow the block.
    const std::vector<u32> expected = {6, 13, 27, 55, 111, 223, 447, 895, 1119, 1399};
    array<u32> a;
    EXPECT_EQ(a.allocatedSize(), 0u);
    std::vector<u32> seen;
    u32 last = 0;
    while (seen.size() < expected.size()) {
        a.push_back(a.size());
        // last starts at 0, the capacity of an empty array, so the very first append counts as a
        // change and records 6.
        if (a.allocatedSize() != last) {
            last = a.allocatedSize();
            seen.push_back(last);
        }
    }
    EXPECT_EQ(seen, expected);
    // Every element was set to its own index, so one that got lost or misplaced while the block
    // grew shows up here.
    for (u32 i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i], i);
    }
}

TEST(Array, GrowthStepDependsOnCapacityAndUsedCount) {
    struct Case {
        u32 capacity;  // reallocated to this, then filled
        u32 grownTo;   // capacity after one more insert
    };
    // The rows sit on the edges of the step rule: 4 still takes the minimum step (5 + 5 = 10), 5
    // takes its own count (6 + 5 = 11), 499 is the last to double (500 + 499) and 500 the first to
    // add a quarter (501 + 125).
    const Case cases[] = {{0, 6}, {1, 7}, {4, 10}, {5, 11}, {6, 13}, {499, 999}, {500, 626}, {1000, 1251}};
    for (const Case& c : cases) {
        array<int> a;
        a.reallocate(c.capacity);
        for (u32 i = 0; i < c.capacity; ++i) {
            a.push_back(static_cast<int>(i));
        }
        // The fill must end exactly at capacity without growing, or the insert below would not be
        // the one that reallocates.
        ASSERT_EQ(a.allocatedSize(), c.capacity);
        a.insert(-1, 0);
        EXPECT_EQ(a.allocatedSize(), c.grownTo) << "capacity " << c.capacity;
        EXPECT_EQ(a[0], -1);
        EXPECT_EQ(a.size(), c.capacity + 1);
    }
}

// The argument of insert may live inside the block that insert is about to replace or shift, so
// its value has to survive both.
TEST(Array, InsertingOwnElementKeepsItsValue) {
    // Full (needs to grow) and not full (only shifts), at the front, middle and end.
    for (u32 extra : {0u, 4u}) {
        for (u32 from : {0u, 2u, 5u}) {
            // Position 6 equals the size, which makes the insert an append.
            for (u32 to : {0u, 3u, 6u}) {
                array<std::string> a;
                a.reallocate(6 + extra);
                for (int i = 0; i < 6; ++i) {
                    a.push_back("s" + std::to_string(i));
                }
                // The copy is needed because a[from] may name another element afterwards:
                // inserting at 0 moves the old element 2 to index 3.
                const std::string value = a[from];
                a.insert(a[from], to);
                ASSERT_EQ(a.size(), 7u);
                EXPECT_EQ(a[to], value) << "from " << from << " to " << to << " extra " << extra;
            }
        }
    }
    array<std::string> full;
    for (int i = 0; i < 6; ++i) {
        full.push_back(std::to_string(i));
    }
    // Six appends fill the first block of 6, so this one reads its argument from a block that must
    // grow to 13.
    full.push_back(full[5]);
    EXPECT_EQ(full[6], "5");
    EXPECT_EQ(full.allocatedSize(), 13u);
}

TEST(Array, InsertEraseRemoveKeepOrder) {
    array<int> a;
    for (int v : {1, 2, 3, 4}) {
        a.push_back(v);
    }
    a.insert(9, 2);
    a.insert(8, a.size());
    a.erase(0);
    // remove takes a value, not an index: 2 9 3 4 8 loses its 4 and keeps the 8 at index 4. A
    // value that is not there, such as 42, changes nothing.
    a.remove(4);
    a.remove(42);
    const std::vector<int> got(a.begin(), a.end());
    EXPECT_EQ(got, (std::vector<int>{2, 9, 3, 8}));
}

TEST(Array, SortedFlagFollowsOperations) {
    array<int> a;
    EXPECT_TRUE(a.isSorted());
    a.push_back(1);
    EXPECT_FALSE(a.isSorted()) << "even an append at the end clears it";
    a.push_back(0);
    a.sort();
    EXPECT_TRUE(a.isSorted());
    EXPECT_EQ(a[0], 0);
    a.erase(0);
    EXPECT_TRUE(a.isSorted()) << "erase keeps it";
    // Changes made through element access are not seen by a sorted array.
    a.push_back(5);
    a.sort();
    // Writing through operator[] leaves the flag set, so the next sort does no work and 7 stays in
    // front of 5.
    a[0] = 7;
    a.sort();
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 5);
    a.clear();
    EXPECT_TRUE(a.isSorted());
    EXPECT_EQ(a.pointer(), nullptr);
    EXPECT_EQ(a.allocatedSize(), 0u);
    EXPECT_EQ(a.binarySearch(7), -1);
}

struct Keyed {
    int key;
    int tag;
    // Only key takes part in the order; tag tells equal elements apart after the sort.
    bool operator<(const Keyed& o) const { return key < o.key; }
};

// A heap sort is not stable. With two equal keys the first element is the heap's root and is
// swapped to the end, which gives tags 1, 0.
TEST(Array, HeapSortLeavesEqualKeysInItsOwnOrder) {
    // The order of equal keys is part of the behaviour: later data depends on it.
    struct Case {
        std::vector<std::pair<int, int>> input;     // key, tag
        std::vector<std::pair<int, int>> expected;  // after sort
    };
    const Case cases[] = {
        {{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 0}}},
        {{{2, 0}, {1, 1}, {2, 2}, {1, 3}, {2, 4}, {1, 5}},
         {{1, 5}, {1, 1}, {1, 3}, {2, 2}, {2, 4}, {2, 0}}},
        {{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}},
        {{{3, 0}, {1, 1}, {2, 2}}, {{1, 1}, {2, 2}, {3, 0}}},
        {{{5, 0}, {5, 1}, {5, 2}, {4, 3}, {4, 4}, {6, 5}, {5, 6}},
         {{4, 4}, {4, 3}, {5, 0}, {5, 1}, {5, 2}, {5, 6}, {6, 5}}},
    };
    for (const Case& c : cases) {
        array<Keyed> a;
        for (auto [k, t] : c.input) {
            a.push_back({k, t});
        }
        a.sort();
        std::vector<std::pair<int, int>> got;
        for (const Keyed& e : a) {
            got.emplace_back(e.key, e.tag);
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(Array, SortAndSearchAgreeWithLinearScan) {
    u32 x = 12345;
    for (u32 n : {1u, 2u, 3u, 17u, 64u, 301u}) {
        array<u32> a;
        std::vector<u32> ref;
        for (u32 i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            a.push_back((x >> 16) % 50);
            ref.push_back(a[i]);
        }
        a.sort();
        for (u32 i = 1; i < n; ++i) {
            ASSERT_LE(a[i - 1], a[i]);
        }
        // Stored values lie in 0 to 49, so 50 and 51 are certain misses above the largest element.
        for (u32 v = 0; v < 52; ++v) {
            const bool present = std::find(ref.begin(), ref.end(), v) != ref.end();
            const s32 at = a.binarySearch(v);
            if (present) {
                ASSERT_GE(at, 0) << v;
                // With up to 301 elements and 50 values there are many duplicates, so the test
                // accepts the index of any equal element.
                EXPECT_EQ(a[static_cast<u32>(at)], v);
            } else {
                EXPECT_EQ(at, -1) << v;
            }
        }
    }
    array<int> b;
    b.push_back(4);
    EXPECT_EQ(b.binarySearch(4, 0, -1), -1) << "an empty range finds nothing";
}

TEST(Array, CopiesAreIndependentAndReallocateTruncates) {
    array<std::string> a;
    for (int i = 0; i < 8; ++i) {
        a.push_back(std::to_string(i));
    }
    array<std::string> b(a);
    EXPECT_EQ(b.allocatedSize(), a.allocatedSize());
    EXPECT_EQ(b.isSorted(), a.isSorted());
    b[0] = "changed";
    EXPECT_EQ(a[0], "0");
    // Self-assignment must not release the block before copying from it.
    b = b;
    EXPECT_EQ(b.size(), 8u);
    EXPECT_EQ(b[0], "changed");
    array<std::string> empty;
    b = empty;
    EXPECT_EQ(b.size(), 0u);
    EXPECT_FALSE(b.isOwned());
    EXPECT_EQ(b.pointer(), nullptr);
    a.reallocate(3);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.allocatedSize(), 3u);
    EXPECT_EQ(a[2], "2");
    // Truncation left the array full at 3, so this append grows it to 4 + 5 = 9.
    a.push_back("x");
    EXPECT_EQ(a.allocatedSize(), 9u);
}

}  // namespace
}  // namespace kyr
