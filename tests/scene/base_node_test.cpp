// Base node: transforms composed down the tree, hit tests, the property
// table and exchange, the tree operations and their guards, weak references,
// copies, and clipped drawing.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/base_node.h"
#include "engine/scene/key_frame.h"
#include "engine/scene/node_state.h"
#include "engine/scene/set_animators.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/node_fixtures.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

// Builds small node trees and checks what the base node derives from them: world transforms, hits,
// property lists, ownership, copies and drawing. A setter on a node only marks it dirty, so
// updateIfDirty on the top node must run before world values are read. Ownership is checked by
// reference counts: a parent holds one reference to each listed child, and the test's own handle
// holds another. NodeSetup describes one node of a transform chain with neutral values by default,
// so a case names only what it changes. The scene, manager, control and drawing nodes come from
// the shared fixtures.
struct NodeSetup {
    vector3d position{0.0f, 0.0f, 0.0f};
    f32 rotation = 0.0f;
    vector2d scale{1.0f, 1.0f};
    vector2d skew{0.0f, 0.0f};
    vector2d pivot{0.0f, 0.0f};
};

// One chain of nodes, a point given in the last node's own coordinates, and where that point and
// the node's depth must end up.
struct TransformCase {
    const char* what;
    std::vector<NodeSetup> chain;  // each node a child of the one before
    vector2d localPoint;          // in the last node
    vector2d expected;            // on the screen
    f32 expectedDepth;
};

TEST(BaseNodeTransform, ComposesDownTheTree) {
    // In the rotation case (10, 0) turns into (0, 10) and lands at (100, 60). Scale and skew share
    // one matrix without multiplying each other: for the point (0, 10), y scales to 20 while x
    // gains the unscaled 10. In the depth chain (1, 0) goes to (10, 1) and then (120, 2), and the
    // depth is 10 + 5 - 3 = 12.
    const TransformCase cases[] = {
        {"translation", {{{10, 20, 3}}}, {1, 2}, {11, 22}, 3},
        {"rotation by 90 degrees", {{{100, 50, 0}, 90}}, {10, 0}, {100, 60}, 0},
        {"scale", {{{5, 5, 0}, 0, {2, 3}}}, {1, 1}, {7, 8}, 0},
        {"pivot placed at the position", {{{100, 100, 0}, 180, {1, 1}, {0, 0}, {50, 50}}}, {50, 50}, {100, 100}, 0},
        {"pivot with rotation", {{{100, 100, 0}, 180, {1, 1}, {0, 0}, {50, 50}}}, {0, 0}, {150, 150}, 0},
        {"skew of the first angle", {{{0, 0, 0}, 0, {1, 1}, {45, 0}}}, {0, 10}, {10, 10}, 0},
        {"skew of the second angle", {{{0, 0, 0}, 0, {1, 1}, {0, 45}}}, {10, 0}, {10, 10}, 0},
        {"scale then skew", {{{0, 0, 0}, 0, {2, 2}, {45, 0}}}, {0, 10}, {10, 20}, 0},
        {"depths add along the tree",
         {{{100, 0, 10}, 0, {2, 2}}, {{10, 0, 5}, 90}, {{0, 0, -3}}},
         {1, 0},
         {120, 2},
         12},
        {"rotated parent moves its child's pivot",
         {{{0, 0, 1}, 90}, {{10, 0, 1}, 0, {1, 1}, {0, 0}, {5, 5}}},
         {5, 5},
         {0, 10},
         2},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds a handle to every node of the chain, since the parent of the next node is fetched
        // from the back of this list.
        std::vector<RefHandle<BaseNode>> nodes;
        for (const NodeSetup& setup : c.chain) {
            RefHandle<BaseNode> node = makeNode("", nodes.empty() ? nullptr : nodes.back().get());
            node->setPosition(setup.position);
            // Rotation is about the z axis only and given in degrees.
            node->setRotation({0, 0, setup.rotation});
            node->setScale({setup.scale.X, setup.scale.Y, 1});
            node->setSkew(setup.skew);
            node->setPivotPoint(setup.pivot);
            nodes.push_back(node);
        }
        // Only the top node is updated; the call has to carry the change down to the last one.
        nodes.front()->updateIfDirty();
        vector2d p = c.localPoint;
        nodes.back()->getWorldMatrix().transformVect2D(p);
        EXPECT_NEAR(p.X, c.expected.X, 1e-4f);
        EXPECT_NEAR(p.Y, c.expected.Y, 1e-4f);
        EXPECT_FLOAT_EQ(nodes.back()->getWorldDepth(), c.expectedDepth);
    }
}

TEST(BaseNodeTransform, DirtyFlagsRecomputeOnlyOnUpdateAndNeutralValuesAreSkipped) {
    RefHandle<BaseNode> parent = makeNode("P");
    RefHandle<BaseNode> child = makeNode("C", parent.get());
    parent->setPosition({10, 0, 0});
    // Within 1e-6 of neutral: left out of the matrix entirely.
    child->setRotation({0, 0, 5e-7f});
    child->setScale({1.0000005f, 1, 1});
    parent->updateIfDirty();
    // A reference to the child's matrix, read after the parent's update has refreshed it.
    const matrix4& m = child->getWorldMatrix();
    // Compared exactly on purpose: had the scale of 1.0000005 been multiplied in, this would not
    // be 1.
    EXPECT_EQ(m.M[0], 1.0f);
    EXPECT_EQ(m.M[1], 0.0f);
    // Element 12 is the x translation, here the parent's 10 passed on to the child.
    EXPECT_EQ(m.M[12], 10.0f);

    parent->setPosition({20, 0, 0});
    EXPECT_EQ(child->getWorldMatrix().M[12], 10.0f) << "setters only raise flags";
    parent->updateIfDirty();
    EXPECT_EQ(child->getWorldMatrix().M[12], 20.0f);

    parent->setTintColor(color(0x80FF8040u));
    // Alpha stays 0x80 and red falls from 0xFF to 0x80. Green is 128 * 128 / 255 = 64.25, cut to
    // 0x40, and blue is 64 * 128 / 255 = 32.1, cut to 0x20.
    child->setTintColor(color(0xFF808080u));
    parent->updateIfDirty();
    // Each channel product scaled by 1/255 and truncated.
    EXPECT_EQ(child->getWorldColor().value, color(0x80, 0x80, 0x40, 0x20).value);
}

TEST(BaseNodeHitTest, FindsTheFirstHitNodeInIndexOrder) {
    RefHandle<BaseNode> root = makeNode("root");
    RefHandle<HitNode> a = makeNode<HitNode>("A", root.get());
    a->setBounds({100, 100, 0});
    // Overlaps A between 50 and 100 in both directions. A comes first among the children, so it
    // wins at (75, 75).
    RefHandle<HitNode> b = makeNode<HitNode>("B", root.get());
    b->setPosition({50, 50, 0});
    b->setBounds({100, 100, 0});
    // A rotated, pivoted node inside an offset parent: its rectangle covers
    // x in (190, 210), y in (290, 330) on the screen.
    RefHandle<BaseNode> group = makeNode("group", root.get());
    group->setPosition({200, 300, 0});
    RefHandle<HitNode> c = makeNode<HitNode>("C", group.get());
    c->setBounds({40, 20, 0});
    // The pivot is the centre of the 40x20 rectangle, so C turns about its middle, which lies at
    // (200, 310) on the screen. After 90 degrees the sides change places.
    c->setPivotPoint({20, 10});
    c->setPosition({0, 10, 0});
    c->setRotation({0, 0, 90});
    RefHandle<HitNode> hidden = makeNode<HitNode>("hidden", root.get());
    hidden->setPosition({500, 0, 0});
    hidden->setVisible(false);
    RefHandle<HitNode> unhittable = makeNode<HitNode>("unhittable", root.get());
    unhittable->setPosition({700, 0, 0});
    unhittable->setCanBeHit(false);
    // The hit test relies on world matrices, so they must be up to date before the first point is
    // tried.
    root->updateIfDirty();

    struct Case {
        vector2d point;
        const char* expected;  // "" for none
    } cases[] = {
        {{10, 10}, "A"},        {{75, 75}, "A"},   {{120, 120}, "B"}, {{100, 60}, "B"},
        {{0, 50}, ""},          {{100, 20}, ""},   {{205, 300}, "C"}, {{195, 325}, "C"},
        {{215, 300}, ""},       {{205, 285}, ""},  {{550, 50}, ""},   {{750, 50}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.point.X) + "," + std::to_string(k.point.Y));
        BaseNode* hit = root->hitTest(k.point);
        EXPECT_STREQ(hit ? hit->getName().str().c_str() : "", k.expected);
    }

    // A world matrix without an inverse has no inside at all.
    // (A clean root leaves a dirty child to refresh itself, as drawing does.)
    a->setScale({0, 1, 1});
    a->updateIfDirty();
    // The point (0, 50) lies on the line that the zero x scale squeezes the node into, and even
    // that must not count as inside.
    EXPECT_FALSE(a->isPointInBounds({0, 50}));
    EXPECT_FALSE(a->isPointInBounds({10, 10}));
}

TEST(BaseNodeProperties, TablesListTheirPropertiesInOrder) {
    auto names = [](const PropertyTable& table) {
        std::vector<std::string> out;
        for (u32 i = 0; i < table.size(); ++i) out.push_back(table[i].name.c_str());
        return out;
    };
    // The order is part of what is checked, as the table is also read by index. NodeLayout is not
    // listed here, although writeProperties does write it.
    const std::vector<std::string> nodeNames = {
        "Name",   "Visible",    "Position",     "Rotation",        "Scale",    "Bounds",           "PivotPoint",
        "Skew",   "TintColor",  "DefaultState", "ChildrenClipped", "CanBeHit", "DebugDataVisible", "BubbleAnimStateEvents"};
    RefHandle<BaseNode> node = makeNode();
    RefHandle<TemplateCollectionNode> collection = makeNode<TemplateCollectionNode>();
    RefHandle<NodeState> state = makeRef<NodeState>(NameId("S"));
    RefHandle<KeyFrame> keyFrame = makeRef<KeyFrame>();
    RefHandle<SetProps> setProps = makeRef<SetProps>();
    RefHandle<SetStates> setStates = makeRef<SetStates>();

    EXPECT_EQ(names(node->getPropertyTable()), nodeNames);
    // The template collection adds no property of its own to those of the base node.
    EXPECT_EQ(names(collection->getPropertyTable()), nodeNames);
    EXPECT_EQ(names(state->getPropertyTable()), std::vector<std::string>{"Name"});
    EXPECT_TRUE(names(keyFrame->getPropertyTable()).empty());
    EXPECT_TRUE(names(setProps->getPropertyTable()).empty());
    EXPECT_TRUE(names(setStates->getPropertyTable()).empty());
}

TEST(BaseNodeProperties, SettersTakeTheirTypeOrStoreZero) {
    RefHandle<BaseNode> node = makeNode();
    node->setProperty("Position", CPropertyDataVector3d::create({1, 2, 3}));
    EXPECT_EQ(node->getPosition(), vector3d(1, 2, 3));
    EXPECT_TRUE(node->isTransformDirty());
    // A value of the wrong type does not leave the old position in place; it overwrites it with
    // zeros.
    node->setProperty("Position", CPropertyDataInt::create(5));
    EXPECT_EQ(node->getPosition(), vector3d(0, 0, 0));
    node->setProperty("Name", CPropertyDataInt::create(42));
    EXPECT_STREQ(node->getName().str().c_str(), "42") << "any value's text is interned";
    // A bool is not turned into a colour, so the tint becomes 0 in all four channels.
    node->setProperty("TintColor", CPropertyDataBool::create(true));
    EXPECT_EQ(node->getTintColor().value, 0u);
    node->setProperty("Visible", CPropertyDataBool::create(false));
    EXPECT_FALSE(node->isVisible());
    // Name is the first entry of the table; its getter hands back the value as a property object.
    RefHandle<CPropertyData> name = node->getPropertyTable()[0].getter(*node);
    EXPECT_STREQ(name->toString().c_str(), "42");
}

TEST(BaseNodeProperties, ExchangeWritesOnlyChangedValuesInOrderAndReadsThemBack) {
    // Writes the node into an empty set and returns the names in the order they were added.
    auto written = [](const BaseNode& node) {
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        node.writeProperties(*set);
        std::vector<std::string> out;
        for (u32 i = 0; i < set->getCount(); ++i) out.push_back(set->getName(i).c_str());
        return out;
    };
    RefHandle<BaseNode> fresh = makeNode();
    EXPECT_TRUE(written(*fresh).empty());
    // Half of 1e-6 away from the default, so it still counts as unchanged.
    fresh->setPosition({0, 0, 0.0000005f});
    EXPECT_TRUE(written(*fresh).empty()) << "vectors compare within 1e-6";

    RefHandle<BaseNode> node = makeNode("N");
    // The setters run in the reverse of the expected order, so the order found in the set comes
    // from writeProperties and not from the order of the changes.
    node->setBubbleAnimStateEvents(true);
    node->setDebugDataVisible(true);
    node->setCanBeHit(false);
    node->setChildrenClipped(true);
    node->setDefaultState(NameId("Show"));
    node->setNodeLayout(3);
    node->setTintColor(color(0xFEFFFFFFu));
    node->setSkew({0, 1});
    node->setPivotPoint({1, 0});
    node->setBounds({10, 10, 0});
    node->setScale({2, 2, 1});
    node->setRotation({0, 0, 30});
    node->setPosition({1, 2, 3});
    node->setVisible(false);
    const std::vector<std::string> all = {"Name",       "Visible", "Position",  "Rotation",   "Scale",
                                          "Bounds",     "PivotPoint", "Skew",   "TintColor",  "NodeLayout",
                                          "DefaultState", "ChildrenClipped", "CanBeHit", "DebugDataVisible",
                                          "BubbleAnimStateEvents"};
    EXPECT_EQ(written(*node), all);

    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    RefHandle<BaseNode> copy = makeNode("Kept");
    // Starts from another value, so the 3 checked below must come from the set.
    copy->setNodeLayout(9);
    copy->readProperties(*set);
    // Of the 15 names written, 14 come back as changed on the copy.
    EXPECT_EQ(written(*copy).size(), all.size() - 1) << "DebugDataVisible is not read back";
    EXPECT_FALSE(copy->isDebugDataVisible());
    EXPECT_EQ(copy->getNodeLayout(), 3);
    EXPECT_EQ(copy->getScale(), vector3d(2, 2, 1));
    EXPECT_STREQ(copy->getDefaultState().str().c_str(), "Show");

    // Absent names leave fields alone; a value of another type stores zero.
    RefHandle<PropertySet> partial = makeRef<PropertySet>();
    // A string where a vector is expected. Bounds was (10, 10, 0) on the copy, so the zero below
    // shows that the value was overwritten and not skipped.
    partial->add("Bounds", makeStringWProperty(u"wide"));
    copy->readProperties(*partial);
    EXPECT_EQ(copy->getBounds(), vector3d(0, 0, 0));
    EXPECT_EQ(copy->getNodeLayout(), 3);
}

TEST(BaseNodeTree, FindChildHonoursDepth) {
    // root: a (a1 (deep)), b (target) ; a1 is also named "target".
    RefHandle<BaseNode> root = makeNode("root");
    RefHandle<BaseNode> a = makeNode("a", root.get());
    RefHandle<BaseNode> a1 = makeNode("target", a.get());
    RefHandle<BaseNode> deep = makeNode("deep", a1.get());
    RefHandle<BaseNode> b = makeNode("b", root.get());
    // A second node of the same name at the same depth. The one under "a" is expected, because "a"
    // comes before "b".
    RefHandle<BaseNode> bTarget = makeNode("target", b.get());
    // A depth of 1 looks at direct children only, and each further level adds one. Both 0 and -1
    // search the whole tree, while -5 finds a direct child but goes no deeper.
    struct Case {
        const char* name;
        s32 depth;
        BaseNode* expected;
    } cases[] = {
        {"a", 1, a.get()},           {"target", 1, nullptr},     {"target", 2, a1.get()},
        {"deep", 2, nullptr},        {"deep", 3, deep.get()},    {"deep", -1, deep.get()},
        {"deep", 0, deep.get()},     {"deep", -5, nullptr},      {"b", -5, b.get()},
        {"missing", -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.depth));
        EXPECT_EQ(root->findChild(NameId(c.name), c.depth), c.expected);
    }
}

TEST(BaseNodeTree, InsertRemoveAndReparentKeepOrderAndReferences) {
    // Joins the children's one-letter names, so the order can be compared as a single string.
    auto order = [](const BaseNode& node) {
        std::string s;
        for (BaseNode* child : node.getChildren()) s += child->getName().str().c_str();
        return s;
    };
    RefHandle<BaseNode> root = makeNode("root");
    RefHandle<BaseNode> other = makeNode("other");
    RefHandle<BaseNode> a = makeNode("a", root.get());
    RefHandle<BaseNode> b = makeNode("b", root.get());
    RefHandle<BaseNode> stranger = makeNode("s", other.get());
    // One reference is the parent's and one is this handle's.
    EXPECT_EQ(a->getReferenceCount(), 2);

    RefHandle<BaseNode> c = makeNode("c");
    // A null sibling puts the new child at the front.
    root->insertChild(c.get(), nullptr);
    EXPECT_EQ(order(*root), "cab");
    RefHandle<BaseNode> d = makeNode("d");
    // The new child goes directly after the given sibling.
    root->insertChild(d.get(), a.get());
    EXPECT_EQ(order(*root), "cadb");
    RefHandle<BaseNode> e = makeNode("e");
    root->insertChild(e.get(), stranger.get());
    EXPECT_EQ(order(*root), "cadbe") << "a sibling of another node puts it at the end";

    // Moving keeps one reference per parent.
    other->addChild(a.get());
    // Adding a node to another parent takes it out of the old one first, so no separate removal is
    // needed.
    EXPECT_EQ(order(*root), "cdbe");
    EXPECT_EQ(a->getParent(), other.get());
    EXPECT_EQ(a->getReferenceCount(), 2);
    // Root is no longer the parent, so it refuses and leaves the node where it is.
    EXPECT_FALSE(root->removeChild(a.get()));
    EXPECT_TRUE(other->removeChild(a.get()));
    // The parent's reference is gone and only the test's handle keeps the node alive.
    EXPECT_EQ(a->getReferenceCount(), 1);
    EXPECT_EQ(a->getParent(), nullptr);

    // Null, self and ancestors are refused: the tree never closes a loop.
    root->addChild(nullptr);
    root->addChild(root.get());
    b->addChild(root.get());
    RefHandle<BaseNode> grandchild = makeNode("g", b.get());
    // The loop would close two levels up here, so the check has to follow the parents all the way
    // and not look only at the direct one.
    grandchild->addChild(root.get());
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(order(*root), "cdbe");

    // setParent moves the node as addChild does, updating both lists of children.
    b->setParent(other.get());
    EXPECT_EQ(order(*root), "cde");
    EXPECT_EQ(order(*other), "sb");

    // A template root has its parent but is not among the children.
    RefHandle<BaseNode> templateRoot = makeNode("t");
    // Set before addChild, which handles a template root differently from an ordinary child.
    templateRoot->setTemplateRoot(true);
    root->addChild(templateRoot.get());
    EXPECT_EQ(templateRoot->getParent(), root.get());
    EXPECT_EQ(order(*root), "cde");
    // The reference addChild took is the marking control's to release.
    templateRoot->drop();

    root->removeAllChildren();
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(c->getParent(), nullptr);
    // Removing all children gives back the parent's references as well as clearing the parent
    // links.
    EXPECT_EQ(c->getReferenceCount(), 1);
}

TEST(BaseNodeTree, DetachedSubtreesForgetTheirScene) {
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> manager = makeNode<TestManager>("manager");
    RefHandle<BaseNode> child = makeNode("child", scene.get());
    RefHandle<BaseNode> grandchild = makeNode("grandchild", child.get());
    // Set on the top node only; the nodes already below it must receive both pointers.
    scene->setSceneManager(manager.get(), scene.get());
    EXPECT_EQ(grandchild->getScene(), scene.get());
    EXPECT_EQ(grandchild->getSceneManager(), manager.get());

    // Built below a node that is already in a scene, a node joins it.
    RefHandle<BaseNode> late = makeNode("late", grandchild.get());
    EXPECT_EQ(late->getScene(), scene.get());

    scene->removeAllChildren();
    // Only the direct child was detached, yet the whole subtree must forget its scene. The handles
    // keep the nodes alive for this check.
    for (BaseNode* node : {child.get(), grandchild.get(), late.get()}) {
        EXPECT_EQ(node->getScene(), nullptr);
        EXPECT_EQ(node->getSceneManager(), nullptr);
    }
}

TEST(BaseNodeTree, PostsThroughTheManagerOnlyToMatchingReceivers) {
    RefHandle<TestManager> manager = makeNode<TestManager>("manager");
    RefHandle<BaseNode> parent = makeNode("parent");
    RefHandle<BaseNode> node = makeNode("node", parent.get());
    RefHandle<BaseNode> first = makeNode("first", node.get());
    RefHandle<BaseNode> deaf = makeNode("deaf", node.get());
    RefHandle<BaseNode> last = makeNode("last", node.get());
    // Accepts only mouse events, so the language event must never be queued for it.
    deaf->categoryMask = EventCategory::Mouse;
    RefHandle<CEvent> event = makeRef<CEventSceneLanguageChanged>(0);

    node->postEventToChildren(RouteMode::Self, event.get());
    EXPECT_TRUE(manager->queued.empty()) << "without a manager nothing is posted";

    // Given to the parent, it reaches the node and its children, which makes the posts below
    // possible.
    parent->setSceneManager(manager.get(), nullptr);
    node->postEventToChildren(RouteMode::SelfThenChildren, event.get());
    node->postEventToParent(RouteMode::SelfThenUp, event.get());
    // Neither this post nor the next adds to the queue: this receiver does not take the category,
    // and the next one is null.
    node->postEvent(deaf.get(), RouteMode::Self, event.get());
    node->postEvent(nullptr, RouteMode::Self, event.get());
    // Two from the children and one from the parent. The children are queued last to first, with
    // the deaf one left out.
    ASSERT_EQ(manager->queued.size(), 3u);
    EXPECT_EQ(manager->queued[0].receiver, static_cast<EventReceiver*>(last.get()));
    EXPECT_EQ(manager->queued[1].receiver, static_cast<EventReceiver*>(first.get()));
    EXPECT_EQ(manager->queued[2].receiver, static_cast<EventReceiver*>(parent.get()));
    // The route mode given by the caller travels with the queued event.
    EXPECT_EQ(manager->queued[2].mode, RouteMode::SelfThenUp);
}

TEST(WeakNodeRef, ClearsWhenTheControlDiesAndIgnoresOtherNodes) {
    WeakNodeRef plain;
    RefHandle<BaseNode> node = makeNode("plain");
    plain = node.get();
    EXPECT_EQ(plain.get(), nullptr) << "only controls take weak references";

    WeakNodeRef first;
    WeakNodeRef moved;
    {
        RefHandle<FakeControl> control = makeNode<FakeControl>("control");
        first = control.get();
        // Three references now watch the same control, so its death has to clear a whole list and
        // not a single pointer.
        WeakNodeRef copy(first);
        moved = copy;
        EXPECT_EQ(first.get(), control.get());
        EXPECT_EQ(moved.get(), control.get());
        RefHandle<FakeControl> other = makeNode<FakeControl>("other");
        // Pointing at another node must end the registration with the first control and begin one
        // with the new one.
        first = other.get();
        EXPECT_EQ(first.get(), other.get());
        // `copy` leaves here; the two others stay registered.
    }
    // Each was cleared by a different node: this one by "other", and the moved one by "control".
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(moved.get(), nullptr);
}

TEST(BaseNodeClone, CopiesAreIndependentOfTheOriginal) {
    RefHandle<TestScene> scene = makeNode<TestScene>("scene");
    RefHandle<BaseNode> original = makeNode("original", scene.get());
    original->setPosition({1, 2, 3});
    original->setTintColor(color(0x80808080u));
    original->setDefaultState(NameId("Show"));
    RefHandle<BaseNode> child = makeNode("child", original.get());
    child->setBounds({5, 6, 0});
    RefHandle<BaseNode> hiddenRoot = makeNode("template");
    // Marked as a template root so that the clone below can be checked for leaving it out.
    hiddenRoot->setTemplateRoot(true);
    original->addChild(hiddenRoot.get());
    RefHandle<NodeState> show = makeRef<NodeState>(NameId("Show"));
    RefHandle<SetProps> hide = makeRef<SetProps>();
    RefHandle<PropertySet> values = makeRef<PropertySet>();
    // Entering the "Show" state hides the node. An invisible copy therefore proves that cloning
    // entered the default state.
    values->add("Visible", CPropertyDataBool::create(false));
    hide->setProperties(values);
    show->addStartAnimator(hide.get());
    original->addState(show.get());

    // Without a parent the returned handle is the copy's only owner.
    RefHandle<BaseNode> copy = original->clone(nullptr);
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getPosition(), vector3d(1, 2, 3));
    EXPECT_EQ(copy->getTintColor().value, 0x80808080u);
    EXPECT_EQ(copy->getResourceKey(), original->getResourceKey());
    ASSERT_EQ(copy->getChildren().size(), 1u) << "the template root is not copied";
    BaseNode* copiedChild = copy->getChildren()[0];
    EXPECT_NE(copiedChild, child.get());
    EXPECT_EQ(copiedChild->getBounds(), vector3d(5, 6, 0));
    EXPECT_EQ(copiedChild->getReferenceCount(), 1) << "the copy's parent owns it";

    NodeState* copiedState = copy->getState(NameId("Show"));
    ASSERT_NE(copiedState, nullptr);
    EXPECT_NE(copiedState, show.get());
    // The copied state and its animators must point at the copy; otherwise playing them would
    // change the original.
    EXPECT_EQ(copiedState->getTarget(), copy.get());
    ASSERT_EQ(copiedState->getStartAnimators().size(), 1u);
    EXPECT_EQ(copiedState->getStartAnimators()[0]->getTarget(), copy.get());
    EXPECT_FALSE(copy->isVisible()) << "the copy entered its default state";
    EXPECT_TRUE(original->isVisible());

    // Changes the copy at two levels, the child and the node itself, to show that neither is
    // shared with the original.
    copiedChild->setBounds({50, 60, 0});
    copy->setPosition({9, 9, 9});
    EXPECT_EQ(child->getBounds(), vector3d(5, 6, 0));
    EXPECT_EQ(original->getPosition(), vector3d(1, 2, 3));
    copy = nullptr;
    // Destroying the copy must not touch the target of the original's state.
    EXPECT_EQ(show->getTarget(), original.get());

    // Cloned under a parent, the parent holds the copy; without a manager
    // given, the copy takes the original's.
    RefHandle<BaseNode> holder = makeNode("holder");
    RefHandle<BaseNode> underHolder = child->clone(holder.get());
    EXPECT_EQ(underHolder->getParent(), holder.get());
    // One reference for the holder and one for the returned handle.
    EXPECT_EQ(underHolder->getReferenceCount(), 2);

    // The form without arguments returns the copy as a plain resource, which still reports itself
    // as a scene node.
    RefHandle<Resource> asContent = original->clone();
    ASSERT_TRUE(asContent);
    EXPECT_EQ(asContent->contentType(), kContentSceneNode);

    holder->removeAllChildren();
    // Gives back the reference addChild took, which nothing else releases because a template root
    // is not among the children.
    hiddenRoot->drop();
}

TEST(BaseNodeRender, ClippedChildrenDrawInsideTheNodeRectangle) {
    // The log is shared by all drawing nodes and outlives a test, so it is cleared before each
    // drawing step.
    DrawNode::drawLog().clear();
    RefHandle<RecordingDriver> recording = makeRef<RecordingDriver>();
    RecordingDriver& driver = *recording;
    // A known starting state, so the checks after drawing can tell whether it was restored.
    driver.setScissorRect(IntRect{0, 0, 800, 600});
    driver.enableScissor(false);

    RefHandle<TestManager> manager = makeNode<TestManager>("manager");
    RefHandle<BaseNode> clip = makeNode("clip");
    // The fraction is cut off for the scissor rectangle: 10.7 gives a left edge of 10, and 10.7 +
    // 100 a right edge of 110.
    clip->setPosition({10.7f, 20, 0});
    clip->setBounds({100, 50, 0});
    clip->setChildrenClipped(true);
    RefHandle<DrawNode> near = makeNode<DrawNode>("near", clip.get());
    // Added first but with the greater depth, so child order and depth order differ and the log
    // shows which one was used.
    near->setPosition({0, 0, 5});
    RefHandle<DrawNode> far = makeNode<DrawNode>("far", clip.get());
    far->setPosition({0, 0, -5});
    clip->setSceneManager(manager.get(), nullptr);

    array<RenderItem> items;
    clip->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u) << "a clipped node stands for its whole subtree";
    EXPECT_EQ(items[0].node, clip.get());

    clip->render(&driver);
    // Each entry is the node's name, the scissor rectangle as left, top, right and bottom, and
    // whether scissoring was on. Without depth sorting, the children are drawn in their own order.
    std::vector<std::string> expected = {"near 10 20 110 70 on", "far 10 20 110 70 on"};
    EXPECT_EQ(DrawNode::drawLog(), expected);
    // Rendering must put back both the rectangle and the enabled flag it found.
    EXPECT_EQ(driver.getScissorRect(), (IntRect{0, 0, 800, 600}));
    EXPECT_FALSE(driver.isScissorEnabled());

    // Sorted by depth when the manager asks for it; clipped to an enclosing
    // scissor rectangle.
    DrawNode::drawLog().clear();
    manager->depthSort = true;
    // Cuts the node's rectangle (10, 20, 110, 70) down to (10, 20, 50, 40). With sorting on, the
    // lower depth is drawn first, so "far" now leads.
    driver.setScissorRect(IntRect{0, 0, 50, 40});
    clip->render(&driver);
    expected = {"far 10 20 50 40 on", "near 10 20 50 40 on"};
    EXPECT_EQ(DrawNode::drawLog(), expected);

    // An enclosing rectangle that misses the node collapses the area.
    DrawNode::drawLog().clear();
    driver.setScissorRect(IntRect{200, 200, 300, 300});
    clip->render(&driver);
    // The left and top edges are held at the node's right and bottom, which gives an area of zero
    // size and not an inverted one. The children are still drawn, with nothing left to show.
    expected = {"far 110 70 110 70 on", "near 110 70 110 70 on"};
    EXPECT_EQ(DrawNode::drawLog(), expected);

    DrawNode::drawLog().clear();
    clip->setVisible(false);
    // Starts from a new list, since the earlier call left one item in it and the check needs an
    // empty one.
    items = array<RenderItem>();
    clip->collectRenderItems(items);
    EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace kyr::test
