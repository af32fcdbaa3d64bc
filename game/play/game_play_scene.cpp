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

// One value is shared by all instances and outlives each of them, so it returns to zero through
// resetSharedState and not through the construction of a new scene.
s32 GGamePlayScene::pauseIndicatorTime_ = 0;

namespace {

// Gives null for a null node as well as for one of another type, so the unchecked cast is reached
// only after the type test. T and typeId must name the same class.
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
    : GBaseSceneNode(key, parent, sceneManager), tutorials_(*this), orders_(*this) {
    // The bit is added to the categories set by the base class, which the scene still needs.
    categoryMask |= EventCategory::Game;
    sceneTimer_->interval = kTickIntervalMs;
    // A screen-filling scene: every visit loads it afresh.
    contentFlags_ = kContentFlagNeverCache;
}

GGamePlayScene::~GGamePlayScene() {
    // Slots are numbered from 1, so the loop includes kSlotCount itself. They are stopped first,
    // while the panels and the level are still linked.
    for (u32 slot = 1; slot <= GTutorialSlots::kSlotCount; ++slot) tutorials_.stop(slot, true);
    // The handler is removed while goalsPanel_ still holds the panel; once the handle is cleared
    // there would be no pointer left to remove it by.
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
        // The level can outlive this scene, so it must let go of the tutorial hook and the hint
        // layer. The layer is cleared only if it is still this scene's, since a later scene may
        // have set its own.
        levelScene_->hints().setTutorialPlayer(nullptr);
        if (levelScene_->hints().hintLayer() == hintLayer_.get()) levelScene_->hints().setHintLayer(nullptr);
    }
    // The comparison with the world's active scene had to be made before this line, because
    // afterwards there is no level left to compare.
    levelScene_ = nullptr;
    if (world) {
        if (showsOurLevel) (void)world->setRootScene(nullptr);
        BaseNode* holder = world->getParent();
        // onNavigationStarted put the world manager under this scene. It is taken out only if it
        // still hangs somewhere below this scene; when another scene has become its parent, it
        // stays there.
        if (holder && (holder == this || isAncestorOf(holder))) (void)holder->removeChild(world);
    }
    GTimeBar::stopAlmostEnd();
    hoveredPlace_ = nullptr;
}

void GGamePlayScene::resetSharedState() {
    pauseIndicatorTime_ = 0;
    GPlayMusic::resetSharedState();
}

// ---- Event map ----

const EventMap& GGamePlayScene::getEventMap() {
    // The table is built once, on the first call, and shared by all instances. It extends the base
    // map, so the base scene's events keep their handlers. Pause and time stop share one handler,
    // as do the two events that close the inventory hint.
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

GCraftWindowNode* GGamePlayScene::craftWindow() const { return craftWindow_.get(); }
GInventoryNode* GGamePlayScene::inventory() const { return inventory_.get(); }
ButtonNode* GGamePlayScene::nextStageButton() const { return nextStageButton_.get(); }
// Null when nothing is hovered, when the hovered node is gone, or when it is not a building node.
GBuildingNode* GGamePlayScene::hoveredPlace() const {
    return kindOf<GBuildingNode>(hoveredPlace_.get(), GameTypeId::BuildingNode);
}

BaseNode* GGamePlayScene::sceneRoot() const { return findChild(names::Scene(), 1); }

// ---- Binding ----

void GGamePlayScene::afterLoad() { bind(); }

void GGamePlayScene::bind() {
    // A scene without "Scene" (a plain picture standing in for a level) has
    // no HUD to bind; one with it must have the whole HUD.
    BaseNode* scene = sceneRoot();
    if (!scene) return;
    tutorials_.collectMarkers(scene);

    namespace np = names::play;
    // These two are plain pointers used only during binding. If the upper panel is not found,
    // upper stays null, and that decides below whether the HUD gets its panels or drops the links
    // that depend on them.
    BaseNode* upper = nullptr;
    BaseNode* left = nullptr;
    (void)bindNodes(scene, {
                               {gameMenu_, {np::GameMenu()}, NodeNeed::Required},
                               {nextStageButton_, {np::RightPanel(), np::NextStageButton()}, NodeNeed::Required},
                               {hintLayer_, {np::HintNode()}, NodeNeed::Required},
                               {bottomPanel_, {np::GameMenu(), np::BottomPanel()}, NodeNeed::Required},
                               {startLevelButton_, {np::GameMenu(), np::StartLevelButton()}, NodeNeed::Required},
                               {upper, {np::GameMenu(), np::UpperPanel()}, NodeNeed::Required},
                               {left, {np::GameMenu(), np::LeftPanel()}, NodeNeed::Required},
                               {inventory_, {np::GameMenu(), np::LeftPanel(), np::Inventory()}, NodeNeed::Required},
                               {craftWindow_, {np::GameMenu(), np::LeftPanel(), np::CraftWindow()},
                                NodeNeed::Required},
                           });
    hints_.bind(scene);
    tutorials_.bind(scene);
    // The inventory, the craft window and the time bar work only beside
    // the panels.
    timeBar_.bind(scene, upper != nullptr);

    if (upper) {
        // On a second bind the previous panel is unregistered before it is replaced, so only one
        // goals panel at a time is registered as a post handler.
        if (goalsPanel_) removePostHandler(goalsPanel_.get());
        goalsPanel_ = makeRef<GGoalsPanel>();
        addPostHandler(goalsPanel_.get());
        goalsPanel_->bind(upper);
        goalsPanel_->setGamePlayScene(this);
        resourcesPanel_ = makeRef<GResourcesPanel>();
        resourcesPanel_->bind(upper);
    } else {
        // With these links null, their users skip them: loadLevel gives no stock view to the
        // inventory, and onControlUnhovered never matches the craft window.
        inventory_ = nullptr;
        craftWindow_ = nullptr;
    }
}

// ---- Loading a level ----

bool GGamePlayScene::loadLevel(const stringw& levelFolder, GGameLevelScene* level) {
    GameServices* app = theApp();
    BaseNode* scene = sceneRoot();
    // All of these conditions are tested before anything is changed, so a false from here leaves
    // the scene as it was.
    if (levelFolder.empty() || !level || !scene || !app || !app->worldScene() || !activePlayerSettings()) return false;
    EngineDevice* device = getDevice();
    CFileSystem* files = device ? device->getFileSystem() : nullptr;
    if (!files) return false;
    // The file name is appended directly, so the folder must end with its separator: "levels/3/"
    // gives "levels/3/LevelConfiguration.xml".
    const stringw configPath = levelFolder + u"LevelConfiguration.xml";
    auto missingConfiguration = [&configPath]() {
        getLogger()->write(stringw(u"Unable to find configuration for the level: ") + configPath + u" (looked for in " +
                               contentRootsText() + u")",
                           3);
        raiseContentNotice(configPath, true);
    };

    RefHandle<XmlReader> reader = files->createXmlReader(configPath);
    // The configuration is opened before any member is set; if it is missing, the scene keeps its
    // former folder and level.
    if (!reader) {
        missingConfiguration();
        return false;
    }
    levelFolder_ = levelFolder;
    RefHandle<LevelDescription> description = makeRef<LevelDescription>();
    (void)description->readXml(*reader);
    reader = nullptr;

    // Holds the scene through the rest of the loading, which sends events and replaces the world's
    // root scene.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // The scene takes its own reference to the level here and keeps it until destruction or the
    // next load.
    levelScene_ = RefHandle<GGameLevelScene>::share(level);
    // The panels exist only if bind found the upper panel, hence the tests. The time bar and the
    // hints are members and receive the level in any case.
    if (goalsPanel_) goalsPanel_->setLevelScene(level);
    if (resourcesPanel_) resourcesPanel_->setLevelScene(level);
    timeBar_.setLevelScene(level);
    hints_.setLevelScene(level);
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
        // The name is taken by reference, so clearing it changes the location itself. An empty
        // name is left alone. For a missing "intro.xml" in "levels/3/", the notice names
        // "levels/3/intro.xml" and the location ends up with an empty name.
        auto drop = [&](stringw& file) {
            if (file.empty() || GTutorialSlots::openTutorial(levelFolder, file)) return;
            raiseContentNotice(levelFolder + file);
            file = stringw();
        };
        GOnRoadAppearance& look = location->appearance();
        drop(look.firstTutorialFileName);
        drop(look.tutorialFileName);
        drop(look.commonTutorialFileName);
    }

    // This follows the loop above, so that the tutorials are loaded for a level whose missing file
    // names have already been cleared.
    tutorials_.loadLevel(levelFolder, level);
    timeBar_.showClock(description->isClockOn());

    (void)app->worldScene()->setRootScene(level);

    level->setObjectsConfiguration(app->objectsConfig());
    // The last use of the description, which is why it is released only further down. The objects'
    // configuration is given to the level first.
    level->validateBuildingPlaces(description.get());
    level->hints().setHintLayer(hintLayer_.get());

    {
        BaseNode* manager = level->getSceneManager();
        // A manager of another type becomes null here, and the attach event below then carries a
        // null manager.
        auto* levelManager = manager && manager->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(manager) : nullptr;
        RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(levelManager);
        // The event goes through the level's children before the level itself, so the objects hear
        // of the attachment first. The level's handler is called directly only when the routing
        // reports the event as not taken.
        if (!level->routeToChildren(RouteMode::ChildrenThenSelf, attached.get())) (void)level->handleEvent(attached.get());
    }
    description = nullptr;

    // The configuration is opened a second time because the objective needs a reader at the start
    // of the file, and the first one has already been consumed by the description.
    reader = files->createXmlReader(configPath);
    // A false from here differs from the earlier ones: levelScene_ is set and the level is already
    // the world's root scene.
    if (!reader) {
        missingConfiguration();
        return false;
    }
    RefHandle<GLevelObjective> objective = makeRef<GLevelObjective>();
    // The owner is set before reading, so the objective knows its level while it is being parsed.
    objective->setOwner(level);
    (void)objective->readXml(reader.get());
    reader = nullptr;
    // The local handle is dropped right after this, and the objective is read back from the level
    // further down, so from here on the level is what keeps it.
    level->setLevelObjective(objective.get());
    objective = nullptr;

    // The groups are activated only once the objective is in place, and the pause is lifted after
    // that, so the level does not run half prepared.
    level->activateBuildingGroups();
    level->setPaused(false);

    if (GHintNode* hint = hints_.gameHint()) hint->setLevelScene(level->craftView());
    // The inventory reads the level's stock through the crafting view,
    // which the level scene gives once it implements it.
    if (GInventoryNode* strip = inventory()) strip->setLevelScene(level->craftView());

    if (BaseNode* start = startLevelButton_.get()) {
        // The label's argument is the level number with a fixed suffix: level 12 gives "12.1".
        stringw argument(level->levelNumber());
        argument.append(u".1");
        setLevelNumberText(start, argument);
        GLevelObjective* levelObjective = level->levelObjective();
        // Index 0 is the first stage. A level without an objective counts as timed and shows
        // TimeOn.
        const bool withoutTime = levelObjective && levelObjective->isStageWithoutTime(0);
        start->setChildrenState(withoutTime ? names::play::TimeOff() : names::play::TimeOn(), nullptr, 1);
        // The button stays visible until the first click, when onControlClicked hides it.
        start->setVisible(true);
    }
    return true;
}

// Does nothing if the node is null, has no TextLevel child, that child is not a text node, or
// there is no dictionary; callers need not check any of this.
void setLevelNumberText(BaseNode* node, const stringw& argument) {
    BaseNode* found = node ? node->findChild(names::play::TextLevel(), -1) : nullptr;
    CDictionary* dictionary = getServices().getDictionary();
    if (!found || !found->isKindOf(NodeTypeId::Text) || !dictionary) return;
    // The level number comes from the profile: it is only ever an argument
    // of the text, never a format.
    static_cast<TextNode*>(found)->setText(dictionary->format("GamePlay_LEVEL", argument, stringw(), stringw(), stringw()));
}

// ---- Entering and leaving ----

bool GGamePlayScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (GBaseSceneNode::onNavigationStarted(event)) return true;
    // Cleared for every navigation the base class does not take, even one between other scenes.
    // Until onNavigationFinished sets it again, losing the window's focus does not open the menu.
    entered_ = false;
    GameServices* app = theApp();
    SoundManager* sounds = soundManager();
    // Leaving stops the level as soon as the transition begins. The result is false, whereas
    // entering, further down, returns true.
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
        // Undoes the pause made on leaving the scene or on losing the window's focus.
        sounds->setGroupPaused(false, 2);
        sounds->setGroupPaused(false, 3);
        sounds->stopCue(names::MenuMusic(), 0);
    }
    music_.start(levelScene_.get(), event->flag);

    // Kept for onNavigationFinished, which receives its own event and asks for the starting click
    // only after a forward entry. Coming back without the flag leaves the start state as it was,
    // so a level under way is not started anew.
    enteringForward_ = event->flag;
    if (event->flag) {
        SceneManager* world = app ? app->worldScene() : nullptr;
        BaseNode* scene = sceneRoot();
        if (world && scene) {
            // The application's one world manager is moved under this scene on a forward entry.
            // The destructor takes it out again.
            scene->insertChild(world, nullptr);
            ++worldAttachCount_;
            // The level is pointed at the manager once the manager has its new place in the tree.
            if (levelScene_) levelScene_->setSceneManager(world, levelScene_.get());
        }
        timeBar_.layout();
    }
    (void)updateGamePlay(0);
    // The refresh comes after an update with zero elapsed time, so the HUD shows values that are
    // current without the game having moved on.
    refreshHud();
    return true;
}

bool GGamePlayScene::onNavigationFinished(CEventSceneNavigationFinished* event) {
    if (GBaseSceneNode::onNavigationFinished(event)) return true;
    if (event->to == this) {
        entered_ = true;
        // Set only when the transition is over, so a click made during it cannot count as the one
        // that starts the level.
        if (enteringForward_) startState_ = LevelStartState::WaitingForClick;
        // The level begins to run here and not in onNavigationStarted, so no game time passes
        // during the transition.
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
    // Without a device or sound manager the cue is silently skipped, so callers need no test of
    // their own.
    if (SoundManager* sounds = soundManager()) (void)sounds->playCue(cue, false, 0);
}

}  // namespace game
