// The yield arithmetic of an on-road location on its own: the share of a
// cycle, the yield of the next cycle, the scene file's amounts over the
// configuration's produce and build cost, and spawn mode's share-out over
// containers and drops.
#include "game/level/objects/on_road_yield_part.h"

#include "game/base/game_names.h"

#include <gtest/gtest.h>

#include <string>

namespace game::test {
namespace {

// Looks the name up with find, so reading a missing entry does not insert one. A missing entry and
// an entry of 0 both read as 0; a test that must tell them apart checks find or size as well.
s32 amountOf(const map<NameId, s32>& m, NameId name) {
    auto it = m.find(name);
    return it.atEnd() ? 0 : it->value;
}

TEST(OnRoadYieldTest, TheShareOfACycleIsAtLeastOneOfAPositiveAmount) {
    const struct {
        s32 amount;
        s32 cycles;
        s32 share;
    } cases[] = {
        {0, 3, 0}, {-5, 3, 0}, {1, 3, 1}, {2, 3, 1}, {3, 3, 1}, {10, 3, 3},
        // No cycles left, or a count below that, counts as one.
        {5, 0, 5}, {5, -2, 5}, {2147483647, 1, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " over " + std::to_string(c.cycles));
        // The division rounds down and the result is then raised to 1: 10 over 3 gives 3, while 1
        // over 3 would give 0 and becomes 1. Amounts of 0 or less give 0. The largest s32 over one
        // cycle must come back unchanged, which a sum such as amount + cycles would overflow.
        EXPECT_EQ(GOnRoadYield::cycleShare(c.amount, c.cycles), c.share);
    }
}

TEST(OnRoadYieldTest, TheLastCycleYieldsEverythingAndEarlierOnesTheirShares) {
    map<NameId, s32> resources;
    resources[names::Gold()] = 10;
    resources[names::Stone()] = 0;
    map<NameId, s32> out;
    out[names::Food()] = 7;  // left over from before: cleared

    // With one cycle left the whole map is handed over, the stone entry of 0 included, so the size
    // is 2 and the old food entry is gone.
    GOnRoadYield::cycleYield(resources, 1, out);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(amountOf(out, names::Gold()), 10);

    // An earlier cycle lists just the positive shares: gold gives 10 / 3 = 3 and stone drops out.
    // The same output map is used again, so a stale stone entry would show up in the size.
    GOnRoadYield::cycleYield(resources, 3, out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(amountOf(out, names::Gold()), 3);

    // Without a cycle left nothing is yielded. This differs from cycleShare, which treats 0 cycles
    // as one.
    GOnRoadYield::cycleYield(resources, 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(OnRoadYieldTest, SceneFileAmountsOverrideTheProduceAndTheBuildCost) {
    GOnRoadYield yield;
    // Gold and stone are set here and the other yields keep their defaults. An unset yield is not
    // the same as 0: stone's 0 overrides, while food, left unset, must not create an entry.
    yield.gold = 12;
    yield.stone = 0;
    map<NameId, s32> produce;
    produce[names::Materials()] = 4;
    produce[names::Stone()] = 9;
    map<NameId, s32> resources;
    resources[names::Stone()] = 5;
    // Stone has 5 in the map and 9 in the produce, and the yield of 0 wins over both. Materials
    // have no yield of their own here, so the 4 of the produce comes through.
    yield.applyYields(&produce, resources);
    EXPECT_EQ(amountOf(resources, names::Gold()), 12);
    EXPECT_EQ(amountOf(resources, names::Materials()), 4);
    // A yield of 0 empties the entry but keeps it.
    ASSERT_FALSE(resources.find(names::Stone()).atEnd());
    EXPECT_EQ(amountOf(resources, names::Stone()), 0);
    EXPECT_TRUE(resources.find(names::Food()).atEnd());

    // Without a configuration only the scene file's amounts count.
    map<NameId, s32> bare;
    yield.applyYields(nullptr, bare);
    // The size of 1 shows that a yield of 0 adds no entry to a map that had none; above, stone
    // kept its entry because one was there already.
    EXPECT_EQ(bare.size(), 1u);
    EXPECT_EQ(amountOf(bare, names::Gold()), 12);

    yield.buildGold = 0;
    yield.buildFood = 3;
    map<NameId, s32> cost;
    cost[names::Gold()] = 8;
    cost[names::Materials()] = 2;
    // The build fields work on the cost in the same way: 0 takes the 8 gold away, 3 food is added
    // though the cost had none, and materials stay at 2 because no build amount is set for them.
    yield.overBuildCost(cost);
    EXPECT_EQ(amountOf(cost, names::Gold()), 0);
    EXPECT_EQ(amountOf(cost, names::Food()), 3);
    EXPECT_EQ(amountOf(cost, names::Materials()), 2);
}

TEST(OnRoadYieldTest, SpawnModeNeedsOnePositiveEntryOfMoreThanOneAndSeveralDrops) {
    const struct {
        const char* what;
        bool spawn;
        s32 drops;
        s32 gold;
        s32 stone;
        bool on;
    } cases[] = {
        {"spawning, two drops, 30 gold", true, 2, 30, 0, true},
        {"not spawning", false, 2, 30, 0, false},
        {"one drop", true, 1, 30, 0, false},
        {"two positive entries", true, 2, 30, 4, false},
        {"a single unit", true, 2, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GOnRoadYield yield;
        yield.spawnResource = c.spawn;
        // Counts of an earlier order are cleared when spawn mode is off.
        yield.cycleAmount = 99;
        yield.containersLeft = 99;
        map<NameId, s32> resources;
        resources[names::Gold()] = c.gold;
        resources[names::Stone()] = c.stone;
        // Three cycles, four containers. With 30 gold the share of the first cycle, 30 / 3 = 10,
        // moves out of the map into cycleAmount and 20 stays for later cycles. When spawn mode is
        // refused the map must keep its full amount, or the refused share would be lost.
        EXPECT_EQ(yield.beginWork(resources, 3, 4, c.drops), c.on);
        EXPECT_EQ(yield.spawnMode, c.on);
        if (c.on) {
            EXPECT_EQ(yield.spawnKind, names::Gold());
            EXPECT_EQ(yield.cycleAmount, 10);
            EXPECT_EQ(amountOf(resources, names::Gold()), 20);
        } else {
            EXPECT_TRUE(yield.spawnKind.empty());
            EXPECT_EQ(yield.cycleAmount, 0);
            EXPECT_EQ(yield.containersLeft, 0);
            EXPECT_EQ(amountOf(resources, names::Gold()), c.gold);
        }
    }
}

TEST(OnRoadYieldTest, TheDropsOfACyclePutDownExactlyItsShare) {
    const struct {
        s32 amount;
        s32 cycles;
        s32 containers;
        s32 drops;
    } cases[] = {
        {30, 3, 4, 2}, {31, 1, 3, 3}, {7, 1, 2, 5}, {100, 4, 1, 3}, {9, 2, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + "/" + std::to_string(c.cycles) + " cycles, " + std::to_string(c.containers) +
                     " containers, " + std::to_string(c.drops) + " drops");
        GOnRoadYield yield;
        yield.spawnResource = true;
        map<NameId, s32> resources;
        resources[names::Gold()] = c.amount;
        ASSERT_TRUE(yield.beginWork(resources, c.cycles, c.containers, c.drops));
        // Read before the loop, because each nextDrop takes its amount out of cycleAmount and the
        // last one leaves 0 there.
        const s32 share = yield.cycleAmount;
        // Nothing is lost or made up by the rounding: what beginWork took and what it left add up
        // to the starting amount.
        EXPECT_EQ(share + amountOf(resources, names::Gold()), c.amount);
        s32 dropped = 0;
        s32 piles = 0;
        for (s32 i = 0; i < c.drops; ++i) {
            // Called once per drop with the index counting up from 0. For 30 gold over 3 cycles
            // the two drops must add up to 10, however the containers are split between them.
            const GOnRoadYield::Drop drop = yield.nextDrop(i, c.drops);
            EXPECT_GE(drop.amount, 0);
            dropped += drop.amount;
            // A drop may report no piles, for example when there are fewer containers than drops,
            // as with 2 for 5. The cycle as a whole must still put down at least one.
            piles += drop.piles > 0 ? drop.piles : 0;
        }
        EXPECT_EQ(dropped, share);
        EXPECT_EQ(yield.cycleAmount, 0);
        EXPECT_GE(piles, 1);
    }
}

TEST(OnRoadYieldTest, TheWorkersItHandsOutAreLookedUpByKind) {
    GOnRoadYield yield;
    EXPECT_FALSE(yield.hasWorkerName(names::Worker1()));
    yield.workerNames.push_back(names::Worker1());
    EXPECT_TRUE(yield.hasWorkerName(names::Worker1()));
    EXPECT_FALSE(yield.hasWorkerName(names::Gold()));
    map<NameId, s32> resources;
    EXPECT_FALSE(GOnRoadYield::anyPositive(resources));
    resources[names::Stone()] = 0;
    resources[names::Gold()] = -2;
    // Entries of 0 or below do not count as positive, and with no positive entry the result is an
    // empty name.
    EXPECT_TRUE(GOnRoadYield::firstPositive(resources).empty());
    resources[names::Food()] = 1;
    // Food is the only positive entry, so the expected name does not depend on the order in which
    // the map is walked.
    EXPECT_EQ(GOnRoadYield::firstPositive(resources), names::Food());
}

}  // namespace
}  // namespace game::test
