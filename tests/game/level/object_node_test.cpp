// Map objects: the render rectangle and the children that give it, resource
// amounts and their tests, the level links, and template children bound on
// demand.
#include "tests/game/level/level_rig.h"

#include "engine/scene/template_collection_node.h"
#include "game/app/game_app.h"
#include "game/base/game_names.h"

namespace game::test {
namespace {

// The node has neither parent nor level, so the returned handle is what keeps it alive, and the
// tests add just the links they need.
RefHandle<GObjectNode> object() { return makeRef<GObjectNode>(ResourceKey()); }

// Passing the parent to the constructor attaches the node to it. The rectangle test drops the
// returned handle of the leaf at once and relies on the parent to keep it.
RefHandle<BaseNode> childNamed(BaseNode* parent, const char* text, vector3d position, vector3d bounds) {
    RefHandle<BaseNode> node = makeRef<BaseNode>(ResourceKey(), parent);
    node->setName(NameId(text));
    node->setPosition(position);
    node->setBounds(bounds);
    return node;
}

TEST(ObjectNodeTest, IdentityAndTimer) {
    RefHandle<GObjectNode> node = object();
    EXPECT_TRUE(node->isKindOf(GameTypeId::ObjectNode));
    EXPECT_TRUE(node->isKindOf(NodeTypeId::Control));
    EXPECT_TRUE(node->isKindOf(0));
    EXPECT_EQ(node->interval, GObjectNode::kTimerIntervalMs);
    EXPECT_TRUE(node->onTimer(30));
}

TEST(ObjectNodeTest, RenderRectangleFollowsRenderRectThenBgThenTheObject) {
    struct Case {
        const char* child;
        const char* grandchild;
        rect expected;
    };
    // The expected values are left, top, right and bottom in world space. The object itself spans
    // (10, 20) to (10 + 100, 20 + 50). A direct child at (5, 5) of size 30 by 40 starts at (15,
    // 25). A grandchild adds the holder's offset as well and starts at (20, 30).
    const Case cases[] = {
        {nullptr, nullptr, rect(10, 20, 110, 70)},
        {"RenderRect", nullptr, rect(15, 25, 45, 65)},
        {"Holder", "Bg", rect(20, 30, 50, 70)},
        {"Holder", "bg", rect(20, 30, 50, 70)},
        {"Holder", "Other", rect(10, 20, 110, 70)},
    };
    for (const Case& c : cases) {
        RefHandle<GObjectNode> node = object();
        node->setPosition(vector3d(10, 20, 0));
        node->setBounds(vector3d(100, 50, 0));
        if (c.child && !c.grandchild) childNamed(node.get(), c.child, {5, 5, 0}, {30, 40, 0});
        if (c.child && c.grandchild) {
            // The holder is 1 by 1, so its own rectangle can't pass for the expected one of its
            // child.
            RefHandle<BaseNode> holder = childNamed(node.get(), c.child, {5, 5, 0}, {1, 1, 0});
            childNamed(holder.get(), c.grandchild, {5, 5, 0}, {30, 40, 0});
        }
        // The children are in place before the binding, and the transforms are brought up to date
        // before the world rectangles are read.
        node->bindRenderRect(false);
        node->updateIfDirty();
        node->updateWorldTransform();
        EXPECT_EQ(node->renderRect(), c.expected) << (c.grandchild ? c.grandchild : c.child ? c.child : "none");
        EXPECT_EQ(node->getWorldRectangle(), c.expected);
    }
}

TEST(ObjectNodeTest, ResourceTests) {
    RefHandle<GObjectNode> node = object();
    map<NameId, s32> wanted;
    wanted[names::Gold()] = 5;
    wanted[names::Stone()] = 2;
    node->resources()[names::Stone()] = 2;
    // One satisfied entry is enough, and an equal amount satisfies it: Stone has 2 of 2 while Gold
    // is missing altogether.
    EXPECT_TRUE(node->hasAnyResourceAtLeast(wanted));
    node->resources().clear();
    node->resources()[names::Gold()] = 4;
    EXPECT_FALSE(node->hasAnyResourceAtLeast(wanted));
    // An empty wish list has no entry that could be met, so the answer is false and not trivially
    // true.
    EXPECT_FALSE(node->hasAnyResourceAtLeast(map<NameId, s32>()));
    node->resources()[names::Stone()] = -1;
    // The count takes entries above zero, here Gold alone, while the total adds signed amounts: 4
    // - 1 = 3.
    EXPECT_EQ(node->positiveResourceCount(), 1);
    EXPECT_EQ(node->resourceTotal(), 3);
    EXPECT_FALSE(node->hasNoResources());
    map<NameId, s32> target;
    target[names::Gold()] = 1;
    // Moving adds to what the target holds, 1 + 4 = 5 Gold, and carries the negative Stone across
    // too.
    EXPECT_TRUE(node->moveResourcesTo(target));
    EXPECT_EQ(target.find(names::Gold())->value, 5);
    EXPECT_EQ(target.find(names::Stone())->value, -1);
    // The emptied entries stay in the map at 0, so whether the object has resources must be judged
    // by the amounts and not by the map's size.
    EXPECT_EQ(node->resources().size(), 2u);
    EXPECT_EQ(node->positiveResourceCount(), 0);
    EXPECT_TRUE(node->hasNoResources());
}

TEST(ObjectNodeTest, AddResourcesLeavesOutTheLevelsCharacterKindsAndNeedsALevel) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    RefHandle<LevelDescription> description = rig.description("<Level><Workers Name=\"Worker1\" Value=\"2\"/></Level>");
    // This call also gives the level its description, which the office reads through the level
    // below.
    level->validateBuildingPlaces(description.get());
    map<NameId, s32> amounts;
    amounts[names::Worker1()] = 3;
    amounts[names::Gold()] = 10;
    RefHandle<GObjectNode> office = object();
    office->addResources(amounts);
    // Without a level the whole call adds nothing, the Gold included.
    EXPECT_TRUE(office->resources().empty());
    office->setLevelScene(level.get());
    EXPECT_EQ(office->levelDescription(), description.get());
    office->addResources(amounts);
    // Worker1 is listed under the level's Workers and is left out, so Gold is the one entry.
    EXPECT_EQ(office->resources().size(), 1u);
    EXPECT_EQ(office->resources().find(names::Gold())->value, 10);
    // A null level is ignored and the earlier link stays.
    office->setLevelScene(nullptr);
    EXPECT_EQ(office->levelScene(), level.get());
}

TEST(ObjectNodeTest, TemplateChildrenAreFoundOrMadeFromTheCollection) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    SceneManager* world = rig.context().app()->worldScene();
    RefHandle<TemplateCollectionNode> templates = makeRef<TemplateCollectionNode>(ResourceKey());
    RefHandle<ControlNode> look = makeRef<ControlNode>(ResourceKey(), templates.get());
    look->setName(NameId("Look"));
    RefHandle<ControlNode> marker = makeRef<ControlNode>(ResourceKey(), templates.get());
    marker->setName(NameId("Marker"));
    RefHandle<ControlNode> inside = makeRef<ControlNode>(ResourceKey(), look.get());
    inside->setName(NameId("Inside"));
    templates->afterLoad();
    world->setTemplateCollection(templates.get());

    RefHandle<SceneNode> scene = makeRef<SceneNode>(ResourceKey());
    RefHandle<GObjectNode> node = makeRef<GObjectNode>(ResourceKey(), scene.get());
    // The name is set before the scene becomes the world's root, because joining the world is what
    // applies the template.
    node->setTemplateName(NameId("Look"));
    ASSERT_TRUE(world->setRootScene(scene.get()));
    ASSERT_TRUE(node->getTemplateRoot());

    BaseNodeRef found;
    node->bindTemplateChild(found, NameId("Inside"));
    ASSERT_TRUE(found);
    // "Inside" is part of the applied look, so the existing child is bound and nothing is made.
    EXPECT_EQ(found.get()->getParent(), node->getTemplateRoot());

    BaseNodeRef made;
    node->bindTemplateChild(made, NameId("Marker"));
    ASSERT_TRUE(made);
    // "Marker" isn't in the look but is in the collection, so a copy is made directly under the
    // object. It is kept out of written files.
    EXPECT_EQ(made.get()->getParent(), node.get());
    EXPECT_FALSE(made.get()->isWrittenToFiles());
    BaseNode* first = made.get();
    node->bindTemplateChild(made, NameId("Marker"));
    EXPECT_EQ(made.get(), first);

    BaseNodeRef missing;
    node->bindTemplateChild(missing, NameId("NoSuchTemplate"));
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace game::test
