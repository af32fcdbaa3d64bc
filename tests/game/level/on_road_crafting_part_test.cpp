// The craft gnome's crafting on its own: one item at a time over the craft
// time, the end on the tick after the time ran out, the "Craft" look kept
// from being cut short, and the wanted item among the craftable ones.
#include "game/level/objects/on_road_crafting_part.h"

#include "game/base/game_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using Step = GOnRoadCrafting::Step;

TEST(OnRoadCraftingTest, AnItemTakesItsCraftTimeAndASecondOneWaits) {
    const struct {
        s32 craftTime;
        std::vector<Step> steps;
    } cases[] = {
        {100, {Step::Running, Step::Running, Step::Running, Step::Done}},
        {0, {Step::Running, Step::Done}},
        {-10, {Step::Done}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.craftTime));
        GOnRoadCrafting craft;
        EXPECT_EQ(craft.step(50, c.craftTime), Step::Idle);
        ASSERT_TRUE(craft.start(NameId("Sword"), 2, c.craftTime));
        EXPECT_FALSE(craft.start(NameId("Shield"), 1, c.craftTime));
        EXPECT_EQ(craft.item, NameId("Sword"));
        EXPECT_EQ(craft.amount, 2);
        std::vector<Step> steps;
        for (u32 i = 0; i < c.steps.size(); ++i) steps.push_back(craft.step(50, c.craftTime));
        EXPECT_EQ(steps, c.steps);
        // Done stays done until the location has dropped the item.
        EXPECT_EQ(craft.step(50, c.craftTime), Step::Done);
        craft.finish();
        EXPECT_EQ(craft.step(50, c.craftTime), Step::Idle);
        EXPECT_TRUE(craft.start(NameId("Shield"), 1, c.craftTime));
    }
}

TEST(OnRoadCraftingTest, TheCraftLookIsNotCutShortAndNoLookRepeats) {
    const struct {
        const char* last;
        const char* state;
        bool force;
        bool played;
    } cases[] = {
        {"", "Idle", false, true},
        {"Idle", "Idle", false, false},
        {"Idle", "Idle", true, true},
        {"Idle", "Press", false, true},
        {"Craft", "Idle", false, false},
        {"Craft", "Idle", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " then " + c.state + (c.force ? " forced" : ""));
        GOnRoadCrafting craft;
        if (*c.last) craft.lastPlayedState = NameId(c.last);
        EXPECT_EQ(craft.takeState(NameId(c.state), c.force), c.played);
        EXPECT_EQ(craft.lastPlayedState, c.played ? NameId(c.state) : (*c.last ? NameId(c.last) : NameId()));
    }
}

TEST(OnRoadCraftingTest, TheTargetCountsOnlyWhenItCanBeCrafted) {
    GOnRoadCrafting craft;
    EXPECT_FALSE(craft.targetValid());
    craft.target = NameId("Sword");
    EXPECT_FALSE(craft.targetValid());
    craft.craftableItems.push_back(NameId("Shield"));
    EXPECT_FALSE(craft.targetValid());
    craft.craftableItems.push_back(NameId("Sword"));
    EXPECT_TRUE(craft.targetValid());
}

}  // namespace
}  // namespace game::test
