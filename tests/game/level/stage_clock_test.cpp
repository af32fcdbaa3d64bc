// The stage clock on its own: what a tick adds to the stage's time, its time
// within the limit and the total under each flag, the stage changes it
// records and the results of completed stages.
#include "game/base/game_events.h"
#include "game/level/stage_clock.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

TEST(StageClockTest, AdvanceTable) {
    struct Case {
        const char* what;
        bool held;
        bool stopped;
        bool completion;
        bool withoutTime;
        s32 limit;
        s32 elapsedBefore;
        s32 expectElapsed;
        s32 expectInTime;  // added by the tick
        s32 expectTotal;   // added by the tick
    };
    const Case cases[] = {
        {"running", false, false, false, false, 1000, 0, 20, 20, 20},
        {"held before the first click", true, false, false, false, 1000, 0, 0, 0, 0},
        {"time stopped", false, true, false, false, 1000, 0, 0, 0, 0},
        {"completion phase", false, false, true, false, 1000, 0, 0, 0, 20},
        {"stage without time", false, false, false, true, 1000, 0, 0, 0, 20},
        {"limit reached", false, false, false, false, 1000, 980, 1000, 0, 20},
        {"just before the limit", false, false, false, false, 1000, 970, 990, 20, 20},
        {"past the limit", false, false, false, false, 1000, 1500, 1520, 0, 20},
    };
    for (const Case& c : cases) {
        GStageClock clock;
        clock.setStageLimits(0, c.limit, false, NameId(), array<NameId>());
        clock.holdClock(false);
        clock.advance(c.elapsedBefore);
        const s32 inTimeBefore = clock.stageInTime();
        const s32 totalBefore = clock.totalTime();
        clock.setStageLimits(0, c.limit, c.withoutTime, NameId(), array<NameId>());
        clock.holdClock(c.held);
        GEventTimeStopRequest stop(c.stopped);
        EXPECT_FALSE(clock.onTimeStopRequest(&stop)) << c.what;
        clock.setCompletionPhase(c.completion);
        clock.advance(20);
        EXPECT_EQ(clock.stageElapsed(), c.expectElapsed) << c.what;
        EXPECT_EQ(clock.stageInTime() - inTimeBefore, c.expectInTime) << c.what;
        EXPECT_EQ(clock.totalTime() - totalBefore, c.expectTotal) << c.what;
    }
}

TEST(StageClockTest, InTimeStopsAtTheLimitWhileElapsedGoesOn) {
    GStageClock clock;
    EXPECT_TRUE(clock.isClockHeld());
    clock.holdClock(false);
    clock.setStageLimits(0, 100, false, NameId(), array<NameId>());
    for (s32 i = 0; i < 10; ++i) clock.advance(20);
    EXPECT_EQ(clock.stageElapsed(), 200);
    EXPECT_EQ(clock.stageInTime(), 80);  // the tick that reached 100 does not count
    // A stage finished in time adds what it had left.
    clock.addTimeProgress(20);
    EXPECT_EQ(clock.stageInTime(), 100);
}

TEST(StageClockTest, AStageIsSetUpOnceByItsRepeatedStartSignals) {
    GStageClock clock;
    clock.activateStage(true, false, true);
    EXPECT_TRUE(clock.isStageStarted());
    EXPECT_FALSE(clock.stageCompressesOffice());
    EXPECT_TRUE(clock.stageShowsOffice());
    EXPECT_TRUE(clock.setUpStage(0));
    array<NameId> kept;
    kept.push_back(NameId("Mill"));
    clock.setStageLimits(0, 5000, false, NameId("Gnome"), kept);
    // Every state end repeats the signal of the running stage.
    EXPECT_FALSE(clock.setUpStage(0));
    EXPECT_EQ(clock.stageIndex(), 0);
    EXPECT_EQ(clock.stagePlaceName(), NameId("Gnome"));
    ASSERT_EQ(clock.stageNameList().size(), 1u);

    // The next stage's activation resets what waits for its set-up.
    clock.holdClock(false);
    clock.setInputEnabled(true);
    clock.setOfficeCompressed(true);
    clock.advance(300);
    clock.activateStage(false, true, false);
    EXPECT_FALSE(clock.isInputEnabled());
    EXPECT_FALSE(clock.isOfficeCompressed());
    EXPECT_EQ(clock.stageElapsed(), 0);
    EXPECT_EQ(clock.totalTime(), 300);
    EXPECT_TRUE(clock.setUpStage(0));  // the same index, but a stage not yet set up
    EXPECT_TRUE(clock.setUpStage(1));
}

TEST(StageClockTest, CompletedStagesRecordWhetherTheyPassed) {
    struct Case {
        const char* what;
        s32 spent;
        s32 timeMs;
        bool clockOn;
        bool withoutTime;
        bool passed;
    };
    const Case cases[] = {
        {"within its time", 400, 500, true, false, true},
        {"exactly at its time", 500, 500, true, false, true},
        {"over its time", 600, 500, true, false, false},
        {"over, but the level has no clock", 600, 500, false, false, true},
        {"over, but the stage has no time", 600, 500, true, true, true},
    };
    GStageClock clock;
    clock.holdClock(false);
    for (const Case& c : cases) {
        clock.activateStage(false, true, true);
        clock.setStageLimits(0, 10000, false, NameId(), array<NameId>());
        clock.advance(c.spent);
        clock.setStageLimits(0, 10000, c.withoutTime, NameId(), array<NameId>());
        clock.completeStage(c.timeMs, c.clockOn);
        EXPECT_FALSE(clock.isStageStarted()) << c.what;
        ASSERT_FALSE(clock.stageResults().empty());
        EXPECT_EQ(clock.stageResults()[clock.stageResults().size() - 1], c.passed) << c.what;
    }
    EXPECT_EQ(clock.stageResults().size(), 5u);
}

}  // namespace
}  // namespace game::test
