// Node states on a node in a scene: entering, the end report and the next
// state, stopping, missing states and fallbacks, children's completion
// counting, and the "State" element.
#include "engine/core/logger.h"
#include "engine/scene/base_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "engine/scene/set_animators.h"
#include "tests/scene/node_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

using Lines = std::vector<std::string>;

// scene > parent > node, with event logs on the parent and the node.
class StateFixture : public ::testing::Test {
protected:
    // The logs are attached before the scene, so nothing sent while the tree is attached could be
    // missed. Both logs answer false until a test fills take, which lets the events go on as if
    // the logs were not there.
    void SetUp() override {
        scene = makeNode<TestScene>("scene");
        parent = makeNode("parent", scene.get());
        node = makeNode("node", parent.get());
        parentLog = makeRef<EventLog>();
        nodeLog = makeRef<EventLog>();
        parent->addPreHandler(parentLog.get());
        node->addPreHandler(nodeLog.get());
        scene->attach();
    }

    // A state with a 100 ms track on Position, hiding the node at its end.
    RefHandle<NodeState> timedState(const char* name, const char* next = "") {
        // The numbers are chosen so that X tells the time played: 10 units in 100 ms is 1 unit per
        // 10 ms, so 40 ms gives 4. A hidden node is the sign that the end animators were applied.
        RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
        state->setNextState(NameId(next));
        state->addAnimator(positionTrack({{0, 0, 0}, {100, 10, 0}}).get());
        state->addEndAnimator(setVisible(false).get());
        return state;
    }

    // Without run animators there is nothing to wait for, so the state starts and ends inside the
    // setState call. Making the node visible undoes what timedState does at its end, which shows
    // which of the two came last.
    RefHandle<NodeState> instantState(const char* name, const char* next = "") {
        RefHandle<NodeState> state = makeRef<NodeState>(NameId(name));
        state->setNextState(NameId(next));
        state->addStartAnimator(setVisible(true).get());
        return state;
    }

    RefHandle<TestScene> scene;
    RefHandle<BaseNode> parent;
    RefHandle<BaseNode> node;
    // The two logs see different things: the node's log gets the start and end of its own states
    // (76 and 77) and reports from its children, while the parent's log gets the finished report
    // (80) that names the node.
    RefHandle<EventLog> parentLog;
    RefHandle<EventLog> nodeLog;
};

TEST_F(StateFixture, TimedStateReportsItsEndAndChainsToTheNextState) {
    node->addState(timedState("Show", "Idle").get());
    node->addState(instantState("Idle").get());

    node->setState(NameId("Show"), nullptr, NameId());
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show"}));
    EXPECT_EQ(node->getCurrentState(), node->getState(NameId("Show")));
    // 60 of the 100 ms have passed, so X is 10 * 60 / 100 = 6. The parent hears nothing while the
    // state is still running.
    scene->tick(60);
    EXPECT_FLOAT_EQ(node->getPosition().X, 6.0f);
    EXPECT_TRUE(parentLog->lines.empty());

    // The total is now 120 ms. The track stops at its last key, and the animator reports the 20 ms
    // it was late by, hence "75 t20".
    scene->tick(60);
    EXPECT_FLOAT_EQ(node->getPosition().X, 10.0f);
    // The whole chain happens within one tick: the track finishes, Show ends, and Idle is entered
    // and ends at once because it has nothing to run.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show", "75 t20", "77 Show", "76 Idle", "77 Idle"}));
    EXPECT_EQ(parentLog->lines, (Lines{"80 node:Show", "80 node:Idle"}));
    // The end animators ran before Idle made the node visible again.
    EXPECT_TRUE(node->isVisible());
    // A state that has ended stays the current one until another is entered.
    EXPECT_EQ(node->getCurrentState(), node->getState(NameId("Idle")));
}

TEST_F(StateFixture, ParentThatHandlesTheEndKeepsTheNextStateFromStarting) {
    node->addState(timedState("Show", "Idle").get());
    node->addState(instantState("Idle").get());
    // The parent's log now answers true to the finished report. That answer is what holds back
    // Idle; in the test above the same states chain because nobody takes the report.
    parentLog->take = {EventId::SceneNodeStateFinished};
    node->setState(NameId("Show"), nullptr, NameId());
    // One tick of 200 ms overshoots the track by 100 ms, which is the t100 below.
    scene->tick(200);
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show", "75 t100", "77 Show"}));
    // Idle would have made the node visible, so a hidden node shows both that Show was completed
    // and that Idle was not entered.
    EXPECT_FALSE(node->isVisible()) << "Show's end animators ran";
}

TEST_F(StateFixture, StoppingInterruptsOnceAndAppliesTheEndAnimatorsOnce) {
    node->addState(timedState("Show", "Idle").get());
    node->addState(instantState("Idle").get());
    node->setState(NameId("Show"), nullptr, NameId());
    scene->tick(40);

    node->stopState(NameId("Show"), false);
    // The interruption is reported inside stopState, without waiting for a tick. The parent still
    // gets its finished report, so it isn't left waiting, but an interrupted state does not go on
    // to its next state.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show", "77 Show interrupted"}));
    EXPECT_EQ(parentLog->lines, (Lines{"80 node:Show"}));
    EXPECT_FALSE(node->isVisible());
    // Without the jump to the end the track is left where 40 ms brought it.
    EXPECT_FLOAT_EQ(node->getPosition().X, 4.0f);

    // Shown again by hand, so that a second run of the end animators would be noticed.
    node->setVisible(true);
    node->stopState(NameId("Show"), false);
    EXPECT_EQ(nodeLog->lines.size(), 2u) << "a stopped state reports nothing more";
    EXPECT_TRUE(node->isVisible()) << "end animators apply once per run";
    // Long enough to finish the track if it were still being ticked.
    scene->tick(200);
    EXPECT_EQ(nodeLog->lines.size(), 2u);
    EXPECT_FLOAT_EQ(node->getPosition().X, 4.0f) << "the track left the timer";

    // Stopping with jump to end puts the track at its last key.
    node->setState(NameId("Show"), nullptr, NameId());
    scene->tick(40);
    // Again just 40 ms have been played, so X would be 4 without the jump.
    node->stopState(NameId("Show"), true);
    EXPECT_FLOAT_EQ(node->getPosition().X, 10.0f);
}

TEST_F(StateFixture, EnteringAnotherStateStopsTheCurrentOne) {
    node->addState(timedState("Show").get());
    node->addState(instantState("Idle").get());
    node->setState(NameId("Show"), nullptr, NameId());
    // The third argument is the name put in the reports in place of the state's own; with an empty
    // name the events carry the name that was asked for.
    node->setState(NameId("Idle"), nullptr, NameId("Reported"));
    // The old state is closed before the new one is announced, so a listener never sees two states
    // of the node open at once.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show", "77 Show interrupted", "76 Reported", "77 Reported"}));
    EXPECT_EQ(parentLog->lines, (Lines{"80 node:Show", "80 node:Reported"}));
}

// A state the node leaves while it is still starting does not go on to run:
// its tracks never start, it never reports an end of its own, and the state
// the node entered meanwhile is the one that plays.
TEST_F(StateFixture, StateReplacedOrStoppedDuringItsOwnStartDoesNotRun) {
    // Its start animator sends the child into an instant state; the child's
    // end report switches the node to Idle before Show's tracks would start.
    RefHandle<BaseNode> kid = makeNode("kid", node.get());
    // Pop ends at once, and the kid's finished report goes to its parent, which is the node. That
    // brings it to nodeLog while Show is still applying its start animators.
    kid->addState(instantState("Pop").get());
    RefHandle<NodeState> show = timedState("Show");
    RefHandle<SetStates> popChildren = makeRef<SetStates>();
    popChildren->addEntry({NameId("Pop"), {}});
    show->addStartAnimator(popChildren.get());
    node->addState(show.get());
    node->addState(instantState("Idle").get());
    node->setVisible(true);
    nodeLog->actionType = EventId::SceneNodeStateFinished;
    // Enters Idle from inside Show's own setState call. The log clears its action before running
    // it, so this happens once.
    nodeLog->action = [this](CEvent*) { node->setState(NameId("Idle"), nullptr, NameId()); };

    node->setState(NameId("Show"), nullptr, NameId());
    EXPECT_EQ(node->getCurrentState(), node->getState(NameId("Idle")));
    // Twice the length of Show's track, so a track that had been started after all would have
    // moved the node.
    scene->tick(200);
    EXPECT_FLOAT_EQ(node->getPosition().X, 0.0f) << "Show's track never ran";
    EXPECT_EQ(node->getState(NameId("Show"))->getRunningCount(), 0u);
    // The log writes its line before it runs the action, so Idle's two events come right after "80
    // kid:Pop". The report that the children are done, 84, is sent when that handler has returned.
    // There is no "77 Show", because Show was replaced before it got to run.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Show", "82 node:Pop", "80 kid:Pop", "76 Idle", "77 Idle", "84 node:Pop"}));
    EXPECT_TRUE(node->isVisible()) << "Idle came after Show's end values";

    // A stop while the state reports its start ends it there.
    RefHandle<BaseNode> other = makeNode("other", parent.get());
    // A log of its own, so that the lines and the action used above don't mix with this second
    // case.
    RefHandle<EventLog> otherLog = makeRef<EventLog>();
    other->addPreHandler(otherLog.get());
    other->addState(timedState("Show").get());
    otherLog->actionType = EventId::SceneNodeStateStarted;
    // Stops the state from within its own start report, before its track has started. The handle
    // is captured by reference, which is fine as long as it outlives the events sent here.
    otherLog->action = [&other](CEvent*) { other->stopState(NameId("Show"), false); };
    other->setState(NameId("Show"), nullptr, NameId());
    scene->tick(200);
    EXPECT_FLOAT_EQ(other->getPosition().X, 0.0f);
    EXPECT_EQ(other->getState(NameId("Show"))->getRunningCount(), 0u);
    // Unlike a stop in the middle of a run, a stop at this point gives no interrupted end report.
    EXPECT_EQ(otherLog->lines, (Lines{"76 Show"}));
    EXPECT_FALSE(other->isVisible()) << "the stop applied the end values once";
}

TEST_F(StateFixture, MissingStatesReportAtOnceAndFallbacksAreFollowed) {
    node->addState(instantState("Normal").get());
    node->setState(NameId("Nope"), nullptr, NameId());
    // A missing state is reported as missing (78) and then as finished (80), so a parent counting
    // its children does not wait for ever. Both go to the parent; the node's own log stays empty
    // because no state was entered.
    EXPECT_EQ(parentLog->lines, (Lines{"78 node:Nope", "80 node:Nope"}));
    EXPECT_TRUE(nodeLog->lines.empty());

    parentLog->lines.clear();
    // Asked for a replacement when the node lacks the state. An empty name means there is none.
    StateFallback fallback = [](NameId name) { return name == NameId("Pressed") ? NameId("Normal") : NameId(); };
    node->setState(NameId("Pressed"), fallback, NameId());
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Pressed", "77 Pressed"})) << "reported under the asked name";

    // With bubbling the report climbs past the parent.
    RefHandle<EventLog> sceneLog = makeRef<EventLog>();
    scene->addPreHandler(sceneLog.get());
    parentLog->lines.clear();
    // The scene's log sees the reports as well, since the parent's log does not take them.
    node->setBubbleAnimStateEvents(true);
    node->setState(NameId("Gone"), nullptr, NameId());
    EXPECT_EQ(parentLog->lines, (Lines{"78 node:Gone", "80 node:Gone"}));
    EXPECT_EQ(sceneLog->lines, (Lines{"78 node:Gone", "80 node:Gone"}));
}

TEST_F(StateFixture, ChildrenStatesAreCountedUntilTheLastFinishes) {
    // Without children the node reports to itself at once.
    node->setChildrenState(NameId("Show"), nullptr, 1);
    EXPECT_EQ(nodeLog->lines, (Lines{"82 node:Show", "84 node:Show"}));

    RefHandle<BaseNode> timed = makeNode("timed", node.get());
    RefHandle<BaseNode> lacking = makeNode("lacking", node.get());
    RefHandle<BaseNode> grandchild = makeNode("grand", timed.get());
    timed->addState(timedState("Show").get());
    // The grandchild has the state too, so the depth limit is the one thing that can keep it from
    // being entered below.
    grandchild->addState(timedState("Show").get());
    nodeLog->lines.clear();
    parentLog->lines.clear();

    // Two children are counted. The one without the state reports 78 and 80 within this call,
    // which brings the count from 2 to 1; the timed one is counted off when its track ends.
    node->setChildrenState(NameId("Show"), nullptr, 1);
    EXPECT_EQ(node->getPendingChildren(NameId("Show")), 1u) << "the child without the state counted at once";
    EXPECT_EQ(grandchild->getCurrentState(), nullptr) << "depth 1 stops at the direct children";
    // Past the end of the 100 ms track, so the last child reports and the node sends 84 straight
    // after it.
    scene->tick(150);
    EXPECT_EQ(node->getPendingChildren(NameId("Show")), 0u);
    EXPECT_EQ(nodeLog->lines, (Lines{"82 node:Show", "78 lacking:Show", "80 lacking:Show", "80 timed:Show",
                                     "84 node:Show"}));
    EXPECT_EQ(parentLog->lines, (Lines{"84 node:Show"})) << "an unhandled 84 goes on to the parent";

    // Unlimited depth reaches the grandchild too.
    node->setChildrenState(NameId("Show"), nullptr, -1);
    EXPECT_NE(grandchild->getCurrentState(), nullptr);
}

TEST_F(StateFixture, RunAnimatorsAllReportBeforeTheStateEnds) {
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Both"));
    state->addAnimator(positionTrack({{0, 0, 0}, {50, 5, 0}}).get());
    // A dummy track has no properties to move and serves as a plain delay, here of 200 ms.
    RefHandle<KeyFrame> longer = makeRef<KeyFrame>();
    longer->setDummy(true);
    longer->addKey(AnimationKey{{}, 0, -1, 0});
    longer->addKey(AnimationKey{{}, 200, -1, 0});
    state->addAnimator(longer.get());
    node->addState(state.get());
    node->setState(NameId("Both"), nullptr, NameId());
    scene->tick(100);
    // The short track is 50 ms past its end and has reported, but the state stays open for the
    // longer one.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Both", "75 t50"}));
    scene->tick(120);
    // At 220 ms the delay is 20 ms over, and with no animator left to wait for the state ends.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Both", "75 t50", "75 t20", "77 Both"}));
}

TEST_F(StateFixture, LoopingTrackEndsTheStateAfterItsFirstLoopWithoutEndAnimators) {
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Pulse"));
    // The last 0 is the goto index: on reaching the second key the track goes back to the first.
    state->addAnimator(positionTrack({{0, 0, 0}, {100, 10, 0, KeyInterpolation::Linear, 0}}).get());
    state->addEndAnimator(setVisible(false).get());
    node->addState(state.get());
    node->setState(NameId("Pulse"), nullptr, NameId());
    scene->tick(120);
    // The first pass counts as the animator's end, so whoever waits for this state is released
    // even though the track never stops.
    EXPECT_EQ(nodeLog->lines, (Lines{"76 Pulse", "75 t20 looped", "77 Pulse"}));
    // The end animators would have hidden the node. They are left out because the track is still
    // playing.
    EXPECT_TRUE(node->isVisible());
    // 250 ms in all is two full passes and 50 ms of the third, so X is 5.
    scene->tick(130);
    EXPECT_FLOAT_EQ(node->getPosition().X, 5.0f) << "the track goes on looping";
    EXPECT_EQ(nodeLog->lines.size(), 3u) << "later loops report nothing";
}

TEST(NodeStateWithoutScene, AppliesStartValuesAndNeverEnds) {
    // No TestScene stands above these nodes, so there is no timer manager to play a track.
    RefHandle<BaseNode> parent = makeNode("parent");
    RefHandle<BaseNode> node = makeNode("node", parent.get());
    RefHandle<EventLog> log = makeRef<EventLog>();
    node->addPreHandler(log.get());
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Show"));
    state->addStartAnimator(setVisible(false).get());
    // The first key is at X 3 rather than 0, so the check below can tell that its value was
    // applied on entry.
    state->addAnimator(positionTrack({{0, 3, 0}, {100, 10, 0}}).get());
    node->addState(state.get());
    node->setState(NameId("Show"), nullptr, NameId());
    EXPECT_EQ(log->lines, (Lines{"76 Show"}));
    EXPECT_FALSE(node->isVisible());
    EXPECT_FLOAT_EQ(node->getPosition().X, 3.0f);
    // The track was put at its first key but is not counted as running. The state has reported its
    // start and, with nothing to drive it, no end follows.
    EXPECT_EQ(state->getRunningCount(), 0u);
}

TEST_F(StateFixture, DefaultStatesStartWhenTheTreeReachesAScene) {
    RefHandle<BaseNode> loose = makeNode("loose");
    loose->addState(instantState("Appear").get());
    loose->setDefaultState(NameId("Appear"));
    // Hidden first, so that becoming visible proves the default state was entered.
    loose->setVisible(false);
    RefHandle<BaseNode> inner = makeNode("inner", loose.get());
    inner->addState(timedState("Appear").get());
    inner->setDefaultState(NameId("Appear"));
    EXPECT_FALSE(loose->isVisible());
    // Joining a tree that has a scene is what starts the default states, for the added node and
    // for the nodes below it.
    node->addChild(loose.get());
    EXPECT_TRUE(loose->isVisible());
    EXPECT_NE(inner->getCurrentState(), nullptr);
    scene->tick(150);
    EXPECT_FLOAT_EQ(inner->getPosition().X, 10.0f);
}

TEST_F(StateFixture, ChainThatNeverSettlesIsCutWithALogLine) {
    // Two states without run animators naming each other as next.
    node->addState(instantState("Ping", "Pong").get());
    node->addState(instantState("Pong", "Ping").get());
    LogCapture capture;
    node->setState(NameId("Ping"), nullptr, NameId());
    // Ping and Pong end as soon as they are entered, so without a limit this one setState call
    // would not return. Each entry logs two lines, 76 and 77: the first entry plus
    // kMaxImmediateStateChain further ones.
    EXPECT_EQ(nodeLog->lines.size(), 2u * (BaseNode::kMaxImmediateStateChain + 1));
    EXPECT_TRUE(capture.contains("Node state chain does not settle"));
}

TEST(NodeStateXml, WritesAndReadsItsAnimators) {
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Show"));
    RefHandle<KeyFrame> track = positionTrack({{0, 0, 0}, {250, 10, 20}});
    track->setName(NameId("slide"));
    state->addAnimator(track.get());
    state->addStartAnimator(setVisible(true).get());
    RefHandle<SetStates> children = makeRef<SetStates>();
    children->addEntry({NameId("Show"), {}});
    state->addEndAnimator(children.get());
    const std::string text = writtenXml([&](XmlWriter& w) { state->writeXml(w); });
    // An empty next state is left out of the element instead of being written as an empty
    // attribute.
    EXPECT_EQ(text.find("NextState"), std::string::npos);
    EXPECT_EQ(text.substr(0, text.find('\n')), "<State Name=\"Show\">");

    RefHandle<XmlReader> reader = xmlReader(text);
    // readXml expects the reader to stand on the State element already.
    ASSERT_TRUE(readToElement(*reader, u"State"));
    RefHandle<NodeState> back = makeRef<NodeState>(NameId("Show"));
    TestAnimatorFactory factory;
    back->readXml(*reader, nullptr, &factory);
    EXPECT_TRUE(back->getNextState().empty());
    // The sizes are asserted because the checks below index into these lists.
    ASSERT_EQ(back->getRunAnimators().size(), 1u);
    ASSERT_EQ(back->getStartAnimators().size(), 1u);
    ASSERT_EQ(back->getEndAnimators().size(), 1u);
    EXPECT_STREQ(back->getRunAnimators()[0]->getName().str().c_str(), "slide");
    EXPECT_EQ(back->getRunAnimators()[0]->duration(), 250u);
    EXPECT_TRUE(back->getStartAnimators()[0]->isKindOf(AnimatorTypeId::SetProps));
    EXPECT_TRUE(back->getEndAnimators()[0]->isKindOf(AnimatorTypeId::SetStates));
    // Writing the state that was read must give the same text, which also covers values not
    // checked one by one above, such as the track's keys.
    EXPECT_EQ(writtenXml([&](XmlWriter& w) { back->writeXml(w); }), text);
}

TEST(NodeStateXml, SkipsAnimatorsOfUnknownTypes) {
    const std::string text =
        "<State Name=\"Show\" NextState=\"Idle\">"
        "<Animator Type=\"KeyFrameX\"><KeyFrame t=\"0\"/></Animator>"
        "<StartAnimator Type=\"SetProps\"><bool Name=\"Visible\" Value=\"0\"/></StartAnimator>"
        "<EndAnimator Type=\"SetStates\"/>"
        "<Animator Type=\"KeyFrame\" Dummy=\"1\"><KeyFrame t=\"0\"/><KeyFrame t=\"40\"/></Animator>"
        "</State><After/>";
    // The text mixes an unknown animator type that has a child element, an empty element and a
    // known track after both, so a reader that lost its place would miss the later animators or
    // run past the end of the state.
    RefHandle<XmlReader> reader = xmlReader(text);
    ASSERT_TRUE(readToElement(*reader, u"State"));
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Show"));
    TestAnimatorFactory factory;
    state->readXml(*reader, nullptr, &factory);
    // One and not two: the unknown type is dropped together with its content, and the track with
    // the 40 ms duration is the one that remains.
    EXPECT_EQ(state->getRunAnimators().size(), 1u);
    EXPECT_EQ(state->getStartAnimators().size(), 1u);
    EXPECT_EQ(state->getEndAnimators().size(), 1u) << "an empty animator element reads no further";
    EXPECT_EQ(state->getRunAnimators()[0]->duration(), 40u);
    ASSERT_TRUE(reader->read());
    EXPECT_TRUE(reader->getNodeName() == u"After") << "reading stops at the end of the state";

    RefHandle<BaseNode> node = makeNode("node");
    node->addState(state.get());
    // The state that was read also works without a scene, since start values are applied on entry.
    node->setState(NameId("Show"), nullptr, NameId());
    EXPECT_FALSE(node->isVisible());
}

TEST(NodeStateClone, CopiesTheAnimatorsForANewTarget) {
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("Show"));
    state->setNextState(NameId("Idle"));
    state->addAnimator(positionTrack({{0, 0, 0}, {100, 10, 0}}).get());
    state->addStartAnimator(setVisible(false).get());
    RefHandle<BaseNode> node = makeNode("node");
    // Gives the original a target, so the null targets checked on the copy show that it was not
    // carried over.
    node->addState(state.get());

    RefHandle<NodeState> copy = state->clone();
    EXPECT_EQ(copy->getNextState(), NameId("Idle"));
    EXPECT_EQ(copy->getTarget(), nullptr);
    ASSERT_EQ(copy->getRunAnimators().size(), 1u);
    // The animators themselves are copied, not shared. They keep their own target and owner state,
    // so one object could not serve two states.
    EXPECT_NE(copy->getRunAnimators()[0].get(), state->getRunAnimators()[0].get());
    EXPECT_EQ(copy->getRunAnimators()[0]->getOwnerState(), copy.get());
    EXPECT_EQ(copy->getRunAnimators()[0]->getTarget(), nullptr);
}

}  // namespace
}  // namespace kyr::test
