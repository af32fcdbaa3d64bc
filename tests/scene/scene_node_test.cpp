// Scenes: navigating to a scene file through the content of the scene's
// key, navigating from a scene that is not the active one, and the node
// factory's control and scene classes.
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_node.h"
#include "tests/scene/scene_rig.h"
#include "tests/support/fake_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

using test::named;
using test::SceneRig;

TEST(SceneNode, NavigateToFileEntersOnlyASceneThatLoads) {
    SceneRig rig;
    test::FakeContent content("scenes/");
    RefHandle<SceneNode> start = makeRef<SceneNode>(makeContentKey(&content, stringw(u"start.kscn")), nullptr, nullptr);
    start->setName(NameId("Start"));
    // The key names the file as next.kscn while the content holds it under scenes/next.kscn, so a
    // match depends on the relative lookup checked below.
    SceneNode* next = content.add(kContentSceneNode, "scenes/next.kscn",
                                  makeRef<SceneNode>(makeContentKey(&content, stringw(u"next.kscn")), nullptr, nullptr));
    next->setName(NameId("Next"));
    // A control is stored under the scene type on purpose. The requested content type can't rule
    // it out, so navigateToFile has to notice that the node found is no scene.
    content.add(kContentSceneNode, "scenes/plain.kscn",
                makeRef<ControlNode>(makeContentKey(&content, stringw(u"plain.kscn")), nullptr, nullptr));
    ASSERT_TRUE(rig.manager->setRootScene(start.get()));
    rig.step(1);

    struct Case {
        const char16_t* file;
        bool enters;
    };
    // The one case that succeeds comes last because it changes the active scene. Until then the
    // manager must hold only start, one child; afterwards start stays beside next, which makes
    // two.
    const std::vector<Case> cases = {{u"", false}, {u"missing.kscn", false}, {u"plain.kscn", false}, {u"next.kscn", true}};
    for (const Case& c : cases) {
        SceneNode* entered = start->navigateToFile(stringw(c.file), false);
        EXPECT_EQ(entered, c.enters ? next : nullptr);
        EXPECT_EQ(rig.manager->getChildren().size(), c.enters ? 2u : 1u);
    }
    EXPECT_EQ(rig.manager->getActiveScene(), next);
    EXPECT_EQ(next->getPreviousScene(), start.get());
    // This guards the back() calls, which need a non-empty list. The last lookup recorded is the
    // one for next.kscn.
    ASSERT_FALSE(content.lookups().empty());
    EXPECT_TRUE(content.lookups().back().relative);
    EXPECT_EQ(content.lookups().back().type, kContentSceneNode);

    RefHandle<SceneNode> keyless = named<SceneNode>("Keyless");
    EXPECT_EQ(keyless->navigateToFile(stringw(u"next.kscn"), false), nullptr) << "no content behind its key";
}

TEST(SceneNode, NavigateLeavesTheActiveSceneWhoeverAsks) {
    SceneRig rig;
    RefHandle<SceneNode> first = named<SceneNode>("First");
    RefHandle<SceneNode> second = named<SceneNode>("Second");
    RefHandle<SceneNode> third = named<SceneNode>("Third");
    ASSERT_TRUE(rig.manager->setRootScene(first.get()));
    ASSERT_TRUE(first->navigate(second.get(), false));
    rig.step(1);
    ASSERT_EQ(rig.manager->getActiveScene(), second.get());
    // This has to run before third is entered, since the next call gives it a manager.
    EXPECT_FALSE(third->navigate(first.get(), false)) << "a scene outside a manager cannot ask";
    EXPECT_TRUE(first->navigate(third.get(), false)) << "first is not active, but may ask";
    // The previous scene is the one that was active, second, and not first, which made the call.
    EXPECT_EQ(third->getPreviousScene(), second.get());
    EXPECT_FALSE(first->navigate(nullptr, false));
}

TEST(SceneNode, TheFactoryMakesControlsAndScenesButNoMessageBoxes) {
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    struct Case {
        const char16_t* name;
        // Signed so that -1 can mark a refusal; the test casts it to u32 only after negative
        // values have been dealt with.
        s32 typeId;  // -1: nothing made
    };
    // The lower-case scenenode shows that names must match in case too.
    const std::vector<Case> cases = {
        {u"ControlNode", NodeTypeId::Control}, {u"SceneNode", NodeTypeId::Scene}, {u"MessageBoxNode", -1},
        {u"scenenode", -1}};
    const ResourceKey key(nullptr, stringw(u"made"));
    for (const Case& c : cases) {
        RefHandle<BaseNode> node = factory->createNode(stringw(c.name), key);
        if (c.typeId < 0) {
            EXPECT_FALSE(node);
            continue;
        }
        ASSERT_TRUE(node);
        EXPECT_EQ(node->typeId(), static_cast<u32>(c.typeId));
        EXPECT_EQ(node->getResourceKey(), key);
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(node->getSceneManager(), nullptr);
        // The handle returned is the sole owner, so the factory keeps no reference to what it
        // makes.
        EXPECT_EQ(node->getReferenceCount(), 1);
    }
}

}  // namespace
}  // namespace kyr
