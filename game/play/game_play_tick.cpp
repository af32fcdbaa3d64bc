// The game-play scene's 20 ms tick: the level start the first click asked
// for, the music replay, the craft window's rows, then its parts in turn
// (the time bar, the reminder hints, the tutorial slots, the goals panel),
// the speech ducking, and the pause indicator.
#include "engine/scene/scene_manager.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/config/game_services.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/play/game_play_scene.h"
#include "game/play/goals_panel.h"

namespace game {

namespace {

// Null, and a node that is not a scene manager, both give null. The kind is tested before the
// static_cast, which checks nothing itself.
SceneManager* managerOf(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(node) : nullptr;
}

}  // namespace

bool GGamePlayScene::onTimer(u32 elapsedMs) { return updateGamePlay(static_cast<s32>(elapsedMs)); }

bool GGamePlayScene::updateGamePlay(s32 dt) {
    (void)GBaseSceneNode::onTimer(dt > 0 ? static_cast<u32>(dt) : 0u);
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (SceneManager* own = managerOf(getSceneManager())) {
        if (own->getActiveScene() != this) return true;
    }
    music_.replayAfter(timeInScene);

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
        tutorials_.startLevelTutorial();
        startState_ = LevelStartState::Running;
        return true;
    }
    if (startState_ != LevelStartState::Running) return true;

    if (level && !level->isPaused()) {
        timeBar_.update(developerMode);
        tutorials_.updateReminder(dt);
    }
    tutorials_.update(dt);

    if (RefHandle<GGoalsPanel> goals = goalsPanel_) (void)goals->update(dt);

    music_.update(dt);

    pauseIndicatorTime_ += dt;
    if (pauseIndicatorTime_ > kPauseIndicatorIntervalMs) {
        timeBar_.updatePauseIndicator();
        pauseIndicatorTime_ = 0;
    }
    return true;
}

}  // namespace game
