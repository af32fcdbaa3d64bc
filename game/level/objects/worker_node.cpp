// Workers: their errands to places and home, the turn and spacing they wait
// for before they leave, the rest at a place, the work state and its sound,
// the stagecoach's speeds; and the walking-speed spreader of an office.
#include "game/level/objects/worker_node.h"

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/objects_configuration.h"
#include "game/level/game_level_scene.h"
#include "game/level/level_globals.h"
#include "game/level/objects/major_office_node.h"

namespace game {

namespace {

// Gives null for an empty reference and for a node that is not a building, so callers need only
// the null check.
GBuildingNode* placeOf(const BaseNodeRef& ref) {
    BaseNode* node = ref.get();
    return node && node->isKindOf(GameTypeId::BuildingNode) ? static_cast<GBuildingNode*>(node) : nullptr;
}

constexpr s32 kDirections = 8;

}  // namespace

const NameId* GWorkerNode::workStates() {
    static const NameId states[kDirections] = {NameId("WorkRight"),   NameId("WorkRightUp"),  NameId("WorkUp"),
                                               NameId("WorkLeftUp"),  NameId("WorkLeft"),     NameId("WorkLeftDown"),
                                               NameId("WorkDown"),    NameId("WorkRightDown")};
    return states;
}

GWorkerNode::GWorkerNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GCharacterNode(key, parent, sceneManager), config_(makeRef<WorkerConfig>()) {
    // Needs config_, which the initializer list has just made, because setSpeed holds the value
    // within its limits.
    setSpeed(config_->velocity());
}

GWorkerNode::~GWorkerNode() {
    // The places it was going to, standing at or coming from forget it.
    for (GBuildingNode* place : {target(), previousPlace(), home()}) {
        if (place) place->crew().forget(this);
    }
    config_ = nullptr;
    savedConfig_ = nullptr;
    cue_ = nullptr;
}

void GWorkerNode::copyOwnFields(const GWorkerNode& source) {
    previousPlace_ = source.previousPlace_.get();
    target_ = source.target_.get();
    kind_ = source.kind_;
    state_ = source.state_;
    // The config is shared with the source, not copied. This also sets the speed to the config's
    // velocity, so a speed the source got from the spreader is not taken over.
    setWorkerConfig(source.config_.get());
}

const EventMap& GWorkerNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        ControlNode::getEventMap(), {{GameEventId::StageEndRequested, &eventHandler<&GWorkerNode::onStageEndRequested>}});
    return eventMap;
}

GBuildingNode* GWorkerNode::home() const { return placeOf(home_); }
void GWorkerNode::setHome(GBuildingNode* home) { home_ = home; }
GBuildingNode* GWorkerNode::previousPlace() const { return placeOf(previousPlace_); }
GBuildingNode* GWorkerNode::target() const { return placeOf(target_); }
void GWorkerNode::setTarget(GBuildingNode* place) { target_ = place; }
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
        // The upper limit is applied last and wins if the two should cross. With limits of 40 and
        // 100 a speed of 20 becomes 40 and one of 150 becomes 100.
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

// Swaps in a fresh record instead of changing config_, which other workers may share. Only the
// name and template id are carried over. Each call overwrites savedConfig_, so restoreWorkerConfig
// has to run before this is called again, or the original record is lost.
void GWorkerNode::useStagecoachSpeeds() {
    savedConfig_ = config_;
    RefHandle<WorkerConfig> coach = makeRef<WorkerConfig>();
    if (config_) {
        coach->setName(config_->name());
        coach->setTemplateId(config_->templateId());
    }
    const GGlobalConfig& globals = levelGlobals();
    coach->setVelocities(globals.dilizhansVelocity, globals.dilizhansMinimumVelocity, globals.dilizhansMaximumVelocity);
    setWorkerConfig(coach.get());
}

void GWorkerNode::restoreWorkerConfig() {
    if (!savedConfig_) return;
    RefHandle<WorkerConfig> saved = savedConfig_;
    savedConfig_ = nullptr;
    setWorkerConfig(saved.get());
}

// Only an explicit false in the config rules a direction out. An empty animation, an animation
// without an entry and an index outside the list all count as available.
bool GWorkerNode::isDirectionAvailable(s32 index, NameId animation) const {
    if (animation.empty() || !config_) return true;
    auto entry = config_->availableDirections().find(animation);
    if (entry.atEnd()) return true;
    if (index < 0 || static_cast<u32>(index) >= entry->value.size()) return true;
    return entry->value[static_cast<u32>(index)];
}

// ---- Errands ----

void GWorkerNode::goTo(GBuildingNode* place, bool fromOwnPosition) {
    if (!place) return;
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    busy_ = true;
    // Each new errand brings the rest back; onStageEndRequested is what turns it off.
    restBeforeHome_ = true;
    path_.clear();
    GBuildingNode* old = target();
    if (old) old->crew().unassign(this);
    if (config_) setSpeed(config_->velocity());
    fromOwnPosition_ = fromOwnPosition;
    // Without a previous place mayLeave skips the spacing check, and the walk starts at the
    // worker's own position.
    previousPlace_ = fromOwnPosition ? nullptr : old;
    target_ = place;
    // Nothing moves yet: onTimer starts the walk once mayLeave agrees. The place must be in
    // target_ before that, and the old one has to be unassigned while target() still returns it.
    state_ = WorkerState::Waiting;
    place->crew().assign(this);
}

void GWorkerNode::redirect(GBuildingNode* place, bool fromOwnPosition) {
    if (!place) return;
    busy_ = true;
    if (state_ == WorkerState::Resting) state_ = WorkerState::Waiting;
    if (state_ != WorkerState::Waiting) {
        goTo(place, fromOwnPosition);
        return;
    }
    // A waiting worker has not left yet, so previousPlace_ stays as it is. If it stands at A,
    // waits to go to B and is sent to C, it still leaves from A; goTo would have recorded B, which
    // it never reached.
    if (GBuildingNode* old = target()) old->crew().unassign(this);
    if (config_) setSpeed(config_->velocity());
    fromOwnPosition_ = fromOwnPosition;
    target_ = place;
    place->crew().assign(this);
}

void GWorkerNode::goHome(bool fromOwnPosition) {
    goTo(home(), fromOwnPosition);
    // goTo marks the worker busy, so the flag is cleared after it: one on its way home is free for
    // a new errand. The timer call that follows lets it leave at once if it may.
    busy_ = false;
    (void)onTimer(1);
}

void GWorkerNode::walkPath(GBuildingNode* place, const array<vector2d>& points) {
    if (!place || points.empty()) return;
    busy_ = true;
    restBeforeHome_ = true;
    path_.clear();
    GBuildingNode* old = target();
    if (old) old->crew().unassign(this);
    if (config_) setSpeed(config_->velocity());
    previousPlace_ = old;
    fromOwnPosition_ = false;
    target_ = place;
    // Goes straight to Walking, so neither the departure turn nor the spacing is waited for.
    state_ = WorkerState::Walking;
    place->crew().assign(this);
    useMoveAnimations();
    setVisible(true);
    (void)setPath(points, true);
    (void)onTimer(0);
}

void GWorkerNode::leavePlace() {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    busy_ = false;
    // After a stage end was requested there is no rest, and the worker queues for the way home
    // like any other errand.
    if (!restBeforeHome_) {
        goTo(home(), false);
        busy_ = false;
        (void)onTimer(1);
        return;
    }
    path_.clear();
    GBuildingNode* old = target();
    if (old) old->crew().unassign(this);
    if (config_) setSpeed(config_->velocity());
    fromOwnPosition_ = true;
    // Unlike goTo, this keeps the old place although the walk starts at the worker's own position,
    // so onStartMoving can still tell that place the worker has left.
    previousPlace_ = old;
    target_ = home();
    if (GBuildingNode* office = home()) office->crew().assign(this);
    state_ = WorkerState::Resting;
    setVisible(true);
    setChildrenState(names::level::Stand(), nullptr, 1);
    // With a rest time of 0 the timer call below brings it to -1, and the worker sets off within
    // this same call.
    restTime_ = levelScene_ && levelScene_->clock().isStageEnded() ? 0 : levelGlobals().workerRestTime;
    (void)onTimer(1);
}

bool GWorkerNode::onStageEndRequested(CEvent*) {
    // Cuts a running rest short without asking for a departure turn. Workers that are not resting
    // are only marked, and skip the rest when they leave their place.
    if (state_ == WorkerState::Resting) {
        state_ = target() && target() == home() ? WorkerState::WalkingHome : WorkerState::Walking;
        startWalking();
    }
    restBeforeHome_ = false;
    return false;
}

// ---- Walking ----

bool GWorkerNode::mayLeave() const {
    GBuildingNode* place = target();
    if (!place || !place->crew().isDepartureTurn(this)) return false;
    GBuildingNode* from = previousPlace();
    if (!from) return true;
    // Computed wide: velocity times hours of play fits no 32-bit integer.
    const s64 walked = (static_cast<s64>(from->crew().lastLeftVelocity()) * from->crew().sinceWorkerLeft()) >> 10;
    // The product is divided by 1024, so a velocity of 100 and 2048 since the last worker left
    // give 200. That must exceed kSpacingWidths times the worker's width; being equal is not
    // enough.
    return static_cast<f64>(walked) > static_cast<f64>(kSpacingWidths) * static_cast<f64>(bounds_.X);
}

void GWorkerNode::startWalking() {
    GBuildingNode* place = target();
    if (!place) {
        onArrived();
        return;
    }
    setVisible(true);
    if (fromOwnPosition_) {
        (void)moveTo(vector2d(position_.X, position_.Y), place->arrivalPointFor(kind_, arrivalIndex_), false);
    } else if (GBuildingNode* from = previousPlace()) {
        (void)moveTo(from->arrivalPointFor(kind_, -1), place->arrivalPointFor(kind_, arrivalIndex_), false);
    } else {
        // With no starting point there is nothing to walk, so the worker counts as arrived at
        // once.
        onArrived();
    }
}

bool GWorkerNode::onTimer(u32 elapsedMs) {
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    (void)GCharacterNode::onTimer(elapsedMs);
    if (state_ == WorkerState::Waiting) {
        if (mayLeave()) {
            GBuildingNode* place = target();
            place->crew().noteDeparture();
            // Set before startWalking, which may call onArrived directly, and onArrived chooses
            // the next state from this one. place can't be null here, since mayLeave is false
            // without a target.
            state_ = place == home() ? WorkerState::WalkingHome : WorkerState::Walking;
            startWalking();
        }
    } else if (state_ == WorkerState::Resting) {
        restTime_ -= static_cast<s32>(elapsedMs);
        if (restTime_ <= 0) {
            state_ = target() && target() == home() ? WorkerState::WalkingHome : WorkerState::Walking;
            startWalking();
        }
    }
    return true;
}

void GWorkerNode::onStartMoving() {
    if (GBuildingNode* from = previousPlace()) from->workerLeft(this);
}

void GWorkerNode::onArrived() {
    if (state_ == WorkerState::Waiting || state_ == WorkerState::WalkingHome) {
        state_ = WorkerState::Standing;
    } else if (state_ == WorkerState::Walking) {
        // Chosen before the place hears of the arrival below, so that workState_ is ready if the
        // place starts the work right away.
        if (target()) faceWorkPoint();
        state_ = WorkerState::Arrived;
    }
    if (GBuildingNode* place = target()) place->workerArrived(this);
    fromOwnPosition_ = false;
}

// ---- Work ----

void GWorkerNode::faceWorkPoint() {
    GBuildingNode* place = target();
    if (!place) return;
    const vector2d from = place->arrivalPointFor(kind_, arrivalIndex_);
    const vector2d dir = place->markers().lookPoint() - from;
    const stringc postfix = place->workStatePostfix();
    const s32 index = DirectionFromAngle(dir, postfix.empty() ? NameId() : NameId(postfix));
    // An index outside the table leaves the last work state in place.
    if (index >= 0 && index < kDirections) workState_ = workStates()[index];
}

void GWorkerNode::enterWorkState() {
    GBuildingNode* place = target();
    if (!place) return;
    stringc name = workState_.empty() ? stringc() : workState_.str();
    name.append(place->workStatePostfix());
    if (!name.empty()) setChildrenState(NameId(name), nullptr, 1);
}

void GWorkerNode::playWorkCue(bool respectTutorialList, const stringc& animation) {
    const NameId name = animation.empty() ? NameId() : NameId(animation);
    if (respectTutorialList && !name.empty()) {
        for (NameId quiet : levelGlobals().noSoundWithTutorial) {
            if (quiet == name) return;
        }
    }
    // A held cue is a loop that was not stopped yet, so a second one is not started over it.
    if (!config_ || cue_) return;
    auto entry = config_->soundCues().find(name);
    if (entry.atEnd() || entry->value.empty()) return;
    EngineDevice* device = levelDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    if (!sounds) return;
    SoundCue* cue = sounds->playCue(entry->value, false, 0);
    // Only looping cues are kept. A one-shot sound ends by itself, does not block the next one and
    // is not touched by stopWorkCue.
    if (cue && cue->getLoop()) cue_ = RefHandle<SoundCue>::share(cue);
}

void GWorkerNode::stopWorkCue() {
    if (!cue_) return;
    RefHandle<SoundCue> cue = cue_;
    cue_ = nullptr;
    (void)cue->stop(kCueFadeOutMs);
}

// ---- The walking-speed spreader ----

WorkerSpeedSpreader::~WorkerSpeedSpreader() { releaseAll(); }

void WorkerSpeedSpreader::addWorker(GWorkerNode* worker) {
    if (!worker) return;
    for (GWorkerNode* w : workers_) {
        if (w == worker) return;
    }
    // Pairs with the drop in releaseAll. The check above keeps each worker in the list once, so
    // there is one grab and one drop for it.
    worker->grab();
    workers_.push_back(worker);
}

void WorkerSpeedSpreader::releaseAll() {
    // Works on a copy so that the members are already empty when a drop destroys a worker.
    array<GWorkerNode*> workers = workers_;
    workers_.clear();
    candidates_.clear();
    group_.clear();
    for (GWorkerNode* w : workers) w->drop();
}

namespace {

// A group member with the number of path points it still has ahead.
struct Ahead {
    s32 points = 0;
    GWorkerNode* worker = nullptr;
    // Sorts the worker with the fewest points ahead, the one nearest its goal, to the front.
    bool operator<(const Ahead& other) const { return points < other.points; }
};

}  // namespace

// Gathers a chain of overlapping workers that walk in the same direction. If A overlaps B and B
// overlaps C, all three end up in one group even when A and C do not touch. Each find leaves
// candidates_ before the recursion, so it ends.
void WorkerSpeedSpreader::collectGroup(GWorkerNode* member) {
    const rect box = member->boundsRect();
    for (u32 j = 0; j < candidates_.size();) {
        GWorkerNode* other = candidates_[j];
        if (other->currentDirection() == member->currentDirection() && box.intersects(other->boundsRect())) {
            candidates_[j] = candidates_[candidates_.size() - 1];
            candidates_.erase(candidates_.size() - 1);
            group_.push_back(other);
            collectGroup(other);
            // The recursive call may have removed and reordered candidates, so the scan starts
            // over.
            j = 0;
        } else {
            ++j;
        }
    }
}

void WorkerSpeedSpreader::update(s32 elapsedMs) {
    // The call that takes the countdown below 0 still returns; the work is done on the one after
    // it.
    if (countdown_ >= 0) {
        countdown_ -= elapsedMs;
        return;
    }
    countdown_ = interval_;
    if (workers_.size() <= 1) return;
    candidates_.clear();
    for (GWorkerNode* worker : workers_) {
        const s32 state = worker->workerState();
        if (state != WorkerState::Walking && state != WorkerState::WalkingHome) continue;
        // Undoes the last spreading, so a worker that is no longer in a group goes back to its
        // normal speed.
        if (WorkerConfig* record = worker->workerConfig()) worker->setSpeed(record->velocity());
        candidates_.push_back(worker);
    }
    if (candidates_.size() <= 1) return;
    // One worker's limits serve for all groups; setSpeed then holds each worker within its own
    // config.
    WorkerConfig* limits = candidates_[candidates_.size() - 1]->workerConfig();
    const s32 minimum = limits ? limits->minimumVelocity() : 0;
    const s32 maximum = limits ? limits->maximumVelocity() : 0;
    while (candidates_.size() > 1) {
        group_.clear();
        GWorkerNode* seed = candidates_[candidates_.size() - 1];
        candidates_.erase(candidates_.size() - 1);
        group_.push_back(seed);
        collectGroup(seed);
        if (group_.size() < 2) continue;
        array<Ahead> ordered;
        for (GWorkerNode* worker : group_) ordered.push_back(Ahead{static_cast<s32>(worker->path().size()), worker});
        ordered.sort();
        // The group has at least two members here, so the divisor is never 0. With limits of 40
        // and 100 and four workers the step is 60/3 = 20, and the speeds are 100, 80, 60 and 40.
        // The front worker gets the highest, which pulls the group apart.
        const s32 step = (maximum - minimum) / static_cast<s32>(ordered.size() - 1);
        s32 speed = maximum;
        for (const Ahead& entry : ordered) {
            entry.worker->setSpeed(speed);
            speed -= step;
        }
    }
}

}  // namespace game
