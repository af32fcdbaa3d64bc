// The timers and tutorial flags of an on-road location's looks.
#include "game/level/objects/on_road_appearance_part.h"

#include "engine/nodes/progress_bar_node.h"

namespace game {

namespace {

// The sum is made in 64 bits, so it cannot overflow before the clamp; 2147483640 plus 16 gives
// 2147483647. The lower bound is -2147483647, one above the smallest s32.
s32 saturatedSum(s32 a, s32 b) {
    const s64 value = static_cast<s64>(a) + b;
    if (value > 2147483647) return 2147483647;
    if (value < -2147483647) return -2147483647;
    return static_cast<s32>(value);
}

}  // namespace

// The timer counts up from the 0 that lock() sets. The comparison is strict: with a lock time of 0
// a 16 ms tick ends the lock, a 0 ms tick does not.
bool GOnRoadAppearance::lockRunsOut(s32 elapsedMs) {
    appearLockTimer = saturatedSum(appearLockTimer, elapsedMs);
    return appearLockTimer > lockTimeOnAppear;
}

// The test comes before the subtraction: a delay of 100 with 50 ms ticks goes 50, 0, -50, and the
// fourth call returns true, once.
bool GOnRoadAppearance::activationDue(s32 elapsedMs) {
    if (!activatePending) return false;
    if (activateDelay < 0) {
        activatePending = false;
        return true;
    }
    activateDelay -= elapsedMs;
    return false;
}

s32 GOnRoadAppearance::fadeStep(s32 elapsedMs, s32 fadeTime) {
    if (hidden) return -1;
    if (hideDelay > 0) {
        hideDelay -= elapsedMs;
        return -1;
    }
    // Alpha is taken before the time is subtracted, so 500 left of 1000 gives 127. A fadeTime of 0
    // skips the division and hides at once.
    if (fadeTimeLeft > 0 && fadeTime > 0) {
        const f32 alpha = static_cast<f32>(fadeTimeLeft) / static_cast<f32>(fadeTime) * 255.0f;
        fadeTimeLeft -= elapsedMs;
        return alpha >= 255.0f ? 255 : static_cast<s32>(static_cast<u32>(alpha));
    }
    hidden = true;
    return 0;
}

bool GOnRoadAppearance::firstTutorialPending() const { return !firstTutorialShown && !firstTutorialFileName.empty(); }

bool GOnRoadAppearance::hasTutorialToShow(bool includeCommon) const {
    return firstTutorialPending() || (!tutorialFileName.empty() && !tutorialShown) || (includeCommon && !commonTutorialFileName.empty());
}

BaseProgressBarNode* GOnRoadAppearance::respawnBar() const { return respawnBarRef.get(); }

}  // namespace game
