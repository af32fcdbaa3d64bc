// Number conversions the game's node classes share: truncation and snapping
// that stay defined for any value a scene file or a layout can produce, and
// the reduction of an angle into one turn.
#pragma once

#include "engine/core/types.h"

#include <cmath>

namespace game {

using namespace ::kyr;

// The value truncated toward zero; beyond the s32 range it saturates and
// NaN gives 0, where a plain cast would be undefined.
[[nodiscard]] inline s32 truncToInt(f64 value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<s32>(value);
}

// floor(v + 0.5): the pixel a laid-out coordinate lands on.
[[nodiscard]] inline f32 snap(f32 value) { return std::floor(value + 0.5f); }

// The angle moved into [0, turn]: the same as subtracting a turn while it is
// above one and adding one while it is below 0, in one step, so that no
// value can keep a loop going. NaN and endless values give 0.
[[nodiscard]] inline f32 reduceAngle(f32 angle, f32 turn) {
    if (!std::isfinite(angle)) return 0.0f;
    if (angle >= 0.0f && angle <= turn) return angle;
    f32 reduced = std::fmod(angle, turn);
    if (reduced < 0.0f) reduced += turn;
    // A whole multiple of a turn above it lands on 0 here, where the loop
    // stops at the turn itself.
    if (reduced == 0.0f && angle > 0.0f) reduced = turn;
    return reduced;
}

}  // namespace game
