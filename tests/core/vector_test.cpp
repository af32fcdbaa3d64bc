// Vectors and the scalar helpers: normalisation, tolerant comparison and the
// reading of vectors from text.
#include "engine/core/scalar.h"
#include "engine/core/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyr {
namespace {

TEST(Vector2d, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    struct Case {
        vector2d in;
        vector2d expected;
    } cases[] = {
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
        {{3.0f, 4.0f}, {0.6f, 0.8f}},
        {{0.0f, -2.0f}, {0.0f, -1.0f}},
        // The squared length underflows to exactly 0: unchanged, no NaN.
        {{1e-30f, 0.0f}, {1e-30f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.X << ", " << c.in.Y);
        // The table rows are read through a const reference, and normalize() changes its object,
        // so it works on a copy.
        vector2d v = c.in;
        v.normalize();
        EXPECT_EQ(v, c.expected);
    }
}

TEST(Vector2d, EqualsToleranceIsInclusive) {
    // The two-argument-free call below uses the default tolerance, which these rows place at 1e-6
    // or above but under 2e-6, for either component and either sign.
    struct Case {
        vector2d a;
        vector2d b;
        bool expected;
    } cases[] = {
        {{0.0f, 0.0f}, {1e-6f, 0.0f}, true},
        {{0.0f, 0.0f}, {0.0f, -1e-6f}, true},
        {{0.0f, 0.0f}, {2e-6f, 0.0f}, false},
        {{0.0f, 0.0f}, {0.0f, 2e-6f}, false},
        {{5.0f, 5.0f}, {5.0f, 5.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.X << ", " << c.b.Y);
        EXPECT_EQ(c.a.equals(c.b), c.expected);
    }
}

TEST(Vector3d, EqualsUsesTheGivenToleranceInclusively) {
    const vector3d base(1.0f, 2.0f, 3.0f);
    // The differences are exactly 0.5 in each component, and all the numbers are exact in binary,
    // so the boundary is met without rounding.
    EXPECT_TRUE(base.equals({1.5f, 1.5f, 3.5f}, 0.5f));
    EXPECT_FALSE(base.equals({1.0f, 2.0f, 3.75f}, 0.5f));
    EXPECT_FALSE(base.equals({1.0f, 2.0f, 3.0f + 1e-3f}, 0.0f));
    EXPECT_TRUE(vector3dZero().equals({0.0f, 0.0f, 0.0f}, 0.0f));
    // Compares addresses: each call must return the same object, not a fresh zero vector.
    EXPECT_EQ(&vector3dZero(), &vector3dZero());
}

TEST(VectorText, ReadsNumbersPastAnySeparator) {
    // Components without a number stay 0. A '-' with no digit right after it is passed over, so "-
    // 4" gives 4 as its first number, whereas parseIntList would report a 0 for that sign.
    struct Case {
        const char* text;
        vector3d expected;
    } cases[] = {
        {"10 -2.5", {10.0f, -2.5f, 0.0f}},
        {"1,2", {1.0f, 2.0f, 0.0f}},
        {"(1; 2; 3)", {1.0f, 2.0f, 3.0f}},
        {"1e2 x 3 4", {100.0f, 3.0f, 4.0f}},
        {".5", {5.0f, 0.0f, 0.0f}},  // '.' cannot start a number
        {"- 4", {0.0f, 4.0f, 0.0f}},
        {"", {0.0f, 0.0f, 0.0f}},
        {"none", {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const stringc narrow(c.text);
        const stringw wide(c.text);
        EXPECT_EQ(vector3d::fromStringc(narrow), c.expected);
        EXPECT_EQ(vector3d::fromStringw(wide), c.expected);
        // The 2D readers see the same text and must stop after two numbers: "(1; 2; 3)" gives (1,
        // 2).
        const vector2d flat(c.expected.X, c.expected.Y);
        EXPECT_EQ(vector2d::fromStringc(narrow), flat);
        EXPECT_EQ(vector2d::fromStringw(wide), flat);
    }
}

TEST(Scalar, TiesAndNaNFollowTheOperandOrder) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    EXPECT_EQ(maxf(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(minf(1.0f, 2.0f), 1.0f);
    // maxf keeps a unless b is greater; minf takes b when b <= a.
    EXPECT_TRUE(std::isnan(maxf(nan, 1.0f)));
    // Comparisons with NaN are false, so both helpers fall back to a, whether a is the number or
    // the NaN.
    EXPECT_EQ(maxf(1.0f, nan), 1.0f);
    EXPECT_EQ(minf(1.0f, nan), 1.0f);
    EXPECT_TRUE(std::isnan(minf(nan, 1.0f)));
    // The two zeros compare equal, so only the sign bit tells which operand came back: minf takes
    // b, the negative zero, and maxf keeps a.
    EXPECT_TRUE(std::signbit(minf(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(maxf(0.0f, -0.0f)));

    // The last row fixes the order of the two limits: 0.5 is raised to 2 and then cut to 1.
    // Applying high first would end at 2.
    struct Clamp {
        f32 value, low, high, expected;
    } clamps[] = {
        {5.0f, 0.0f, 1.0f, 1.0f},
        {-5.0f, 0.0f, 1.0f, 0.0f},
        {0.5f, 0.0f, 1.0f, 0.5f},
        {0.5f, 2.0f, 1.0f, 1.0f},  // low > high: high wins
    };
    for (const Clamp& c : clamps) {
        EXPECT_EQ(clampf(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << ".." << c.high;
    }
    EXPECT_EQ(minInt(-3, 2), -3);
    EXPECT_EQ(absf(-2.5f), 2.5f);
    // The tolerance is inclusive and applies to the magnitude. A NaN in either argument makes the
    // comparison false, so it never counts as zero.
    EXPECT_TRUE(isZero(1e-7f, 1e-6f));
    EXPECT_TRUE(isZero(-1e-6f, 1e-6f));
    EXPECT_FALSE(isZero(2e-6f, 1e-6f));
    EXPECT_FALSE(isZero(nan, 1.0f));
    EXPECT_FALSE(isZero(0.0f, nan));
}

}  // namespace
}  // namespace kyr
