// The easing curves against an independent evaluation of each formula: the
// arithmetic runs in double precision and every intermediate result is rounded
// to 32 bits, which is what the curves' single-precision steps amount to.
#include "engine/core/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace kyr {
namespace {

// A double that is rounded to float after every operation.
struct R {
    // Holds only values that a float can represent exactly, because the constructor is the one way
    // in and it rounds.
    double v;
    // Being implicit, it lets the tests pass f32 times and ranges straight to a reference curve,
    // and lets the operators round simply by returning an R.
    R(double x) : v(static_cast<double>(static_cast<float>(x))) {}  // NOLINT: implicit on purpose
};
// For the four basic operations, working in double and rounding once gives the same result as the
// float operation itself, since a double has more than twice the bits needed. That is what makes a
// bit-exact comparison possible.
R operator+(R a, R b) { return R(a.v + b.v); }
R operator-(R a, R b) { return R(a.v - b.v); }
R operator*(R a, R b) { return R(a.v * b.v); }
R operator/(R a, R b) { return R(a.v / b.v); }
R operator-(R a) { return R(-a.v); }
bool operator<(R a, R b) { return a.v < b.v; }
// Exact on purpose: the endpoint tests of the curves must hit 0 and 1 only, not values near them.
bool operator==(R a, R b) { return a.v == b.v; }
R rsin(R x) { return R(std::sin(x.v)); }
R rcos(R x) { return R(std::cos(x.v)); }
R rsqrt(R x) { return R(std::sqrt(x.v)); }
R rpow2(R x) { return R(std::pow(2.0, x.v)); }

// Constants as the curves write them: rounded to float once.
const R kHalfPi = 1.5707964, kPi = 3.1415927, kTwoPi = 6.2831855;

R bounce(R x, R c) {
    const R k = 7.5625;
    if (x < R(1.0) / R(2.75)) return c * (k * x * x);
    if (x < R(2.0) / R(2.75)) {
        R w = x - R(1.5) / R(2.75);
        return c * (k * w * w + R(0.75));
    }
    if (x < R(2.5) / R(2.75)) {
        R w = x - R(2.25) / R(2.75);
        return c * (k * w * w + R(0.9375));
    }
    // At x = 1 the last arc gives 0.015625 + 0.984375 = 1, so the curve ends on the full c.
    R w = x - R(2.625) / R(2.75);
    return c * (k * w * w + R(0.984375));
}

using Reference = std::function<R(R t, R b, R c)>;

// One entry per curve, in table order.
const std::vector<Reference>& references() {
    // The position in this list is the curve's index, so entries must not be reordered. It runs in
    // groups of three (in, out, in-out) after the linear curve.
    static const std::vector<Reference> table = {
        [](R t, R b, R c) { return c * t + b; },
        [](R t, R b, R c) { return c * t * t + b; },
        [](R t, R b, R c) { return -c * t * (t - R(2)) + b; },
        [](R t, R b, R c) {
            // The in-out curves double t so that each half runs over one unit. At t = 0.5, u is 1
            // and the second half applies: (0 * -2 - 1) times -c / 2 gives c / 2, the same value
            // the first half approaches.
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * u * u + b;
            return -c / R(2) * ((u - R(1)) * (u - R(3)) - R(1)) + b;
        },
        [](R t, R b, R c) { return c * t * t * t + b; },
        [](R t, R b, R c) {
            // Shifting t to run from -1 to 0 makes the power vanish at the end, which leaves c +
            // b.
            R v = t - R(1);
            return c * (v * v * v + R(1)) + b;
        },
        [](R t, R b, R c) {
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * u * u * u + b;
            R v = u - R(2);
            return c / R(2) * (v * v * v + R(2)) + b;
        },
        [](R t, R b, R c) { return c * t * t * t * t + b; },
        [](R t, R b, R c) {
            R v = t - R(1);
            // An even power loses the sign of v, so unlike the cubic the whole term is negated: at
            // t = 0 it is -c * (1 - 1) = 0.
            return -c * (v * v * v * v - R(1)) + b;
        },
        [](R t, R b, R c) {
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * u * u * u * u + b;
            R v = u - R(2);
            return -c / R(2) * (v * v * v * v - R(2)) + b;
        },
        [](R t, R b, R c) { return c * t * t * t * t * t + b; },
        [](R t, R b, R c) {
            R v = t - R(1);
            return c * (v * v * v * v * v + R(1)) + b;
        },
        [](R t, R b, R c) {
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * u * u * u * u * u + b;
            R v = u - R(2);
            return c / R(2) * (v * v * v * v * v + R(2)) + b;
        },
        [](R t, R b, R c) { return t == R(0) ? b : c * rpow2(R(10) * (t - R(1))) + b; },
        [](R t, R b, R c) { return t == R(1) ? b + c : c * (R(1) - rpow2(R(-10) * t)) + b; },
        [](R t, R b, R c) {
            // Without this test the curve would start at c / 2 * 2^-10 above b, and without the
            // next one it would stop as far short of b + c.
            if (t == R(0)) return b;
            if (t == R(1)) return b + c;
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * rpow2(R(10) * (u - R(1))) + b;
            return c / R(2) * (R(2) - rpow2(R(-10) * (u - R(1)))) + b;
        },
        [](R t, R b, R c) { return c - c * rcos(t * kHalfPi) + b; },
        [](R t, R b, R c) { return c * rsin(t * kHalfPi) + b; },
        [](R t, R b, R c) { return -c / R(2) * (rcos(kPi * t) - R(1)) + b; },
        [](R t, R b, R c) { return -c * (rsqrt(R(1) - t * t) - R(1)) + b; },
        [](R t, R b, R c) { return c * rsqrt(R(1) - (t - R(1)) * (t - R(1))) + b; },
        [](R t, R b, R c) {
            R u = t * R(2);
            if (u < R(1)) return -c / R(2) * (rsqrt(R(1) - u * u) - R(1)) + b;
            R v = u - R(2);
            return c / R(2) * (rsqrt(R(1) - v * v) + R(1)) + b;
        },
        [](R t, R b, R c) {
            if (t == R(0)) return b;
            if (t == R(1)) return b + c;
            R v = t - R(1);
            // The shift of 0.075 is a quarter of the period 0.3. As v nears 0 the sine therefore
            // nears -1, and the leading minus turns that into the full c.
            return -(c * rpow2(R(10) * v) * rsin((v - R(0.075)) * kTwoPi / R(0.3))) + b;
        },
        [](R t, R b, R c) {
            if (t == R(0)) return b;
            if (t == R(1)) return b + c;
            return c * rpow2(R(-10) * t) * rsin((t - R(0.075)) * kTwoPi / R(0.3)) + c + b;
        },
        [](R t, R b, R c) {
            if (t == R(0)) return b;
            if (t == R(1)) return b + c;
            R u = t * R(2);
            R v = u - R(1);
            // Both halves share this wave. Its shift is again a quarter of the period, 0.45 / 4 =
            // 0.1125.
            R wave = rsin((v - R(0.1125)) * kTwoPi / R(0.45));
            if (u < R(1)) return R(-0.5) * (c * rpow2(R(10) * v) * wave) + b;
            return R(0.5) * c * rpow2(R(-10) * v) * wave + c + b;
        },
        [](R t, R b, R c) { return c - bounce(R(1) - t, c) + b; },
        [](R t, R b, R c) { return bounce(t, c) + b; },
        [](R t, R b, R c) {
            R u = t * R(2);
            // The first half is the bounce run backwards and upside down at half height; the
            // second half adds the other 0.5 * c, so both meet at c / 2.
            if (u < R(1)) return R(0.5) * (c - bounce(R(1) - u, c)) + b;
            return R(0.5) * bounce(u - R(1), c) + R(0.5) * c + b;
        },
        [](R t, R b, R c) { return c * t * t * (R(2.70158) * t - R(1.70158)) + b; },
        [](R t, R b, R c) {
            R v = t - R(1);
            // 2.70158 is 1.70158 + 1, so at v = -1 the bracket gives -1 and the trailing 1 cancels
            // it: the curve starts at b.
            return c * (v * v * (R(2.70158) * v + R(1.70158)) + R(1)) + b;
        },
        [](R t, R b, R c) {
            R u = t * R(2);
            if (u < R(1)) return c / R(2) * (u * u * (R(3.5949094) * u - R(2.5949094))) + b;
            R v = u - R(2);
            return c / R(2) * (v * v * (R(3.5949094) * v + R(2.5949094)) + R(2)) + b;
        },
    };
    return table;
}

// Comparing bits also tells 0 from -0, which == treats as equal. memcpy reads them without
// breaking the aliasing rules.
u32 bitsOf(f32 x) {
    u32 u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

TEST(Easing, EveryCurveMatchesItsFormulaRoundedStepByStep) {
    // An assertion, because the loop below indexes the reference table without a bounds check.
    ASSERT_EQ(references().size(), kEasingCurveCount);
    // The times include both endpoints, the seam of the in-out curves at 0.5 and points on all
    // four bounce arcs: 0.3, 0.6, 0.9 and 0.99, for example.
    const f32 times[] = {0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.6f, 0.75f, 0.9f, 0.99f, 1.0f};
    struct Range {
        f32 start, delta;
    };
    // The second range runs downwards, and the nonzero starts make the final addition round as
    // well.
    const Range ranges[] = {{0.0f, 1.0f}, {10.0f, -4.0f}, {-3.5f, 250.0f}};
    for (u32 i = 0; i < kEasingCurveCount; ++i) {
        EasingFunction f = easingFunction(i);
        ASSERT_NE(f, nullptr) << "curve " << i;
        for (const Range& r : ranges) {
            for (f32 t : times) {
                f32 expected = static_cast<f32>(references()[i](t, r.start, r.delta).v);
                f32 actual = f(t, r.start, r.delta);
                // Bit-exact: a swapped operand order or a constant rounded
                // differently shows up here.
                EXPECT_EQ(bitsOf(actual), bitsOf(expected))
                    << "curve " << i << " t=" << t << " start=" << r.start << " delta=" << r.delta
                    << ": got " << actual << ", formula gives " << expected;
                EXPECT_EQ(evaluateEasing(i, t, r.start, r.delta), actual);
            }
        }
    }
}

TEST(Easing, EveryCurveStartsAtStartAndEndsAtStartPlusDelta) {
    const f32 b = 2.0f, c = 3.0f;
    for (u32 i = 0; i < kEasingCurveCount; ++i) {
        EasingFunction f = easingFunction(i);
        EXPECT_NEAR(f(0.0f, b, c), b, 1e-6f) << "curve " << i;
        EXPECT_NEAR(f(1.0f, b, c), b + c, 1e-6f) << "curve " << i;
    }
    // The exponential and elastic curves never reach their ends by formula;
    // their endpoint tests make them exact.
    for (u32 i : {13u, 14u, 15u, 22u, 23u, 24u}) {
        EasingFunction f = easingFunction(i);
        EXPECT_EQ(f(0.0f, b, c), b) << "curve " << i;
        EXPECT_EQ(f(1.0f, b, c), b + c) << "curve " << i;
    }
}

// These values were stated as plain numbers, so they also catch a mistake that a curve and its
// reference formula have in common. With start 0 and delta 1 the result is the curve's own
// fraction; a tolerance of 0 demands equality.
TEST(Easing, KnownShapesOfTheCurves) {
    struct Case {
        u32 index;
        f32 t;
        f32 expected;
        f32 tolerance;
    };
    const Case cases[] = {
        {EASE_LINEAR, 0.5f, 0.5f, 0.0f},
        {EASE_QUAD_IN_OUT, 0.5f, 0.5f, 1e-7f},
        {EASE_CUBIC_IN, 0.5f, 0.125f, 0.0f},
        {EASE_QUINT_OUT, 0.5f, 0.96875f, 1e-7f},
        {EASE_EXPO_IN, 0.5f, 0.03125f, 1e-7f},
        {EASE_SINE_OUT, 0.5f, 0.70710677f, 1e-7f},
        {EASE_CIRC_IN, 0.5f, 0.13397460f, 1e-6f},
        // Back in dips below the start: 0.25 * (1.35079 - 1.70158).
        {EASE_BACK_IN, 0.5f, -0.0876975f, 1e-6f},
        // Bounce out at 0.5 sits on the second arc.
        {EASE_BOUNCE_OUT, 0.5f, 0.765625f, 1e-6f},
        {EASE_BOUNCE_OUT, 0.2f, 0.3025f, 1e-6f},
        {EASE_ELASTIC_IN_OUT, 0.25f, 0.01197f, 1e-5f},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(evaluateEasing(k.index, k.t, 0.0f, 1.0f), k.expected, k.tolerance)
            << "curve " << k.index << " at t=" << k.t;
    }
}

TEST(Easing, IndexOutsideTheTableHasNoCurveAndHoldsTheStart) {
    // 31 is the first index past the table, and -1 becomes the largest u32, so one upper bound
    // check covers negative indices too.
    for (u32 index : {31u, 32u, 1000u, static_cast<u32>(-1)}) {
        EXPECT_EQ(easingFunction(index), nullptr) << index;
        EXPECT_EQ(evaluateEasing(index, 0.5f, 7.0f, 3.0f), 7.0f) << index;
    }
}

}  // namespace
}  // namespace kyr
