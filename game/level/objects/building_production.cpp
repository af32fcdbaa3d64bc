// The building's production cycle on its 50 ms timer: the progress bar, the
// piles of a cycle prepared halfway and dropped in steps along the spawn
// spline, the random resources placed beside it; the workers on their way
// to it and at it, where they stand, their work visuals and the work times
// of the worker-action table.
#include "engine/audio/sound_manager.h"
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/objects/worker_node.h"
#include "game/level/wgrid_node.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "game/nodes/spline_node.h"

#include <cmath>

namespace game {

namespace {

constexpr s32 kMaxTime = 2147483647;

s32 saturatingAdd(s32 value, s32 add) {
    const s64 sum = static_cast<s64>(value) + add;
    return sum > kMaxTime ? kMaxTime : static_cast<s32>(sum);
}

void playCueOnce(NameId cue) {
    if (cue.empty()) return;
    EngineDevice* device = levelDevice();
    if (SoundManager* sounds = device ? device->getSoundManager() : nullptr) (void)sounds->playCue(cue, false, 0);
}

NameId pileConfigName(NameId resource) {
    if (resource == names::Materials()) return names::level::OnRoadMaterials();
    if (resource == names::Food()) return names::level::OnRoadFood();
    if (resource == names::Gold()) return names::level::OnRoadGold();
    if (resource == names::Stone()) return names::level::OnRoadStone();
    return resource;
}

}  // namespace

bool GBuildingNode::postToLevel(CEvent* event) { return levelScene_ && postGameEvent(levelScene_, event); }

// ---- The production tick ----

bool GBuildingNode::canProduce() const {
    return isVisible() && config_ && config_->level() >= 1 && state_ == BuildingState::Idle;
}

bool GBuildingNode::isReadyForRandomResource() const { return reachable_ && canProduce() && piles_.empty(); }

void GBuildingNode::setProduceElapsed(s32 ms) {
    produceElapsed_ = ms;
    f32 progress = 0.0f;
    if (produceTime_ > 0) {
        progress = static_cast<f32>(ms) / static_cast<f32>(produceTime_);
        if (progress > 1.0f) progress = 1.0f;
    }
    resourcePlate_.setProgress(progress);
}

bool GBuildingNode::onTimer(u32 elapsedMs) {
    const s32 dt = static_cast<s32>(elapsedMs);
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    sinceWorkerLeft_ = saturatingAdd(sinceWorkerLeft_, dt);
    if ((levelScene_ && levelScene_->isPaused()) || !tickEnabled_) return true;
    idleTime_ = saturatingAdd(idleTime_, dt);
    if (plateTimer_ >= 0) {
        plateTimer_ -= dt;
        if (plateTimer_ < 0) hideProducePlate(false);
    }
    if (produceTime_ > 0) {
        ControlNode* plateNode = resourcePlate_.node();
        if (reachable_ && canProduce()) {
            if (plateNode) plateNode->setVisible(true);
            resourcePlate_.setEnabled(hovered_);
            if (rewinding_) {
                rewindElapsed_ += dt;
                if (rewindElapsed_ >= rewindInterval_ && dropStepIndex_ < dropCount()) dropStep();
            } else if (piles_.empty()) {
                if (!produceShown_) {
                    produceShown_ = true;
                    setChildrenState(names::level::Produce(), nullptr, 1);
                }
                s32 step = dt;
                if (levelDescription_) {
                    const f64 scaled =
                        std::trunc(static_cast<f64>(dt) * static_cast<f64>(levelDescription_->modifiers().randomResourceAppearTimeM));
                    if (scaled > 0.0) step = scaled >= kMaxTime ? kMaxTime : static_cast<s32>(scaled);
                }
                setProduceElapsed(saturatingAdd(produceElapsed_, step));
                if (produceElapsed_ >= produceTime_) {
                    playCueOnce(names::level::NewResources());
                    if (!producedResource_.empty()) {
                        stringc produced = producedResource_.str();
                        produced.append("Produced");
                        playCueOnce(NameId(produced));
                    }
                    dropStep();
                    setProduceElapsed(produceTime_);
                    if (produceShown_) {
                        produceShown_ = false;
                        setChildrenState(names::level::StopProduce(), nullptr, 1);
                    }
                    rewinding_ = true;
                    halfTimePending_ = true;
                } else if (produceElapsed_ >= produceTime_ / 2 && halfTimePending_) {
                    computeDropPositions();
                    if (config_) spawnCyclePiles(config_->randomResource(), true);
                    halfTimePending_ = false;
                }
            }
        } else {
            if (plateNode) plateNode->setVisible(false);
            resourcePlate_.setEnabled(false);
        }
    }
    collectFinishedPiles();
    return true;
}

// ---- Drop positions and piles ----

void GBuildingNode::computeDropPositions() {
    BaseNode* splineNode = spawnSpline_.get();
    if (!splineNode) return;
    dropPositions_.clear();
    HermiteSpline& spline = static_cast<GSplineNode*>(splineNode)->spline();
    const vector2d base(splineNode->getPosition().X + position_.X, position_.Y + splineNode->getPosition().Y);
    RandomGenerator* random = getServices().getRandomGenerator();
    const s32 count = containerCount() < 1 ? 1 : containerCount();
    bool drawn[kDropPointCount] = {};
    s32 distinct = 0;
    for (s32 i = 0; i < count; ++i) {
        // Beyond the distinct points of a cycle they are used again.
        if (distinct == kDropPointCount) {
            for (bool& d : drawn) d = false;
            distinct = 0;
        }
        u32 v = 0;
        do {
            v = random ? random->randRange(0, kDropPointCount - 1) : static_cast<u32>(distinct);
        } while (drawn[v]);
        drawn[v] = true;
        ++distinct;
        const vector2d point = spline.pointAt(static_cast<f32>(v) / 10.0f);
        const f32 x = base.X + point.X;
        const f32 y = base.Y + point.Y;
        const vector3d position(x, y, x * 0.0001f + y);
        u32 at = dropPositions_.size();
        for (u32 k = 0; k < dropPositions_.size(); ++k) {
            if (dropPositions_[k].Z > position.Z) {
                at = k;
                break;
            }
        }
        dropPositions_.insert(position, at);
    }
}

void GBuildingNode::spawnCyclePiles(const RandomResourceInfo& info, bool) {
    BaseNode* layer = levelScene_ ? levelScene_->layout().onRoadLocationsRoot() : nullptr;
    if (!layer || !config_) return;
    for (GOnRoadLocationNode* pile : cyclePiles_) pile->drop();
    cyclePiles_.clear();
    const s32 count = containerCount() < 1 ? 1 : containerCount();
    const IntRange* ranges[] = {&info.materialsRange, &info.goldRange, &info.stoneRange, &info.foodRange};
    const NameId kinds[] = {names::Materials(), names::Gold(), names::Stone(), names::Food()};
    s32 total = 0;
    for (u32 i = 0; i < 4; ++i) {
        if (ranges[i]->max <= 0) continue;
        producedResource_ = kinds[i];
        total = drawRange(*ranges[i]);
        break;
    }
    const s32 share = total / count;
    for (s32 i = 0; i < count; ++i) {
        const s32 amount = i + 1 == count ? total - share * (count - 1) : share;
        (void)createPile(producedResource_, amount);
    }
}

GOnRoadLocationNode* GBuildingNode::makePile(NameId resource, s32 amount) {
    BaseNode* layer = levelScene_ ? levelScene_->layout().onRoadLocationsRoot() : nullptr;
    if (!layer) return nullptr;
    const NameId configName = pileConfigName(resource);
    RefHandle<GOnRoadLocationNode> pile = makeRef<GOnRoadLocationNode>(ResourceKey(), layer, layer->getSceneManager());
    pile->setLevelScene(levelScene_);
    GBuildingConfig* record = objectsConfiguration_ ? objectsConfiguration_->findBuilding(configName) : nullptr;
    if (!record) {
        // A pile nobody describes does not stay on the road.
        (void)layer->removeChild(pile.get());
        return nullptr;
    }
    pile->setConfig(record);
    pile->setTemplateName(configName);
    pile->setName(configName);
    pile->setPileFromBuilding(true);
    pile->setVisible(false);
    if (GLevelStock::isMaterialResource(resource)) pile->setCanBeHit(false);
    pile->resources()[resource] += amount;
    return pile.get();
}

GOnRoadLocationNode* GBuildingNode::createPile(NameId resource, s32 amount) {
    GOnRoadLocationNode* pile = makePile(resource, amount);
    if (!pile) return nullptr;
    pile->grab();
    cyclePiles_.insert(pile, 0);
    return pile;
}

void GBuildingNode::positionPile(GOnRoadLocationNode* pile, s32 index) {
    vector3d position;
    if (spawnSpline_ && index >= 0 && static_cast<u32>(index) < dropPositions_.size()) {
        position = dropPositions_[static_cast<u32>(index)];
        position.Z += pile->getBounds().Y;
    } else {
        position = vector3d(position_.X, position_.Y + bounds_.Y, position_.Z + 1.0f);
    }
    pile->setPosition(position);
    pile->setVisible(true);
    if (ControlNode* root = pile->getTemplateRoot()) pile->setBounds(root->getBounds());
    settleInWorld(pile);
}

void GBuildingNode::settleInWorld(GOnRoadLocationNode* pile) {
    if (BaseNode* manager = pile->getSceneManager()) {
        if (manager->isKindOf(NodeTypeId::SceneManager)) {
            RefHandle<CEvent> attached = makeRef<CEventSceneAttached>(static_cast<SceneManager*>(manager));
            (void)pile->handleEvent(attached.get());
        }
    }
    pile->updateWorldTransform();
    // The pile's arrival positions come from its template, in its own space;
    // the workers that collect it walk in the world's, as the places' do.
    if (levelScene_) pile->moveMarkers(levelScene_->layout().walkGrid(), levelScene_->worldRoot());
}

void GBuildingNode::launchPile(GOnRoadLocationNode* pile) {
    const vector3d size = templateRootSize();
    const vector3d from(position_.X + size.X / 2.0f, position_.Y + size.Y / 2.0f, position_.Z + size.Z / 2.0f);
    const TimedState jump = jumpRotateState();
    pile->startDropFlight(from, pile->getPosition(), jump.durationMs);
    pile->playDropState(jump);
}

void GBuildingNode::dropPile(s32 index) {
    if (cyclePiles_.empty() || !levelScene_) return;
    GOnRoadLocationNode* pile = cyclePiles_[cyclePiles_.size() - 1];
    cyclePiles_.erase(cyclePiles_.size() - 1);
    levelScene_->layout().addPile(pile);
    // The reference the cycle held now belongs to piles.
    piles_.push_back(pile);
    positionPile(pile, index);
    launchPile(pile);
}

void GBuildingNode::dropStep() {
    setProduceElapsed(0);
    const s32 count = containerCount() < 1 ? 1 : containerCount();
    const s32 steps = dropCount() < 1 ? 1 : dropCount();
    const s32 n = dropStepIndex_ + 1 == steps ? count - dropsDone_ : count / steps;
    for (s32 i = 0; i < n; ++i) dropPile(dropsDone_ + i);
    dropsDone_ += n;
    ++dropStepIndex_;
    rewindElapsed_ = 0;
    if (dropStepIndex_ >= steps) {
        dropStepIndex_ = 0;
        dropsDone_ = 0;
        rewinding_ = false;
    }
}

GOnRoadLocationNode* GBuildingNode::dropPileNow(NameId resource, s32 amount, s32 index) {
    GOnRoadLocationNode* pile = makePile(resource, amount);
    if (!pile || !levelScene_) return nullptr;
    levelScene_->layout().addPile(pile);
    positionPile(pile, index);
    if (pileConfigName(resource) == resource) {
        pile->appear();
    } else {
        launchPile(pile);
    }
    return pile;
}

bool GBuildingNode::placeRandomResource(GOnRoadLocationNode* pile, s32, f32 t) {
    if (!pile) return false;
    if (!(t >= 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const vector3d from = resourceAppearPoint_;
    vector3d offset;
    if (BaseNode* splineNode = spawnSpline_.get()) {
        const vector2d point = static_cast<GSplineNode*>(splineNode)->spline().pointAt(t);
        const vector3d& s = splineNode->getPosition();
        offset = vector3d(s.X + position_.X + point.X - from.X, s.Y + position_.Y + point.Y - from.Y,
                          s.Z + position_.Z - from.Z);
    }
    pile->setPosition(from + offset);
    RefHandle<BaseNode> marker = makeRef<BaseNode>(ResourceKey(), pile);
    marker->setName(names::level::WorkerArrivalPosition());
    marker->setPosition(vector3d(-offset.X, -offset.Y, -offset.Z));
    settleInWorld(pile);
    setProduceElapsed(0);
    pile->grab();
    piles_.push_back(pile);
    if (pile->getName().empty()) pile->setName(names::level::RandomResource());
    const vector3d& p = pile->getPosition();
    pile->setPosition(vector3d(p.X, p.Y, p.X * 0.0001f + p.Y + pile->getBounds().Y));
    GBuildingConfig* pileConfig = pile->config();
    RefHandle<CEvent> appeared =
        makeRef<GEventRandomResourceAppeared>(this, pileConfig ? pileConfig->name() : NameId());
    (void)postToLevel(appeared.get());
    launchPile(pile);
    return true;
}

TimedState GBuildingNode::jumpRotateState() const {
    RandomGenerator* random = getServices().getRandomGenerator();
    const s32 a = random ? static_cast<s32>(random->randRange(1, 13)) : 1;
    stringc name("JumpRotate");
    name.appendInt(a);
    const GGlobalConfig& globals = levelGlobals();
    return TimedState{NameId(name), a > 9 ? globals.longDropTime : globals.shortDropTime};
}

void GBuildingNode::collectFinishedPiles() {
    for (u32 i = 0; i < piles_.size();) {
        GOnRoadLocationNode* pile = piles_[i];
        if (pile->onRoadState() != OnRoadState::Finished) {
            ++i;
            continue;
        }
        RefHandle<GOnRoadLocationNode> keep = RefHandle<GOnRoadLocationNode>::share(pile);
        piles_.erase(i);
        pile->drop();
        pile->releaseWorkers(false);
        setProduceElapsed(0);
    }
}

// ---- Workers at the building ----

namespace {

bool listHolds(const array<GWorkerNode*>& list, const GWorkerNode* worker) {
    for (GWorkerNode* w : list) {
        if (w == worker) return true;
    }
    return false;
}

// Takes the worker out of the list; the last entry takes its place.
bool takeOut(array<GWorkerNode*>& list, const GWorkerNode* worker) {
    for (u32 i = 0; i < list.size(); ++i) {
        if (list[i] != worker) continue;
        list[i] = list[list.size() - 1];
        list.erase(list.size() - 1);
        return true;
    }
    return false;
}

}  // namespace

bool GBuildingNode::isOfficeKind() const {
    return isKindOf(GameTypeId::MajorOfficeNode) || (config_ && config_->kind() == BuildingKinds::MajorOffice);
}

void GBuildingNode::assignWorker(GWorkerNode* worker) {
    if (!worker) return;
    array<GWorkerNode*>& list = assignedWorkers_[worker->kind()];
    if (!listHolds(list, worker)) list.push_back(worker);
    if (isOfficeKind()) {
        worker->setDepartureTurn(-1);
        return;
    }
    ++arrivalCounter_;
    worker->setArrivalIndex(arrivalCounter_ > 0 ? arrivalCounter_ : 0);
    if (arrivalCounter_ == reservedArrivals_ - 1) arrivalCounter_ = 0;
    // Departures follow the order of assignment.
    worker->setDepartureTurn(nextDepartureTurn_++);
}

bool GBuildingNode::isDepartureTurn(const GWorkerNode* worker) const {
    const s32 turn = worker->departureTurn();
    if (turn < 0) return true;
    // The earliest assigned worker still waiting to leave for this place goes
    // first; a worker sent elsewhere meanwhile no longer holds anyone up.
    for (auto it = assignedWorkers_.begin(); it != assignedWorkers_.end(); ++it) {
        for (GWorkerNode* other : it->value) {
            if (other == worker || other->target() != this || other->workerState() != WorkerState::Waiting) continue;
            if (other->departureTurn() >= 0 && other->departureTurn() < turn) return false;
        }
    }
    return true;
}

void GBuildingNode::noteDeparture() { ++departureCounter_; }

void GBuildingNode::workerArrived(GWorkerNode* worker) {
    if (!worker) return;
    auto it = assignedWorkers_.find(worker->kind());
    if (it.atEnd() || !takeOut(it->value, worker)) return;
    if (it->value.empty()) assignedWorkers_.erase(it);
    if (isOfficeKind()) worker->setVisible(false);
    if (worker->kind() != names::level::Dilizhans1()) {
        array<GWorkerNode*>& present = presentWorkers_[worker->kind()];
        if (!listHolds(present, worker)) present.push_back(worker);
    }
    RefHandle<CEvent> arrived = makeRef<GEventWorkerArrived>(this, worker);
    (void)postToLevel(arrived.get());
}

void GBuildingNode::workerLeft(GWorkerNode* worker) {
    if (!worker) return;
    sinceWorkerLeft_ = 0;
    if (WorkerConfig* record = worker->workerConfig()) {
        lastLeftVelocity_ = record->velocity();
        lastLeftWorkerKind_ = worker->kind();
    }
    RefHandle<CEvent> left = makeRef<GEventWorkerLeft>(this, worker);
    (void)postToLevel(left.get());
}

void GBuildingNode::unassignWorker(GWorkerNode* worker) {
    if (!worker) return;
    auto it = assignedWorkers_.find(worker->kind());
    if (it.atEnd()) return;
    (void)takeOut(it->value, worker);
    if (it->value.empty()) assignedWorkers_.erase(it);
}

void GBuildingNode::forgetWorker(GWorkerNode* worker) {
    for (WorkerLists* lists : {&presentWorkers_, &assignedWorkers_}) {
        for (auto it = lists->begin(); it != lists->end(); ++it) (void)takeOut(it->value, worker);
    }
}

void GBuildingNode::releaseWorkers(bool dropLoads) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (BaseNode* cloud = fightCloud_.get()) cloud->setChildrenState(names::level::Disappear(), nullptr, 1);
    arrivalCounter_ = -1;
    reservedArrivals_ = 0;
    nextDepartureTurn_ = 0;
    departureCounter_ = 0;
    // The lists are emptied first: a worker sent home to this very place
    // (an office releasing its own) is listed again and stays listed.
    WorkerLists present = presentWorkers_;
    WorkerLists assigned = assignedWorkers_;
    presentWorkers_.clear();
    assignedWorkers_.clear();
    const bool oneKind = present.size() == 1;
    bool anyCarried = false;
    for (auto it = present.begin(); it != present.end(); ++it) {
        for (GWorkerNode* worker : it->value) {
            RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(worker);
            if (dropLoads) worker->resources().clear();
            const bool carries = !worker->resources().empty();
            if (oneKind && !anyCarried) {
                worker->leavePlace();
            } else {
                worker->goHome(false);
            }
            anyCarried = anyCarried || carries;
            worker->stopWorkCue();
            worker->setArrivalIndex(-1);
        }
    }
    for (auto it = assigned.begin(); it != assigned.end(); ++it) {
        for (GWorkerNode* worker : it->value) {
            RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(worker);
            if (dropLoads) worker->resources().clear();
            worker->goHome(true);
        }
    }
}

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

// ---- Arrival points ----

void GBuildingNode::updateArrivalPoint() {
    reachable_ = false;
    if (isCraftGnome()) {
        reachable_ = true;
        refreshStateIcon();
        return;
    }
    if (!isVisible() || !isEnabled() || !levelScene_) {
        refreshStateIcon();
        return;
    }
    for (GOnRoadLocationNode* pile : piles_) pile->updateArrivalPoint();
    GMajorOfficeNode* office = levelScene_->currentMajorOffice();
    if (!office) return;
    const vector2d origin = office->arrivalPointFor(names::Worker1(), -1);
    s32 bestLength = -1;
    s32 chosen = -1;
    for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
        const s32 length = levelScene_->paths().pathLength(origin, arrivalPositions_[i]);
        if (length > 0 && (bestLength < 0 || length < bestLength)) {
            bestLength = length;
            chosen = static_cast<s32>(i);
        }
    }
    if (chosen < 0) {
        s32 originColumn = 0;
        s32 originRow = 0;
        levelScene_->paths().worldToCell(origin, originColumn, originRow);
        for (u32 i = 0; i < arrivalPositions_.size(); ++i) {
            s32 column = 0;
            s32 row = 0;
            levelScene_->paths().worldToCell(arrivalPositions_[i], column, row);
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
            const s32 length = levelScene_->paths().pathLength(origin, position);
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
            // One position per arrival index, the nearest first, leaving out
            // the farthest ones kept back, and round again when there are
            // more workers than positions: every index past the end would
            // put all the workers on the nearest.
            const s32 count = static_cast<s32>(ranked.size());
            const s32 reserved = reservedArrivals_ > 0 ? reservedArrivals_ : 0;
            if (reserved >= count) return ranked[ranked.size() - 1].point;
            const s32 slot = count - 1 - index % (count - reserved);
            return ranked[static_cast<u32>(slot)].point;
        }
    }
    if (!arrivalPoint_.equals(vector2d(0.0f, 0.0f))) return arrivalPoint_;
    if (!arrivalPositions_.empty()) return arrivalPositions_[0];
    return vector2d();
}

// ---- Work visuals ----

void GBuildingNode::startWorkVisuals(bool soundFlag) {
    const stringc postfix = workStatePostfix();
    const bool fight = postfix == "Fight" && config_ && config_->fightCloud();
    WorkerLists present = presentWorkers_;
    for (auto it = present.begin(); it != present.end(); ++it) {
        for (GWorkerNode* worker : it->value) {
            if (fight) showFightCloud(worker);
            worker->enterWorkState();
            worker->playWorkCue(soundFlag, postfix);
        }
    }
}

void GBuildingNode::showFightCloud(GWorkerNode* worker) {
    if (fightCloud_ || !worker) return;
    TemplateCollectionNode* collection = templateCollection();
    BaseNode* source = collection ? collection->findTemplate(names::level::FightCloud()) : nullptr;
    if (!source) return;
    RefHandle<BaseNode> cloud = source->clone(this);
    cloud->setWrittenToFiles(false);
    fightCloud_ = cloud.get();
    const vector3d& w = worker->getPosition();
    const vector3d& b = cloud->getBounds();
    const f32 depth = (position_.Z > w.Z ? position_.Z : w.Z) + 100.0f - position_.Z;
    cloud->setPosition(vector3d((lookPoint_.X + w.X) / 2.0f - b.X / 2.0f - position_.X,
                                (lookPoint_.Y + w.Y) / 2.0f - b.Y / 2.0f - position_.Y, depth));
    if (BaseNode* under = cloud->findChild(names::level::Under(), 1)) {
        const vector3d& u = under->getPosition();
        under->setPosition(vector3d(u.X, u.Y, (w.Z < position_.Z ? w.Z : position_.Z) - position_.Z - 200.0f));
    }
    cloud->setVisible(true);
    cloud->setChildrenState(names::level::Appear(), nullptr, 1);
}

// ---- Work times ----

const WorkerStateTimes* GBuildingNode::stateTimes() const {
    return objectsConfiguration_ ? objectsConfiguration_->workerStateTimes(workerKind(), workStatePostfix()) : nullptr;
}

s32 GBuildingNode::actionTimeAt(s32 index) const {
    const WorkerStateTimes* times = stateTimes();
    if (!times || index < 0 || static_cast<u32>(index) >= times->actionTime.size()) return 0;
    return times->actionTime[static_cast<u32>(index)];
}

s32 GBuildingNode::actionTimeCount() const {
    const WorkerStateTimes* times = stateTimes();
    return times ? static_cast<s32>(times->actionTime.size()) : 0;
}

s32 GBuildingNode::animTimeAt(s32 index) const {
    const WorkerStateTimes* times = stateTimes();
    if (!times || times->animTime.empty()) return 0;
    if (index < 0 || static_cast<u32>(index) >= times->animTime.size()) return times->animTime[times->animTime.size() - 1];
    return times->animTime[static_cast<u32>(index)];
}

s32 GBuildingNode::workTime(s32 count) const {
    const WorkerStateTimes* times = stateTimes();
    if (!times) return 0;
    const array<s32>& anim = times->animTime;
    const array<s32>& action = times->actionTime;
    const s32 n = static_cast<s32>(anim.size());
    if (n == 0) return 0;
    s32 k = 0;
    s64 rest = anim[0];
    for (u32 i = 0; i < action.size(); ++i) {
        if (rest - action[i] < 0) break;
        rest -= action[i];
        ++k;
    }
    if (k < 1) k = 1;
    const s32 m = count < n ? count : n;
    s64 total = 0;
    for (s32 i = 0; i < m; ++i) total += anim[static_cast<u32>(i)] / k;
    if (static_cast<s64>(n) * k < count) total += static_cast<s64>(anim[0] / k) * (count - m);
    return total > kMaxTime ? kMaxTime : static_cast<s32>(total);
}

}  // namespace game
