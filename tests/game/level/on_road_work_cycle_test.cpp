// The work cycle of an on-road location on its own: the building-state list
// from its scene-file name (the last name first), the look of the running
// cycle, the worker kinds a free demonstration trades, and the action
// states found on the look's children.
#include "game/level/objects/on_road_work_cycle.h"

#include "engine/scene/base_node.h"
#include "engine/scene/node_state.h"
#include "game/base/game_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

TEST(OnRoadWorkCycleTest, TheBuildingStatesRunFromTheFirstNameWithTheLastOneLast) {
    GOnRoadWorkCycle cycle;
    ASSERT_EQ(cycle.buildingStates.size(), 1u);
    EXPECT_EQ(cycle.buildingStates[0], names::office::Building());
    EXPECT_EQ(cycle.builtStateName, stringc("Built"));

    const struct {
        const char* name;
        std::vector<const char*> states;  // as listed: the running cycle's look last
    } cases[] = {
        {"Dig1;Dig2;Dig3", {"Dig3", "Dig2", "Dig1"}},
        {"Dig1", {"Dig1"}},
        {"", {"Building"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cycle.buildingStateName = c.name;
        cycle.rebuildBuildingStates();
        ASSERT_EQ(cycle.buildingStates.size(), c.states.size());
        for (u32 i = 0; i < c.states.size(); ++i) EXPECT_EQ(cycle.buildingStates[i], NameId(c.states[i]));
        EXPECT_EQ(cycle.currentLook(), NameId(c.states.back()));
    }

    // A respawn appends the names again to what is left.
    cycle.buildingStateName = "A;B";
    cycle.buildingStates.clear();
    cycle.appendBuildingStates();
    cycle.appendBuildingStates();
    EXPECT_EQ(cycle.buildingStates.size(), 4u);
    // With every cycle done the look is the name as written.
    cycle.buildingStates.clear();
    EXPECT_EQ(cycle.currentLook(), NameId("A;B"));
}

TEST(OnRoadWorkCycleTest, WorkerKindsAreTradedOnlyWhenBothAreSet) {
    const struct {
        const char* build;
        const char* previous;
        const char* buildAfter;
        const char* previousAfter;
    } cases[] = {
        {"Troll1", "Worker1", "Worker1", "Troll1"},
        {"Troll1", "", "Troll1", ""},
        {"", "Worker1", "", "Worker1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.build) + "/" + c.previous);
        GOnRoadWorkCycle cycle;
        cycle.buildWorkerKind = *c.build ? NameId(c.build) : NameId();
        cycle.previousWorkerKind = *c.previous ? NameId(c.previous) : NameId();
        cycle.swapWorkerKinds();
        EXPECT_EQ(cycle.buildWorkerKind, *c.buildAfter ? NameId(c.buildAfter) : NameId());
        EXPECT_EQ(cycle.previousWorkerKind, *c.previousAfter ? NameId(c.previousAfter) : NameId());
    }
}

TEST(OnRoadWorkCycleTest, ActionStatesAreCollectedOnceFromEveryChild) {
    RefHandle<BaseNode> root = makeRef<BaseNode>(ResourceKey());
    auto addChild = [&](std::initializer_list<const char*> states) {
        RefHandle<BaseNode> child = makeRef<BaseNode>(ResourceKey(), root.get());
        for (const char* name : states) child->addState(makeRef<NodeState>(NameId(name)).get());
    };
    addChild({"Action1_2", "Press", "Normal"});
    addChild({"Action1_1", "Action1_2", "Idle"});
    addChild({"Respawn"});

    GOnRoadWorkCycle cycle;
    cycle.actionStates.push_back(NameId("Stale"));
    cycle.collectActionStates(root.get());
    ASSERT_EQ(cycle.actionStates.size(), 2u);
    EXPECT_NE(cycle.actionStates[0], cycle.actionStates[1]);
    for (NameId name : cycle.actionStates) EXPECT_TRUE(name == NameId("Action1_1") || name == NameId("Action1_2"));

    cycle.collectActionStates(nullptr);
    EXPECT_TRUE(cycle.actionStates.empty());
    // No configuration, or no personage: no personage entry.
    EXPECT_EQ(cycle.personageEntry(nullptr), nullptr);
}

}  // namespace
}  // namespace game::test
