// The orders a click on a place gives during a level, and the misclicks
// counted when the place refuses them.
#include "game/play/play_orders.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_device.h"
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

void playCue(NameId cue) {
    EngineDevice* device = getDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

}  // namespace

// The flag lives for one click, so a place that is both unreachable and short of stock costs one
// misclick, not two.
void GPlayOrders::countOnce(bool& counted) {
    if (counted) return;
    counted = true;
    countMisclick();
}

void GPlayOrders::orderAtLocation(GOnRoadLocationNode* location) {
    GGameLevelScene* level = owner_.levelScene();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    // Without an office, or while its arrival is pending, the click is dropped with no cue and no
    // misclick.
    if (!office || office->isArrivalPending()) return;
    // The handle holds a reference until the method returns, whatever the calls below release.
    RefHandle<BaseNode> keepLocation = RefHandle<BaseNode>::share(location);
    bool counted = false;

    // This comes before the state test, so the craft window opens whatever on-road state the place
    // is in.
    if (location->isCraftGnome()) {
        if (GCraftWindowNode* window = owner_.craftWindow()) window->open(level->craftView());
        misclicks_ = 0;
        return;
    }
    if (location->onRoadState() != OnRoadState::Available) return;

    bool pickUpWithoutLoad = false;
    if (!location->yield().spawnResource && location->yield().pickUp && !location->isResourcePile()) {
        if (!location->resources().empty()) {
            // The load is copied first because the same amounts go to the stock and then come off
            // the location. A pick-up asks for neither reachability nor workers.
            const map<NameId, s32> load = location->resources();
            level->addResources(load);
            playCue(names::play::HideObject());
            location->takeResources(load);
            misclicks_ = 0;
            return;
        }
        // An empty pick-up skips only the reachability refusal below; the tutorial and stock
        // checks still apply to it.
        pickUpWithoutLoad = true;
    }
    // There is no return here: an unreachable place still goes through the tutorial and stock
    // checks, and the flag keeps a later refusal from counting again.
    if (!pickUpWithoutLoad && !location->isReachable()) {
        owner_.showImpendingPath(location, true);
        location->playInaccessibleCue();
        countOnce(counted);
    }

    if (location->appearance().onlyShowTutorial) {
        if (!location->appearance().commonTutorialFileName.empty()) {
            (void)location->startBuild(NameId());
            misclicks_ = 0;
        }
        location->playClickCue();
        return;
    }

    // A pending first tutorial needs one free Player1 instead of the work's cost. With none free,
    // the hint shows that single worker in place of the usual cost.
    if (location->appearance().firstTutorialPending()) {
        if (office->availableWorkers(names::Player1()) >= 1) {
            (void)location->startBuild(names::Player1());
            misclicks_ = 0;
            if (!location->isReachable()) location->playClickCue();
        } else {
            map<NameId, s32> extra;
            extra[names::Player1()] = 1;
            owner_.hints().showLocationHint(location, false, &extra);
            location->playInaccessibleCue();
            countOnce(counted);
            location->playClickCue();
        }
        return;
    }

    if (level->stock().canStartWork(location)) {
        owner_.hints().hideGameHint();
        // Personage work only opens the choice here, so the misclick count stays as it is; the
        // work itself waits for a character to be picked.
        if (location->isPersonageWork()) {
            owner_.hints().showPersonageHint(location, location->workerKind());
            location->playClickCue();
        } else if (location->isReachable()) {
            (void)location->startWork();
            misclicks_ = 0;
            if (location->appearance().tutorialFileName.empty()) location->playClickCue();
        } else {
            location->playClickCue();
        }
        return;
    }

    location->playInaccessibleCue();
    owner_.hints().showLocationHint(location, false, nullptr);
    countOnce(counted);
    // Missing resources are highlighted only for a reachable place. If a tutorial is still to be
    // shown, it replaces the closing click cue.
    if (location->isReachable()) {
        map<NameId, s32> cost;
        location->workCost(cost, false);
        level->stock().highlightDeficitSources(cost);
        if (location->appearance().hasTutorialToShow(true)) {
            (void)location->startBuild(NameId());
            return;
        }
    }
    location->playClickCue();
}

void GPlayOrders::orderAtBuilding(GBuildingNode* building) {
    GGameLevelScene* level = owner_.levelScene();
    GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr;
    if (!office || office->isArrivalPending()) return;
    RefHandle<BaseNode> keepBuilding = RefHandle<BaseNode>::share(building);
    bool counted = false;

    building->playClickCue();
    // An unreachable building is counted here but not turned away yet: a repair is still tried
    // below, while capture gives up.
    if (!building->isReachable()) {
        owner_.showImpendingPath(building, true);
        countOnce(counted);
    }

    // Damage is tested before the state, so a foreign building that is broken or burning takes the
    // repair path, not the capture path.
    if (building->isBrokenOrBurning()) {
        if (office->startRepair(building)) {
            owner_.hints().hideGameHint();
            return;
        }
        if (building->isReachable()) {
            owner_.hints().showBuildingHint(building, true);
            level->stock().highlightDeficitSources(building->currentWorkCost());
            countOnce(counted);
        }
        return;
    }

    if (building->state() == BuildingState::Foreign) {
        owner_.hints().hideGameHint();
        if (!building->isReachable()) return;
        // The order of the tests matters: startCapture acts, so it runs last, once the stock and
        // workers suffice. If it refuses too, the click falls through to the hint.
        if (level->stock().hasResources(building->currentWorkCost()) &&
            level->stock().hasWorkers(building->workerKind(), building->captureWorkers()) && office->startCapture(building)) {
            return;
        }
        owner_.hints().showBuildingHint(building, true);
        level->stock().highlightDeficitSources(building->currentWorkCost());
        countOnce(counted);
        return;
    }

    if (building->state() == BuildingState::Idle) {
        GBuildingConfig* config = building->config();
        // A building with no next level has nothing to order, so an idle one goes straight to the
        // misclick.
        if (config && !config->nextLevelName().empty()) {
            GBuildingConfig* next = building->nextLevelConfig();
            if (office->canStartUpgrade(building, next) && office->startUpgrade(building, next)) {
                owner_.hints().hideGameHint();
                return;
            }
            // The cost hint appears only if the upgrade is allowed and the building can be
            // reached; otherwise the click is counted without one.
            if (office->isUpgradeAllowed(building, next) && building->isReachable()) {
                owner_.hints().showBuildingHint(building, true);
                level->stock().highlightDeficitSources(building->currentWorkCost());
            }
        }
        countOnce(counted);
    }
}

void GPlayOrders::countMisclick() {
    ++misclicks_;
    GameServices* app = theApp();
    const s32 limit = app && app->globalConfig() ? app->globalConfig()->microTutorialMisclickLimit : 5;
    // With the fallback limit of 5, misclicks one to five return here and the sixth goes on. The
    // count is cleared before the goals panel is looked up, so it restarts even when there is no
    // panel to name a goal.
    if (misclicks_ <= limit) return;
    misclicks_ = 0;
    GGoalsPanel* goals = owner_.goalsPanel();
    if (goals && owner_.levelScene()) {
        RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(owner_.levelScene());
        level->hints().show(goals->firstGoalObjectiveName(), kMisclickHintDelayMs);
    }
}

}  // namespace game
