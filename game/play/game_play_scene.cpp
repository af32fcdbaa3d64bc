// The game-play scene's construction, its event map, the binding of the HUD,
// the loading of a level into it, its entry and exit, and its destruction.
#include "game/play/game_play_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/file_system.h"
#include "engine/core/logger.h"
#include "engine/core/xml_reader.h"
#include "engine/device/engine_device.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/button_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/dictionary.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_globals.h"
#include "game/config/game_services.h"
#include "game/base/player_notices.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/global_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/building_node.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/hint_node.h"
#include "game/nodes/inventory_node.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/play/goals_panel.h"
#include "game/rules/level_objective.h"
#include "game/play/resources_panel.h"
#include "game/tutorial/tutorial_controller.h"

namespace game {

s32 GGamePlayScene::pauseIndicatorTime_ = 0;
bool GGamePlayScene::speechPlaying_ = false;

namespace {

template <class T>
T* kindOf(BaseNode* node, u32 typeId) {
    return node && node->isKindOf(typeId) ? static_cast<T*>(node) : nullptr;
}

SoundManager* soundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

}  // namespace

GGamePlayScene::GGamePlayScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBaseSceneNode(key, parent, sceneManager) {
    categoryMask |= EventCategory::Game;
    sceneTimer_->interval = kTickIntervalMs;
    // A screen-filling scene: every visit loads it afresh.
    contentFlags_ = kContentFlagNeverCache;
}

GGamePlayScene::~GGamePlayScene() {
    for (u32 slot = 1; slot <= kSlotCount; ++slot) stopTutorialSlot(slot, true);
    if (goalsPanel_) removePostHandler(goalsPanel_.get());
    goalsPanel_ = nullptr;
    resourcesPanel_ = nullptr;
    GameServices* app = theApp();
    SceneManager* world = app ? app->worldScene() : nullptr;
    // The world manager is emptied only while it still shows this scene's
    // level: a scene that goes late (after a restart made the next one) must
    // not take the next level away.
    const bool showsOurLevel = world && levelScene_ && world->getActiveScene() == levelScene_.get();
    if (levelScene_) {
        levelScene_->hints().setTutorialPlayer(nullptr);
        if (levelScene_->hints().hintLayer() == hintLayer_.get()) levelScene_->hints().setHintLayer(nullptr);
    }
    levelScene_ = nullptr;
    if (world) {
        if (showsOurLevel) (void)world->setRootScene(nullptr);
        BaseNode* holder = world->getParent();
        if (holder && (holder == this || isAncestorOf(holder))) (void)holder->removeChild(world);
    }
    stopCue(names::play::AlmostEnd(), 0);
    hoveredPlace_ = nullptr;
    markers_.clear();
    markerRefs_.clear();
}

void GGamePlayScene::resetSharedState() {
    pauseIndicatorTime_ = 0;
    speechPlaying_ = false;
}

// ---- Event map ----

const EventMap& GGamePlayScene::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        GBaseSceneNode::getEventMap(),
        {
            {GameEventId::LevelComplete, &eventHandler<&GGamePlayScene::onLevelComplete>},
            {GameEventId::StageActivated, &eventHandler<&GGamePlayScene::onStageActivated>},
            {GameEventId::StageGroupStarted, &eventHandler<&GGamePlayScene::onStageGroupStarted>},
            {GameEventId::StageComplete, &eventHandler<&GGamePlayScene::onStageComplete>},
            {GameEventId::GroupActivated, &eventHandler<&GGamePlayScene::onGroupActivated>},
            {GameEventId::GroupComplete, &eventHandler<&GGamePlayScene::onGroupComplete>},
            {GameEventId::ObjectiveActivated, &eventHandler<&GGamePlayScene::onObjectiveActivated>},
            {GameEventId::ObjectiveComplete, &eventHandler<&GGamePlayScene::onObjectiveComplete>},
            {GameEventId::AvailabilityChanged, &eventHandler<&GGamePlayScene::onAvailabilityChanged>},
            {GameEventId::StockChanged, &eventHandler<&GGamePlayScene::onStockChanged>},
            {GameEventId::WorkersDispatched, &eventHandler<&GGamePlayScene::onWorkersDispatched>},
            {GameEventId::WorkerArrived, &eventHandler<&GGamePlayScene::onWorkerArrived>},
            {GameEventId::BuildingCompleted, &eventHandler<&GGamePlayScene::onBuildingCompleted>},
            {GameEventId::OnRoadLocationCompleted, &eventHandler<&GGamePlayScene::onLocationCompleted>},
            {GameEventId::NoItemsToCraft, &eventHandler<&GGamePlayScene::onNoItemsToCraft>},
            {GameEventId::DilizhansArrived, &eventHandler<&GGamePlayScene::onStagecoachArrived>},
            {GameEventId::PauseRequest, &eventHandler<&GGamePlayScene::onPauseChanged>},
            {GameEventId::TimeStopRequest, &eventHandler<&GGamePlayScene::onPauseChanged>},
            {GameEventId::ObjectiveTutorialRequest, &eventHandler<&GGamePlayScene::onObjectiveTutorialRequest>},
            {GameEventId::TutorialFinished, &eventHandler<&GGamePlayScene::onTutorialFinished>},
            {GameEventId::InventoryItemHovered, &eventHandler<&GGamePlayScene::onInventoryItemHovered>},
            {GameEventId::InventoryItemUnhovered, &eventHandler<&GGamePlayScene::onInventoryHintHidden>},
            {GameEventId::InventoryClicked, &eventHandler<&GGamePlayScene::onInventoryHintHidden>},
            {GameEventId::HoleDarkeningEntered, &eventHandler<&GGamePlayScene::onHoleDarkeningEntered>},
        });
    return eventMap;
}

// ---- Typed views of the HUD links ----

GProgressBarWithCheckpointsNode* GGamePlayScene::timeBar() const { return timeBar_.get(); }
GCraftWindowNode* GGamePlayScene::craftWindow() const { return craftWindow_.get(); }
GInventoryNode* GGamePlayScene::inventory() const { return inventory_.get(); }
GHintNode* GGamePlayScene::gameHint() const { return gameHint_.get(); }
ButtonNode* GGamePlayScene::nextStageButton() const { return nextStageButton_.get(); }
ButtonNode* GGamePlayScene::menuButton() const { return menuButton_.get(); }
GBuildingNode* GGamePlayScene::hoveredPlace() const {
    return kindOf<GBuildingNode>(hoveredPlace_.get(), GameTypeId::BuildingNode);
}
TutorialController* GGamePlayScene::tutorialSlot(u32 slot) const {
    return slot >= 1 && slot <= kSlotCount ? slots_[slot - 1].get() : nullptr;
}

BaseNode* GGamePlayScene::sceneRoot() const { return findChild(names::Scene(), 1); }

// ---- Binding ----

void GGamePlayScene::afterLoad() { bind(); }

void GGamePlayScene::bind() {
    // A scene without "Scene" (a plain picture standing in for a level) has
    // no HUD to bind; one with it must have the whole HUD.
    BaseNode* scene = sceneRoot();
    if (!scene) return;
    collectMarkers(scene);

    namespace np = names::play;
    BaseNode* upper = nullptr;
    BaseNode* left = nullptr;
    (void)bindNodes(scene, {
                               {gameMenu_, {np::GameMenu()}, NodeNeed::Required},
                               {nextStageButton_, {np::RightPanel(), np::NextStageButton()}, NodeNeed::Required},
                               {menuButton_, {np::RightPanel(), np::MenuButton()}, NodeNeed::Required},
                               {hintLayer_, {np::HintNode()}, NodeNeed::Required},
                               {gameHint_, {np::HintNode(), np::GameHint()}, NodeNeed::Required},
                               {personageHint_, {np::HintNode(), np::PersonageHint()}, NodeNeed::Required},
                               {personageHintArea_, {np::HintNode(), np::PersonageHint(), np::RenderRect()},
                                NodeNeed::Required},
                               {inventoryHint_, {np::HintNode(), np::InventoryHint()}, NodeNeed::Required},
                               {inventoryHintText_, {np::HintNode(), np::InventoryHint(), np::Text()},
                                NodeNeed::Required},
                               {inventoryHintBg_, {np::HintNode(), np::InventoryHint(), np::Bg()}, NodeNeed::Required},
                               {bottomPanel_, {np::GameMenu(), np::BottomPanel()}, NodeNeed::Required},
                               {pauseText_, {np::GameMenu(), np::PauseText()}, NodeNeed::Required},
                               {startLevelButton_, {np::GameMenu(), np::StartLevelButton()}, NodeNeed::Required},
                               {upper, {np::GameMenu(), np::UpperPanel()}, NodeNeed::Required},
                               {left, {np::GameMenu(), np::LeftPanel()}, NodeNeed::Required},
                               {pressClickPrompt_, {np::GameMenu(), np::PressClickNode()}, NodeNeed::Required},
                               {inventory_, {np::GameMenu(), np::LeftPanel(), np::Inventory()}, NodeNeed::Required},
                               {craftWindow_, {np::GameMenu(), np::LeftPanel(), np::CraftWindow()},
                                NodeNeed::Required},
                               {timeNode_, {np::GameMenu(), np::UpperPanel(), np::TimeNode()}, NodeNeed::Required},
                               {timeBar_, {np::GameMenu(), np::UpperPanel(), np::TimeNode(), np::TimeProgressBar()},
                                NodeNeed::Required},
                           });
    if (BaseNode* personage = personageHint_.get()) personage->setCanBeHit(false);
    if (BaseNode* prompt = pressClickPrompt_.get()) prompt->setVisible(false);

    if (upper) {
        if (goalsPanel_) removePostHandler(goalsPanel_.get());
        goalsPanel_ = makeRef<GGoalsPanel>();
        addPostHandler(goalsPanel_.get());
        goalsPanel_->bind(upper);
        goalsPanel_->setGamePlayScene(this);
        resourcesPanel_ = makeRef<GResourcesPanel>();
        resourcesPanel_->bind(upper);
    } else {
        // The inventory, the craft window and the time bar work only beside
        // the panels.
        inventory_ = nullptr;
        craftWindow_ = nullptr;
        timeNode_ = nullptr;
        timeBar_ = nullptr;
    }
}

void GGamePlayScene::collectMarkers(BaseNode* node) {
    if (!node) return;
    for (BaseNode* child : node->getChildren()) {
        if (child->isKindOf(GameTypeId::MarkerNode)) {
            markers_[child->getName()] = child;
            markerRefs_.push_back(RefHandle<BaseNode>::share(child));
        }
        collectMarkers(child);
    }
}

// ---- Loading a level ----

bool GGamePlayScene::loadLevel(const stringw& levelFolder, GGameLevelScene* level) {
    GameServices* app = theApp();
    BaseNode* scene = sceneRoot();
    if (levelFolder.empty() || !level || !scene || !app || !app->worldScene() || !activePlayerSettings()) return false;
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return false;
    const stringw configPath = levelFolder + u"LevelConfiguration.xml";
    auto missingConfiguration = [&configPath]() {
        getLogger()->write(stringw(u"Unable to find configuration for the level: ") + configPath + u" (looked for in " +
                               contentRootsText() + u")",
                           3);
        raiseContentNotice(configPath, true);
    };

    RefHandle<XmlReader> reader = files->createXmlReader(configPath);
    if (!reader) {
        missingConfiguration();
        return false;
    }
    levelFolder_ = levelFolder;
    RefHandle<LevelDescription> description = makeRef<LevelDescription>();
    (void)description->readXml(*reader);
    reader = nullptr;

    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    levelScene_ = RefHandle<GGameLevelScene>::share(level);
    if (goalsPanel_) goalsPanel_->setLevelScene(level);
    if (resourcesPanel_) resourcesPanel_->setLevelScene(level);
    // The on-road locations play their tutorials through the scene; the
    // hook holds no reference and goes quiet when the scene is gone.
    TypedNodeRef<GGamePlayScene, GameTypeId::GamePlayScene> self(this);
    level->hints().setTutorialPlayer([self](const stringw& file, NameId subject) {
        if (GGamePlayScene* scene = self.get()) scene->playLevelTutorial(file, subject);
    });

    // A location waits for its tutorial before its work is done: one whose
    // file is not there would hold the level for good. The level plays
    // without it, and the player is told which file it was.
    for (BaseNode* node : level->craftView()->getOnRoadLocations()) {
        GOnRoadLocationNode* location = asOnRoadLocation(node);
        if (!location) continue;
        auto drop = [&](const stringw& file, void (GOnRoadLocationNode::*clear)(const stringw&)) {
            if (file.empty() || openTutorial(levelFolder, file)) return;
            raiseContentNotice(levelFolder + file);
            (location->*clear)(stringw());
        };
        drop(location->firstTutorialFileName(), &GOnRoadLocationNode::setFirstTutorialFileName);
        drop(location->getTutorialFileName(), &GOnRoadLocationNode::setTutorialFileName);
        drop(location->getCommonTutorialFileName(), &GOnRoadLocationNode::setCommonTutorialFileName);
    }

    if (RefHandle<XmlReader> tutorial = openTutorial(levelFolder, stringw(u"Tutorial.xml"))) {
        RefHandle<TutorialController> controller = makeController();
        controller->load(tutorial.get(), level);
        controller->voiceEnabled = true;
        controller->autoAdvance = true;
        slots_[0] = controller;
        installController(controller.get());
    }

    if (BaseNode* time = timeNode_.get()) time->setVisible(description->isClockOn());

    if (!tutorialWindow_) {
        SceneManager* ui = app->uiScene();
        TemplateCollectionNode* templates = ui ? ui->getTemplateCollection() : nullptr;
        BaseNode* found = templates ? templates->findTemplate(names::play::TutorialWindow()) : nullptr;
        if (found) {
            RefHandle<BaseNode> window = found->clone(scene, nullptr);
            window->setWrittenToFiles(false);
            window->setVisible(false);
            vector3d position = window->getPosition();
            position.Z = kTutorialWindowDepth;
            window->setPosition(position);
            if (BaseNode* skip = window->findChild(names::play::SkipTutorialButton(), -1)) skip->setVisible(false);
            tutorialWindow_ = window.get();
        }
    }

    (void)app->worldScene()->setRootScene(level);

    level->setObjectsConfiguration(app->objectsConfig());
    level->validateBuildingPlaces(description.get());
    level->hints().setHintLayer(hintLayer_.get());

    {
        BaseNode* manager = level->getSceneManager();
        auto* levelManager = manager && manager->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(manager) : nullptr;
        RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(levelManager);
        if (!level->routeToChildren(RouteMode::ChildrenThenSelf, attached.get())) (void)level->handleEvent(attached.get());
    }
    description = nullptr;

    reader = files->createXmlReader(configPath);
    if (!reader) {
        missingConfiguration();
        return false;
    }
    RefHandle<GLevelObjective> objective = makeRef<GLevelObjective>();
    objective->setOwner(level);
    (void)objective->readXml(reader.get());
    reader = nullptr;
    level->setLevelObjective(objective.get());
    objective = nullptr;

    level->activateBuildingGroups();
    level->setPaused(false);

    if (GHintNode* hint = gameHint()) hint->setLevelScene(level->craftView());
    // The inventory reads the level's stock through the crafting view.
    if (GInventoryNode* strip = inventory()) strip->setLevelScene(level->craftView());

    if (BaseNode* start = startLevelButton_.get()) {
        stringw argument(level->levelNumber());
        argument.append(u".1");
        setLevelText(start, argument);
        GLevelObjective* levelObjective = level->levelObjective();
        const bool withoutTime = levelObjective && levelObjective->isStageWithoutTime(0);
        start->setChildrenState(withoutTime ? names::play::TimeOff() : names::play::TimeOn(), nullptr, 1);
        start->setVisible(true);
    }
    return true;
}

void GGamePlayScene::setLevelText(BaseNode* node, const stringw& argument) {
    BaseNode* found = node ? node->findChild(names::play::TextLevel(), -1) : nullptr;
    CDictionary* dictionary = getServices().getDictionary();
    if (!found || !found->isKindOf(NodeTypeId::Text) || !dictionary) return;
    // The level number comes from the profile: it is only ever an argument
    // of the text, never a format.
    static_cast<TextNode*>(found)->setText(dictionary->format("GamePlay_LEVEL", argument, stringw(), stringw(), stringw()));
}

// ---- Entering and leaving ----

void GGamePlayScene::layoutTimeBar() {
    GProgressBarWithCheckpointsNode* bar = timeBar();
    GGameLevelScene* level = levelScene_.get();
    GLevelObjective* objective = level ? level->levelObjective() : nullptr;
    if (!bar || !level || !level->levelDescription() || !objective) return;
    ++timeBarLayoutCount_;
    const s32 total = level->levelObjective() ? level->levelObjective()->totalTimeSeconds : 0;
    bar->setMinValue(0.0f);
    bar->setMaxValue(static_cast<f32>(total));
    bar->clearCheckpoints();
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

bool GGamePlayScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    entered_ = false;
    GameServices* app = theApp();
    SoundManager* sounds = soundManager();
    if (event->from == this) {
        if (levelScene_) levelScene_->setRunning(false);
        if (sounds) {
            sounds->setGroupPaused(true, 2);
            sounds->setGroupPaused(true, 3);
        }
        return false;
    }
    if (event->to != this) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (sounds) {
        sounds->setGroupPaused(false, 2);
        sounds->setGroupPaused(false, 3);
        sounds->stopCue(names::MenuMusic(), 0);
    }
    const s32 musicIndex = app && app->globalConfig() && levelScene_
                               ? app->globalConfig()->musicSettingIndex(levelScene_->levelNumber())
                               : 0;
    stringc cueName("GameMusicSetting");
    cueName.appendInt(musicIndex);
    musicCue_ = NameId(cueName);
    if (sounds) (void)sounds->playCue(musicCue_, true, 0);

    enteringForward_ = event->flag;
    if (event->flag) {
        SceneManager* world = app ? app->worldScene() : nullptr;
        BaseNode* scene = sceneRoot();
        if (world && scene) {
            scene->insertChild(world, nullptr);
            ++worldAttachCount_;
            if (levelScene_) levelScene_->setSceneManager(world, levelScene_.get());
        }
        musicReplayed_ = false;
        layoutTimeBar();
    }
    (void)updateGamePlay(0);
    refreshHud();
    return true;
}

bool GGamePlayScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to == this) {
        entered_ = true;
        if (enteringForward_) startState_ = LevelStartState::WaitingForClick;
        if (levelScene_) levelScene_->setRunning(true);
        return true;
    }
    if (event->from == this) {
        if (levelScene_) levelScene_->setRunning(false);
        if (SoundManager* sounds = soundManager()) sounds->setGroupPaused(true, 2);
    }
    return false;
}

// ---- Sounds ----

void GGamePlayScene::playCue(NameId cue) const {
    if (SoundManager* sounds = soundManager()) (void)sounds->playCue(cue, false, 0);
}

void GGamePlayScene::stopCue(NameId cue, s32 fadeOutMs) const {
    if (SoundManager* sounds = soundManager()) sounds->stopCue(cue, fadeOutMs);
}

}  // namespace game
