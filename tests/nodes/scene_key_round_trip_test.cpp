// Every scene key the engine's node classes declare survives writing,
// reading and copying, and its reflected entry reads what was written.
#include "engine/nodes/node_library.h"
#include "engine/scene/node_factory.h"
#include "tests/support/scene_key_round_trip.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

TEST(SceneKeyRoundTrip, EveryKeyOfEveryEngineClassSurvivesWritingReadingAndCopying) {
    auto factory = makeRef<NodeFactory>();
    registerNodeLibrary(*factory);
    // The slider's five keys at least: the check must reach the classes.
    EXPECT_GE(test::expectSceneKeysRoundTrip(*factory), 5u);
}

}  // namespace
}  // namespace kyr
