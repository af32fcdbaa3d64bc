// The orders the click handler asks the current office to carry out on a
// building: whether an upgrade is allowed and affordable, the upgrade, the
// repair (or putting out a fire) and the capture, each through its task. A
// task whose workers cannot be dispatched is dropped: the building stays as
// it was, idle and without a task.
#include "game/config/building_config.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/tasks/task_kinds.h"

namespace game {

bool GMajorOfficeNode::isUpgradeAllowed(GBuildingNode* building, GBuildingConfig* next) const {
    if (!building || !next || !levelScene_) return false;
    GBuildingConfig* current = building->config();
    if (!current || current->nextLevelName().empty()) return false;
    if (levelScene_->levelNumber() < next->allowedFromLevel()) return false;
    for (NameId excluded : levelScene_->clock().stageNameList()) {
        if (excluded == building->getName()) return false;
    }
    return true;
}

bool GMajorOfficeNode::canAffordUpgrade(GBuildingNode* building, GBuildingConfig* config) const {
    if (!building || !config || !building->isReachable() || !levelScene_) return false;
    return levelScene_->stock().hasResources(building->buildCost(config)) &&
           availableWorkers(building->workerKind()) >= building->buildWorkers(config);
}

bool GMajorOfficeNode::canStartUpgrade(GBuildingNode* building, GBuildingConfig* config) const {
    return canAffordUpgrade(building, config) && isUpgradeAllowed(building, config);
}

bool GMajorOfficeNode::startUpgrade(GBuildingNode* building, GBuildingConfig* config) {
    if (!building || !config || !levelScene_) return false;
    GBuildingConfig* current = building->config();
    if (!current || !building->isVisible() || building->state() != BuildingState::Idle) return false;
    // An empty building place ("Level" 0) takes only the order to build what
    // it offers; refusing it here would leave a click that the office said
    // it could carry out doing nothing.
    if (current->level() < 1 && current->nextLevelName().empty()) return false;
    // An office busy with its own upgrade, compressing or expanding takes no
    // orders.
    if (state_ != BuildingState::Idle) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
    RefHandle<GGameTaskBuilding> task = makeRef<GGameTaskBuilding>(level.get(), building, config);
    if (!task->isDispatched()) return false;
    building->setState(BuildingState::Busy, task.get());
    level->postAvailabilityChanged();
    return true;
}

bool GMajorOfficeNode::canRepair(GBuildingNode* building, GBuildingConfig* config) const {
    if (!building || !config || !building->isReachable() || !levelScene_) return false;
    map<NameId, s32> cost;
    s32 workers = 0;
    if (building->state() == BuildingState::Broken) {
        cost = building->repairCost(config);
        workers = building->repairWorkers(config);
    } else if (building->state() == BuildingState::Burning) {
        cost = building->putOutFireCost(config);
        workers = building->putOutFireWorkers(config);
    } else {
        // Nothing to repair: a repair task would wait for good.
        return false;
    }
    return levelScene_->stock().hasResources(cost) && availableWorkers(building->workerKind()) >= workers;
}

bool GMajorOfficeNode::startRepair(GBuildingNode* building) {
    if (!building || !levelScene_) return false;
    GBuildingConfig* config = building->config();
    if (!config || config->level() == 0 || !canRepair(building, config)) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(levelScene_);
    RefHandle<GGameTaskRepair> task = makeRef<GGameTaskRepair>(level.get(), building, config);
    if (!task->isDispatched()) return false;
    building->setState(BuildingState::Busy, task.get());
    level->postAvailabilityChanged();
    return true;
}

bool GMajorOfficeNode::startCapture(GBuildingNode* building) {
    if (!building || !levelScene_ || building->state() != BuildingState::Foreign) return false;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    RefHandle<GGameTaskCapture> task = makeRef<GGameTaskCapture>(levelScene_, building, building->config());
    if (!task->isDispatched()) return false;
    building->setState(BuildingState::Busy, task.get());
    return true;
}

}  // namespace game
