// What an on-road location gives and what its build costs on top of the
// configuration: the scene file's amounts, the new workers and quest items it
// names, and the share-out of spawn mode over cycles, containers and drops.
// The location holds one and runs the part's arithmetic on its resources.
#pragma once

#include "engine/core/array.h"
#include "engine/core/map.h"
#include "engine/core/name_id.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

class GOnRoadYield {
public:
    // What one drop of spawn mode puts down: amount shared over piles.
    struct Drop {
        s32 amount = 0;
        s32 piles = 0;
    };

    // The share of a cycle when n cycles are left: amount / n, at least 1 of
    // a positive amount (n of 0 or less counts as 1).
    [[nodiscard]] static s32 cycleShare(s32 amount, s32 cycles);
    // What the next work cycle yields of resources when cycles are left:
    // everything in the last one, a share of each entry before it.
    static void cycleYield(const map<NameId, s32>& resources, s32 cycles, map<NameId, s32>& out);
    // The first entry above 0, or empty.
    [[nodiscard]] static NameId firstPositive(const map<NameId, s32>& resources);
    [[nodiscard]] static bool anyPositive(const map<NameId, s32>& resources);

    // The four scene-file yields over resources; one left at -1 takes the
    // produce's amount (none: 0). Entries that come to 0 stay, at 0.
    void applyYields(const map<NameId, s32>* produce, map<NameId, s32>& resources) const;
    // The scene file's build amounts (those at 0 or above) set over cost.
    void overBuildCost(map<NameId, s32>& cost) const;
    [[nodiscard]] bool hasWorkerName(NameId name) const;

    // Spawn mode is on for a work order when the location spawns, drops more
    // than once and holds one positive entry of more than 1. Then that entry
    // is shared over the cycles, containers and drops, and the cycle's share
    // comes off resources now; otherwise every count is cleared.
    // True in spawn mode.
    bool beginWork(map<NameId, s32>& resources, s32 cycles, s32 containers, s32 drops);
    // The next drop of the cycle once dropsDone drops are done; the last
    // takes what is left.
    [[nodiscard]] Drop nextDrop(s32 dropsDone, s32 drops);

    // ---- Scene-file values (-1: not named) ----
    s32 materials = -1;
    s32 gold = -1;
    s32 stone = -1;
    s32 food = -1;
    s32 buildMaterials = -1;
    s32 buildGold = -1;
    s32 buildStone = -1;
    s32 buildFood = -1;
    s32 buildWorkers = -1;
    stringw workersText;
    stringw questText;
    stringw buildQuestText;
    s32 containerCount = -1;
    s32 dropCount = -1;
    bool spawnResource = false;
    // Also set on a pile a building dropped.
    bool pickUp = false;
    bool infiniteMode = false;

    // ---- What the values give ----
    // The kinds of the new workers the location hands out.
    array<NameId> workerNames;
    // Paid off one by one (payQuestItems).
    array<NameId> buildQuestItems;
    // The resources as configured, for a respawn.
    map<NameId, s32> savedResources;
    map<NameId, s32> atWorkStart;
    // The amount last taken, shown on a collected pile.
    s32 shownAmount = -1;
    s32 autoPickUpTimer = 0;

    // ---- Spawn mode of the running work order ----
    bool spawnMode = false;
    NameId spawnKind;
    s32 cycleAmount = 0;
    s32 amountPerContainer = 0;
    s32 containersLeft = 0;
    s32 containersPerDrop = 0;
    s32 pilesSpawned = 0;
};

}  // namespace game
