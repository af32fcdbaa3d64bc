// The level scene: its construction and binding to the level's tree, the
// 20 ms tick, the developer overlays, the engine events it answers, the
// stock changes it announces and its release. Its parts and its stage
// events and level start have files of their own.
#include "game/level/game_level_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/graphics_driver.h"
#include "game/base/game_events.h"
#include "game/base/game_globals.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/base/profile_keys.h"
#include "game/config/game_services.h"
#include "game/config/objects_configuration.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"
#include "game/rules/level_objective.h"
#include "game/rules/random_events.h"

#include <limits>

namespace game {

namespace {

// The id is made on the first call and kept for later ones, so it does not depend on the order in
// which static objects of other source files are constructed.
NameId pathPointLayerName() {
    static const NameId id("PathPointLayer");
    return id;
}
NameId effectsLayerName() {
    static const NameId id("EffectsLayer");
    return id;
}

// The sound group of the level's own effects, stopped when the level goes.
constexpr s32 kLevelSoundGroup = 2;

// Null when the application, the device, its profile manager or an active profile is absent;
// callers test the result before they touch the profile.
ParameterSet* activePlayer() {
    EngineDevice* device = levelDevice();
    ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
    return profiles ? profiles->activeProfile : nullptr;
}

// The stored value is copied out before it is overwritten with true, so the caller learns what
// stood there earlier. Without an active player lastScene keeps its value. A failed save is only
// logged: the profile in memory holds true all the same.
void takeLastSceneFlag(bool& lastScene) {
    ParameterSet* player = activePlayer();
    if (!player) return;
    lastScene = player->getBool(ProfileKey::IsLevelLastScene);
    player->setBool(ProfileKey::IsLevelLastScene, true);
    if (!player->save()) getLogger()->writeString(stringc("The player's profile could not be saved"), 2);
}

}  // namespace

// The device is asked for only while an application exists. Code that may run late, such as the
// scene's destructor, therefore gets null and skips its device work.
EngineDevice* levelDevice() { return theApp() ? getDevice() : nullptr; }

// The reference is valid even without an application or a loaded configuration: a single fallback
// object, made on first need and kept, then supplies the built-in defaults. Callers need no null
// test.
const GGlobalConfig& levelGlobals() {
    if (GameServices* app = theApp()) {
        if (GGlobalConfig* config = app->globalConfig()) return *config;
    }
    static const RefHandle<GGlobalConfig> defaults = makeRef<GGlobalConfig>();
    return *defaults;
}

// ---- Construction and release ----

GGameLevelScene::GGameLevelScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SceneNode(key, parent, sceneManager) {
    interval = kTickIntervalMs;
    // The category is added to the mask the base class set up, so the scene keeps the events it
    // already received.
    categoryMask |= EventCategory::Game;
}

namespace {

// Goes down the whole subtree; an object node is told to leave before its own descendants are
// visited. The node passed in is not told, only what lies below it.
void releaseLevelObjects(BaseNode* node, const GGameLevelScene* level) {
    for (BaseNode* child : node->getChildren()) {
        if (child->isKindOf(GameTypeId::ObjectNode)) static_cast<GObjectNode*>(child)->leaveLevel(level);
        releaseLevelObjects(child, level);
    }
}

}  // namespace

GGameLevelScene::~GGameLevelScene() {
    // Its places and characters may be held past the level; left ticking on
    // the world's timers they would read the level that is gone.
    releaseLevelObjects(this, this);
    // The random events are stopped while the description is still held. Dropping the reference
    // alone would not stop them if something else shares the description.
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->stop();
    }
    layout_.releasePiles();
    requests_.clear();
    levelDescription_ = nullptr;
    objectsConfiguration_ = nullptr;
    levelObjective_ = nullptr;
    if (EngineDevice* device = levelDevice()) {
        if (SoundManager* sounds = device->getSoundManager()) sounds->stopGroup(kLevelSoundGroup);
    }
    paths_.release();
    // The qualified name calls the base class's function directly. It takes the scene off its
    // timers, as leaving by navigation does, for a level destroyed without that step.
    TimerClient::setTimerManager(nullptr);
}

// Prefers the timers of the enclosing scene. When there is none, when it is this node itself, or
// when the node found is not of the Scene kind, the scene's own manager is used. The kind test is
// what makes the cast valid.
CTimerManager* GGameLevelScene::owningTimerManager() const {
    BaseNode* scene = getScene();
    if (scene && scene != this && scene->isKindOf(NodeTypeId::Scene)) {
        return static_cast<SceneNode*>(scene)->getTimerManager();
    }
    return SceneNode::getTimerManager();
}

// Looks at direct children only and takes the first with the name; the fallback to the level
// itself means the result is not null.
EventReceiver* GGameLevelScene::objectiveSceneNode() {
    for (BaseNode* child : children_) {
        if (child->getName() == names::Scene()) return child;
    }
    return this;
}

// ---- Binding ----

void GGameLevelScene::afterLoad() {
    // A level without a "Scene" node keeps its world directly under itself.
    (void)bindNodes(this, {{worldRoot_, {NodeStep(names::Scene(), -1)}, NodeNeed::Optional}});
    // Must come before the layout is bound and the layers are made: makeLayer uses worldRoot_
    // without a null test.
    if (!worldRoot_) worldRoot_ = this;
    // The walk grid, the roots of the places and the layers first, then the
    // micro tutorials, anywhere below the world's root: not every level has
    // cargo, effects or micro tutorials.
    layout_.bind(worldRoot_);
    BaseNode* microTutorialRoot = nullptr;
    (void)bindNodes(worldRoot_, {{microTutorialRoot, {NodeStep(names::level::MicroTutorial(), -1)}, NodeNeed::Optional}});

    // The layers are made at run time and never written; a copy of a bound
    // level brings its source's layers along, which are taken over here.
    auto makeLayer = [this](NameId name) {
        // Both conditions matter: a node of the same name that came from the level's file is
        // written to files, so it is left alone and a separate layer is made. A layer taken over
        // is emptied first, which also keeps a second binding from piling up old content.
        for (BaseNode* child : worldRoot_->getChildren()) {
            if (child->getName() == name && !child->isWrittenToFiles()) {
                child->removeAllChildren();
                return child;
            }
        }
        RefHandle<BaseNode> layer = makeRef<BaseNode>(ResourceKey(), worldRoot_);
        layer->setName(name);
        // Besides keeping the layer out of saved files, this flag is the mark by which the search
        // above recognises it at a later binding.
        layer->setWrittenToFiles(false);
        return layer.get();
    };
    paths_.bind(makeLayer(pathPointLayerName()));
    effectsLayer_ = makeLayer(effectsLayerName());
    hints_.bind(microTutorialRoot, craftView());

    if (ParameterSet* player = activePlayer()) {
        // The profile is outside data: the largest index must not wrap.
        const s32 index = player->getInt(ProfileKey::LevelIndex);
        // Turns the 0-based index into the 1-based level number: index 4 gives level 5, while the
        // largest s32 stays as it is. Without an active player levelNumber_ is not touched.
        levelNumber_ = index < std::numeric_limits<s32>::max() ? index + 1 : index;
    }
}

// ---- The tick ----

bool GGameLevelScene::onTimer(u32 elapsedMs) {
    const s32 dt = static_cast<s32>(elapsedMs);
    // Work done in the tick may drop the last outside reference to the scene; this handle keeps it
    // alive until the function returns.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // Stepped before the pause test, so the stagecoach keeps moving while the level clock is
    // paused; highlights, clock and hints stand still then.
    if (GDilizhansNode* coach = stagecoach_) (void)coach->step(dt);
    if (clock_.isPaused()) return true;
    stock_.advanceHighlights(dt);
    clock_.advance(dt);
    hints_.advance(dt);
    return true;
}

// ---- Drawing ----

void GGameLevelScene::collectRenderItems(array<RenderItem>& list) {
    ControlNode::collectRenderItems(list);
    // The extra item names the scene itself at the overlay depth, with render() doing the drawing.
    // With both overlays off nothing is added to the list.
    if (visible_ && !childrenClipped_ && (gridOverlayVisible_ || placeOverlayVisible_)) {
        list.push_back(RenderItem{this, 0, kOverlayDepth});
    }
}

namespace {

// A grid-local point on the screen, through the grid's world transform.
vector2d onScreen(const BaseNode& grid, f32 x, f32 y) {
    // Elements 0, 1 and 4, 5 hold the images of the x and y axes, 12 and 13 the translation. With
    // a scale of 2 and a translation of (100, 50), the point (10, 5) lands on (120, 60).
    const f32* m = grid.getWorldMatrix().M;
    return vector2d(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
}

void renderGridOverlay(IGraphicsDriver* driver, GWGridNode* grid, const PathGrid& pathGrid) {
    if (!grid || pathGrid.empty()) return;
    // The corners are already transformed by onScreen; leaving another world matrix set would
    // transform them a second time.
    driver->setTransform(TransformState::World, identityMatrix());
    const vector2d cell = grid->getCellSize();
    const f32 skew = grid->effectiveSkew();
    for (s32 row = 0; row < pathGrid.height(); ++row) {
        for (s32 column = 0; column < pathGrid.width(); ++column) {
            // Each row is shifted by the skew once more than the row above. With cells 40 wide and
            // a skew of 10, column 2 of row 3 starts at 2 * 40 + 3 * 10 = 110. The cells
            // themselves stay rectangular in grid space.
            const f32 x0 = static_cast<f32>(column) * cell.X + static_cast<f32>(row) * skew;
            const f32 y0 = static_cast<f32>(row) * cell.Y;
            const vector2d a = onScreen(*grid, x0, y0);
            const vector2d b = onScreen(*grid, x0 + cell.X, y0);
            const vector2d c = onScreen(*grid, x0 + cell.X, y0 + cell.Y);
            const vector2d d = onScreen(*grid, x0, y0 + cell.Y);
            // The cheaper the cell, the stronger the red: cost 0 gives alpha 255, cost 55 gives
            // 200, and cost 255 gives 0, which leaves just the outline.
            const u32 alpha = 255u - pathGrid.cost(column, row);
            if (alpha > 0) {
                const kyr::IntRect area{static_cast<s32>(a.X), static_cast<s32>(a.Y), static_cast<s32>(c.X),
                                        static_cast<s32>(c.Y)};
                driver->drawRectangle(color((alpha << 24) | 0x00FF0000u), area, nullptr);
            }
            const color outline(0xFF00FF00u);
            driver->drawLine(a, b, outline);
            driver->drawLine(b, c, outline);
            driver->drawLine(c, d, outline);
            driver->drawLine(d, a, outline);
        }
    }
}

void renderPlaceOverlay(IGraphicsDriver* driver, const GLevelLayout& layout) {
    GWGridNode* grid = layout.walkGrid();
    if (!grid) return;
    driver->setTransform(TransformState::World, identityMatrix());
    const color mark(0xFF00FFFFu);
    for (GOnRoadLocationNode* location : layout.onRoadLocations()) {
        for (const vector2d& p : location->appearance().blockPoints) {
            // The arms of the cross are added after the transform, so a mark is 8 units across
            // whatever the grid's scale.
            const vector2d at = onScreen(*grid, p.X, p.Y);
            driver->drawLine(vector2d(at.X - 4.0f, at.Y), vector2d(at.X + 4.0f, at.Y), mark);
            driver->drawLine(vector2d(at.X, at.Y - 4.0f), vector2d(at.X, at.Y + 4.0f), mark);
        }
    }
}

}  // namespace

void GGameLevelScene::render(IGraphicsDriver* driver) {
    ControlNode::render(driver);
    if (!driver) return;
    // The overlays come after the base drawing, and the place marks after the grid, so that the
    // cells' fill does not cover them.
    if (gridOverlayVisible_) renderGridOverlay(driver, layout_.walkGrid(), paths_.grid());
    if (placeOverlayVisible_) renderPlaceOverlay(driver, layout_);
}

// ---- Keys ----

bool GGameLevelScene::onKeyUp(CEventInputKeyUp* event) {
    // The base class has the first say on the key; the overlay switches see only what it did not
    // handle, and only in developer mode.
    if (SceneNode::onKeyUp(event)) return true;
    if (!developerMode || !event) return false;
    if (event->virtualKey == kGridOverlayKey) {
        gridOverlayVisible_ = !gridOverlayVisible_;
        return true;
    }
    if (event->virtualKey == kPlaceOverlayKey) {
        placeOverlayVisible_ = !placeOverlayVisible_;
        return true;
    }
    return false;
}

// ---- Engine events ----

bool GGameLevelScene::onNavigationStarted(CEventSceneNavigationStarted* event) {
    if (!event) return false;
    if (event->to == this) {
        // "IsLevelLastScene" is read and set in the active player's set once
        // per level instance, at its first navigation start.
        if (!lastSceneFlagTaken_) {
            // The profile holds true after the first taking. Taking the flag again when the player
            // returns to this scene would read back that true and lose the value found at the
            // first start.
            lastSceneFlagTaken_ = true;
            takeLastSceneFlag(isLevelLastScene_);
        }
        TimerClient::setTimerManager(owningTimerManager());
        // The modifiers are applied before the change is announced, so receivers that look up
        // prices or times find the modified values.
        requests_.applyLevelModifiers();
        postAvailabilityChanged();
        (void)paths_.rebuild();
        return true;
    }
    // On leaving, the scene comes off its timers and its tick stops until the next arrival. A
    // navigation from this scene to itself takes the branch above and stays attached.
    if (event->from == this) TimerClient::setTimerManager(nullptr);
    return false;
}

bool GGameLevelScene::onNavigationFinished(CEventSceneNavigationFinished*) {
    if (GameServices* app = theApp()) {
        if (SceneManager* ui = app->uiScene()) ui->updateIfDirty();
    }
    for (GBuildingNode* place : layout_.places()) place->moveMarkers(layout_.walkGrid(), worldRoot_);
    // The scene file's piles stand where the places do; the dropped ones
    // moved theirs as they were dropped (moving them again changes nothing).
    for (GOnRoadLocationNode* pile : layout_.resourcePiles()) pile->moveMarkers(layout_.walkGrid(), worldRoot_);
    return false;
}

bool GGameLevelScene::onClicked(CEvent*) {
    // While the level is paused or input is off, the click is reported as handled and does nothing
    // else.
    if (clock_.isPaused() || !clock_.isInputEnabled()) return true;
    // The first click accepted after a hold lets the random events and the clock run again
    // together; the click itself is still reported as unhandled.
    if (clock_.isClockHeld()) setRandomEventsSuspended(false);
    return false;
}

// ---- Flags and clock ----

void GGameLevelScene::setRunning(bool run) {
    CTimerManager* timers = SceneNode::getTimerManager();
    if (!timers) return;
    // The pause lock blocks only starting; a request to stop goes through even while it is set.
    if (run && clock_.isPauseLocked()) return;
    timers->setRunning(run);
}

void GGameLevelScene::setRandomEventsSuspended(bool suspended) {
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->setSuspended(suspended);
    }
    // Done even when the level has no description or no random events, since onClicked looks at
    // the held clock to decide whether to lift the suspension.
    clock_.holdClock(suspended);
}

s32 GGameLevelScene::updateLevelObjective(s32 force) {
    if (!levelObjective_) return 0;
    // Any non-zero force counts as true. The result 0 means either that the check did not succeed
    // or that the level has no objective.
    return levelObjective_->check(force != 0) ? 1 : 0;
}


// ---- The office, for the objectives ----

s32 GGameLevelScene::levelWorkerCount() const {
    // Counts only workers of the kind the level description names; 0 as long as there is no office
    // or no description.
    GMajorOfficeNode* office = layout_.currentMajorOffice();
    if (!office || !levelDescription_) return 0;
    return office->workerCount(levelDescription_->workerKind());
}

bool GGameLevelScene::allWorkersHome() const {
    GMajorOfficeNode* office = layout_.currentMajorOffice();
    // Without an office the answer is false, so a condition on all workers being home is not met
    // merely because there is nobody to count.
    return office && office->allWorkersHome();
}

// ---- Stock changes ----

void GGameLevelScene::postAvailabilityChanged() {
    // One event object serves both routes, parents first and then children, so a change a receiver
    // makes to it is visible to those after it.
    RefHandle<CEvent> changed = makeRef<GEventAvailabilityChanged>();
    (void)routeToParent(RouteMode::SelfThenUp, changed.get());
    (void)routeToChildren(RouteMode::SelfThenChildren, changed.get());
}

void GGameLevelScene::addResource(NameId name, s32 n) {
    map<NameId, s32> change;
    change[name] = n;
    addResources(change);
}

void GGameLevelScene::addResources(const map<NameId, s32>& amounts) {
    // The stock changes before either event goes out, so receivers already read the new amounts.
    // The stock event goes first, then the availability event.
    stock_.add(amounts);
    RefHandle<CEvent> changed = makeRef<GEventStockChanged>(amounts);
    (void)routeToParent(RouteMode::SelfThenUp, changed.get());
    postAvailabilityChanged();
}

void GGameLevelScene::removeResources(const map<NameId, s32>& amounts) {
    stock_.remove(amounts);
    // The amounts are sent as they were given, not negated, just as when adding; the new state is
    // to be read from the stock.
    RefHandle<CEvent> changed = makeRef<GEventStockChanged>(amounts);
    (void)routeToParent(RouteMode::SelfThenUp, changed.get());
    postAvailabilityChanged();
}

// ---- Path marks ----

void GGameLevelScene::showPathPoints(const array<vector2d>& points, NameId state, const array<BaseNode*>& occluders,
                                     bool reset) {
    BaseNode* manager = getSceneManager();
    // The kind is tested before the cast; with no scene manager, or a node of another kind,
    // showPoints is handed null for the templates.
    TemplateCollectionNode* templates =
        manager && manager->isKindOf(NodeTypeId::SceneManager) ? static_cast<SceneManager*>(manager)->getTemplateCollection()
                                                                : nullptr;
    paths_.showPoints(points, state, occluders, reset, templates);
}

}  // namespace game
