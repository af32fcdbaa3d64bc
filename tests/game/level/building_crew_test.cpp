// The workers of a building: who is listed as assigned and present, who is
// forgotten, and how a release starts the counters again.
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

TEST(BuildingCrewTest, ArrivalsAreReportedOnlyForAssignedWorkersAndTheStagecoachIsNoPresentWorker) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<GWorkerNode> stranger = f.worker();
    f.mill->workerArrived(stranger.get());
    EXPECT_EQ(f.mill->presentWorkerCount(NameId("Worker1")), 0);

    RefHandle<GWorkerNode> coach = f.worker(names::level::Dilizhans1());
    f.mill->crew().assign(coach.get());
    f.mill->workerArrived(coach.get());
    EXPECT_EQ(f.mill->presentWorkerCount(names::level::Dilizhans1()), 0);
    EXPECT_EQ(f.mill->crew().assignedCount(names::level::Dilizhans1()), 0);

    f.mill->crew().assign(stranger.get());
    EXPECT_EQ(f.mill->crew().assignedCount(), 1);
    f.mill->workerArrived(stranger.get());
    EXPECT_EQ(f.mill->presentWorkerCount(), 1);
    EXPECT_EQ(f.mill->crew().presentDefaultCount(), 1);
    EXPECT_EQ(f.mill->crew().assignedKindCount(), 0);
}

TEST(BuildingCrewTest, ADyingWorkerLeavesBothLists) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<GWorkerNode> here = f.worker();
    RefHandle<GWorkerNode> coming = f.worker();
    here->goTo(f.mill, false);
    coming->goTo(f.mill, false);
    f.mill->workerArrived(here.get());
    ASSERT_EQ(f.mill->crew().presentCount(), 1);
    ASSERT_EQ(f.mill->crew().assignedCount(), 1);
    f.mill->crew().forget(here.get());
    f.mill->crew().forget(coming.get());
    EXPECT_EQ(f.mill->crew().presentCount(), 0);
    EXPECT_EQ(f.mill->crew().assignedCount(), 0);
    // Forgetting one that was never listed changes nothing.
    f.mill->crew().forget(here.get());
    EXPECT_EQ(f.mill->crew().presentCount(), 0);
}

// After a release the next crew is counted from the start: its first worker
// takes the first arrival index and the first turn to leave.
TEST(BuildingCrewTest, AReleaseSendsEveryoneAwayAndStartsTheCountersAgain) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    RefHandle<GWorkerNode> first = f.worker();
    RefHandle<GWorkerNode> second = f.worker();
    first->goTo(f.mill, false);
    second->goTo(f.mill, false);
    EXPECT_EQ(first->departureTurn(), 0);
    EXPECT_EQ(second->departureTurn(), 1);
    EXPECT_EQ(second->arrivalIndex(), 1);
    f.mill->crew().noteDeparture();
    f.mill->workerArrived(first.get());

    f.mill->releaseWorkers(false);
    EXPECT_TRUE(f.mill->crew().present().empty());
    EXPECT_TRUE(f.mill->crew().assigned().empty());
    EXPECT_EQ(f.mill->crew().departureCounter(), 0);
    EXPECT_EQ(f.mill->crew().arrivalCounter(), -1);
    EXPECT_EQ(first->arrivalIndex(), -1);
    EXPECT_NE(first->target(), f.mill);
    EXPECT_NE(second->target(), f.mill);

    RefHandle<GWorkerNode> next = f.worker();
    next->goTo(f.mill, false);
    EXPECT_EQ(next->departureTurn(), 0);
    EXPECT_EQ(next->arrivalIndex(), 0);
}

}  // namespace
}  // namespace game::test
