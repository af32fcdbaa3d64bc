// The building node: its costs and worker counts, state visuals, the
// former record, its timers when held past its level, and the work times.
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

// Looks the record up by name in the app's objects configuration at the moment of the call. The
// tests that rewrite the buildings XML therefore call it after the reload and hand the result to
// setConfig, so that the mill works from the new values.
GBuildingConfig* record(WorldFixture& f, const char* text) {
    return f.rig.context().app()->objectsConfig()->findBuilding(NameId(text));
}

// A null node or one that has entered no state reads as "-", so a missing state shows up as an
// ordinary mismatch in the comparison and not as a null dereference.
std::string stateOf(const BaseNode* node) {
    return node && node->getCurrentState() ? node->getCurrentState()->getName().c_str() : "-";
}

// A child that takes every state it is asked for, so the states a place
// enters on its children can be read back.
RefHandle<BaseNode> stateChild(BaseNode* parent, std::initializer_list<const char*> states) {
    RefHandle<BaseNode> child = makeRef<BaseNode>(ResourceKey(), parent);
    for (const char* s : states) {
        RefHandle<NodeState> state = makeRef<NodeState>(NameId(s));
        child->addState(state.get());
    }
    return child;
}

// Only the node itself is made here, with no level scene, configuration or parent, so each getter
// must answer from the default record alone.
TEST(BuildingNodeTest, AFreshBuildingIsForeignWithADefaultRecord) {
    RefHandle<GBuildingNode> building = makeRef<GBuildingNode>(ResourceKey());
    EXPECT_EQ(building->state(), BuildingState::Foreign);
    ASSERT_TRUE(building->config());
    EXPECT_EQ(building->config()->level(), 0);
    EXPECT_EQ(building->buildWorkers(), 1);
    EXPECT_FALSE(building->canUpgrade());
    EXPECT_EQ(building->interval, GBuildingNode::kTickIntervalMs);
    EXPECT_TRUE(building->isKindOf(GameTypeId::ObjectNode));
}

TEST(BuildingNodeTest, WorkersAreLoweredByTheRoundedModifierAndNeverBelowOne) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    struct Case {
        f32 lowering;
        s32 build;
        s32 repair;
    };
    // Mill: build 3, repair 2.
    const Case cases[] = {{0.0f, 3, 2}, {1.4f, 2, 1}, {1.5f, 1, 1}, {2.5f, 1, 1}, {-1.0f, 4, 3}};
    // The amount taken off is the modifier rounded: 1.4 takes 1 (3 to 2, 2 to 1), while 1.5 takes
    // 2, which would leave the repair at 0, so it is raised to 1. A negative modifier adds
    // workers: -1 turns 3 and 2 into 4 and 3.
    for (const Case& c : cases) {
        // The modifier is changed on the description while the mill stays the same, so the counts
        // have to be worked out on each call and not stored when the record is set.
        f.description->modifiers().workersCostA = c.lowering;
        EXPECT_EQ(f.mill->buildWorkers(), c.build) << c.lowering;
        EXPECT_EQ(f.mill->repairWorkers(), c.repair) << c.lowering;
    }
}

TEST(BuildingNodeTest, CurrentWorkCostByState) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    const NameId worker("Worker1");
    struct Case {
        s32 state;
        NameId resource;
        s32 amount;
        s32 workers;
    };
    // Each state is priced in its own resource. The rows use different amounts, so a cost taken
    // from the wrong state's entry would not match by chance.
    const Case cases[] = {
        {BuildingState::Idle, names::Materials(), 20, 2},   // the next level's build
        {BuildingState::Broken, names::Gold(), 5, 2},
        {BuildingState::Burning, names::Food(), 2, 1},
        {BuildingState::Foreign, names::Gold(), 7, 1},
    };
    for (const Case& c : cases) {
        f.mill->setState(c.state, nullptr);
        const map<NameId, s32> cost = f.mill->currentWorkCost();
        // Two entries are expected, the resource and the worker kind. An empty map must end the
        // test here, because the lines below read through the result of find.
        ASSERT_EQ(cost.size(), 2u) << c.state;
        EXPECT_EQ(cost.find(c.resource)->value, c.amount) << c.state;
        EXPECT_EQ(cost.find(worker)->value, c.workers) << c.state;
    }
    // Busy has no price: the map is empty, without even a worker entry.
    f.mill->setState(BuildingState::Busy, nullptr);
    EXPECT_TRUE(f.mill->currentWorkCost().empty());
    // An idle building without a next level costs nothing.
    f.mill->setConfig(record(f, "Mill2"));
    // The mill is still Busy from the check above, where the cost is empty anyway. Only back in
    // Idle does the empty map show that the record has no next level.
    f.mill->setState(BuildingState::Idle, nullptr);
    EXPECT_TRUE(f.mill->currentWorkCost().empty());
}

TEST(BuildingNodeTest, SetConfigKeepsTheFormerRecordAndIgnoresNull) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    GBuildingConfig* mill = record(f, "Mill");
    GBuildingConfig* mill2 = record(f, "Mill2");
    EXPECT_EQ(f.mill->config(), mill);
    f.mill->setConfig(nullptr);
    EXPECT_EQ(f.mill->config(), mill);
    f.mill->setConfig(mill2);
    EXPECT_EQ(f.mill->previousConfig(), mill);
    f.mill->setConfig(mill);
    EXPECT_EQ(f.mill->previousConfig(), mill2);
    EXPECT_EQ(f.mill->config(), mill);
    // The mill's time range drew a production time.
    EXPECT_GE(f.mill->production().time(), 3000);
    EXPECT_LE(f.mill->production().time(), 5000);
    EXPECT_EQ(f.mill->production().plate().resource(), names::Gold());
    EXPECT_EQ(f.mill->production().plate().amount(), 10);
    // Without a player the level number is 0, below the next level's 1.
    EXPECT_EQ(f.level->levelNumber(), 0);
    EXPECT_FALSE(f.mill->canUpgrade());
}

TEST(BuildingNodeTest, OnlyProducingBuildingsShowTheirStateOnTheirChildren) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<BaseNode> child = stateChild(f.mill, {"Broken", "Repaired", "Fire", "Foreign"});
    // The child's state names are not all those of the building's states: Burning is shown as
    // "Fire".
    f.mill->setState(BuildingState::Broken, nullptr);
    EXPECT_EQ(stateOf(child.get()), "Broken");
    f.mill->setState(BuildingState::Busy, nullptr);
    // Busy leaves the child in the state it had, so "Broken" stays until Burning replaces it.
    EXPECT_EQ(stateOf(child.get()), "Broken");
    f.mill->setState(BuildingState::Burning, nullptr);
    EXPECT_EQ(stateOf(child.get()), "Fire");

    f.mill->setConfig(record(f, "Site"));  // an on-road kind
    f.mill->setState(BuildingState::Broken, nullptr);
    EXPECT_EQ(f.mill->state(), BuildingState::Broken);
    // The building's own state did change to Broken. The child still shows "Fire" from before the
    // record was swapped, which tells an untouched child from one that was sent to "Broken" again.
    EXPECT_EQ(stateOf(child.get()), "Fire");
}

// ---- Timers ----

// A place held past its level (by a tutorial's action, a hint) stops
// ticking on the world's timers and forgets the level, which is gone.
TEST(BuildingNodeTest, APlaceHeldPastItsLevelStopsTickingAndForgetsIt) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    CTimerManager* timers = rig.context().app()->worldTimers();
    ASSERT_NE(timers, nullptr);
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    RefHandle<BaseNode> group = makeRef<BaseNode>(ResourceKey(), level.get());
    RefHandle<GBuildingNode> held = makeRef<GBuildingNode>(ResourceKey(), group.get());
    held->setLevelScene(level.get());
    held->setTickEnabled(true);
    held->setTimerManager(timers);
    ASSERT_EQ(held->getTimerManager(), timers);
    group = nullptr;
    level = nullptr;
    EXPECT_EQ(held->levelScene(), nullptr);
    EXPECT_EQ(held->getTimerManager(), nullptr);
    rig.context().run(200, 50);
}

TEST(BuildingNodeTest, WorkTimes) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    // AnimTime 400 300 200, ActionTime 100 150 200: within 400 fit 100 and
    // 150 (k = 2).
    struct Case {
        s32 count;
        s32 expected;
    };
    // The times rise by 200, 150 and 100 up to a count of three. Past the end of the three-entry
    // tables each further one adds 200, so 7 gives 450 + 800 = 1250.
    const Case cases[] = {{0, 0}, {1, 200}, {2, 350}, {3, 450}, {7, 450 + 200 * 4}};
    for (const Case& c : cases) EXPECT_EQ(f.mill->workTime(c.count), c.expected) << c.count;
    EXPECT_EQ(f.mill->actionTimeCount(), 3);
    EXPECT_EQ(f.mill->actionTimeAt(1), 150);
    // The two tables differ past their end: the action time is 0 there, while the animation time
    // repeats its last value, 200.
    EXPECT_EQ(f.mill->actionTimeAt(3), 0);
    EXPECT_EQ(f.mill->animTimeAt(5), 200);
    EXPECT_EQ(f.mill->animTimeAt(0), 400);
    // A building whose kind has no entry works for no time.
    f.mill->setConfig(record(f, "Hut"));
    // The same count of 3 gave 450 with the mill's record, so the 0 comes from the kind and not
    // from the count.
    EXPECT_EQ(f.mill->workTime(3), 0);
}

}  // namespace
}  // namespace game::test
