// The widget classes as scene files name them: each made by the game's
// registration by its class name, with its type id and the kinds up its
// chain.
#include "game/app/game_node_classes.h"

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/base/game_ids.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

#include <vector>

namespace game::test {
namespace {

TEST(WidgetClassesTest, EachIsMadeByItsNameAndAnswersForItsChain) {
    GameTestContext context;
    ASSERT_TRUE(context.ready());
    registerGameTestClasses();
    struct Case {
        const char16_t* name;
        u32 typeId;
        std::vector<u32> kinds;  // besides its own id
    };
    const Case cases[] = {
        {u"GProgressBarWithCheckpointsNode", GameTypeId::ProgressBarWithCheckpointsNode, {17, 16, 6, 0}},
        {u"GInventoryNode", GameTypeId::InventoryNode, {6, 0}},
        {u"GScrollNode", GameTypeId::ScrollNode, {6, 0}},
        {u"GDiscreteSliderNode", GameTypeId::DiscreteSliderNode, {18, 6, 0}},
        {u"GEllipseProgressBarNode", GameTypeId::EllipseProgressBarNode, {16, 6, 0}},
        {u"GProgressBarWithSignNode", GameTypeId::ProgressBarWithSignNode, {17, 16, 6, 0}},
        {u"GTwoSpritesProgressBarNode", GameTypeId::TwoSpritesProgressBarNode, {16, 6, 0}},
        {u"GVideoNode", GameTypeId::VideoNode, {0}},
        {u"GCraftWindowNode", GameTypeId::CraftWindowNode, {6, 0}},
    };
    for (const Case& c : cases) {
        RefHandle<BaseNode> node = getServices().getNodeFactory()->createNode(stringw(c.name), ResourceKey());
        ASSERT_TRUE(node) << toUtf8(stringw(c.name));
        EXPECT_EQ(node->typeId(), c.typeId);
        EXPECT_EQ(node->className(), stringw(c.name));
        EXPECT_TRUE(node->isKindOf(c.typeId));
        for (u32 kind : c.kinds) EXPECT_TRUE(node->isKindOf(kind)) << toUtf8(stringw(c.name)) << " " << kind;
        // Not a kind of a sibling widget.
        EXPECT_FALSE(node->isKindOf(c.typeId == GameTypeId::VideoNode ? 6u : 2050u));
        // A copy is of its own class.
        RefHandle<BaseNode> copy = node->clone(nullptr);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->typeId(), c.typeId);
    }
}

}  // namespace
}  // namespace game::test
