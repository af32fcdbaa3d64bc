// Axis-aligned rectangles: upper-left corner (x1, y1), lower-right (x2, y2).
#pragma once

#include "engine/core/types.h"

namespace kyr {

class rect {
public:
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
    f32 x2 = 0.0f;
    f32 y2 = 0.0f;

    constexpr rect() = default;
    constexpr rect(f32 left, f32 top, f32 right, f32 bottom)
        : x1(left), y1(top), x2(right), y2(bottom) {}

    bool operator==(const rect& other) const {
        return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
    }

    // Strict overlap: rectangles that only share an edge do not intersect.
    [[nodiscard]] bool intersects(const rect& other) const {
        return other.y1 < y2 && other.y2 > y1 && other.x1 < x2 && other.x2 > x1;
    }
};

}  // namespace kyr
