// The test context builds the application's engine objects without a window
// and steps the device's clock by hand.
#include "tests/support/game_context.h"

#include "engine/device/timer_manager.h"
#include "engine/scene/scene_manager.h"
#include "tests/support/manual_clock.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GameContextTest, BuildsTheApplicationOnTheNullDriverAndStepsTime) {
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    ASSERT_EQ(theApp(), context.app());
    ASSERT_NE(theApp()->uiScene(), nullptr);
    ASSERT_NE(theApp()->worldScene(), nullptr);
    ASSERT_NE(theApp()->content(), nullptr);
    EXPECT_EQ(theApp()->worldScene()->getPosition().Z, -4000.0f);

    RefHandle<kyr::test::RecordingTimerClient> client = makeRef<kyr::test::RecordingTimerClient>(20);
    theApp()->worldTimers()->addClient(client.get());
    context.run(200, 20);
    theApp()->worldTimers()->removeClient(client.get());
    // Each frame of 20 ms calls the client once.
    ASSERT_EQ(client->calls.size(), 10u);
    for (u32 ms : client->calls) EXPECT_EQ(ms, 20u);
}

}  // namespace
}  // namespace game
