// The work an on-road location runs: the workers it waits for, the progress
// over the work's time, the animation loops and action states of a cycle,
// the building states (one cycle each, the last first), the look names of
// the scene file and the worker kinds a build uses. The location drives it
// from its tick; the part keeps the counts and the lists.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"
#include "engine/scene/typed_node_ref.h"

namespace kyr {
class BaseNode;
class BaseProgressBarNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingConfig;
struct PersonageBuildEntry;

class GOnRoadWorkCycle {
public:
    GOnRoadWorkCycle();

    // The names of buildingStateName appended to the list, last first.
    void appendBuildingStates();
    // The list anew from buildingStateName; none gives the one "Building".
    void rebuildBuildingStates();
    // The look of the running cycle: the last building state, or the name
    // when the list is empty.
    [[nodiscard]] NameId currentLook() const;
    // Trades the build worker kind with the previous one when both are set.
    void swapWorkerKinds();
    // The names of the action states among the states of root's children,
    // by name id.
    void collectActionStates(BaseNode* root);
    // The configuration's entry for the personage kind, or null.
    [[nodiscard]] const PersonageBuildEntry* personageEntry(const GBuildingConfig* config) const;
    [[nodiscard]] BaseProgressBarNode* progressBar() const;

    // ---- Scene-file values ----
    stringc buildingStateName;
    stringc builtStateName;
    stringw buildWorkerName;
    bool differentWorkStates = false;
    stringc workStatePostfix;
    // -1: the configuration's build time.
    s32 differentBuildTime = -1;
    bool altAnimAndDropValue = false;

    // ---- The running work ----
    array<NameId> buildingStates;
    NameId buildWorkerKind;
    NameId previousWorkerKind;
    // The personage that works the location (the game-play scene chooses it).
    NameId personageKind;
    s32 workersNeeded = 0;
    s32 progress = 0;
    s32 total = 0;
    s32 loopEnd = 0;
    s32 loopIndex = 0;
    array<NameId> actionStates;
    s32 actionIndex = 0;
    s32 actionDuration = 0;
    s32 actionTimer = 0;
    bool actionRunning = true;
    s32 dropsDone = 0;
    TypedNodeRef<BaseProgressBarNode, NodeTypeId::BaseProgressBar> bar;
};

}  // namespace game
