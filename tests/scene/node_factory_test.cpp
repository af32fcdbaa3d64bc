// The node factory: stock classes, exact names, first registration wins, and
// the classes other libraries add before a factory is made.
#include "engine/scene/node_factory.h"

#include "engine/scene/base_node.h"
#include "engine/scene/template_collection_node.h"
#include "engine/core/text_convert.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

// Its type id, 2001, is how the tests below tell that makeOther built a node and not one of the
// stock creators.
class OtherNode : public BaseNode {
public:
    using BaseNode::BaseNode;
    u32 typeId() const override { return 2001; }

protected:
    ~OtherNode() override = default;
};

// Has the signature that registration takes, so its address can be passed to both
// addStockNodeClass and registerNode.
RefHandle<BaseNode> makeOther(const ResourceKey& key) { return RefHandle<BaseNode>(makeRef<OtherNode>(key)); }

TEST(NodeFactory, MakesTheStockClassesCarryingTheKey) {
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    int owner = 0;
    const ResourceKey key(&owner, u"scenes/Main.kscn", 7);
    const struct {
        const char16_t* name;
        u32 typeId;
        u32 flags;
    } cases[] = {
        {u"BaseNode", NodeTypeId::Base, 0},
        {u"TemplateCollectionNode", NodeTypeId::TemplateCollection, kContentFlagShared},
        {u"ControlNode", NodeTypeId::Control, 0},
        {u"SceneNode", NodeTypeId::Scene, 0},
    };
    for (const auto& c : cases) {
        // Two nodes are asked for with one key, because the key is carried by a node and must not
        // make the factory hand out the same node again.
        RefHandle<BaseNode> first = factory->createNode(c.name, key);
        RefHandle<BaseNode> second = factory->createNode(c.name, key);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->typeId(), c.typeId);
        EXPECT_TRUE(first->className() == c.name);
        EXPECT_EQ(first->getContentFlags(), c.flags);
        EXPECT_TRUE(first->getResourceKey() == key);
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_EQ(first->getSceneManager(), nullptr);
        // The test's handle holds the one reference, so the factory keeps no hold on what it makes
        // and the node dies with the handle.
        EXPECT_EQ(first->getReferenceCount(), 1);
    }
}

TEST(NodeFactory, UnknownNamesGiveNullWithoutALogLine) {
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    // Created after the factory, so the check for an empty log at the end is about the failed
    // lookups.
    test::LogCapture log;
    // Lookup is exact: a change of case or a trailing space already misses. "KeyFrame" misses too,
    // although it is an animator name, because nodes and animators are looked up separately; the
    // next loop tries "BaseNode" the other way round.
    for (const char16_t* name : {u"basenode", u"BaseNode ", u"", u"MessageBoxNode", u"BaseListNode",
                                 u"BaseProgressBarNode", u"KeyFrame"}) {
        EXPECT_FALSE(factory->createNode(name, ResourceKey())) << toUtf8(stringw(name));
    }
    for (const char16_t* name : {u"Base", u"keyframe", u"", u"BaseNode"}) {
        EXPECT_FALSE(factory->createAnimator(name, ResourceKey())) << toUtf8(stringw(name));
    }
    EXPECT_TRUE(log.entries().empty());
}

TEST(NodeFactory, AnimatorsIgnoreTheKey) {
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    int owner = 0;
    const struct {
        const char16_t* name;
        u32 typeId;
    } cases[] = {{u"KeyFrame", AnimatorTypeId::KeyFrame},
                 {u"SetProps", AnimatorTypeId::SetProps},
                 {u"SetStates", AnimatorTypeId::SetStates}};
    for (const auto& c : cases) {
        // An empty key and a filled one must give the same kind of animator, again with a single
        // reference.
        for (const ResourceKey& key : {ResourceKey(), ResourceKey(&owner, u"x", 3)}) {
            RefHandle<Base> animator = factory->createAnimator(c.name, key);
            ASSERT_TRUE(animator);
            EXPECT_EQ(animator->typeId(), c.typeId);
            EXPECT_EQ(animator->getReferenceCount(), 1);
        }
    }
}

TEST(NodeFactory, FirstRegistrationWins) {
    // Added before the factory exists, as the node library does at start-up.
    addStockNodeClass(u"OtherNode", &makeOther);
    addStockNodeClass(u"BaseNode", &makeOther);  // cannot replace the engine's own
    // The factory takes over the added classes while it is being made, which is why it still knows
    // OtherNode after the reset below.
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    // The list of added classes outlives a single factory, so it is cleared here, before any
    // assertion can leave the test and let OtherNode reach factories made by later tests.
    resetStockClasses();
    EXPECT_FALSE(makeRef<NodeFactory>()->isNodeRegistered(u"OtherNode"));

    ASSERT_TRUE(factory->isNodeRegistered(u"OtherNode"));
    EXPECT_EQ(factory->createNode(u"OtherNode", ResourceKey())->typeId(), 2001u);
    EXPECT_EQ(factory->createNode(u"BaseNode", ResourceKey())->typeId(), NodeTypeId::Base);
    factory->registerNode(u"TemplateCollectionNode", &makeOther);
    EXPECT_EQ(factory->createNode(u"TemplateCollectionNode", ResourceKey())->typeId(), NodeTypeId::TemplateCollection);
    // For a name registered twice on a live factory the first creator stays, so "Game" gives 2001
    // and not the base type id. A null creator is not entered at all.
    factory->registerNode(u"Game", &makeOther);
    factory->registerNode(u"Game", &createNodeOf<BaseNode>);
    factory->registerNode(u"Null", nullptr);
    EXPECT_EQ(factory->createNode(u"Game", ResourceKey())->typeId(), 2001u);
    EXPECT_FALSE(factory->isNodeRegistered(u"Null"));
}

}  // namespace
}  // namespace kyr

namespace kyr {
namespace {

// A budget set around a file the caller does not trust: past it no node is
// made, with one warning naming the file, and the scope puts the earlier
// budget (here none) back.
TEST(NodeFactory, ABudgetScopeRefusesNodesPastItAndIsLiftedAfterwards) {
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    kyr::test::LogCapture log;
    {
        NodeBudgetScope budget(factory.get(), 3, stringw(u"levels/level1/Level.kscn"));
        u32 made = 0;
        // The handles are dropped at once, so the budget counts nodes made and not nodes alive:
        // three succeed and the other seven tries give null.
        for (u32 i = 0; i < 10; ++i) made += factory->createNode(stringw(u"BaseNode"), ResourceKey()) ? 1u : 0u;
        EXPECT_EQ(made, 3u);
        EXPECT_EQ(factory->madeUnderBudget(), 3u);
        {
            // A nested scope has its own budget and gives the outer one back.
            NodeBudgetScope inner(factory.get(), 1, stringw(u"inner.kscn"));
            // Succeeds although the outer budget of 3 is already spent, since the inner scope
            // starts its own count.
            EXPECT_TRUE(factory->createNode(stringw(u"BaseNode"), ResourceKey()));
            EXPECT_FALSE(factory->createNode(stringw(u"BaseNode"), ResourceKey()));
        }
        // Leaving the inner scope restores the outer count along with the limit, so the outer
        // budget is still used up.
        EXPECT_FALSE(factory->createNode(stringw(u"BaseNode"), ResourceKey()));
    }
    for (u32 i = 0; i < 10; ++i) EXPECT_TRUE(factory->createNode(stringw(u"BaseNode"), ResourceKey()));
    u32 warnings = 0;
    // The outer budget refused eight nodes, seven in the loop and one after the inner scope, yet
    // warned once. The nested scope must therefore not make it warn again.
    for (const std::string& line : log.lines()) {
        warnings += line.find("More than 3 nodes in levels/level1/Level.kscn") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(log.contains("More than 1 nodes in inner.kscn"));
}

}  // namespace
}  // namespace kyr
