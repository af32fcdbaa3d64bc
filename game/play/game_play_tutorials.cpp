// The game-play scene's reactions to the game events of the level, the
// objectives and the HUD widgets, passed on to its parts (the tutorial
// slots, the time bar, the hints, the craft window), and the HUD refresh.
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/nodes/button_node.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/scene_manager.h"
#include "game/config/game_services.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/hint_node.h"
#include "game/nodes/inventory_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/play/game_play_scene.h"
#include "game/rules/objective.h"
#include "game/play/resources_panel.h"
#include "game/tutorial/tutorial_controller.h"

namespace game {

namespace {

// These kinds make no sound of their own: onObjectiveActivated skips the NewTask cue for them and
// onObjectiveComplete the TaskComplete cue. The test is on the objective's kind, while the button
// checks in those two handlers compare the event's name.
bool isHiddenKind(NameId kind) {
    return kind == names::UserStageCompleteObjective() || kind == names::LeaveDilizhansObjectiveName() ||
           kind == names::MajorCompressedObjectiveName() || kind == names::FirstPhantomObjective();
}

// An event may carry no objective; its kind is then the empty name instead of a read through null.
NameId kindOf(const GObjective* objective) { return objective ? objective->kindName : NameId(); }

}  // namespace

// ---- The level's hook ----

void GGamePlayScene::playLevelTutorial(const stringw& file, NameId subject) { tutorials_.playLevelTutorial(file, subject); }

// ---- The HUD ----

void GGamePlayScene::refreshHud() {
    GGameLevelScene* level = levelScene_.get();
    // Without a level there is nothing to show, so the handlers that call this need no check of
    // their own.
    if (!level) return;
    // The raw pointer above holds no reference. This one keeps the level alive to the end of the
    // refresh, even if one of the calls below leads to levelScene_ being dropped.
    RefHandle<GGameLevelScene> keepLevel = levelScene_;
    if (resourcesPanel_) resourcesPanel_->update();
    if (GCraftWindowNode* window = craftWindow()) {
        // The rows are filled before their readiness is set, the same order as in updateGamePlay;
        // the other way round, readiness would be worked out for the old rows.
        window->fillItems();
        window->updateReadiness(level->craftView());
    }
    level->paths().updateHoverGlows();
    if (GHintNode* hint = hints_.gameHint()) hint->updateItemStates();
}

// The window's answer is dropped on purpose: whether or not it handled the event, the calling
// handler decides what to return.
void GGamePlayScene::passToCraftWindow(CEvent* event) {
    if (BaseNode* window = craftWindow_.get()) (void)window->handleEvent(event);
}

// ---- Game events ----

bool GGamePlayScene::onStageActivated(CEvent* event) {
    // The time-over cue is the stage's: later groups of the same stage do
    // not play it again.
    timeBar_.onStageActivated();
    hints_.hideGameHint();
    passToCraftWindow(event);
    return false;
}

// The slots need only the stage's index, while the window gets the whole event.
bool GGamePlayScene::onStageGroupStarted(GEventStageGroupStarted* event) {
    tutorials_.onStageGroupStarted(event->stageIndex);
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onStageComplete(CEvent* event) {
    passToCraftWindow(event);
    hints_.hideGameHint();
    return false;
}

bool GGamePlayScene::onGroupActivated(GEventGroupActivated* event) {
    // Starting a tutorial can run a good deal of other code. The extra reference keeps the scene
    // valid for the passToCraftWindow call that follows it.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The group that closes a stage first stops the stage's own helpers, the reminder and the time
    // bar, and only then may its tutorial start.
    if (event->isStageCompleteGroup) {
        tutorials_.resetReminder();
        timeBar_.closeStage();
    }
    // An empty file name means the group has no tutorial. The flag tells the slots whether the
    // tutorial belongs to the group that closes the stage.
    if (!event->tutorialFile.empty()) (void)tutorials_.playGroupTutorial(event->tutorialFile, event->isStageCompleteGroup);
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onGroupComplete(GEventGroupComplete* event) {
    // Tips are skipped only when the closing group of a stage completes; after other groups they
    // are left alone.
    if (event->isStageCompleteGroup) tutorials_.skipGroupTips();
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onObjectiveActivated(GEventObjectiveActivated* event) {
    // The button that leads to the next stage appears with this objective. If the objective's kind
    // is the same name, isHiddenKind then holds back NewTask, so that EndTask sounds alone.
    if (event->name == names::UserStageCompleteObjective()) {
        if (ButtonNode* next = nextStageButton()) static_cast<BaseNode*>(next)->setState(names::play::Show(), nullptr, NameId());
        playCue(names::play::EndTask());
    }
    if (!isHiddenKind(kindOf(event->objective))) playCue(names::play::NewTask());
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onObjectiveComplete(GEventObjectiveComplete* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Counterpart of the Show state set in onObjectiveActivated, but bound to a different
    // objective: the button goes when this one completes.
    if (event->name == names::MajorCompressedObjectiveName()) {
        if (ButtonNode* next = nextStageButton()) static_cast<BaseNode*>(next)->setState(names::play::Hide(), nullptr, NameId());
    }
    // Read before the tutorial starts, so the cue test further down does not have to reach through
    // the event's objective pointer again.
    const NameId kind = kindOf(event->objective);
    // Objectives of the excluded kind do not start their completion tutorial here. The other place
    // that plays a completeTutorial is onObjectiveTutorialRequest.
    if (!event->completeTutorial.empty() && kind != names::TypedHistoryActionsCountWithTutorial()) {
        (void)tutorials_.playGroupTutorial(event->completeTutorial, false);
    }
    if (!isHiddenKind(kind)) playCue(names::play::TaskComplete());
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onAvailabilityChanged(CEvent*) {
    refreshHud();
    return true;
}

bool GGamePlayScene::onStockChanged(GEventStockChanged* event) {
    // Stock changes go to the inventory strip alone; the craft window is not told from here.
    if (BaseNode* strip = inventory_.get()) (void)strip->handleEvent(event);
    return true;
}

bool GGamePlayScene::onWorkersDispatched(GEventWorkersDispatched* event) {
    // Only the departure of a Worker1 resets the bottom panel's buttons; other kinds leave them as
    // they are.
    if (event->kind != names::Worker1()) return false;
    if (BaseNode* bottom = bottomPanel_.get()) {
        bottom->setChildrenState(names::play::NotPress(), nullptr, 1);
    }
    return false;
}

bool GGamePlayScene::onWorkerArrived(GEventWorkerArrived* event) {
    RefHandle<GGameLevelScene> level = levelScene_;
    GWorkerNode* worker = event->worker;
    // Both jobs below, the stagecoach and the location's tutorial, need the level and the worker,
    // so a missing one ends the handler.
    if (!level || !worker) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The stagecoach waits for the player's character at its destination.
    GDilizhansNode* coach = level->stagecoach();
    // All four conditions must hold: a coach was spawned, it still exists, the arriving worker is
    // Player1, and the place reached is the one the coach is heading for.
    if (level->stagecoachSpawned() && coach && worker->kind() == names::Player1() &&
        coach->target() == event->place) {
        RefHandle<CEvent> arrived = makeRef<GEventPlayerArrived>();
        // The level gets the event first. It is routed on to the children only if the level did
        // not handle it.
        if (!level->handleEvent(arrived.get())) (void)level->routeToChildren(RouteMode::SelfThenChildren, arrived.get());
    }
    GOnRoadLocationNode* location = asOnRoadLocation(event->place);
    LevelDescription* description = level->levelDescription();
    // The worker must be of the level's own player kind, taken from its description, not the fixed
    // Player1 used for the coach. The current major office is left out even when it has a tutorial
    // to show.
    if (location && event->place != level->currentMajorOffice() && location->appearance().hasTutorialToShow(true) && description &&
        worker->kind() == description->playerKind()) {
        // A location without a configuration still plays its tutorial, with an empty subject.
        GBuildingConfig* config = location->config();
        const NameId subject = config ? config->name() : NameId();
        // One arrival starts at most one tutorial. The first tutorial takes precedence; the
        // ordinary one is considered only when the first is not pending, and then needs a file and
        // must not have been shown.
        if (location->appearance().firstTutorialPending()) {
            tutorials_.playLevelTutorial(location->appearance().firstTutorialFileName, subject);
        } else if (!location->appearance().tutorialFileName.empty() && !location->appearance().tutorialShown) {
            tutorials_.playLevelTutorial(location->appearance().tutorialFileName, subject);
        }
    }
    return true;
}

bool GGamePlayScene::onBuildingCompleted(CEvent*) {
    refreshHud();
    return true;
}

bool GGamePlayScene::onLocationCompleted(GEventOnRoadLocationCompleted* event) {
    tutorials_.releaseLocation(event->location);
    return false;
}

bool GGamePlayScene::onNoItemsToCraft(CEvent*) {
    tutorials_.playNoItemsTutorial();
    return true;
}

bool GGamePlayScene::onStagecoachArrived(CEvent*) {
    GGameLevelScene* level = levelScene_.get();
    // With no level or no office this part is skipped, but the pending prompt below is still dealt
    // with.
    if (GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr) {
        office->restoreWorkerRecords();
        office->setArrivalPending(false);
    }
    // A stage whose start came while the stagecoach still travelled waits
    // for its prompt; only a tutorial that is still running may keep it
    // waiting (its end shows it), else the places would never work again.
    tutorials_.showPendingPromptUnlessTutorial();
    return true;
}

bool GGamePlayScene::onPauseChanged(CEvent*) {
    // Updates the indicator at once; the tick alone could leave it out of date for about 200 ms.
    timeBar_.updatePauseIndicator();
    return true;
}

bool GGamePlayScene::onObjectiveTutorialRequest(GEventObjectiveTutorialRequest* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // False in two cases: the request names no file, or the slots could not play it. The short
    // circuit keeps an empty name from reaching the slots.
    const bool started = !event->completeTutorial.empty() && tutorials_.playGroupTutorial(event->completeTutorial, false);
    if (GGameLevelScene* level = levelScene_.get()) {
        // A tutorial that cannot play counts as played: the objective that
        // waits for it would wait for good.
        level->clock().setTutorialStopped(!started);
    }
    return true;
}

bool GGamePlayScene::onTutorialFinished(CEvent*) {
    tutorials_.onTutorialFinished();
    return true;
}

}  // namespace game
