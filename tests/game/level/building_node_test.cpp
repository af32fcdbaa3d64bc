// The building node: its costs and worker counts, state visuals, hover
// states, arrival positions, the production cycle's timing and drops, the
// work times, and the workers that come, arrive and leave.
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

GBuildingConfig* record(WorldFixture& f, const char* text) {
    return f.rig.context().app()->objectsConfig()->findBuilding(NameId(text));
}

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
    for (const Case& c : cases) {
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
    const Case cases[] = {
        {BuildingState::Idle, names::Materials(), 20, 2},   // the next level's build
        {BuildingState::Broken, names::Gold(), 5, 2},
        {BuildingState::Burning, names::Food(), 2, 1},
        {BuildingState::Foreign, names::Gold(), 7, 1},
    };
    for (const Case& c : cases) {
        f.mill->setState(c.state, nullptr);
        const map<NameId, s32> cost = f.mill->currentWorkCost();
        ASSERT_EQ(cost.size(), 2u) << c.state;
        EXPECT_EQ(cost.find(c.resource)->value, c.amount) << c.state;
        EXPECT_EQ(cost.find(worker)->value, c.workers) << c.state;
    }
    f.mill->setState(BuildingState::Busy, nullptr);
    EXPECT_TRUE(f.mill->currentWorkCost().empty());
    // An idle building without a next level costs nothing.
    f.mill->setConfig(record(f, "Mill2"));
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
    EXPECT_GE(f.mill->produceTime(), 3000);
    EXPECT_LE(f.mill->produceTime(), 5000);
    EXPECT_EQ(f.mill->resourcePlate().resource(), names::Gold());
    EXPECT_EQ(f.mill->resourcePlate().amount(), 10);
    // Without a player the level number is 0, below the next level's 1.
    EXPECT_EQ(f.level->levelNumber(), 0);
    EXPECT_FALSE(f.mill->canUpgrade());
}

TEST(BuildingNodeTest, OnlyProducingBuildingsShowTheirStateOnTheirChildren) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<BaseNode> child = stateChild(f.mill, {"Broken", "Repaired", "Fire", "Foreign"});
    f.mill->setState(BuildingState::Broken, nullptr);
    EXPECT_EQ(stateOf(child.get()), "Broken");
    f.mill->setState(BuildingState::Busy, nullptr);
    EXPECT_EQ(stateOf(child.get()), "Broken");
    f.mill->setState(BuildingState::Burning, nullptr);
    EXPECT_EQ(stateOf(child.get()), "Fire");

    f.mill->setConfig(record(f, "Site"));  // an on-road kind
    f.mill->setState(BuildingState::Broken, nullptr);
    EXPECT_EQ(f.mill->state(), BuildingState::Broken);
    EXPECT_EQ(stateOf(child.get()), "Fire");
}

TEST(BuildingNodeTest, HoverStates) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    GBuildingNode* mill = f.mill;
    EXPECT_TRUE(mill->isReachable());
    EXPECT_TRUE(mill->hoverStateName().empty());  // not hovered
    mill->setHover(true);
    ASSERT_TRUE(mill->isHovered());
    struct Case {
        const char* what;
        s32 state;
        s32 materials;
        s32 gold;
        const char* expected;
    };
    const Case cases[] = {
        {"idle, next level unpaid", BuildingState::Idle, 0, 0, "DeficitHover"},
        {"idle, next level paid but no workers", BuildingState::Idle, 20, 0, "DeficitHover"},
        {"busy", BuildingState::Busy, 0, 0, "NormalKillHover"},
        {"foreign, capture paid", BuildingState::Foreign, 0, 7, "NormalHover"},
        {"foreign, capture unpaid", BuildingState::Foreign, 0, 6, "DeficitHover"},
    };
    for (const Case& c : cases) {
        mill->setState(c.state, nullptr);
        map<NameId, s32> stock;
        stock[names::Materials()] = c.materials - f.level->getStock(names::Materials());
        stock[names::Gold()] = c.gold - f.level->getStock(names::Gold());
        f.level->addResources(stock);
        EXPECT_EQ(std::string(mill->hoverStateName().str().c_str()), c.expected) << c.what;
    }
    // Workers at home (the level's two) pay the broken building's repair;
    // the idle one's upgrade stays refused below the next level's level.
    mill->setState(BuildingState::Broken, nullptr);
    map<NameId, s32> gold;
    gold[names::Gold()] = 5 - f.level->getStock(names::Gold());
    f.level->addResources(gold);
    EXPECT_EQ(mill->hoverStateName(), names::level::NormalHover());
    mill->setState(BuildingState::Idle, nullptr);
    map<NameId, s32> materials;
    materials[names::Materials()] = 20 - f.level->getStock(names::Materials());
    f.level->addResources(materials);
    EXPECT_EQ(mill->hoverStateName(), names::level::DeficitHover());
    // An idle building without a next level: deficit even with a full stock.
    mill->setConfig(record(f, "Mill2"));
    EXPECT_EQ(mill->hoverStateName(), names::level::DeficitHover());
    mill->setConfig(record(f, "Mill"));
    // Unreachable, paused, disabled.
    mill->setReachable(false);
    EXPECT_EQ(mill->hoverStateName(), names::level::DisableHover());
    mill->setReachable(true);
    f.level->setPaused(true);
    EXPECT_TRUE(mill->hoverStateName().empty());
    f.level->setPaused(false);
    mill->setEnabled(false);
    EXPECT_TRUE(mill->hoverStateName().empty());
}

TEST(BuildingNodeTest, ArrivalPositionsMergeCloseOnesAndDefaultToTheBottomCentre) {
    RefHandle<GBuildingNode> plain = makeRef<GBuildingNode>(ResourceKey());
    plain->setBounds(vector3d(61, 40, 0));
    plain->applyTemplate();
    ASSERT_EQ(plain->arrivalPositions().size(), 1u);
    EXPECT_EQ(plain->arrivalPositions()[0], vector2d(31, 40));

    RefHandle<GBuildingNode> marked = makeRef<GBuildingNode>(ResourceKey());
    for (vector2d p : {vector2d(10, 10), vector2d(11, 12), vector2d(30, 10), vector2d(10, 13)}) {
        RefHandle<BaseNode> m = makeRef<BaseNode>(ResourceKey(), marked.get());
        m->setName(names::level::WorkerArrivalPosition());
        m->setPosition(vector3d(p.X, p.Y, 0));
    }
    marked->applyTemplate();
    ASSERT_EQ(marked->arrivalPositions().size(), 3u);  // (11, 12) lies within 3 of (10, 10)
    EXPECT_EQ(marked->arrivalPositions()[1], vector2d(30, 10));
    EXPECT_EQ(marked->arrivalPositions()[2], vector2d(10, 13));
}

// An office away from the world's origin: its point first chosen in its own
// space (where no road is) must not stay once the markers are in the world.
TEST(BuildingNodeTest, AnOfficeAwayFromTheOriginTakesItsArrivalPointInTheWorld) {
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

TEST(BuildingNodeTest, ArrivalPointForAnIndexRanksReachablePositionsFarthestFirst) {
    WorldFixture f(worldLevel(node("GBuildingNode",
                                   name("Wide") + str("TemplateName", "Hut") + vec3("Position", "400, 0, 0"),
                                   marker("WorkerArrivalPosition", "0", "48") + marker("WorkerArrivalPosition", "64", "48") +
                                       marker("WorkerArrivalPosition", "128", "48"))));
    GBuildingNode* wide = f.level->layout().allBuildings()[0];
    ASSERT_TRUE(wide->isReachable());
    EXPECT_EQ(wide->arrivalPoint(), vector2d(400, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 0), vector2d(400, 48));  // the nearest
    // The next workers stand farther on, then round again.
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 1), vector2d(464, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 2), vector2d(528, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), 3), vector2d(400, 48));
    EXPECT_EQ(wide->arrivalPointFor(NameId("Worker1"), -1), vector2d(400, 48));
    // Moving the markers again does not move them twice.
    wide->moveMarkers(f.level->layout().walkGrid(), f.level->worldRoot());
    EXPECT_EQ(wide->arrivalPositions()[2], vector2d(528, 48));
}

// ---- Production ----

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

TEST(BuildingNodeTest, ProductionTickTimesTheCycleAndItsModifier) {
    struct Case {
        f32 modifier;
        s32 perTick;
    };
    for (const Case& c : {Case{1.0f, 50}, Case{2.0f, 100}, Case{0.001f, 50}}) {
        WorldFixture f;
        ASSERT_TRUE(f.mill);
        f.mill->setState(BuildingState::Idle, nullptr);
        f.mill->setTickEnabled(true);
        f.description->modifiers().randomResourceAppearTimeM = c.modifier;
        (void)f.mill->onTimer(50);
        EXPECT_EQ(f.mill->produceElapsed(), c.perTick) << c.modifier;
        EXPECT_TRUE(f.mill->isProduceShown());
    }
}

TEST(BuildingNodeTest, APausedLevelFreezesProductionButNotTheTimeSinceAWorkerLeft) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    f.mill->setState(BuildingState::Idle, nullptr);
    f.mill->setTickEnabled(true);
    f.mill->setIdleTime(0);
    f.level->setPaused(true);
    const s32 since = f.mill->sinceWorkerLeft();
    (void)f.mill->onTimer(50);
    EXPECT_EQ(f.mill->produceElapsed(), 0);
    EXPECT_EQ(f.mill->idleTime(), 0);
    EXPECT_EQ(f.mill->sinceWorkerLeft(), since + 50);
}

TEST(BuildingNodeTest, ACycleDropsItsPilesInStepsAndWaitsWhileTheyLieOnTheRoad) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    GBuildingNode* mill = f.mill;
    mill->setState(BuildingState::Idle, nullptr);
    mill->setTickEnabled(true);
    const s32 time = mill->produceTime();
    s32 ticks = 0;
    while (mill->cyclePiles().empty() && ticks < 200) {
        (void)mill->onTimer(50);
        ++ticks;
    }
    // Halfway the five piles of 10 gold are made: 2, 2, 2, 2 and 2.
    EXPECT_GE(mill->produceElapsed(), time / 2);
    ASSERT_EQ(mill->cyclePiles().size(), 5u);
    EXPECT_EQ(mill->dropPositions().size(), 5u);
    for (u32 i = 1; i < mill->dropPositions().size(); ++i) {
        EXPECT_LE(mill->dropPositions()[i - 1].Z, mill->dropPositions()[i].Z);
    }
    s32 total = 0;
    for (GOnRoadLocationNode* pile : mill->cyclePiles()) total += pile->resources().find(names::Gold())->value;
    EXPECT_EQ(total, 10);
    while (!mill->isRewinding() && ticks < 400) {
        (void)mill->onTimer(50);
        ++ticks;
    }
    // Five over two steps: 2 now, 3 one step later.
    EXPECT_EQ(mill->piles().size(), 2u);
    (void)mill->onTimer(50);
    EXPECT_EQ(mill->piles().size(), 2u);
    (void)mill->onTimer(50);
    EXPECT_EQ(mill->piles().size(), 5u);
    EXPECT_FALSE(mill->isRewinding());
    EXPECT_EQ(f.level->layout().resourcePiles().size(), 5u);
    for (GOnRoadLocationNode* pile : mill->piles()) {
        EXPECT_TRUE(pile->isVisible());
        EXPECT_TRUE(pile->isResourcePile());
        EXPECT_EQ(pile->getName(), names::level::OnRoadGold());
    }
    // No new cycle while the piles wait; collecting one restarts the count.
    for (s32 i = 0; i < 10; ++i) (void)mill->onTimer(50);
    EXPECT_EQ(mill->produceElapsed(), 0);
    mill->piles()[0]->collect();
    EXPECT_EQ(f.level->getStock(names::Gold()), 15 + 2);
    (void)mill->onTimer(50);
    EXPECT_EQ(mill->piles().size(), 4u);
}

// The collectors of a dropped pile walk to where it lies in the world, not
// to its marker's place in the pile's own space.
TEST(BuildingNodeTest, ADroppedPileTakesItsArrivalPositionsIntoTheWorld) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    f.mill->setState(BuildingState::Idle, nullptr);
    f.mill->setTickEnabled(true);
    for (s32 ticks = 0; f.mill->piles().size() < 5u && ticks < 400; ++ticks) (void)f.mill->onTimer(50);
    ASSERT_EQ(f.mill->piles().size(), 5u);
    for (GOnRoadLocationNode* pile : f.mill->piles()) {
        // Landed: the flight to where it lies is over.
        if (NodeState* flight = pile->getState(names::level::AppearMove())) flight->stop(true);
        ASSERT_EQ(pile->arrivalPositions().size(), 1u);
        const vector2d expected(pile->getPosition().X + std::floor(pile->getBounds().X / 2.0f + 0.5f),
                                pile->getPosition().Y + pile->getBounds().Y);
        EXPECT_EQ(pile->arrivalPositions()[0], expected);
    }
}

TEST(BuildingNodeTest, DropStepsSplitTheContainers) {
    struct Case {
        const char* produce;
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
        xml.replace(xml.find(from), from.size(), c.produce);
        f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
        f.rig.context().app()->reloadObjectsConfiguration();
        f.mill->setConfig(record(f, "Mill"));
        f.mill->computeDropPositions();
        f.mill->spawnCyclePiles(f.mill->config()->randomResource(), true);
        for (u32 step = 0; step < c.afterSteps.size(); ++step) {
            f.mill->dropStep();
            EXPECT_EQ(f.mill->piles().size(), c.afterSteps[step]) << c.produce << " step " << step;
        }
        EXPECT_FALSE(f.mill->isRewinding()) << c.produce;
    }
}

TEST(BuildingNodeTest, TenGoldOverThreePilesGivesThreeThreeFour) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    std::string xml = kBuildingsXml;
    const std::string from = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
    xml.replace(xml.find(from), from.size(), "<Produce ContainerCount=\"3\" DropCount=\"1\"/>");
    f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
    f.rig.context().app()->reloadObjectsConfiguration();
    f.mill->setConfig(record(f, "Mill"));
    f.mill->spawnCyclePiles(f.mill->config()->randomResource(), true);
    ASSERT_EQ(f.mill->cyclePiles().size(), 3u);
    // Made first is dropped first (from the back).
    std::vector<s32> amounts;
    for (u32 i = f.mill->cyclePiles().size(); i-- > 0;) {
        amounts.push_back(f.mill->cyclePiles()[i]->resources().find(names::Gold())->value);
    }
    EXPECT_EQ(amounts, (std::vector<s32>{3, 3, 4}));
}

TEST(BuildingNodeTest, MoreContainersThanDropPointsReuseThePoints) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    std::string xml = kBuildingsXml;
    const std::string from = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
    xml.replace(xml.find(from), from.size(), "<Produce ContainerCount=\"30\" DropCount=\"1\"/>");
    f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
    f.rig.context().app()->reloadObjectsConfiguration();
    f.mill->setConfig(record(f, "Mill"));
    f.mill->computeDropPositions();
    EXPECT_EQ(f.mill->dropPositions().size(), 30u);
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
    const Case cases[] = {{0, 0}, {1, 200}, {2, 350}, {3, 450}, {7, 450 + 200 * 4}};
    for (const Case& c : cases) EXPECT_EQ(f.mill->workTime(c.count), c.expected) << c.count;
    EXPECT_EQ(f.mill->actionTimeCount(), 3);
    EXPECT_EQ(f.mill->actionTimeAt(1), 150);
    EXPECT_EQ(f.mill->actionTimeAt(3), 0);
    EXPECT_EQ(f.mill->animTimeAt(5), 200);
    EXPECT_EQ(f.mill->animTimeAt(0), 400);
    // A building whose kind has no entry works for no time.
    f.mill->setConfig(record(f, "Hut"));
    EXPECT_EQ(f.mill->workTime(3), 0);
}

// ---- Workers at the building ----

TEST(BuildingNodeTest, ArrivalsAreReportedOnlyForAssignedWorkersAndTheStagecoachIsNoPresentWorker) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<GWorkerNode> stranger = f.worker();
    f.mill->workerArrived(stranger.get());
    EXPECT_EQ(f.mill->presentWorkerCount(NameId("Worker1")), 0);

    RefHandle<GWorkerNode> coach = f.worker(names::level::Dilizhans1());
    f.mill->assignWorker(coach.get());
    f.mill->workerArrived(coach.get());
    EXPECT_EQ(f.mill->presentWorkerCount(names::level::Dilizhans1()), 0);
    EXPECT_EQ(f.mill->assignedWorkerCount(names::level::Dilizhans1()), 0);

    f.mill->assignWorker(stranger.get());
    EXPECT_EQ(f.mill->assignedWorkerCount(), 1);
    f.mill->workerArrived(stranger.get());
    EXPECT_EQ(f.mill->presentWorkerCount(), 1);
    EXPECT_EQ(f.mill->presentDefaultWorkerCount(), 1);
    EXPECT_EQ(f.mill->assignedKindCount(), 0);
}

}  // namespace
}  // namespace game::test
