// The on-road location as the level world calls it: its pile test, its
// costs, its reachability display and the collection of a resource pile.
#include "game/level/objects/on_road_location_node.h"

#include "game/app/game_events.h"
#include "game/app/game_names.h"
#include "game/level/config/building_config.h"
#include "game/level/game_level_scene.h"

namespace game {

GOnRoadLocationNode::GOnRoadLocationNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBuildingNode(key, parent, sceneManager) {}

bool GOnRoadLocationNode::isResourcePile() const {
    if (!pileFromBuilding_) return false;
    const NameId name = templateName_.empty() ? name_ : templateName_;
    return name == names::level::OnRoadMaterials() || name == names::level::OnRoadFood() || name == names::level::OnRoadGold() ||
           name == names::level::OnRoadStone();
}

void GOnRoadLocationNode::showProducePlate(bool keep, bool bright) {
    if (isCraftGnome() || resources_.empty()) return;
    auto first = resources_.begin();
    showResourcePlate(first->key, first->value, keep, bright);
}

void GOnRoadLocationNode::appear() {
    if (onRoadState_ == OnRoadState::Closed) onRoadState_ = OnRoadState::Open;
}

void GOnRoadLocationNode::collect() {
    if (!levelScene_) return;
    map<NameId, s32> taken = resources_;
    levelScene_->addResources(taken);
    collectedAmount_ = 0;
    for (auto it = resources_.begin(); it != resources_.end(); ++it) {
        if (collectedAmount_ == 0 && it->value > 0) collectedAmount_ = it->value;
        it->value = 0;
    }
    complete(false);
    (void)postNewGameEvent<GEventAvailabilityChanged>(levelScene_);
}

void GOnRoadLocationNode::complete(bool post) {
    stopCue();
    setEnabled(false);
    if (levelScene_) levelScene_->removeShownProducePlate(this);
    setState(BuildingState::Idle, nullptr);
    onRoadState_ = OnRoadState::Finished;
    releaseWorkers(false);
    if (post && levelScene_) {
        (void)postNewGameEvent<GEventOnRoadLocationCompleted>(levelScene_, this, config(), resources_);
    }
}

s32 GOnRoadLocationNode::buildWorkerCount(const GBuildingConfig* config) const { return buildWorkers(config); }
NameId GOnRoadLocationNode::buildWorkerKind() const { return workerKind(); }

bool GOnRoadLocationNode::craftTargetValid() const {
    if (craftTarget_.empty()) return false;
    for (NameId item : craftableItems_) {
        if (item == craftTarget_) return true;
    }
    return false;
}

void GOnRoadLocationNode::workCost(map<NameId, s32>& out, bool) const { out = buildCost(); }

void GOnRoadLocationNode::fullCost(map<NameId, s32>& out) const {
    workCost(out, false);
    const NameId kind = buildWorkerKind();
    if (!kind.empty()) out[kind] = buildWorkerCount();
}

bool GOnRoadLocationNode::offersCharacter(NameId kind) const {
    for (NameId personage : personages_) {
        if (personage == kind) return true;
    }
    return false;
}

void GOnRoadLocationNode::playDropState(const TimedState&) {}

void GOnRoadLocationNode::showReachable(bool reachable) {
    if (reachable == shownReachable_) return;
    shownReachable_ = reachable;
    setChildrenState(reachable ? names::level::FirstOnRoad() : names::level::FirstOnRoadOff(), nullptr, 1);
}

bool GOnRoadLocationNode::startWork() { return false; }
bool GOnRoadLocationNode::startBuild(NameId) { return false; }
void GOnRoadLocationNode::cycleYield(map<NameId, s32>& out) const { out.clear(); }
bool GOnRoadLocationNode::isPersonageWork() const { return false; }
bool GOnRoadLocationNode::hasTutorialToShow(bool) const { return false; }
BaseNode* GOnRoadLocationNode::visualRoot() const {
    if (ControlNode* root = getTemplateRoot()) return root;
    return const_cast<GOnRoadLocationNode*>(this);
}

void GOnRoadLocationNode::startDropFlight(const vector3d&, const vector3d& to, s32) { setPosition(to); }

}  // namespace game
