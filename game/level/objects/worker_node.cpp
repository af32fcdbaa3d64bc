// Workers and the walking-speed spreader.
#include "game/level/objects/worker_node.h"

#include "engine/audio/sound_cue.h"
#include "game/app/game_events.h"
#include "game/level/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"

namespace game {

const NameId* GWorkerNode::workStates() {
    static const NameId states[8] = {NameId("WorkRight"), NameId("WorkRightUp"), NameId("WorkUp"),
                                     NameId("WorkLeftUp"), NameId("WorkLeft"),   NameId("WorkLeftDown"),
                                     NameId("WorkDown"),  NameId("WorkRightDown")};
    return states;
}

GWorkerNode::GWorkerNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GCharacterNode(key, parent, sceneManager), config_(makeRef<WorkerConfig>()) {
    setSpeed(config_->velocity());
}

GWorkerNode::~GWorkerNode() {
    config_ = nullptr;
    savedConfig_ = nullptr;
    cue_ = nullptr;
}

void GWorkerNode::copyOwnFields(const GWorkerNode& source) {
    previousPlace_ = source.previousPlace_;
    target_ = source.target_;
    kind_ = source.kind_;
    state_ = source.state_;
    setWorkerConfig(source.config_.get());
}

const EventMap& GWorkerNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(), {{GameEventId::StageEndRequested, &eventHandler<&GWorkerNode::onStageEndRequested>}});
    return eventMap;
}

bool GWorkerNode::handleEvent(CEvent* event) { return handleThroughMap(getEventMap(), event); }

WorkerConfig* GWorkerNode::workerConfig() const { return config_.get(); }
WorkerConfig* GWorkerNode::savedWorkerConfig() const { return savedConfig_.get(); }
SoundCue* GWorkerNode::workCue() const { return cue_.get(); }

void GWorkerNode::setLevelScene(GGameLevelScene* scene) {
    GCharacterNode::setLevelScene(scene);
    if (scene) home_ = scene->currentMajorOffice();
}

void GWorkerNode::setSpeed(s32 speed) {
    s32 v = speed;
    if (config_) {
        if (v < config_->minimumVelocity()) v = config_->minimumVelocity();
        if (v > config_->maximumVelocity()) v = config_->maximumVelocity();
    }
    speed_ = v;
}

void GWorkerNode::setWorkerConfig(WorkerConfig* config) {
    if (!config) return;
    config_ = RefHandle<WorkerConfig>::share(config);
    setSpeed(config_->velocity());
}

void GWorkerNode::onStartMoving() {}
void GWorkerNode::onArrived() {}
bool GWorkerNode::isDirectionAvailable(s32, NameId) const { return true; }
bool GWorkerNode::onTimer(u32 elapsedMs) { return GCharacterNode::onTimer(elapsedMs); }
void GWorkerNode::useStagecoachSpeeds() {}
void GWorkerNode::restoreWorkerConfig() {}
void GWorkerNode::goTo(GBuildingNode*, bool) {}
void GWorkerNode::redirect(GBuildingNode*, bool) {}
void GWorkerNode::goHome(bool) {}
void GWorkerNode::walkPath(GBuildingNode*, const array<vector2d>&) {}
void GWorkerNode::leavePlace() {}
void GWorkerNode::enterWorkState() {}
void GWorkerNode::playWorkCue(bool, const stringc&) {}
void GWorkerNode::stopWorkCue() { cue_ = nullptr; }
void GWorkerNode::faceWorkPoint() {}
bool GWorkerNode::onStageEndRequested(CEvent*) { return false; }
void GWorkerNode::forgetPlace(GBuildingNode*) {}
void GWorkerNode::startWalking() {}
bool GWorkerNode::mayLeave() const { return true; }

WorkerSpeedSpreader::~WorkerSpeedSpreader() { releaseAll(); }

void WorkerSpeedSpreader::addWorker(GWorkerNode* worker) {
    if (!worker) return;
    for (GWorkerNode* w : workers_) {
        if (w == worker) return;
    }
    worker->grab();
    workers_.push_back(worker);
}

void WorkerSpeedSpreader::releaseAll() {
    for (GWorkerNode* w : workers_) w->drop();
    workers_.clear();
}

void WorkerSpeedSpreader::update(s32) {}

}  // namespace game
