// The major office as the level world calls it: its worker lists by kind
// and the flags of its look. Dispatch, worker creation and transfers are
// the office's own work.
#include "game/level/objects/major_office_node.h"

#include "game/app/game_names.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/worker_node.h"

namespace game {

GMajorOfficeNode* asMajorOffice(BaseNode* node) {
    return node && node->isKindOf(GameTypeId::MajorOfficeNode) ? static_cast<GMajorOfficeNode*>(node) : nullptr;
}

GMajorOfficeNode::GMajorOfficeNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GBuildingNode(key, parent, sceneManager), spreader_(makeRef<WorkerSpeedSpreader>()) {}

GMajorOfficeNode::~GMajorOfficeNode() {
    if (spreader_) spreader_->releaseAll();
    workers_.clear();
}

WorkerSpeedSpreader* GMajorOfficeNode::speedSpreader() const { return spreader_.get(); }

vector2d GMajorOfficeNode::arrivalPointFor(NameId kind, s32 index) {
    static const NameId player("PlayerArrivalPosition");
    static const NameId troll("TrollArrivalPosition");
    static const NameId wizard("WizardArrivalPosition");
    NameId childName;
    if (kind == names::Player1()) childName = player;
    if (kind == names::level::CharacterTroll1()) childName = troll;
    if (kind == names::level::CharacterWizard1()) childName = wizard;
    ControlNode* root = getTemplateRoot();
    BaseNode* child = childName.empty() || !root ? nullptr : root->findChild(childName, 1);
    if (!child || !levelScene_) return GBuildingNode::arrivalPointFor(kind, index);
    // The child stands in the office's own space; the walkers in the world's.
    vector2d point(child->getPosition().X, child->getPosition().Y);
    updateIfDirty();
    toNodeSpace2(point, levelScene_->worldRoot());
    return point;
}

void GMajorOfficeNode::addInitialPersonages() {}
void GMajorOfficeNode::addLevelWorkers(s32) {}

void GMajorOfficeNode::adoptWorker(GWorkerNode* worker) {
    if (!worker) return;
    workers_[worker->kind()].push_back(worker);
    spreader_->addWorker(worker);
    worker->setHome(this);
}

s32 GMajorOfficeNode::charactersAtHome(NameId kind) const {
    auto it = workers_.find(kind);
    if (it.atEnd()) return 0;
    s32 n = 0;
    for (GWorkerNode* worker : it->value) {
        if (!worker->isBusy() && worker->workerState() == WorkerState::Standing) ++n;
    }
    return n;
}

s32 GMajorOfficeNode::availableWorkers(NameId kind) const {
    auto it = workers_.find(kind);
    if (it.atEnd()) return 0;
    s32 n = 0;
    for (GWorkerNode* worker : it->value) {
        const s32 state = worker->workerState();
        if (!worker->isBusy() && (state == WorkerState::Standing || state == WorkerState::WalkingHome)) ++n;
    }
    return n;
}

bool GMajorOfficeNode::hasWorkerKind(NameId kind) const { return !workers_.find(kind).atEnd(); }

s32 GMajorOfficeNode::workerCount(NameId kind) const {
    auto it = workers_.find(kind);
    return it.atEnd() ? 0 : static_cast<s32>(it->value.size());
}

bool GMajorOfficeNode::allWorkersHome() const {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        for (GWorkerNode* worker : it->value) {
            if (worker->workerState() != WorkerState::Standing) return false;
        }
    }
    return true;
}

bool GMajorOfficeNode::isUpgradeAllowed(GBuildingNode*, GBuildingConfig* next) const { return next != nullptr; }
bool GMajorOfficeNode::canStartUpgrade(GBuildingNode*, GBuildingConfig*) const { return false; }
bool GMajorOfficeNode::startUpgrade(GBuildingNode*, GBuildingConfig*) { return false; }
bool GMajorOfficeNode::startRepair(GBuildingNode*) { return false; }
bool GMajorOfficeNode::startCapture(GBuildingNode*) { return false; }
void GMajorOfficeNode::refreshWorkerCounter() {}
void GMajorOfficeNode::restoreWorkerRecords() {
    for (auto it = workers_.begin(); it != workers_.end(); ++it) {
        for (GWorkerNode* worker : it->value) worker->restoreWorkerConfig();
    }
}
void GMajorOfficeNode::showCompressState(bool compress) { compressShown_ = compress; }
void GMajorOfficeNode::takeWorkersFrom(GMajorOfficeNode*) {}
void GMajorOfficeNode::transferWorkers(GBuildingNode*, NameId) {}

}  // namespace game
