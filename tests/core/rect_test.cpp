// Rectangle overlap: strict comparisons, so touching rectangles stay apart.
#include "engine/core/rect.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// Arguments run left, top, right, bottom with y growing downwards. Two rectangles overlap only
// where both axes do.
TEST(Rect, IntersectsOnlyWithPositiveOverlap) {
    const rect base(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case {
        const char* what;
        rect other;
        bool expected;
    } cases[] = {
        {"itself", base, true},
        {"overlapping corner", {5.0f, 5.0f, 15.0f, 15.0f}, true},
        {"contained", {2.0f, 2.0f, 3.0f, 3.0f}, true},
        {"containing", {-1.0f, -1.0f, 11.0f, 11.0f}, true},
        {"sharing the right edge", {10.0f, 0.0f, 20.0f, 10.0f}, false},
        {"sharing the bottom edge", {0.0f, 10.0f, 10.0f, 20.0f}, false},
        {"sharing the left edge", {-10.0f, 0.0f, 0.0f, 10.0f}, false},
        {"sharing the top edge", {0.0f, -10.0f, 10.0f, 0.0f}, false},
        {"apart", {20.0f, 20.0f, 30.0f, 30.0f}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base.intersects(c.other), c.expected) << c.what;
        // Swapping caller and argument must give the same answer, so an edge case that passes one
        // way round cannot fail the other.
        EXPECT_EQ(c.other.intersects(base), c.expected) << c.what << " (reversed)";
    }
    // Top and bottom are both 0, so the strict test 0 < 0 fails and a rectangle without height
    // does not even meet itself.
    const rect flat(0.0f, 0.0f, 10.0f, 0.0f);
    EXPECT_FALSE(flat.intersects(flat));
}

}  // namespace
}  // namespace kyr
