// The moving and container nodes: the ellipse's motion and saved values,
// the optimized view's culling, the self-destruct node leaving by either of
// its two paths (under the address sanitizer), the batching of sprite
// children and the sprite proxy's image.
#include "engine/nodes/sprite_node.h"
#include "engine/scene/node_state.h"
#include "engine/scene/typed_node_ref.h"
#include "game/base/game_names.h"
#include "tests/game/nodes/hint_content.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace game::test {
namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

// A leaf that adds itself to the render list.
class Box : public BaseNode {
public:
    using BaseNode::BaseNode;
    // A hidden box returns before it reaches its children, so the whole subtree stays out of the
    // list. A visible one adds itself first, which makes the collected names come out parent
    // before child, in child order.
    void collectRenderItems(array<RenderItem>& list) override {
        if (!isVisible()) return;
        updateIfDirty();
        list.push_back(RenderItem{this, 0, 0.0f});
        for (BaseNode* child : getChildren()) child->collectRenderItems(list);
    }

protected:
    // Protected, so a test cannot delete a node or put one on the stack; the handles that hold it
    // decide when it dies.
    ~Box() override = default;
};

// A map object: it is measured by the world rectangle it reports.
class FakeObject : public Box, public GWorldRectangleSource {
public:
    using Box::Box;
    [[nodiscard]] u32 typeId() const override { return GameTypeId::ObjectNode; }
    // Answers for the object type as well as for what Box already is, so a check for either kind
    // accepts this node.
    [[nodiscard]] bool isKindOf(u32 id) const override { return id == GameTypeId::ObjectNode || Box::isKindOf(id); }
    [[nodiscard]] rect getWorldRectangle() const override { return worldRectangle; }
    // Set freely by a test, apart from position and bounds. When the two disagree, the result
    // shows which of them the culling went by.
    rect worldRectangle;

protected:
    ~FakeObject() override = default;
};

// The local handle ends with the function, so the raw pointer returned stays valid just as long as
// the parent holds the node. Pass a parent that outlives the use of the pointer; with a null
// parent nothing would hold the node.
template <class T>
T* add(BaseNode* parent, const char* name, vector3d position, vector3d bounds) {
    RefHandle<T> node = makeRef<T>(ResourceKey(), parent, nullptr);
    node->setName(NameId(name));
    node->setPosition(position);
    node->setBounds(bounds);
    return node.get();
}

// Does the walk that gathers the items to draw and returns their names in that order. The ellipse
// tests discard the result: they call this for its side effect, since being collected is what
// starts a mover.
std::vector<std::string> collected(BaseNode* node) {
    array<RenderItem> list;
    node->collectRenderItems(list);
    std::vector<std::string> names;
    for (const RenderItem& item : list) names.push_back(item.node->getName().str().c_str());
    return names;
}

// Two movers with a child each, one of them under an invisible parent so that the drawing walk
// does not get to it. Neither gives a size or a speed, so the tests below measure the defaults:
// 100 for the half axes and ten degrees a second.
const char* const kMovingScene =
    "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Moving\"/></Properties>\n"
    " <SceneNode Type=\"GEllipseMovableNode\"><Properties><string Name=\"Name\" Value=\"Orbit\"/></Properties>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Moon\"/>"
    "<vector3d Name=\"Position\" Value=\"0, 0, 7\"/></Properties></SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Hidden\"/>"
    "<bool Name=\"Visible\" Value=\"false\"/></Properties>\n"
    "  <SceneNode Type=\"GEllipseMovableNode\"><Properties><string Name=\"Name\" Value=\"Unseen\"/></Properties>\n"
    "   <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Moon\"/></Properties></SceneNode>\n"
    "  </SceneNode>\n"
    " </SceneNode>\n"
    "</SceneNode>\n";

// The order matters here: time passes first without any drawing, then one collection starts the
// mover, and time passes again. Collecting earlier would hide whether the mover waits for its
// first drawing.
TEST(EllipseMovableTest, CirclesItsChildrenFromTheFirstFrameThatDrawsIt) {
    NodesRig rig;
    rig.dir.write("moving.kscn", kMovingScene);
    ASSERT_TRUE(rig.start());
    RefHandle<SceneNode> scene = rig.enter("moving.kscn");
    ASSERT_TRUE(scene);
    auto* orbit = static_cast<GEllipseMovableNode*>(childPath(scene.get(), {"Orbit"}));
    auto* unseen = static_cast<GEllipseMovableNode*>(childPath(scene.get(), {"Hidden", "Unseen"}));
    ASSERT_NE(orbit, nullptr);
    BaseNode* moon = childPath(orbit, {"Moon"});
    rig.run(300);
    // Not drawn yet: not moving.
    EXPECT_EQ(moon->getPosition(), vector3d(0, 0, 7));
    EXPECT_EQ(orbit->getTimerManager(), nullptr);

    (void)collected(scene.get());
    ASSERT_NE(orbit->getTimerManager(), nullptr);
    // The walk stopped at the invisible parent, so this mover was not collected and has not joined
    // a timer manager.
    EXPECT_EQ(unseen->getTimerManager(), nullptr);
    rig.run(9000, 30);
    // Ten degrees a second: a quarter turn in nine seconds, clockwise on the
    // screen from the right towards the bottom, its depth kept.
    const f32 angle = orbit->getAngle();
    // The tolerance of 0.02 radians is about 1.15 degrees, or some 115 ms of turning at ten
    // degrees a second. It absorbs a few steps of 30 ms lost at the start.
    EXPECT_NEAR(angle, kPi / 2.0f, 0.02f);
    // Compared with the angle the node reports, not with the ideal quarter turn, so the position
    // can be held to a thousandth whatever the timing. Near 90 degrees x is close to 0 and y close
    // to 100.
    EXPECT_NEAR(moon->getPosition().X, 100.0f * std::cos(angle), 1e-3f);
    EXPECT_NEAR(moon->getPosition().Y, 100.0f * std::sin(angle), 1e-3f);
    EXPECT_EQ(moon->getPosition().Z, 7.0f);
    EXPECT_EQ(childPath(unseen, {"Moon"})->getPosition(), vector3d(0, 0, 0));

    // A flat ellipse slides along x only; an angle from any value comes
    // back into one turn in one step.
    orbit->setEllipseSizeY(0);
    // At this size neighbouring floats lie 128 apart, so taking off one turn of about 6.28 would
    // leave the value as it was. Wrapping by repeated subtraction would never finish; it has to
    // work by remainder.
    orbit->setAngle(2e9f);
    rig.run(60, 30);
    EXPECT_GE(orbit->getAngle(), 0.0f);
    EXPECT_LE(orbit->getAngle(), 2.0f * kPi);
    // Exact, because a half axis of 0 times any sine is 0.
    EXPECT_EQ(moon->getPosition().Y, 0.0f);
}

// The timer manager holds its clients: a mover that went on turning after
// its scene let it go would live on, with its children and their pictures,
// for as long as the manager does.
TEST(EllipseMovableTest, AMoverTakenOutOfItsSceneLeavesItsTimerManager) {
    NodesRig rig;
    rig.dir.write("moving.kscn", kMovingScene);
    ASSERT_TRUE(rig.start());
    RefHandle<SceneNode> scene = rig.enter("moving.kscn");
    ASSERT_TRUE(scene);
    auto* orbit = static_cast<GEllipseMovableNode*>(childPath(scene.get(), {"Orbit"}));
    ASSERT_NE(orbit, nullptr);
    (void)collected(scene.get());
    ASSERT_NE(orbit->getTimerManager(), nullptr);
    rig.run(300, 30);
    // Keeps the mover alive once the scene has let it go; the reads through orbit below depend on
    // it.
    RefHandle<BaseNode> kept = RefHandle<BaseNode>::share(orbit);
    ASSERT_TRUE(scene->removeChild(orbit));
    // The mover gets a few steps outside the scene before the check, so it may leave the manager
    // on its next tick and need not do so inside removeChild.
    rig.run(90, 30);
    EXPECT_EQ(orbit->getTimerManager(), nullptr);
    // Taken after the mover has left the manager. The steps that follow must not move the child
    // any further.
    const vector3d at = childPath(orbit, {"Moon"})->getPosition();
    rig.run(300, 30);
    EXPECT_EQ(childPath(orbit, {"Moon"})->getPosition(), at);
}

// Values equal to the defaults are left out when saving, so a reader must come to the same
// defaults by itself. The first part checks the omission, the rest the values that differ.
TEST(EllipseMovableTest, SavedValuesOtherThanTheDefaultsSurviveARoundTripAndTheStartAngleIsDrawn) {
    NodesRig rig;
    ASSERT_TRUE(rig.start());
    RefHandle<GEllipseMovableNode> node = makeRef<GEllipseMovableNode>(ResourceKey(), nullptr, nullptr);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    for (const char* key : {"EllipseSizeX", "EllipseSizeY", "AngularVelocity", "InitialAngleMin", "InitialAngleMax"}) {
        EXPECT_LT(set->indexOf(key), 0) << key;
    }
    // Zero differs from the default and therefore must be saved. A writer that took 0 for unset
    // would drop it, and the reader would come back with its default instead.
    node->setEllipseSizeX(0);
    node->setAngularVelocity(0);
    // Equal bounds leave the random draw a single outcome, so the angle can be compared exactly.
    node->setInitialAngleMin(90);
    node->setInitialAngleMax(90);
    RefHandle<PropertySet> saved = makeRef<PropertySet>();
    node->writeProperties(*saved);
    RefHandle<GEllipseMovableNode> read = makeRef<GEllipseMovableNode>(ResourceKey(), nullptr, nullptr);
    read->readProperties(*saved);
    EXPECT_EQ(read->getEllipseSizeX(), 0);
    // Not changed on the saved node, so it reads back as the default.
    EXPECT_EQ(read->getEllipseSizeY(), 100);
    EXPECT_EQ(read->getAngularVelocity(), 0);
    // 90 and 90: the start angle is 90, taken as radians.
    EXPECT_EQ(read->getAngle(), 90.0f);

    // A range draws within it, negative bounds too; a reversed one gives
    // its lower bound.
    for (const auto& [low, high] : {std::pair{-30, 30}, std::pair{5, 2}}) {
        RefHandle<PropertySet> range = makeRef<PropertySet>();
        range->setInt("InitialAngleMin", low);
        range->setInt("InitialAngleMax", high);
        read->readProperties(*range);
        EXPECT_GE(read->getAngle(), static_cast<f32>(low));
        // For 5 and 2 the upper limit falls back to 5, so both checks together pin the angle to
        // exactly 5. For -30 and 30 they accept anything in the range.
        EXPECT_LE(read->getAngle(), static_cast<f32>(low > high ? low : high));
    }
    // The table stores the bounds without drawing.
    read->setAngle(1.0f);
    // The upper bound is still 2 from the last range read, so a draw at this point would give the
    // lower bound, 200. An angle still at 1 shows that none took place.
    read->setProperty("InitialAngleMin", CPropertyDataInt::create(200));
    EXPECT_EQ(read->getAngle(), 1.0f);
}

// ---- The optimized view ----

class OptimizedViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.start({800, 600}));
        root_ = makeRef<BaseNode>(ResourceKey(), nullptr, nullptr);
        // The view reaches the driver (an 800 x 600 screen) through the
        // content manager its key names.
        RefHandle<GOptimizedViewNode> view =
            makeRef<GOptimizedViewNode>(makeContentKey(rig_.content(), stringw()), root_.get(), nullptr);
        view->setName(NameId("View"));
        view_ = view.get();
    }
    // Members are destroyed in reverse order, so the nodes go before the rig whose content manager
    // they use. Keep the rig first.
    NodesRig rig_;
    RefHandle<BaseNode> root_;
    // Does not own the view; the root, its parent, keeps it alive for the whole test.
    GOptimizedViewNode* view_ = nullptr;
};

// The screen covers 0 to 800 by 0 to 600, and sharing an edge does not count as overlapping. Each
// child sits at one limit of that rule or takes one of the exceptions to it.
TEST_F(OptimizedViewTest, OnlyChildrenOverlappingTheScreenAreCollected) {
    // Covers x from -100 to 0 and so meets the screen at its edge alone; the next box, one pixel
    // further right, reaches 1 and is kept.
    add<Box>(view_, "Touching", {-100, 10, 0}, {100, 50, 0});
    add<Box>(view_, "OnePixelIn", {-99, 10, 0}, {100, 50, 0});
    add<Box>(view_, "Below", {10, 600, 0}, {100, 50, 0});
    Box* mirrored = add<Box>(view_, "Mirrored", {800, 0, 0}, {800, 600, 0});
    // Mirrored about its position at x = 800, the box covers 0 to 800. Without regard to the sign
    // of the scale it would start at the right edge and be dropped.
    mirrored->setScale(vector3d(-1, 1, 1));
    Box* culled = add<Box>(view_, "FarRight", {900, 0, 0}, {50, 50, 0});
    // Lands at 900 - 500 = 400, well on the screen, and is still left out: a culled child takes
    // its subtree with it, and what sticks out of the parent's bounds is not looked at.
    add<Box>(culled, "StickingOut", {-500, 0, 0}, {50, 50, 0});
    FakeObject* object = add<FakeObject>(view_, "Object", {2000, 2000, 0}, {10, 10, 0});
    // Overlaps the screen's lower right corner although the node's own position is far outside.
    // The object below is the reverse: its position is on the screen, but its rectangle ends at 0,
    // 0.
    object->worldRectangle = rect(700, 500, 900, 700);
    FakeObject* gone = add<FakeObject>(view_, "GoneObject", {10, 10, 0}, {10, 10, 0});
    gone->worldRectangle = rect(-50, -50, 0, 0);
    // A nested view is not culled by its own position and size. Its children are tested where they
    // end up on the screen: 5000 - 4990 = 10 is inside, 5000 + 0 is not.
    GOptimizedViewNode* nested = add<GOptimizedViewNode>(view_, "Nested", {5000, 5000, 0}, {1, 1, 0});
    add<Box>(nested, "InNested", {-4990, -4990, 0}, {10, 10, 0});
    add<Box>(nested, "OutOfNested", {0, 0, 0}, {10, 10, 0});

    EXPECT_EQ(collected(root_.get()), (std::vector<std::string>{"OnePixelIn", "Mirrored", "Object", "InNested"}));

    // A margin widens the view.
    view_->setCullMargin(vector2d(1, 0));
    // The view now begins at x = -1, so the box that ends at 0 overlaps it by one pixel.
    EXPECT_TRUE(view_->isInView(childPath(view_, {"Touching"})));
    view_->setVisible(false);
    EXPECT_TRUE(collected(root_.get()).empty());
}

TEST_F(OptimizedViewTest, ACopyThatSwitchesDepthOrderingOnOrdersItsChildren) {
    RefHandle<GOptimizedViewNode> source = makeRef<GOptimizedViewNode>(ResourceKey(), nullptr, nullptr);
    add<Box>(source.get(), "A", {10, 20, 0}, {30, 40, 0})->setScale(vector3d(1, 0.5f, 1));
    source->setDepthMode(1);
    RefHandle<BaseNode> plain = source->clone(nullptr);
    EXPECT_EQ(childPath(plain.get(), {"A"})->getPosition().Z, 0.0f);

    // Switched off first, so that the copy turns it from off to on; the source has it on without
    // being told. That change is what orders the children, which is why the plain clone above kept
    // a depth of 0.
    view_->setDepthOrderOn(false);
    source->setDepthMode(2);
    view_->copyFrom(source.get(), nullptr);
    EXPECT_TRUE(view_->isDepthOrderOn());
    EXPECT_EQ(view_->getDepthMode(), 2);
    // y + h * s + x * 0.0001
    EXPECT_FLOAT_EQ(childPath(view_, {"A"})->getPosition().Z, 20.0f + 40.0f * 0.5f + 10.0f * 0.0001f);
    // The depths hold for this box alone: position 10, 20, size 30 x 40, half its height by scale.
    // Changing any of these numbers means working the table out again. Modes 1 and 4 agree here.
    const struct {
        s32 mode;
        f32 depth;
    } modes[] = {{0, 20}, {1, 30}, {3, 50}, {4, 30}};
    for (const auto& m : modes) {
        view_->setDepthMode(m.mode);
        // Called explicitly after the mode is set, so the check does not depend on the setter
        // ordering the children itself.
        view_->applyDepthOrder();
        EXPECT_FLOAT_EQ(childPath(view_, {"A"})->getPosition().Z, m.depth) << m.mode;
    }
}

// ---- The self-destruct node ----

const char* const kBurstScene =
    "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Effects\"/></Properties>\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"First\"/></Properties></SceneNode>\n"
    " <SceneNode Type=\"GSelfDestructNode\"><Properties><string Name=\"Name\" Value=\"Burst\"/></Properties>\n"
    "  <States><State Name=\"ForSelfDestruct\"><Animator Type=\"KeyFrame\"><Properties><bool "
    "Name=\"DebugDataVisible\" Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame "
    "t=\"100\" Value0=\"false\"/></Animator></State></States>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Spark\"/></Properties>\n"
    "   <States><State Name=\"ForSelfDestruct\"><Animator Type=\"KeyFrame\"><Properties><bool "
    "Name=\"DebugDataVisible\" Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame "
    "t=\"60\" Value0=\"false\"/></Animator></State></States>\n"
    "  </SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Smoke\"/></Properties>\n"
    "   <States><State Name=\"ForSelfDestruct\"/></States>\n"
    "  </SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Last\"/></Properties>\n"
    "  <States><State Name=\"ForSelfDestruct\"><Animator Type=\"KeyFrame\"><Properties><bool "
    "Name=\"DebugDataVisible\" Value=\"false\"/></Properties><KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame "
    "t=\"600000\" Value0=\"false\"/></Animator></State></States>\n"
    " </SceneNode>\n"
    "</SceneNode>\n";

class SelfDestructTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig_.dir.write("burst.kscn", kBurstScene);
        ASSERT_TRUE(rig_.start());
        scene_ = rig_.enter("burst.kscn");
        ASSERT_TRUE(scene_);
        burst_ = childPath(scene_.get(), {"Burst"});
        ASSERT_NE(burst_.get(), nullptr);
        ASSERT_TRUE(burst_->isKindOf(GameTypeId::SelfDestructNode));
    }
    std::vector<std::string> children() const {
        std::vector<std::string> names;
        for (BaseNode* child : scene_->getChildren()) names.push_back(child->getName().str().c_str());
        return names;
    }
    NodesRig rig_;
    RefHandle<SceneNode> scene_;
    // Watches the node without keeping it alive and turns null when the node dies. The tests tell
    // by it whether the node is gone or has merely left the tree.
    BaseNodeRef burst_;
};

TEST_F(SelfDestructTest, LeavesOnceAllChildrenHaveFinishedTheState) {
    // Sets the state on the children and not on the node itself. Spark's animation lasts 60 ms and
    // Smoke's state has no animator, so Spark is the one that decides when the node leaves.
    burst_->setChildrenState(names::nodes::ForSelfDestruct(), nullptr, 1);
    rig_.run(40, 20);
    // At 40 ms Spark is still running; Smoke having finished is not enough.
    EXPECT_NE(burst_.get(), nullptr);
    rig_.run(100, 20);
    // Its parent held it alone: it is gone.
    EXPECT_EQ(burst_.get(), nullptr);
    EXPECT_EQ(children(), (std::vector<std::string>{"First", "Last"}));
}

TEST_F(SelfDestructTest, LeavingInsideItsParentsWalkLetsTheWalkGoOn) {
    // The children's states end at once when they run nothing: the node
    // goes while its parent walks its children, and the walk reaches the
    // sibling after it.
    BaseNode* spark = childPath(burst_.get(), {"Spark"});
    // Takes away Spark's 60 ms animation. Smoke's state is already empty, so nothing is left to
    // wait for.
    spark->clearStates();
    scene_->setChildrenState(names::nodes::ForSelfDestruct(), nullptr, 2);
    // No time has passed since the call, so the node has gone within it.
    EXPECT_EQ(burst_.get(), nullptr);
    EXPECT_EQ(children(), (std::vector<std::string>{"First", "Last"}));
    BaseNode* last = childPath(scene_.get(), {"Last"});
    ASSERT_NE(last->getCurrentState(), nullptr);
    // The animation of this sibling lasts ten minutes, so the state is surely still current and
    // proves that the walk arrived here after the removal.
    EXPECT_EQ(last->getCurrentState()->getNameId(), names::nodes::ForSelfDestruct());
}

TEST_F(SelfDestructTest, ByItsOwnStateWhenItDoesNotListenToItsChildren) {
    // Listening to its children, its own state ends as any state does.
    burst_->setState(names::nodes::ForSelfDestruct(), nullptr, NameId());
    // Twice the 100 ms that the node's own animation takes, so its state has ended by the check
    // below.
    rig_.run(200, 20);
    ASSERT_NE(burst_.get(), nullptr);

    burst_->setProperty("ListenToChildrens", CPropertyDataBool::create(false));
    // Someone else holds it: it leaves the tree but stays alive.
    RefHandle<BaseNode> holder = RefHandle<BaseNode>::share(burst_.get());
    burst_->setState(names::nodes::ForSelfDestruct(), nullptr, NameId());
    rig_.run(200, 20);
    EXPECT_EQ(children(), (std::vector<std::string>{"First", "Last"}));
    // Alive through the holder alone, with its parent already cleared.
    ASSERT_NE(burst_.get(), nullptr);
    EXPECT_EQ(burst_->getParent(), nullptr);
    holder = nullptr;
    // Releasing the holder ends the node at once, so nothing else, such as a timer, was still
    // holding it.
    EXPECT_EQ(burst_.get(), nullptr);
}

// With no children there is none that could finish, and an empty set does not count as finished,
// so the node keeps its parent. Unlike the ellipse, it writes its keys even at their default
// values.
TEST(SelfDestructNodeTest, WithoutChildrenItStaysAndItAlwaysWritesBothKeys) {
    NodesRig rig;
    ASSERT_TRUE(rig.start());
    RefHandle<BaseNode> parent = makeRef<BaseNode>(ResourceKey(), nullptr, nullptr);
    RefHandle<GSelfDestructNode> node = makeRef<GSelfDestructNode>(ResourceKey(), parent.get(), nullptr);
    node->setChildrenState(names::nodes::ForSelfDestruct(), nullptr, 1);
    EXPECT_EQ(node->getParent(), parent.get());

    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    EXPECT_TRUE(set->getBool("ListenToChildrens"));
    EXPECT_EQ(set->getText("DestructStateName"), stringc("ForSelfDestruct"));
    RefHandle<PropertySet> other = makeRef<PropertySet>();
    other->setText("DestructStateName", "Fade");
    // An integer on purpose: the key is read as a bool, and a value of another type reads as false
    // without being converted.
    other->setInt("ListenToChildrens", 1);
    node->readProperties(*other);
    EXPECT_EQ(node->getDestructStateName(), NameId("Fade"));
    EXPECT_FALSE(node->getListenToChildren());
    RefHandle<BaseNode> copy = node->clone(nullptr);
    EXPECT_EQ(static_cast<GSelfDestructNode*>(copy.get())->getDestructStateName(), NameId("Fade"));
}

// ---- Batching and the proxy ----

const char* const kSpritesScene =
    "<SceneNode Type=\"SceneNode\"><Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
    " <Properties><string Name=\"Name\" Value=\"Sprites\"/></Properties>\n"
    " <SceneNode Type=\"GSpriteBatchingNode\"><Properties><string Name=\"Name\" Value=\"Batch\"/></Properties>\n"
    "  <SceneNode Type=\"SpriteNode\"><Properties><string Name=\"Name\" Value=\"Direct\"/></Properties></SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Group\"/></Properties>\n"
    "   <SceneNode Type=\"SpriteNode\"><Properties><string Name=\"Name\" Value=\"Nested\"/></Properties>"
    "</SceneNode>\n"
    "  </SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"GSpriteBatchingNode\"><Properties><string Name=\"Name\" Value=\"Off\"/>"
    "<bool Name=\"UseBatchingForChildren\" Value=\"false\"/></Properties>\n"
    "  <SceneNode Type=\"SpriteNode\"><Properties><string Name=\"Name\" Value=\"Alone\"/></Properties></SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"GSpriteProxyNode\"><Properties><string Name=\"Name\" Value=\"Proxy\"/>\n"
    "  <atlasTexture Name=\"AtlasTexture\" Value=\"axe.png\"/>\n"
    "  <filePath Name=\"ProxyAtlasTexture\" Value=\"gold.png\"/>\n"
    " </Properties></SceneNode>\n"
    " <SceneNode Type=\"GSpriteProxyNode\"><Properties><string Name=\"Name\" Value=\"Nowhere\"/>\n"
    "  <filePath Name=\"ProxyAtlasTexture\" Value=\"missing.png\"/>\n"
    " </Properties></SceneNode>\n"
    "</SceneNode>\n";

TEST(SpriteBatchingAndProxyTest, BatchingReachesDirectSpriteChildrenAndTheProxyNamesTheImage) {
    NodesRig rig;
    writeIconAtlas(rig.dir);
    rig.dir.write("sprites.kscn", kSpritesScene);
    ASSERT_TRUE(rig.start());
    RefHandle<SceneNode> scene = rig.enter("sprites.kscn");
    ASSERT_TRUE(scene);
    // The cast is unchecked, so the path must lead to a sprite that exists in the scene.
    auto sprite = [&](std::initializer_list<const char*> path) { return static_cast<SpriteNode*>(childPath(scene.get(), path)); };
    EXPECT_TRUE(sprite({"Batch", "Direct"})->isBatched());
    // The group between them stops it: batching goes to direct children and no deeper.
    EXPECT_FALSE(sprite({"Batch", "Group", "Nested"})->isBatched());
    EXPECT_FALSE(sprite({"Off", "Alone"})->isBatched());
    // Switched on later, it changes nothing for the children it has; a
    // copy batches its own.
    auto* off = static_cast<GSpriteBatchingNode*>(childPath(scene.get(), {"Off"}));
    off->setUseBatchingForChildren(true);
    EXPECT_FALSE(sprite({"Off", "Alone"})->isBatched());
    RefHandle<BaseNode> copy = off->clone(nullptr);
    // The copy receives its children while its flag is already on, which is the moment a child is
    // switched to batching.
    EXPECT_TRUE(static_cast<SpriteNode*>(childPath(copy.get(), {"Alone"}))->isBatched());

    // The proxy decides the image when both keys are there.
    auto* proxy = static_cast<GSpriteProxyNode*>(childPath(scene.get(), {"Proxy"}));
    ASSERT_TRUE(proxy->isKindOf(GameTypeId::SpriteProxyNode));
    ASSERT_TRUE(proxy->isKindOf(NodeTypeId::Sprite));
    ASSERT_NE(proxy->getAtlasTexture(), nullptr);
    EXPECT_EQ(proxy->getAtlasTexture()->getSize(), vector2d(24, 24));
    // The scene gives no bounds, so the width comes from the image.
    EXPECT_EQ(proxy->getBounds().X, 24.0f);
    // A copy fetches the same texture through the content manager again.
    RefHandle<BaseNode> proxyCopy = proxy->clone(nullptr);
    // Compares pointers: the copy shares the texture and does not load a second one.
    EXPECT_EQ(static_cast<GSpriteProxyNode*>(proxyCopy.get())->getAtlasTexture(), proxy->getAtlasTexture());
    EXPECT_EQ(static_cast<GSpriteProxyNode*>(proxyCopy.get())->getProxy(), proxy->getProxy());
    RefHandle<PropertySet> written = makeRef<PropertySet>();
    proxy->writeProperties(*written);
    EXPECT_GE(written->indexOf("AtlasTexture"), 0);
    EXPECT_GE(written->indexOf("ProxyAtlasTexture"), 0);
    // Clearing the proxy clears the image.
    proxy->setProperty("ProxyAtlasTexture", CPropertyDataBool::create(true));
    // A bool is not a path, so setting one empties the proxy. The image goes with it and does not
    // fall back to the one named by the other key.
    EXPECT_EQ(proxy->getProxy(), nullptr);
    EXPECT_EQ(proxy->getAtlasTexture(), nullptr);
    // A path that names no atlas texture leaves no image.
    EXPECT_NE(static_cast<GSpriteProxyNode*>(childPath(scene.get(), {"Nowhere"}))->getProxy(), nullptr);
    // The proxy itself is kept, as the line above checks, so an unresolved path can be told from
    // one that was not set.
    EXPECT_EQ(static_cast<GSpriteProxyNode*>(childPath(scene.get(), {"Nowhere"}))->getAtlasTexture(), nullptr);
}

}  // namespace
}  // namespace game::test
