// A nine-grid whose derived class moves the grid points in the layout hook:
// the cells are placed where the hook left the points, the texture cells
// stay those of the frame.
#include "engine/nodes/nine_grid_sprite_node.h"

#include "engine/video/quad_batch.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

using test::makeDrawingNode;
using test::makeFrame;
using test::makePage;

// Makes the centre cell an exact hole, as a frame around a highlight does.
class HoleGrid : public NineGridSpriteNode {
public:
    using NineGridSpriteNode::NineGridSpriteNode;
    void onGridLayout(vector2d&, vector2d& innerTopLeft, vector2d& innerBottomRight, vector2d&) override {
        innerTopLeft = holeTopLeft;
        innerBottomRight = holeBottomRight;
    }
    vector2d holeTopLeft{30, 20};
    vector2d holeBottomRight{70, 45};

protected:
    ~HoleGrid() override = default;
};

TEST(NineGridLayoutHook, CellsFollowThePointsTheHookLeavesAndTexturesDoNot) {
    test::TestPage page = makePage(128, 64);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 30.0f / 128, 30.0f / 64});
    auto grid = makeDrawingNode<HoleGrid>();
    grid->setBounds({100, 60, 0});
    grid->setTopLeftDelta({10, 10});
    grid->setBottomRightDelta({10, 10});
    grid->setAtlasTexture(frame.get());
    grid->setPosition({5, 7, 0});
    grid->updateIfDirty();
    grid->layoutGrid();

    const f32 xs[4] = {0, 30, 70, 100};
    const f32 ys[4] = {0, 20, 45, 60};
    const f32 ss[4] = {0, 10.0f / 128, 20.0f / 128, 30.0f / 128};
    const f32 ts[4] = {0, 10.0f / 64, 20.0f / 64, 30.0f / 64};
    const QuadRecord* quads = grid->getQuads();
    for (u32 r = 0; r < 3; ++r) {
        for (u32 k = 0; k < 3; ++k) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << k);
            const QuadRecord& quad = quads[3 * r + k];
            EXPECT_FLOAT_EQ(quad.vertices[0].pos.X, xs[k] + 5);
            EXPECT_FLOAT_EQ(quad.vertices[0].pos.Y, ys[r] + 7);
            EXPECT_FLOAT_EQ(quad.vertices[2].pos.X, xs[k + 1] + 5);
            EXPECT_FLOAT_EQ(quad.vertices[2].pos.Y, ys[r + 1] + 7);
            EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.X, ss[k]);
            EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.Y, ts[r]);
            EXPECT_FLOAT_EQ(quad.vertices[2].tcoords.X, ss[k + 1]);
            EXPECT_FLOAT_EQ(quad.vertices[2].tcoords.Y, ts[r + 1]);
        }
    }
}

}  // namespace
}  // namespace kyr
