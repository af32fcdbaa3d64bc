// The workers of a building: those on their way to it and those standing at
// it, by kind; the order in which the assigned ones leave for it; the arrival
// indices that spread them over its positions; who left it last and how
// fast; and the fight cloud of a fighting crew.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/string_types.h"
#include "engine/scene/typed_node_ref.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GWorkerNode;

// Workers by kind, in the order they came.
using WorkerLists = map<NameId, array<GWorkerNode*>>;

class BuildingCrew {
public:
    static constexpr s32 kInitialSinceWorkerLeftMs = 10000;
    static constexpr s32 kDefaultLastLeftVelocity = 300;

    explicit BuildingCrew(GBuildingNode& building);
    ~BuildingCrew();
    BuildingCrew(const BuildingCrew&) = delete;
    BuildingCrew& operator=(const BuildingCrew&) = delete;

    void tick(s32 elapsedMs);
    // The worker is on its way: listed as assigned, given its arrival index
    // and its turn to leave (an office's own go at once).
    void assign(GWorkerNode* worker);
    void unassign(GWorkerNode* worker);
    // An assigned worker is there: listed as present (a coach is not) and
    // the level told.
    void arrive(GWorkerNode* worker);
    void leave(GWorkerNode* worker);
    // A dying worker leaves the lists.
    void forget(GWorkerNode* worker);
    // Every worker goes home, the loads dropped when asked; the counters
    // start again.
    void release(bool dropLoads);
    // Whether the worker's turn to leave for this place has come: the
    // earliest assigned worker still waiting goes first.
    [[nodiscard]] bool isDepartureTurn(const GWorkerNode* worker) const;
    // A worker waiting for this place has left for it.
    void noteDeparture() { ++departureCounter_; }
    void startWorkVisuals(bool soundFlag);
    void showFightCloud(GWorkerNode* worker);

    // An empty kind counts the building's worker kind.
    [[nodiscard]] s32 presentCount(NameId kind = NameId()) const;
    [[nodiscard]] s32 presentDefaultCount() const;
    [[nodiscard]] s32 assignedCount(NameId kind = NameId()) const;
    [[nodiscard]] s32 assignedKindCount() const { return static_cast<s32>(assigned_.size()); }

    // The office keeps its own workers in the lists.
    [[nodiscard]] WorkerLists& present() { return present_; }
    [[nodiscard]] const WorkerLists& present() const { return present_; }
    [[nodiscard]] WorkerLists& assigned() { return assigned_; }
    [[nodiscard]] const WorkerLists& assigned() const { return assigned_; }
    [[nodiscard]] s32 departureCounter() const { return departureCounter_; }
    [[nodiscard]] s32 arrivalCounter() const { return arrivalCounter_; }
    [[nodiscard]] s32 reservedArrivals() const { return reservedArrivals_; }
    // How many workers the office sent for the order running now.
    [[nodiscard]] s32 expectedWorkers() const { return expectedWorkers_; }
    void setExpectedWorkers(s32 count) { expectedWorkers_ = count; }
    [[nodiscard]] s32 sinceWorkerLeft() const { return sinceWorkerLeft_; }
    [[nodiscard]] s32 lastLeftVelocity() const { return lastLeftVelocity_; }
    [[nodiscard]] NameId lastLeftWorkerKind() const { return lastLeftWorkerKind_; }
    [[nodiscard]] BaseNode* fightCloud() const { return fightCloud_.get(); }

private:
    [[nodiscard]] bool isOfficeKind() const;

    GBuildingNode& building_;
    WorkerLists present_;
    WorkerLists assigned_;
    s32 arrivalCounter_ = -1;
    s32 reservedArrivals_ = 0;
    s32 expectedWorkers_ = 0;
    s32 nextDepartureTurn_ = 0;
    s32 departureCounter_ = 0;
    s32 sinceWorkerLeft_ = kInitialSinceWorkerLeftMs;
    s32 lastLeftVelocity_ = kDefaultLastLeftVelocity;
    NameId lastLeftWorkerKind_;
    BaseNodeRef fightCloud_;
};

}  // namespace game
