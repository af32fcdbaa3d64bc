// The place of the level where a building stands: a map object with a
// building configuration and a state (foreign, idle, busy, broken,
// burning), its costs and sound. Its parts hold the rest: what it produces
// (BuildingProduction), the workers on their way to it and at it
// (BuildingCrew), where they stand (BuildingMarkers) and what it shows over
// itself (BuildingLook). The major office and the on-road locations derive
// from it and override many of its operations.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/text_lists.h"
#include "game/level/objects/building_crew.h"
#include "game/level/objects/building_look.h"
#include "game/level/objects/building_markers.h"
#include "game/level/objects/building_production.h"
#include "game/level/objects/object_node.h"

namespace kyr {
class SoundCue;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingConfig;
class GGameTask;
class GOnRoadLocationNode;
class GWorkerNode;

// Building states.
namespace BuildingState {
enum : s32 { Foreign = -1, Idle = 0, Busy = 1, Broken = 2, Burning = 3 };
}  // namespace BuildingState

class GBuildingNode : public GObjectNode {
    KYR_NODE_CLASS(GBuildingNode, GObjectNode, GameTypeId::BuildingNode, "GBuildingNode")
    KYR_EVENT_MAP(GBuildingNode, ControlNode)

public:
    static constexpr u32 kTickIntervalMs = 50;
    // A building that rested this long may break or burn.
    static constexpr s32 kInitialIdleTimeMs = 10000;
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
    // The parts copy templates of the collection.
    using ControlNode::templateCollection;

    // ---- The parts ----
    [[nodiscard]] BuildingProduction& production() { return production_; }
    [[nodiscard]] BuildingCrew& crew() { return crew_; }
    [[nodiscard]] BuildingMarkers& markers() { return markers_; }
    [[nodiscard]] BuildingLook& look() { return look_; }

    // ---- Configuration, costs and workers ----
    // Null does nothing; otherwise the current record becomes the former one.
    virtual void setConfig(GBuildingConfig* config);
    [[nodiscard]] virtual NameId workerKind() const;
    [[nodiscard]] virtual map<NameId, s32> currentWorkCost() const;
    [[nodiscard]] virtual map<NameId, s32> buildCost(const GBuildingConfig* config = nullptr) const;
    [[nodiscard]] virtual s32 buildWorkers(const GBuildingConfig* config = nullptr) const;
    virtual void playCue(NameId cue = NameId());
    virtual void stopCue();
    virtual void reset();
    // Chooses the arrival point and whether the office's workers reach it.
    virtual void updateArrivalPoint();
    [[nodiscard]] virtual s32 presentWorkerCount(NameId kind = NameId()) const;
    virtual void workerArrived(GWorkerNode* worker);
    virtual void workerLeft(GWorkerNode* worker);
    [[nodiscard]] virtual vector2d arrivalPointFor(NameId kind, s32 index);
    virtual void removeResources(const map<NameId, s32>& amounts);
    virtual void removeResource(NameId name, s32 amount);
    [[nodiscard]] virtual stringc workStatePostfix() const;
    virtual void moveMarkers(BaseNode* grid, BaseNode* target);
    virtual void showResourcePlate(NameId resource, s32 amount, bool keep, bool bright);
    virtual void showProducePlate(bool keep, bool bright);
    [[nodiscard]] virtual stringw displayName() const;
    // A count below 1 (which the drop steps would divide by) counts as 1.
    [[nodiscard]] virtual s32 containerCount() const;
    [[nodiscard]] virtual s32 dropCount() const;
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

    // ---- Interaction ----
    void playClickCue();
    void playInaccessibleCue();
    void setSelected(bool selected);
    void setClickThrough(bool clickThrough);
    [[nodiscard]] bool isClickThrough() const { return clickThrough_; }
    [[nodiscard]] bool isCraftGnome() const;

    // ---- Workers at work ----
    void releaseWorkers(bool dropLoads) { crew_.release(dropLoads); }
    void startWorkVisuals(bool soundFlag) { crew_.startWorkVisuals(soundFlag); }
    // The times of the worker-action table of the building's worker kind
    // and work postfix.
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

protected:
    ~GBuildingNode() override;

    void copyOwnFields(const GBuildingNode& source);

    RefHandle<GGameTask> currentTask_;
    RefHandle<SoundCue> cue_;
    bool clickThrough_ = false;
    s32 idleTime_ = kInitialIdleTimeMs;
    s32 state_ = BuildingState::Foreign;
    RefHandle<GBuildingConfig> config_;
    RefHandle<GBuildingConfig> previousConfig_;
    bool tickEnabled_ = true;
    bool reachable_ = false;
    BuildingProduction production_{*this};
    BuildingCrew crew_{*this};
    BuildingMarkers markers_{*this};
    BuildingLook look_{*this};
};

}  // namespace game
