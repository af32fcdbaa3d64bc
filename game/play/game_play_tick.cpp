// The game-play scene's 20 ms tick: the level start the first click asked
// for, the music replay, the craft window's rows, the time bar and its
// warnings, the reminder hints, the tutorial slots, the goals panel, the
// speech ducking and the pause indicator.
#include "engine/audio/sound_manager.h"
#include "engine/core/random.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/play/game_play_scene.h"
#include "game/play/goals_panel.h"
#include "game/tutorial/tutorial_controller.h"

namespace game {

namespace {

SceneManager* managerOf(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(node) : nullptr;
}

SoundManager* soundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

bool currentStateIs(const BaseNode* node, NameId name) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state && state->getNameId() == name;
}

}  // namespace

bool GGamePlayScene::onTimer(u32 elapsedMs) { return updateGamePlay(static_cast<s32>(elapsedMs)); }

bool GGamePlayScene::updateGamePlay(s32 dt) {
    (void)GBaseSceneNode::onTimer(dt > 0 ? static_cast<u32>(dt) : 0u);
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (SceneManager* own = managerOf(getSceneManager())) {
        if (own->getActiveScene() != this) return true;
    }
    SoundManager* sounds = soundManager();
    if (timeInScene >= kMusicReplayMs && !musicReplayed_) {
        if (sounds) (void)sounds->playCue(musicCue_, true, 0);
        musicReplayed_ = true;
    }

    RefHandle<GGameLevelScene> level = levelScene_;
    if (level && level->layout().isChanged()) {
        if (GCraftWindowNode* window = craftWindow()) {
            window->fillItems();
            window->updateReadiness(level->craftView());
        }
        level->layout().clearChanged();
    }

    if (startState_ == LevelStartState::Requested) {
        levelStarted_ = true;
        if (level) {
            level->requests().applyLevelModifiers();
            level->postAvailabilityChanged();
            level->paths().rebuild();
            level->startLevelObjective();
        }
        if (!levelTutorialStarted_) {
            levelTutorialStarted_ = true;
            if (TutorialController* tutorial = slots_[0].get()) {
                RefHandle<TutorialController> keep = RefHandle<TutorialController>::share(tutorial);
                tutorial->start(0);
            }
        }
        startState_ = LevelStartState::Running;
        return true;
    }
    if (startState_ != LevelStartState::Running) return true;

    if (level && !level->isPaused()) {
        GProgressBarWithCheckpointsNode* bar = timeBar();
        LevelDescription* description = level->levelDescription();
        const s32 stage = level->clock().stageIndex();
        // Before the first stage starts there is no stage clock to show.
        if (bar && description && description->isClockOn() && stage >= 0) {
            const u32 index = static_cast<u32>(stage);
            const s32 limit = level->clock().stageTimeLimit();
            const s32 elapsed = level->clock().stageElapsed();
            if (developerMode) (void)bar->setCheckpointTime(index, elapsed / 1000);
            // A stage without time has no limit to warn of, whatever its
            // "Time" says.
            const bool timed = !level->clock().isStageWithoutTime();
            if (elapsed < limit) {
                bar->setValue(static_cast<f32>(level->clock().stageInTime()) / 1000.0f);
            } else if (timed && !timeOverPlayed_) {
                timeOverPlayed_ = true;
                stopCue(names::play::AlmostEnd(), 0);
                if (sounds) (void)sounds->playCue(names::play::TimeOver(), false, 0);
            }
            // In 64 bits: a stage limit read from content may sit at the
            // edge of the range.
            if (timed && static_cast<s64>(limit) - static_cast<s64>(elapsed) < kAlmostEndMs &&
                !bar->isCheckpointPassed(index)) {
                (void)bar->flashCheckpoint(index);
            }
        }
        if (level->clock().isCompletionPhase() && !level->clock().isStageEnded()) {
            reminderTime_ += dt;
            GameServices* app = theApp();
            GGlobalConfig* config = app ? app->globalConfig() : nullptr;
            const s32 interval = config ? config->stageCompleteHintTime : -1;
            if (reminderTime_ >= interval) {
                if (config && !config->stageCompleteTexts.empty()) {
                    const u32 count = config->stageCompleteTexts.size();
                    RandomGenerator* random = getServices().getRandomGenerator();
                    const s32 pick = random ? random->randRange(0, static_cast<s32>(count) - 1) : 0;
                    const u32 choice = pick >= 0 && static_cast<u32>(pick) < count ? static_cast<u32>(pick) : 0u;
                    showReminderHint(config->stageCompleteTexts[choice]);
                }
                reminderTime_ = 0;
            }
        }
    }

    for (u32 slot = 1; slot <= kSlotCount; ++slot) {
        RefHandle<TutorialController> tutorial = slots_[slot - 1];
        if (tutorial && !tutorial->update(dt) && slots_[slot - 1] == tutorial) stopTutorialSlot(slot, false);
    }

    if (RefHandle<GGoalsPanel> goals = goalsPanel_) (void)goals->update(dt);

    if (duckingCountdown_ > 0) {
        duckingCountdown_ -= dt;
        if (duckingCountdown_ <= 0) {
            checkSpeechDucking();
            duckingCountdown_ = kDuckingIntervalMs;
        }
    }

    pauseIndicatorTime_ += dt;
    if (pauseIndicatorTime_ > kPauseIndicatorIntervalMs) {
        updatePauseIndicator();
        pauseIndicatorTime_ = 0;
    }
    return true;
}

void GGamePlayScene::updatePauseIndicator() {
    GGameLevelScene* level = levelScene_.get();
    if (!level) return;
    // The random events wait while the clock waits for the first click and
    // while a pause request holds the level.
    const bool eventsSuspended = level->clock().isClockHeld() || level->clock().isPauseLocked();
    const bool stopped = (level->isPaused() || level->clock().isClockStopped() || eventsSuspended || level->clock().isCompletionPhase()) &&
                         !level->clock().isStageWithoutTime();
    const s32 stage = level->clock().stageIndex();
    GProgressBarWithCheckpointsNode* bar = stage >= 0 ? timeBar() : nullptr;
    if (bar) {
        const u32 index = static_cast<u32>(stage);
        const bool paused = bar->isCheckpointPaused(index);
        if (stopped && !paused) (void)bar->setCheckpointPaused(index, true);
        if (!stopped && paused) (void)bar->setCheckpointPaused(index, false);
    }
    if (BaseNode* text = pauseText_.get()) {
        if (stopped && !currentStateIs(text, names::play::Appear())) {
            text->setState(names::play::Appear(), nullptr, NameId());
        } else if (!stopped && !currentStateIs(text, names::play::Disappear())) {
            text->setState(names::play::Disappear(), nullptr, NameId());
        }
    }
}

void GGamePlayScene::checkSpeechDucking() {
    SoundManager* sounds = soundManager();
    const bool playing = sounds && sounds->isGroupPlaying(3);
    if (playing != speechPlaying_) {
        if (GameServices* app = theApp()) app->applySoundSettings(playing);
    }
    speechPlaying_ = playing;
}

}  // namespace game
