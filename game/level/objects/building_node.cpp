// The building node: its configuration, costs and workers, its state, where
// workers stand and whether they reach it.
#include "game/level/objects/building_node.h"

#include "engine/audio/sound_cue.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/scene_manager.h"
#include "game/app/game_events.h"
#include "game/app/game_names.h"
#include "game/level/config/building_config.h"
#include "game/level/config/level_description.h"
#include "game/level/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/tasks/game_task.h"
#include "game/level/wgrid_node.h"

#include <cmath>

namespace game {

// ---- Resource plate ----

void ResourcePlate::bind(ControlNode* node) {
    node_ = nullptr;
    amountText_ = nullptr;
    bar_ = nullptr;
    node_ = node;
}
void ResourcePlate::setAmount(s32 amount) { amount_ = amount; }
void ResourcePlate::roll(const RandomResourceInfo&) {}
void ResourcePlate::setEnabled(bool) {}
void ResourcePlate::setProgress(f32) {}
TextNode* ResourcePlate::amountText() const { return static_cast<TextNode*>(amountText_.get()); }
BaseProgressBarNode* ResourcePlate::bar() const { return static_cast<BaseProgressBarNode*>(bar_.get()); }

// ---- Construction ----

GBuildingNode::GBuildingNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GObjectNode(key, parent, sceneManager), config_(makeRef<GBuildingConfig>()) {
    interval = kTickIntervalMs;
}

GBuildingNode::~GBuildingNode() {
    config_ = nullptr;
    previousConfig_ = nullptr;
    currentTask_ = nullptr;
    cue_ = nullptr;
    for (GOnRoadLocationNode* pile : piles_) pile->drop();
    piles_.clear();
    for (GOnRoadLocationNode* pile : cyclePiles_) pile->drop();
    cyclePiles_.clear();
    presentWorkers_.clear();
    assignedWorkers_.clear();
}

void GBuildingNode::copyOwnFields(const GBuildingNode& source) { config_ = source.config_; }

const EventMap& GBuildingNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(ControlNode::getEventMap(), {});
    return eventMap;
}

bool GBuildingNode::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

void GBuildingNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    ControlNode::collectRenderItems(list);
}

void GBuildingNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    ControlNode::setChildrenState(name, fallback, depth);
}

namespace {

NameId workerArrivalPositionName() {
    static const NameId id("WorkerArrivalPosition");
    return id;
}
NameId workerLookPositionName() {
    static const NameId id("WorkerLookPosition");
    return id;
}
NameId resourceAppearPositionName() {
    static const NameId id("ResourceAppearPosition");
    return id;
}
NameId resourceWorkerArrivalPositionName() {
    static const NameId id("ResourceWorkerArrivalPosition");
    return id;
}

f32 distanceBetween(const vector2d& a, const vector2d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

BaseNode* GBuildingNode::findMarker(NameId name) const {
    if (BaseNode* own = findChild(name, 1)) return own;
    ControlNode* root = getTemplateRoot();
    return root ? root->findChild(name, 1) : nullptr;
}

vector3d GBuildingNode::templateRootSize() const {
    ControlNode* root = getTemplateRoot();
    return root ? root->getBounds() : bounds_;
}

void GBuildingNode::applyTemplate() {
    ControlNode::applyTemplate();
    ControlNode* root = getTemplateRoot();
    if (root) root->setCanBeHit(!clickThrough_);

    arrivalPositions_.clear();
    auto collect = [this](const BaseNode* parent) {
        if (!parent) return;
        for (BaseNode* child : parent->getChildren()) {
            if (child->getName() != workerArrivalPositionName()) continue;
            arrivalPositions_.push_back(vector2d(child->getPosition().X, child->getPosition().Y));
        }
    };
    collect(this);
    collect(root);
    for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
        for (u32 j = i + 1; j < arrivalPositions_.size();) {
            if (distanceBetween(arrivalPositions_[i], arrivalPositions_[j]) < kArrivalMergeDistance) {
                arrivalPositions_.erase(j);
            } else {
                ++j;
            }
        }
    }
    // The bottom centre of the bounds, in the node's own space as the
    // markers are: moveMarkers maps it to where the node stands.
    if (arrivalPositions_.empty()) arrivalPositions_.push_back(vector2d(std::floor(bounds_.X / 2.0f + 0.5f), bounds_.Y));
    templateArrivalPositions_ = arrivalPositions_;

    if (BaseNode* look = findMarker(workerLookPositionName())) {
        lookPoint_ = vector2d(look->getPosition().X, look->getPosition().Y);
    } else {
        const vector3d size = templateRootSize();
        lookPoint_ = vector2d(size.X / 2.0f, size.Y / 2.0f);
    }
    templateLookPoint_ = lookPoint_;

    updateArrivalPoint();

    if (BaseNode* appear = findMarker(resourceAppearPositionName())) resourceAppearPoint_ = appear->getPosition();
    templateAppearPoint_ = resourceAppearPoint_;
    if (BaseNode* worker = findMarker(resourceWorkerArrivalPositionName())) {
        resourceWorkerPoint_ = worker->getPosition() + position_;
    }

    if (BaseNode* manager = getSceneManager()) {
        if (manager->isKindOf(NodeTypeId::SceneManager)) {
            CTimerManager* timers = static_cast<SceneManager*>(manager)->getTimerManager();
            if (timers != getTimerManager()) setTimerManager(timers);
        }
    }
}

void GBuildingNode::showPressState() {}
void GBuildingNode::showPressedState() {}
void GBuildingNode::showHoverState() {}
bool GBuildingNode::onMouseDown(CEventInputMouseLeftDown* event) { return ControlNode::onMouseDown(event); }
bool GBuildingNode::onMouseUp(CEventInputMouseLeftUp* event) { return ControlNode::onMouseUp(event); }
bool GBuildingNode::onTimer(u32 elapsedMs) {
    sinceWorkerLeft_ += static_cast<s32>(elapsedMs);
    return true;
}

// ---- Configuration, costs and workers ----

GBuildingConfig* GBuildingNode::config() const { return config_.get(); }
GBuildingConfig* GBuildingNode::previousConfig() const { return previousConfig_.get(); }
GGameTask* GBuildingNode::currentTask() const { return currentTask_.get(); }
SoundCue* GBuildingNode::cue() const { return cue_.get(); }

void GBuildingNode::setConfig(GBuildingConfig* config) {
    if (!config) return;
    previousConfig_ = config_;
    config_ = RefHandle<GBuildingConfig>::share(config);
}

NameId GBuildingNode::workerKind() const {
    if (config_ && !config_->buildWorkerName().empty()) return config_->buildWorkerName();
    return levelDescription_ ? levelDescription_->workerKind() : NameId();
}

GBuildingConfig* GBuildingNode::nextLevelConfig() const {
    if (!config_ || config_->nextLevelName().empty() || !objectsConfiguration_) return nullptr;
    return objectsConfiguration_->findBuilding(config_->nextLevelName());
}

bool GBuildingNode::canUpgrade() const { return false; }
map<NameId, s32> GBuildingNode::currentWorkCost() const { return map<NameId, s32>(); }

map<NameId, s32> GBuildingNode::buildCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->buildWork().cost : map<NameId, s32>();
}

namespace {

s32 workersLowered(s32 workers, const LevelDescription* level) {
    const f32 lowering = level ? level->modifiers().workersCostA : 0.0f;
    const f64 cut = std::floor(static_cast<f64>(lowering) + 0.5);
    const f64 left = static_cast<f64>(workers) - (cut == cut ? cut : 0.0);
    return left < 1.0 ? 1 : (left > 2147483647.0 ? 2147483647 : static_cast<s32>(left));
}

}  // namespace

s32 GBuildingNode::buildWorkers(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? workersLowered(record->buildWork().workers, levelDescription_) : 0;
}
map<NameId, s32> GBuildingNode::repairCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->repairWork().cost : map<NameId, s32>();
}
map<NameId, s32> GBuildingNode::putOutFireCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->putOutFireWork().cost : map<NameId, s32>();
}
map<NameId, s32> GBuildingNode::captureCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->captureWork().cost : map<NameId, s32>();
}
s32 GBuildingNode::repairWorkers(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? workersLowered(record->repairWork().workers, levelDescription_) : 0;
}
s32 GBuildingNode::putOutFireWorkers(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? workersLowered(record->putOutFireWork().workers, levelDescription_) : 0;
}
s32 GBuildingNode::captureWorkers(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? workersLowered(record->captureWork().workers, levelDescription_) : 0;
}

void GBuildingNode::bindStateIcon() {}
void GBuildingNode::playCue(NameId) {}
void GBuildingNode::stopCue() { cue_ = nullptr; }
void GBuildingNode::reset() { setState(BuildingState::Idle, nullptr); }

s32 GBuildingNode::presentWorkerCount(NameId kind) const {
    auto it = presentWorkers_.find(kind.empty() ? workerKind() : kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}
s32 GBuildingNode::presentDefaultWorkerCount() const {
    return levelDescription_ ? presentWorkerCount(levelDescription_->workerKind()) : 0;
}
s32 GBuildingNode::assignedKindCount() const { return static_cast<s32>(assignedWorkers_.size()); }
s32 GBuildingNode::presentKindWorkerCount(NameId kind) const { return presentWorkerCount(kind); }
s32 GBuildingNode::assignedWorkerCount(NameId kind) const {
    auto it = assignedWorkers_.find(kind.empty() ? workerKind() : kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}
void GBuildingNode::assignWorker(GWorkerNode*) {}
void GBuildingNode::workerArrived(GWorkerNode*) {}
void GBuildingNode::workerLeft(GWorkerNode*) {}
void GBuildingNode::unassignWorker(GWorkerNode*) {}
void GBuildingNode::releaseWorkers(bool) {}

void GBuildingNode::removeResources(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) resources_[it->key] -= it->value;
}

void GBuildingNode::removeResource(NameId name, s32 amount) {
    auto it = resources_.find(name);
    if (!it.atEnd()) it->value -= amount;
}

stringc GBuildingNode::workStatePostfix() const { return config_ ? config_->workerWorkStates() : stringc(); }
void GBuildingNode::toNodeSpace3(vector3d& point, BaseNode* other) {
    if (!other) return;
    worldMatrix_.transformVect(point);
    matrix4 inverse;
    if (!other->getWorldMatrix().getInverse2D(inverse)) {
        point = vector3d(0.0f, 0.0f, 0.0f);
        return;
    }
    inverse.transformVect(point);
}

void GBuildingNode::toNodeSpace2(vector2d& point, BaseNode* other) {
    if (!other) return;
    worldMatrix_.transformVect2D(point);
    matrix4 inverse;
    if (!other->getWorldMatrix().getInverse2D(inverse)) {
        point = vector2d(0.0f, 0.0f);
        return;
    }
    inverse.transformVect2D(point);
}

void GBuildingNode::moveMarkers(BaseNode* grid, BaseNode* target) {
    if (!grid || !target) return;
    updateIfDirty();
    target->updateIfDirty();
    // Always from the template's own positions, so that moving the markers
    // again (a new stage's destination, a second navigation) does not move
    // them twice.
    arrivalPositions_ = templateArrivalPositions_;
    for (vector2d& position : arrivalPositions_) toNodeSpace2(position, target);
    lookPoint_ = templateLookPoint_;
    toNodeSpace2(lookPoint_, target);
    if (levelScene_) {
        if (BaseNode* layer = levelScene_->onRoadLocationsRoot()) {
            resourceAppearPoint_ = templateAppearPoint_;
            toNodeSpace3(resourceAppearPoint_, layer);
        }
        // The chosen point was taken from the positions before they moved.
        updateArrivalPoint();
    }
}
void GBuildingNode::showResourcePlate(NameId, s32, bool, bool) {}
void GBuildingNode::showProducePlate(bool, bool) {}
stringw GBuildingNode::displayName() const { return config_ ? config_->displayName() : stringw(); }
s32 GBuildingNode::containerCount() const { return config_ ? config_->containerCount() : 1; }
s32 GBuildingNode::dropCount() const { return config_ ? config_->dropCount() : 1; }
void GBuildingNode::dropStep() {}
void GBuildingNode::startPlateTimer() {}
bool GBuildingNode::onAvailabilityChanged(CEvent*) { return false; }

// ---- State ----

void GBuildingNode::setState(s32 state, GGameTask* task) {
    state_ = state;
    currentTask_ = RefHandle<GGameTask>::share(task);
}

// ---- Interaction and plates ----

NameId GBuildingNode::hoverStateName() const { return NameId(); }
void GBuildingNode::playClickCue() {}
void GBuildingNode::playInaccessibleCue() {}
void GBuildingNode::setSelected(bool) {}

void GBuildingNode::setClickThrough(bool clickThrough) {
    clickThrough_ = clickThrough;
    if (ControlNode* root = getTemplateRoot()) root->setCanBeHit(!clickThrough);
}

bool GBuildingNode::isCraftGnome() const {
    if (!levelScene_) return false;
    return name_ == levelScene_->stagePlaceName() || name_ == names::CraftGnome();
}

void GBuildingNode::refreshStateIcon() {}
void GBuildingNode::refreshStarPlate(s32, bool) {}
void GBuildingNode::hideProducePlate(bool) {
    plateTimer_ = -1;
    if (levelScene_) levelScene_->removeShownProducePlate(this);
}

// ---- Production, piles and workers ----

bool GBuildingNode::canProduce() const { return false; }
bool GBuildingNode::isReadyForRandomResource() const { return false; }
void GBuildingNode::setProduceElapsed(s32 ms) { produceElapsed_ = ms; }
void GBuildingNode::computeDropPositions() {}
void GBuildingNode::spawnCyclePiles(const RandomResourceInfo&, bool) {}
GOnRoadLocationNode* GBuildingNode::createPile(NameId, s32) { return nullptr; }
void GBuildingNode::dropPile(s32) {}
GOnRoadLocationNode* GBuildingNode::dropPileNow(NameId, s32, s32) { return nullptr; }
bool GBuildingNode::placeRandomResource(GOnRoadLocationNode*, s32, f32) { return false; }
TimedState GBuildingNode::jumpRotateState() const { return TimedState{}; }
void GBuildingNode::collectFinishedPiles() {}
void GBuildingNode::startWorkVisuals(bool) {}
void GBuildingNode::showFightCloud(GWorkerNode*) {}
s32 GBuildingNode::workTime(s32) const { return 0; }
s32 GBuildingNode::actionTimeAt(s32) const { return 0; }
s32 GBuildingNode::actionTimeCount() const { return 0; }
s32 GBuildingNode::animTimeAt(s32) const { return 0; }

// ---- Arrival points ----

void GBuildingNode::updateArrivalPoint() {
    reachable_ = false;
    if (isCraftGnome()) {
        reachable_ = true;
        return;
    }
    if (!isVisible() || !isEnabled() || !levelScene_) return;
    for (GOnRoadLocationNode* pile : piles_) pile->updateArrivalPoint();
    GMajorOfficeNode* office = levelScene_->currentMajorOffice();
    if (!office) return;
    const vector2d origin = office->arrivalPointFor(names::Worker1(), -1);
    s32 bestLength = -1;
    s32 chosen = -1;
    for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
        const s32 length = levelScene_->pathLength(origin, arrivalPositions_[i]);
        if (length > 0 && (bestLength < 0 || length < bestLength)) {
            bestLength = length;
            chosen = static_cast<s32>(i);
        }
    }
    if (chosen < 0) {
        s32 originColumn = 0;
        s32 originRow = 0;
        levelScene_->worldToCell(origin, originColumn, originRow);
        for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
            s32 column = 0;
            s32 row = 0;
            levelScene_->worldToCell(arrivalPositions_[i], column, row);
            if (column == originColumn && row == originRow) chosen = static_cast<s32>(i);
        }
    }
    if (chosen >= 0) {
        arrivalPoint_ = arrivalPositions_[static_cast<u32>(chosen)];
        reachable_ = true;
    }
    refreshStateIcon();
}

vector2d GBuildingNode::arrivalPointFor(NameId, s32 index) {
    if (!levelScene_ || !levelScene_->currentMajorOffice()) return vector2d();
    if (index > -1 && arrivalPositions_.size() >= 2) {
        const vector2d origin = levelScene_->currentMajorOffice()->arrivalPointFor(names::Worker1(), -1);
        struct Ranked {
            vector2d point;
            s32 length;
        };
        array<Ranked> ranked;
        for (const vector2d& position : arrivalPositions_) {
            const s32 length = levelScene_->pathLength(origin, position);
            if (length == -1) continue;
            // Greatest first; equal lengths keep their order.
            u32 at = ranked.size();
            for (u32 i = 0; i < ranked.size(); ++i) {
                if (ranked[i].length < length) {
                    at = i;
                    break;
                }
            }
            ranked.insert(Ranked{position, length}, at);
        }
        if (!ranked.empty()) {
            const s32 slot = index + static_cast<s32>(ranked.size()) - reservedArrivals_;
            if (slot >= 0 && slot < static_cast<s32>(ranked.size())) return ranked[static_cast<u32>(slot)].point;
            return ranked[ranked.size() - 1].point;
        }
    }
    if (!arrivalPoint_.equals(vector2d(0.0f, 0.0f))) return arrivalPoint_;
    if (!arrivalPositions_.empty()) return arrivalPositions_[0];
    return vector2d();
}

}  // namespace game
