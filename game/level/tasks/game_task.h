// A piece of work on one place: created when an order starts, held by the
// place as its current task while the place is busy, run on a 30 ms timer of
// the level until it completes. GGameTask knows the level, the place and the
// configuration it works towards and drives a progress bar over the place;
// GGameTaskServe is the base of the work that needs workers at the place
// (building, upgrading, repairing, putting out a fire): it waits for them and
// runs the work through seven animation phases paced by the place's
// production steps, its time scaled by the level's "BuildTimeM".
#pragma once

#include "engine/core/array.h"
#include "engine/core/event.h"
#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_ids.h"

namespace kyr {
class BaseProgressBarNode;
}

namespace game {

using namespace ::kyr;

class GBuildingConfig;
class GBuildingNode;
class GGameLevelScene;

class GGameTask : public EventReceiver, public TimerClient {
public:
    static constexpr u32 kTickIntervalMs = 30;

    // Joins the level's timer manager and attaches the bar over the place.
    GGameTask(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config = nullptr);

    // Tasks take part in no event handling.
    bool handleEvent(CEvent*) override { return false; }
    bool routeToParent(u32, CEvent*) override { return false; }
    bool routeToChildren(u32, CEvent*) override { return false; }

    // The part of the work done; 1 when the work has no length.
    [[nodiscard]] virtual f32 progress() const = 0;
    // The configuration's worker number for the task's action.
    [[nodiscard]] virtual s32 actionWorkers() const = 0;
    [[nodiscard]] virtual stringw className() const;
    // A textual state of the task, for the developer overlays.
    [[nodiscard]] virtual stringw progressText() const { return stringw(); }

    // The base's step does nothing and leaves the timer.
    bool onTimer(u32 elapsedMs) override;

    // The bar over the place: the place's own "ProgressBarOverBuilding"
    // child, else a copy of the level's template of that name; hidden, range
    // 0 to 1, value 0.
    void attachProgressBar();
    // A bar of the place's own is only hidden; a copy leaves the place.
    void detachProgressBar();

    // The workers were dispatched: false when the order was refused, and the
    // task then does nothing (the creator drops it without handing it to
    // the place).
    [[nodiscard]] bool isDispatched() const { return dispatched_; }

    [[nodiscard]] GGameLevelScene* level() const;
    [[nodiscard]] GBuildingNode* place() const;
    [[nodiscard]] GBuildingConfig* config() const;
    [[nodiscard]] BaseProgressBarNode* progressBar() const;
    [[nodiscard]] bool isBarFromTemplate() const { return barFromTemplate_; }

protected:
    ~GGameTask() override;

    // The order could not be carried out: the bar goes, the timer stops.
    void refuse();
    // Shows the bar (when there is one) at the given value.
    void showBar(f32 value);

    // The place and the level may go before the task (the timer manager
    // holds it too): both are held weakly.
    TypedNodeRef<GGameLevelScene, GameTypeId::GameLevelScene> level_;
    TypedNodeRef<GBuildingNode, GameTypeId::BuildingNode> place_;
    RefHandle<GBuildingConfig> config_;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> progressBar_;
    bool barFromTemplate_ = false;
    bool dispatched_ = true;
};

// The task that waits for its workers and works in phases.
class GGameTaskServe : public GGameTask {
public:
    // The phases run -1 (before the first), 0 .. 6.
    static constexpr s32 kPhaseCount = 7;
    // The work completes this long (scaled) after its work time.
    static constexpr s32 kCompletionMarginMs = 500;

    // The states of the work.
    enum : s32 { Waiting = 1, Starting = 2, Working = 3, Done = 4 };

    GGameTaskServe(GGameLevelScene* level, GBuildingNode* place, GBuildingConfig* config);

    // elapsed / workTime, 1 for a work time of 0 or less.
    [[nodiscard]] f32 progress() const override;
    [[nodiscard]] stringw className() const override;
    // The required workers, ";", then the elapsed work.
    [[nodiscard]] stringw progressText() const override;
    bool onTimer(u32 elapsedMs) override;

    // Shows the animation of the current phase.
    virtual void playPhase() {}
    // Called once when the work is done; the base stops the place's sound.
    virtual void onComplete();
    // Called once when all workers are present.
    virtual void onStartWork() {}

    [[nodiscard]] s32 state() const { return state_; }
    [[nodiscard]] s32 requiredWorkers() const { return requiredWorkers_; }
    [[nodiscard]] f32 workTime() const { return workTime_; }
    [[nodiscard]] f32 elapsed() const { return elapsed_; }
    [[nodiscard]] s32 phase() const { return phase_; }
    [[nodiscard]] s32 phaseLimit() const { return phaseLimit_; }
    [[nodiscard]] const array<s32>& phaseTimes() const { return phaseTimes_; }
    [[nodiscard]] s32 phaseTime() const { return phaseTime_; }
    [[nodiscard]] bool isStepBoundary() const { return stepBoundary_; }
    [[nodiscard]] s32 stepEnd() const { return stepEnd_; }
    [[nodiscard]] s32 stepIndex() const { return stepIndex_; }

protected:
    ~GGameTaskServe() override = default;

    // The level's "BuildTimeM" (1 without a level description).
    [[nodiscard]] f32 buildTimeFactor() const;
    // One tick of the working state; false when the task completed (and
    // nothing of it may be used any more).
    bool work(u32 elapsedMs);

    s32 state_ = Waiting;
    s32 requiredWorkers_ = 0;
    f32 workTime_ = 0.0f;
    f32 elapsed_ = 0.0f;
    s32 phase_ = -1;
    s32 phaseLimit_ = 0;
    array<s32> phaseTimes_;
    s32 phaseTime_ = 0;
    bool stepBoundary_ = true;
    s32 stepEnd_ = 0;
    s32 stepIndex_ = 0;
};

}  // namespace game
