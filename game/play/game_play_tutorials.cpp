// The game-play scene's three tutorial slots (the level's own tutorial;
// reminder hints, group, objective and no-items tutorials; on-road location
// tutorials), the HUD refresh, and the reactions to the game events of the
// level, the objectives and the HUD widgets.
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

// The skip button of slots 2 and 3 serves as a click-to-continue button.
constexpr const c16* kClickToContinue = u"%GamePlay_TutorialClickToContinue%";
constexpr const c16* kCommonFolder = u"levels/common/";
constexpr const c16* kNoItemsTutorial = u"NoItemsToCraftTutorial.xml";

bool isHiddenKind(NameId kind) {
    return kind == names::UserStageCompleteObjective() || kind == names::LeaveDilizhansObjectiveName() ||
           kind == names::MajorCompressedObjectiveName() || kind == names::FirstPhantomObjective();
}

NameId kindOf(const GObjective* objective) { return objective ? objective->kindName : NameId(); }

}  // namespace

// ---- Controllers ----

RefHandle<TutorialController> GGamePlayScene::makeController() const {
    GameServices* app = theApp();
    SceneManager* ui = app ? app->uiScene() : nullptr;
    return makeRef<TutorialController>(sceneRoot(), ui ? ui->getTemplateCollection() : nullptr,
                                       app ? static_cast<RefCounted*>(app->content()) : nullptr, levelScene_.get(),
                                       nullptr);
}

void GGamePlayScene::installController(TutorialController* controller) {
    if (!controller) return;
    addPreHandler(controller);
    if (GGameLevelScene* level = levelScene_.get()) {
        level->addPreHandler(controller);
        for (GBuildingNode* place : level->layout().places()) place->addPreHandler(controller);
    }
    if (BaseNode* window = craftWindow_.get()) window->addPreHandler(controller);
}

void GGamePlayScene::uninstallController(TutorialController* controller) {
    if (!controller) return;
    removePreHandler(controller);
    if (GGameLevelScene* level = levelScene_.get()) {
        level->removePreHandler(controller);
        for (GBuildingNode* place : level->layout().places()) place->removePreHandler(controller);
    }
    if (BaseNode* window = craftWindow_.get()) window->removePreHandler(controller);
}

void GGamePlayScene::applyClickToContinue(TutorialController* controller) {
    controller->skipButtonVisible = true;
    controller->setSkipEnabled(false);
    controller->setSkipButtonText(stringw(kClickToContinue));
}

RefHandle<XmlReader> GGamePlayScene::openTutorial(const stringw& folder, const stringw& file) const {
    if (file.empty()) return nullptr;
    const stringw path = folder + file;
    // Tutorial names come from content: a name that would reach outside the
    // mounted content (an absolute path, a drive, or climbing above the
    // root) is no tutorial.
    if (isPathSeparator(file[0]) || !getPathRoot(file).empty() || !isNameInsideRoot(path)) {
        getLogger()->write(stringw(u"Tutorial file refused, outside the content: ") + file, 3);
        return nullptr;
    }
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    return files ? files->createXmlReader(path) : nullptr;
}

void GGamePlayScene::fillSlot(u32 slot, TutorialController* controller, bool start) {
    slots_[slot - 1] = RefHandle<TutorialController>::share(controller);
    installController(controller);
    if (start) controller->start(0);
}

void GGamePlayScene::stopTutorialSlot(u32 slot, bool noResume) {
    if (slot < 1 || slot > kSlotCount || !slots_[slot - 1]) return;
    RefHandle<TutorialController> controller = slots_[slot - 1];
    RefHandle<GGameLevelScene> level = levelScene_;
    uninstallController(controller.get());
    if (slot == 2 && level) level->clock().setTutorialStopped(true);
    const bool small = controller->isSmallWindow();
    controller->stop();
    slots_[slot - 1] = nullptr;
    controller = nullptr;
    if (!noResume && level && level->isPaused() && !small) {
        RefHandle<CEvent> resume = makeRef<GEventPauseRequest>(false);
        (void)level->handleEvent(resume.get());
    }
    if (slot == 2 && level) (void)level->updateLevelObjective(0);
}

bool GGamePlayScene::isTutorialBusy() const {
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot && (!slot->isSmallWindow() || slot->isHoleShown())) return true;
    }
    return false;
}

void GGamePlayScene::showReminderHint(const stringw& text) {
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot) return;
    }
    if (!sceneRoot()) return;
    RefHandle<TutorialController> controller = makeController();
    controller->loadCodedHint(text, levelScene_.get());
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    fillSlot(2, controller.get(), levelStarted_);
}

bool GGamePlayScene::playGroupTutorial(const stringw& file, bool commonAllowed) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    stopTutorialSlot(3, false);
    stopTutorialSlot(2, false);
    stopTutorialSlot(1, false);
    if (file.empty() || !sceneRoot()) return false;
    GGameLevelScene* level = levelScene_.get();
    const bool firstStage = !level || level->clock().stageIndex() == 0;
    RefHandle<XmlReader> reader;
    if (!commonAllowed || firstStage) reader = openTutorial(levelFolder_, file);
    if (!reader && commonAllowed) reader = openTutorial(stringw(kCommonFolder), file);
    if (!reader) return false;
    RefHandle<TutorialController> controller = makeController();
    controller->load(reader.get(), level);
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    controller->setMarkers(markers_);
    fillSlot(2, controller.get(), levelStarted_);
    return true;
}

void GGamePlayScene::playLevelTutorial(const stringw& file, NameId subject) {
    if (file.empty() || subject.empty() || !sceneRoot()) return;
    RefHandle<XmlReader> reader = openTutorial(levelFolder_, file);
    if (!reader) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    stopTutorialSlot(1, false);
    stopTutorialSlot(2, false);
    stopTutorialSlot(3, false);
    RefHandle<TutorialController> controller = makeController();
    controller->load(reader.get(), levelScene_.get());
    controller->setMarkers(markers_);
    controller->defaultCharacterState = subject;
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    fillSlot(3, controller.get(), true);
}

// ---- The HUD ----

void GGamePlayScene::refreshHud() {
    GGameLevelScene* level = levelScene_.get();
    if (!level) return;
    RefHandle<GGameLevelScene> keepLevel = levelScene_;
    if (resourcesPanel_) resourcesPanel_->update();
    if (GCraftWindowNode* window = craftWindow()) {
        window->fillItems();
        window->updateReadiness(level->craftView());
    }
    level->paths().updateHoverGlows();
    if (GHintNode* hint = gameHint()) hint->updateItemStates();
}

void GGamePlayScene::showPressClickPrompt() {
    BaseNode* prompt = pressClickPrompt_.get();
    GGameLevelScene* level = levelScene_.get();
    if (!prompt || !level) return;
    stringw argument(level->levelNumber());
    argument.append(u".");
    argument.append(stringw(level->clock().stageIndex() + 1));
    setLevelText(prompt, argument);
    prompt->setChildrenState(level->clock().isStageWithoutTime() ? names::play::TimeOff() : names::play::TimeOn(), nullptr, 1);
    prompt->setVisible(true);
}

void GGamePlayScene::passToCraftWindow(CEvent* event) {
    if (BaseNode* window = craftWindow_.get()) (void)window->handleEvent(event);
}

// ---- Game events ----

bool GGamePlayScene::onStageActivated(CEvent* event) {
    // The time-over cue is the stage's: later groups of the same stage do
    // not play it again.
    timeOverPlayed_ = false;
    hideGameHint();
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onStageGroupStarted(GEventStageGroupStarted* event) {
    if (event->stageIndex > 0 && event->stageIndex != promptStage_) {
        promptStage_ = event->stageIndex;
        GGameLevelScene* level = levelScene_.get();
        if (level && level->isPaused()) {
            pressClickPending_ = true;
        } else if (pressClickPrompt_) {
            showPressClickPrompt();
        }
    }
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onStageComplete(CEvent* event) {
    passToCraftWindow(event);
    hideGameHint();
    return false;
}

bool GGamePlayScene::onGroupActivated(GEventGroupActivated* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (event->isStageCompleteGroup) {
        reminderTime_ = 0;
        GProgressBarWithCheckpointsNode* bar = timeBar();
        GGameLevelScene* level = levelScene_.get();
        if (bar && level && level->clock().stageIndex() >= 0) {
            const u32 stage = static_cast<u32>(level->clock().stageIndex());
            const s32 limit = level->clock().stageTimeLimit();
            const s32 elapsed = level->clock().stageElapsed();
            LevelDescription* description = level->levelDescription();
            const bool clock = description && description->isClockOn();
            if (elapsed > limit && clock) {
                (void)bar->failCheckpoint(stage);
            } else {
                (void)bar->passCheckpoint(stage);
                level->clock().addTimeProgress(limit - elapsed);
                bar->setValue(static_cast<f32>(level->clock().stageInTime()) / 1000.0f);
            }
        }
        stopCue(names::play::TimeOver(), kTimeOverFadeOutMs);
    }
    if (!event->tutorialFile.empty()) (void)playGroupTutorial(event->tutorialFile, event->isStageCompleteGroup);
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onGroupComplete(GEventGroupComplete* event) {
    if (event->isStageCompleteGroup && slots_[1]) slots_[1]->skipTips();
    passToCraftWindow(event);
    return false;
}

bool GGamePlayScene::onObjectiveActivated(GEventObjectiveActivated* event) {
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
    if (event->name == names::MajorCompressedObjectiveName()) {
        if (ButtonNode* next = nextStageButton()) static_cast<BaseNode*>(next)->setState(names::play::Hide(), nullptr, NameId());
    }
    const NameId kind = kindOf(event->objective);
    if (!event->completeTutorial.empty() && kind != names::TypedHistoryActionsCountWithTutorial()) {
        (void)playGroupTutorial(event->completeTutorial, false);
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
    if (BaseNode* strip = inventory_.get()) (void)strip->handleEvent(event);
    return true;
}

bool GGamePlayScene::onWorkersDispatched(GEventWorkersDispatched* event) {
    if (event->kind != names::Worker1()) return false;
    if (BaseNode* bottom = bottomPanel_.get()) {
        bottom->setChildrenState(names::play::NotPress(), nullptr, 1);
    }
    return false;
}

bool GGamePlayScene::onWorkerArrived(GEventWorkerArrived* event) {
    RefHandle<GGameLevelScene> level = levelScene_;
    GWorkerNode* worker = event->worker;
    if (!level || !worker) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The stagecoach waits for the player's character at its destination.
    GDilizhansNode* coach = level->stagecoach();
    if (level->stagecoachSpawned() && coach && worker->kind() == names::Player1() &&
        coach->target() == event->place) {
        RefHandle<CEvent> arrived = makeRef<GEventPlayerArrived>();
        if (!level->handleEvent(arrived.get())) (void)level->routeToChildren(RouteMode::SelfThenChildren, arrived.get());
    }
    GOnRoadLocationNode* location = asOnRoadLocation(event->place);
    LevelDescription* description = level->levelDescription();
    if (location && event->place != level->currentMajorOffice() && location->hasTutorialToShow(true) && description &&
        worker->kind() == description->playerKind()) {
        GBuildingConfig* config = location->config();
        const NameId subject = config ? config->name() : NameId();
        if (!location->firstTutorialFileName().empty() && !location->firstTutorialDone()) {
            playLevelTutorial(location->firstTutorialFileName(), subject);
        } else if (!location->getTutorialFileName().empty() && !location->tutorialShown()) {
            playLevelTutorial(location->getTutorialFileName(), subject);
        }
    }
    return true;
}

bool GGamePlayScene::onBuildingCompleted(CEvent*) {
    refreshHud();
    return true;
}

bool GGamePlayScene::onLocationCompleted(GEventOnRoadLocationCompleted* event) {
    if (GOnRoadLocationNode* location = event->location) {
        for (const RefHandle<TutorialController>& slot : slots_) {
            if (slot) location->removePreHandler(slot.get());
        }
    }
    return false;
}

bool GGamePlayScene::onNoItemsToCraft(CEvent*) {
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot) return true;
    }
    (void)playGroupTutorial(stringw(kNoItemsTutorial), true);
    return true;
}

bool GGamePlayScene::onStagecoachArrived(CEvent*) {
    GGameLevelScene* level = levelScene_.get();
    if (GMajorOfficeNode* office = level ? level->currentMajorOffice() : nullptr) {
        office->restoreWorkerRecords();
        office->setArrivalPending(false);
    }
    // A stage whose start came while the stagecoach still travelled waits
    // for its prompt; only a tutorial that is still running may keep it
    // waiting (its end shows it), else the places would never work again.
    showPendingPromptUnlessTutorial();
    return true;
}

void GGamePlayScene::showPendingPromptUnlessTutorial() {
    if (!pressClickPending_) return;
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot) return;
    }
    BaseNode* prompt = pressClickPrompt_.get();
    GGameLevelScene* level = levelScene_.get();
    if (!prompt || !level || level->isPaused()) return;
    pressClickPending_ = false;
    if (!prompt->isVisible()) showPressClickPrompt();
}

bool GGamePlayScene::onPauseChanged(CEvent*) {
    updatePauseIndicator();
    return true;
}

bool GGamePlayScene::onObjectiveTutorialRequest(GEventObjectiveTutorialRequest* event) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    const bool started = !event->completeTutorial.empty() && playGroupTutorial(event->completeTutorial, false);
    if (GGameLevelScene* level = levelScene_.get()) {
        // A tutorial that cannot play counts as played: the objective that
        // waits for it would wait for good.
        level->clock().setTutorialStopped(!started);
    }
    return true;
}

bool GGamePlayScene::onTutorialFinished(CEvent*) {
    BaseNode* prompt = pressClickPrompt_.get();
    if (prompt && !prompt->isVisible() && pressClickPending_) {
        showPressClickPrompt();
        pressClickPending_ = false;
    }
    return true;
}

}  // namespace game
