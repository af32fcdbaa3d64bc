// Setting a node's position or bounds in the screen plane only: the third
// component stays and the transform is marked for recomputing.
#include "engine/scene/base_node.h"

#include "tests/scene/node_fixtures.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

TEST(NodeGeometry, PlaneSettersKeepTheThirdComponentAndDirtyTheTransform) {
    RefHandle<BaseNode> node = test::makeNode("n");
    node->setPosition({1, 2, 0.25f});
    node->setBounds({10, 20, 3});
    node->updateIfDirty();
    ASSERT_FALSE(node->isTransformDirty());

    node->setPositionXY(40, -5);
    EXPECT_EQ(node->getPosition(), vector3d(40, -5, 0.25f));
    EXPECT_TRUE(node->isTransformDirty());
    node->updateIfDirty();
    EXPECT_FLOAT_EQ(node->getWorldMatrix().M[12], 40.0f);
    EXPECT_FLOAT_EQ(node->getWorldMatrix().M[13], -5.0f);

    node->setBoundsXY(64, 32);
    EXPECT_EQ(node->getBounds(), vector3d(64, 32, 3));
    EXPECT_TRUE(node->isTransformDirty());
}

}  // namespace
}  // namespace kyr
