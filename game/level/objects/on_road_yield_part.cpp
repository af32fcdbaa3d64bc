// The arithmetic of an on-road location's yield: shares of cycles, the
// scene file's amounts over the configuration's, and spawn mode's drops.
#include "game/level/objects/on_road_yield_part.h"

#include "game/base/game_names.h"

namespace game {

s32 GOnRoadYield::cycleShare(s32 amount, s32 cycles) {
    if (amount <= 0) return 0;
    const u32 n = cycles > 0 ? static_cast<u32>(cycles) : 1u;
    // 2 units over 5 cycles still give 1, and 10 over 3 give 3. Shares round down, which is why
    // cycleYield hands out the full rest in the last cycle.
    return static_cast<u32>(amount) > n ? static_cast<s32>(static_cast<u32>(amount) / n) : 1;
}

void GOnRoadYield::cycleYield(const map<NameId, s32>& resources, s32 cycles, map<NameId, s32>& out) {
    out.clear();
    if (cycles == 1) {
        out = resources;
        return;
    }
    if (cycles == 0) return;
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        const s32 share = cycleShare(it->value, cycles);
        if (share > 0) out[it->key] = share;
    }
}

NameId GOnRoadYield::firstPositive(const map<NameId, s32>& resources) {
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if (it->value > 0) return it->key;
    }
    return NameId();
}

bool GOnRoadYield::anyPositive(const map<NameId, s32>& resources) { return !firstPositive(resources).empty(); }

void GOnRoadYield::applyYields(const map<NameId, s32>* produce, map<NameId, s32>& resources) const {
    const struct {
        s32 own;
        NameId name;
    } yields[] = {{materials, names::Materials()}, {gold, names::Gold()}, {stone, names::Stone()}, {food, names::Food()}};
    for (const auto& entry : yields) {
        s32 amount = entry.own;
        if (amount < 0) {
            amount = 0;
            if (produce) {
                auto it = produce->find(entry.name);
                if (!it.atEnd()) amount = it->value;
            }
        }
        if (amount > 0) {
            resources[entry.name] = amount;
        } else {
            // Only an entry that already exists is set to 0; none is added for a resource the map
            // does not hold.
            auto it = resources.find(entry.name);
            if (!it.atEnd()) it->value = 0;
        }
    }
}

void GOnRoadYield::overBuildCost(map<NameId, s32>& cost) const {
    const struct {
        s32 amount;
        NameId name;
    } own[] = {{buildMaterials, names::Materials()},
               {buildGold, names::Gold()},
               {buildStone, names::Stone()},
               {buildFood, names::Food()}};
    for (const auto& entry : own) {
        // An amount of 0 counts as named and makes that part of the build free; only a negative
        // one leaves the cost as it was.
        if (entry.amount >= 0) cost[entry.name] = entry.amount;
    }
}

bool GOnRoadYield::hasWorkerName(NameId name) const {
    for (NameId n : workerNames) {
        if (n == name) return true;
    }
    return false;
}

bool GOnRoadYield::beginWork(map<NameId, s32>& resources, s32 cycles, s32 containers, s32 drops) {
    s32 positive = 0;
    // Summed in 64 bits so that several large amounts can't overflow.
    s64 sum = 0;
    for (auto it = resources.begin(); it != resources.end(); ++it) {
        if (it->value > 0) ++positive;
        sum += it->value;
    }
    spawnMode = spawnResource && drops > 1 && positive == 1 && sum > 1;
    spawnKind = NameId();
    pilesSpawned = 0;
    if (!spawnMode) {
        cycleAmount = 0;
        amountPerContainer = 0;
        containersLeft = 0;
        containersPerDrop = 0;
        return false;
    }
    // The one positive entry is shared out over the cycles left.
    spawnKind = firstPositive(resources);
    auto entry = resources.find(spawnKind);
    const u32 amount = !entry.atEnd() && entry->value > 0 ? static_cast<u32>(entry->value) : 0u;
    const u32 n = cycles > 0 ? static_cast<u32>(cycles) : 0u;
    // Integer division: 10 units with 3 cycles left give 3 and leave 7, then 7 over 2 give 3, and
    // the last cycle takes the remaining 4.
    cycleAmount = static_cast<s32>(n == 0 ? amount : amount / n);
    if (!entry.atEnd()) entry->value -= cycleAmount;
    // The location counts at least one container and one drop.
    if (containers < 1) containers = 1;
    amountPerContainer = cycleAmount / containers;
    containersLeft = containers;
    // Spawn mode requires more than one drop, so drops can't be 0 in this division.
    containersPerDrop = containers / drops;
    // 2 containers over 3 drops divide to 0, which would leave the early drops without a pile.
    if (containersPerDrop < 1) containersPerDrop = 1;
    return true;
}

// Each call changes the counters that beginWork set, so the calls must come in order with
// dropsDone going up by one. A cycle of 10 with 3 containers and 3 drops gives 3, 3 and 4.
GOnRoadYield::Drop GOnRoadYield::nextDrop(s32 dropsDone, s32 drops) {
    Drop drop;
    if (dropsDone < drops - 1) {
        drop.amount = amountPerContainer;
        drop.piles = containersPerDrop;
    } else {
        drop.amount = cycleAmount;
        drop.piles = containersLeft;
    }
    containersLeft -= drop.piles;
    if (drop.piles != 0) cycleAmount -= drop.amount;
    // The containers can run out before the drops do, and the drop that uses the last one then
    // takes the remainder too. With 9 units, 2 containers and 3 drops the amounts are 4, 5 and 0.
    if (containersLeft <= 0) {
        drop.amount += cycleAmount;
        cycleAmount = 0;
    }
    return drop;
}

}  // namespace game
