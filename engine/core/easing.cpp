// The easing curves. Every step is a 32-bit float operation in a fixed
// order, so that animations land on the same values on every machine (the
// build forbids contraction into fused multiply-adds). Transcendental
// functions are taken from the maths library and rounded back to 32 bits.
#include "engine/core/easing.h"

#include <cmath>

namespace kyr {
namespace {

// The angle products are formed in 32 bits with these rounded values, before sin32 or cos32 widens
// the result.
constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;

// Elastic in and out: period 0.3 with a quarter-period phase shift; in-out
// stretches the period by 1.5.
constexpr f32 kElasticPeriod = 0.3f;
// A quarter of the period (0.3 / 4), which puts the sine at -1 when its time argument is 0; 0.45 /
// 4 = 0.1125 does the same for in-out.
constexpr f32 kElasticShift = 0.075f;
constexpr f32 kElasticInOutPeriod = 0.45f;
constexpr f32 kElasticInOutShift = 0.1125f;

// Back: overshoot 1.70158 (written as s + 1 and s); in-out scales it by 1.525.
constexpr f32 kBackS1 = 2.70158f;
constexpr f32 kBackS = 1.70158f;
constexpr f32 kBackInOutS1 = 3.5949094f;
constexpr f32 kBackInOutS = 2.5949094f;

// This is 2.75 squared, so the first bounce arc reaches exactly the full height at x = 1 / 2.75.
constexpr f32 kBounceK = 7.5625f;

// The helpers compute in double and round once, on return, so the curves themselves see only
// 32-bit values.
f32 pow2(f32 x) { return static_cast<f32>(std::pow(2.0, static_cast<f64>(x))); }
f32 sin32(f32 x) { return static_cast<f32>(std::sin(static_cast<f64>(x))); }
f32 cos32(f32 x) { return static_cast<f32>(std::cos(static_cast<f64>(x))); }
f32 sqrt32(f32 x) { return static_cast<f32>(std::sqrt(static_cast<f64>(x))); }

f32 linear(f32 t, f32 b, f32 c) { return c * t + b; }

// Products are evaluated from the left, c * t first; regrouping them can change the last bit of
// the result.
f32 quadIn(f32 t, f32 b, f32 c) { return c * t * t + b; }
f32 quadOut(f32 t, f32 b, f32 c) { return -c * t * (t - 2.0f) + b; }
// The two halves meet at b + c / 2. With b = 0, c = 1, t = 0.75: u = 1.5, w = 0.5, w * (w - 2) - 1
// = -1.75, and the result is 0.875.
f32 quadInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * u * u + b;
    f32 w = u - 1.0f;
    return -c / 2.0f * (w * (w - 2.0f) - 1.0f) + b;
}

f32 cubicIn(f32 t, f32 b, f32 c) { return c * t * t * t + b; }
f32 cubicOut(f32 t, f32 b, f32 c) {
    // v runs from -1 to 0; an odd power keeps the sign, so v cubed + 1 climbs from 0 to 1.
    f32 v = t - 1.0f;
    return c * (v * v * v + 1.0f) + b;
}
f32 cubicInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * u * u * u + b;
    f32 v = u - 2.0f;
    return c / 2.0f * (v * v * v + 2.0f) + b;
}

f32 quartIn(f32 t, f32 b, f32 c) { return c * t * t * t * t + b; }
f32 quartOut(f32 t, f32 b, f32 c) {
    f32 v = t - 1.0f;
    // An even power loses the sign of v, so the bracket runs from 0 to -1 and needs the negated c,
    // unlike the cubic and quintic forms.
    return -c * (v * v * v * v - 1.0f) + b;
}
f32 quartInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * u * u * u * u + b;
    f32 v = u - 2.0f;
    return -c / 2.0f * (v * v * v * v - 2.0f) + b;
}

f32 quintIn(f32 t, f32 b, f32 c) { return c * t * t * t * t * t + b; }
f32 quintOut(f32 t, f32 b, f32 c) {
    f32 v = t - 1.0f;
    return c * (v * v * v * v * v + 1.0f) + b;
}
f32 quintInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * u * u * u * u * u + b;
    f32 v = u - 2.0f;
    return c / 2.0f * (v * v * v * v * v + 2.0f) + b;
}

// The exponential curves never reach their ends by formula, so the ends are
// answered exactly.
f32 expoIn(f32 t, f32 b, f32 c) {
    // By formula the start would be b + c / 1024, since pow2(-10) is 1 / 1024.
    if (t == 0.0f) return b;
    return c * pow2(10.0f * (t - 1.0f)) + b;
}
f32 expoOut(f32 t, f32 b, f32 c) {
    // By formula the end would fall short of b + c by c / 1024.
    if (t == 1.0f) return b + c;
    return c * (1.0f - pow2(-10.0f * t)) + b;
}
f32 expoInOut(f32 t, f32 b, f32 c) {
    if (t == 0.0f) return b;
    if (t == 1.0f) return b + c;
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * pow2(10.0f * (u - 1.0f)) + b;
    return c / 2.0f * (2.0f - pow2(-10.0f * (u - 1.0f))) + b;
}

f32 sineIn(f32 t, f32 b, f32 c) { return c - c * cos32(t * kHalfPi) + b; }
f32 sineOut(f32 t, f32 b, f32 c) { return c * sin32(t * kHalfPi) + b; }
f32 sineInOut(f32 t, f32 b, f32 c) { return -c / 2.0f * (cos32(kPi * t) - 1.0f) + b; }

// The root needs t * t <= 1; a t above 1 gives NaN.
f32 circIn(f32 t, f32 b, f32 c) { return -c * (sqrt32(1.0f - t * t) - 1.0f) + b; }
f32 circOut(f32 t, f32 b, f32 c) {
    f32 v = t - 1.0f;
    return c * sqrt32(1.0f - v * v) + b;
}
f32 circInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return -c / 2.0f * (sqrt32(1.0f - u * u) - 1.0f) + b;
    f32 v = u - 2.0f;
    return c / 2.0f * (sqrt32(1.0f - v * v) + 1.0f) + b;
}

f32 elasticIn(f32 t, f32 b, f32 c) {
    // By formula t = 0 would give about b - c / 2048: the envelope is 1 / 1024 and the sine 0.5.
    if (t == 0.0f) return b;
    if (t == 1.0f) return b + c;
    f32 v = t - 1.0f;
    return -(c * pow2(10.0f * v) * sin32((v - kElasticShift) * kTwoPi / kElasticPeriod)) + b;
}
f32 elasticOut(f32 t, f32 b, f32 c) {
    if (t == 0.0f) return b;
    if (t == 1.0f) return b + c;
    return c * pow2(-10.0f * t) * sin32((t - kElasticShift) * kTwoPi / kElasticPeriod) + c + b;
}
f32 elasticInOut(f32 t, f32 b, f32 c) {
    if (t == 0.0f) return b;
    if (t == 1.0f) return b + c;
    f32 u = t * 2.0f;
    f32 v = u - 1.0f;
    f32 wave = sin32((v - kElasticInOutShift) * kTwoPi / kElasticInOutPeriod);
    // At v = 0 the wave is -1, so both branches give b + c / 2 and the halves join.
    if (u < 1.0f) return -0.5f * (c * pow2(10.0f * v) * wave) + b;
    return c * pow2(-10.0f * v) * wave * 0.5f + c + b;
}

// The bounce-out shape from 0 to c: four parabolic arcs, each higher than the
// last, meeting the line y = c at the ends of the divisions of 2.75.
f32 bounceShape(f32 x, f32 c) {
    // Each later arc is centred on its own w = 0 and lifted by its constant. At x = 2 / 2.75 the
    // third arc has w = -0.25 / 2.75, so it gives 0.0625 + 0.9375 = 1.
    if (x < 1.0f / 2.75f) return c * (kBounceK * x * x);
    if (x < 2.0f / 2.75f) {
        f32 w = x - 1.5f / 2.75f;
        return c * (kBounceK * w * w + 0.75f);
    }
    if (x < 2.5f / 2.75f) {
        f32 w = x - 2.25f / 2.75f;
        return c * (kBounceK * w * w + 0.9375f);
    }
    f32 w = x - 2.625f / 2.75f;
    return c * (kBounceK * w * w + 0.984375f);
}

// Bounce-out run backwards in time and subtracted from c, so the small bounces come first.
f32 bounceIn(f32 t, f32 b, f32 c) { return c - bounceShape(1.0f - t, c) + b; }
f32 bounceOut(f32 t, f32 b, f32 c) { return bounceShape(t, c) + b; }
f32 bounceInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return 0.5f * (c - bounceShape(1.0f - u, c)) + b;
    return 0.5f * bounceShape(u - 1.0f, c) + 0.5f * c + b;
}

// The bracket is negative until t is about 0.63, so the value first moves away from the target: t
// = 0.5 gives about b - 0.088 * c.
f32 backIn(f32 t, f32 b, f32 c) { return c * t * t * (kBackS1 * t - kBackS) + b; }
f32 backOut(f32 t, f32 b, f32 c) {
    f32 v = t - 1.0f;
    return c * (v * v * (kBackS1 * v + kBackS) + 1.0f) + b;
}
f32 backInOut(f32 t, f32 b, f32 c) {
    f32 u = t * 2.0f;
    if (u < 1.0f) return c / 2.0f * (u * u * (kBackInOutS1 * u - kBackInOutS)) + b;
    f32 v = u - 2.0f;
    return c / 2.0f * (v * v * (kBackInOutS1 * v + kBackInOutS) + 2.0f) + b;
}

// Indexed directly by EasingCurve, so the order must match that enum. A missing entry would still
// compile and leave a null at the end of the table.
constexpr EasingFunction kEasingTable[kEasingCurveCount] = {
    linear,
    quadIn, quadOut, quadInOut,
    cubicIn, cubicOut, cubicInOut,
    quartIn, quartOut, quartInOut,
    quintIn, quintOut, quintInOut,
    expoIn, expoOut, expoInOut,
    sineIn, sineOut, sineInOut,
    circIn, circOut, circInOut,
    elasticIn, elasticOut, elasticInOut,
    bounceIn, bounceOut, bounceInOut,
    backIn, backOut, backInOut,
};

}  // namespace

EasingFunction easingFunction(u32 index) {
    // The index is unsigned, so this one comparison covers both ends of the range.
    return index < kEasingCurveCount ? kEasingTable[index] : nullptr;
}

f32 evaluateEasing(u32 index, f32 t, f32 start, f32 delta) {
    EasingFunction f = easingFunction(index);
    return f ? f(t, start, delta) : start;
}

}  // namespace kyr
