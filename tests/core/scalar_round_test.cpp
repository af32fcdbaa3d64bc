// Rounding to the nearest integer and reading a transform's scale factors,
// as the game places and sizes its pieces with them.
#include "engine/core/matrix4.h"
#include "engine/core/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyr {
namespace {

TEST(RoundToNearest, HalvesRoundUpOnBothSidesOfZeroAndExtremesSaturate) {
    struct Case {
        f32 value;
        s32 result;
    };
    const Case cases[] = {
        {0.0f, 0},       {0.49f, 0},       {0.5f, 1},        {1.5f, 2},          {2.4999f, 2},
        {-0.5f, 0},      {-1.5f, -1},      {-2.5f, -2},      {-2.51f, -3},       {-0.49f, 0},
        {0.49999997f, 0},  // just below a half: the sum is not rounded up to 1
        {1.0e10f, 2147483647},
        {-1.0e10f, -2147483647 - 1},
        {std::numeric_limits<f32>::infinity(), 2147483647},
        {std::numeric_limits<f32>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(roundToNearest(c.value), c.result) << c.value;
}

TEST(MatrixScale, ColumnLengthsSurviveRotationAndIgnoreTranslation) {
    matrix4 m;
    EXPECT_EQ(m.getScale(), vector3d(1.0f, 1.0f, 1.0f));

    // Scale (2, 3, 4) rotated by 30 degrees in the screen plane, translated.
    const f32 c = std::cos(0.5235988f);
    const f32 s = std::sin(0.5235988f);
    m.M[0] = 2.0f * c;
    m.M[1] = 2.0f * s;
    m.M[4] = -3.0f * s;
    m.M[5] = 3.0f * c;
    m.M[10] = 4.0f;
    m.M[12] = 50.0f;
    m.M[13] = -20.0f;
    m.M[14] = 7.0f;
    const vector3d scale = m.getScale();
    EXPECT_NEAR(scale.X, 2.0f, 1e-5f);
    EXPECT_NEAR(scale.Y, 3.0f, 1e-5f);
    EXPECT_NEAR(scale.Z, 4.0f, 1e-5f);

    // A mirrored axis still has a positive length.
    matrix4 mirrored;
    mirrored.M[0] = -2.0f;
    EXPECT_EQ(mirrored.getScale(), vector3d(2.0f, 1.0f, 1.0f));
}

}  // namespace
}  // namespace kyr
