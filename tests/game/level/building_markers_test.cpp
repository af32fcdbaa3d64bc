// Where a building's workers stand: the arrival positions merged from the
// template, the point chosen in the world, the positions for arrival
// indices.
#include "tests/game/level/level_rig.h"

#include "engine/scene/node_state.h"
#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/global_config.h"
#include "game/config/objects_configuration.h"

#include <cmath>
#include <string>
#include <vector>

namespace game::test {
namespace {

TEST(BuildingMarkersTest, ArrivalPositionsMergeCloseOnesAndDefaultToTheBottomCentre) {
    RefHandle<GBuildingNode> plain = makeRef<GBuildingNode>(ResourceKey());
    plain->setBounds(vector3d(61, 40, 0));
    plain->applyTemplate();
    ASSERT_EQ(plain->markers().arrivalPositions().size(), 1u);
    EXPECT_EQ(plain->markers().arrivalPositions()[0], vector2d(31, 40));

    RefHandle<GBuildingNode> marked = makeRef<GBuildingNode>(ResourceKey());
    for (vector2d p : {vector2d(10, 10), vector2d(11, 12), vector2d(30, 10), vector2d(10, 13)}) {
        RefHandle<BaseNode> m = makeRef<BaseNode>(ResourceKey(), marked.get());
        m->setName(names::level::WorkerArrivalPosition());
        m->setPosition(vector3d(p.X, p.Y, 0));
    }
    marked->applyTemplate();
    ASSERT_EQ(marked->markers().arrivalPositions().size(), 3u);  // (11, 12) lies within 3 of (10, 10)
    EXPECT_EQ(marked->markers().arrivalPositions()[1], vector2d(30, 10));
    EXPECT_EQ(marked->markers().arrivalPositions()[2], vector2d(10, 13));
}

// An office away from the world's origin: its point first chosen in its own
// space (where no road is) must not stay once the markers are in the world.
TEST(BuildingMarkersTest, AnOfficeAwayFromTheOriginTakesItsArrivalPointInTheWorld) {
    const std::string level = node(
        "GGameLevelScene", name("Level"),
        node("BaseNode", name("Scene"),
             node("GWGridNode", name("WGrid") + vec3("Bounds", "640, 128, 0")) +
                 node("BaseNode", name("SplineRoads"), node("GSplineNode", str("Vertices", "0;48,640;48"))) +
                 node("ControlNode", name("Buildings"),
                      node("ControlNode", name("Stage1"),
                           node("GMajorOfficeNode",
                                name("Office") + str("TemplateName", "Office") + vec3("Position", "96, 32, 0") +
                                    vec3("Bounds", "32, 32, 0"),
                                marker("WorkerArrivalPosition", "16", "16")))) +
                 node("ControlNode", name("OnRoadLocations"), "") + node("BaseNode", name("Effects"))));
    WorldFixture f(level);
    ASSERT_NE(f.office, nullptr);
    EXPECT_EQ(f.office->arrivalPointFor(names::Worker1(), -1), vector2d(112, 48));
    EXPECT_TRUE(f.office->isReachable());
    // Moving the markers again changes nothing.
    f.office->moveMarkers(f.level->layout().walkGrid(), f.level->worldRoot());
    EXPECT_EQ(f.office->arrivalPointFor(names::Worker1(), -1), vector2d(112, 48));
}

TEST(BuildingMarkersTest, ArrivalPointForAnIndexRanksReachablePositionsFarthestFirst) {
    WorldFixture f(worldLevel(node("GBuildingNode",
                                   name("Wide") + str("TemplateName", "Hut") + vec3("Position", "400, 0, 0"),
                                   marker("WorkerArrivalPosition", "0", "48") + marker("WorkerArrivalPosition", "64", "48") +
                                       marker("WorkerArrivalPosition", "128", "48"))));
    GBuildingNode* wide = f.level->layout().allBuildings()[0];
    ASSERT_TRUE(wide->isReachable());
    EXPECT_EQ(wide->markers().arrivalPoint(), vector2d(400, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 0), vector2d(400, 48));  // the nearest
    // The next workers stand farther on, then round again.
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 1), vector2d(464, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 2), vector2d(528, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 3), vector2d(400, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), -1), vector2d(400, 48));
    // Moving the markers again does not move them twice.
    wide->moveMarkers(f.level->layout().walkGrid(), f.level->worldRoot());
    EXPECT_EQ(wide->markers().arrivalPositions()[2], vector2d(528, 48));
}

// A point goes through the world into the other node's space; a target that
// cannot be inverted (scaled to nothing) gives the origin rather than
// infinities, and no target leaves the point as it is.
TEST(BuildingMarkersTest, PointsGoThroughTheWorldIntoTheTargetsSpace) {
    RefHandle<BaseNode> from = makeRef<BaseNode>(ResourceKey());
    from->setPosition(vector3d(10, 20, 0));
    from->updateWorldTransform();
    struct Case {
        const char* what;
        bool hasTarget;
        vector3d targetPosition;
        vector3d targetScale;
        vector2d expected;
    };
    const Case cases[] = {
        {"no target", false, vector3d(), vector3d(1, 1, 1), vector2d(1, 2)},
        {"the world", true, vector3d(), vector3d(1, 1, 1), vector2d(11, 22)},
        {"a moved target", true, vector3d(100, 0, 0), vector3d(1, 1, 1), vector2d(-89, 22)},
        {"a halved target", true, vector3d(), vector3d(0.5f, 0.5f, 1), vector2d(22, 44)},
        {"a target scaled to nothing", true, vector3d(50, 50, 0), vector3d(0, 0, 1), vector2d(0, 0)},
    };
    for (const Case& c : cases) {
        RefHandle<BaseNode> target = makeRef<BaseNode>(ResourceKey());
        target->setPosition(c.targetPosition);
        target->setScale(c.targetScale);
        target->updateWorldTransform();
        vector2d flat(1, 2);
        toNodeSpace(*from, flat, c.hasTarget ? target.get() : nullptr);
        EXPECT_EQ(flat, c.expected) << c.what;
        vector3d deep(1, 2, 0);
        toNodeSpace(*from, deep, c.hasTarget ? target.get() : nullptr);
        EXPECT_EQ(vector2d(deep.X, deep.Y), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace game::test
