// Every scene key the game's node classes declare, and those they take from
// the engine's classes, survives writing, reading and copying, and its
// reflected entry reads what was written.
#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/app/game_node_classes.h"
#include "tests/support/game_context.h"
#include "tests/support/scene_key_round_trip.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GameSceneKeyRoundTrip, EveryKeyOfEveryGameClassSurvivesWritingReadingAndCopying) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerStartupNodeClasses();
    registerGameNodeClasses();
    const NodeFactory& factory = *getServices().getNodeFactory();
    kyr::test::expectSceneKeysRoundTrip(
        factory,
        {
            {"GMarkerNode", nullptr,
             "writes only the plain node's keys: its control share is set up when the level places it, not by files"},
            {"GWGridNode", "Skew",
             "the grid's float skew shares the name with the node's vector skew; the one table entry reads the grid's"},
        });
}

}  // namespace
}  // namespace game
