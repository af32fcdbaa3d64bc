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

// floor(value + 0.5) as an integer: halves round up, also below zero
// (-2.5 gives -2). Values beyond the s32 range saturate; NaN gives 0.
inline s32 roundToNearest(f32 value) {
    const f64 rounded = std::floor(static_cast<f64>(value) + 0.5);
    if (!(rounded == rounded)) return 0;
    if (rounded >= 2147483647.0) return 2147483647;
    if (rounded <= -2147483648.0) return -2147483647 - 1;
    return static_cast<s32>(rounded);
}

}  // namespace kyr
