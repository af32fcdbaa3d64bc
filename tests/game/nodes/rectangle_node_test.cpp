// The rectangle node: what it draws and how its colours reach files.
#include "game/nodes/rectangle_node.h"

#include "engine/core/property_set.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// The update brings the world values up to date with the new bounds. A test that changes the tint
// or the scale afterwards has to update again before it collects or renders.
RefHandle<GRectangleNode> rectangle(f32 w, f32 h) {
    RefHandle<GRectangleNode> node = makeRef<GRectangleNode>(ResourceKey());
    node->setBounds(vector3d(w, h, 0.0f));
    node->updateIfDirty();
    return node;
}

TEST(RectangleNodeTest, TransparentColoursDrawNothingButStillTakePart) {
    RefHandle<GRectangleNode> node = rectangle(40, 20);
    array<RenderItem> items;
    node->collectRenderItems(items);
    // A new node has transparent colours but an opaque tint, so it is still listed and merely
    // draws nothing. Once the tint itself is transparent, it is not listed at all.
    EXPECT_EQ(items.size(), 1u);
    RefHandle<kyr::test::RecordingDriver> driver = makeRef<kyr::test::RecordingDriver>();
    node->render(driver.get());
    EXPECT_TRUE(driver->draws().empty());
    node->setTintColor(color(0x00FFFFFFu));
    node->updateIfDirty();
    items.clear();
    node->collectRenderItems(items);
    EXPECT_EQ(items.size(), 0u);
}

TEST(RectangleNodeTest, DrawsTheFillAndTheOutlineInTheWorldColour) {
    RefHandle<GRectangleNode> node = rectangle(40, 20);
    node->setFillColor(color(0x80FF0000u));
    node->setBorderColor(color(0xFF00FF00u));
    node->setTintColor(color(0x80FFFFFFu));
    node->updateIfDirty();
    RefHandle<kyr::test::RecordingDriver> driver = makeRef<kyr::test::RecordingDriver>();
    node->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 2u);
    const kyr::test::RecordedDraw& fill = driver->draws()[0];
    EXPECT_EQ(fill.primitiveType, PrimitiveType::TriangleFan);
    EXPECT_EQ(fill.primitiveCount, 2u);
    EXPECT_FALSE(fill.indexed);
    ASSERT_EQ(fill.vertices.size(), 4u);
    // The alphas multiply: 0x80 times 0x80 over 0xFF is 64.25, kept as 0x40. The opaque border
    // below comes out with the tint's own 0x80.
    EXPECT_EQ(fill.vertices[0].colour.value, 0x40FF0000u);
    // The fill starts one pixel in from the top-left corner but reaches the full 40 by 20 at the
    // opposite one.
    EXPECT_EQ(fill.vertices[0].pos, vector3d(1, 1, 0));
    EXPECT_EQ(fill.vertices[2].pos, vector3d(40, 20, 0));
    EXPECT_EQ(fill.material.materialType, 15);
    const kyr::test::RecordedDraw& outline = driver->draws()[1];
    EXPECT_EQ(outline.primitiveType, PrimitiveType::Lines);
    EXPECT_EQ(outline.primitiveCount, 4u);
    // The outline ends on a fifth vertex instead of going back to index 0, so its end need not
    // coincide with its start.
    EXPECT_EQ(outline.indices, (std::vector<u32>{0, 1, 1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(outline.vertices[0].colour.value, 0x8000FF00u);
    // At full size the top line starts at 0 to cover the corner pixel.
    EXPECT_EQ(outline.vertices[0].pos.X, 0.0f);
    // The world transform goes back to the identity.
    ASSERT_FALSE(driver->transforms().empty());
    EXPECT_EQ(driver->transforms().back().matrix, matrix4());
}

TEST(RectangleNodeTest, AScaledDownOutlineStartsAtOne) {
    RefHandle<GRectangleNode> node = rectangle(40, 20);
    node->setBorderColor(color(0xFFFFFFFFu));
    node->setScale(vector3d(0.5f, 0.5f, 1.0f));
    node->updateIfDirty();
    RefHandle<kyr::test::RecordingDriver> driver = makeRef<kyr::test::RecordingDriver>();
    node->render(driver.get());
    // The fill colour was left transparent, so the only draw is the outline and it has index 0.
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].vertices[0].pos.X, 1.0f);
}

TEST(RectangleNodeTest, WritesOnlyColoursThatAreSetAndCopiesThem) {
    RefHandle<GRectangleNode> node = rectangle(10, 10);
    RefHandle<PropertySet> plain = makeRef<PropertySet>();
    node->writeProperties(*plain);
    // A negative index means the property is absent, so colours left alone do not reach the file.
    EXPECT_LT(plain->indexOf("FillColor"), 0);
    EXPECT_LT(plain->indexOf("BorderColor"), 0);
    node->setFillColor(color(0xFF102030u));
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    node->writeProperties(*set);
    EXPECT_GE(set->indexOf("FillColor"), 0);
    EXPECT_LT(set->indexOf("BorderColor"), 0);
    RefHandle<GRectangleNode> read = makeRef<GRectangleNode>(ResourceKey());
    read->readProperties(*set);
    EXPECT_EQ(read->getFillColor().value, 0xFF102030u);
    // A value of another type reads as 0.
    RefHandle<PropertySet> wrong = makeRef<PropertySet>();
    wrong->setInt("BorderColor", 5);
    // Set to white first, so that the 0 below can only come from reading the mismatched value.
    read->setBorderColor(color(0xFFFFFFFFu));
    read->readProperties(*wrong);
    EXPECT_EQ(read->getBorderColor().value, 0u);
    RefHandle<BaseNode> copy = node->clone(nullptr);
    EXPECT_EQ(static_cast<GRectangleNode*>(copy.get())->getFillColor().value, 0xFF102030u);
    EXPECT_TRUE(copy->isKindOf(GameTypeId::RectangleNode));
    EXPECT_FALSE(copy->isKindOf(NodeTypeId::Sprite));
}

}  // namespace
}  // namespace game
