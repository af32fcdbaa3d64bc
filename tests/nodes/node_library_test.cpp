// The node library's classes by name: each one the factory builds carries
// its type id, kind answers and class names, and installing the library
// makes every later factory know them.
#include "engine/nodes/node_library.h"

#include "engine/core/text_convert.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_factory.h"
#include "engine/scene/scene_manager.h"

#include <gtest/gtest.h>

#include <string>

namespace kyr {
namespace {

struct ClassCase {
    const char16_t* name;
    u32 typeId;
};

// The rows are checked against one another as well, so a class derived from another one in the
// table would fail: a TextNode must deny being a SpriteNode, a NineGridSpriteNode and a
// PolygonNode.
const ClassCase kClasses[] = {
    {u"SpriteNode", NodeTypeId::Sprite},
    {u"NineGridSpriteNode", NodeTypeId::NineGridSprite},
    {u"PolygonNode", NodeTypeId::Polygon},
    {u"TextNode", NodeTypeId::Text},
};

// Shared by both tests, whichever way the factory came to know the classes. A failed ASSERT_TRUE
// leaves only this function, so the remaining rows go unchecked while the calling test carries on.
void expectClasses(const NodeFactory& factory) {
    const ResourceKey key(nullptr, stringw(u"made"));
    for (const ClassCase& c : kClasses) {
        const std::string name = toUtf8(stringw(c.name));
        SCOPED_TRACE(name);
        RefHandle<BaseNode> node = factory.createNode(stringw(c.name), key);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->typeId(), c.typeId);
        EXPECT_TRUE(node->isKindOf(c.typeId));
        EXPECT_TRUE(node->isKindOf(NodeTypeId::Base));
        for (const ClassCase& other : kClasses) {
            if (other.typeId != c.typeId) {
                EXPECT_FALSE(node->isKindOf(other.typeId));
            }
        }
        EXPECT_FALSE(node->isKindOf(NodeTypeId::Control));
        EXPECT_EQ(toUtf8(node->className()), name);
        EXPECT_EQ(std::string(node->classNameA().c_str()), name);
        EXPECT_EQ(node->getResourceKey(), key);
        EXPECT_EQ(node->getParent(), nullptr);
    }
}

TEST(NodeLibraryTest, RegistersEveryDrawingNodeByClassName) {
    auto factory = makeRef<NodeFactory>();
    // Shows that the classes found below come from registerNodeLibrary and not from stock classes
    // left installed by an earlier test.
    EXPECT_FALSE(factory->isNodeRegistered(stringw(u"SpriteNode")));
    registerNodeLibrary(*factory);
    expectClasses(*factory);
}

TEST(NodeLibraryTest, InstalledClassesReachEveryLaterFactory) {
    installNodeLibrary();
    // Made after the installation and given no registration of its own, so it can know the classes
    // only through the installed stock.
    auto factory = makeRef<NodeFactory>();
    expectClasses(*factory);
    EXPECT_TRUE(messageBoxHooks().create);
    // The installation outlives this factory; without the resets, the test above would fail its
    // first check if run later in the same process.
    resetStockClasses();
    resetMessageBoxHooks();
    EXPECT_FALSE(makeRef<NodeFactory>()->isNodeRegistered(stringw(u"TextNode")));
}

}  // namespace
}  // namespace kyr
