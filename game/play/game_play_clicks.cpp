// What a click means during a level: the start of the level, the closing of
// the press-to-continue prompt, a character chosen in the personage hint,
// the in-game menu, the end of the stage, and orders on places (given by the
// orders part).
#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
#include "engine/scene/control_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/play/game_play_scene.h"
#include "game/play/goals_panel.h"

namespace game {

// A true result from this handler ends the click here, as the base class's own true does on the
// first line; false reports it as not consumed, even after an order has been given.
bool GGamePlayScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    // This reference keeps the scene alive until the handler returns, whatever the calls below set
    // off.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ControlNode* control = event->control;
    // This runs before the test for a null control, so a click on empty space also starts the
    // level. The state leaves WaitingForClick at once, so a second click cannot request the start
    // again.
    if (startState_ == LevelStartState::WaitingForClick) {
        startState_ = LevelStartState::Requested;
        if (BaseNode* start = startLevelButton_.get()) start->setVisible(false);
    }
    GGameLevelScene* level = levelScene_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office) return false;
    RefHandle<GGameLevelScene> keepLevel = levelScene_;

    // The prompt is told of the click before the null test below, so control may be null here.
    tutorials_.closePromptOnClick(control);
    if (!control) return false;

    BaseNode* parent = control->getParent();
    if (parent && parent->getName() == names::play::PersonageHint()) {
        hints_.choosePersonage(control);
        return true;
    }
    if (control->getName() == names::play::MenuButton()) {
        openInGameMenu();
        return true;
    }
    GOnRoadLocationNode* location = asOnRoadLocation(control);
    // For a control that is not an on-road location this passes null.
    hints_.hidePersonageHint(location);
    // The hint button's click is consumed only while the level is paused.
    if (control->getName() == names::play::ShowHintButton()) return level->isPaused();
    if (location) {
        orders_.orderAtLocation(location);
        return false;
    }
    if (GBuildingNode* building = asBuilding(control)) {
        orders_.orderAtBuilding(building);
        return false;
    }
    // The clock test keeps a further click from ending a stage that has already ended.
    if (control->getName() == names::play::NextStageButton() && !level->clock().isStageEnded()) level->endStage(true);
    return false;
}

void GGamePlayScene::openInGameMenu() {
    (void)openSceneFile(stringw(u"scenes/InGameMenuScene.kscn"), true, names::NavFrom(), names::NavTo());
}

}  // namespace game
