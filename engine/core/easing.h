// The fixed table of easing curves that eased interpolation and key-frame
// animation move values along. Each curve maps a normalised time to a value
// between a start and start + delta, in single precision.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// (t, start, delta) -> value; t runs from 0 to 1.
using EasingFunction = f32 (*)(f32 t, f32 start, f32 delta);

// Index 0 is the straight line; then ten families of three curves, always in
// the order in, out, in-out.
enum EasingCurve : u32 {
    EASE_LINEAR = 0,
    EASE_QUAD_IN, EASE_QUAD_OUT, EASE_QUAD_IN_OUT,
    EASE_CUBIC_IN, EASE_CUBIC_OUT, EASE_CUBIC_IN_OUT,
    EASE_QUART_IN, EASE_QUART_OUT, EASE_QUART_IN_OUT,
    EASE_QUINT_IN, EASE_QUINT_OUT, EASE_QUINT_IN_OUT,
    EASE_EXPO_IN, EASE_EXPO_OUT, EASE_EXPO_IN_OUT,
    EASE_SINE_IN, EASE_SINE_OUT, EASE_SINE_IN_OUT,
    EASE_CIRC_IN, EASE_CIRC_OUT, EASE_CIRC_IN_OUT,
    EASE_ELASTIC_IN, EASE_ELASTIC_OUT, EASE_ELASTIC_IN_OUT,
    EASE_BOUNCE_IN, EASE_BOUNCE_OUT, EASE_BOUNCE_IN_OUT,
    EASE_BACK_IN, EASE_BACK_OUT, EASE_BACK_IN_OUT,
};

constexpr u32 kEasingCurveCount = 31;

// The curve at index, or null when there is none (a negative index seen as
// unsigned lands here too).
[[nodiscard]] EasingFunction easingFunction(u32 index);

// The curve at index evaluated at (t, start, delta); start when there is no
// such curve, so that a bad index holds the value still.
[[nodiscard]] f32 evaluateEasing(u32 index, f32 t, f32 start, f32 delta);

}  // namespace kyr
