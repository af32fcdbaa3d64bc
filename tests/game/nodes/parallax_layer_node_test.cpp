// The parallax layer: its row of pieces, the scroll step and the wrap.
#include "game/nodes/parallax_layer_node.h"

#include "engine/core/property_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace game {
namespace {

// A layer with pieces of the given widths laid side by side from x0.
RefHandle<GParallaxLayerNode> layerOf(std::vector<f32> widths, f32 x0, vector2d ratio) {
    RefHandle<GParallaxLayerNode> layer = makeRef<GParallaxLayerNode>(ResourceKey());
    layer->setVelocityRatio(ratio);
    f32 x = x0;
    for (f32 w : widths) {
        // The layer is passed as the parent, which keeps the piece in the tree after this local
        // handle goes.
        RefHandle<BaseNode> piece = makeRef<BaseNode>(ResourceKey(), layer.get());
        piece->setPosition(vector3d(x, 5.0f, 0.0f));
        piece->setBounds(vector3d(w, 10.0f, 0.0f));
        x += w;
    }
    // No file is loaded here, so the call is made by hand, once the pieces have their places and
    // widths.
    layer->afterLoad();
    return layer;
}

std::vector<f32> xs(const GParallaxLayerNode& layer) {
    std::vector<f32> out;
    for (BaseNode* piece : layer.pieces()) out.push_back(piece->getPosition().X);
    return out;
}

TEST(ParallaxLayerTest, OnePieceMovesButNeverWraps) {
    RefHandle<GParallaxLayerNode> layer = layerOf({100}, 0, {1, 1});
    // After 150 steps the piece's right edge is at -50, well past the border, and still it stays
    // on its course.
    for (int i = 0; i < 150; ++i) layer->scroll(1, 0, 0);
    EXPECT_EQ(xs(*layer), std::vector<f32>{-150});
}

TEST(ParallaxLayerTest, HalfRatioMovesHalfAPixelAndWrapsTheFirstPiece) {
    RefHandle<GParallaxLayerNode> layer = layerOf({10, 10, 10}, 0, {0.5f, 1});
    layer->scroll(1, 0, 0);
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-0.5f, 9.5f, 19.5f}));
    // The first piece's right edge reaches -0.5 at the 21st step: it wraps.
    for (int i = 0; i < 19; ++i) layer->scroll(1, 0, 0);
    // Twenty half steps put the right edge exactly at 0, which is not yet past the border.
    EXPECT_EQ(xs(*layer)[0], -10.0f);
    layer->scroll(1, 0, 0);
    // The piece went from -10.5 to 19.5, right behind the last one. The numbers match those after
    // the first step, but the pieces have changed places.
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-0.5f, 9.5f, 19.5f}));
    EXPECT_EQ(layer->pieces()[2]->getPosition().Z, 2.0f);
    // The others keep this step's numbers until the next step renumbers them.
    EXPECT_EQ(layer->pieces()[0]->getPosition().Z, 1.0f);
    EXPECT_EQ(layer->pieces()[0]->getPosition().Y, 5.0f);
}

TEST(ParallaxLayerTest, NegativeRatioBringsTheLastPieceToTheFront) {
    RefHandle<GParallaxLayerNode> layer = layerOf({10, 10, 10}, 0, {-1, 0});
    layer->scroll(1, 0, 0);
    // The row moves right to 1, 11 and 21, which opens a gap at the border; the last piece fills
    // it at 1 - 10 = -9.
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-9.0f, 1.0f, 11.0f}));
    EXPECT_EQ(layer->pieces()[0]->getPosition().Z, -1.0f);
}

TEST(ParallaxLayerTest, ZeroRatioFillsInFrontUntilTheFirstPieceIsLeftOfTheBorder) {
    RefHandle<GParallaxLayerNode> layer = layerOf({10, 10, 10}, 5, {0, 0});
    layer->scroll(1, 0, 0);
    // Nothing moves at ratio zero, but the row starts at 5, so the last piece is put at 5 - 10 =
    // -5. The second step finds the border covered and changes nothing.
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-5.0f, 5.0f, 15.0f}));
    layer->scroll(1, 0, 0);
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-5.0f, 5.0f, 15.0f}));
}

// A piece that leaves the layer is dropped from the row, never moved again.
TEST(ParallaxLayerTest, APieceThatLeftIsNotMoved) {
    RefHandle<GParallaxLayerNode> layer = layerOf({10, 10, 10}, 0, {1, 1});
    // This handle keeps the removed piece alive so that its position can still be read.
    RefHandle<BaseNode> gone = RefHandle<BaseNode>::share(layer->pieces()[1]);
    ASSERT_TRUE(layer->removeChild(gone.get()));
    const vector3d at = gone->getPosition();
    layer->scroll(3, 0, 0);
    EXPECT_EQ(gone->getPosition(), at);
    // The gap stays open: the third piece goes from 20 to 17 and does not close up.
    EXPECT_EQ(xs(*layer), (std::vector<f32>{-3.0f, 17.0f}));
    gone = nullptr;
    RefHandle<BaseNode> dies = RefHandle<BaseNode>::share(layer->pieces()[0]);
    ASSERT_TRUE(layer->removeChild(dies.get()));
    // With the last handle gone, the next step must not reach for the piece through a stale
    // pointer.
    dies = nullptr;
    layer->scroll(1, 0, 0);
    EXPECT_EQ(xs(*layer), (std::vector<f32>{16.0f}));
}

TEST(ParallaxLayerTest, VelocityRatioInFilesAndCopies) {
    RefHandle<GParallaxLayerNode> layer = layerOf({10, 20}, 0, {1, 1});
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    layer->writeProperties(*set);
    // A negative index means absent: a ratio of (1, 1) is not written.
    EXPECT_LT(set->indexOf("VelocityRatio"), 0);
    layer->setVelocityRatio({0.25f, 1});
    RefHandle<PropertySet> written = makeRef<PropertySet>();
    layer->writeProperties(*written);
    EXPECT_GE(written->indexOf("VelocityRatio"), 0);
    RefHandle<BaseNode> copy = layer->clone(nullptr);
    auto* copied = static_cast<GParallaxLayerNode*>(copy.get());
    EXPECT_EQ(copied->getVelocityRatio(), vector2d(0.25f, 1));
    ASSERT_EQ(copied->pieces().size(), 2u);
    // The copy's row must point to its own children, or scrolling it would move the original's
    // pieces.
    EXPECT_NE(copied->pieces()[0], layer->pieces()[0]);
    RefHandle<PropertySet> wrong = makeRef<PropertySet>();
    wrong->setInt("VelocityRatio", 3);
    copied->readProperties(*wrong);
    // A value of the wrong type reads as (0, 0); the earlier ratio is not kept.
    EXPECT_EQ(copied->getVelocityRatio(), vector2d(0, 0));
}

}  // namespace
}  // namespace game
