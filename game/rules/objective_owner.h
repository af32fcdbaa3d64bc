// What the objective tree and the request generators need of the level they
// run in. The level scene implements it; the objectives keep a plain pointer
// to it (the level holds the tree, so it outlives every objective), read the
// level's state through it and never change that state.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/types.h"
#include "game/rules/history_record.h"

namespace kyr {
class CTimerManager;
class EventReceiver;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GObjectiveOwner {
public:
    // ---- Where events go and where the tree hooks in ----

    // The receiver every objective and request event is offered to first;
    // when it does not take an event, the event is routed up from it (route
    // mode 3). The level scene's own receiver.
    [[nodiscard]] virtual EventReceiver* objectiveEventSink() = 0;
    // The node whose pre-handler list the stages and groups join, so that
    // they see the node-state ends (77), clicks (67) and pause requests
    // (4134) passing through it: the level's direct child "Scene", else the
    // level scene itself. Null when there is none.
    [[nodiscard]] virtual EventReceiver* objectiveSceneNode() = 0;
    // The timer manager the request generators are started on.
    [[nodiscard]] virtual CTimerManager* requestTimerManager() = 0;

    // ---- The level's state ----

    // The stock count of a resource; 0 when absent.
    [[nodiscard]] virtual s32 getStock(NameId resource) const = 0;
    // The action history since the last objective group completed.
    [[nodiscard]] virtual const array<HistoryRecord>& getHistory() const = 0;
    // Crafted item name to the number made since the last objective group
    // completed (the level's craftedCounts); a missing entry counts as 0.
    [[nodiscard]] virtual const map<NameId, s32>& getCollectedItemCounts() const = 0;

    // ---- The current major office ----

    // The level has a current major office.
    [[nodiscard]] virtual bool hasMajorOffice() const = 0;
    // The office's workers of the level's main kind; 0 without an office.
    [[nodiscard]] virtual s32 levelWorkerCount() const = 0;
    // Every worker of the office is at home; false without an office.
    [[nodiscard]] virtual bool allWorkersHome() const = 0;

    // ---- The level's flags ----

    // The player asked to end the stage (the level's stageEnded).
    [[nodiscard]] virtual bool isStageEndRequested() const = 0;
    // The stagecoach has arrived in the running stage (set on 4128, cleared
    // when a stage is activated: the level's inputEnabled).
    [[nodiscard]] virtual bool isStagecoachArrived() const = 0;
    // The major office finished compressing in this stage, or the stage
    // needs none (the level's officeCompressed).
    [[nodiscard]] virtual bool isMajorOfficeCompressed() const = 0;
    // The stagecoach has left the level for good (the level's noStagecoach).
    [[nodiscard]] virtual bool isStagecoachLeft() const = 0;
    // A build or upgrade task is running (the level's buildingInProgress).
    [[nodiscard]] virtual bool isBuildTaskRunning() const = 0;
    // The tutorial an objective asked for (event 4136) has ended; the
    // game-play scene clears it when it starts that tutorial and sets it
    // when the tutorial ends (the level's tutorialStopped).
    [[nodiscard]] virtual bool isObjectiveTutorialFinished() const = 0;

protected:
    GObjectiveOwner() = default;
    GObjectiveOwner(const GObjectiveOwner&) = default;
    GObjectiveOwner& operator=(const GObjectiveOwner&) = default;
    ~GObjectiveOwner() = default;
};

}  // namespace game
