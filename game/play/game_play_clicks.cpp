// What a click means during a level: the start of the level, the closing of
// the press-to-continue prompt, a character chosen in the personage hint,
// the in-game menu, the end of the stage, and orders on places, which start
// when the stock and the workers allow them and are otherwise refused with
// the cost hint, the deficit highlight and a counted misclick.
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

namespace {

// The character a personage button sends.
NameId personageOfButton(NameId button) {
    if (button == names::play::PersonageHintTroll()) return names::level::CharacterTroll1();
    if (button == names::play::PersonageHintTarvin()) return names::Player1();
    if (button == names::play::PersonageHintWizard()) return names::level::CharacterWizard1();
    return NameId();
}

}  // namespace

bool GGamePlayScene::onControlClicked(CEventSceneControlClicked* event) {
    if (GBaseSceneNode::onControlClicked(event)) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    ControlNode* control = event->control;
    if (startState_ == LevelStartState::WaitingForClick) {
        startState_ = LevelStartState::Requested;
        if (BaseNode* start = startLevelButton_.get()) start->setVisible(false);
    }
    GGameLevelScene* level = levelScene_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office) return false;
    RefHandle<GGameLevelScene> keepLevel = levelScene_;

    BaseNode* prompt = pressClickPrompt_.get();
    // The plate tells the player to click: a click on it counts as the
    // click in the level that lets the clock and the events run, which it
    // would otherwise never reach.
    if (prompt && prompt->isVisible() && control && level->clock().isClockHeld() && !level->isPaused() &&
        !level->clock().isPauseLocked() && level->clock().isInputEnabled()) {
        for (BaseNode* node = control; node; node = node->getParent()) {
            if (node == prompt) {
                level->setRandomEventsSuspended(false);
                break;
            }
        }
    }
    if (prompt && prompt->isVisible() && !level->clock().isClockHeld() && !level->clock().isPauseLocked()) {
        prompt->setVisible(false);
        RefHandle<CEvent> closed = makeRef<GEventPressClickClosed>();
        if (!handleEvent(closed.get())) (void)routeToChildren(RouteMode::SelfThenChildren, closed.get());
    }
    if (!control) return false;

    BaseNode* parent = control->getParent();
    if (parent && parent->getName() == names::play::PersonageHint()) {
        onPersonageChosen(control);
        return true;
    }
    if (control->getName() == names::play::MenuButton()) {
        openInGameMenu();
        return true;
    }
    GOnRoadLocationNode* location = asOnRoadLocation(control);
    hidePersonageHint(location);
    if (control->getName() == names::play::ShowHintButton()) return level->isPaused();
    if (location) {
        onLocationClicked(location);
        return false;
    }
    if (GBuildingNode* building = asBuilding(control)) {
        onBuildingClicked(building);
        return false;
    }
    if (control->getName() == names::play::NextStageButton() && !level->clock().isStageEnded()) level->endStage(true);
    return false;
}

void GGamePlayScene::onPersonageChosen(ControlNode* button) {
    auto* location = static_cast<GOnRoadLocationNode*>(
        personageChoicePlace_.get() && personageChoicePlace_->isKindOf(GameTypeId::OnRoadLocationNode)
            ? personageChoicePlace_.get()
            : nullptr);
    if (!location) return;
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    if (location->hasTutorialToShow(false)) {
        (void)location->startBuild(NameId());
    } else {
        location->setPersonageKind(NameId());
        NameId cue = names::play::CharacterSatisfied();
        GBuildingConfig* config = location->config();
        if (config && !config->personagesBuild().empty()) {
            const NameId chosen = personageOfButton(button->getName());
            // Compared with the location's own kind, before the choice
            // takes its place.
            const NameId own = location->workerKind();
            location->setPersonageKind(chosen);
            cue = chosen == own ? names::play::CharacterSatisfied() : names::play::CharacterUnsatisfied();
        }
        playCue(cue);
        (void)location->startWork();
    }
    personageChoicePlace_ = nullptr;
    hidePersonageHint(nullptr);
}

void GGamePlayScene::countMisclickOnce(bool& counted) {
    if (counted) return;
    counted = true;
    countMisclick();
}

void GGamePlayScene::onLocationClicked(GOnRoadLocationNode* location) {
    GGameLevelScene* level = levelScene_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office || office->isArrivalPending()) return;
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    bool counted = false;

    if (location->isCraftGnome()) {
        if (GCraftWindowNode* window = craftWindow()) window->open(level->craftView());
        misclickCount_ = 0;
        return;
    }
    if (location->onRoadState() != OnRoadState::Available) return;

    bool pickUpWithoutLoad = false;
    if (!location->getSpawnResource() && location->getPickUp() && !location->isResourcePile()) {
        if (!location->resources().empty()) {
            const map<NameId, s32> load = location->resources();
            level->addResources(load);
            playCue(names::play::HideObject());
            location->takeResources(load);
            misclickCount_ = 0;
            return;
        }
        pickUpWithoutLoad = true;
    }
    if (!pickUpWithoutLoad && !location->isReachable()) {
        showImpendingPath(location, true);
        location->playInaccessibleCue();
        countMisclickOnce(counted);
    }

    if (location->onlyShowTutorial()) {
        if (!location->getCommonTutorialFileName().empty()) {
            (void)location->startBuild(NameId());
            misclickCount_ = 0;
        }
        location->playClickCue();
        return;
    }

    if (!location->firstTutorialFileName().empty() && !location->firstTutorialDone()) {
        if (office->availableWorkers(names::Player1()) >= 1) {
            (void)location->startBuild(names::Player1());
            misclickCount_ = 0;
            if (!location->isReachable()) location->playClickCue();
        } else {
            map<NameId, s32> extra;
            extra[names::Player1()] = 1;
            showLocationHint(location, false, &extra);
            location->playInaccessibleCue();
            countMisclickOnce(counted);
            location->playClickCue();
        }
        return;
    }

    if (level->stock().canStartWork(location)) {
        hideGameHint();
        if (location->isPersonageWork()) {
            showPersonageHint(location, location->workerKind());
            location->playClickCue();
        } else if (location->isReachable()) {
            (void)location->startWork();
            misclickCount_ = 0;
            if (location->getTutorialFileName().empty()) location->playClickCue();
        } else {
            location->playClickCue();
        }
        return;
    }

    location->playInaccessibleCue();
    showLocationHint(location, false, nullptr);
    countMisclickOnce(counted);
    if (location->isReachable()) {
        map<NameId, s32> cost;
        location->workCost(cost, false);
        level->stock().highlightDeficitSources(cost);
        if (location->hasTutorialToShow(true)) {
            (void)location->startBuild(NameId());
            return;
        }
    }
    location->playClickCue();
}

void GGamePlayScene::onBuildingClicked(GBuildingNode* building) {
    GGameLevelScene* level = levelScene_.get();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office || office->isArrivalPending()) return;
    RefHandle<BaseNode> keepBuilding = RefHandle<BaseNode>::share(building);
    bool counted = false;

    building->playClickCue();
    if (!building->isReachable()) {
        showImpendingPath(building, true);
        countMisclickOnce(counted);
    }

    if (building->isBrokenOrBurning()) {
        if (office->startRepair(building)) {
            hideGameHint();
            return;
        }
        if (building->isReachable()) {
            showBuildingHint(building, true);
            level->stock().highlightDeficitSources(building->currentWorkCost());
            countMisclickOnce(counted);
        }
        return;
    }

    if (building->state() == BuildingState::Foreign) {
        hideGameHint();
        if (!building->isReachable()) return;
        if (level->stock().hasResources(building->currentWorkCost()) &&
            level->stock().hasWorkers(building->workerKind(), building->captureWorkers()) && office->startCapture(building)) {
            return;
        }
        showBuildingHint(building, true);
        level->stock().highlightDeficitSources(building->currentWorkCost());
        countMisclickOnce(counted);
        return;
    }

    if (building->state() == BuildingState::Idle) {
        GBuildingConfig* config = building->config();
        if (config && !config->nextLevelName().empty()) {
            GBuildingConfig* next = building->nextLevelConfig();
            if (office->canStartUpgrade(building, next) && office->startUpgrade(building, next)) {
                hideGameHint();
                return;
            }
            if (office->isUpgradeAllowed(building, next) && building->isReachable()) {
                showBuildingHint(building, true);
                level->stock().highlightDeficitSources(building->currentWorkCost());
            }
        }
        countMisclickOnce(counted);
    }
}

void GGamePlayScene::countMisclick() {
    ++misclickCount_;
    GameServices* app = theApp();
    const s32 limit = app && app->globalConfig() ? app->globalConfig()->microTutorialMisclickLimit : 5;
    if (misclickCount_ <= limit) return;
    misclickCount_ = 0;
    if (goalsPanel_ && levelScene_) {
        RefHandle<GGameLevelScene> level = levelScene_;
        level->hints().show(goalsPanel_->firstGoalObjectiveName(), kMisclickHintDelayMs);
    }
}

void GGamePlayScene::openInGameMenu() {
    (void)openSceneFile(stringw(u"scenes/InGameMenuScene.kscn"), true, names::NavFrom(), names::NavTo());
}

}  // namespace game
