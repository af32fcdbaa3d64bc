// Polygon nodes: point containment, vertex thinning, the vertex text both
// ways, the outline and marker drawing, hits through the world transform,
// properties and clones.
#include "engine/nodes/polygon_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::makeDrawingNode;

// The points go through setVertices(), the same entry the engine uses, so state derived from the
// vertices, such as the bounding rect, follows from them. The engine array is filled by hand from
// the initializer list.
RefHandle<PolygonNode> polygonOf(std::initializer_list<vector2d> points) {
    auto polygon = makeDrawingNode<PolygonNode>();
    array<vector2d> list;
    for (const vector2d& p : points) list.push_back(p);
    polygon->setVertices(list);
    return polygon;
}

// Only x and y are kept, so comparisons ignore depth and colour; the text test checks those two
// separately. Floats are compared exactly, which works because thinning removes vertices without
// moving the rest.
std::vector<vector2d> pointsOf(const PolygonNode& polygon) {
    std::vector<vector2d> points;
    for (const QuadVertex& v : polygon.getVertices()) points.emplace_back(v.pos.X, v.pos.Y);
    return points;
}

TEST(PolygonNodeTest, PointsInsideByTheEvenOddRule) {
    auto square = polygonOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto notch = polygonOf({{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}});
    auto line = polygonOf({{0, 0}, {10, 10}});
    struct InsideCase {
        const PolygonNode* polygon;
        vector2d point;
        bool inside;
    };
    // Edges are half open: on the square, x = 0 counts as inside and x = 10 as outside, so two
    // polygons sharing an edge don't both claim a point on it. In the notched shape the row y = 8
    // is inside only for x from 0 to 2 and from 8 to 10, which is why (1,8) hits and (5,8) misses.
    // Two points enclose nothing, even for a point on their line.
    const InsideCase cases[] = {
        {square.get(), {5, 5}, true},    {square.get(), {10, 5}, false}, {square.get(), {0, 5}, true},
        {square.get(), {11, 5}, false},  {square.get(), {5, -1}, false}, {notch.get(), {5, 8}, false},
        {notch.get(), {5, 3}, true},     {notch.get(), {1, 8}, true},    {line.get(), {5, 5}, false},
    };
    for (const InsideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.X << "," << c.point.Y);
        EXPECT_EQ(c.polygon->isPointInside(c.point), c.inside);
    }
    EXPECT_EQ(square->getBoundingRect(), rect(0, 0, 10, 10));
    EXPECT_EQ(makeDrawingNode<PolygonNode>()->getBoundingRect(), rect(0, 0, 0, 0));

    // Hits test the same rule in local space.
    square->setPosition({100, 100, 0});
    // With scale 2 and offset 100 the square covers 100 to 120 in the world. (110,110) maps back
    // to (5,5), while (121,110) maps to (10.5,5), just past the right edge.
    square->setScale({2, 2, 1});
    // hitSelf() doesn't consult this flag, as the hit below still succeeds; visibility, by
    // contrast, does switch it off.
    square->setCanBeHit(false);
    square->updateIfDirty();
    EXPECT_TRUE(square->hitSelf({110, 110}));
    EXPECT_FALSE(square->hitSelf({121, 110}));
    square->setVisible(false);
    EXPECT_FALSE(square->hitSelf({110, 110}));
}

TEST(PolygonNodeTest, OptimizingDropsNearlyCollinearVerticesButKeepsThree) {
    struct OptimizeCase {
        const char* name;
        std::vector<vector2d> points;
        f32 tolerance;
        std::vector<vector2d> result;
    };
    // After a removal the new neighbours are judged again, so the run at x = 2, 4 and 6 disappears
    // completely. The four-point line shows the order: index 1 goes first, then the floor of three
    // stops the pass and (2,0) survives although it is collinear too. The same floor protects the
    // triangle, whose middle point is only 0.1 off the line.
    const OptimizeCase cases[] = {
        {"extra vertex on an edge", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, 1,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"triangle stays", {{0, 0}, {5, 0.1f}, {10, 0}}, 1, {{0, 0}, {5, 0.1f}, {10, 0}}},
        {"a run of collinear vertices", {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {10, 0}, {10, 10}, {0, 10}}, 1,
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"vertex 0 is tested last", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 1,
         {{10, 0}, {10, 10}, {0, 10}, {0, 0}}},
        {"never below three", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1, {{0, 0}, {2, 0}, {3, 0}}},
        {"tolerance 0 keeps everything", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}, 0,
         {{0, 0}, {5, 0}, {10, 0}, {10, 10}}},
    };
    for (const OptimizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto polygon = makeDrawingNode<PolygonNode>();
        array<vector2d> list;
        for (const vector2d& p : c.points) list.push_back(p);
        polygon->setVertices(list);
        polygon->optimizePolygon(c.tolerance);
        EXPECT_EQ(pointsOf(*polygon), c.result);
    }

    // Through the table: the action runs with the current tolerance and
    // reads back false.
    auto polygon = polygonOf({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    polygon->setProperty("OptimizationTolerance", CPropertyDataFloat::create(0.5f));
    // Writing false is a no-op, and changing the tolerance alone doesn't thin either, so all five
    // vertices remain until true is written.
    polygon->setProperty("OptimizePolygon", CPropertyDataBool::create(false));
    EXPECT_EQ(polygon->getVertices().size(), 5u);
    polygon->setProperty("OptimizePolygon", CPropertyDataBool::create(true));
    EXPECT_EQ(polygon->getVertices().size(), 4u);
    const PropertyTable& table = polygon->getPropertyTable();
    const RefHandle<CPropertyData> action = table[table.indexOf("OptimizePolygon")].getter(*polygon);
    EXPECT_FALSE(static_cast<CPropertyDataBool*>(action.get())->get());
    // An integer property isn't converted to float here: the tolerance becomes 0, neither 3 nor
    // the earlier 0.5.
    polygon->setProperty("OptimizationTolerance", CPropertyDataInt::create(3));
    EXPECT_EQ(polygon->getOptimizationTolerance(), 0.0f);
}

TEST(PolygonNodeTest, VerticesTextReadsAnySeparatorAndWritesRoundedPairs) {
    struct TextCase {
        const char* text;
        std::vector<vector2d> points;
        const char* written;
    };
    // Reading keeps fractions and only writing rounds, so saving text loses precision. Halves
    // round upwards: -1.5 becomes -1 and 2.5 becomes 3. An odd count of numbers leaves the last
    // point with y = 0, as in "1 2,3".
    const TextCase cases[] = {
        {"10;20,30.6;40", {{10, 20}, {30.6f, 40}}, "10;20,31;40"},
        {"-1.5;2.5", {{-1.5f, 2.5f}}, "-1;3"},
        {"1 2,3", {{1, 2}, {3, 0}}, "1;2,3;0"},
        {"", {}, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        auto polygon = makeDrawingNode<PolygonNode>();
        auto set = makeRef<PropertySet>();
        set->add("Vertices", CPropertyDataString::create(stringc(c.text)));
        polygon->readProperties(*set);
        EXPECT_EQ(pointsOf(*polygon), c.points);
        EXPECT_EQ(std::string(polygon->verticesText().c_str()), c.written);
        for (const QuadVertex& v : polygon->getVertices()) {
            EXPECT_EQ(v.pos.Z, 0.0f);
            EXPECT_EQ(v.colour, polygon->getOutlineColor());
        }
    }
}

TEST(PolygonNodeTest, DrawsTheOutlineTheSelectedEdgeAndTheMarkers) {
    auto driver = makeRef<test::RecordingDriver>();
    auto parent = makeDrawingNode<BaseNode>();
    // The tint sits on the parent, so the outline colour checked below proves that render()
    // applies the inherited tint.
    parent->setTintColor(color(0x80FF8000u));
    auto polygon = makeDrawingNode<PolygonNode>(parent.get());
    array<vector2d> points;
    points.push_back({0, 0});
    points.push_back({10, 0});
    points.push_back({10, 10});
    polygon->setVertices(points);
    polygon->setPosition({5, 6, 0});
    array<RenderItem> items;
    parent->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);

    // Not visible in game: nothing drawn.
    polygon->render(driver.get());
    EXPECT_TRUE(driver->draws().empty());

    polygon->setVisibleInGame(true);
    // A closed triangle has three edges, so 2 is the last valid index and 3, used further down, is
    // the first invalid one.
    polygon->setSelectedEdge(2);
    polygon->render(driver.get());
    // The selected edge goes out through drawLine, which the recorder lists among its calls and
    // not its draws, so the outline is the only draw.
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& loop = driver->draws()[0];
    EXPECT_EQ(loop.primitiveType, PrimitiveType::LineLoop);
    EXPECT_EQ(loop.primitiveCount, 3u);
    ASSERT_EQ(loop.vertices.size(), 3u);
    EXPECT_EQ(loop.vertices[1].pos.X, 10.0f);  // local coordinates
    EXPECT_EQ(loop.vertices[0].colour, color(0xFFFFFFFFu).modulate(color(0x80FF8000u)));
    EXPECT_EQ(loop.material.materialType, kMaterialTransVertexAlpha);
    EXPECT_EQ(loop.world.M[12], 5.0f);
    // The node's world matrix is set for the outline and then replaced by identity, so later
    // drawing in screen coordinates isn't shifted by the node's position.
    ASSERT_EQ(driver->transforms().size(), 2u);
    EXPECT_EQ(driver->transforms()[1].matrix, identityMatrix());
    const std::vector<std::string>& calls = driver->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "apply2DRenderStates"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "drawLine"), calls.end());

    // An edge index past the polygon draws no edge.
    driver->clearRecord();
    polygon->setSelectedEdge(3);
    polygon->render(driver.get());
    EXPECT_EQ(std::find(driver->calls().begin(), driver->calls().end(), "drawLine"), driver->calls().end());

    // Markers: one circle per vertex, in screen space, the selected one red.
    driver->clearRecord();
    polygon->setShowVertices(true);
    polygon->setSelectedVertex(1);
    polygon->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 4u);
    // Draw 0 is the outline, so draw i belongs to vertex i - 1 and the selected vertex 1 is draw
    // 2.
    for (u32 i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const test::RecordedDraw& circle = driver->draws()[i];
        ASSERT_FALSE(circle.vertices.empty());
        EXPECT_EQ(circle.vertices[0].colour, i == 2 ? color(255, 255, 0, 0) : color(255, 0, 255, 0));
        // The middle of the horizontal extent gives the centre without depending on the circle's
        // radius or segment count.
        f32 minX = circle.vertices[0].pos.X, maxX = minX;
        for (const DriverVertex& v : circle.vertices) {
            minX = std::min(minX, v.pos.X);
            maxX = std::max(maxX, v.pos.X);
        }
        // Markers carry the node's offset in their vertices, unlike the outline: vertex 0 lands at
        // x = 5, the other two at 15.
        const f32 centre = (i == 1 ? 0.0f : 10.0f) + 5.0f;
        EXPECT_NEAR((minX + maxX) / 2, centre, 0.5f);
    }
}

TEST(PolygonNodeTest, PropertiesRoundTripAndClonesAreIndependent) {
    auto source = polygonOf({{0, 0}, {10, 0}, {10, 10}});
    auto plain = makeDrawingNode<PolygonNode>();
    auto none = makeRef<PropertySet>();
    plain->writeProperties(*none);
    // Properties still at their defaults are left out, so an untouched polygon writes an empty
    // set.
    EXPECT_EQ(none->getCount(), 0u);

    source->setVisibleInGame(true);
    source->setShowVertices(true);
    source->setAutoAdjust(true);
    source->setOptimizationTolerance(2.5f);
    auto set = makeRef<PropertySet>();
    source->writeProperties(*set);
    EXPECT_LT(set->indexOf("VisibleInGame"), set->indexOf("ShowVertices"));
    EXPECT_LT(set->indexOf("ShowVertices"), set->indexOf("AutoAdjust"));
    EXPECT_LT(set->indexOf("AutoAdjust"), set->indexOf("Vertices"));
    // The tolerance is absent even though it was changed to 2.5, so it doesn't survive a save; -1
    // means not found.
    EXPECT_EQ(set->indexOf("OptimizationTolerance"), -1);
    EXPECT_EQ(set->indexOf("OptimizePolygon"), -1);

    auto copy = makeDrawingNode<PolygonNode>();
    copy->readProperties(*set);
    EXPECT_TRUE(copy->isVisibleInGame());
    EXPECT_TRUE(copy->getShowVertices());
    EXPECT_TRUE(copy->getAutoAdjust());
    EXPECT_EQ(pointsOf(*copy), pointsOf(*source));
    EXPECT_EQ(copy->getBoundingRect(), rect(0, 0, 10, 10));

    RefHandle<BaseNode> cloned = source->clone(nullptr);
    // Checked fatally because the static_cast below relies on the type.
    ASSERT_EQ(cloned->typeId(), NodeTypeId::Polygon);
    auto* clone = static_cast<PolygonNode*>(cloned.get());
    array<vector2d> other;
    other.push_back({1, 1});
    // The source is changed after cloning, so any vertex storage shared with the clone would show
    // up in the checks below.
    source->setVertices(other);
    source->setVisibleInGame(false);
    EXPECT_EQ(pointsOf(*clone), (std::vector<vector2d>{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(clone->isVisibleInGame());
    EXPECT_TRUE(clone->getAutoAdjust());
    // At y = 5 the original triangle spans x from 5 to 10, so 9 is inside; the source's single
    // remaining point could contain nothing.
    EXPECT_TRUE(clone->isPointInside({9, 5}));
}

}  // namespace
}  // namespace kyr
