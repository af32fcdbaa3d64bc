// The place of the level where a building stands: a map object with a
// building configuration and a state (foreign, idle, busy, broken,
// burning), the workers on their way to it and standing at it, its sound,
// its visual states and plates and, for a producing building, a production
// cycle that drops resource piles on the road. The major office and the
// on-road locations derive from it and override many of its operations.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/text_lists.h"
#include "game/level/objects/object_node.h"

namespace kyr {
class BaseProgressBarNode;
class SoundCue;
class TextNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingConfig;
class GGameTask;
class GOnRoadLocationNode;
class GWorkerNode;
struct RandomResourceInfo;
struct WorkerStateTimes;

// Building states.
namespace BuildingState {
enum : s32 { Foreign = -1, Idle = 0, Busy = 1, Broken = 2, Burning = 3 };
}  // namespace BuildingState

// A state to play and how long it lasts.
struct TimedState {
    NameId state;
    s32 durationMs = 0;
};

// The production progress plate of a building: its "ProduceProgressBar"
// node with the amount text and the pie bar.
class ResourcePlate {
public:
    // Drops the old links; binds node's "Amount" text and "ProgressBar"
    // (type 2032) from its template root, resets them and hides the node.
    void bind(ControlNode* node);
    // The text shows the amount, or nothing for 0.
    void setAmount(s32 amount);
    // Draws the resource and amount from the ranges (the last resource with
    // a positive maximum stays).
    void roll(const RandomResourceInfo& info);
    void setEnabled(bool on);
    // The bar's value (0 .. 1).
    void setProgress(f32 value);

    [[nodiscard]] NameId resource() const { return resource_; }
    [[nodiscard]] s32 amount() const { return amount_; }
    [[nodiscard]] ControlNode* node() const { return static_cast<ControlNode*>(node_.get()); }
    [[nodiscard]] TextNode* amountText() const;
    [[nodiscard]] BaseProgressBarNode* bar() const;

private:
    NameId resource_;
    s32 amount_ = 0;
    WeakNodeRef node_;
    BaseNodeRef amountText_;
    BaseNodeRef bar_;
};

// A draw from a range read from content: its ends ordered (a negative end
// counts as 0); equal ends give that value without a draw.
[[nodiscard]] s32 drawRange(const IntRange& range);

// Workers by kind, in the order they came.
using WorkerLists = map<NameId, array<GWorkerNode*>>;

class GBuildingNode : public GObjectNode {
    KYR_NODE_CLASS(GBuildingNode, GObjectNode, GameTypeId::BuildingNode, "GBuildingNode")
    KYR_EVENT_MAP(GBuildingNode, ControlNode)

public:
    static constexpr u32 kTickIntervalMs = 50;
    // A building that rested this long may break or burn.
    static constexpr s32 kInitialIdleTimeMs = 10000;
    static constexpr s32 kInitialSinceWorkerLeftMs = 10000;
    static constexpr s32 kDefaultLastLeftVelocity = 300;
    static constexpr s32 kRewindIntervalMs = 100;
    // Arrival positions closer than this count as one.
    static constexpr f32 kArrivalMergeDistance = 3.0f;
    // Distinct spline points a production cycle may drop at (0, 0.1 ... 1).
    static constexpr s32 kDropPointCount = 11;
    static constexpr s32 kCueFadeOutMs = 300;

    GBuildingNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // ---- Node operations ----
    void collectRenderItems(array<RenderItem>& list) override;
    void setChildrenState(NameId name, StateFallback fallback, s32 depth) override;
    void afterLoad() override {}
    void showHoverPressState() override {}
    void showFocusState() override {}
    void refreshVisualState() override {}
    void applyTemplate() override;
    void showPressState() override;
    void showPressedState() override;
    void showHoverState() override;
    bool onMouseDown(CEventInputMouseLeftDown* event) override;
    bool onMouseUp(CEventInputMouseLeftUp* event) override;
    // The production tick.
    bool onTimer(u32 elapsedMs) override;

    // ---- Configuration, costs and workers ----
    // Null does nothing; otherwise the current record becomes the former one.
    virtual void setConfig(GBuildingConfig* config);
    [[nodiscard]] virtual NameId workerKind() const;
    [[nodiscard]] virtual map<NameId, s32> currentWorkCost() const;
    [[nodiscard]] virtual map<NameId, s32> buildCost(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] virtual s32 buildWorkers(const GBuildingConfig* config = nullptr) const;
    virtual void bindStateIcon();
    virtual void playCue(NameId cue = NameId());
    virtual void stopCue();
    virtual void reset();
    // Chooses the arrival point and whether the office's workers reach it.
    virtual void updateArrivalPoint();
    [[nodiscard]] virtual s32 presentWorkerCount(NameId kind = NameId()) const;
    [[nodiscard]] virtual s32 presentDefaultWorkerCount() const;
    [[nodiscard]] virtual s32 assignedKindCount() const;
    // The same count as presentWorkerCount, in a slot of its own that
    // subclasses may override separately.
    [[nodiscard]] virtual s32 presentKindWorkerCount(NameId kind = NameId()) const;
    [[nodiscard]] virtual s32 assignedWorkerCount(NameId kind = NameId()) const;
    virtual void assignWorker(GWorkerNode* worker);
    virtual void workerArrived(GWorkerNode* worker);
    virtual void workerLeft(GWorkerNode* worker);
    [[nodiscard]] virtual vector2d arrivalPointFor(NameId kind, s32 index);
    virtual void removeResources(const map<NameId, s32>& amounts);
    virtual void removeResource(NameId name, s32 amount);
    [[nodiscard]] virtual stringc workStatePostfix() const;
    virtual void toNodeSpace3(vector3d& point, BaseNode* other);
    virtual void toNodeSpace2(vector2d& point, BaseNode* other);
    virtual void moveMarkers(BaseNode* grid, BaseNode* target);
    virtual void showResourcePlate(NameId resource, s32 amount, bool keep, bool bright);
    virtual void showProducePlate(bool keep, bool bright);
    [[nodiscard]] virtual stringw displayName() const;
    [[nodiscard]] virtual s32 containerCount() const;
    [[nodiscard]] virtual s32 dropCount() const;
    virtual void dropStep();
    virtual void stopPlateTimer() { plateTimer_ = -1; }
    virtual void startPlateTimer();
    virtual bool onAvailabilityChanged(CEvent* event);
    virtual bool onHoverGained(CEvent* event);
    virtual bool onHoverLost(CEvent* event);

    // ---- State ----
    // The node's named states stay reachable beside the building state.
    using ControlNode::setState;
    void setState(s32 state, GGameTask* task = nullptr);
    [[nodiscard]] s32 state() const { return state_; }
    [[nodiscard]] GGameTask* currentTask() const;
    [[nodiscard]] GBuildingConfig* config() const;
    [[nodiscard]] GBuildingConfig* previousConfig() const;
    [[nodiscard]] GBuildingConfig* nextLevelConfig() const;
    [[nodiscard]] bool canUpgrade() const;
    [[nodiscard]] map<NameId, s32> repairCost(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] map<NameId, s32> putOutFireCost(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] map<NameId, s32> captureCost(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] s32 repairWorkers(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] s32 putOutFireWorkers(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] s32 captureWorkers(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] bool isBrokenOrBurning() const { return state_ == BuildingState::Broken || state_ == BuildingState::Burning; }

    // ---- Interaction and plates ----
    [[nodiscard]] NameId hoverStateName() const;
    void playClickCue();
    void playInaccessibleCue();
    void setSelected(bool selected);
    void setClickThrough(bool clickThrough);
    [[nodiscard]] bool isClickThrough() const { return clickThrough_; }
    [[nodiscard]] bool isCraftGnome() const;
    void refreshStateIcon();
    void refreshStarPlate(s32 level = -1, bool bought = false);
    void hideProducePlate(bool atOnce);

    // ---- Production, piles and workers ----
    [[nodiscard]] bool canProduce() const;
    [[nodiscard]] bool isReadyForRandomResource() const;
    void setProduceElapsed(s32 ms);
    void computeDropPositions();
    void spawnCyclePiles(const RandomResourceInfo& info, bool flag);
    GOnRoadLocationNode* createPile(NameId resource, s32 amount);
    void dropPile(s32 index);
    GOnRoadLocationNode* dropPileNow(NameId resource, s32 amount, s32 index);
    bool placeRandomResource(GOnRoadLocationNode* pile, s32 flag, f32 t);
    [[nodiscard]] TimedState jumpRotateState() const;
    void collectFinishedPiles();
    void unassignWorker(GWorkerNode* worker);
    void releaseWorkers(bool dropLoads);
    // Whether the worker's turn to leave for this place has come: the
    // earliest assigned worker still waiting goes first.
    [[nodiscard]] bool isDepartureTurn(const GWorkerNode* worker) const;
    // A worker waiting for this place has left for it.
    void noteDeparture();
    [[nodiscard]] s32 departureCounter() const { return departureCounter_; }
    // A dying worker leaves the place's lists.
    void forgetWorker(GWorkerNode* worker);
    void startWorkVisuals(bool soundFlag);
    void showFightCloud(GWorkerNode* worker);
    [[nodiscard]] s32 workTime(s32 count) const;
    [[nodiscard]] s32 actionTimeAt(s32 index) const;
    [[nodiscard]] s32 actionTimeCount() const;
    [[nodiscard]] s32 animTimeAt(s32 index) const;

    // ---- Fields others read and set ----
    [[nodiscard]] bool isReachable() const { return reachable_; }
    void setReachable(bool reachable) { reachable_ = reachable; }
    [[nodiscard]] bool isTickEnabled() const { return tickEnabled_; }
    void setTickEnabled(bool enabled) { tickEnabled_ = enabled; }
    [[nodiscard]] s32 idleTime() const { return idleTime_; }
    void setIdleTime(s32 ms) { idleTime_ = ms; }
    [[nodiscard]] s32 produceElapsed() const { return produceElapsed_; }
    [[nodiscard]] s32 produceTime() const { return produceTime_; }
    [[nodiscard]] s32 plateTimer() const { return plateTimer_; }
    [[nodiscard]] s32 sinceWorkerLeft() const { return sinceWorkerLeft_; }
    [[nodiscard]] s32 lastLeftVelocity() const { return lastLeftVelocity_; }
    [[nodiscard]] NameId lastLeftWorkerKind() const { return lastLeftWorkerKind_; }
    [[nodiscard]] s32 arrivalCounter() const { return arrivalCounter_; }
    void setArrivalCounter(s32 counter) { arrivalCounter_ = counter; }
    [[nodiscard]] s32 reservedArrivals() const { return reservedArrivals_; }
    // How many workers the office sent for the order running now.
    [[nodiscard]] s32 expectedWorkers() const { return expectedWorkers_; }
    void setExpectedWorkers(s32 count) { expectedWorkers_ = count; }
    [[nodiscard]] const vector2d& arrivalPoint() const { return arrivalPoint_; }
    [[nodiscard]] const vector2d& lookPoint() const { return lookPoint_; }
    [[nodiscard]] const array<vector2d>& arrivalPositions() const { return arrivalPositions_; }
    [[nodiscard]] const vector3d& resourceAppearPoint() const { return resourceAppearPoint_; }
    [[nodiscard]] const vector3d& resourceWorkerPoint() const { return resourceWorkerPoint_; }
    [[nodiscard]] const WorkerLists& presentWorkers() const { return presentWorkers_; }
    [[nodiscard]] const WorkerLists& assignedWorkers() const { return assignedWorkers_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& piles() const { return piles_; }
    [[nodiscard]] const array<GOnRoadLocationNode*>& cyclePiles() const { return cyclePiles_; }
    [[nodiscard]] const array<vector3d>& dropPositions() const { return dropPositions_; }
    [[nodiscard]] ResourcePlate& resourcePlate() { return resourcePlate_; }
    [[nodiscard]] BaseNode* producePlate() const { return producePlate_.get(); }
    [[nodiscard]] BaseNode* starPlate() const { return starPlate_.get(); }
    [[nodiscard]] BaseNode* stateIcon() const { return stateIcon_.get(); }
    [[nodiscard]] BaseNode* spawnSpline() const { return spawnSpline_.get(); }
    [[nodiscard]] BaseNode* fightCloud() const { return fightCloud_.get(); }
    // The marker node that points the player at the place (a child of its
    // own the level finds when it binds its places); null without one.
    [[nodiscard]] BaseNode* markerNode() const { return markerNode_.get(); }
    void setMarkerNode(BaseNode* marker) { markerNode_ = marker; }
    [[nodiscard]] bool isRewinding() const { return rewinding_; }
    [[nodiscard]] bool isProduceShown() const { return produceShown_; }
    [[nodiscard]] NameId producedResource() const { return producedResource_; }
    [[nodiscard]] SoundCue* cue() const;

protected:
    ~GBuildingNode() override;

    void copyOwnFields(const GBuildingNode& source);

    // The state visuals of a producing building ("Foreign", "Repaired",
    // "Broken", "Fire").
    void showStateVisuals();
    // The worker-state times of the building's worker kind and postfix.
    [[nodiscard]] const WorkerStateTimes* stateTimes() const;
    // Posts a game event to the level scene (offered, then routed up).
    bool postToLevel(CEvent* event);
    [[nodiscard]] vector3d templateRootSize() const;
    // The flight and states of a pile leaving the building's centre for
    // the road.
    void launchPile(GOnRoadLocationNode* pile);
    // A pile of the resource's pile configuration under the level's
    // "OnRoadLocations", holding amount; null without a configuration.
    GOnRoadLocationNode* makePile(NameId resource, s32 amount);
    [[nodiscard]] bool isOfficeKind() const;
    void positionPile(GOnRoadLocationNode* pile, s32 index);
    // A pile put where it lies: told of the scene manager it is under, its
    // world transform brought up to date, and its arrival positions mapped
    // into the level's world, where its collectors walk.
    void settleInWorld(GOnRoadLocationNode* pile);

    RefHandle<GGameTask> currentTask_;
    RefHandle<SoundCue> cue_;
    BaseNodeRef stateIcon_;
    NameId stateIconState_;
    NameId starPlateState_;
    WorkerLists presentWorkers_;
    WorkerLists assignedWorkers_;
    bool clickThrough_ = false;
    BaseNodeRef fightCloud_;
    BaseNodeRef markerNode_;
    bool produceShown_ = false;
    s32 idleTime_ = kInitialIdleTimeMs;
    s32 produceElapsed_ = 0;
    s32 produceTime_ = 0;
    array<GOnRoadLocationNode*> piles_;
    s32 state_ = BuildingState::Foreign;
    RefHandle<GBuildingConfig> config_;
    RefHandle<GBuildingConfig> previousConfig_;
    BaseNodeRef starPlate_;
    BaseNodeRef producePlate_;
    vector2d arrivalPoint_;
    vector2d lookPoint_;
    array<vector2d> arrivalPositions_;
    // The markers as the template places them, in the node's own space.
    array<vector2d> templateArrivalPositions_;
    vector2d templateLookPoint_;
    vector3d templateAppearPoint_;
    vector3d resourceAppearPoint_;
    vector3d resourceWorkerPoint_;
    s32 sinceWorkerLeft_ = kInitialSinceWorkerLeftMs;
    s32 lastLeftVelocity_ = kDefaultLastLeftVelocity;
    NameId lastLeftWorkerKind_;
    bool tickEnabled_ = true;
    bool reachable_ = false;
    s32 plateTimer_ = -1;
    ResourcePlate resourcePlate_;
    s32 arrivalCounter_ = -1;
    s32 reservedArrivals_ = 0;
    s32 expectedWorkers_ = 0;
    s32 nextDepartureTurn_ = 0;
    s32 departureCounter_ = 0;
    BaseNodeRef spawnSpline_;
    array<vector3d> dropPositions_;
    s32 rewindElapsed_ = 0;
    s32 rewindInterval_ = kRewindIntervalMs;
    NameId producedResource_;
    s32 dropStepIndex_ = 0;
    bool rewinding_ = false;
    s32 dropsDone_ = 0;
    array<GOnRoadLocationNode*> cyclePiles_;
    bool halfTimePending_ = true;
};

}  // namespace game
