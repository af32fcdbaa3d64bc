// The level's stage clock: which stage runs, its time limit, the time spent
// in it and the part of it spent within the limit, the level's total time,
// the pause and clock flags, and the flags of the stage's phases (started,
// set up, ended, completion, input, office compressed, no stagecoach, a
// build task running, the tutorial over). It knows nothing of the places:
// the level scene tells it what happened and reads it back.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GEventTimeStopRequest;

class GStageClock {
public:
    // ---- The tick ----
    // Advances the clock by dt unless it is held or stopped: the stage's
    // elapsed time (not in the completion phase, nor in a stage without
    // time), its time within the limit, and the total.
    void advance(s32 dt);

    // ---- Stage changes ----
    // A stage is activated: its set-up is to come, input waits for the
    // stagecoach, the office is not compressed and the stage's time starts
    // at 0.
    void activateStage(bool firstStage, bool compressesOffice, bool showsOffice);
    // A stage's start signal; false when the same stage was set up already
    // (every state end on the scene node repeats the signal).
    [[nodiscard]] bool setUpStage(s32 stageIndex);
    // The stage's index, limits and craft place, once it is set up.
    void setStageLimits(s32 stageIndex, s32 timeLimitMs, bool withoutTime, NameId placeName, const array<NameId>& notUpgradePlaces);
    void setStagePlace(GBuildingNode* place) { stagePlace_ = place; }
    // The stage is complete in timeMs: passed when within it, or when the
    // level runs without a clock, or when the stage has no time.
    void completeStage(s32 timeMs, bool clockOn);
    // The running group of objectives, and whether it is the stage-complete
    // group (the completion phase).
    void setActiveGroup(s32 groupIndex) { activeGroupIndex_ = groupIndex; }
    void setCompletionPhase(bool completion) { completionPhase_ = completion; }

    // ---- Flags set by the level and its requests ----
    void setPaused(bool paused) { paused_ = paused; }
    // A pause request holds the pause against the game-play scene's resume.
    void lockPause(bool locked) { pauseLocked_ = locked; }
    void holdClock(bool held) { clockHeld_ = held; }
    // A time stop request stops or restarts the clock.
    bool onTimeStopRequest(GEventTimeStopRequest* event);
    void setStageEnded(bool ended) { stageEnded_ = ended; }
    void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
    void setOfficeCompressed(bool compressed) { officeCompressed_ = compressed; }
    void setNoStagecoach(bool none) { noStagecoach_ = none; }
    void setBuildingInProgress(bool running) { buildingInProgress_ = running; }
    void setTutorialStopped(bool stopped) { tutorialStopped_ = stopped; }
    // The game-play scene's time bar shows the time within the limit; a
    // stage finished in time adds what it had left.
    void addTimeProgress(s32 ms) { stageInTime_ += ms; }

    // ---- What the level, the game-play scene and the objectives read ----
    [[nodiscard]] bool isPaused() const { return paused_; }
    [[nodiscard]] bool isClockHeld() const { return clockHeld_; }
    [[nodiscard]] bool isPauseLocked() const { return pauseLocked_; }
    [[nodiscard]] bool isClockStopped() const { return clockStopped_; }
    [[nodiscard]] bool isInputEnabled() const { return inputEnabled_; }
    [[nodiscard]] bool isStageEnded() const { return stageEnded_; }
    [[nodiscard]] bool isStageStarted() const { return stageStarted_; }
    [[nodiscard]] bool isCompletionPhase() const { return completionPhase_; }
    [[nodiscard]] bool isOfficeCompressed() const { return officeCompressed_; }
    [[nodiscard]] bool hasNoStagecoach() const { return noStagecoach_; }
    [[nodiscard]] bool isBuildingInProgress() const { return buildingInProgress_; }
    [[nodiscard]] bool isTutorialStopped() const { return tutorialStopped_; }
    [[nodiscard]] bool stageShowsOffice() const { return stageShowsOffice_; }
    [[nodiscard]] bool stageCompressesOffice() const { return stageCompressesOffice_; }
    [[nodiscard]] s32 stageIndex() const { return stageIndex_; }
    [[nodiscard]] s32 stageTimeLimit() const { return stageTimeLimit_; }
    [[nodiscard]] bool isStageWithoutTime() const { return stageWithoutTime_; }
    [[nodiscard]] s32 stageElapsed() const { return stageElapsed_; }
    [[nodiscard]] s32 stageInTime() const { return stageInTime_; }
    [[nodiscard]] s32 totalTime() const { return totalTime_; }
    [[nodiscard]] s32 activeGroupIndex() const { return activeGroupIndex_; }
    [[nodiscard]] const array<bool>& stageResults() const { return stageResults_; }
    [[nodiscard]] NameId stagePlaceName() const { return stagePlaceName_; }
    [[nodiscard]] const array<NameId>& stageNameList() const { return stageNameList_; }
    [[nodiscard]] GBuildingNode* stagePlace() const { return stagePlace_; }

private:
    bool paused_ = false;
    // Held until the player's first click; the random events wait with it.
    bool clockHeld_ = true;
    bool pauseLocked_ = false;
    bool clockStopped_ = false;
    array<bool> stageResults_;
    s32 totalTime_ = 0;
    s32 stageIndex_ = -1;
    s32 stageTimeLimit_ = 0;
    bool stageWithoutTime_ = false;
    s32 stageElapsed_ = 0;
    s32 activeGroupIndex_ = -1;
    s32 stageInTime_ = 0;
    NameId stagePlaceName_;
    array<NameId> stageNameList_;
    GBuildingNode* stagePlace_ = nullptr;
    bool stageShowsOffice_ = true;
    bool stageCompressesOffice_ = true;
    bool stageStarted_ = false;
    // The running stage has been set up by its first start signal; later
    // signals of the same stage leave its stock, piles and end request.
    bool stageSetUp_ = false;
    bool stageEnded_ = false;
    bool completionPhase_ = false;
    bool inputEnabled_ = false;
    bool officeCompressed_ = false;
    bool noStagecoach_ = false;
    bool buildingInProgress_ = false;
    bool tutorialStopped_ = false;
};

}  // namespace game
