// Workers: speed limits, the order and spacing of departures (every worker
// assigned to a place leaves, in the order it was assigned), arrival where
// no path leads, the rest at a place and the stage end, the stagecoach's
// speeds, the direction table of its record; and the walking-speed
// spreader.
#include "tests/game/level/level_rig.h"

#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/global_config.h"

#include <vector>

namespace game::test {
namespace {

// A worker of the fixture standing at home in the office.
RefHandle<GWorkerNode> homeWorker(WorldFixture& f) {
    RefHandle<GWorkerNode> w = f.worker();
    w->goTo(f.office, true);
    (void)w->onTimer(30);
    EXPECT_EQ(w->workerState(), WorkerState::Standing);
    EXPECT_EQ(w->target(), f.office);
    return w;
}

// Ticks the worker with the two places it walks between until it is in
// the state (or a long walk has passed).
void walkUntil(WorldFixture& f, GWorkerNode& w, s32 state) {
    for (s32 i = 0; i < 300 && w.workerState() != state; ++i) {
        (void)f.office->onTimer(30);
        (void)f.mill->onTimer(30);
        (void)w.onTimer(30);
    }
}

TEST(WorkerNodeTest, SpeedStaysWithinTheRecordsLimits) {
    WorldFixture f;
    RefHandle<GWorkerNode> w = f.worker();
    EXPECT_EQ(w->speed(), 200);
    w->setSpeed(500);
    EXPECT_EQ(w->speed(), 300);
    w->setSpeed(50);
    EXPECT_EQ(w->speed(), 100);
    RefHandle<GWorkerNode> fresh = makeRef<GWorkerNode>(ResourceKey());
    EXPECT_EQ(fresh->speed(), 260);
    EXPECT_TRUE(fresh->isKindOf(GameTypeId::CharacterNode));
}

TEST(WorkerNodeTest, TwoWorkersSentTogetherToAPlainBuildingBothLeaveInTheirOrder) {
    WorldFixture f;
    ASSERT_TRUE(f.mill && f.office);
    RefHandle<GWorkerNode> a = homeWorker(f);
    RefHandle<GWorkerNode> b = homeWorker(f);
    a->goTo(f.mill, false);
    b->goTo(f.mill, false);
    EXPECT_EQ(a->departureTurn(), 0);
    EXPECT_EQ(b->departureTurn(), 1);
    (void)b->onTimer(30);
    EXPECT_EQ(b->workerState(), WorkerState::Waiting);  // not its turn
    (void)a->onTimer(30);
    EXPECT_EQ(a->workerState(), WorkerState::Walking);
    EXPECT_EQ(f.office->crew().sinceWorkerLeft(), 0);
    EXPECT_EQ(f.office->crew().lastLeftVelocity(), 200);
    // Its turn now, but the first is only 0 pixels away: 200 px/s times the
    // office's time since, over 1024, must exceed 1.5 x 20.
    std::vector<s32> waited;
    for (s32 tick = 1; tick <= 6 && b->workerState() == WorkerState::Waiting; ++tick) {
        (void)f.office->onTimer(50);
        (void)b->onTimer(0);
        waited.push_back(tick);
    }
    EXPECT_EQ(b->workerState(), WorkerState::Walking);
    EXPECT_EQ(waited.size(), 4u);  // (200 x 200) >> 10 = 39 > 30; at 150 ms, 29
    EXPECT_EQ(f.mill->crew().departureCounter(), 2);

    // Both get there.
    for (s32 i = 0; i < 200; ++i) {
        (void)a->onTimer(30);
        (void)b->onTimer(30);
    }
    EXPECT_EQ(a->workerState(), WorkerState::Arrived);
    EXPECT_EQ(b->workerState(), WorkerState::Arrived);
    EXPECT_EQ(f.mill->presentWorkerCount(), 2);
}

TEST(WorkerNodeTest, AWorkerSentElsewhereHoldsNobodyUp) {
    WorldFixture f;
    ASSERT_TRUE(f.mill && f.office);
    RefHandle<GWorkerNode> a = homeWorker(f);
    RefHandle<GWorkerNode> b = homeWorker(f);
    a->goTo(f.mill, false);
    b->goTo(f.mill, false);
    a->redirect(f.office, false);
    for (s32 i = 0; i < 10 && b->workerState() == WorkerState::Waiting; ++i) {
        (void)f.office->onTimer(50);
        (void)b->onTimer(0);
    }
    EXPECT_EQ(b->workerState(), WorkerState::Walking);
}

TEST(WorkerNodeTest, SpacingWaitsForTheLastToHaveWalkedOneAndAHalfWidths) {
    WorldFixture f;
    ASSERT_TRUE(f.mill && f.office);
    RefHandle<GWorkerNode> a = homeWorker(f);
    RefHandle<GWorkerNode> b = homeWorker(f);
    b->setBounds(vector3d(40, 30, 0));
    a->goTo(f.mill, false);
    (void)a->onTimer(30);
    b->goTo(f.mill, false);
    // More than 60 pixels at 200 px/s: (200 x t) >> 10 > 60 from t = 312.
    s32 t = 0;
    while (b->workerState() == WorkerState::Waiting && t < 1000) {
        (void)f.office->onTimer(10);
        t += 10;
        (void)b->onTimer(0);
    }
    EXPECT_EQ(t, 320);
}

TEST(WorkerNodeTest, ASpacingOfHoursDoesNotOverflow) {
    WorldFixture f;
    ASSERT_TRUE(f.office);
    for (s32 i = 0; i < 3; ++i) (void)f.office->onTimer(0x7FFFFFF0u);
    EXPECT_EQ(f.office->crew().sinceWorkerLeft(), 0x7FFFFFFF);
    RefHandle<GWorkerNode> a = homeWorker(f);
    RefHandle<GWorkerNode> b = homeWorker(f);
    a->goTo(f.mill, false);
    (void)a->onTimer(30);
    for (s32 i = 0; i < 3; ++i) (void)f.office->onTimer(0x7FFFFFF0u);
    b->goTo(f.mill, false);
    (void)b->onTimer(0);
    EXPECT_EQ(b->workerState(), WorkerState::Walking);
}

TEST(WorkerNodeTest, APlaceNoPathReachesIsReachedAtOnceWhereTheWorkerStands) {
    WorldFixture f(worldLevel(node("GBuildingNode", name("Far") + str("TemplateName", "Hut") + vec3("Position", "500, 0, 0"),
                                   marker("WorkerArrivalPosition", "0", "110"))));
    GBuildingNode* far = f.level->layout().allBuildings()[0];
    RefHandle<GWorkerNode> w = homeWorker(f);
    const vector3d before = w->getPosition();
    w->goTo(far, false);
    (void)w->onTimer(30);
    EXPECT_EQ(w->workerState(), WorkerState::Arrived);
    EXPECT_EQ(w->getPosition(), before);
    EXPECT_EQ(far->presentWorkerCount(), 1);

    // Released, it rests there before it walks home.
    far->releaseWorkers(false);
    EXPECT_EQ(w->workerState(), WorkerState::Resting);
    EXPECT_EQ(w->restTime(), f.rig.context().app()->globalConfig()->workerRestTime - 1);
}

TEST(WorkerNodeTest, LeavingAPlaceRestsUnlessTheStageEnded) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<GWorkerNode> w = homeWorker(f);
    w->goTo(f.mill, false);
    walkUntil(f, *w, WorkerState::Arrived);
    ASSERT_EQ(w->workerState(), WorkerState::Arrived);
    w->leavePlace();
    EXPECT_EQ(w->workerState(), WorkerState::Resting);
    EXPECT_EQ(w->target(), f.office);
    EXPECT_EQ(w->previousPlace(), f.mill);
    const s32 rest = w->restTime();
    EXPECT_EQ(rest, 5000 - 1);  // the tick of 1 ms that follows

    // The stage ends: the resting worker walks at once, and rests no more.
    f.level->endStage(true);
    EXPECT_EQ(w->workerState(), WorkerState::WalkingHome);
    EXPECT_FALSE(w->restsBeforeHome());
    walkUntil(f, *w, WorkerState::Standing);
    EXPECT_EQ(w->workerState(), WorkerState::Standing);
    w->goTo(f.mill, false);
    walkUntil(f, *w, WorkerState::Arrived);
    ASSERT_EQ(w->workerState(), WorkerState::Arrived);
    w->leavePlace();  // no rest: on its way home at once
    EXPECT_EQ(w->workerState(), WorkerState::WalkingHome);
}

TEST(WorkerNodeTest, StagecoachSpeedsComeFromTheGlobalsUntilRestored) {
    WorldFixture f;
    RefHandle<GWorkerNode> w = f.worker();
    w->useStagecoachSpeeds();
    EXPECT_EQ(w->speed(), 250);
    ASSERT_TRUE(w->savedWorkerConfig());
    w->setSpeed(1000);
    EXPECT_EQ(w->speed(), 300);
    w->restoreWorkerConfig();
    EXPECT_EQ(w->speed(), 200);
    EXPECT_EQ(w->savedWorkerConfig(), nullptr);
}

TEST(WorkerNodeTest, ARecordsDirectionsLimitTheWorkDirectionsOnly) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.write("workers.xml",
              "<ObjectsConfiguration><Worker><Name Value=\"W\"/>"
              "<AvailableDirections AnimationName=\"Hammer\"><Up Value=\"true\"/><Down Value=\"false\"/>"
              "<Left Value=\"no\"/></AvailableDirections></Worker></ObjectsConfiguration>");
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    RefHandle<XmlReader> reader = rig.context().device()->getFileSystem()->createXmlReader(stringw(u"workers.xml"));
    ASSERT_TRUE(reader);
    (void)objects->load(*reader);
    RefHandle<GWorkerNode> w = makeRef<GWorkerNode>(ResourceKey());
    w->setWorkerConfig(objects->findWorker(NameId("W")));
    const NameId hammer("Hammer");
    EXPECT_TRUE(w->isDirectionAvailable(2, hammer));   // Up
    EXPECT_FALSE(w->isDirectionAvailable(6, hammer));  // Down
    EXPECT_FALSE(w->isDirectionAvailable(4, hammer));  // Left: only "true" is true
    EXPECT_TRUE(w->isDirectionAvailable(6, NameId("Other")));
    EXPECT_TRUE(w->isDirectionAvailable(6, NameId()));
    // Straight down is not there: the nearest allowed direction is taken.
    EXPECT_EQ(w->DirectionFromAngle(vector2d(0, 1), hammer), 5);
    EXPECT_EQ(w->DirectionFromAngle(vector2d(0, 1), NameId()), 6);
}

TEST(WorkerNodeTest, WorkCuesNeedARecordEntryAndRespectTheTutorialList) {
    WorldFixture f;
    RefHandle<GWorkerNode> w = f.worker();
    f.rig.context().app()->globalConfig()->noSoundWithTutorial.push_back(NameId("Hammer"));
    w->playWorkCue(true, stringc("Hammer"));
    EXPECT_EQ(w->workCue(), nullptr);
    w->playWorkCue(false, stringc("Hammer"));  // no cue for it in the record
    EXPECT_EQ(w->workCue(), nullptr);
    w->stopWorkCue();
}

// ---- The spreader ----

RefHandle<GWorkerNode> walker(WorldFixture& f, vector2d at, std::initializer_list<vector2d> ahead, s32 state) {
    RefHandle<GWorkerNode> w = f.worker();
    array<vector2d> points;
    points.push_back(at);
    for (const vector2d& p : ahead) points.push_back(p);
    w->useMoveAnimations();
    (void)w->setPath(points, false);
    w->setWorkerState(state);
    return w;
}

TEST(WorkerNodeTest, SpreaderStaggersOverlappingWalkersGoingTheSameWay) {
    WorldFixture f;
    WorkerSpeedSpreader* spreader = f.office->speedSpreader();
    ASSERT_TRUE(spreader);
    // Three walkers going left, overlapping, with 4, 2 and 3 points ahead.
    RefHandle<GWorkerNode> a = walker(f, {300, 48}, {{250, 48}, {200, 48}, {150, 48}, {100, 48}}, WorkerState::Walking);
    RefHandle<GWorkerNode> b = walker(f, {305, 48}, {{250, 48}, {100, 48}}, WorkerState::WalkingHome);
    RefHandle<GWorkerNode> c = walker(f, {310, 48}, {{250, 48}, {200, 48}, {100, 48}}, WorkerState::Walking);
    // One going right among them, one standing.
    RefHandle<GWorkerNode> d = walker(f, {302, 48}, {{400, 48}}, WorkerState::Walking);
    RefHandle<GWorkerNode> e = walker(f, {300, 48}, {{250, 48}}, WorkerState::Standing);
    for (GWorkerNode* w : {a.get(), b.get(), c.get(), d.get(), e.get()}) w->setSpeed(123);
    spreader->update(200);  // counts down first
    EXPECT_EQ(a->speed(), 123);
    spreader->update(200);
    EXPECT_EQ(b->speed(), 300);  // fewest points ahead
    EXPECT_EQ(c->speed(), 200);
    EXPECT_EQ(a->speed(), 100);
    EXPECT_EQ(d->speed(), 200);  // its own velocity
    EXPECT_EQ(e->speed(), 123);  // not walking: untouched
}

TEST(WorkerNodeTest, SpreaderLeavesWalkersApartOrCrossingAtTheirOwnSpeed) {
    WorldFixture f;
    WorkerSpeedSpreader* spreader = f.office->speedSpreader();
    RefHandle<GWorkerNode> a = walker(f, {300, 48}, {{100, 48}}, WorkerState::Walking);
    RefHandle<GWorkerNode> b = walker(f, {305, 48}, {{500, 48}}, WorkerState::Walking);
    RefHandle<GWorkerNode> c = walker(f, {100, 48}, {{0, 48}}, WorkerState::Walking);
    for (GWorkerNode* w : {a.get(), b.get(), c.get()}) w->setSpeed(123);
    spreader->update(10);
    spreader->update(10);
    EXPECT_EQ(a->speed(), 200);
    EXPECT_EQ(b->speed(), 200);
    EXPECT_EQ(c->speed(), 200);
}

}  // namespace
}  // namespace game::test
