// The building node: its configuration, costs and workers, its state and
// state visuals, the children it binds from its template, the pointer, the
// state icon, the star and produce plates, and its event map. The
// production cycle, the piles and the workers at the building are in
// building_production.cpp.
#include "game/level/objects/building_node.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/progress_bar_node.h"
#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/nodes/ellipse_progress_bar_node.h"
#include "game/nodes/spline_node.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/tasks/game_task.h"
#include "game/level/wgrid_node.h"

#include <cmath>

namespace game {

// ---- Random draws ----

s32 drawRange(const IntRange& range) {
    s32 low = range.min < range.max ? range.min : range.max;
    s32 high = range.min < range.max ? range.max : range.min;
    if (low < 0) low = 0;
    if (high < 0) high = 0;
    if (low == high) return low;
    RandomGenerator* random = getServices().getRandomGenerator();
    return random ? static_cast<s32>(random->randRange(static_cast<u32>(low), static_cast<u32>(high))) : low;
}

// ---- Resource plate ----

void ResourcePlate::bind(ControlNode* node) {
    node_ = nullptr;
    amountText_ = nullptr;
    bar_ = nullptr;
    if (!node) return;
    node_ = node;
    // Plates of other templates may go without either part.
    (void)bindNodes(node->getTemplateRoot(),
                    {
                        {amountText_, {names::level::Amount()}, NodeNeed::Optional, nodeKind<TextNode>()},
                        {bar_, {names::level::ProgressBar()}, NodeNeed::Optional, nodeKind<GEllipseProgressBarNode>()},
                    });
    setAmount(amount_);
    if (BaseProgressBarNode* progress = this->bar()) {
        progress->setMinValue(0.0f);
        progress->setMaxValue(1.0f);
        progress->setValue(0.0f);
    }
    node->setVisible(false);
    setEnabled(false);
}

void ResourcePlate::setAmount(s32 amount) {
    amount_ = amount;
    if (TextNode* text = amountText()) {
        stringw value;
        if (amount != 0) value.appendInt(amount);
        text->setText(value);
    }
}

void ResourcePlate::roll(const RandomResourceInfo& info) {
    const IntRange* ranges[] = {&info.materialsRange, &info.goldRange, &info.stoneRange, &info.foodRange};
    const NameId kinds[] = {names::Materials(), names::Gold(), names::Stone(), names::Food()};
    for (u32 i = 0; i < 4; ++i) {
        if (ranges[i]->max <= 0) continue;
        resource_ = kinds[i];
        setAmount(drawRange(*ranges[i]));
    }
}

void ResourcePlate::setEnabled(bool on) {
    if (BaseNode* node = node_.get()) node->setChildrenState(on ? names::level::Enable() : names::level::Disable(), nullptr, 1);
}

void ResourcePlate::setProgress(f32 value) {
    if (BaseProgressBarNode* progress = bar()) progress->setValue(value);
}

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
    // The workers hold this place weakly; the lists go with it.
    presentWorkers_.clear();
    assignedWorkers_.clear();
    arrivalPositions_.clear();
    dropPositions_.clear();
    stateIcon_ = nullptr;
    starPlate_ = nullptr;
    producePlate_ = nullptr;
    fightCloud_ = nullptr;
    markerNode_ = nullptr;
    spawnSpline_ = nullptr;
}

void GBuildingNode::copyOwnFields(const GBuildingNode& source) { config_ = source.config_; }

const EventMap& GBuildingNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(),
        {
            {EventId::SceneControlHoverGained, &eventHandler<&GBuildingNode::onHoverGained>},
            {EventId::SceneControlHoverLost, &eventHandler<&GBuildingNode::onHoverLost>},
            {GameEventId::AvailabilityChanged, &eventHandler<&GBuildingNode::onAvailabilityChanged>},
        });
    return eventMap;
}

bool GBuildingNode::onHoverGained(CEvent*) {
    stopPlateTimer();
    return false;
}

bool GBuildingNode::onHoverLost(CEvent*) {
    startPlateTimer();
    return false;
}

bool GBuildingNode::onAvailabilityChanged(CEvent*) {
    refreshStateIcon();
    return false;
}

void GBuildingNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    ControlNode::collectRenderItems(list);
}

void GBuildingNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    ControlNode::setChildrenState(name, fallback, depth);
    if (!config_) return;
    auto sound = config_->customSounds().find(name);
    if (sound.atEnd()) return;
    if (EngineDevice* device = levelDevice()) {
        if (SoundManager* sounds = device->getSoundManager()) (void)sounds->playCue(sound->value, false, 0);
    }
}

// ---- Configuration, costs and workers ----

GBuildingConfig* GBuildingNode::config() const { return config_.get(); }
GBuildingConfig* GBuildingNode::previousConfig() const { return previousConfig_.get(); }
GGameTask* GBuildingNode::currentTask() const { return currentTask_.get(); }
SoundCue* GBuildingNode::cue() const { return cue_.get(); }

void GBuildingNode::setConfig(GBuildingConfig* config) {
    if (!config) return;
    RefHandle<GBuildingConfig> keep = RefHandle<GBuildingConfig>::share(config);
    previousConfig_ = config_;
    config_ = keep;
    const RandomResourceInfo& info = config->randomResource();
    if (info.timeRange.max > 0) {
        produceTime_ = drawRange(info.timeRange);
        resourcePlate_.roll(info);
    }
}

NameId GBuildingNode::workerKind() const {
    if (config_ && !config_->buildWorkerName().empty()) return config_->buildWorkerName();
    return levelDescription_ ? levelDescription_->workerKind() : NameId();
}

GBuildingConfig* GBuildingNode::nextLevelConfig() const {
    if (!config_ || config_->nextLevelName().empty() || !objectsConfiguration_) return nullptr;
    return objectsConfiguration_->findBuilding(config_->nextLevelName());
}

bool GBuildingNode::canUpgrade() const {
    if (!config_ || !levelScene_ || config_->nextLevelName().empty()) return false;
    GBuildingConfig* next = nextLevelConfig();
    if (!next || levelScene_->levelNumber() < next->allowedFromLevel()) return false;
    for (NameId excluded : levelScene_->clock().stageNameList()) {
        if (excluded == name_) return false;
    }
    return true;
}

map<NameId, s32> GBuildingNode::currentWorkCost() const {
    map<NameId, s32> cost;
    const NameId kind = workerKind();
    auto withWorkers = [&kind](map<NameId, s32> base, s32 workers) {
        if (!kind.empty()) base[kind] = workers;
        return base;
    };
    switch (state_) {
        case BuildingState::Idle: {
            GBuildingConfig* next = config_ && !config_->nextLevelName().empty() ? nextLevelConfig() : nullptr;
            if (next) cost = withWorkers(buildCost(next), buildWorkers(next));
            break;
        }
        case BuildingState::Broken:
            cost = withWorkers(repairCost(), repairWorkers());
            break;
        case BuildingState::Burning:
            cost = withWorkers(putOutFireCost(), putOutFireWorkers());
            break;
        case BuildingState::Foreign:
            cost = withWorkers(captureCost(), captureWorkers());
            break;
        default:
            break;
    }
    return cost;
}

map<NameId, s32> GBuildingNode::buildCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->buildWork().cost : map<NameId, s32>();
}

namespace {

// A work's workers less the level's "WorkersCostA" (rounded), at least 1.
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

stringc GBuildingNode::workStatePostfix() const { return config_ ? config_->workerWorkStates() : stringc(); }
stringw GBuildingNode::displayName() const { return config_ ? config_->displayName() : stringw(); }
// A count below 1 (which the drop steps would divide by) counts as 1.
s32 GBuildingNode::containerCount() const { return config_ && config_->containerCount() > 1 ? config_->containerCount() : 1; }
s32 GBuildingNode::dropCount() const { return config_ && config_->dropCount() > 1 ? config_->dropCount() : 1; }

void GBuildingNode::removeResources(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) resources_[it->key] -= it->value;
}

void GBuildingNode::removeResource(NameId name, s32 amount) {
    auto it = resources_.find(name);
    if (!it.atEnd()) it->value -= amount;
}

// ---- Cues ----

void GBuildingNode::playCue(NameId cue) {
    const NameId name = cue.empty() && config_ ? config_->buildingSoundCue() : cue;
    if (name.empty()) return;
    EngineDevice* device = levelDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (!sounds) return;
    cue_ = RefHandle<SoundCue>::share(sounds->playCue(name, false, 0));
}

void GBuildingNode::stopCue() {
    if (!cue_) return;
    RefHandle<SoundCue> cue = cue_;
    cue_ = nullptr;
    (void)cue->stop(kCueFadeOutMs);
}

namespace {

void playOnce(NameId cue) {
    if (cue.empty()) return;
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, true, 0);
}

}  // namespace

void GBuildingNode::playClickCue() {
    if (!config_) return;
    if (config_->kind() == BuildingKinds::OnRoad || (state_ != BuildingState::Broken && state_ != BuildingState::Burning)) {
        playOnce(config_->onClickSoundCue());
    } else if (state_ == BuildingState::Broken) {
        playOnce(names::level::ClickBrokenBuilding());
    } else {
        playOnce(names::level::ClickBurningBuilding());
    }
}

void GBuildingNode::playInaccessibleCue() {
    if (!config_ || config_->onClickSoundCue().empty()) playOnce(names::level::ObjectInaccessible());
}

// ---- State ----

void GBuildingNode::setState(s32 state, GGameTask* task) {
    state_ = state;
    RefHandle<GGameTask> keep = RefHandle<GGameTask>::share(task);
    currentTask_ = keep;
    for (auto it = presentWorkers_.begin(); it != presentWorkers_.end(); ++it) {
        for (GWorkerNode* worker : it->value) worker->setBusy(false);
    }
    showStateVisuals();
    refreshStateIcon();
    refreshStarPlate(-1, false);
}

void GBuildingNode::showStateVisuals() {
    if (!config_ || config_->kind() != BuildingKinds::Produce) return;
    NameId name;
    switch (state_) {
        case BuildingState::Foreign: name = names::level::Foreign(); break;
        case BuildingState::Idle: name = names::level::Repaired(); break;
        case BuildingState::Broken: name = names::level::Broken(); break;
        case BuildingState::Burning: name = names::level::Fire(); break;
        default: return;
    }
    setChildrenState(name, nullptr, 1);
}

void GBuildingNode::reset() {
    setState(BuildingState::Idle, nullptr);
    if (!presentWorkers_.empty()) releaseWorkers(true);
}

// ---- Template ----

vector3d GBuildingNode::templateRootSize() const {
    ControlNode* root = getTemplateRoot();
    return root ? root->getBounds() : bounds_;
}

namespace {

f32 distanceBetween(const vector2d& a, const vector2d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void GBuildingNode::applyTemplate() {
    starPlate_ = nullptr;
    producePlate_ = nullptr;
    spawnSpline_ = nullptr;
    ControlNode::applyTemplate();
    ControlNode* root = getTemplateRoot();
    if (root) {
        root->setCanBeHit(!clickThrough_);
        // Buildings of several kinds share the parts; a kind may go without any.
        ControlNode* bar = nullptr;
        (void)bindNodes(root, {
                                  {bar, {names::level::ProduceProgressBar()}, NodeNeed::Optional},
                                  {starPlate_, {names::level::StarIcons()}, NodeNeed::Optional},
                              });
        resourcePlate_.bind(bar);
    }

    spawnSpline_ = templatePart(this, names::level::SpawnSpline(), nodeKind<GSplineNode>());

    bindStateIcon();

    BaseNode* plate = templatePart(this, names::level::ProducePlate());
    if (plate) {
        if (plate->isKindOf(NodeTypeId::Control)) {
            if (ControlNode* plateRoot = static_cast<ControlNode*>(plate)->getTemplateRoot()) plate = plateRoot;
        }
    } else if (root) {
        TemplateCollectionNode* collection = templateCollection();
        BaseNode* source = collection ? collection->findTemplate(names::level::ProducePlate()) : nullptr;
        if (source) {
            RefHandle<BaseNode> copy = source->clone(root);
            copy->setWrittenToFiles(false);
            RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
            if (!copy->handleEvent(changed.get())) (void)copy->routeToChildren(RouteMode::SelfThenChildren, changed.get());
            plate = copy.get();
        }
    }
    producePlate_ = plate;
    if (plate) plate->setVisible(false);

    arrivalPositions_.clear();
    auto collect = [this](const BaseNode* parent) {
        if (!parent) return;
        for (BaseNode* child : parent->getChildren()) {
            if (child->getName() != names::level::WorkerArrivalPosition()) continue;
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

    if (BaseNode* look = templatePart(this, names::level::WorkerLookPosition())) {
        lookPoint_ = vector2d(look->getPosition().X, look->getPosition().Y);
    } else {
        const vector3d size = templateRootSize();
        lookPoint_ = vector2d(size.X / 2.0f, size.Y / 2.0f);
    }
    templateLookPoint_ = lookPoint_;

    updateArrivalPoint();

    if (BaseNode* appear = templatePart(this, names::level::ResourceAppearPosition())) resourceAppearPoint_ = appear->getPosition();
    templateAppearPoint_ = resourceAppearPoint_;
    if (BaseNode* worker = templatePart(this, names::level::ResourceWorkerArrivalPosition())) {
        resourceWorkerPoint_ = worker->getPosition() + position_;
    }

    refreshStarPlate(-1, false);
    showStateVisuals();

    if (BaseNode* manager = getSceneManager()) {
        if (manager->isKindOf(NodeTypeId::SceneManager)) {
            CTimerManager* timers = static_cast<SceneManager*>(manager)->getTimerManager();
            if (timers != getTimerManager()) setTimerManager(timers);
        }
    }
}

// ---- Markers ----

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
        if (BaseNode* layer = levelScene_->layout().onRoadLocationsRoot()) {
            resourceAppearPoint_ = templateAppearPoint_;
            toNodeSpace3(resourceAppearPoint_, layer);
        }
        // The chosen point was taken from the positions before they moved:
        // it is chosen again from the moved ones. An office measures from
        // its own point, which must not be the old one.
        arrivalPoint_ = vector2d(0.0f, 0.0f);
        updateArrivalPoint();
    }
}

// ---- Pointer ----

bool GBuildingNode::onMouseDown(CEventInputMouseLeftDown* event) {
    if (levelScene_ && levelScene_->isPaused()) return true;
    if (state_ == BuildingState::Busy) return false;
    if (!event || !enabled_ || !hitsPoint(event->x, event->y)) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (!clickRunning_) setPressed(true);
    return true;
}

bool GBuildingNode::onMouseUp(CEventInputMouseLeftUp* event) {
    if (levelScene_ && levelScene_->isPaused()) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (event && enabled_ && hitsPoint(event->x, event->y)) {
        if (pressed_) (void)click();
        return false;
    }
    setPressed(false);
    return false;
}

void GBuildingNode::showPressState() {
    setChildrenState(names::level::Press(), nullptr, 1);
    if (reachable_) setChildrenState(names::level::Jump(), nullptr, 1);
}

void GBuildingNode::showPressedState() {
    if (reachable_ && pressed_) setChildrenState(names::level::Pressed(), nullptr, 1);
}

NameId GBuildingNode::hoverStateName() const {
    if (!levelScene_ || levelScene_->isPaused() || !enabled_ || !hovered_) return NameId();
    if (!reachable_) return names::level::DisableHover();
    map<NameId, s32> cost;
    const NameId kind = workerKind();
    GMajorOfficeNode* office = levelScene_->currentMajorOffice();
    switch (state_) {
        case BuildingState::Idle: {
            GBuildingConfig* next = config_ && !config_->nextLevelName().empty() ? nextLevelConfig() : nullptr;
            if (!next || (office && !office->isUpgradeAllowed(const_cast<GBuildingNode*>(this), next))) {
                return names::level::DeficitHover();
            }
            cost = buildCost(next);
            if (!kind.empty()) cost[kind] = buildWorkers(next);
            break;
        }
        case BuildingState::Busy:
            return names::level::NormalKillHover();
        case BuildingState::Broken:
            cost = repairCost();
            if (!kind.empty()) cost[kind] = repairWorkers();
            break;
        case BuildingState::Burning:
            cost = putOutFireCost();
            if (!kind.empty()) cost[kind] = putOutFireWorkers();
            break;
        case BuildingState::Foreign:
            cost = captureCost();
            break;
        default:
            break;
    }
    return levelScene_->stock().hasResources(cost) ? names::level::NormalHover() : names::level::DeficitHover();
}

void GBuildingNode::showHoverState() {
    if ((levelScene_ && levelScene_->isPaused()) || !enabled_) return;
    if (hovered_) {
        const NameId state = hoverStateName();
        if (!state.empty()) setChildrenState(state, nullptr, 1);
        if (pressed_ && reachable_) setChildrenState(names::level::Pressed(), nullptr, 1);
        if (state_ == BuildingState::Idle) showProducePlate(true, false);
    } else {
        setChildrenState(names::level::NormalKillHover(), nullptr, 1);
        if (pressed_ && reachable_) setChildrenState(names::level::KillPressed(), nullptr, 1);
        startPlateTimer();
    }
}

void GBuildingNode::setSelected(bool selected) { setChildrenState(selected ? names::level::Selected() : names::level::UnSelect(), nullptr, 1); }

void GBuildingNode::setClickThrough(bool clickThrough) {
    clickThrough_ = clickThrough;
    if (ControlNode* root = getTemplateRoot()) root->setCanBeHit(!clickThrough);
}

bool GBuildingNode::isCraftGnome() const {
    if (!levelScene_) return false;
    return name_ == levelScene_->clock().stagePlaceName() || name_ == names::level::CraftGnome();
}

// ---- State icon and star plate ----

void GBuildingNode::bindStateIcon() {
    ControlNode* root = getTemplateRoot();
    if (!getSceneManager() || !root) return;
    BaseNode* icon = stateIcon_.get();
    // The copy made from the collection lives under the building itself and
    // outlasts a new template: it is kept rather than copied again.
    if (!icon || (icon->getParent() != root && icon->getParent() != this)) {
        icon = root->findChild(names::level::BuildStateIcon(), 1);
        if (!icon) icon = findChild(names::level::BuildStateIcon(), 1);
        if (!icon) {
            TemplateCollectionNode* collection = templateCollection();
            BaseNode* source = collection ? collection->findTemplate(names::level::BuildStateIcon()) : nullptr;
            if (source) {
                RefHandle<BaseNode> copy = source->clone(this);
                copy->setWrittenToFiles(false);
                RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
                if (!copy->handleEvent(changed.get())) {
                    (void)copy->routeToChildren(RouteMode::SelfThenChildren, changed.get());
                }
                icon = copy.get();
            }
        }
    }
    stateIcon_ = icon;
    if (!icon) return;
    stateIconState_ = NameId();
    if (icon->getParent() != root) icon->setWrittenToFiles(false);
    icon->setVisible(false);
}

void GBuildingNode::refreshStateIcon() {
    BaseNode* icon = stateIcon_.get();
    if (!icon || !config_) return;
    if (!reachable_) {
        icon->setVisible(false);
        return;
    }
    icon->setVisible(true);
    NameId state;
    map<NameId, s32> cost;
    s32 workers = 0;
    switch (state_) {
        case BuildingState::Idle: {
            GBuildingConfig* next = nextLevelConfig();
            if (canUpgrade() && next) {
                state = names::level::Upgrade();
                cost = next->buildWork().cost;
                workers = next->buildWork().workers;
            } else {
                state = names::level::Build();
            }
            break;
        }
        case BuildingState::Broken:
            state = names::level::Broken();
            cost = config_->repairWork().cost;
            workers = config_->repairWork().workers;
            break;
        case BuildingState::Burning:
            state = names::level::Fire();
            cost = config_->putOutFireWork().cost;
            workers = config_->putOutFireWork().workers;
            break;
        case BuildingState::Foreign:
            state = names::level::Foreign();
            cost = config_->captureWork().cost;
            workers = config_->captureWork().workers;
            break;
        default:
            break;
    }
    if (levelScene_) {
        const bool enabled = levelScene_->stock().hasResources(cost) && levelScene_->stock().hasWorkers(workerKind(), workers);
        icon->setChildrenState(enabled ? names::level::Enabled() : names::level::Disabled(), nullptr, 1);
    }
    if (state.empty()) {
        icon->setVisible(false);
        return;
    }
    if (state != stateIconState_) {
        stateIconState_ = state;
        icon->setChildrenState(state, nullptr, 1);
    }
}

void GBuildingNode::refreshStarPlate(s32 level, bool bought) {
    BaseNode* plate = starPlate_.get();
    if (!plate || !config_) return;
    plate->setVisible(state_ == BuildingState::Idle);
    const s32 shown = level == -1 ? config_->level() : level;
    const s32 before = previousConfig_ ? previousConfig_->level() : shown;
    stringc text(bought && before != shown ? "BuyStar" : "Star");
    text.appendInt(shown);
    const NameId name(text);
    if (name == starPlateState_) return;
    starPlateState_ = name;
    plate->setChildrenState(name, nullptr, 1);
}

// ---- Produce plate ----

void GBuildingNode::showResourcePlate(NameId resource, s32 amount, bool keep, bool bright) {
    BaseNode* plate = producePlate_.get();
    if (!plate || !levelScene_ || resource.empty()) return;
    const bool basic = GLevelStock::isMaterialResource(resource);
    plate->setState(basic ? names::level::Small() : names::level::Big(), nullptr, NameId());
    BaseNode* container = plate->findChild(names::level::Container(), 1);
    BaseNode* bg = plate->findChild(names::level::Bg(), 2);
    BaseNode* icon = plate->findChild(names::level::Icon(), 3);
    BaseNode* text = plate->findChild(names::level::Text(), 3);
    ControlNode* iconRoot = icon && icon->isKindOf(NodeTypeId::Control) ? static_cast<ControlNode*>(icon)->getTemplateRoot() : nullptr;
    if (container && bg && iconRoot && text && text->isKindOf(NodeTypeId::Text)) {
        if (scale_.X == -1.0f) {
            container->setState(names::level::Flip(), nullptr, NameId());
            plate->setScale(vector3d(-1.0f, 1.0f, 1.0f));
            plate->setPosition(vector3d(bg->getBounds().X + container->getPosition().X - (bg->getPivotPoint().X - bg->getPosition().X),
                                        0.0f, 0.0f));
        }
        icon->setChildrenState(resource, nullptr, 2);
        bool hideAmount = amount == 1;
        if (!basic && objectsConfiguration_) {
            if (GBuildingConfig* record = objectsConfiguration_->findBuilding(resource)) {
                hideAmount = hideAmount || !record->amountVisible();
            }
        }
        stringw value;
        if (!hideAmount) value.appendInt(amount);
        static_cast<TextNode*>(text)->setText(value);
        // The "Bg" of the icon's frame, when it has one.
        BaseNode* frameBg = iconRoot->findChild(names::level::Bg(), 1);
        const f32 bgWidth = frameBg ? frameBg->getBounds().X : 0.0f;
        const f32 bgHeight = frameBg ? frameBg->getBounds().Y : 0.0f;
        auto n = [](f32 x) { return std::floor(x + 0.5f); };
        icon->setPivotPoint(vector2d(-n(icon->getBounds().X / 2.0f - bgWidth / 2.0f), -n(icon->getBounds().Y / 2.0f - bgHeight / 2.0f)));
    }
    plate->setVisible(true);
    if (keep) levelScene_->stock().addShownProducePlate(this);
    const NameId current = container && container->getCurrentState() ? container->getCurrentState()->getNameId() : NameId();
    if (!container || (current != names::level::Appear() && current != names::level::BrightAppear()) || !keep) {
        if (container) container->setState(bright ? names::level::BrightAppear() : names::level::Appear(), nullptr, NameId());
        plateTimer_ = keep ? -1 : levelGlobals().timeToDisappearProducePlate;
    }
}

void GBuildingNode::showProducePlate(bool keep, bool bright) {
    if (!config_) return;
    const RandomResourceInfo& info = config_->randomResource();
    const IntRange* ranges[] = {&info.foodRange, &info.goldRange, &info.stoneRange, &info.materialsRange};
    const NameId kinds[] = {names::Food(), names::Gold(), names::Stone(), names::Materials()};
    for (u32 i = 0; i < 4; ++i) {
        if (ranges[i]->min > 0) {
            showResourcePlate(kinds[i], ranges[i]->min, keep, bright);
            return;
        }
    }
}

void GBuildingNode::hideProducePlate(bool atOnce) {
    BaseNode* plate = producePlate_.get();
    if (!plate || !levelScene_) {
        if (levelScene_) levelScene_->stock().removeShownProducePlate(this);
        return;
    }
    plateTimer_ = -1;
    plate->setChildrenState(atOnce ? names::level::Hide() : names::level::Disappear(), nullptr, 1);
    levelScene_->stock().removeShownProducePlate(this);
}

void GBuildingNode::startPlateTimer() { plateTimer_ = levelGlobals().timeToDisappearProducePlate; }

}  // namespace game
