// Walking characters: the advance per tick and its time modifier, paths of
// one point, both path orders, several segments in one tick, the depth of
// the feet, the direction table and the body's states.
#include "tests/game/level/level_rig.h"

#include "engine/scene/node_state.h"
#include "game/base/game_names.h"

#include <cmath>
#include <string>
#include <vector>

namespace game::test {
namespace {

// A character that counts its hooks and can refuse directions.
class Walker : public GCharacterNode {
public:
    using GCharacterNode::GCharacterNode;
    // Both hooks only count. The tests compare the counts to tell a walk that began from one that
    // ended, and to see that an arrival is not reported twice.
    void onStartMoving() override { ++started; }
    void onArrived() override { ++arrived; }
    // With the default of -1 no index from 0 to 7 matches, so every direction is allowed. Setting
    // unavailable to 1 refuses direction 1 alone, whatever state name is passed.
    bool isDirectionAvailable(s32 index, NameId) const override { return index != unavailable; }
    s32 started = 0;
    s32 arrived = 0;
    s32 unavailable = -1;

protected:
    // The protected destructor keeps a Walker off the stack and out of a plain delete. The tests
    // hold it through a RefHandle.
    ~Walker() override = default;
};

// Copies the list in its given order. Whether the first point is the start or the destination is
// decided by the second argument of setPath, not here.
array<vector2d> points(std::initializer_list<vector2d> list) {
    array<vector2d> out;
    for (const vector2d& p : list) out.push_back(p);
    return out;
}

TEST(CharacterNodeTest, AdvancesSpeedTimesTimeScaledByTheLevelsDeliveryModifier) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    struct Case {
        f32 modifier;
        f32 advance;
    };
    // A tick of 30 ms advances 10.5 pixels at a modifier of 1, which is 0.35 pixels per ms, and 2
    // doubles it to 21. The values 0.01, 0 and -3 give 10.5 again: a tiny, zero or negative
    // modifier counts as 1, so it can neither stop a walker nor send it backwards.
    const Case cases[] = {{1.0f, 10.5f}, {2.0f, 21.0f}, {0.01f, 10.5f}, {0.0f, 10.5f}, {-3.0f, 10.5f}};
    for (const Case& c : cases) {
        RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
        RefHandle<LevelDescription> description = rig.description("<Level/>");
        // The modifier is set before the description is handed to the level, and the walker gets
        // the level before its path, so the first tick already runs with the modifier of this
        // case.
        description->modifiers().workerDeliveryTimeM = c.modifier;
        level->validateBuildingPlaces(description.get());
        RefHandle<GCharacterNode> walker = makeRef<GCharacterNode>(ResourceKey());
        walker->setLevelScene(level.get());
        ASSERT_TRUE(walker->setPath(points({{0, 0}, {100, 0}}), false));
        (void)walker->onTimer(30);
        EXPECT_NEAR(walker->getPosition().X, c.advance, 1e-3f) << c.modifier;
    }
    // Without a level the elapsed time is taken as it is.
    RefHandle<GCharacterNode> alone = makeRef<GCharacterNode>(ResourceKey());
    ASSERT_TRUE(alone->setPath(points({{0, 0}, {100, 0}}), false));
    (void)alone->onTimer(30);
    EXPECT_NEAR(alone->getPosition().X, 10.5f, 1e-3f);
}

TEST(CharacterNodeTest, OnePointArrivesAtOnceAndDoesNotMove) {
    RefHandle<Walker> walker = makeRef<Walker>(ResourceKey());
    walker->setPosition(vector3d(5, 5, 0));
    // False means that there is nothing to walk. Both hooks still run once, so code that waits for
    // the arrival is not left hanging, and the walker stays at (5, 5) instead of jumping to (50,
    // 50).
    EXPECT_FALSE(walker->setPath(points({{50, 50}}), true));
    EXPECT_EQ(walker->started, 1);
    EXPECT_EQ(walker->arrived, 1);
    EXPECT_EQ(walker->getPosition(), vector3d(5, 5, 0));
    // An empty path is treated as an arrival too, which brings the count to two.
    EXPECT_FALSE(walker->setPath(array<vector2d>(), true));
    EXPECT_EQ(walker->arrived, 2);
}

TEST(CharacterNodeTest, BothPathOrdersWalkTheSameWay) {
    RefHandle<GCharacterNode> a = makeRef<GCharacterNode>(ResourceKey());
    RefHandle<GCharacterNode> b = makeRef<GCharacterNode>(ResourceKey());
    // The flag is false for a path that begins with its start and true for one that begins with
    // its destination. The two lists are mirror images, so they describe one walk.
    ASSERT_TRUE(a->setPath(points({{0, 0}, {40, 0}, {40, 40}}), false));
    ASSERT_TRUE(b->setPath(points({{40, 40}, {40, 0}, {0, 0}}), true));
    // Five ticks cover 52.5 of the 80 pixels. The corner at 40 is passed in the fourth tick, at
    // 42, so the comparison covers both segments and the turn between them.
    for (s32 i = 0; i < 5; ++i) {
        (void)a->onTimer(30);
        (void)b->onTimer(30);
        EXPECT_EQ(a->getPosition(), b->getPosition()) << i;
    }
}

TEST(CharacterNodeTest, OneTickPassesSeveralShortSegmentsAndTurnsOncePerSegment) {
    RefHandle<Walker> walker = makeRef<Walker>(ResourceKey());
    walker->useMoveAnimations();
    // Screen y grows downwards, so the step from (3, 0) to (3, -3) goes up. The first segment
    // points right, which is direction 0 as soon as the path is set.
    ASSERT_TRUE(walker->setPath(points({{0, 0}, {3, 0}, {3, -3}, {0, -3}, {0, -100}}), false));
    EXPECT_EQ(walker->currentDirection(), 0);
    // 10.5 pixels: 3 right, 3 up, 3 left, then 1.5 on the last segment up.
    (void)walker->onTimer(30);
    EXPECT_EQ(walker->currentDirection(), 2);
    EXPECT_NEAR(walker->segmentDistance(), 1.5f, 1e-4f);
    EXPECT_NEAR(walker->getPosition().X, 0.0f, 1e-4f);
    EXPECT_NEAR(walker->getPosition().Y, -4.5f, 1e-4f);
    // Points already passed are dropped. Of the five, only the two ends of the current segment are
    // left, (0, -3) and (0, -100).
    EXPECT_EQ(walker->path().size(), 2u);
    EXPECT_EQ(walker->currentDirectionState(), GCharacterNode::walkingStates()[2]);
}

TEST(CharacterNodeTest, ArrivingStandsAndReportsOnce) {
    RefHandle<Walker> walker = makeRef<Walker>(ResourceKey());
    // The path is shorter than one tick's 10.5 pixels. The spare half pixel is dropped, so the
    // walker ends on exactly 10 and the check below needs no tolerance.
    ASSERT_TRUE(walker->setPath(points({{0, 0}, {10, 0}}), false));
    (void)walker->onTimer(30);
    EXPECT_EQ(walker->arrived, 1);
    EXPECT_EQ(walker->getPosition().X, 10.0f);
    EXPECT_EQ(walker->currentDirectionState(), names::level::Stand());
    EXPECT_TRUE(walker->path().empty());
    (void)walker->onTimer(30);
    // The path is empty by now, so a further tick must not run the arrival hook a second time.
    EXPECT_EQ(walker->arrived, 1);
}

TEST(CharacterNodeTest, DepthFollowsTheFeet) {
    RefHandle<GCharacterNode> left = makeRef<GCharacterNode>(ResourceKey());
    RefHandle<GCharacterNode> right = makeRef<GCharacterNode>(ResourceKey());
    // The bounds are set before placeAt because the depth includes the height of 40.
    left->setBounds(vector3d(20, 40, 0));
    right->setBounds(vector3d(20, 40, 0));
    left->placeAt(vector2d(100, 200));
    right->placeAt(vector2d(101, 200));
    // The depth is y plus height, plus a ten-thousandth of x: 200 + 40 + 0.01 = 240.01. The walker
    // at x 101 gets 240.0101, so two characters on the same row still have a fixed drawing order.
    EXPECT_FLOAT_EQ(left->getPosition().Z, 200.0f + 0.0001f * 100.0f + 40.0f);
    EXPECT_LT(left->getPosition().Z, right->getPosition().Z);
    EXPECT_EQ(left->boundsRect(), rect(100, 200, 120, 240));
}

TEST(CharacterNodeTest, DirectionTable) {
    struct Case {
        vector2d dir;
        s32 unavailable;
        s32 expected;
    };
    // 57.29578 is the number of degrees in a radian. The sines in the table are negated because y
    // grows downwards while the angles count anticlockwise from the right.
    const f32 deg50 = 50.0f / 57.29578f;
    const f32 deg350 = 350.0f / 57.29578f;
    // The indices run anticlockwise in steps of 45 degrees from 0 at the right, so 2 is up and 4
    // is left. A zero vector has no angle and gives 0. With Right refused, 350 degrees is 35 away
    // from 315 but 55 away from 45, hence 7.
    const Case cases[] = {
        {{1, 0}, -1, 0},   {{1, -1}, -1, 1},  {{0, -1}, -1, 2},  {{-1, -1}, -1, 3}, {{-1, 0}, -1, 4},
        {{-1, 1}, -1, 5},  {{0, 1}, -1, 6},   {{1, 1}, -1, 7},   {{0, 0}, -1, 0},
        // RightUp unavailable: 50 degrees is nearer Up (90) than Right (0).
        {{std::cos(deg50), -std::sin(deg50)}, 1, 2},
        // 45 degrees exactly lies as far from Right as from Up: the lower index.
        {{1, -1}, 1, 0},
        // 350 degrees is Right through the last sector.
        {{std::cos(deg350), -std::sin(deg350)}, -1, 0},
        // Right unavailable: 350 degrees goes to RightDown.
        {{std::cos(deg350), -std::sin(deg350)}, 0, 7},
    };
    for (const Case& c : cases) {
        RefHandle<Walker> walker = makeRef<Walker>(ResourceKey());
        walker->unavailable = c.unavailable;
        EXPECT_EQ(walker->DirectionFromAngle(c.dir, NameId()), c.expected) << c.dir.X << "," << c.dir.Y;
    }
}

TEST(CharacterNodeTest, StatesReachTheBodyOfTheTemplate) {
    RefHandle<GCharacterNode> walker = makeRef<GCharacterNode>(ResourceKey());
    // The state is added to the child and not to the walker, so finding it current there shows
    // that the walker hands its state down.
    RefHandle<BaseNode> child = makeRef<BaseNode>(ResourceKey(), walker.get());
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("MoveRight"));
    child->addState(state.get());
    walker->useMoveAnimations();
    ASSERT_TRUE(walker->setPath(points({{0, 0}, {100, 0}}), false));
    EXPECT_EQ(walker->currentDirectionState(), NameId("MoveRight"));
    ASSERT_TRUE(child->getCurrentState());
    EXPECT_EQ(child->getCurrentState()->getNameId(), NameId("MoveRight"));
    // Without a scene manager no template is applied and no body bound.
    walker->applyTemplate();
    EXPECT_EQ(walker->body(), nullptr);
}

TEST(CharacterNodeTest, MoveToWalksTheLevelsPathOrArrivesWhereItStands) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    // The road runs along y 16 for the whole width of the grid. With cells of 32 pixels it fills
    // the upper of two rows, and y 50, used at the end, falls in the lower one.
    rig.write("Level.kscn",
              node("GGameLevelScene", name("Level"),
                   node("BaseNode", name("Scene"),
                        node("GWGridNode", name("WGrid") + vec3("Bounds", "320, 64, 0")) +
                            node("BaseNode", name("SplineRoads"), node("GSplineNode", str("Vertices", "0;16,320;16"))))));
    RefHandle<GGameLevelScene> level = rig.load("Level.kscn");
    ASSERT_TRUE(level);
    level->paths().rebuild();
    RefHandle<Walker> walker = makeRef<Walker>(ResourceKey(), level->effectsLayer());
    walker->setLevelScene(level.get());
    ASSERT_TRUE(walker->moveTo(vector2d(10, 16), vector2d(300, 16), false));
    // The walker keeps the level's path with the destination first.
    EXPECT_EQ(walker->path()[0], vector2d(300, 16));
    EXPECT_EQ(walker->getPosition().X, 10.0f);
    EXPECT_EQ(walker->started, 1);
    // The 290 pixels take 28 ticks of 10.5. The remaining twelve find an empty path and change
    // nothing, so the arrival count stays at one.
    for (s32 i = 0; i < 40; ++i) (void)walker->onTimer(30);
    EXPECT_EQ(walker->arrived, 1);
    EXPECT_EQ(walker->getPosition().X, 300.0f);

    // Off the road there is no path: it arrives at once where it stands.
    EXPECT_FALSE(walker->moveTo(vector2d(300, 16), vector2d(100, 50), false));
    EXPECT_EQ(walker->arrived, 2);
    EXPECT_EQ(walker->getPosition().X, 300.0f);
}

}  // namespace
}  // namespace game::test
