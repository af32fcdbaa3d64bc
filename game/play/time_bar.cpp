// The stage clock of the HUD: layout, the tick's display and warnings, the
// pause look and the stage's checkpoint at its end.
#include "game/play/time_bar.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "engine/scene/node_state.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/rules/level_objective.h"

namespace game {

namespace {

// Null without a device, so each caller tests the result before it plays or stops a cue.
SoundManager* soundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

// A null node, or one that has no current state yet, matches no name. The pause text therefore
// gets its first state from updatePauseIndicator whichever way the clock stands.
bool currentStateIs(const BaseNode* node, NameId name) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state && state->getNameId() == name;
}

bool clockOn(GGameLevelScene* level) {
    LevelDescription* description = level->levelDescription();
    return description && description->isClockOn();
}

}  // namespace

// Without the clock its two nodes are bound from a null root, which unbinds them, while the pause
// text still binds from the real root. The methods that need the bar then return early or skip
// that part.
void GTimeBar::bind(BaseNode* root, bool withClock) {
    namespace np = names::play;
    (void)bindNodes(withClock ? root : nullptr, {
                              {node_, {np::GameMenu(), np::UpperPanel(), np::TimeNode()}, NodeNeed::Required},
                              {bar_, {np::GameMenu(), np::UpperPanel(), np::TimeNode(), np::TimeProgressBar()},
                               NodeNeed::Required},
                          });
    (void)bindNodes(root, {{pauseText_, {np::GameMenu(), np::PauseText()}, NodeNeed::Required}});
}

void GTimeBar::setLevelScene(BaseNode* level) { level_ = level; }

GProgressBarWithCheckpointsNode* GTimeBar::bar() const { return bar_.get(); }
GGameLevelScene* GTimeBar::levelScene() const { return level_.get(); }

void GTimeBar::showClock(bool on) {
    if (BaseNode* time = node_.get()) time->setVisible(on);
}

void GTimeBar::layout() {
    GProgressBarWithCheckpointsNode* bar = bar_.get();
    GGameLevelScene* level = level_.get();
    GLevelObjective* objective = level ? level->levelObjective() : nullptr;
    // Everything is checked before the first change, so a call that comes too early leaves the
    // former layout and layoutCount_ as they were.
    if (!bar || !level || !level->levelDescription() || !objective) return;
    ++layoutCount_;
    const s32 total = objective->totalTimeSeconds;
    // The bar's range is in seconds, but the clock counts in milliseconds. Each value taken from
    // the clock for the bar is divided by 1000 for that reason.
    bar->setMinValue(0.0f);
    bar->setMaxValue(static_cast<f32>(total));
    // The order matters: old checkpoints go before new shares are appended, the layout runs on the
    // full list of shares, and the without-time marks come last because they address checkpoints
    // by index.
    bar->clearCheckpoints();
    // With a total of 300 seconds, stages of 60, 90 and 150 seconds get the shares 0.2, 0.3 and
    // 0.5.
    for (u32 i = 0; i < objective->stageTimesSeconds.size(); ++i) {
        const u32 seconds = static_cast<u32>(objective->stageTimesSeconds[i]);
        // A level whose stages add up to no time has no shares to give.
        bar->fractions.push_back(total > 0 ? static_cast<f32>(seconds) / static_cast<f32>(total) : 0.0f);
    }
    bar->layoutCheckpoints();
    for (u32 i = 0; i < objective->stageTimesSeconds.size(); ++i) {
        (void)bar->setCheckpointWithoutTime(i, objective->isStageWithoutTime(i));
    }
    bar->setValue(0.0f);
}

void GTimeBar::update(bool developer) {
    GProgressBarWithCheckpointsNode* bar = bar_.get();
    GGameLevelScene* level = level_.get();
    if (!bar || !level) return;
    const s32 stage = level->clock().stageIndex();
    // Before the first stage starts there is no stage clock to show.
    if (!clockOn(level) || stage < 0) return;
    const u32 index = static_cast<u32>(stage);
    const s32 limit = level->clock().stageTimeLimit();
    const s32 elapsed = level->clock().stageElapsed();
    // Whole seconds, rounded down: 12999 ms shows as 12.
    if (developer) (void)bar->setCheckpointTime(index, elapsed / 1000);
    // A stage without time has no limit to warn of, whatever its "Time"
    // says.
    const bool timed = !level->clock().isStageWithoutTime();
    // The bar moves only while the stage has time left; 45500 ms puts it at 45.5. Once the limit
    // is reached it keeps its last value until closeStage.
    if (elapsed < limit) {
        bar->setValue(static_cast<f32>(level->clock().stageInTime()) / 1000.0f);
    } else if (timed && !timeOverPlayed_) {
        // Set before the cue is asked for, so later ticks of the same stage stay silent even if
        // there was no sound manager. onStageActivated clears it for the next stage.
        timeOverPlayed_ = true;
        stopAlmostEnd();
        if (SoundManager* sounds = soundManager()) (void)sounds->playCue(names::play::TimeOver(), false, 0);
    }
    // In 64 bits: a stage limit read from content may sit at the edge of
    // the range.
    if (timed && static_cast<s64>(limit) - static_cast<s64>(elapsed) < kAlmostEndMs && !bar->isCheckpointPassed(index)) {
        (void)bar->flashCheckpoint(index);
    }
}

void GTimeBar::closeStage() {
    GProgressBarWithCheckpointsNode* bar = bar_.get();
    GGameLevelScene* level = level_.get();
    if (bar && level && level->clock().stageIndex() >= 0) {
        const u32 stage = static_cast<u32>(level->clock().stageIndex());
        const s32 limit = level->clock().stageTimeLimit();
        const s32 elapsed = level->clock().stageElapsed();
        // Time exactly at the limit still passes. With a limit of 60000 ms, 45000 elapsed credits
        // 15000, 60000 credits 0, and 60001 fails the checkpoint. With the clock off the
        // checkpoint passes whatever the time.
        if (elapsed > limit && clockOn(level)) {
            (void)bar->failCheckpoint(stage);
        } else {
            (void)bar->passCheckpoint(stage);
            level->clock().addTimeProgress(limit - elapsed);
            bar->setValue(static_cast<f32>(level->clock().stageInTime()) / 1000.0f);
        }
    }
    // Outside the check above, so the cue also ends when there is no bar, no level or no running
    // stage.
    if (SoundManager* sounds = soundManager()) sounds->stopCue(names::play::TimeOver(), kTimeOverFadeOutMs);
}

// The checkpoint is touched only when its look differs from the wanted one, so repeated calls with
// the same value change nothing.
void GTimeBar::showPaused(bool stopped) {
    GGameLevelScene* level = level_.get();
    GProgressBarWithCheckpointsNode* bar = bar_.get();
    if (!level || !bar || level->clock().stageIndex() < 0) return;
    const u32 index = static_cast<u32>(level->clock().stageIndex());
    const bool paused = bar->isCheckpointPaused(index);
    if (stopped && !paused) (void)bar->setCheckpointPaused(index, true);
    if (!stopped && paused) (void)bar->setCheckpointPaused(index, false);
}

void GTimeBar::updatePauseIndicator() {
    GGameLevelScene* level = level_.get();
    if (!level) return;
    // The random events wait while the clock waits for the first click and
    // while a pause request holds the level.
    const bool eventsSuspended = level->clock().isClockHeld() || level->clock().isPauseLocked();
    // A stage without time never counts as stopped, so even a paused level shows neither the
    // paused checkpoint nor the pause text there.
    const bool stopped = (level->isPaused() || level->clock().isClockStopped() || eventsSuspended || level->clock().isCompletionPhase()) &&
                         !level->clock().isStageWithoutTime();
    showPaused(stopped);
    // Handled apart from the bar, so the text still follows the level when the clock's nodes are
    // unbound. The state is set only on a change; otherwise every call would set it anew.
    if (BaseNode* text = pauseText_.get()) {
        if (stopped && !currentStateIs(text, names::play::Appear())) {
            text->setState(names::play::Appear(), nullptr, NameId());
        } else if (!stopped && !currentStateIs(text, names::play::Disappear())) {
            text->setState(names::play::Disappear(), nullptr, NameId());
        }
    }
}

// Needs no bound node or level, which lets it be static and be called while the scene is going
// away.
void GTimeBar::stopAlmostEnd() {
    if (SoundManager* sounds = soundManager()) sounds->stopCue(names::play::AlmostEnd(), 0);
}

}  // namespace game
