// Scalar helpers for comparisons and clamping. Their tie and NaN behaviour is
// fixed (which operand wins), because results feed layout and animation.
#pragma once

#include "engine/core/types.h"

#include <cmath>

namespace kyr {

inline f32 absf(const f32& value) { return std::fabs(value); }

// b when b > a, else a (a NaN b loses, a NaN a wins).
inline f32 maxf(const f32& a, const f32& b) { return b > a ? b : a; }

// b when b <= a, else a.
inline f32 minf(const f32& a, const f32& b) { return b <= a ? b : a; }

// high wins when low > high.
inline f32 clampf(const f32& value, const f32& low, const f32& high) {
    return minf(maxf(value, low), high);
}

inline s32 minInt(const s32& a, const s32& b) { return a < b ? a : b; }

// |value| <= tolerance; false when either is NaN.
inline bool isZero(const f32& value, const f32& tolerance) { return absf(value) <= tolerance; }

}  // namespace kyr
