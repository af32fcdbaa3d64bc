// The game-play scene's tutorial slots: filling and stopping them, the
// controllers as pre-handlers, the stage-complete reminders and the
// press-to-continue prompt.
#include "game/play/tutorial_slots.h"

#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/random.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/control_node.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_window_node.h"
#include "game/play/game_play_scene.h"
#include "game/tutorial/tutorial_controller.h"

namespace game {

namespace {

// The skip button of slots 2 and 3 serves as a click-to-continue button.
constexpr const c16* kClickToContinue = u"%GamePlay_TutorialClickToContinue%";
constexpr const c16* kCommonFolder = u"levels/common/";
constexpr const c16* kNoItemsTutorial = u"NoItemsToCraftTutorial.xml";

// The slot-2 and slot-3 settings after loading.
void applyClickToContinue(TutorialController* controller) {
    controller->skipButtonVisible = true;
    controller->setSkipEnabled(false);
    controller->setSkipButtonText(stringw(kClickToContinue));
}

}  // namespace

// The owner is kept by reference and must outlive the slots.
GTutorialSlots::GTutorialSlots(GGamePlayScene& owner) : owner_(owner) {}

// Out of line: the controllers' class is complete only here.
GTutorialSlots::~GTutorialSlots() = default;

void GTutorialSlots::bind(BaseNode* root) {
    namespace np = names::play;
    (void)bindNodes(root, {{prompt_, {np::GameMenu(), np::PressClickNode()}, NodeNeed::Required}});
    if (BaseNode* prompt = prompt_.get()) prompt->setVisible(false);
}

// Walks the tree depth first, a parent before its children, so of two markers with one name the
// one met later stays in the map. markerRefs_ takes every marker met, which keeps the map's plain
// pointers valid.
void GTutorialSlots::collectMarkers(BaseNode* node) {
    if (!node) return;
    for (BaseNode* child : node->getChildren()) {
        if (child->isKindOf(GameTypeId::MarkerNode)) {
            markers_[child->getName()] = child;
            markerRefs_.push_back(RefHandle<BaseNode>::share(child));
        }
        collectMarkers(child);
    }
}

void GTutorialSlots::loadLevel(const stringw& folder, GGameLevelScene* level) {
    if (RefHandle<XmlReader> tutorial = openTutorial(folder, stringw(u"Tutorial.xml"))) {
        RefHandle<TutorialController> controller = makeController();
        controller->load(tutorial.get(), level);
        controller->voiceEnabled = true;
        controller->autoAdvance = true;
        slots_[0] = controller;
        // Installed but not started: the controller waits in slot 1 until startLevelTutorial.
        install(controller.get());
    }
    GameServices* app = theApp();
    BaseNode* root = owner_.sceneRoot();
    // The window is cloned once; while window_ is set, later calls load only the tutorial.
    if (window_ || !root || !app) return;
    SceneManager* ui = app->uiScene();
    TemplateCollectionNode* templates = ui ? ui->getTemplateCollection() : nullptr;
    BaseNode* found = templates ? templates->findTemplate(names::play::TutorialWindow()) : nullptr;
    if (!found) return;
    RefHandle<BaseNode> window = found->clone(root, nullptr);
    window->setWrittenToFiles(false);
    window->setVisible(false);
    // Only the depth is replaced; X and Y stay as the template has them.
    vector3d position = window->getPosition();
    position.Z = kTutorialWindowDepth;
    window->setPosition(position);
    if (BaseNode* skip = window->findChild(names::play::SkipTutorialButton(), -1)) skip->setVisible(false);
    window_ = window.get();
}

void GTutorialSlots::startLevelTutorial() {
    if (levelTutorialStarted_) return;
    // Set before slot 1 is looked at, so a level start with an empty slot uses up the one start as
    // well.
    levelTutorialStarted_ = true;
    if (TutorialController* tutorial = slots_[0].get()) {
        // Holds the controller through start, in case something it sets off empties the slot.
        RefHandle<TutorialController> keep = RefHandle<TutorialController>::share(tutorial);
        tutorial->start(0);
    }
}

void GTutorialSlots::update(s32 elapsedMs) {
    for (u32 n = 1; n <= kSlotCount; ++n) {
        // The copy keeps the controller alive during its own update, which may empty or refill the
        // slot. The slot is compared again afterwards: if the update put a new controller there,
        // stopping by number would end the new tutorial instead of the old one.
        RefHandle<TutorialController> tutorial = slots_[n - 1];
        if (tutorial && !tutorial->update(elapsedMs) && slots_[n - 1] == tutorial) stop(n, false);
    }
}

void GTutorialSlots::updateReminder(s32 elapsedMs) {
    GGameLevelScene* level = owner_.levelScene();
    if (!level || !level->clock().isCompletionPhase() || level->clock().isStageEnded()) return;
    reminderTime_ += elapsedMs;
    GameServices* app = theApp();
    GGlobalConfig* config = app ? app->globalConfig() : nullptr;
    // Without a config the interval is -1, so the test below lets every tick through and the time
    // is merely set back to 0.
    const s32 interval = config ? config->stageCompleteHintTime : -1;
    if (reminderTime_ < interval) return;
    if (config && !config->stageCompleteTexts.empty()) {
        const u32 count = config->stageCompleteTexts.size();
        RandomGenerator* random = getServices().getRandomGenerator();
        // With three texts this asks for 0 to 2. A pick outside the list falls back to the first
        // text.
        const s32 pick = random ? random->randRange(0, static_cast<s32>(count) - 1) : 0;
        const u32 choice = pick >= 0 && static_cast<u32>(pick) < count ? static_cast<u32>(pick) : 0u;
        showReminderHint(config->stageCompleteTexts[choice]);
    }
    // Starts again from zero, dropping any excess, and also when no hint could show because a slot
    // was taken. With an interval of 15000 and ticks of 16 ms, the 938th tick reaches 15008 and
    // the next try is a full interval away.
    reminderTime_ = 0;
}

// ---- Controllers ----

RefHandle<TutorialController> GTutorialSlots::makeController() const {
    GameServices* app = theApp();
    SceneManager* ui = app ? app->uiScene() : nullptr;
    return makeRef<TutorialController>(owner_.sceneRoot(), ui ? ui->getTemplateCollection() : nullptr,
                                       app ? static_cast<RefCounted*>(app->content()) : nullptr, owner_.levelScene(),
                                       nullptr);
}

// Must stay the mirror of uninstall: a receiver added here and not removed there would go on
// passing events to a controller whose tutorial has ended.
void GTutorialSlots::install(TutorialController* controller) {
    if (!controller) return;
    owner_.addPreHandler(controller);
    if (GGameLevelScene* level = owner_.levelScene()) {
        level->addPreHandler(controller);
        for (GBuildingNode* place : level->layout().places()) place->addPreHandler(controller);
    }
    if (BaseNode* window = owner_.craftWindow()) window->addPreHandler(controller);
}

void GTutorialSlots::uninstall(TutorialController* controller) {
    if (!controller) return;
    owner_.removePreHandler(controller);
    if (GGameLevelScene* level = owner_.levelScene()) {
        level->removePreHandler(controller);
        for (GBuildingNode* place : level->layout().places()) place->removePreHandler(controller);
    }
    if (BaseNode* window = owner_.craftWindow()) window->removePreHandler(controller);
}

RefHandle<XmlReader> GTutorialSlots::openTutorial(const stringw& folder, const stringw& file) {
    if (file.empty()) return nullptr;
    // Climbing is judged on the joined path: under "levels/common/" the name "../a.xml" stays
    // inside, while "../../../a.xml" leaves the root. A leading separator or a drive is looked for
    // in the file name alone, since behind the folder it would no longer stand at the start.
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

// The slot number is not checked here and must be 1 to 3. The controller is in its slot and
// installed before it starts, so whatever the start sets off already finds the slot taken.
void GTutorialSlots::fill(u32 slot, TutorialController* controller, bool start) {
    slots_[slot - 1] = RefHandle<TutorialController>::share(controller);
    install(controller);
    if (start) controller->start(0);
}

// ---- The slots ----

void GTutorialSlots::stop(u32 slot, bool noResume) {
    // An empty slot ends the call here, so callers may stop all three slots without asking which
    // are filled, and a second stop sends no second resume.
    if (slot < 1 || slot > kSlotCount || !slots_[slot - 1]) return;
    RefHandle<TutorialController> controller = slots_[slot - 1];
    // Controller and level are both held, because stopping and resuming run handlers that may let
    // go of them.
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(owner_.levelScene());
    // Taken off the receivers before it stops, so events sent from then on no longer pass through
    // it.
    uninstall(controller.get());
    if (slot == 2 && level) level->clock().setTutorialStopped(true);
    // Read now, since the controller is released before the answer is needed.
    const bool small = controller->isSmallWindow();
    controller->stop();
    // The slot is free before the resume request goes out, so handlers that ask isEmpty or fill
    // the slot again see the tutorial as gone.
    slots_[slot - 1] = nullptr;
    controller = nullptr;
    if (!noResume && level && level->isPaused() && !small) {
        RefHandle<CEvent> resume = makeRef<GEventPauseRequest>(false);
        (void)level->handleEvent(resume.get());
    }
    // Comes last, so the objectives are updated with slot 2 already emptied and the clock already
    // told that the tutorial stopped.
    if (slot == 2 && level) (void)level->updateLevelObjective(0);
}

TutorialController* GTutorialSlots::slot(u32 slot) const {
    return slot >= 1 && slot <= kSlotCount ? slots_[slot - 1].get() : nullptr;
}

bool GTutorialSlots::isEmpty() const {
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot) return false;
    }
    return true;
}

// Weaker than not being empty: a small window without a hole takes its slot, but does not count as
// busy.
bool GTutorialSlots::isBusy() const {
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot && (!slot->isSmallWindow() || slot->isHoleShown())) return true;
    }
    return false;
}

void GTutorialSlots::showReminderHint(const stringw& text) {
    // A reminder never displaces a running tutorial, whereas playGroupTutorial clears all the
    // slots first.
    if (!isEmpty() || !owner_.sceneRoot()) return;
    RefHandle<TutorialController> controller = makeController();
    controller->loadCodedHint(text, owner_.levelScene());
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    // Before the level has started, the controller is only placed and installed, not started.
    fill(2, controller.get(), owner_.isLevelStarted());
}

bool GTutorialSlots::playGroupTutorial(const stringw& file, bool commonAllowed) {
    // Stopping sends resume requests whose handlers could release the scene, and the slots still
    // use it afterwards.
    RefHandle<BaseNode> keepOwner = RefHandle<BaseNode>::share(&owner_);
    stop(3, false);
    stop(2, false);
    stop(1, false);
    if (file.empty() || !owner_.sceneRoot()) return false;
    GGameLevelScene* level = owner_.levelScene();
    // Having no level counts as the first stage.
    const bool firstStage = !level || level->clock().stageIndex() == 0;
    RefHandle<XmlReader> reader;
    // The level's own folder is tried in the first stage, or in any stage when the common folder
    // is not allowed. With commonAllowed set, stage index 0 looks in the level folder and then in
    // the common one, while stage index 2 goes straight to the common one.
    if (!commonAllowed || firstStage) reader = openTutorial(owner_.levelFolder(), file);
    if (!reader && commonAllowed) reader = openTutorial(stringw(kCommonFolder), file);
    if (!reader) return false;
    RefHandle<TutorialController> controller = makeController();
    controller->load(reader.get(), level);
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    controller->setMarkers(markers_);
    fill(2, controller.get(), owner_.isLevelStarted());
    return true;
}

void GTutorialSlots::playLevelTutorial(const stringw& file, NameId subject) {
    if (file.empty() || subject.empty() || !owner_.sceneRoot()) return;
    // Opened before anything is stopped: a missing or refused file leaves the running tutorials
    // alone, unlike in playGroupTutorial.
    RefHandle<XmlReader> reader = openTutorial(owner_.levelFolder(), file);
    if (!reader) return;
    RefHandle<BaseNode> keepOwner = RefHandle<BaseNode>::share(&owner_);
    stop(1, false);
    stop(2, false);
    stop(3, false);
    RefHandle<TutorialController> controller = makeController();
    controller->load(reader.get(), owner_.levelScene());
    controller->setMarkers(markers_);
    controller->defaultCharacterState = subject;
    controller->voiceEnabled = true;
    controller->autoAdvance = true;
    applyClickToContinue(controller.get());
    // Starts at once, without asking whether the level has started.
    fill(3, controller.get(), true);
}

void GTutorialSlots::playNoItemsTutorial() {
    // The check has to come first, as playGroupTutorial would stop whatever is running.
    if (isEmpty()) (void)playGroupTutorial(stringw(kNoItemsTutorial), true);
}

void GTutorialSlots::skipGroupTips() {
    if (slots_[1]) slots_[1]->skipTips();
}

void GTutorialSlots::releaseLocation(GOnRoadLocationNode* location) {
    if (!location) return;
    // Only this location lets go of the controllers; they keep their slots and their other
    // receivers.
    for (const RefHandle<TutorialController>& slot : slots_) {
        if (slot) location->removePreHandler(slot.get());
    }
}

// ---- The press-to-continue prompt ----

void GTutorialSlots::showPressClickPrompt() {
    BaseNode* prompt = prompt_.get();
    GGameLevelScene* level = owner_.levelScene();
    if (!prompt || !level) return;
    // Level number, a dot and the stage counted from 1: level 12 at stage index 1 reads "12.2".
    stringw argument(level->levelNumber());
    argument.append(u".");
    argument.append(stringw(level->clock().stageIndex() + 1));
    setLevelNumberText(prompt, argument);
    prompt->setChildrenState(level->clock().isStageWithoutTime() ? names::play::TimeOff() : names::play::TimeOn(), nullptr, 1);
    prompt->setVisible(true);
}

void GTutorialSlots::onStageGroupStarted(s32 stageIndex) {
    // The first stage, index 0, has no prompt, and a repeated signal for the same stage ends here.
    if (stageIndex <= 0 || stageIndex == promptStage_) return;
    promptStage_ = stageIndex;
    GGameLevelScene* level = owner_.levelScene();
    if (level && level->isPaused()) {
        promptPending_ = true;
    } else if (prompt_) {
        showPressClickPrompt();
    }
}

void GTutorialSlots::showPendingPromptUnlessTutorial() {
    if (!promptPending_ || !isEmpty()) return;
    BaseNode* prompt = prompt_.get();
    GGameLevelScene* level = owner_.levelScene();
    // Returns with the request still pending, so a later call can show the prompt once the level
    // runs.
    if (!prompt || !level || level->isPaused()) return;
    promptPending_ = false;
    if (!prompt->isVisible()) showPressClickPrompt();
}

// Unlike showPendingPromptUnlessTutorial, this asks neither whether the slots are free nor whether
// the level is paused.
void GTutorialSlots::onTutorialFinished() {
    BaseNode* prompt = prompt_.get();
    if (prompt && !prompt->isVisible() && promptPending_) {
        showPressClickPrompt();
        promptPending_ = false;
    }
}

void GTutorialSlots::closePromptOnClick(ControlNode* control) {
    BaseNode* prompt = prompt_.get();
    GGameLevelScene* level = owner_.levelScene();
    if (!prompt || !level || !prompt->isVisible()) return;
    // The plate tells the player to click: a click on it counts as the
    // click in the level that lets the clock and the events run, which it
    // would otherwise never reach.
    if (control && level->clock().isClockHeld() && !level->isPaused() && !level->clock().isPauseLocked() && level->clock().isInputEnabled()) {
        // Climbs from the clicked control to its ancestors, so a click on any child of the prompt
        // counts too. If the prompt is not met on the way up, the clock stays held.
        for (BaseNode* node = control; node; node = node->getParent()) {
            if (node == prompt) {
                level->setRandomEventsSuspended(false);
                break;
            }
        }
    }
    // The clock is asked again because the click may just have released it: one click on the
    // prompt can both start the clock and close the prompt. A click elsewhere while the clock is
    // held leaves it open.
    if (!level->clock().isClockHeld() && !level->clock().isPauseLocked()) {
        prompt->setVisible(false);
        // Sent after the prompt is hidden, so handlers find it closed. The scene is asked first,
        // and the event is routed on to the children only if the scene does not handle it.
        RefHandle<CEvent> closed = makeRef<GEventPressClickClosed>();
        if (!owner_.handleEvent(closed.get())) (void)owner_.routeToChildren(RouteMode::SelfThenChildren, closed.get());
    }
}

}  // namespace game
