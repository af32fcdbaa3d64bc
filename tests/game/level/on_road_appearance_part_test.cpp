// The timers and tutorial flags of an on-road location's looks on their own:
// the lock after appearing, the activation at the end of a drop flight, the
// fade-out after the wait, and which tutorials are still to be shown.
#include "game/level/objects/on_road_appearance_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

// The tick (counted from 1) on which check first answers true, or 0.
template <class Check>
s32 firstTrueTick(Check check, s32 ticks) {
    for (s32 i = 1; i <= ticks; ++i) {
        if (check()) return i;
    }
    return 0;
}

TEST(OnRoadAppearanceTest, TheLockRunsOutOnTheFirstTickPastItsTime) {
    const struct {
        s32 lock;
        s32 tick;
        s32 outOn;
    } cases[] = {{0, 50, 1}, {500, 50, 11}, {499, 50, 10}, {-1, 50, 1}, {2147483647, 50, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lock));
        GOnRoadAppearance look;
        look.lockTimeOnAppear = c.lock;
        look.appearLockTimer = 12345;
        look.lock();
        EXPECT_EQ(firstTrueTick([&] { return look.lockRunsOut(c.tick); }, 20), c.outOn);
    }
    // The timer stops at the largest count rather than wrap round to a
    // negative time that would hold the lock again.
    GOnRoadAppearance look;
    look.lockTimeOnAppear = 100;
    look.appearLockTimer = 2147483600;
    EXPECT_TRUE(look.lockRunsOut(2147483647));
    EXPECT_TRUE(look.lockRunsOut(2147483647));
}

TEST(OnRoadAppearanceTest, ADroppedPileIsActivatedOnceItsFlightHasEnded) {
    GOnRoadAppearance look;
    EXPECT_EQ(firstTrueTick([&] { return look.activationDue(50); }, 10), 0);
    look.activatePending = true;
    look.activateDelay = 100;
    // 100, 50, 0 count down; the tick after the delay went below 0 activates.
    EXPECT_EQ(firstTrueTick([&] { return look.activationDue(50); }, 10), 4);
    EXPECT_FALSE(look.activatePending);
    EXPECT_FALSE(look.activationDue(50));
}

TEST(OnRoadAppearanceTest, TheFadeOutWaitsThenLowersTheAlphaToNothing) {
    GOnRoadAppearance look;
    look.hideDelay = 100;
    look.fadeTimeLeft = 200;
    std::vector<s32> alphas;
    for (s32 i = 0; i < 10; ++i) alphas.push_back(look.fadeStep(50, 200));
    const std::vector<s32> expected{-1, -1, 255, 191, 127, 63, 0, -1, -1, -1};
    EXPECT_EQ(alphas, expected);
    EXPECT_TRUE(look.hidden);

    // No fade time: hidden at once after the wait.
    GOnRoadAppearance quick;
    quick.fadeTimeLeft = 200;
    EXPECT_EQ(quick.fadeStep(50, 0), 0);
    EXPECT_TRUE(quick.hidden);
}

TEST(OnRoadAppearanceTest, TutorialsLeftToShow) {
    const struct {
        const char* what;
        bool first;
        bool firstShown;
        bool second;
        bool secondShown;
        bool common;
        bool toShow;
        bool toShowWithCommon;
    } cases[] = {
        {"none", false, false, false, false, false, false, false},
        {"a first one", true, false, false, false, false, true, true},
        {"a first one shown", true, true, false, false, false, false, false},
        {"a second one", false, false, true, false, false, true, true},
        {"both shown", true, true, true, true, false, false, false},
        {"a common one only", false, false, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GOnRoadAppearance look;
        if (c.first) look.firstTutorialFileName = u"First.xml";
        look.firstTutorialShown = c.firstShown;
        if (c.second) look.tutorialFileName = u"Second.xml";
        look.tutorialShown = c.secondShown;
        if (c.common) look.commonTutorialFileName = u"Common.xml";
        EXPECT_EQ(look.firstTutorialPending(), c.first && !c.firstShown);
        EXPECT_EQ(look.hasTutorialToShow(false), c.toShow);
        EXPECT_EQ(look.hasTutorialToShow(true), c.toShowWithCommon);
    }
}

}  // namespace
}  // namespace game::test
