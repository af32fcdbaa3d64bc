// Integer sizes, points and rectangles of pixel work: image and screen
// sizes, blit positions and rectangles, viewports and scissor rectangles.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// A size in pixels.
struct Dimension2D {
    u32 width = 0;
    u32 height = 0;

    constexpr bool operator==(const Dimension2D&) const = default;
};

// A pixel position, counted from the top left.
struct IntPoint {
    s32 x = 0;
    s32 y = 0;

    constexpr bool operator==(const IntPoint&) const = default;
};

// A pixel rectangle: (x0, y0) is inside, x1 and y1 are exclusive.
struct IntRect {
    s32 x0 = 0;
    s32 y0 = 0;
    s32 x1 = 0;
    s32 y1 = 0;

    constexpr s32 width() const { return x1 - x0; }
    constexpr s32 height() const { return y1 - y0; }
    constexpr bool isEmpty() const { return x0 >= x1 || y0 >= y1; }

    constexpr bool operator==(const IntRect&) const = default;
};

// The overlap of two rectangles (empty when they do not overlap).
constexpr IntRect intersect(const IntRect& a, const IntRect& b) {
    return {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0,
            a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1};
}

}  // namespace kyr
