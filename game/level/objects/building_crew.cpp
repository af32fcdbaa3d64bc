// The workers on their way to a building and at it: their lists, the order
// of departures, their release and their work visuals.
#include "game/level/objects/building_crew.h"

#include "engine/scene/template_collection_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/worker_node.h"

namespace game {

namespace {

constexpr s32 kMaxTime = 2147483647;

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

void postToLevel(GBuildingNode& building, CEvent* event) {
    if (GGameLevelScene* level = building.levelScene()) (void)postGameEvent(level, event);
}

}  // namespace

BuildingCrew::BuildingCrew(GBuildingNode& building) : building_(building) {}

// The workers hold the place weakly; the lists go with it.
BuildingCrew::~BuildingCrew() {
    present_.clear();
    assigned_.clear();
    fightCloud_ = nullptr;
}

void BuildingCrew::tick(s32 dt) {
    const s64 sum = static_cast<s64>(sinceWorkerLeft_) + dt;
    sinceWorkerLeft_ = sum > kMaxTime ? kMaxTime : static_cast<s32>(sum);
}

bool BuildingCrew::isOfficeKind() const {
    const GBuildingConfig* config = building_.config();
    return building_.isKindOf(GameTypeId::MajorOfficeNode) || (config && config->kind() == BuildingKinds::MajorOffice);
}

void BuildingCrew::assign(GWorkerNode* worker) {
    if (!worker) return;
    array<GWorkerNode*>& list = assigned_[worker->kind()];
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

bool BuildingCrew::isDepartureTurn(const GWorkerNode* worker) const {
    const s32 turn = worker->departureTurn();
    if (turn < 0) return true;
    // The earliest assigned worker still waiting to leave for this place goes
    // first; a worker sent elsewhere meanwhile no longer holds anyone up.
    for (auto it = assigned_.begin(); it != assigned_.end(); ++it) {
        for (GWorkerNode* other : it->value) {
            if (other == worker || other->target() != &building_ || other->workerState() != WorkerState::Waiting) continue;
            if (other->departureTurn() >= 0 && other->departureTurn() < turn) return false;
        }
    }
    return true;
}

void BuildingCrew::arrive(GWorkerNode* worker) {
    if (!worker) return;
    auto it = assigned_.find(worker->kind());
    if (it.atEnd() || !takeOut(it->value, worker)) return;
    if (it->value.empty()) assigned_.erase(it);
    if (isOfficeKind()) worker->setVisible(false);
    if (worker->kind() != names::level::Dilizhans1()) {
        array<GWorkerNode*>& list = present_[worker->kind()];
        if (!listHolds(list, worker)) list.push_back(worker);
    }
    RefHandle<CEvent> arrived = makeRef<GEventWorkerArrived>(&building_, worker);
    postToLevel(building_, arrived.get());
}

void BuildingCrew::leave(GWorkerNode* worker) {
    if (!worker) return;
    sinceWorkerLeft_ = 0;
    if (WorkerConfig* record = worker->workerConfig()) {
        lastLeftVelocity_ = record->velocity();
        lastLeftWorkerKind_ = worker->kind();
    }
    RefHandle<CEvent> left = makeRef<GEventWorkerLeft>(&building_, worker);
    postToLevel(building_, left.get());
}

void BuildingCrew::unassign(GWorkerNode* worker) {
    if (!worker) return;
    auto it = assigned_.find(worker->kind());
    if (it.atEnd()) return;
    (void)takeOut(it->value, worker);
    if (it->value.empty()) assigned_.erase(it);
}

void BuildingCrew::forget(GWorkerNode* worker) {
    for (WorkerLists* lists : {&present_, &assigned_}) {
        for (auto it = lists->begin(); it != lists->end(); ++it) (void)takeOut(it->value, worker);
    }
}

void BuildingCrew::release(bool dropLoads) {
    RefHandle<BaseNode> keepPlace = RefHandle<BaseNode>::share(&building_);
    if (BaseNode* cloud = fightCloud_.get()) cloud->setChildrenState(names::level::Disappear(), nullptr, 1);
    arrivalCounter_ = -1;
    reservedArrivals_ = 0;
    nextDepartureTurn_ = 0;
    departureCounter_ = 0;
    // The lists are emptied first: a worker sent home to this very place
    // (an office releasing its own) is listed again and stays listed.
    WorkerLists present = present_;
    WorkerLists assigned = assigned_;
    present_.clear();
    assigned_.clear();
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

s32 BuildingCrew::presentCount(NameId kind) const {
    auto it = present_.find(kind.empty() ? building_.workerKind() : kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}

s32 BuildingCrew::presentDefaultCount() const {
    const LevelDescription* level = building_.levelDescription();
    return level ? presentCount(level->workerKind()) : 0;
}

s32 BuildingCrew::assignedCount(NameId kind) const {
    auto it = assigned_.find(kind.empty() ? building_.workerKind() : kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}

// ---- Work visuals ----

void BuildingCrew::startWorkVisuals(bool soundFlag) {
    const stringc postfix = building_.workStatePostfix();
    const GBuildingConfig* config = building_.config();
    const bool fight = postfix == "Fight" && config && config->fightCloud();
    WorkerLists present = present_;
    for (auto it = present.begin(); it != present.end(); ++it) {
        for (GWorkerNode* worker : it->value) {
            if (fight) showFightCloud(worker);
            worker->enterWorkState();
            worker->playWorkCue(soundFlag, postfix);
        }
    }
}

void BuildingCrew::showFightCloud(GWorkerNode* worker) {
    if (fightCloud_ || !worker) return;
    TemplateCollectionNode* collection = building_.templateCollection();
    BaseNode* source = collection ? collection->findTemplate(names::level::FightCloud()) : nullptr;
    if (!source) return;
    RefHandle<BaseNode> cloud = source->clone(&building_);
    cloud->setWrittenToFiles(false);
    fightCloud_ = cloud.get();
    const vector3d& at = building_.getPosition();
    const vector2d& look = building_.markers().lookPoint();
    const vector3d& w = worker->getPosition();
    const vector3d& b = cloud->getBounds();
    const f32 depth = (at.Z > w.Z ? at.Z : w.Z) + 100.0f - at.Z;
    cloud->setPosition(vector3d((look.X + w.X) / 2.0f - b.X / 2.0f - at.X, (look.Y + w.Y) / 2.0f - b.Y / 2.0f - at.Y, depth));
    if (BaseNode* under = cloud->findChild(names::level::Under(), 1)) {
        const vector3d& u = under->getPosition();
        under->setPosition(vector3d(u.X, u.Y, (w.Z < at.Z ? w.Z : at.Z) - at.Z - 200.0f));
    }
    cloud->setVisible(true);
    cloud->setChildrenState(names::level::Appear(), nullptr, 1);
}

}  // namespace game
