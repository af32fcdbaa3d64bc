// Nodes that go away, move or lose their states while their states and
// animators run, including from inside an animator's own end report: nothing
// of them may be touched afterwards. Run under AddressSanitizer, a touch of a
// freed node fails the test.
#include "engine/scene/base_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

// scene > parent > node (a control, so that a weak reference can watch it),
// whose "Play" state runs a 100 ms track and hides the node at its end.
class LifetimeFixture : public ::testing::Test {
protected:
    // Sets up the chain the tests break at different points: the timer ticks the track, its end is
    // reported to nodeLog, the end animator hides the node, and the state's end reaches parentLog.
    // A test hangs an action on one of the logs to change the tree in the middle of that chain.
    void SetUp() override {
        scene = makeNode<TestScene>("scene");
        parent = makeNode("parent", scene.get());
        RefHandle<FakeControl> created = makeNode<FakeControl>("node", parent.get());
        node = created.get();
        watch = node;
        nodeLog = makeRef<EventLog>();
        parentLog = makeRef<EventLog>();
        node->addPreHandler(nodeLog.get());
        parent->addPreHandler(parentLog.get());
        RefHandle<NodeState> play = makeRef<NodeState>(NameId("Play"));
        play->setNextState(NameId("Again"));
        track = positionTrack({{0, 0, 0}, {100, 10, 0}});
        play->addAnimator(track.get());
        // Serves as a marker as well: a node still visible after the track's end shows that the
        // end animators did not run.
        play->addEndAnimator(setVisible(false).get());
        node->addState(play.get());
        state = play;
        scene->attach();
        // From here on only the parent holds the node.
    }

    RefHandle<TestScene> scene;
    RefHandle<BaseNode> parent;
    // Does not own the node and dangles once a test has released it; from then on only watch may
    // be asked.
    BaseNode* node = nullptr;
    WeakNodeRef watch;
    RefHandle<EventLog> nodeLog;
    RefHandle<EventLog> parentLog;
    // The fixture shares the track and the state, so both outlive the node and can still be asked
    // for their target afterwards.
    RefHandle<KeyFrame> track;
    RefHandle<NodeState> state;
};

TEST_F(LifetimeFixture, NodeReleasedInsideItsAnimatorsEndReport) {
    nodeLog->actionType = EventId::SceneAnimatorFinished;
    // Runs inside the tick, while the track is still reporting. Removing the child drops the last
    // lasting reference to the node.
    nodeLog->action = [this](CEvent*) { EXPECT_TRUE(parent->removeChild(node)); };
    node->setState(NameId("Play"), nullptr, NameId());
    // 150 ms passes the end of the 100 ms track, so the report and what follows it happen in this
    // one tick.
    scene->tick(150);
    EXPECT_EQ(watch.get(), nullptr) << "the node died once the report was over";
    EXPECT_EQ(state->getTarget(), nullptr);
    EXPECT_EQ(track->getTarget(), nullptr);
    EXPECT_TRUE(parentLog->lines.empty()) << "a dead node reports no end";
    // Gives a client left on the timer the chance to run against the dead node before the count is
    // read.
    scene->tick(150);
    EXPECT_EQ(scene->timers->getClientCount(), 0u);
}

TEST_F(LifetimeFixture, NodeReleasedByItsParentWhileHearingTheStateEnd) {
    parentLog->actionType = EventId::SceneNodeStateFinished;
    // One step later than in the test before: the track has reported, and the node now goes away
    // while its parent hears of the state's end.
    parentLog->action = [this](CEvent*) { EXPECT_TRUE(parent->removeChild(node)); };
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(150);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_EQ(parentLog->lines, (std::vector<std::string>{"80 node:Play"}));
    // Has no check of its own; it passes if the tick touches nothing that was freed.
    scene->tick(150);
}

TEST_F(LifetimeFixture, StatesClearedInsideTheEndReportStopRunning) {
    nodeLog->actionType = EventId::SceneAnimatorFinished;
    // The node survives here, but its running state is taken away beneath the report, before the
    // end animators have had their turn.
    nodeLog->action = [this](CEvent*) { node->clearStates(); };
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(150);
    EXPECT_EQ(node->getCurrentState(), nullptr);
    EXPECT_TRUE(node->isVisible()) << "a cleared state applies nothing more";
    EXPECT_EQ(state->getTarget(), nullptr);
    scene->tick(50);
    EXPECT_EQ(scene->timers->getClientCount(), 0u);
    EXPECT_NE(watch.get(), nullptr);
}

TEST_F(LifetimeFixture, NodeReleasedMidTrackLeavesTheTimer) {
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(40);
    EXPECT_TRUE(parent->removeChild(node));
    EXPECT_EQ(watch.get(), nullptr);
    // Release takes the track off its timer at once, without waiting for the next tick.
    EXPECT_EQ(track->getTimerManager(), nullptr);
    scene->tick(100);
    EXPECT_EQ(scene->timers->getClientCount(), 0u);
    EXPECT_TRUE(parentLog->lines.empty());
}

TEST_F(LifetimeFixture, SceneDestroyedWhileAStateRuns) {
    // Keeps the node alive when both the scene and its parent are gone.
    RefHandle<BaseNode> keep = RefHandle<BaseNode>::share(node);
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(40);
    scene = nullptr;
    parent = nullptr;
    ASSERT_NE(watch.get(), nullptr) << "the test's reference keeps the node";
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getScene(), nullptr);
    EXPECT_EQ(track->getTimerManager(), nullptr);
    // Without a scene a state holds its start values.
    node->setState(NameId("Play"), nullptr, NameId());
    // The track stood at 4 after 40 ms, so 0 shows that entering the state applied the first key
    // again.
    EXPECT_FLOAT_EQ(node->getPosition().X, 0.0f);
}

TEST_F(LifetimeFixture, NodeMovedToAnotherSceneWhileAStateRuns) {
    RefHandle<TestScene> other = makeNode<TestScene>("other");
    other->attach();
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(40);
    // Moves the node without a removeChild first; the new scene takes over from the old parent.
    other->addChild(node);
    EXPECT_EQ(node->getScene(), other.get());
    scene->tick(20);
    // 40 + 20 ms on the old scene's timer, at 10 units per 100 ms.
    EXPECT_FLOAT_EQ(node->getPosition().X, 6.0f) << "the running track stays on the timer it started on";
    scene = nullptr;
    parent = nullptr;
    other->tick(100);
    // The old timer is gone and the new one did not adopt the track; otherwise 100 more ms would
    // have brought it to 10.
    EXPECT_FLOAT_EQ(node->getPosition().X, 6.0f);
    node->setState(NameId("Play"), nullptr, NameId());
    other->tick(150);
    EXPECT_FLOAT_EQ(node->getPosition().X, 10.0f) << "entered again, it runs on its new scene";
}

TEST_F(LifetimeFixture, StateRestartedInsideItsOwnEndKeepsRunning) {
    nodeLog->actionType = EventId::SceneNodeStateEnded;
    // Enters the state again while it is still ending, so the cleanup of the old run must not stop
    // the new one.
    nodeLog->action = [this](CEvent*) { node->setState(NameId("Play"), nullptr, NameId()); };
    node->setState(NameId("Play"), nullptr, NameId());
    scene->tick(150);
    // The 50 ms left over from the tick are not carried into the new run, or x would be 5 here.
    EXPECT_FLOAT_EQ(node->getPosition().X, 0.0f) << "restarted at its first key";
    scene->tick(50);
    EXPECT_FLOAT_EQ(node->getPosition().X, 5.0f);
    // Exactly one: the restart neither registered the track twice nor lost it.
    EXPECT_EQ(scene->timers->getClientCount(), 1u);
}

}  // namespace
}  // namespace kyr::test
