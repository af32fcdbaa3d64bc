// The building node: its configuration, costs and state, the children its
// parts bind from its template, the pointer, the sound, the work times and
// its event map. Its production, workers, markers and plates are parts of
// their own (building_production, building_crew, building_markers,
// building_look).
#include "game/level/objects/building_node.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/device/engine_services.h"
#include "engine/scene/scene_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/nodes/spline_node.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/tasks/game_task.h"

#include <cmath>

namespace game {

namespace {

constexpr s32 kMaxTime = 2147483647;

// The sum is formed in 64 bits, so it cannot overflow before it is compared with the ceiling.
// 2147483640 plus 50 gives 2147483647 instead of wrapping to a negative time.
s32 saturatingAdd(s32 value, s32 add) {
    const s64 sum = static_cast<s64>(value) + add;
    return sum > kMaxTime ? kMaxTime : static_cast<s32>(sum);
}

// The state visuals of a producing building ("Foreign", "Repaired",
// "Broken", "Fire").
void showStateVisuals(GBuildingNode& building) {
    // Buildings of any other kind, and those without a configuration, keep the visuals they have.
    // Busy falls to the default case, so a building being worked on goes on showing its former
    // state.
    const GBuildingConfig* config = building.config();
    if (!config || config->kind() != BuildingKinds::Produce) return;
    NameId name;
    switch (building.state()) {
        case BuildingState::Foreign: name = names::level::Foreign(); break;
        case BuildingState::Idle: name = names::level::Repaired(); break;
        case BuildingState::Broken: name = names::level::Broken(); break;
        case BuildingState::Burning: name = names::level::Fire(); break;
        default: return;
    }
    // This goes through the building's own virtual setChildrenState, so a custom sound configured
    // for the state name is played along with the change.
    building.setChildrenState(name, nullptr, 1);
}

}  // namespace

// ---- Construction ----

GBuildingNode::GBuildingNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GObjectNode(key, parent, sceneManager), config_(makeRef<GBuildingConfig>()) {
    interval = kTickIntervalMs;
}

// The parts let go of the rest as they go.
GBuildingNode::~GBuildingNode() {
    // The parts are destroyed after this body, and they hold a reference to the building, so from
    // here on config() gives them null. dropAllPiles empties its lists, which lets the
    // production's own destructor call it again without giving back a reference twice.
    config_ = nullptr;
    previousConfig_ = nullptr;
    currentTask_ = nullptr;
    cue_ = nullptr;
    production_.dropAllPiles();
}

// The copy shares the configuration record. State, task, idle time and the parts are not carried
// over.
void GBuildingNode::copyOwnFields(const GBuildingNode& source) { config_ = source.config_; }

// The map is built once, on the first call, and shared by all buildings. It adds three handlers to
// ControlNode's map, so a new building event needs an entry here before its handler can run
// through this map.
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

// The plate timer stands still while the pointer is over the building and is started again by
// onHoverLost or by the unhovered branch of showHoverState.
bool GBuildingNode::onHoverGained(CEvent*) {
    look_.stopPlateTimer();
    return false;
}

bool GBuildingNode::onHoverLost(CEvent*) {
    look_.startPlateTimer();
    return false;
}

bool GBuildingNode::onAvailabilityChanged(CEvent*) {
    look_.refreshStateIcon();
    return false;
}

void GBuildingNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    ControlNode::collectRenderItems(list);
}

// The state is passed to the children first, then looked up among the configuration's custom
// sounds. A name without an entry is silent, and so is a building without a configuration, which
// is the case once the destructor has let it go.
void GBuildingNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    ControlNode::setChildrenState(name, fallback, depth);
    if (!config_) return;
    auto sound = config_->customSounds().find(name);
    if (sound.atEnd()) return;
    if (EngineDevice* device = levelDevice()) {
        if (SoundManager* sounds = device->getSoundManager()) (void)sounds->playCue(sound->value, false, 0);
    }
}

// The crew is ticked before the pause test, so its tick also runs while the level is paused or the
// building's ticking is switched off. Idle time, plate timer and production stand still in both
// cases.
bool GBuildingNode::onTimer(u32 elapsedMs) {
    const s32 dt = static_cast<s32>(elapsedMs);
    // The ticks below can set off work that releases the building. This reference keeps it alive
    // until the method returns.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    crew_.tick(dt);
    if ((levelScene_ && levelScene_->isPaused()) || !tickEnabled_) return true;
    // Idle time grows in every building state. Nothing in the tick sets it back; that is left to
    // setIdleTime. The saturating sum keeps a long rest from turning into a negative time.
    idleTime_ = saturatingAdd(idleTime_, dt);
    look_.tickPlateTimer(dt);
    production_.tick(dt);
    return true;
}

// ---- Configuration, costs and workers ----

GBuildingConfig* GBuildingNode::config() const { return config_.get(); }
GBuildingConfig* GBuildingNode::previousConfig() const { return previousConfig_.get(); }
GGameTask* GBuildingNode::currentTask() const { return currentTask_.get(); }

void GBuildingNode::setConfig(GBuildingConfig* config) {
    if (!config) return;
    // The reference is taken before previousConfig_ is overwritten. When the new record is the
    // former one, previousConfig_ may hold the last reference to it, and the next line would then
    // release the record about to be used.
    RefHandle<GBuildingConfig> keep = RefHandle<GBuildingConfig>::share(config);
    previousConfig_ = config_;
    config_ = keep;
    // Production takes its time and plate from the new record. A record without a production time
    // leaves the earlier time and plate as they are.
    production_.configure(config->randomResource());
}

// The configuration's own worker name goes before the level's. With neither, the name is empty,
// and currentWorkCost then leaves the workers out of the cost.
NameId GBuildingNode::workerKind() const {
    if (config_ && !config_->buildWorkerName().empty()) return config_->buildWorkerName();
    return levelDescription_ ? levelDescription_->workerKind() : NameId();
}

// Null means there is nothing to upgrade to: no record, no next name, or no objects configuration
// to look the name up in. Callers must test for it.
GBuildingConfig* GBuildingNode::nextLevelConfig() const {
    if (!config_ || config_->nextLevelName().empty() || !objectsConfiguration_) return nullptr;
    return objectsConfiguration_->findBuilding(config_->nextLevelName());
}

// Tests whether the level permits the next record, not whether the building is idle or the cost
// can be paid. A next record allowed from level 5 is refused on level 4 and accepted on level 5.
bool GBuildingNode::canUpgrade() const {
    if (!config_ || !levelScene_ || config_->nextLevelName().empty()) return false;
    GBuildingConfig* next = nextLevelConfig();
    if (!next || levelScene_->levelNumber() < next->allowedFromLevel()) return false;
    // A building named in the clock's stage list cannot be upgraded, whatever its next record
    // allows.
    for (NameId excluded : levelScene_->clock().stageNameList()) {
        if (excluded == name_) return false;
    }
    return true;
}

// Gives the price of the work the present state calls for, with the workers as one more entry
// under their kind. Broken with a repair cost of 3 of one resource and 2 workers gives two
// entries, 3 and 2. A busy building gives an empty map.
map<NameId, s32> GBuildingNode::currentWorkCost() const {
    map<NameId, s32> cost;
    const NameId kind = workerKind();
    // The cost map is taken by value, so adding the workers does not change the map inside the
    // shared configuration record.
    auto withWorkers = [&kind](map<NameId, s32> base, s32 workers) {
        if (!kind.empty()) base[kind] = workers;
        return base;
    };
    switch (state_) {
        case BuildingState::Idle: {
            // An idle building's work is the upgrade, priced from the next record and not from its
            // own. Without a next record the map stays empty.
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

// A null argument means the building's present record, as in the cost and worker methods below.
// With no record at all the cost is empty.
map<NameId, s32> GBuildingNode::buildCost(const GBuildingConfig* config) const {
    const GBuildingConfig* record = config ? config : config_.get();
    return record ? record->buildWork().cost : map<NameId, s32>();
}

namespace {

// A work's workers less the level's "WorkersCostA" (rounded), at least 1.
s32 workersLowered(s32 workers, const LevelDescription* level) {
    // Adding 0.5 before the floor rounds halves upward: 1.5 cuts 2 workers, 1.4 cuts 1. A negative
    // modifier raises the number instead.
    const f32 lowering = level ? level->modifiers().workersCostA : 0.0f;
    const f64 cut = std::floor(static_cast<f64>(lowering) + 0.5);
    // Only a NaN differs from itself, so this comparison turns such a modifier into no cut at all.
    const f64 left = static_cast<f64>(workers) - (cut == cut ? cut : 0.0);
    // Both ends are tested while the value is still a double, because casting one outside the s32
    // range is undefined. 3 workers less 1 gives 2, while 2 less 2 gives 1 and not 0.
    return left < 1.0 ? 1 : (left > 2147483647.0 ? 2147483647 : static_cast<s32>(left));
}

}  // namespace

// 0 comes back only when there is no record. With a record the result is at least 1, even if the
// record names no workers.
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
// Repairing, putting out a fire and capturing lower their workers by the same level modifier as
// building does.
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
s32 GBuildingNode::containerCount() const { return config_ && config_->containerCount() > 1 ? config_->containerCount() : 1; }
s32 GBuildingNode::dropCount() const { return config_ && config_->dropCount() > 1 ? config_->dropCount() : 1; }

void GBuildingNode::removeResources(const map<NameId, s32>& amounts) {
    for (auto it = amounts.begin(); it != amounts.end(); ++it) resources_[it->key] -= it->value;
}

// The name is looked up first, so a resource the building does not hold is passed over and gets no
// entry, unlike in the indexed form above.
void GBuildingNode::removeResource(NameId name, s32 amount) {
    auto it = resources_.find(name);
    if (!it.atEnd()) it->value -= amount;
}

// ---- Cues ----

void GBuildingNode::playCue(NameId cue) {
    // An empty name stands for the configuration's building sound, which makes playCue() without
    // an argument the way to start it. If that is empty too, nothing plays and cue_ stays as it
    // was.
    const NameId name = cue.empty() && config_ ? config_->buildingSoundCue() : cue;
    if (name.empty()) return;
    EngineDevice* device = levelDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (!sounds) return;
    // The handle is kept so that stopCue can later fade out this very sound.
    cue_ = RefHandle<SoundCue>::share(sounds->playCue(name, false, 0));
}

void GBuildingNode::stopCue() {
    if (!cue_) return;
    // The local reference keeps the sound alive through stop, and cue_ is cleared before the call,
    // so a second stopCue finds nothing to stop.
    RefHandle<SoundCue> cue = cue_;
    cue_ = nullptr;
    (void)cue->stop(kCueFadeOutMs);
}

namespace {

// An empty name, a missing device and a missing sound manager all end in silence, so callers need
// not test for them.
void playOnce(NameId cue) {
    if (cue.empty()) return;
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, true, 0);
}

}  // namespace

void GBuildingNode::playClickCue() {
    if (!config_) return;
    // On-road places use their own click cue in every state, other buildings only while neither
    // broken nor burning. Past this test the state is one of those two, which is why the last
    // branch can take burning for granted.
    if (config_->kind() == BuildingKinds::OnRoad || (state_ != BuildingState::Broken && state_ != BuildingState::Burning)) {
        playOnce(config_->onClickSoundCue());
    } else if (state_ == BuildingState::Broken) {
        playOnce(names::level::ClickBrokenBuilding());
    } else {
        playOnce(names::level::ClickBurningBuilding());
    }
}

void GBuildingNode::playInaccessibleCue() {
    // The general sound is used where the configuration has no click cue of its own, or where
    // there is no configuration.
    if (!config_ || config_->onClickSoundCue().empty()) playOnce(names::level::ObjectInaccessible());
}

// ---- State ----

void GBuildingNode::setState(s32 state, GGameTask* task) {
    // The state is stored first because the visuals and plates refreshed at the end of this method
    // work from the building's current state.
    state_ = state;
    // The caller may pass the task that currentTask_ already holds. The extra reference keeps it
    // alive while the field is replaced. A null task clears the field.
    RefHandle<GGameTask> keep = RefHandle<GGameTask>::share(task);
    currentTask_ = keep;
    const WorkerLists& present = crew_.present();
    // Every change of state frees the workers standing at the building, including a change to
    // Busy, so a worker must be marked busy after this call, not before it.
    for (auto it = present.begin(); it != present.end(); ++it) {
        for (GWorkerNode* worker : it->value) worker->setBusy(false);
    }
    showStateVisuals(*this);
    look_.refreshStateIcon();
    look_.refreshStarPlate(-1, false);
}

void GBuildingNode::reset() {
    // The state is changed while the workers are still present, so setState can clear their busy
    // marks before they are released.
    setState(BuildingState::Idle, nullptr);
    if (!crew_.present().empty()) releaseWorkers(true);
}

// ---- Template ----

void GBuildingNode::applyTemplate() {
    // The plates and the spline belong to the template about to be replaced. They are let go
    // before the base class applies the new one and are bound again below.
    look_.unbindPlates();
    production_.bindSpawnSpline(nullptr);
    ControlNode::applyTemplate();
    ControlNode* root = getTemplateRoot();
    if (root) {
        // The click-through choice lives in the building, so it has to be put on each new root
        // again.
        root->setCanBeHit(!clickThrough_);
        production_.bindPlate(root);
        look_.bindStarPlate(root);
    }
    production_.bindSpawnSpline(templatePart(this, names::level::SpawnSpline(), nodeKind<GSplineNode>()));
    look_.bindStateIcon();
    look_.bindProducePlate(root);
    markers_.collectArrivals(root);
    // The arrival point is chosen from the markers collected just above, so this call must stay
    // after collectArrivals.
    updateArrivalPoint();
    markers_.collectResourcePoints();
    look_.refreshStarPlate(-1, false);
    // A fresh template knows nothing of the building's state, so the state visuals are set again.
    showStateVisuals(*this);

    if (BaseNode* manager = getSceneManager()) {
        if (manager->isKindOf(NodeTypeId::SceneManager)) {
            // The building ticks on the scene manager's timers. They are set only when they differ
            // from the ones in use.
            CTimerManager* timers = static_cast<SceneManager*>(manager)->getTimerManager();
            if (timers != getTimerManager()) setTimerManager(timers);
        }
    }
}

// ---- Workers and markers ----

s32 GBuildingNode::presentWorkerCount(NameId kind) const { return crew_.presentCount(kind); }
void GBuildingNode::workerArrived(GWorkerNode* worker) { crew_.arrive(worker); }
void GBuildingNode::workerLeft(GWorkerNode* worker) { crew_.leave(worker); }
// The worker kind plays no part in the choice. The markers get the index and the crew's reserved
// arrivals.
vector2d GBuildingNode::arrivalPointFor(NameId, s32 index) { return markers_.pointFor(index, crew_.reservedArrivals()); }

void GBuildingNode::updateArrivalPoint() {
    // Reachability starts as false and is raised only where a way is proved below, so an early
    // return cannot leave an old true behind.
    reachable_ = false;
    // The craft gnome counts as reachable without a search from the office, and before visibility
    // is tested.
    if (isCraftGnome()) {
        reachable_ = true;
        look_.refreshStateIcon();
        return;
    }
    if (!isVisible() || !isEnabled() || !levelScene_) {
        look_.refreshStateIcon();
        return;
    }
    // The piles on the road choose their arrival points along with the building. Those still
    // waiting for their drop are not in this list.
    for (GOnRoadLocationNode* pile : production_.piles()) pile->updateArrivalPoint();
    GMajorOfficeNode* office = levelScene_->currentMajorOffice();
    if (!office) return;
    // The search starts from the office's arrival point for its basic worker. The building is
    // reachable when the markers find a point for that start.
    if (markers_.chooseArrivalPoint(office->arrivalPointFor(names::Worker1(), -1))) reachable_ = true;
    look_.refreshStateIcon();
}

void GBuildingNode::moveMarkers(BaseNode* grid, BaseNode* target) {
    if (!grid || !target) return;
    // Both nodes bring their transforms up to date before the markers are carried from one space
    // to the other, since stale ones would put the markers in the wrong place.
    updateIfDirty();
    target->updateIfDirty();
    markers_.moveTo(target);
    // A point chosen before the move no longer holds, so the arrival point and reachability are
    // worked out again.
    if (levelScene_) updateArrivalPoint();
}

// ---- Pointer ----

bool GBuildingNode::onMouseDown(CEventInputMouseLeftDown* event) {
    // While the level is paused the press is taken as handled before any other test, so it changes
    // nothing here.
    if (levelScene_ && levelScene_->isPaused()) return true;
    if (state_ == BuildingState::Busy) return false;
    if (!event || !enabled_ || !hitsPoint(event->x, event->y)) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    // A click still running blocks a new press. The reference taken above keeps the building alive
    // if the press leads to its release.
    if (!clickRunning_) setPressed(true);
    return true;
}

bool GBuildingNode::onMouseUp(CEventInputMouseLeftUp* event) {
    if (levelScene_ && levelScene_->isPaused()) return true;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (event && enabled_ && hitsPoint(event->x, event->y)) {
        // A click needs both halves on the building: the press must have begun here and the button
        // be let go over it. Letting go elsewhere just ends the press.
        if (pressed_) (void)click();
        return false;
    }
    setPressed(false);
    return false;
}

void GBuildingNode::showPressState() {
    setChildrenState(names::level::Press(), nullptr, 1);
    // The jump is added to the press state only where workers can get to the building.
    if (reachable_) setChildrenState(names::level::Jump(), nullptr, 1);
}

void GBuildingNode::showPressedState() {
    if (reachable_ && pressed_) setChildrenState(names::level::Pressed(), nullptr, 1);
}

void GBuildingNode::showHoverState() {
    if ((levelScene_ && levelScene_->isPaused()) || !enabled_) return;
    if (hovered_) {
        // The look may have no hover state to offer. The empty name is then skipped and the other
        // hover effects still apply.
        const NameId state = look_.hoverStateName();
        if (!state.empty()) setChildrenState(state, nullptr, 1);
        if (pressed_ && reachable_) setChildrenState(names::level::Pressed(), nullptr, 1);
        if (state_ == BuildingState::Idle) showProducePlate(true, false);
    } else {
        setChildrenState(names::level::NormalKillHover(), nullptr, 1);
        if (pressed_ && reachable_) setChildrenState(names::level::KillPressed(), nullptr, 1);
        // Leaving the building starts the plate timer and does not hide the plate at once.
        look_.startPlateTimer();
    }
}

void GBuildingNode::setSelected(bool selected) { setChildrenState(selected ? names::level::Selected() : names::level::UnSelect(), nullptr, 1); }

// The flag is kept even without a template, and applyTemplate puts it on the root once there is
// one.
void GBuildingNode::setClickThrough(bool clickThrough) {
    clickThrough_ = clickThrough;
    if (ControlNode* root = getTemplateRoot()) root->setCanBeHit(!clickThrough);
}

// The place is known by its name: either the clock's current stage place or the fixed craft gnome
// name. Without a level the answer is false.
bool GBuildingNode::isCraftGnome() const {
    if (!levelScene_) return false;
    return name_ == levelScene_->clock().stagePlaceName() || name_ == names::level::CraftGnome();
}

// ---- Plates ----

void GBuildingNode::showResourcePlate(NameId resource, s32 amount, bool keep, bool bright) { look_.showResourcePlate(resource, amount, keep, bright); }
void GBuildingNode::showProducePlate(bool keep, bool bright) { look_.showProducePlate(keep, bright); }

// ---- Work times ----

namespace {

// The table is found by worker kind and work postfix together, so it can change when the
// configuration does. Null means no times, and each caller tests for it.
const WorkerStateTimes* stateTimesOf(const GBuildingNode& building) {
    const ObjectsConfiguration* objects = building.objectsConfiguration();
    return objects ? objects->workerStateTimes(building.workerKind(), building.workStatePostfix()) : nullptr;
}

}  // namespace

// An index outside the table gives 0, where animTimeAt gives the last entry.
s32 GBuildingNode::actionTimeAt(s32 index) const {
    const WorkerStateTimes* times = stateTimesOf(*this);
    if (!times || index < 0 || static_cast<u32>(index) >= times->actionTime.size()) return 0;
    return times->actionTime[static_cast<u32>(index)];
}

s32 GBuildingNode::actionTimeCount() const {
    const WorkerStateTimes* times = stateTimesOf(*this);
    return times ? static_cast<s32>(times->actionTime.size()) : 0;
}

s32 GBuildingNode::animTimeAt(s32 index) const {
    const WorkerStateTimes* times = stateTimesOf(*this);
    if (!times || times->animTime.empty()) return 0;
    // Indexes past the end, and negative ones, use the last time. With 900 and 700 in the table,
    // index 5 gives 700.
    if (index < 0 || static_cast<u32>(index) >= times->animTime.size()) return times->animTime[times->animTime.size() - 1];
    return times->animTime[static_cast<u32>(index)];
}

s32 GBuildingNode::workTime(s32 count) const {
    const WorkerStateTimes* times = stateTimesOf(*this);
    if (!times) return 0;
    const array<s32>& anim = times->animTime;
    const array<s32>& action = times->actionTime;
    const s32 n = static_cast<s32>(anim.size());
    if (n == 0) return 0;
    s32 k = 0;
    s64 rest = anim[0];
    // Counts how many action times in a row fit into the first animation. An animation of 1000
    // with actions of 300 each leaves 700, 400 and 100, so 3 fit and the fourth stops the loop.
    for (u32 i = 0; i < action.size(); ++i) {
        if (rest - action[i] < 0) break;
        rest -= action[i];
        ++k;
    }
    // At least one action is counted per animation, even if the first does not fit. This also
    // keeps the divisions below from dividing by zero.
    if (k < 1) k = 1;
    const s32 m = count < n ? count : n;
    s64 total = 0;
    // Each animation time is shared among the actions that fit, in whole numbers. Times of 1000
    // and 800 with 3 actions give 333 and 266, so a count of 2 takes 599. A count of 0 or less
    // adds nothing.
    for (s32 i = 0; i < m; ++i) total += anim[static_cast<u32>(i)] / k;
    if (static_cast<s64>(n) * k < count) total += static_cast<s64>(anim[0] / k) * (count - m);
    return total > kMaxTime ? kMaxTime : static_cast<s32>(total);
}

}  // namespace game
