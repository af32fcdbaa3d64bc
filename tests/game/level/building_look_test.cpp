// What a building shows over itself: the hover state its state and costs
// give, and the produce plate with its disappear timer.
#include "tests/game/level/level_rig.h"

#include "engine/scene/node_state.h"
#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/global_config.h"
#include "game/config/objects_configuration.h"
#include "game/level/level_globals.h"

#include <cmath>
#include <string>
#include <vector>

namespace game::test {
namespace {

std::string stateOf(const BaseNode* node) {
    return node && node->getCurrentState() ? node->getCurrentState()->getName().c_str() : "-";
}

GBuildingConfig* record(WorldFixture& f, const char* text) {
    return f.rig.context().app()->objectsConfig()->findBuilding(NameId(text));
}

TEST(BuildingLookTest, HoverStates) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    GBuildingNode* mill = f.mill;
    EXPECT_TRUE(mill->isReachable());
    EXPECT_TRUE(mill->look().hoverStateName().empty());  // not hovered
    mill->setHover(true);
    ASSERT_TRUE(mill->isHovered());
    struct Case {
        const char* what;
        s32 state;
        s32 materials;
        s32 gold;
        const char* expected;
    };
    const Case cases[] = {
        {"idle, next level unpaid", BuildingState::Idle, 0, 0, "DeficitHover"},
        {"idle, next level paid but no workers", BuildingState::Idle, 20, 0, "DeficitHover"},
        {"busy", BuildingState::Busy, 0, 0, "NormalKillHover"},
        {"foreign, capture paid", BuildingState::Foreign, 0, 7, "NormalHover"},
        {"foreign, capture unpaid", BuildingState::Foreign, 0, 6, "DeficitHover"},
    };
    for (const Case& c : cases) {
        mill->setState(c.state, nullptr);
        map<NameId, s32> stock;
        stock[names::Materials()] = c.materials - f.level->getStock(names::Materials());
        stock[names::Gold()] = c.gold - f.level->getStock(names::Gold());
        f.level->addResources(stock);
        EXPECT_EQ(std::string(mill->look().hoverStateName().str().c_str()), c.expected) << c.what;
    }
    // Workers at home (the level's two) pay the broken building's repair;
    // the idle one's upgrade stays refused below the next level's level.
    mill->setState(BuildingState::Broken, nullptr);
    map<NameId, s32> gold;
    gold[names::Gold()] = 5 - f.level->getStock(names::Gold());
    f.level->addResources(gold);
    EXPECT_EQ(mill->look().hoverStateName(), names::level::NormalHover());
    mill->setState(BuildingState::Idle, nullptr);
    map<NameId, s32> materials;
    materials[names::Materials()] = 20 - f.level->getStock(names::Materials());
    f.level->addResources(materials);
    EXPECT_EQ(mill->look().hoverStateName(), names::level::DeficitHover());
    // An idle building without a next level: deficit even with a full stock.
    mill->setConfig(record(f, "Mill2"));
    EXPECT_EQ(mill->look().hoverStateName(), names::level::DeficitHover());
    mill->setConfig(record(f, "Mill"));
    // Unreachable, paused, disabled.
    mill->setReachable(false);
    EXPECT_EQ(mill->look().hoverStateName(), names::level::DisableHover());
    mill->setReachable(true);
    f.level->setPaused(true);
    EXPECT_TRUE(mill->look().hoverStateName().empty());
    f.level->setPaused(false);
    mill->setEnabled(false);
    EXPECT_TRUE(mill->look().hoverStateName().empty());
}

// A plate shown for a moment disappears when its timer runs out; one kept
// (the hovered building's) or one whose building is hovered again stays, and
// a paused level holds the timer.
TEST(BuildingLookTest, AProducePlateShownForAMomentDisappearsWhenItsTimerRunsOut) {
    struct Case {
        const char* what;
        bool keep;
        bool hoverAgain;
        bool paused;
        bool disappears;
    };
    const Case cases[] = {
        {"for a moment", false, false, false, true},
        {"kept", true, false, false, false},
        {"hovered again", false, true, false, false},
        {"in a paused level", false, false, true, false},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        ASSERT_TRUE(f.mill);
        RefHandle<BaseNode> plate = makeRef<BaseNode>(ResourceKey(), f.mill);
        plate->setName(names::level::ProducePlate());
        RefHandle<BaseNode> part = makeRef<BaseNode>(ResourceKey(), plate.get());
        for (const char* name : {"Disappear", "Hide"}) {
            RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
            part->addState(state.get());
        }
        f.mill->applyTemplate();
        ASSERT_EQ(f.mill->look().producePlate(), plate.get()) << c.what;
        EXPECT_FALSE(plate->isVisible()) << c.what;

        f.mill->setTickEnabled(true);
        f.level->setPaused(c.paused);
        f.mill->look().showResourcePlate(names::Gold(), 3, c.keep, false);
        EXPECT_TRUE(plate->isVisible()) << c.what;
        EXPECT_EQ(f.mill->look().plateTimer(), c.keep ? -1 : levelGlobals().timeToDisappearProducePlate) << c.what;
        if (c.hoverAgain) (void)f.mill->onHoverGained(nullptr);
        for (s32 waited = 0; waited <= levelGlobals().timeToDisappearProducePlate; waited += 50) (void)f.mill->onTimer(50);
        EXPECT_EQ(stateOf(part.get()), c.disappears ? "Disappear" : "-") << c.what;
        if (c.disappears || c.keep || c.hoverAgain) {
            EXPECT_EQ(f.mill->look().plateTimer(), -1) << c.what;
        }
        f.level->setPaused(false);
    }
}

}  // namespace
}  // namespace game::test
