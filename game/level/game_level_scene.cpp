// The level scene: its construction and binding to the level's tree, the
// 20 ms tick, the micro-tutorial hints, the developer overlays, the engine
// events it answers and its release. The path queries, the stock, the
// stage events, the level start and the requests have files of their own.
#include "game/level/game_level_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/scene/profile_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/video/graphics_driver.h"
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
#include "game/nodes/multiple_holes_node.h"
#include "game/rules/level_objective.h"
#include "game/rules/random_events.h"

#include <limits>

namespace game {

namespace {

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

ParameterSet* activePlayer() {
    EngineDevice* device = levelDevice();
    ProfileManager* profiles = device ? device->getProfileManager() : nullptr;
    return profiles ? profiles->activeProfile : nullptr;
}

}  // namespace

EngineDevice* levelDevice() { return theApp() ? getDevice() : nullptr; }

const GGlobalConfig& levelGlobals() {
    if (GameServices* app = theApp()) {
        if (GGlobalConfig* config = app->globalConfig()) return *config;
    }
    static const RefHandle<GGlobalConfig> defaults = makeRef<GGlobalConfig>();
    return *defaults;
}

// ---- Names and casts ----

NameId GGameLevelScene::userStageCompleteObjectiveName() { return names::UserStageCompleteObjective(); }
NameId GGameLevelScene::appearStateName() { return names::level::Appear(); }
NameId GGameLevelScene::buildingPlaceName() { return names::level::BuildingPlace(); }
NameId GGameLevelScene::smokeName() { return names::level::Smoke(); }

ControlNode* GGameLevelScene::asControlNode(BaseNode* node) {
    return node && node->isKindOf(NodeTypeId::Control) ? static_cast<ControlNode*>(node) : nullptr;
}
GBuildingNode* GGameLevelScene::asBuilding(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::BuildingNode) ? static_cast<GBuildingNode*>(node) : nullptr;
}
GOnRoadLocationNode* GGameLevelScene::asOnRoadLocation(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::OnRoadLocationNode) ? static_cast<GOnRoadLocationNode*>(node)
                                                                   : nullptr;
}
BaseNode* GGameLevelScene::parentOf(BaseNode* node) { return node ? node->getParent() : nullptr; }

// ---- Construction and release ----

GGameLevelScene::GGameLevelScene(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SceneNode(key, parent, sceneManager) {
    interval = kTickIntervalMs;
    categoryMask |= EventCategory::Game;
}

namespace {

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
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->stop();
    }
    for (GOnRoadLocationNode* pile : resourcePiles_) pile->drop();
    resourcePiles_.clear();
    levelModifierRequests_.clear();
    levelDescription_ = nullptr;
    objectsConfiguration_ = nullptr;
    levelObjective_ = nullptr;
    if (EngineDevice* device = levelDevice()) {
        if (SoundManager* sounds = device->getSoundManager()) sounds->stopGroup(kLevelSoundGroup);
    }
    pathGrid_.release();
    TimerClient::setTimerManager(nullptr);
}

void GGameLevelScene::takeLastSceneFlag() {
    if (lastSceneFlagTaken_) return;
    lastSceneFlagTaken_ = true;
    ParameterSet* player = activePlayer();
    if (!player) return;
    isLevelLastScene_ = player->getBool(ProfileKey::IsLevelLastScene);
    player->setBool(ProfileKey::IsLevelLastScene, true);
    if (!player->save()) getLogger()->writeString(stringc("The player's profile could not be saved"), 2);
}

CTimerManager* GGameLevelScene::owningTimerManager() const {
    BaseNode* scene = getScene();
    if (scene && scene != this && scene->isKindOf(NodeTypeId::Scene)) {
        return static_cast<SceneNode*>(scene)->getTimerManager();
    }
    return SceneNode::getTimerManager();
}

GWGridNode* GGameLevelScene::walkGrid() const {
    return walkGrid_.get();
}

const array<GBuildingNode*>& GGameLevelScene::currentBuildings() const {
    return activeBuildings_.empty() ? allBuildings_ : activeBuildings_;
}

EventReceiver* GGameLevelScene::objectiveSceneNode() {
    for (BaseNode* child : children_) {
        if (child->getName() == names::Scene()) return child;
    }
    return this;
}

// ---- Binding ----

void GGameLevelScene::afterLoad() { bindLevelChildren(); }

void GGameLevelScene::bindLevelChildren() {
    for (GOnRoadLocationNode* pile : resourcePiles_) pile->drop();
    resourcePiles_.clear();
    laidPiles_.clear();
    allBuildings_.clear();
    buildingGroups_.clear();
    onRoadLocations_.clear();
    locationGroups_.clear();
    locationGroupExtras_.clear();
    places_.clear();

    // A level without a "Scene" node keeps its world directly under itself.
    (void)bindNodes(this, {{worldRoot_, {NodeStep(names::Scene(), -1)}, NodeNeed::Optional}});
    if (!worldRoot_) worldRoot_ = this;
    namespace nl = names::level;
    // The world's layers lie anywhere below its root. Not every level has
    // cargo, effects or micro tutorials.
    (void)bindNodes(worldRoot_, {
                                    {walkGrid_, {NodeStep(nl::WGrid(), -1)}, NodeNeed::Required},
                                    {buildingsRoot_, {NodeStep(nl::Buildings(), -1)}, NodeNeed::Required},
                                    {onRoadLocationsRoot_, {NodeStep(nl::OnRoadLocations(), -1)}, NodeNeed::Required},
                                    {cargosRoot_, {NodeStep(nl::Cargos(), -1)}, NodeNeed::Optional},
                                    {effectsRoot_, {NodeStep(nl::Effects(), -1)}, NodeNeed::Optional},
                                    {microTutorialRoot_, {NodeStep(nl::MicroTutorial(), -1)}, NodeNeed::Optional},
                                });

    // The layers are made at run time and never written; a copy of a bound
    // level brings its source's layers along, which are taken over here.
    auto makeLayer = [this](NameId name) {
        for (BaseNode* child : worldRoot_->getChildren()) {
            if (child->getName() == name && !child->isWrittenToFiles()) {
                child->removeAllChildren();
                return child;
            }
        }
        RefHandle<BaseNode> layer = makeRef<BaseNode>(ResourceKey(), worldRoot_);
        layer->setName(name);
        layer->setWrittenToFiles(false);
        return layer.get();
    };
    pathPointLayer_ = makeLayer(pathPointLayerName());
    effectsLayer_ = makeLayer(effectsLayerName());

    if (GWGridNode* walk = walkGrid()) {
        walk->markRoadCells();
        (void)pathGrid_.init(walk->columns(), walk->rows());
    } else {
        pathGrid_.release();
    }

    if (buildingsRoot_) {
        for (BaseNode* child : buildingsRoot_->getChildren()) {
            if (GBuildingNode* building = asBuilding(child)) {
                building->setCanBeHit(false);
                allBuildings_.push_back(building);
                places_.push_back(building);
                continue;
            }
            array<GBuildingNode*>& group = buildingGroups_[child->getName()];
            for (BaseNode* member : child->getChildren()) {
                GBuildingNode* building = asBuilding(member);
                if (!building) continue;
                building->setCanBeHit(false);
                group.push_back(building);
                places_.push_back(building);
            }
        }
    }

    if (onRoadLocationsRoot_) {
        for (BaseNode* child : onRoadLocationsRoot_->getChildren()) {
            if (GOnRoadLocationNode* location = asOnRoadLocation(child)) {
                location->setClickThrough(!location->getCanBeHit());
                if (location->isResourcePile()) {
                    location->grab();
                    resourcePiles_.push_back(location);
                    laidPiles_.push_back(location);
                } else {
                    onRoadLocations_.push_back(location);
                    places_.push_back(location);
                }
                continue;
            }
            child->setVisible(true);
            const NameId groupName = child->getName();
            for (BaseNode* member : child->getChildren()) {
                if (GOnRoadLocationNode* location = asOnRoadLocation(member)) {
                    location->setClickThrough(!location->getCanBeHit());
                    locationGroups_[groupName].push_back(location);
                    if (!location->isResourcePile()) places_.push_back(location);
                } else {
                    locationGroupExtras_[groupName].push_back(member);
                }
            }
        }
    }

    // A place marks itself with a marker node of its own; the marked places
    // are the ones a finished location takes its marker from.
    markedPlaces_.clear();
    for (GBuildingNode* place : places_) {
        place->setMarkerNode(nullptr);
        for (BaseNode* child : place->getChildren()) {
            if (!child->isKindOf(GameTypeId::MarkerNode)) continue;
            place->setMarkerNode(child);
            markedPlaces_.push_back(place);
            break;
        }
    }

    if (microTutorialRoot_) {
        for (BaseNode* child : microTutorialRoot_->getChildren()) {
            if (!child->isKindOf(GameTypeId::MultipleHolesNode)) continue;
            static_cast<GMultipleHolesNode*>(child)->setLevelScene(this);
            child->setVisible(false);
        }
    }

    if (!effectsRoot_) effectsRoot_ = cargosRoot_;

    if (ParameterSet* player = activePlayer()) {
        // The profile is outside data: the largest index must not wrap.
        const s32 index = player->getInt(ProfileKey::LevelIndex);
        levelNumber_ = index < std::numeric_limits<s32>::max() ? index + 1 : index;
    }
}

// ---- The tick ----

bool GGameLevelScene::onTimer(u32 elapsedMs) {
    const s32 dt = static_cast<s32>(elapsedMs);
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (GDilizhansNode* coach = stagecoach_) (void)coach->step(dt);
    if (paused_) return true;

    stepHighlights(dt);

    if (!clockHeld_ && !clockStopped_) {
        if (!completionPhase_ && !stageWithoutTime_) {
            stageElapsed_ += dt;
            if (stageElapsed_ < stageTimeLimit_) stageInTime_ += dt;
        }
        totalTime_ += dt;
    }

    if (hintShowCountdown_ > 0) {
        hintShowCountdown_ -= dt;
        if (hintShowCountdown_ <= 0) showMicroTutorial(pendingHintId_, 0);
    }
    if (hintHideCountdown_ > 0) {
        hintHideCountdown_ -= dt;
        if (hintHideCountdown_ <= 0) hideMicroTutorial(false);
    }
    return true;
}

void GGameLevelScene::stepHighlights(s32 dt) {
    if (highlightRunning_) highlightElapsed_ += dt;
    if (highlightQueue_.empty()) return;
    const HighlightEntry last = highlightQueue_[highlightQueue_.size() - 1];
    if (highlightElapsed_ < last.rank * levelGlobals().feedbackFactorForTime) return;
    GBuildingNode* place = last.place;
    bool affordable = false;
    GOnRoadLocationNode* location = asOnRoadLocation(place);
    if (place->isCraftGnome()) {
        affordable = location && location->crafting().targetValid();
    } else if (location) {
        map<NameId, s32> cost;
        location->fullCost(cost);
        affordable = hasResources(cost);
    }
    if (highlightSetsState_) {
        place->setChildrenState(affordable ? names::level::NormalHighlight() : names::level::DeficitHighlight(), nullptr, 1);
    }
    place->showProducePlate(false, affordable);
    highlightQueue_.erase(highlightQueue_.size() - 1);
    if (highlightQueue_.empty()) {
        highlightRunning_ = false;
        highlightElapsed_ = 0;
    }
}

// ---- Micro-tutorial ----

void GGameLevelScene::showMicroTutorial(NameId id, s32 delayMs) {
    if (!microTutorialRoot_) return;
    const s32 hideTime = levelGlobals().microTutorialHideTime;
    if (delayMs > 0) {
        pendingHintId_ = id;
        hintHideCountdown_ = 0;
        hintShowCountdown_ = delayMs;
        return;
    }
    if (id == shownHintId_ && shownHint_) {
        shownHint_->updateOverlay();
        hintHideCountdown_ = hideTime;
        return;
    }
    pendingHintId_ = id;
    hintShowCountdown_ = 0;
    hintHideCountdown_ = 0;
    if (shownHint_) shownHint_->hide();
    shownHint_ = nullptr;
    shownHintId_ = NameId();
    for (BaseNode* child : microTutorialRoot_->getChildren()) {
        if (child->getName() != id) continue;
        if (child->isKindOf(GameTypeId::MultipleHolesNode)) {
            shownHint_ = static_cast<GMultipleHolesNode*>(child);
            shownHintId_ = id;
            shownHint_->updateOverlay();
            shownHint_->appear();
            hintShowCountdown_ = 0;
            hintHideCountdown_ = hideTime;
        }
        break;
    }
}

void GGameLevelScene::hideMicroTutorial(bool force) {
    if (!force && hintShowCountdown_ <= 0 && hintHideCountdown_ > 0) return;
    hintShowCountdown_ = 0;
    hintHideCountdown_ = 0;
    if (shownHint_) shownHint_->hide();
    shownHint_ = nullptr;
    shownHintId_ = NameId();
}

// ---- Drawing ----

void GGameLevelScene::collectRenderItems(array<RenderItem>& list) {
    ControlNode::collectRenderItems(list);
    if (visible_ && !childrenClipped_ && (gridOverlayVisible_ || placeOverlayVisible_)) {
        list.push_back(RenderItem{this, 0, kOverlayDepth});
    }
}

void GGameLevelScene::render(IGraphicsDriver* driver) {
    ControlNode::render(driver);
    if (!driver) return;
    if (gridOverlayVisible_) renderGridOverlay(driver);
    if (placeOverlayVisible_) renderPlaceOverlay(driver);
}

namespace {

// A grid-local point on the screen, through the grid's world transform.
vector2d onScreen(const BaseNode& grid, f32 x, f32 y) {
    const f32* m = grid.getWorldMatrix().M;
    return vector2d(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
}

}  // namespace

void GGameLevelScene::renderGridOverlay(IGraphicsDriver* driver) {
    GWGridNode* grid = walkGrid();
    if (!grid || pathGrid_.empty()) return;
    driver->setTransform(TransformState::World, identityMatrix());
    const vector2d cell = grid->getCellSize();
    const f32 skew = grid->effectiveSkew();
    for (s32 row = 0; row < pathGrid_.height(); ++row) {
        for (s32 column = 0; column < pathGrid_.width(); ++column) {
            const f32 x0 = static_cast<f32>(column) * cell.X + static_cast<f32>(row) * skew;
            const f32 y0 = static_cast<f32>(row) * cell.Y;
            const vector2d a = onScreen(*grid, x0, y0);
            const vector2d b = onScreen(*grid, x0 + cell.X, y0);
            const vector2d c = onScreen(*grid, x0 + cell.X, y0 + cell.Y);
            const vector2d d = onScreen(*grid, x0, y0 + cell.Y);
            const u32 alpha = 255u - pathGrid_.cost(column, row);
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

void GGameLevelScene::renderPlaceOverlay(IGraphicsDriver* driver) {
    GWGridNode* grid = walkGrid();
    if (!grid) return;
    driver->setTransform(TransformState::World, identityMatrix());
    const color mark(0xFF00FFFFu);
    for (GOnRoadLocationNode* location : onRoadLocations_) {
        for (const vector2d& p : location->appearance().blockPoints) {
            const vector2d at = onScreen(*grid, p.X, p.Y);
            driver->drawLine(vector2d(at.X - 4.0f, at.Y), vector2d(at.X + 4.0f, at.Y), mark);
            driver->drawLine(vector2d(at.X, at.Y - 4.0f), vector2d(at.X, at.Y + 4.0f), mark);
        }
    }
}

// ---- Keys ----

bool GGameLevelScene::onKeyUp(CEventInputKeyUp* event) {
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
        takeLastSceneFlag();
        TimerClient::setTimerManager(owningTimerManager());
        applyLevelModifiers();
        postAvailabilityChanged();
        rebuildPathGrid();
        return true;
    }
    if (event->from == this) TimerClient::setTimerManager(nullptr);
    return false;
}

bool GGameLevelScene::onNavigationFinished(CEventSceneNavigationFinished*) {
    if (GameServices* app = theApp()) {
        if (SceneManager* ui = app->uiScene()) ui->updateIfDirty();
    }
    for (GBuildingNode* place : places_) place->moveMarkers(walkGrid(), worldRoot_);
    // The scene file's piles stand where the places do; the dropped ones
    // moved theirs as they were dropped (moving them again changes nothing).
    for (GOnRoadLocationNode* pile : resourcePiles_) pile->moveMarkers(walkGrid(), worldRoot_);
    return false;
}

bool GGameLevelScene::onClicked(CEvent*) {
    if (paused_ || !inputEnabled_) return true;
    if (clockHeld_) setRandomEventsSuspended(false);
    return false;
}

// ---- Flags and clock ----

void GGameLevelScene::setPaused(bool paused) { paused_ = paused; }

void GGameLevelScene::setRunning(bool run) {
    CTimerManager* timers = SceneNode::getTimerManager();
    if (!timers) return;
    if (run && pauseLocked_) return;
    timers->setRunning(run);
}

void GGameLevelScene::setRandomEventsSuspended(bool suspended) {
    if (levelDescription_) {
        if (RandomEvents* events = levelDescription_->randomEvents()) events->setSuspended(suspended);
    }
    clockHeld_ = suspended;
}

s32 GGameLevelScene::updateLevelObjective(s32 force) {
    if (!levelObjective_) return 0;
    return levelObjective_->check(force != 0) ? 1 : 0;
}

s32 GGameLevelScene::getLevelTotalTime() const { return levelObjective_ ? levelObjective_->totalTimeSeconds : 0; }

const array<s32>* GGameLevelScene::getStageTimes() const {
    return levelObjective_ ? &levelObjective_->stageTimesSeconds : nullptr;
}

// ---- The office, for the objectives ----

s32 GGameLevelScene::levelWorkerCount() const {
    if (!currentMajorOffice_ || !levelDescription_) return 0;
    return currentMajorOffice_->workerCount(levelDescription_->workerKind());
}

bool GGameLevelScene::allWorkersHome() const { return currentMajorOffice_ && currentMajorOffice_->allWorkersHome(); }

// ---- The view for the game's node classes ----

s32 GGameLevelScene::availableWorkers(NameId kind) const {
    return currentMajorOffice_ ? currentMajorOffice_->availableWorkers(kind) : 0;
}

bool GGameLevelScene::hasWorkerKind(NameId kind) const {
    return currentMajorOffice_ && currentMajorOffice_->hasWorkerKind(kind);
}

bool GGameLevelScene::isAmountVisible(NameId name) const {
    GBuildingConfig* config = objectsConfiguration_ ? objectsConfiguration_->findBuilding(name) : nullptr;
    return config ? config->amountVisible() : true;
}

array<BaseNode*> GGameLevelScene::getOnRoadLocations() const {
    array<BaseNode*> out;
    for (GOnRoadLocationNode* location : onRoadLocations_) out.push_back(location);
    return out;
}

s32 GGameLevelScene::getBuildingState(const BaseNode* place) const {
    if (!place || !place->isKindOf(GameTypeId::BuildingNode)) return -1;
    if (place->isKindOf(GameTypeId::OnRoadLocationNode) &&
        static_cast<const GOnRoadLocationNode*>(place)->onRoadState() == OnRoadState::Finished) {
        return kBuildingStateCompleted;
    }
    return static_cast<const GBuildingNode*>(place)->state();
}

// ---- The view for the inventory and the craft window ----

const CollectedItem* GGameLevelScene::findCollectedItem(NameId item) const {
    if (!levelDescription_) return nullptr;
    const map<NameId, CollectedItem>& entries = levelDescription_->collectedItems();
    auto it = entries.find(item);
    return it.atEnd() ? nullptr : &it.getValue();
}

void GGameLevelScene::addCollectedItemCount(NameId item, s32 amount) { craftedCounts_[item] += amount; }

GOnRoadLocationNode* GGameLevelScene::craftLocation() const {
    // The stage's craft gnome by its name; without one named, a location
    // called "CraftGnome", which the places answer as the craft gnome too:
    // the window a click on it opens must find the location that crafts.
    if (GOnRoadLocationNode* named = findLocationByName(stagePlaceName_)) return named;
    return findLocationByName(names::level::CraftGnome());
}

GCraftLocationView* GGameLevelScene::findCraftLocation() const { return craftLocation(); }

}  // namespace game
