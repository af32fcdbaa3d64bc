// Nine-grid sprites: column and row boundaries with margins and shrinking
// borders, the nine quads drawn through the batch, hits, properties and
// clones.
#include "engine/nodes/nine_grid_sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/video/quad_batch.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyr {
namespace {

using test::makeDrawingNode;
using test::makeFrame;
using test::makePage;

// Records the boundaries the layout reports.
class ObservedGrid : public NineGridSpriteNode {
public:
    using NineGridSpriteNode::NineGridSpriteNode;
    // Called from the layout with the four boundary points. It copies them and leaves the
    // references as they are, so the grid is laid out just as without the override.
    void onGridLayout(vector2d& p0, vector2d& p1, vector2d& p2, vector2d& p3) override {
        points = {p0, p1, p2, p3};
        ++layouts;
    }
    std::vector<vector2d> points;
    // Counts the runs of the layout, which is how the tests tell a fresh layout from a reused one.
    u32 layouts = 0;

protected:
    ~ObservedGrid() override = default;
};

TEST(NineGridSpriteNodeTest, GridBoundariesFollowDeltasMarginsAndSize) {
    // The xs and ys are boundaries in the node's own space, and the ss and ts are the matching
    // texture coordinates. The before and after margins are in pixels and lie outside the visible
    // part of the frame.
    struct GridCase {
        const char* name;
        vector2d bounds;
        rect frame;  // in a 128 x 64 texture
        vector2d before, after;
        vector2d topLeft, bottomRight;
        f32 xs[4];
        f32 ys[4];
        f32 ss[4];
        f32 ts[4];
    };
    // Borders that do not fit are scaled by size over their sum. Width 15 with 10 + 10 gives 7.5
    // each, and height 20 with 10 + 30 gives 5 and 15, so the centre has no extent. With margins,
    // deltas still count from the node's edge: a left delta of 10 with a margin of 4 leaves 6
    // texture pixels, and a right delta of 10 with a margin of 6 leaves 4.
    const GridCase cases[] = {
        {"plain frame", {100, 60}, {0, 0, 30.0f / 128, 30.0f / 64}, {0, 0}, {0, 0}, {10, 10}, {10, 10},
         {0, 10, 90, 100}, {0, 10, 50, 60}, {0, 10.0f / 128, 20.0f / 128, 30.0f / 128},
         {0, 10.0f / 64, 20.0f / 64, 30.0f / 64}},
        {"narrow node shrinks both borders", {15, 60}, {0, 0, 30.0f / 128, 30.0f / 64}, {0, 0}, {0, 0}, {10, 10},
         {10, 10}, {0, 7.5f, 7.5f, 15}, {0, 10, 50, 60}, {0, 7.5f / 128, 22.5f / 128, 30.0f / 128},
         {0, 10.0f / 64, 20.0f / 64, 30.0f / 64}},
        {"unequal deltas shrink in proportion", {100, 20}, {0, 0, 30.0f / 128, 30.0f / 64}, {0, 0}, {0, 0},
         {10, 10}, {10, 30}, {0, 10, 90, 100}, {0, 5, 5, 20}, {0, 10.0f / 128, 20.0f / 128, 30.0f / 128},
         {0, 5.0f / 64, 15.0f / 64, 30.0f / 64}},
        {"margins stay empty", {100, 60}, {0.5f, 0.5f, 0.75f, 1.0f}, {4, 2}, {6, 8}, {10, 10}, {10, 12},
         {4, 10, 90, 94}, {2, 10, 48, 52}, {0.5f, 0.5f + 6.0f / 128, 0.75f - 4.0f / 128, 0.75f},
         {0.5f, 0.5f + 8.0f / 64, 1.0f - 4.0f / 64, 1.0f}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPage page = makePage(128, 64);
        RefHandle<AtlasTexture> frame = makeFrame(page, c.frame, c.before, c.after);
        auto grid = makeDrawingNode<ObservedGrid>();
        grid->setBounds({c.bounds.X, c.bounds.Y, 0});
        grid->setTopLeftDelta(c.topLeft);
        grid->setBottomRightDelta(c.bottomRight);
        grid->setAtlasTexture(frame.get());
        grid->setPosition({5, 7, 0});
        // The quads hold screen positions, so the move to (5, 7) must be worked into the transform
        // before the layout uses it.
        grid->updateIfDirty();
        grid->layoutGrid();

        // Stops the case if the hook was never called, since the loop below indexes the points.
        ASSERT_EQ(grid->points.size(), 4u);
        // Point i carries column boundary i in X and row boundary i in Y, so four points on the
        // diagonal describe all sixteen grid corners.
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(grid->points[i].X, c.xs[i]) << i;
            EXPECT_FLOAT_EQ(grid->points[i].Y, c.ys[i]) << i;
        }
        const QuadRecord* quads = grid->getQuads();
        for (u32 r = 0; r < 3; ++r) {
            for (u32 k = 0; k < 3; ++k) {
                // Quads are stored row by row: row 1, column 2 is quad 5. Within a quad the
                // corners run top left, top right, bottom right, bottom left.
                const QuadRecord& quad = quads[3 * r + k];
                // Each quad points at the grid's own material rather than at a copy, so the grid
                // has to outlive the use of its quads.
                EXPECT_EQ(quad.material, &grid->getMaterial());
                // Corners in screen space (the node sits at 5, 7).
                EXPECT_FLOAT_EQ(quad.vertices[0].pos.X, c.xs[k] + 5);
                EXPECT_FLOAT_EQ(quad.vertices[0].pos.Y, c.ys[r] + 7);
                EXPECT_FLOAT_EQ(quad.vertices[2].pos.X, c.xs[k + 1] + 5);
                EXPECT_FLOAT_EQ(quad.vertices[2].pos.Y, c.ys[r + 1] + 7);
                EXPECT_FLOAT_EQ(quad.vertices[1].pos.X, c.xs[k + 1] + 5);
                EXPECT_FLOAT_EQ(quad.vertices[3].pos.Y, c.ys[r + 1] + 7);
                EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.X, c.ss[k]);
                EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.Y, c.ts[r]);
                EXPECT_FLOAT_EQ(quad.vertices[2].tcoords.X, c.ss[k + 1]);
                EXPECT_FLOAT_EQ(quad.vertices[2].tcoords.Y, c.ts[r + 1]);
            }
        }
    }
}

TEST(NineGridSpriteNodeTest, DrawsNineQuadsThroughTheBatchAndLaysOutOnlyWhenDirty) {
    test::TestPage page = makePage(32, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    auto driver = makeRef<test::RecordingDriver>();
    auto grid = makeDrawingNode<ObservedGrid>();
    grid->setAtlasTexture(frame.get());
    grid->setTintColor(color(0xC0102030u));
    array<RenderItem> items;
    grid->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);

    grid->render(driver.get());
    // Rendering only queues the quads in the batch; a draw reaches the driver when the batch is
    // flushed.
    EXPECT_TRUE(driver->draws().empty());
    driver->getQuadBatch()->flush();
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& draw = driver->draws()[0];
    EXPECT_EQ(draw.primitiveType, PrimitiveType::Triangles);
    // Nine quads of two triangles make 18 primitives, and with four shared corners each they need
    // 36 vertices, not 54.
    EXPECT_EQ(draw.primitiveCount, 18u);
    ASSERT_EQ(draw.vertices.size(), 36u);
    EXPECT_EQ(draw.material.layers[0].texture, page.imageTexture.get());
    for (const DriverVertex& v : draw.vertices) EXPECT_EQ(v.colour, color(0xC0102030u));
    // The last quad is the bottom-right corner.
    EXPECT_EQ(draw.vertices[32].pos.X, 90.0f);
    // Quad 8 starts at vertex 8 * 4 = 32, so its bottom right corner is vertex 34. Its left edge
    // at 90 is the width of 100 less the border of 10.
    EXPECT_EQ(draw.vertices[34].pos.Y, 100.0f);
    EXPECT_EQ(grid->layouts, 1u);

    driver->clearRecord();
    grid->render(driver.get());
    // Nothing changed since the last render, so the stored quads are used again and the count
    // stays at 1.
    EXPECT_EQ(grid->layouts, 1u);
    grid->setTopLeftDelta({5, 5});
    grid->render(driver.get());
    EXPECT_EQ(grid->layouts, 2u);
    grid->setPosition({10, 0, 0});
    // The move reaches the layout through this update: the stored corners are in screen space and
    // no longer fit once the node has moved.
    grid->updateIfDirty();
    EXPECT_TRUE(grid->isLayoutDirty());
    grid->render(driver.get());
    EXPECT_EQ(grid->layouts, 3u);

    // Without a texture nothing is queued or laid out.
    auto bare = makeDrawingNode<ObservedGrid>();
    items.clear();
    bare->collectRenderItems(items);
    EXPECT_TRUE(items.empty());
    bare->render(driver.get());
    // The render gives up before the layout when there is no texture, so even a direct call that
    // bypasses the item list does not trigger the hook.
    EXPECT_EQ(bare->layouts, 0u);
}

TEST(NineGridSpriteNodeTest, HitsItsBoundsWhenHittableVisibleAndOpaqueEnough) {
    struct HitCase {
        const char* name;
        bool canBeHit, visible;
        u32 alpha;
        vector2d point;
        bool hit;
    };
    // Each row differs from the first in one condition only. The two alpha rows fix the limit: 20
    // is still too faint to be hit, and 21 is enough.
    const HitCase cases[] = {
        {"inside", true, true, 255, {50, 50}, true},
        {"outside", true, true, 255, {150, 50}, false},
        {"alpha 20", true, true, 20, {50, 50}, false},
        {"alpha 21", true, true, 21, {50, 50}, true},
        {"not hittable", false, true, 255, {50, 50}, false},
        {"hidden", true, false, 255, {50, 50}, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeDrawingNode<NineGridSpriteNode>();
        grid->setCanBeHit(c.canBeHit);
        grid->setVisible(c.visible);
        grid->setTintColor(color(c.alpha, 255, 255, 255));
        grid->updateIfDirty();
        EXPECT_EQ(grid->hitSelf(c.point), c.hit);
    }
}

TEST(NineGridSpriteNodeTest, PropertiesRoundTripConvertAndClonesStandAlone) {
    test::TestPage page = makePage(32, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    auto source = makeDrawingNode<NineGridSpriteNode>();
    auto empty = makeRef<PropertySet>();
    source->writeProperties(*empty);
    // Properties that still have their default values are left out, so an untouched node writes an
    // empty set.
    EXPECT_EQ(empty->getCount(), 0u);

    source->setAdditiveBlending(true);
    source->setAtlasTexture(frame.get());
    source->setTopLeftDelta({3, 4});
    source->setBottomRightDelta({5, 6});
    auto set = makeRef<PropertySet>();
    source->writeProperties(*set);
    EXPECT_LT(set->indexOf("AdditiveBlending"), set->indexOf("AtlasTexture"));
    EXPECT_LT(set->indexOf("AtlasTexture"), set->indexOf("TopLeftDelta"));
    EXPECT_LT(set->indexOf("TopLeftDelta"), set->indexOf("BottomRightDelta"));
    // "Reset" is in the property table but is never written, so it cannot be carried along in a
    // saved set.
    EXPECT_EQ(set->indexOf("Reset"), -1);

    auto copy = makeDrawingNode<NineGridSpriteNode>();
    // Clears the dirty flag first, so that finding it set after readProperties() proves that
    // reading asks for a new layout.
    copy->layoutGrid();
    copy->readProperties(*set);
    EXPECT_TRUE(copy->isLayoutDirty());
    EXPECT_TRUE(copy->getAdditiveBlending());
    EXPECT_EQ(copy->getAtlasTexture(), frame.get());
    EXPECT_EQ(copy->getTopLeftDelta(), vector2d(3, 4));
    EXPECT_EQ(copy->getBottomRightDelta(), vector2d(5, 6));

    copy->setProperty("TopLeftDelta", CPropertyDataInt::create(4));
    // An int cannot be turned into a vector, and the result is (0, 0); the old value (3, 4) is not
    // kept.
    EXPECT_EQ(copy->getTopLeftDelta(), vector2d(0, 0));
    copy->setProperty("Reset", CPropertyDataBool::create(true));
    // Setting "Reset" leaves the other properties alone, and its getter below still answers false
    // after true was written.
    EXPECT_EQ(copy->getBottomRightDelta(), vector2d(5, 6));
    EXPECT_EQ(copy->getAtlasTexture(), frame.get());
    // The index is used for the lookup in the next line, so a missing entry, which gives -1, has
    // to end the test here.
    ASSERT_GE(copy->getPropertyTable().indexOf("Reset"), 0);
    const PropertyDescriptor& reset = copy->getPropertyTable()[copy->getPropertyTable().indexOf("Reset")];
    EXPECT_FALSE(static_cast<CPropertyDataBool*>(reset.getter(*copy).get())->get());

    RefHandle<BaseNode> cloned = source->clone(nullptr);
    ASSERT_EQ(cloned->typeId(), NodeTypeId::NineGridSprite);
    auto* clone = static_cast<NineGridSpriteNode*>(cloned.get());
    // The source is changed and then released, so anything the clone still read through it would
    // show up as a wrong delta or a lost texture.
    source->setTopLeftDelta({1, 1});
    source->setAtlasTexture(nullptr);
    source = nullptr;
    frame = nullptr;
    EXPECT_EQ(clone->getTopLeftDelta(), vector2d(3, 4));
    EXPECT_TRUE(clone->getAdditiveBlending());
    ASSERT_TRUE(clone->getAtlasTexture());
    auto driver = makeRef<test::RecordingDriver>();
    clone->render(driver.get());
    driver->getQuadBatch()->flush();
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_TRUE(driver->draws()[0].material.additiveBlend);
    EXPECT_EQ(driver->draws()[0].vertices[0].pos.X, 0.0f);
    // Vertex 1 is the top right corner of the first quad, so its X is the cloned left delta of 3
    // and not the 1 set on the source later.
    EXPECT_EQ(driver->draws()[0].vertices[1].pos.X, 3.0f);
}

}  // namespace
}  // namespace kyr
