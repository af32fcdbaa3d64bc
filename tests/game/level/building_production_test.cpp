// A building's production: the cycle's timing and its modifier, the piles
// made halfway and dropped in steps, where they lie and how they share the
// amount.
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

// Searches the app's current objects configuration at the time of the call. Tests that rewrite the
// XML therefore call it after reloadObjectsConfiguration() and pass the result to setConfig().
GBuildingConfig* record(WorldFixture& f, const char* text) {
    return f.rig.context().app()->objectsConfig()->findBuilding(NameId(text));
}

// One 50 ms tick adds 50 times the modifier to the elapsed time: 1.0 gives 50 and 2.0 gives 100. A
// modifier close to zero counts as 1, so 0.001 still gives 50; multiplied plainly it would add
// next to nothing and the cycle would hardly advance.
TEST(BuildingProductionTest, ProductionTickTimesTheCycleAndItsModifier) {
    struct Case {
        f32 modifier;
        s32 perTick;
    };
    for (const Case& c : {Case{1.0f, 50}, Case{2.0f, 100}, Case{0.001f, 50}}) {
        // A new world for each case, so the elapsed time starts at zero and one tick shows the
        // modifier's whole effect.
        WorldFixture f;
        ASSERT_TRUE(f.mill);
        f.mill->setState(BuildingState::Idle, nullptr);
        f.mill->setTickEnabled(true);
        f.description->modifiers().randomResourceAppearTimeM = c.modifier;
        (void)f.mill->onTimer(50);
        EXPECT_EQ(f.mill->production().elapsed(), c.perTick) << c.modifier;
        EXPECT_TRUE(f.mill->production().isShown());
    }
}

TEST(BuildingProductionTest, APausedLevelFreezesProductionButNotTheTimeSinceAWorkerLeft) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    f.mill->setState(BuildingState::Idle, nullptr);
    f.mill->setTickEnabled(true);
    f.mill->setIdleTime(0);
    f.level->setPaused(true);
    // Read before the tick, because the test relies on the growth of 50 and not on a particular
    // starting value.
    const s32 since = f.mill->crew().sinceWorkerLeft();
    (void)f.mill->onTimer(50);
    EXPECT_EQ(f.mill->production().elapsed(), 0);
    EXPECT_EQ(f.mill->idleTime(), 0);
    EXPECT_EQ(f.mill->crew().sinceWorkerLeft(), since + 50);
}

TEST(BuildingProductionTest, ACycleDropsItsPilesInStepsAndWaitsWhileTheyLieOnTheRoad) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    GBuildingNode* mill = f.mill;
    mill->setState(BuildingState::Idle, nullptr);
    mill->setTickEnabled(true);
    // The time is drawn from the record's range, 3000 to 5000 for the mill, so the number of ticks
    // to the halfway point differs between runs. At 50 a tick that is 30 to 50 ticks; the limits
    // in the loops below merely stop a cycle that never gets there from hanging the test.
    const s32 time = mill->production().time();
    s32 ticks = 0;
    while (mill->production().cyclePiles().empty() && ticks < 200) {
        (void)mill->onTimer(50);
        ++ticks;
    }
    // Halfway the five piles of 10 gold are made: 2, 2, 2, 2 and 2.
    EXPECT_GE(mill->production().elapsed(), time / 2);
    ASSERT_EQ(mill->production().cyclePiles().size(), 5u);
    EXPECT_EQ(mill->production().dropPositions().size(), 5u);
    // The drop positions are ordered by Z, smallest first, and equal depths are allowed.
    for (u32 i = 1; i < mill->production().dropPositions().size(); ++i) {
        EXPECT_LE(mill->production().dropPositions()[i - 1].Z, mill->production().dropPositions()[i].Z);
    }
    // However the amount is split, the piles together must hold exactly the 10 gold of the record,
    // with nothing lost or added by rounding.
    s32 total = 0;
    for (GOnRoadLocationNode* pile : mill->production().cyclePiles()) total += pile->resources().find(names::Gold())->value;
    EXPECT_EQ(total, 10);
    // The tick counter carries on from the first loop, so 400 bounds the whole cycle. The loop
    // ends on the tick that starts the rewind, and that same tick has already dropped the first
    // two piles.
    while (!mill->production().isRewinding() && ticks < 400) {
        (void)mill->onTimer(50);
        ++ticks;
    }
    // Five over two steps: 2 now, 3 one step later.
    EXPECT_EQ(mill->production().piles().size(), 2u);
    (void)mill->onTimer(50);
    // The steps lie two ticks apart: the first tick after a drop changes nothing, the second
    // brings the other three and ends the rewind.
    EXPECT_EQ(mill->production().piles().size(), 2u);
    (void)mill->onTimer(50);
    EXPECT_EQ(mill->production().piles().size(), 5u);
    EXPECT_FALSE(mill->production().isRewinding());
    EXPECT_EQ(f.level->layout().resourcePiles().size(), 5u);
    for (GOnRoadLocationNode* pile : mill->production().piles()) {
        EXPECT_TRUE(pile->isVisible());
        EXPECT_TRUE(pile->isResourcePile());
        EXPECT_EQ(pile->getName(), names::level::OnRoadGold());
    }
    // No new cycle while the piles wait; collecting one restarts the count.
    for (s32 i = 0; i < 10; ++i) (void)mill->onTimer(50);
    EXPECT_EQ(mill->production().elapsed(), 0);
    mill->production().piles()[0]->collect();
    // The stock stood at 15, and the collected pile held 2 of the 10 gold.
    EXPECT_EQ(f.level->getStock(names::Gold()), 15 + 2);
    (void)mill->onTimer(50);
    EXPECT_EQ(mill->production().piles().size(), 4u);
}

// The collectors of a dropped pile walk to where it lies in the world, not
// to its marker's place in the pile's own space.
TEST(BuildingProductionTest, ADroppedPileTakesItsArrivalPositionsIntoTheWorld) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    f.mill->setState(BuildingState::Idle, nullptr);
    f.mill->setTickEnabled(true);
    for (s32 ticks = 0; f.mill->production().piles().size() < 5u && ticks < 400; ++ticks) (void)f.mill->onTimer(50);
    ASSERT_EQ(f.mill->production().piles().size(), 5u);
    for (GOnRoadLocationNode* pile : f.mill->production().piles()) {
        // Landed: the flight to where it lies is over.
        if (NodeState* flight = pile->getState(names::level::AppearMove())) flight->stop(true);
        ASSERT_EQ(pile->markers().arrivalPositions().size(), 1u);
        // Without a marker of its own a pile is approached at its bottom centre, with half the
        // width rounded to the nearest whole number: a width of 61 gives floor(30.5 + 0.5) = 31.
        // The pile's position is then added to bring the point into the world.
        const vector2d expected(pile->getPosition().X + std::floor(pile->getBounds().X / 2.0f + 0.5f),
                                pile->getPosition().Y + pile->getBounds().Y);
        EXPECT_EQ(pile->markers().arrivalPositions()[0], expected);
    }
}

// Each step drops the container count divided by the step count, rounded down, and the last step
// takes whatever is left: 5 over 2 gives 2, then 3. A DropCount of 0 works as one step. A
// ContainerCount of 0 still makes one pile, and as 1 / 3 is 0, that pile waits for the third step.
TEST(BuildingProductionTest, DropStepsSplitTheContainers) {
    struct Case {
        const char* produce;
        // Running totals of dropped piles, one entry per step; the number of entries is also the
        // number of steps after which the rewind must be over.
        std::vector<u32> afterSteps;
    };
    const Case cases[] = {
        {"<Produce ContainerCount=\"5\" DropCount=\"2\"/>", {2, 5}},
        {"<Produce ContainerCount=\"5\" DropCount=\"1\"/>", {5}},
        {"<Produce ContainerCount=\"3\" DropCount=\"0\"/>", {3}},
        {"<Produce ContainerCount=\"0\" DropCount=\"3\"/>", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        ASSERT_TRUE(f.mill);
        std::string xml = kBuildingsXml;
        const std::string from = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
        // The text searched for must match kBuildingsXml to the letter; otherwise find() returns
        // npos and replace() throws std::out_of_range.
        xml.replace(xml.find(from), from.size(), c.produce);
        f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
        f.rig.context().app()->reloadObjectsConfiguration();
        // The mill keeps the record it was given, so the edited one has to be set after the reload
        // and before any piles are made.
        f.mill->setConfig(record(f, "Mill"));
        // Positions, piles and steps are driven directly here, in the order the cycle needs them,
        // so no ticks or drawn times are involved.
        f.mill->production().computeDropPositions();
        f.mill->production().spawnCyclePiles(f.mill->config()->randomResource());
        for (u32 step = 0; step < c.afterSteps.size(); ++step) {
            f.mill->production().dropStep();
            EXPECT_EQ(f.mill->production().piles().size(), c.afterSteps[step]) << c.produce << " step " << step;
        }
        EXPECT_FALSE(f.mill->production().isRewinding()) << c.produce;
    }
}

// Each pile gets 10 / 3 = 3, and the one made last takes the remainder as well: 10 - 3 - 3 = 4.
TEST(BuildingProductionTest, TenGoldOverThreePilesGivesThreeThreeFour) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    std::string xml = kBuildingsXml;
    const std::string from = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
    xml.replace(xml.find(from), from.size(), "<Produce ContainerCount=\"3\" DropCount=\"1\"/>");
    f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
    f.rig.context().app()->reloadObjectsConfiguration();
    f.mill->setConfig(record(f, "Mill"));
    f.mill->production().spawnCyclePiles(f.mill->config()->randomResource());
    ASSERT_EQ(f.mill->production().cyclePiles().size(), 3u);
    // Made first is dropped first (from the back).
    std::vector<s32> amounts;
    // The index is unsigned, so it is tested before being lowered: i runs 2, 1, 0 and the loop
    // ends without using a wrapped value.
    for (u32 i = f.mill->production().cyclePiles().size(); i-- > 0;) {
        amounts.push_back(f.mill->production().cyclePiles()[i]->resources().find(names::Gold())->value);
    }
    EXPECT_EQ(amounts, (std::vector<s32>{3, 3, 4}));
}

TEST(BuildingProductionTest, MoreContainersThanDropPointsReuseThePoints) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    std::string xml = kBuildingsXml;
    const std::string from = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
    xml.replace(xml.find(from), from.size(), "<Produce ContainerCount=\"30\" DropCount=\"1\"/>");
    f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
    f.rig.context().app()->reloadObjectsConfiguration();
    f.mill->setConfig(record(f, "Mill"));
    f.mill->production().computeDropPositions();
    // The list holds one position per container, not one per distinct point, so 30 containers
    // still find a place each.
    EXPECT_EQ(f.mill->production().dropPositions().size(), 30u);
}

// A resource no pile configuration describes makes no pile: nothing is left
// on the road, in the level's piles or in the cycle.
TEST(BuildingProductionTest, APileOfAResourceNobodyDescribesIsNotMade) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    BaseNode* road = f.level->layout().onRoadLocationsRoot();
    ASSERT_NE(road, nullptr);
    // Counted beforehand because a null result alone would not show a node that had been attached
    // to the road and then given up.
    const size_t children = road->getChildren().size();
    const size_t piles = f.level->layout().resourcePiles().size();
    EXPECT_EQ(f.mill->production().dropPileNow(NameId("Nobody"), 3, 0), nullptr);
    EXPECT_EQ(f.mill->production().createPile(NameId("Nobody"), 3), nullptr);
    EXPECT_EQ(road->getChildren().size(), children);
    EXPECT_EQ(f.level->layout().resourcePiles().size(), piles);
    EXPECT_TRUE(f.mill->production().cyclePiles().empty());
    EXPECT_TRUE(f.mill->production().piles().empty());
}

// A random resource is placed along the spawn spline at t, held to 0 .. 1
// (a value below or not a number takes 0, one above takes 1), and waits in
// the building's piles.
TEST(BuildingProductionTest, ARandomResourceLiesOnTheSpawnSplineWithItsPlaceHeldToTheEnds) {
    struct Case {
        f32 t;
        f32 sameAs;
    };
    // NaN needs a case of its own: it compares false with everything, so a plain below-0 or
    // above-1 check would let it through.
    const Case cases[] = {{-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {2.0f, 1.0f}};
    auto placedAt = [](WorldFixture& f, f32 t) {
        RefHandle<GOnRoadLocationNode> pile =
            makeRef<GOnRoadLocationNode>(ResourceKey(), f.level->layout().onRoadLocationsRoot(), f.level->getSceneManager());
        pile->setLevelScene(f.level.get());
        EXPECT_TRUE(f.mill->production().placeRandomResource(pile.get(), 1, t));
        // The pile flies in from the building; the marker its collectors walk
        // to is left at the building's appear point, as far back as the pile
        // lies along the spline.
        BaseNode* marker = pile->findChild(names::level::WorkerArrivalPosition(), 1);
        // An EXPECT with a fallback value, since ASSERT macros return void and cannot be used in a
        // lambda that returns a position.
        EXPECT_NE(marker, nullptr);
        return marker ? marker->getPosition() : vector3d();
    };
    for (const Case& c : cases) {
        WorldFixture f;
        ASSERT_TRUE(f.mill);
        const vector3d expected = placedAt(f, c.sameAs);
        const vector3d placed = placedAt(f, c.t);
        EXPECT_EQ(placed, expected) << c.t;
        // Both calls of placedAt add a pile to the same mill, hence two; the new world for each
        // case keeps earlier piles out of the count.
        EXPECT_EQ(f.mill->production().piles().size(), 2u) << c.t;
    }
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    // The two ends must differ, or the comparisons above would pass even if t were ignored.
    EXPECT_NE(placedAt(f, 0.0f), placedAt(f, 1.0f));
    EXPECT_FALSE(f.mill->production().placeRandomResource(nullptr, 1, 0.5f));
}

}  // namespace
}  // namespace game::test
