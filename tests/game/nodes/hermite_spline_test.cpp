// The Hermite spline: tangents, evaluation at the ends and between points,
// tension limits, arc length and even resampling, and refused inputs.
#include "game/nodes/hermite_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace game {
namespace {

// Checks a 2D spline through its public calls, mostly on shapes whose results can be worked out by
// hand. Each test builds its own spline, usually through a helper that appends points in the given
// order, so no state passes between tests. Setting the tension marks a spline dirty, and a later
// evaluation refreshes the tangents and clears the mark. Values with rounding are compared within
// a tolerance; end points and refused inputs are compared exactly.
HermiteSpline make(std::initializer_list<vector2d> points) {
    HermiteSpline s;
    for (const vector2d& p : points) s.addPoint(p);
    return s;
}

void expectPoint(const vector2d& actual, f32 x, f32 y, f32 tolerance = 1e-5f) {
    EXPECT_NEAR(actual.X, x, tolerance);
    EXPECT_NEAR(actual.Y, y, tolerance);
}

TEST(HermiteSplineTest, StraightThreePointsGiveTheTangentsAndQuarterPointOfTheExample) {
    HermiteSpline s = make({{0, 0}, {10, 0}, {20, 0}});
    s.setTension(1.0f);
    // With two segments, 0.25 is the middle of the first. The Hermite weights there are 0.125, 0.5
    // and -0.125 for the first tangent, the second point and the second tangent: 0.625 + 5 - 1.25
    // = 4.375. This call comes before the tangents are read because it also brings them up to
    // date.
    expectPoint(s.pointAt(0.25f), 4.375f, 0.0f);
    ASSERT_EQ(s.tangents().size(), 3u);
    expectPoint(s.tangents()[0], 5, 0);
    expectPoint(s.tangents()[1], 10, 0);
    expectPoint(s.tangents()[2], 5, 0);
    EXPECT_FALSE(s.isClosed());
    EXPECT_FALSE(s.isDirty());
}

TEST(HermiteSplineTest, EqualEndPointsCloseTheCurveAndShareTheEndTangent) {
    HermiteSpline s = make({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    s.computeTangents();
    EXPECT_TRUE(s.isClosed());
    // The neighbours of the shared point are (10, 0) after it and (10, 10) before it; half their
    // difference is (0, -5). An open curve would use just one neighbour at each end.
    expectPoint(s.tangents()[0], 0, -5);
    expectPoint(s.tangents()[3], 0, -5);
}

TEST(HermiteSplineTest, TensionIsClampedToOneAndTen) {
    struct Case {
        f32 tension;
        f32 scale;
    };
    // The scale is one over the clamped tension, so 20 gives the same 0.1 as 10. NaN fails every
    // ordered comparison, so it needs a defined result of its own, here 1.
    const Case cases[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {2.0f, 0.5f}, {10.0f, 0.1f}, {20.0f, 0.1f},
                          {std::numeric_limits<f32>::quiet_NaN(), 1.0f}};
    for (const Case& c : cases) {
        HermiteSpline s;
        s.setTension(c.tension);
        EXPECT_FLOAT_EQ(s.tangentScale(), c.scale) << c.tension;
        EXPECT_TRUE(s.isDirty());
    }
}

TEST(HermiteSplineTest, EndsAndRefusedParameters) {
    HermiteSpline s = make({{1, 2}, {10, 0}, {20, 7}});
    // Parameters this close to an end must return the stored point itself, hence the exact
    // comparison.
    EXPECT_EQ(s.pointAt(0.9999995f), vector2d(20, 7));
    EXPECT_EQ(s.pointAt(-1.0f), vector2d(1, 2));
    EXPECT_EQ(s.pointAt(0.0000005f), vector2d(1, 2));
    EXPECT_EQ(s.pointAt(std::numeric_limits<f32>::quiet_NaN()), vector2d(0, 0));
    EXPECT_EQ(s.segmentPoint(-1, 0.5f), vector2d(0, 0));
    // Three points make segments 0 and 1, so index 2 is already out of range.
    EXPECT_EQ(s.segmentPoint(2, 0.5f), vector2d(0, 0));
    EXPECT_EQ(s.segmentPoint(0, std::numeric_limits<f32>::quiet_NaN()), vector2d(0, 0));
    EXPECT_EQ(s.segmentPoint(1, 1.0f), vector2d(20, 7));
    EXPECT_EQ(s.point(3), vector2d(0, 0));
    EXPECT_EQ(s.point(-1), vector2d(0, 0));
    EXPECT_EQ(s.point(1), vector2d(10, 0));
}

TEST(HermiteSplineTest, DerivativeUsesTheSegmentRule) {
    HermiteSpline s = make({{0, 0}, {10, 0}, {20, 0}});
    expectPoint(s.derivativeAt(0.0f), 5, 0);   // m[0]
    expectPoint(s.derivativeAt(1.0f), 5, 0);   // m[2] at t = 1
    expectPoint(s.derivativeAt(0.5f), 10, 0);  // segment 1 at t = 0
}

TEST(HermiteSplineTest, OnePointGivesZerosAndResamplesNothing) {
    HermiteSpline s = make({{3, 4}});
    EXPECT_EQ(s.pointAt(0.5f), vector2d(0, 0));
    EXPECT_EQ(s.derivativeAt(0.5f), vector2d(0, 0));
    s.resampleEvenly(10.0f);
    ASSERT_EQ(s.pointCount(), 1u);
    EXPECT_EQ(s.point(0), vector2d(3, 4));
}

TEST(HermiteSplineTest, StraightHundredResampledByThirtyGivesFourPointsShortOfTheEnd) {
    HermiteSpline s = make({{0, 0}, {100, 0}});
    // Points fall at 0, 30, 60 and 90; the remaining 10 is shorter than a step, and the end point
    // is not added.
    s.resampleEvenly(30.0f);
    ASSERT_EQ(s.pointCount(), 4u);
    expectPoint(s.point(0), 0, 0);
    EXPECT_NEAR(s.point(1).X, 30.0f, 1.5f);  // the first table step is coarse
    EXPECT_NEAR(s.point(2).X, 60.0f, 1.5f);
    EXPECT_NEAR(s.point(3).X, 90.0f, 1.5f);
    for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(s.point(static_cast<s32>(i)).Y, 0.0f, 1e-4f);
}

TEST(HermiteSplineTest, ArcTableGrowsInLengthAndParameterAndEndsAtOne) {
    HermiteSpline s = make({{0, 0}, {50, 40}, {100, 0}, {150, 60}});
    s.buildArcLengthTable(5.0f);
    const array<vector2d>& table = s.arcTable();
    ASSERT_GT(table.size(), 10u);
    EXPECT_EQ(table[0], vector2d(0, 0));
    for (u32 i = 1; i < table.size(); ++i) {
        // X holds the length so far and Y the curve parameter. Strict growth keeps neighbouring
        // entries distinct in both.
        EXPECT_GT(table[i].X, table[i - 1].X);
        EXPECT_GT(table[i].Y, table[i - 1].Y);
    }
    EXPECT_EQ(table[table.size() - 1].Y, 1.0f);
}

TEST(HermiteSplineTest, SpacingNotAboveZeroResamplesNothing) {
    // NaN is neither above nor below zero, so a plain test for "zero or less" would let it
    // through.
    for (f32 spacing : {0.0f, -1.0f, std::numeric_limits<f32>::quiet_NaN()}) {
        HermiteSpline s = make({{0, 0}, {100, 0}, {100, 50}});
        s.resampleEvenly(spacing);
        EXPECT_EQ(s.pointCount(), 3u) << spacing;
    }
}

TEST(HermiteSplineTest, TinySpacingStaysBounded) {
    HermiteSpline s = make({{0, 0}, {1000, 0}});
    // Unbounded, this would ask for about 1000 / 1e-6, a billion points. The limits allow one
    // entry beyond each constant.
    s.resampleEvenly(1e-6f);
    EXPECT_LE(s.pointCount(), HermiteSpline::kMaxResampledPoints + 1);
    s.buildArcLengthTable(1e-7f);
    EXPECT_LE(s.arcTable().size(), HermiteSpline::kMaxArcTableEntries + 1);
}

TEST(HermiteSplineTest, CopiesAreIndependentValues) {
    HermiteSpline a = make({{0, 0}, {10, 0}});
    HermiteSpline b = a;
    b.addPoint(vector2d(20, 0));
    EXPECT_EQ(a.pointCount(), 2u);
    EXPECT_EQ(b.pointCount(), 3u);
    a.clear();
    EXPECT_EQ(a.pointCount(), 0u);
    EXPECT_EQ(b.pointCount(), 3u);
}

}  // namespace
}  // namespace game
