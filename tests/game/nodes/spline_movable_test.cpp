// The moving spline in a scene: its children a tick behind the run's time,
// the seeded random start, the delay, the end and the loop with their
// states, a run of no length, the turn along the curve, and what is saved.
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/scene/node_state.h"
#include "game/nodes/spline_movable_node.h"
#include "tests/game/nodes/nodes_rig.h"

#include <cmath>
#include <string>

namespace game::test {
namespace {

// Runs a moving spline inside a small scene and checks where its child stands after fixed time
// steps. The two string builders make the scene text, the fixture's start() writes it to a file,
// loads it and picks out the cart and its rider, and step() then drives the run. Expected
// positions come from the cart's own curve, so the tests check the timing along it and not the
// curve's shape. start() has to come first in each fixture test, since the node pointers are null
// until then. The last test builds bare nodes instead, to see what is saved.
std::string lastingState(const char* name) {
    return std::string("<State Name=\"") + name +
           "\"><Animator Type=\"KeyFrame\"><Properties><bool Name=\"DebugDataVisible\" Value=\"false\"/></Properties>"
           "<KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"600000\" Value0=\"false\"/></Animator></State>";
}

// The extra text lands inside the cart's Properties element, so it must consist of property
// elements. The rider starts at 5, 5, 9, away from the curves used here, so a rider that was never
// moved can be told from one placed on the curve.
std::string splineScene(const char* vertices, const char* extra) {
    return "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Road\"/></Properties>\n"
           " <SceneNode Type=\"GSplineMovableNode\"><Properties><string Name=\"Name\" Value=\"Cart\"/>\n"
           "  <string Name=\"Vertices\" Value=\"" + std::string(vertices) + "\"/>\n" + extra +
           " </Properties>\n"
           "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Rider\"/>"
           "<vector3d Name=\"Position\" Value=\"5, 5, 9\"/></Properties>\n"
           "   <States>" + lastingState("MoveBegin") + lastingState("MoveEnd") + "</States>\n"
           "  </SceneNode>\n"
           " </SceneNode>\n"
           "</SceneNode>\n";
}

class SplineMovableTest : public ::testing::Test {
protected:
    // A failed ASSERT in here returns from this helper only and not from the calling test, which
    // would go on with null node pointers.
    void start(const char* vertices, const char* extra) {
        rig_.dir.write("road.kscn", splineScene(vertices, extra));
        ASSERT_TRUE(rig_.start());
        scene_ = rig_.enter("road.kscn");
        ASSERT_TRUE(scene_);
        cart_ = static_cast<GSplineMovableNode*>(childPath(scene_.get(), {"Cart"}));
        ASSERT_NE(cart_, nullptr);
        ASSERT_TRUE(cart_->isKindOf(GameTypeId::SplineMovableNode));
        ASSERT_TRUE(cart_->isKindOf(GameTypeId::SplineNode));
        rider_ = childPath(cart_, {"Rider"});
    }
    // Gives "-" for a rider without a current state, so a comparison fails with readable text
    // instead of following a null pointer.
    std::string riderState() const {
        return rider_->getCurrentState() ? rider_->getCurrentState()->getName().c_str() : "-";
    }
    vector2d expected(f32 t) { return cart_->spline().pointAt(t); }
    void expectAt(f32 t) {
        const vector2d p = expected(t);
        EXPECT_FLOAT_EQ(rider_->getPosition().X, p.X) << "t " << t;
        EXPECT_FLOAT_EQ(rider_->getPosition().Y, p.Y) << "t " << t;
        // The scene file gives the rider a Z of 9, so a zero here shows that the run writes Z as
        // well.
        EXPECT_EQ(rider_->getPosition().Z, 0.0f);
    }

    NodesRig rig_;
    // Holds the scene for the whole test; cart_ and rider_ are plain pointers into its tree.
    RefHandle<SceneNode> scene_;
    GSplineMovableNode* cart_ = nullptr;
    BaseNode* rider_ = nullptr;
};

TEST_F(SplineMovableTest, ChildrenFollowTheRunOneTickBehindAndTheRunEndsAtTheCurvesEnd) {
    start("0;0,60;20,120;0", "  <int Name=\"MovingTime\" Value=\"90\"/>\n");
    cart_->setProperty("Start", CPropertyDataBool::create(true));
    EXPECT_TRUE(cart_->isMoving());
    EXPECT_EQ(riderState(), "MoveBegin");
    rig_.step(30);
    // The tick places the rider before its own 30 counts, so three ticks show 0, 30/90 and 60/90,
    // and only the fourth reaches 90/90.
    expectAt(0.0f);
    rig_.step(30);
    expectAt(30.0f / 90.0f);
    rig_.step(30);
    expectAt(60.0f / 90.0f);
    EXPECT_TRUE(cart_->isMoving());
    // The tick that finds the run complete puts the rider at the end and
    // plays "MoveEnd" in the same tick.
    rig_.step(30);
    EXPECT_FLOAT_EQ(rider_->getPosition().X, 120.0f);
    EXPECT_FLOAT_EQ(rider_->getPosition().Y, 0.0f);
    EXPECT_FALSE(cart_->isMoving());
    EXPECT_EQ(riderState(), "MoveEnd");
    // A finished run gives up its timer manager, so the further step below must leave the rider
    // where it is.
    EXPECT_EQ(cart_->getTimerManager(), nullptr);
    rig_.step(30);
    EXPECT_FLOAT_EQ(rider_->getPosition().X, 120.0f);
}

// A looped run taken out of its scene stops and leaves its timer manager,
// which would otherwise hold it, its children and their pictures.
TEST_F(SplineMovableTest, ALoopedRunTakenOutOfItsSceneLeavesItsTimerManager) {
    start("0;0,60;20,120;0", "  <bool Name=\"Looped\" Value=\"true\"/><int Name=\"MovingTime\" Value=\"90\"/>\n");
    cart_->setProperty("Start", CPropertyDataBool::create(true));
    rig_.step(30);
    rig_.step(30);
    ASSERT_NE(cart_->getTimerManager(), nullptr);
    // This reference keeps the cart alive after the scene lets go of it; the checks below still
    // read through cart_.
    RefHandle<BaseNode> kept = RefHandle<BaseNode>::share(cart_);
    ASSERT_TRUE(scene_->removeChild(cart_));
    rig_.step(30);
    EXPECT_EQ(cart_->getTimerManager(), nullptr);
    EXPECT_FALSE(cart_->isMoving());
}

TEST_F(SplineMovableTest, ANegativeShiftStartsAtASeededRandomPointAndALoopStartsAgain) {
    start("0;0,100;0", "  <int Name=\"TimeShift\" Value=\"-1\"/>\n  <bool Name=\"Looped\" Value=\"true\"/>\n");
    // Seeded after the scene has loaded, so numbers drawn during loading cannot shift the
    // sequence. The twin generator with the same seed then foretells the first number beginMove
    // draws.
    getServices().getRandomGenerator()->seed(77);
    RefHandle<RandomGenerator> same = makeRef<RandomGenerator>();
    same->seed(77);
    const u32 r = same->next();
    // Scales the 32-bit number to 0 up to 2999, as 3000 is the run's length when the scene names
    // none. A draw of 2147483648, half the range, would start the run at 1500.
    const s32 startTime = static_cast<s32>(3000.0 * (static_cast<f64>(r) / 4294967296.0));
    cart_->beginMove(true);
    EXPECT_EQ(cart_->getTime(), startTime);
    rig_.step(30);
    expectAt(static_cast<f32>(startTime) / 3000.0f);
    EXPECT_EQ(cart_->getTime(), startTime + 30);

    // Past the end the loop begins a new run (a new random point, plus that
    // tick's time) and plays "MoveBegin" again.
    cart_->setTimeShift(0);
    // Puts the rider in the other state by hand, so that finding "MoveBegin" below proves the loop
    // played it again.
    rider_->setState(NameId("MoveEnd"), nullptr, NameId());
    // The time is already at least 30, so another 3000 passes the end whatever the random start
    // was.
    rig_.run(3000, 30);
    EXPECT_TRUE(cart_->isMoving());
    EXPECT_EQ(riderState(), "MoveBegin");
    EXPECT_LT(cart_->getTime(), 3000);
}

TEST_F(SplineMovableTest, TheStartDelayHoldsTheChildrenButNotTheFirstState) {
    start("0;0,100;0", "  <int Name=\"StartDelay\" Value=\"100\"/>\n");
    cart_->setStart(true);
    EXPECT_EQ(riderState(), "MoveBegin");
    EXPECT_EQ(cart_->getDelayLeft(), 100);
    // Four ticks make 120 and use up the delay of 100, yet the tick that crosses it does not place
    // the rider. The fifth tick does, at the start of the curve.
    for (int i = 0; i < 4; ++i) rig_.step(30);
    EXPECT_EQ(rider_->getPosition(), vector3d(5, 5, 9));
    rig_.step(30);
    expectAt(0.0f);
    // Paused, nothing goes on.
    cart_->setProperty("Paused", CPropertyDataBool::create(true));
    const s32 time = cart_->getTime();
    rig_.run(300, 30);
    EXPECT_EQ(cart_->getTime(), time);
    // A run started by the loop or by hand without the delay.
    cart_->setPaused(false);
    cart_->beginMove(false);
    // StartDelay is still 100 here; the false argument alone skips the wait.
    EXPECT_EQ(cart_->getDelayLeft(), 0);
}

TEST_F(SplineMovableTest, ARunOfNoLengthPutsTheChildrenAtTheEndAtOnce) {
    start("0;0,40;30", "  <int Name=\"MovingTime\" Value=\"0\"/>\n");
    // Neither length can serve as a divisor for a fraction of the run, so both must count as
    // already complete. One tick is enough, where the run of 90 above needs four.
    for (s32 movingTime : {0, -50}) {
        SCOPED_TRACE(movingTime);
        cart_->setMovingTime(movingTime);
        cart_->setStart(true);
        rig_.step(30);
        EXPECT_FLOAT_EQ(rider_->getPosition().X, 40.0f);
        EXPECT_FLOAT_EQ(rider_->getPosition().Y, 30.0f);
        EXPECT_FALSE(cart_->isMoving());
        EXPECT_EQ(riderState(), "MoveEnd");
    }
}

TEST_F(SplineMovableTest, ChildrenTurnAlongTheCurve) {
    start("0;0,0;100", "  <bool Name=\"AlignByTangent\" Value=\"true\"/>\n");
    // Three different values, so an axis that should stay as it was can be recognised afterwards.
    rider_->setRotation(vector3d(1, 2, 3));
    cart_->setStart(true);
    rig_.step(30);
    // Straight down the screen: 90 degrees, turned by a further 90.
    EXPECT_FLOAT_EQ(rider_->getRotation().Z, 180.0f);
    EXPECT_EQ(rider_->getRotation().X, 1.0f);
    // Stopping from any state plays "MoveEnd".
    cart_->setProperty("Start", CPropertyDataBool::create(false));
    EXPECT_EQ(riderState(), "MoveEnd");
    EXPECT_EQ(cart_->getTime(), 0);
}

TEST(SplineMovableNodeTest, WithoutASceneItNeverMovesAndOnlySettingsAreSaved) {
    NodesRig rig;
    ASSERT_TRUE(rig.start());
    RefHandle<GSplineMovableNode> node = makeRef<GSplineMovableNode>(ResourceKey(), nullptr, nullptr);
    node->setStart(true);
    EXPECT_FALSE(node->isMoving());
    EXPECT_EQ(node->getTimerManager(), nullptr);

    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    node->writeProperties(*defaults);
    for (const char* key : {"AlignByTangent", "Looped", "TimeShift", "StartDelay", "MovingTime", "Paused", "Start"}) {
        // A negative index means the key is absent, so settings left at their defaults are not
        // written.
        EXPECT_LT(defaults->indexOf(key), 0) << key;
    }
    node->setLooped(true);
    node->setTimeShift(-1);
    node->setStartDelay(-5);
    node->setMovingTime(1200);
    node->setPaused(true);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    EXPECT_TRUE(set->getBool("Looped"));
    EXPECT_EQ(set->getInt("TimeShift"), -1);
    // A negative delay is left out of the saved set, unlike the TimeShift of -1, which has a
    // meaning of its own and is kept.
    EXPECT_LT(set->indexOf("StartDelay"), 0);
    EXPECT_EQ(set->getInt("MovingTime"), 1200);
    EXPECT_LT(set->indexOf("Paused"), 0);
    // A file naming "Start" starts nothing.
    set->setBool("Start", true);
    RefHandle<GSplineMovableNode> read = makeRef<GSplineMovableNode>(ResourceKey(), nullptr, nullptr);
    read->readProperties(*set);
    EXPECT_EQ(read->getMovingTime(), 1200);
    EXPECT_TRUE(read->getLooped());
    EXPECT_FALSE(read->isMoving());
    RefHandle<BaseNode> copy = node->clone(nullptr);
    // The clone is paused although writeProperties left "Paused" out, so a copy carries more than
    // the saved settings do.
    EXPECT_TRUE(static_cast<GSplineMovableNode*>(copy.get())->getPaused());
    EXPECT_EQ(static_cast<GSplineMovableNode*>(copy.get())->getTimeShift(), -1);
}

}  // namespace
}  // namespace game::test
