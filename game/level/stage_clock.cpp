// The stage clock's tick and the stage changes it records.
#include "game/level/stage_clock.h"

#include "game/base/game_events.h"

namespace game {

void GStageClock::advance(s32 dt) {
    if (clockHeld_ || clockStopped_) return;
    if (!completionPhase_ && !stageWithoutTime_) {
        stageElapsed_ += dt;
        // The test reads the sum just made, so the tick that reaches the limit adds nothing here:
        // with a limit of 1000 and 990 elapsed, a tick of 16 gives 1006 and is not counted.
        if (stageElapsed_ < stageTimeLimit_) stageInTime_ += dt;
    }
    totalTime_ += dt;
}

void GStageClock::activateStage(bool firstStage, bool compressesOffice, bool showsOffice) {
    if (firstStage) stageStarted_ = true;
    stageSetUp_ = false;
    inputEnabled_ = false;
    officeCompressed_ = false;
    stageElapsed_ = 0;
    stageCompressesOffice_ = compressesOffice;
    stageShowsOffice_ = showsOffice;
}

bool GStageClock::setUpStage(s32 stageIndex) {
    // activateStage clears the mark, so the first signal after it gets through even for the same
    // index; stageIndex_ itself changes only in setStageLimits.
    if (stageSetUp_ && stageIndex_ == stageIndex) return false;
    stageSetUp_ = true;
    stageStarted_ = true;
    return true;
}

void GStageClock::setStageLimits(s32 stageIndex, s32 timeLimitMs, bool withoutTime, NameId placeName,
                                 const array<NameId>& notUpgradePlaces) {
    stageIndex_ = stageIndex;
    stageTimeLimit_ = timeLimitMs;
    stageWithoutTime_ = withoutTime;
    stagePlaceName_ = placeName;
    stageNameList_ = notUpgradePlaces;
}

void GStageClock::completeStage(s32 timeMs, bool clockOn) {
    stageStarted_ = false;
    // Using up timeMs exactly still passes: 60000 against 60000 elapsed stores true.
    stageResults_.push_back(timeMs >= stageElapsed_ || !clockOn || stageWithoutTime_);
}

bool GStageClock::onTimeStopRequest(GEventTimeStopRequest* event) {
    clockStopped_ = event->stop;
    return false;
}

}  // namespace game
