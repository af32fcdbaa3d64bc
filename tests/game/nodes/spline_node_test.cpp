// The spline node: its property table, the "Vertices" text with rounding,
// "RoundingFactor" written only when it differs, the reset loop, copies, and
// what it draws.
#include "game/nodes/spline_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

// Checks the spline node from three sides: its property table, the property sets it writes and
// reads, and the calls it makes on a recording driver. Each test makes its own node here, without
// a scene, so nothing ticks it and a test that draws calls updateIfDirty itself where it needs it.
// Points go in through spline() or the "Vertices" text, and results are read back through the same
// curve, a written set or the driver's record. That record grows with each render, so it is
// cleared before a new count.
RefHandle<GSplineNode> makeSpline() { return makeRef<GSplineNode>(ResourceKey()); }

// Returns a std::string so that the tests compare characters and not pointers.
std::string text(const RefHandle<CPropertyData>& value) { return propertyValueToStringc(value).c_str(); }

TEST(GSplineNodeTest, IdentityAndTable) {
    RefHandle<GSplineNode> node = makeSpline();
    EXPECT_EQ(node->typeId(), GameTypeId::SplineNode);
    EXPECT_TRUE(node->isKindOf(2026));
    EXPECT_TRUE(node->isKindOf(0));
    EXPECT_FALSE(node->isKindOf(6));
    EXPECT_EQ(std::string(node->classNameA().c_str()), "GSplineNode");
    const PropertyTable& table = node->getPropertyTable();
    const u32 base = BaseNode::classPropertyTable().size();
    // The node's own entries follow those of its base class, in this order. The size is asserted
    // because the loop below indexes up to base + 4.
    ASSERT_EQ(table.size(), base + 5);
    const char* names[] = {"VisibleInGame", "ShowVertices", "ResetVertices", "AutoAdjust", "AdjustToVertices"};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(std::string(table[base + i].name.c_str()), names[i]);
}

TEST(GSplineNodeTest, ResetVerticesPutsTheNinePointLoopAndReadsFalse) {
    RefHandle<GSplineNode> node = makeSpline();
    // A point put in beforehand shows that the reset replaces the curve: appending would give ten
    // points, not nine.
    node->spline().addPoint(vector2d(1, 1));
    node->setProperty("ResetVertices", CPropertyDataBool::create(true));
    ASSERT_EQ(node->spline().pointCount(), 9u);
    EXPECT_EQ(node->spline().point(0), vector2d(59, 68));
    EXPECT_EQ(node->spline().point(4), vector2d(57, 0));
    // The last point equals the first, which closes the loop.
    EXPECT_EQ(node->spline().point(8), vector2d(59, 68));
    const s32 index = node->getPropertyTable().indexOf("ResetVertices");
    ASSERT_GE(index, 0);
    // The property works as a command: writing true resets the points, but the getter does not
    // report that true afterwards.
    EXPECT_FALSE(propertyToBool(node->getPropertyTable()[static_cast<u32>(index)].getter(*node), "t", "r"));
    node->setProperty("ResetVertices", CPropertyDataBool::create(false));
    EXPECT_EQ(node->spline().pointCount(), 9u);
    // A value of the wrong type counts as false.
    node->setProperty("VisibleInGame", CPropertyDataInt::create(1));
    EXPECT_FALSE(node->getVisibleInGame());
    // Points are written as x;y and parted by commas. Fifteen characters cover the first two
    // points and the start of the third.
    EXPECT_EQ(std::string(node->verticesText().c_str()).substr(0, 15), "59;68,19;54,0;3");
}

TEST(GSplineNodeTest, VerticesAreSavedToTheNearestIntegerHalvesUp) {
    RefHandle<GSplineNode> node = makeSpline();
    // Halves go up and not away from zero: 10.5 becomes 11 but -0.5 becomes 0. In the next point
    // -0.6 becomes -1 and 2.49 becomes 2.
    node->spline().addPoint(vector2d(10.5f, -0.5f));
    node->spline().addPoint(vector2d(-0.6f, 2.49f));
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    EXPECT_EQ(text(set->get("Vertices")), "11;0,-1;2");
}

TEST(GSplineNodeTest, ReadingVerticesSplitsAtEveryComma) {
    struct Case {
        const char* text;
        u32 count;
        vector2d last;
    };
    // Each comma parts two pieces and an empty piece still counts as a point at 0, 0, so empty
    // text gives one point and a trailing comma adds one. A missing y reads as 0, and the stray
    // letter in "x7" does not stop the 7 from being read.
    const Case cases[] = {{"", 1, {0, 0}}, {"3;4,5;6,", 3, {0, 0}}, {"3;4,5;6", 2, {5, 6}}, {"-2;x7", 1, {-2, 7}},
                          {"8", 1, {8, 0}}};
    for (const Case& c : cases) {
        RefHandle<GSplineNode> node = makeSpline();
        // Reading must replace this point; if it stayed, the counts below would be one too high.
        node->spline().addPoint(vector2d(100, 100));
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        set->add("Vertices", CPropertyDataString::create(stringc(c.text)));
        node->readProperties(*set);
        ASSERT_EQ(node->spline().pointCount(), c.count) << c.text;
        EXPECT_EQ(node->spline().point(static_cast<s32>(c.count) - 1), c.last) << c.text;
    }
}

TEST(GSplineNodeTest, RoundingFactorIsWrittenOnlyWhenItDiffersFromOne) {
    struct Case {
        f32 factor;
        bool written;
    };
    // The second factor differs from 1 by about half a millionth and counts as equal, so the
    // comparison has a tolerance; 1.01 is already outside it.
    for (const Case& c : {Case{1.0f, false}, Case{1.0000005f, false}, Case{1.01f, true}, Case{3.0f, true}}) {
        RefHandle<GSplineNode> node = makeSpline();
        node->setRoundingFactor(c.factor);
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        node->writeProperties(*set);
        EXPECT_EQ(set->indexOf("RoundingFactor") >= 0, c.written) << c.factor;
    }
    RefHandle<GSplineNode> node = makeSpline();
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("RoundingFactor", CPropertyDataFloat::create(4.0f));
    set->add("AutoAdjust", CPropertyDataBool::create(false));
    set->add("ShowVertices", CPropertyDataBool::create(true));
    node->readProperties(*set);
    // The curve holds the inverse of the factor: 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(node->spline().tangentScale(), 0.25f);
    EXPECT_FALSE(node->getAutoAdjust());
    RefHandle<PropertySet> out = makeRef<PropertySet>();
    node->writeProperties(*out);
    EXPECT_GE(out->indexOf("AutoAdjust"), 0);
    EXPECT_GE(out->indexOf("ShowVertices"), 0);
    EXPECT_LT(out->indexOf("VisibleInGame"), 0);
    // A curve without points writes no "Vertices" at all. Empty text would not do instead, since
    // it reads back as one point at 0, 0.
    EXPECT_LT(out->indexOf("Vertices"), 0);
}

TEST(GSplineNodeTest, CloneCopiesTheCurveAndTheFlags) {
    RefHandle<GSplineNode> node = makeSpline();
    node->setVisibleInGame(true);
    node->setRoundingFactor(2.0f);
    node->spline().addPoint(vector2d(0, 0));
    node->spline().addPoint(vector2d(10, 20));
    RefHandle<BaseNode> copy = node->clone(nullptr);
    auto* spline = static_cast<GSplineNode*>(copy.get());
    EXPECT_TRUE(spline->getVisibleInGame());
    EXPECT_FLOAT_EQ(spline->getRoundingFactor(), 2.0f);
    EXPECT_EQ(spline->spline().pointCount(), 2u);
    // The factor of 2 has to reach the copied curve as well as the copied node, as a tangent scale
    // of 1 / 2.
    EXPECT_FLOAT_EQ(spline->spline().tangentScale(), 0.5f);
    // Emptying the original shows that the copy has points of its own.
    node->spline().clear();
    EXPECT_EQ(spline->spline().pointCount(), 2u);
}

s32 count(const std::vector<std::string>& calls, const std::string& what) {
    s32 n = 0;
    // Compares the whole entry, so a call counts only if its record is exactly this text.
    for (const std::string& c : calls) n += c == what ? 1 : 0;
    return n;
}

TEST(GSplineNodeTest, DrawsFifteenLinesPerVertexAndTwoCirclesPerMarker) {
    kyr::test::RecordingDriver driver;
    RefHandle<GSplineNode> node = makeSpline();
    node->setVisibleInGame(true);
    node->render(&driver);
    EXPECT_EQ(count(driver.calls(), "drawLine"), 0);  // no vertices

    node->spline().addPoint(vector2d(5, 5));
    node->setShowVertices(true);
    node->updateIfDirty();
    driver.clearRecord();
    node->render(&driver);
    // A single point has no curve to draw, so just its marker appears.
    EXPECT_EQ(count(driver.calls(), "drawLine"), 0);
    EXPECT_EQ(driver.draws().size(), 2u);  // the two circles of one marker

    node->spline().addPoint(vector2d(50, 5));
    node->spline().addPoint(vector2d(50, 50));
    node->setShowVertices(false);
    driver.clearRecord();
    node->render(&driver);
    // Three vertices at 15 lines each make 45. Counting the two stretches between them instead
    // would give 30.
    EXPECT_EQ(count(driver.calls(), "drawLine"), 45);

    node->setVisibleInGame(false);
    driver.clearRecord();
    node->render(&driver);
    // Hidden means no driver call of any kind, even with three points in the curve.
    EXPECT_TRUE(driver.calls().empty());
}

TEST(GSplineNodeTest, MarkersKeepTheirPixelSizeUnderScale) {
    kyr::test::RecordingDriver driver;
    RefHandle<GSplineNode> node = makeSpline();
    node->setVisibleInGame(true);
    node->setShowVertices(true);
    node->setScale(vector3d(3, 3, 1));
    node->setPosition(vector3d(100, 0, 0));
    node->spline().addPoint(vector2d(10, 0));
    // Brings the node up to date with the scale and position set above before it is drawn.
    node->updateIfDirty();
    node->render(&driver);
    ASSERT_EQ(driver.draws().size(), 2u);
    // The inner circle of radius 3 around (130, 0), drawn without a transform.
    for (const DriverVertex& v : driver.draws()[0].vertices) {
        // The point's x of 10 is scaled by 3 and moved by 100, which gives 130. The radius stays
        // 3, so the squared distance is 9; a scaled radius of 9 would give 81.
        const f32 dx = v.pos.X - 130.0f;
        EXPECT_NEAR(dx * dx + v.pos.Y * v.pos.Y, 9.0f, 0.01f);
    }
    // The circle's corners are already in final coordinates, so a node transform left set would
    // scale and move them a second time.
    EXPECT_EQ(driver.transforms().back().matrix, identityMatrix());
}

}  // namespace
}  // namespace game
