// The stage clock of the game-play HUD: the bar under "TimeNode" with one
// checkpoint per stage. It is laid out when the level is entered, follows
// the running stage on the scene's tick, warns with "AlmostEnd" when little
// time is left and with "TimeOver" once the stage's time has run out, shows
// the stage as paused (its checkpoint and the "PauseText") while the clock
// stands still, and passes or fails the stage's checkpoint when the
// stage-complete group starts.
#pragma once

#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseNode;
}

namespace game {

using namespace ::kyr;

class GGameLevelScene;
class GProgressBarWithCheckpointsNode;

class GTimeBar {
public:
    // The checkpoint of a stage flashes when less than this is left.
    static constexpr s32 kAlmostEndMs = 10000;
    // "TimeOver" fades out this long when the stage-complete group starts.
    static constexpr s32 kTimeOverFadeOutMs = 500;

    GTimeBar() = default;
    GTimeBar(const GTimeBar&) = delete;
    GTimeBar& operator=(const GTimeBar&) = delete;

    // The "PauseText" and, with the clock, "TimeNode" of the upper panel with
    // its bar, from the HUD's root ("Scene"); a null root unbinds, and an
    // unbound bar does nothing.
    void bind(BaseNode* root, bool withClock = true);
    // A node that is no level scene clears the link.
    void setLevelScene(BaseNode* level);
    // The clock shows only in levels that have it on.
    void showClock(bool on);
    // The range, the stage shares and the checkpoints from the level's
    // objective; the bar starts empty.
    void layout();
    // The running stage's share of the bar, its warnings and, in developer
    // mode, its elapsed seconds on the checkpoint. Called while the level
    // runs unpaused.
    void update(bool developer);
    // A new stage may warn again that its time is over.
    void onStageActivated() { timeOverPlayed_ = false; }
    // The stage-complete group started: the checkpoint passes with the time
    // left credited to the level, or fails when the clock ran out.
    void closeStage();
    // The running stage's checkpoint shows the clock as stopped or not.
    void showPaused(bool stopped);
    // The checkpoint and the pause text show whether the level's clock
    // stands still (paused, stopped, held for the first click, locked by a
    // pause request or in the completion phase) in a stage with time.
    void updatePauseIndicator();
    // The warning cue, silenced when the scene goes.
    static void stopAlmostEnd();

    [[nodiscard]] GProgressBarWithCheckpointsNode* bar() const;
    [[nodiscard]] BaseNode* node() const { return node_.get(); }
    [[nodiscard]] BaseNode* pauseText() const { return pauseText_.get(); }
    [[nodiscard]] GGameLevelScene* levelScene() const;
    [[nodiscard]] bool isTimeOverPlayed() const { return timeOverPlayed_; }
    // The layouts done (one per forward entry of the scene).
    [[nodiscard]] s32 layoutCount() const { return layoutCount_; }

private:
    TypedNodeRef<GProgressBarWithCheckpointsNode, GameTypeId::ProgressBarWithCheckpointsNode> bar_;
    BaseNodeRef node_;
    BaseNodeRef pauseText_;
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> level_;
    bool timeOverPlayed_ = false;
    s32 layoutCount_ = 0;
};

}  // namespace game
