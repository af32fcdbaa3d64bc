// The level's path queries: the grid rebuilt from the roads and the on-road
// locations, paths between world points with their spacing and exact end
// points, path lengths, the blocking location on the way from the office,
// and the path marks.
#include "tests/game/level/level_rig.h"

#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/base/game_names.h"
#include "game/config/global_config.h"
#include "tests/support/log_capture.h"

#include <limits>
#include <string>

namespace game::test {
namespace {

std::string arrival(const std::string& x, const std::string& y) {
    return node("BaseNode", name("WorkerArrivalPosition") + vec3("Position", x + ", " + y + ", 0"));
}

// A level of 12 x 3 cells of 32 pixels with a straight road along row 1 (y
// 48), an office at its left end and a place at its right end, and one
// on-road location in the middle whose block point lies on the road.
std::string roadLevel(const std::string& cellSize = "32, 32") {
    return node("GGameLevelScene", name("Level"),
                node("BaseNode", name("Scene"),
                     node("GWGridNode", name("WGrid") + vec3("Bounds", "384, 96, 0") + vec2("CellSize", cellSize)) +
                         node("BaseNode", name("SplineRoads"), node("GSplineNode", str("Vertices", "0;48,384;48"))) +
                         node("ControlNode", name("Buildings"),
                              node("BaseNode", name("OfficeGroup"),
                                   node("GMajorOfficeNode", name("Office") + vec3("Position", "0, 0, 0"),
                                        arrival("16", "48"))) +
                                  node("GBuildingNode", name("Far") + vec3("Position", "340, 0, 0"), arrival("20", "48"))) +
                         node("ControlNode", name("OnRoadLocations"),
                              node("GOnRoadLocationNode", name("Blocker") + vec3("Position", "176, 0, 0"),
                                   arrival("0", "48")))));
}

struct RoadFixture {
    LevelRig rig;
    RefHandle<GGameLevelScene> level;
    GMajorOfficeNode* office = nullptr;
    GBuildingNode* far = nullptr;
    GOnRoadLocationNode* blocker = nullptr;

    explicit RoadFixture(const std::string& cellSize = "32, 32") {
        EXPECT_TRUE(rig.ready());
        rig.write("Level.kscn", roadLevel(cellSize));
        level = rig.load("Level.kscn");
        if (!level) return;
        office = asMajorOffice(level->layout().buildingGroups().find(NameId("OfficeGroup"))->value[0]);
        far = level->layout().allBuildings()[0];
        blocker = level->layout().onRoadLocations()[0];
        level->layout().setCurrentMajorOffice(office);
        for (GBuildingNode* place : level->layout().places()) {
            place->setLevelScene(level.get());
            place->applyTemplate();
            place->moveMarkers(level->layout().walkGrid(), level->worldRoot());
        }
        blocker->appearance().blockPoints.push_back(vector2d(200, 48));
    }
};

f32 squared(const vector2d& a, const vector2d& b) {
    return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y);
}

TEST(LevelPathsTest, FindPathGivesGoalFirstWithExactEndsAndSpacedPoints) {
    RoadFixture f;
    ASSERT_TRUE(f.level);
    f.level->paths().rebuild();
    array<vector2d> points;
    ASSERT_TRUE(f.level->paths().findPath(vector2d(20, 50), vector2d(150, 45), points, false));
    ASSERT_GE(points.size(), 3u);
    EXPECT_EQ(points[0], vector2d(150, 45));
    EXPECT_EQ(points[points.size() - 1], vector2d(20, 50));
    const f32 spacing = (32.0f * 32.0f + 32.0f * 32.0f) / 5.0f;
    for (u32 i = 2; i + 1 < points.size(); ++i) EXPECT_GT(squared(points[i], points[i - 1]), spacing);
    // Between the ends the points lie on the road's cell centres.
    EXPECT_FLOAT_EQ(points[1].Y, 48.0f);

    // Both points in one cell: no path, the list untouched.
    array<vector2d> same;
    same.push_back(vector2d(1, 1));
    EXPECT_FALSE(f.level->paths().findPath(vector2d(40, 40), vector2d(50, 50), same, false));
    EXPECT_EQ(same.size(), 1u);
}

TEST(LevelPathsTest, CellsBelowOnePixelGiveTheTwoPointsGoalFirstAndFail) {
    RoadFixture f("0.5, 0.5");
    ASSERT_TRUE(f.level);
    ASSERT_TRUE(f.level->layout().walkGrid());
    array<vector2d> points;
    EXPECT_FALSE(f.level->paths().findPath(vector2d(1, 2), vector2d(3, 4), points, false));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], vector2d(3, 4));
    EXPECT_EQ(points[1], vector2d(1, 2));
    EXPECT_EQ(f.level->paths().pathLength(vector2d(1, 2), vector2d(3, 4)), -1);
}

TEST(LevelPathsTest, RebuildBlocksTheLocationsAndChoosesArrivalPoints) {
    RoadFixture f;
    ASSERT_TRUE(f.level);
    f.level->paths().rebuild();
    const PathGrid& grid = f.level->paths().grid();
    EXPECT_EQ(grid.cost(0, 1), 0);
    EXPECT_EQ(grid.cost(6, 1), PathGrid::kBlocked);  // the blocker's point (200, 48)
    EXPECT_EQ(grid.cost(6, 0), PathGrid::kBlocked);  // off the road
    // The far place lies behind the blocker.
    EXPECT_EQ(f.level->paths().pathLength(vector2d(16, 48), vector2d(360, 48)), -1);
    EXPECT_EQ(f.level->paths().pathLength(vector2d(16, 48), vector2d(150, 48)), 5);
    EXPECT_FALSE(f.far->isReachable());
    EXPECT_TRUE(f.blocker->isReachable());

    // A finished location that hides when unreachable no longer blocks.
    f.blocker->setOnRoadState(OnRoadState::Finished);
    f.blocker->appearance().hideUnreachableAfterBuild = true;
    f.level->paths().rebuild();
    EXPECT_EQ(f.level->paths().grid().cost(6, 1), 0);
    EXPECT_TRUE(f.far->isReachable());
    EXPECT_EQ(f.far->markers().arrivalPoint(), vector2d(360, 48));
    EXPECT_EQ(f.level->paths().pathLength(vector2d(16, 48), vector2d(360, 48)), 12);
}

TEST(LevelPathsTest, ImpendingLocationIsTheClosedLocationOnTheWayFromTheOffice) {
    RoadFixture f;
    ASSERT_TRUE(f.level);
    f.level->paths().rebuild();
    f.blocker->setOnRoadState(OnRoadState::Closed);
    f.blocker->setReachable(true);
    EXPECT_EQ(f.level->paths().findImpendingLocation(f.far), f.blocker);
    const CellPath& path = f.level->paths().impendingPath();
    ASSERT_EQ(path.size(), 12u);
    EXPECT_EQ(path[0].x, 11);  // from the place
    EXPECT_EQ(path[path.size() - 1].x, 0);
    EXPECT_EQ(f.level->paths().impendingIndex(), 5);  // cell 6 counted from the place end
    // The way was opened for the search only.
    EXPECT_EQ(f.level->paths().grid().cost(6, 1), PathGrid::kBlocked);

    array<vector2d> fromBlocker;
    array<vector2d> toBlocker;
    ASSERT_TRUE(f.level->paths().getImpendingPathPoints(fromBlocker, toBlocker));
    ASSERT_FALSE(fromBlocker.empty());
    ASSERT_FALSE(toBlocker.empty());
    EXPECT_EQ(toBlocker[toBlocker.size() - 1], fromBlocker[0]);
    EXPECT_EQ(fromBlocker[0], vector2d(6 * 32 + 16, 48));

    // An open location does not block the way.
    f.blocker->setOnRoadState(OnRoadState::Open);
    EXPECT_EQ(f.level->paths().findImpendingLocation(f.far), nullptr);
    EXPECT_EQ(f.level->paths().impendingIndex(), -1);
    array<vector2d> a;
    array<vector2d> b;
    EXPECT_FALSE(f.level->paths().getImpendingPathPoints(a, b));
    EXPECT_EQ(f.level->paths().findImpendingLocation(nullptr), nullptr);
}

TEST(LevelPathsTest, PathMarksAreLaidFromThePathPointTemplateAndHidden) {
    RoadFixture f;
    ASSERT_TRUE(f.level);
    SceneManager* world = f.rig.context().app()->worldScene();
    RefHandle<TemplateCollectionNode> templates = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<BaseNode> mark = makeRef<BaseNode>(ResourceKey(), templates.get());
    mark->setName(names::level::PathPoint());
    templates->afterLoad();
    world->setTemplateCollection(templates.get());
    ASSERT_TRUE(f.rig.enter(f.level.get()));

    array<vector2d> points;
    points.push_back(vector2d(300, 48));
    points.push_back(vector2d(0, 48));
    f.level->showPathPoints(points, NameId("Shown"), array<BaseNode*>(), true);
    // Spaced 30 apart along 300 pixels: 0, 30, ... 270.
    EXPECT_EQ(f.level->paths().points().size(), 10u);
    EXPECT_EQ(f.level->paths().pointLayer()->getChildren().size(), 10u);
    u32 visible = 0;
    for (BaseNode* child : f.level->paths().pointLayer()->getChildren()) visible += child->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 10u);
    const vector3d& at = f.level->paths().pointLayer()->getChildren()[1]->getPosition();
    EXPECT_NEAR(at.Z, at.X * 0.0001f + at.Y + 100.0f, 0.01f);
    f.level->paths().hidePoints();
    EXPECT_EQ(f.level->paths().impendingLocation(), nullptr);
}

TEST(LevelPathsTest, SpacingNotAboveZeroGivesALogLineAndNoHang) {
    for (f32 spacing : {0.0f, -1.0f}) {
        RoadFixture f;
        ASSERT_TRUE(f.level);
        f.rig.context().app()->globalConfig()->distanceImpendingPointPath = spacing;
        array<vector2d> points;
        for (s32 i = 0; i < 5000; ++i) points.push_back(vector2d(static_cast<f32>(i % 300), 48));
        kyr::test::LogCapture log;
        f.level->showPathPoints(points, NameId("Shown"), array<BaseNode*>(), true);
        EXPECT_TRUE(log.contains("DistanceImpendingPointPath")) << spacing;
        EXPECT_LE(f.level->paths().points().size(), 1024u);
    }
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// Cell sizes that are no size (0, NaN, one side only) and points far off
// the grid: the queries answer "no path" without dividing by zero or
// casting a number past the integer range into a cell index.
TEST(LevelPathsTest, HostileCellSizesAndFarPointsGiveNoPath) {
    RoadFixture f;
    ASSERT_TRUE(f.level);
    f.level->paths().rebuild();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 huge = 1.0e30f;
    struct Case {
        vector2d cell;
        vector2d from;
        vector2d to;
    };
    const Case cases[] = {
        {{0.0f, 0.0f}, {20, 50}, {150, 45}},
        {{nan, nan}, {20, 50}, {150, 45}},
        {{32.0f, 0.0f}, {20, 50}, {150, 45}},
        {{32.0f, 32.0f}, {huge, huge}, {150, 45}},
        {{32.0f, 32.0f}, {20, 50}, {-huge, nan}},
        {{32.0f, 32.0f}, {nan, nan}, {huge, -huge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.cell.X << "," << c.cell.Y << " from " << c.from.X << " to "
                                        << c.to.X);
        f.level->layout().walkGrid()->setCellSize(c.cell);
        EXPECT_EQ(f.level->paths().pathLength(c.from, c.to), -1);
        array<vector2d> points;
        EXPECT_FALSE(f.level->paths().findPath(c.from, c.to, points, false));
    }
}

}  // namespace
}  // namespace game::test
