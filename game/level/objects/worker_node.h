// A walking character that belongs to a major office and is sent by it to
// places: it waits its turn to leave, walks to the place's arrival point for
// its kind, faces the place's look point, shows the work animation with its
// sound, and walks home after a short rest. Its speed and the directions it
// can face come from its worker record.
#pragma once

#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"
#include "game/level/objects/character_node.h"

namespace kyr {
class SoundCue;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class WorkerConfig;

// What a worker is doing.
namespace WorkerState {
enum : s32 {
    Standing = 0,   // no errand
    Waiting = 1,    // has a target, waits for its turn to leave
    Walking = 2,    // to a place other than home
    WalkingHome = 3,
    Arrived = 4,    // at the place
    Resting = 5,    // before it walks on to its target
};
}  // namespace WorkerState

class GWorkerNode : public GCharacterNode {
    KYR_NODE_CLASS(GWorkerNode, GCharacterNode, GameTypeId::WorkerNode, "GWorkerNode")
    KYR_EVENT_MAP(GWorkerNode, ControlNode)

public:
    static constexpr s32 kInitialRestTimeMs = 3000;
    static constexpr s32 kCueFadeOutMs = 1000;
    // A worker leaves when the last one to leave its place has walked more
    // than this many of its own widths.
    static constexpr f32 kSpacingWidths = 1.5f;

    GWorkerNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void setLevelScene(GGameLevelScene* scene) override;
    // Clamped to the record's minimum and maximum velocity.
    void setSpeed(s32 speed) override;
    void onStartMoving() override;
    void onArrived() override;
    [[nodiscard]] bool isDirectionAvailable(s32 index, NameId animation) const override;
    bool onTimer(u32 elapsedMs) override;

    // Null changes nothing.
    void setWorkerConfig(WorkerConfig* config);
    [[nodiscard]] WorkerConfig* workerConfig() const;
    [[nodiscard]] WorkerConfig* savedWorkerConfig() const;
    // Walks with the global stagecoach speeds until restoreWorkerConfig.
    void useStagecoachSpeeds();
    void restoreWorkerConfig();

    void goTo(GBuildingNode* place, bool fromOwnPosition);
    void redirect(GBuildingNode* place, bool fromOwnPosition);
    void goHome(bool fromOwnPosition);
    void walkPath(GBuildingNode* place, const array<vector2d>& points);
    void leavePlace();
    void enterWorkState();
    void playWorkCue(bool respectTutorialList, const stringc& animation);
    void stopWorkCue();
    void faceWorkPoint();
    virtual bool onStageEndRequested(CEvent* event);

    // ---- Fields ----
    [[nodiscard]] NameId kind() const { return kind_; }
    void setKind(NameId kind) { kind_ = kind; }
    [[nodiscard]] s32 workerState() const { return state_; }
    void setWorkerState(s32 state) { state_ = state; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    [[nodiscard]] bool restsBeforeHome() const { return restBeforeHome_; }
    [[nodiscard]] GBuildingNode* home() const;
    void setHome(GBuildingNode* home);
    [[nodiscard]] GBuildingNode* previousPlace() const;
    [[nodiscard]] GBuildingNode* target() const;
    // The place the worker stands at without having walked there (a worker
    // made at home): its next errand starts from that place's point.
    void setTarget(GBuildingNode* place);
    [[nodiscard]] bool walksFromOwnPosition() const { return fromOwnPosition_; }
    [[nodiscard]] bool isEmptyHanded() const { return emptyHanded_; }
    void setEmptyHanded(bool empty) { emptyHanded_ = empty; }
    [[nodiscard]] s32 restTime() const { return restTime_; }
    [[nodiscard]] s32 arrivalIndex() const { return arrivalIndex_; }
    void setArrivalIndex(s32 index) { arrivalIndex_ = index; }
    // The order in which this worker was assigned to its target (from 0).
    [[nodiscard]] s32 departureTurn() const { return departureTurn_; }
    void setDepartureTurn(s32 turn) { departureTurn_ = turn; }
    [[nodiscard]] NameId workState() const { return workState_; }
    [[nodiscard]] SoundCue* workCue() const;

    // The work states in direction order ("WorkRight" ... "WorkRightDown").
    [[nodiscard]] static const NameId* workStates();

protected:
    ~GWorkerNode() override;

    void copyOwnFields(const GWorkerNode& source);
    void startWalking();
    [[nodiscard]] bool mayLeave() const;

    RefHandle<WorkerConfig> config_;
    RefHandle<WorkerConfig> savedConfig_;
    NameId kind_;
    s32 state_ = WorkerState::Standing;
    bool restBeforeHome_ = true;
    bool busy_ = false;
    // Places may go before their workers: held weakly.
    BaseNodeRef home_;
    BaseNodeRef previousPlace_;
    BaseNodeRef target_;
    bool fromOwnPosition_ = false;
    bool emptyHanded_ = true;
    s32 restTime_ = kInitialRestTimeMs;
    s32 arrivalIndex_ = -1;
    s32 departureTurn_ = -1;
    NameId workState_;
    RefHandle<SoundCue> cue_;
};

// Gives the overlapping walkers of one office, going the same way, staggered
// speeds, so that they spread out along the road.
class WorkerSpeedSpreader : public virtual RefCounted {
public:
    static constexpr s32 kIntervalMs = 200;

    WorkerSpeedSpreader() = default;

    // Once per worker, with a reference; null is ignored.
    void addWorker(GWorkerNode* worker);
    void releaseAll();
    void update(s32 elapsedMs);
    [[nodiscard]] const array<GWorkerNode*>& workers() const { return workers_; }

protected:
    ~WorkerSpeedSpreader() override;

private:
    // Adds to the group every candidate walking the member's way that
    // overlaps it, and theirs in turn.
    void collectGroup(GWorkerNode* member);

    array<GWorkerNode*> workers_;
    s32 interval_ = kIntervalMs;
    s32 countdown_ = 0;
    array<GWorkerNode*> candidates_;
    array<GWorkerNode*> group_;
};

}  // namespace game
