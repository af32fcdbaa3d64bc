// The control classes by name: what the node factory builds under each
// class name, with its type id, the kinds it answers and its class names,
// and copies that keep their class.
#include "engine/core/text_convert.h"
#include "engine/nodes/node_library.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr {
namespace {

TEST(ControlClasses, TheFactoryBuildsEachByNameWithItsKinds) {
    struct Case {
        const char16_t* name;
        u32 typeId;
        std::vector<u32> kinds;
    };
    const Case cases[] = {
        {u"ButtonNode", 10, {10, 6, 0}},
        {u"BackButtonNode", 11, {11, 10, 6, 0}},
        {u"CheckBoxNode", 12, {12, 10, 6, 0}},
        {u"SliderNode", 18, {18, 6, 0}},
        {u"ProgressBarNode", 17, {17, 16, 6, 0}},
        {u"TabSceneNode", 9, {9, 7, 6, 0}},
    };
    const u32 probes[] = {0, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 24};
    RefHandle<NodeFactory> factory = makeRef<NodeFactory>();
    registerNodeLibrary(*factory);
    const ResourceKey key(nullptr, stringw(u"made"));
    for (const Case& c : cases) {
        const std::string name = toUtf8(stringw(c.name));
        SCOPED_TRACE(name);
        RefHandle<BaseNode> node = factory->createNode(stringw(c.name), key);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->typeId(), c.typeId);
        for (u32 id : probes) {
            bool expected = false;
            for (u32 kind : c.kinds) expected = expected || kind == id;
            EXPECT_EQ(node->isKindOf(id), expected) << id;
        }
        EXPECT_EQ(toUtf8(node->className()), name);
        EXPECT_EQ(std::string(node->classNameA().c_str()), name);
        EXPECT_EQ(node->getResourceKey(), key);
        RefHandle<BaseNode> copy = node->clone(nullptr);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->typeId(), c.typeId);
    }
    EXPECT_FALSE(factory->isNodeRegistered(stringw(u"BaseProgressBarNode"))) << "the base bar makes no nodes";
    // Message boxes come only from the scene manager, never from a scene file.
    EXPECT_FALSE(factory->createNode(stringw(u"MessageBoxNode"), key));
}

}  // namespace
}  // namespace kyr
