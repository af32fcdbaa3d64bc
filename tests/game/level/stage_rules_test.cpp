// Rules of the level world a played level meets: what the start signal of
// a stage sets up and what it leaves alone (a repeated signal, the piles
// the scene file lays), where the workers at a place stand, what a refused
// build order leaves behind, and how long one pass of a location's building
// look lasts, and the marker a finished location takes away.
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "game/nodes/marker_node.h"
#include "tests/game/level/level_rig.h"
#include "tests/game/level/office_rig.h"

#include <set>
#include <utility>

namespace game::test {
namespace {

bool holds(const array<GOnRoadLocationNode*>& list, const GOnRoadLocationNode* pile) {
    for (const GOnRoadLocationNode* p : list) {
        if (p == pile) return true;
    }
    return false;
}

void startStage(GGameLevelScene* level, s32 index, const map<NameId, s32>* initResources) {
    RefHandle<CEvent> started = makeRef<GEventStageGroupStarted>(NameId("Stage"), initResources, index, 60000, false,
                                                                 NameId(), array<NameId>());
    (void)level->handleEvent(started.get());
}

TEST(StageRulesTest, AStageIsSetUpByItsFirstStartSignalAndKeepsTheScenesPiles) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GGameLevelScene* level = w.level.get();
    map<NameId, s32> init;
    init[names::Gold()] = 50;

    // The scene file's pile waits on the road for the player through the
    // first stage's start.
    startStage(level, 0, &init);
    EXPECT_EQ(w.stock(names::Gold()), 50);
    EXPECT_TRUE(holds(level->layout().resourcePiles(), w.pile));
    EXPECT_NE(w.pile->getParent(), nullptr);

    // A pile the mill dropped goes at the next stage's start; the laid one
    // stays.
    GOnRoadLocationNode* dropped = w.mill->production().dropPileNow(names::Gold(), 3, 0);
    ASSERT_NE(dropped, nullptr);
    ASSERT_TRUE(holds(level->layout().resourcePiles(), dropped));
    startStage(level, 1, &init);
    EXPECT_FALSE(holds(level->layout().resourcePiles(), dropped));
    EXPECT_TRUE(holds(level->layout().resourcePiles(), w.pile));

    // Another state end on the scene node repeats the signal: the stock the
    // player earned and the end the player asked for stay.
    w.setStock(names::Gold(), 150);
    level->endStage(true);
    ASSERT_TRUE(level->clock().isStageEnded());
    const s32 gold = w.stock(names::Gold());
    startStage(level, 1, &init);
    EXPECT_EQ(w.stock(names::Gold()), gold);
    EXPECT_TRUE(level->clock().isStageEnded());
}

TEST(StageRulesTest, WorkersAtAPlaceStandOnItsDifferentArrivalPoints) {
    // A barn on the road with three arrival points, 20 px apart.
    const std::string barn =
        node("GBuildingNode", name("Barn") + str("TemplateName", "Hut") + vec3("Position", "400, 0, 0") +
                                  vec3("Bounds", "64, 40, 0"),
             marker("WorkerArrivalPosition", "0", "48") + marker("WorkerArrivalPosition", "20", "48") +
                 marker("WorkerArrivalPosition", "40", "48"));
    WorldFixture f(worldLevel(barn));
    ASSERT_TRUE(f.level && f.office);
    f.activate();
    f.settle();
    GBuildingNode* place = nullptr;
    for (GBuildingNode* b : f.level->layout().places()) {
        if (b->getName() == NameId("Barn")) place = b;
    }
    ASSERT_NE(place, nullptr);
    std::set<std::pair<f32, f32>> points;
    for (s32 index = 0; index < 3; ++index) {
        const vector2d at = place->arrivalPointFor(names::Worker1(), index);
        points.insert({at.X, at.Y});
    }
    EXPECT_EQ(points.size(), 3u) << "workers share an arrival point";
    // A fourth worker takes the first point again.
    const vector2d first = place->arrivalPointFor(names::Worker1(), 0);
    const vector2d fourth = place->arrivalPointFor(names::Worker1(), 3);
    EXPECT_FLOAT_EQ(fourth.X, first.X);
    EXPECT_FLOAT_EQ(fourth.Y, first.Y);
}

TEST(StageRulesTest, ARefusedBuildOrderLeavesTheBuildKindsAsTheyWere) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.rocks->isReachable());
    ASSERT_TRUE(w.rocks->workCycle().buildWorkerKind.empty());
    // Nobody of that kind lives in the office: the order is refused.
    ASSERT_EQ(w.office->availableWorkers(names::level::CharacterTroll1()), 0);
    EXPECT_FALSE(w.rocks->startBuild(names::level::CharacterTroll1()));
    EXPECT_TRUE(w.rocks->workCycle().buildWorkerKind.empty());
    EXPECT_TRUE(w.rocks->workCycle().previousWorkerKind.empty());
}

TEST(StageRulesTest, OnePassOfTheBuildingLookLastsAsLongAsTheBuild) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    BaseNode* look = w.rocks->visualRoot()->findChild(NameId("Look"), 1);
    ASSERT_NE(look, nullptr);
    // The rocks' building looks are "Dig1;Dig2", played from the first.
    NodeState* dig = look->getState(NameId("Dig1"));
    ASSERT_NE(dig, nullptr);
    ASSERT_FALSE(dig->getRunAnimators().empty());
    auto* frames = static_cast<KeyFrame*>(dig->getRunAnimators()[0].get());
    ASSERT_TRUE(frames->isKindOf(AnimatorTypeId::KeyFrame));
    ASSERT_EQ(frames->duration(), 100u);
    ASSERT_TRUE(w.rocks->startBuild(NameId()));
    // 100 ms of keys over the configured build time of 1000 ms.
    EXPECT_FLOAT_EQ(frames->getTimeSpeed(), 0.1f);
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

TEST(StageRulesTest, FreeWorkersWalkingHomeCountForOrdersAsTheOfficeSendsThem) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GGameLevelScene* level = w.level.get();
    ASSERT_TRUE(w.office->dispatchWorkers(w.mill, map<NameId, s32>(), 3, false, false));
    w.tickUntil([&] { return w.mill->presentWorkerCount(names::Worker1()) == 3; });
    ASSERT_EQ(w.mill->presentWorkerCount(names::Worker1()), 3);
    w.mill->releaseWorkers(false);
    w.tick(20);
    ASSERT_EQ(w.atHome(), 0);
    ASSERT_EQ(w.office->availableWalkingHome(names::Worker1()), 3);
    // The office would send them on: the level says the order can start.
    EXPECT_TRUE(level->stock().hasWorkers(names::Worker1(), 3));
    EXPECT_TRUE(level->stock().canStartWork(w.rocks));
    EXPECT_FALSE(level->stock().hasWorkers(names::Worker1(), 4));
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

TEST(StageRulesTest, AFinishedLocationHidesItsMarkerAndLeavesTheMarkedPlaces) {
    const std::string arrow =
        "<SceneNode Type=\"BaseNode\"><Properties>" + name("Arrow") +
        "</Properties><States><State Name=\"Hide\"><Animator Type=\"KeyFrame\"><Properties>"
        "<bool Name=\"DebugDataVisible\" Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/>"
        "<KeyFrame t=\"20\" Value0=\"false\"/></Animator></State></States></SceneNode>";
    const std::string sites =
        node("GOnRoadLocationNode",
             name("Site") + str("TemplateName", "Site") + vec3("Position", "480, 32, 0") + vec3("Bounds", "32, 32, 0"),
             marker("WorkerArrivalPosition", "16", "16") + node("GMarkerNode", name("SiteMarker"), arrow)) +
        node("GOnRoadLocationNode",
             name("Plain") + str("TemplateName", "Site") + vec3("Position", "540, 32, 0") + vec3("Bounds", "32, 32, 0"));
    WorldFixture f(worldLevel("", sites));
    ASSERT_TRUE(f.level);
    GOnRoadLocationNode* site = nullptr;
    GOnRoadLocationNode* plain = nullptr;
    for (GBuildingNode* p : f.level->layout().places()) {
        if (p->getName() == NameId("Site")) site = asOnRoadLocation(p);
        if (p->getName() == NameId("Plain")) plain = asOnRoadLocation(p);
    }
    ASSERT_TRUE(site && plain);
    ASSERT_NE(site->look().markerNode(), nullptr);
    EXPECT_EQ(plain->look().markerNode(), nullptr);
    ASSERT_EQ(f.level->layout().markedPlaces().size(), 1u);
    EXPECT_EQ(f.level->layout().markedPlaces()[0], site);
    BaseNode* shown = site->look().markerNode()->findChild(NameId("Arrow"), 1);
    ASSERT_NE(shown, nullptr);

    plain->complete(false);
    EXPECT_EQ(f.level->layout().markedPlaces().size(), 1u);
    site->complete(false);
    EXPECT_TRUE(f.level->layout().markedPlaces().empty());
    EXPECT_EQ(site->look().markerNode(), nullptr);
    ASSERT_NE(shown->getCurrentState(), nullptr);
    EXPECT_EQ(shown->getCurrentState()->getNameId(), NameId("Hide"));
}

}  // namespace
}  // namespace game::test
