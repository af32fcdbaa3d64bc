// The distortion sprite and the two-layer sprite on the recording driver:
// the grid and its strip, both mappings and what a singular one leaves, the
// flips and margins, the two-layer quad's placement and repetition, the
// blend types, the draw calls with and without clip planes, and the hit
// tests.
#include "engine/video/quad_batch.h"
#include "game/nodes/distortion_sprite_node.h"
#include "game/nodes/multi_textured_sprite_node.h"
#include "tests/support/recording_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kyr {
// GoogleTest finds these overloads by argument-dependent lookup, so they have to stand in the
// vectors' own namespace. Without them a failed EXPECT_EQ would print a vector as raw bytes
// instead of its coordinates.
inline void PrintTo(const vector2d& v, std::ostream* out) { *out << "(" << v.X << ", " << v.Y << ")"; }
inline void PrintTo(const vector3d& v, std::ostream* out) { *out << "(" << v.X << ", " << v.Y << ", " << v.Z << ")"; }
}  // namespace kyr

namespace game::test {
namespace {

using kyr::test::MemoryTexture;
using kyr::test::RecordingDriver;

// A texture page in memory, every pixel of one colour unless a column range
// is given another alpha.
struct Page {
    RefHandle<Image> image;
    RefHandle<MemoryTexture> texture;
    RefHandle<ImageTexture> imageTexture;

    // Only the image is made here. The textures wait for the first frame() call, so a test can
    // still repaint single pixels first, as the alpha hit test does with the left half of its
    // page.
    Page(u32 width, u32 height, u32 argb = 0xFF808080u) {
        image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
        image->fill(color(argb));
    }
    void seal() {
        texture = makeRef<MemoryTexture>(image.get(), ColorFormat::A8R8G8B8);
        imageTexture = makeRef<ImageTexture>(ResourceKey(), stringw(u"page.png"), texture.get());
    }
    // A frame in pixels with trimmed margins.
    RefHandle<AtlasTexture> frame(f32 x0, f32 y0, f32 x1, f32 y1, vector2d before = {0, 0}, vector2d after = {0, 0}) {
        // The page is sealed once and each later frame shares the same imageTexture. Tests rely on
        // that when they compare a material layer's texture with page.imageTexture.get().
        if (!imageTexture) seal();
        const f32 w = static_cast<f32>(image->getWidth()), h = static_cast<f32>(image->getHeight());
        // The region is stored as fractions of the page, while the margins stay in pixels. On a 64
        // x 64 page, frame(0, 0, 48, 32) gives the region (0, 0) to (0.75, 0.5).
        return makeRef<AtlasTexture>(ResourceKey(), imageTexture.get(), rect(x0 / w, y0 / h, x1 / w, y1 / h), before,
                                     after);
    }
};

// The value the object's table gives for the name (null when absent).
RefHandle<CPropertyData> propertyOf(const Reflected& object, const char* name) {
    const PropertyTable& table = object.getPropertyTable();
    const s32 index = table.indexOf(name);
    // The index stays signed until it has been tested, because a negative value is how the table
    // reports an unknown name. Cast first, it would become a huge subscript.
    return index < 0 ? RefHandle<CPropertyData>() : table[static_cast<u32>(index)].getter(object);
}

// Depth is left out of the comparison, so a wrong Z passes here. A NaN coordinate fails, since
// every comparison with NaN is false.
bool near(const vector3d& p, f32 x, f32 y) { return std::fabs(p.X - x) < 1e-3f && std::fabs(p.Y - y) < 1e-3f; }

// ---- The distortion sprite ----

TEST(DistortionSpriteTest, GridSizesRoundAndStayWithinThreeToFifteen) {
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    const struct {
        vector2d in, out;
    } cases[] = {{{1, 20}, {3, 15}}, {{4.5f, 4.4f}, {5, 4}}, {{-7, 3.49f}, {3, 3}}, {{NAN, 1e30f}, {3, 15}}};
    // Each axis is rounded and limited by itself: 4.5 goes up to 5, 4.4 down to 4 and 3.49 down to
    // 3. NaN has to land on the lower limit and 1e30 on the upper one.
    for (const auto& c : cases) {
        node->setGridSize(c.in);
        EXPECT_EQ(node->getGridSize(), c.out);
    }
    // A value of another type through the table counts as (0, 0).
    node->setProperty("GridSize", CPropertyDataBool::create(true));
    // The (0, 0) passes through the same limits as any other size, so both axes end at 3.
    EXPECT_EQ(node->getGridSize(), vector2d(3, 3));
}

TEST(DistortionSpriteTest, TheGridIsOneStripJoinedThroughTrianglesOfNoArea) {
    Page page(100, 100);
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    node->setAtlasTexture(page.frame(0, 0, 100, 100).get());
    node->setGridSize(vector2d(3, 3));
    node->updateGeometry();
    EXPECT_EQ(node->getVertices().size(), 9u);
    const std::vector<u16> strip(node->getIndices().begin(), node->getIndices().end());
    // Vertices are numbered row by row, 0 to 8. The first band runs left to right (3 0 4 1 5 2)
    // and the second back from right to left (8 5 7 4 6 3), with one extra 5 between them. That
    // makes 11 triangles: 8 with area and 3 without, namely 5 2 5, 2 5 8 along the right side, and
    // 5 8 5. The single extra index also gives both bands the same winding, which matters because
    // back faces are culled.
    EXPECT_EQ(strip, (std::vector<u16>{3, 0, 4, 1, 5, 2, 5, 8, 5, 7, 4, 6, 3}));
    node->setGridSize(vector2d(5, 5));
    node->updateGeometry();
    EXPECT_EQ(node->getVertices().size(), 25u);
    // Four bands of 10 indices and 3 joining ones make 43, which is the 41 triangles that the draw
    // test expects.
    EXPECT_EQ(node->getIndices().size(), 43u);
}

TEST(DistortionSpriteTest, BothMappingsAgreeOnARectangleAndPartWhereTheCornersNarrow) {
    Page page(100, 100);
    RefHandle<AtlasTexture> frame = page.frame(0, 0, 100, 100);
    for (bool perspective : {false, true}) {
        SCOPED_TRACE(perspective);
        RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
        node->setAtlasTexture(frame.get());
        node->setPerspective(perspective);
        node->updateGeometry();
        const array<DriverVertex>& v = node->getVertices();
        // Neither the grid nor the corners were set. The node starts with 5 x 5 vertices and takes
        // its corners from the 100 x 100 picture, so neighbours are 100 / 4 = 25 apart.
        for (u32 r = 0; r < 5; ++r)
            for (u32 c = 0; c < 5; ++c) EXPECT_TRUE(near(v[r * 5 + c].pos, 25.0f * c, 25.0f * r)) << r << "," << c;
        // Vertex 6 is row 1, column 1, a quarter of the way along both axes of the texture.
        EXPECT_TRUE(near(vector3d(v[6].tcoords.X, v[6].tcoords.Y, 0), 0.25f, 0.25f));

        // The lower corners pulled together: bilinear rows stay evenly
        // spaced down the sides, projective ones crowd towards the narrow
        // edge.
        node->setLowerLeftPoint(vector2d(40, 100));
        node->setLowerRightPoint(vector2d(60, 100));
        node->updateGeometry();
        // Vertex 10 is the left end of the middle row. Bilinear mapping puts it halfway between
        // (0, 0) and (40, 100), at (20, 50). A projective map keeps the middle of the picture
        // where the diagonals cross, here at y = 83.3, so the whole row lies there, well past the
        // 60 asked for.
        const f32 middleRowY = v[2 * 5 + 0].pos.Y;
        if (perspective) {
            EXPECT_GT(middleRowY, 60.0f);
        } else {
            EXPECT_NEAR(middleRowY, 50.0f, 1e-3f);
            EXPECT_NEAR(v[2 * 5 + 0].pos.X, 20.0f, 1e-3f);
        }
        // Whichever way the inner rows move, the last vertex must stay exactly on the lower right
        // corner.
        EXPECT_TRUE(near(v[24].pos, 60, 100));
    }
}

TEST(DistortionSpriteTest, MarginsPlaceATrimmedImageAndFlippingMovesThemAcross) {
    // A 50 x 100 region of a 100 x 100 page that lost 10 pixels on its left.
    Page page(100, 100);
    RefHandle<AtlasTexture> frame = page.frame(0, 0, 50, 100, {10, 0}, {0, 0});
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    node->setAtlasTexture(frame.get());
    node->setGridSize(vector2d(3, 3));
    // The corners describe the untrimmed picture, 10 + 50 = 60 pixels wide, so that one unit of
    // the node equals one pixel and the margin can be read directly from the positions.
    node->setUpperRightPoint(vector2d(60, 0));
    node->setLowerRightPoint(vector2d(60, 100));
    node->updateGeometry();
    const array<DriverVertex>& v = node->getVertices();
    // The whole frame (10 + 50) spans the quadrilateral; the image starts
    // at its 10th pixel.
    EXPECT_TRUE(near(v[0].pos, 10, 0));
    EXPECT_TRUE(near(v[2].pos, 60, 0));
    EXPECT_EQ(v[0].tcoords, vector2d(0, 0));
    EXPECT_EQ(v[2].tcoords, vector2d(0.5f, 0));

    node->setFlipX(true);
    node->updateGeometry();
    // Vertex 0 remains the leftmost one after a flip. The empty 10 pixels change sides, so the
    // image covers 0 to 50, and the texture coordinates are swapped to mirror it.
    EXPECT_TRUE(near(v[0].pos, 0, 0));
    EXPECT_TRUE(near(v[2].pos, 50, 0));
    EXPECT_EQ(v[0].tcoords, vector2d(0.5f, 0));
    EXPECT_EQ(v[2].tcoords, vector2d(0, 0));

    // Reset takes the whole picture's size.
    node->setProperty("Reset", CPropertyDataBool::create(true));
    EXPECT_EQ(node->getBounds(), vector3d(60, 100, 100));
    EXPECT_EQ(node->getUpperRightPoint(), vector2d(60, 0));
    EXPECT_EQ(node->getLowerLeftPoint(), vector2d(0, 100));
    // Writing true triggers the reset and is not kept, so the property reads back as false.
    EXPECT_FALSE(propertyToBool(propertyOf(*node, "Reset"), "test", "Reset"));
}

TEST(DistortionSpriteTest, ASingularMappingKeepsTheLastVerticesOrDrawsNothing) {
    Page page(100, 100);
    RefHandle<RecordingDriver> driver = makeRef<RecordingDriver>();
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    node->setAtlasTexture(page.frame(0, 0, 100, 100).get());
    node->setGridSize(vector2d(3, 3));
    // Neither updateGeometry nor updateIfDirty was called, so render has to build the grid itself.
    node->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    // This must be a copy: the renders below add to the driver's record, which could invalidate a
    // reference into it.
    const std::vector<DriverVertex> before = driver->draws()[0].vertices;

    // A frame of no width maps nothing: the grid keeps its last positions.
    node->setAtlasTexture(page.frame(20, 0, 20, 100).get());
    for (bool perspective : {false, true}) {
        node->setPerspective(perspective);
        node->render(driver.get());
        // The record is not cleared inside the loop, so the first render's draw still counts: 2
        // after the bilinear pass, 3 after the projective one.
        ASSERT_EQ(driver->draws().size(), perspective ? 3u : 2u);
        const std::vector<DriverVertex>& after = driver->draws().back().vertices;
        for (u32 i = 0; i < 9; ++i) {
            EXPECT_EQ(after[i].pos, before[i].pos);
            // With the region's left and right edges equal, a division by its width would show up
            // here as NaN or infinity.
            EXPECT_TRUE(std::isfinite(after[i].tcoords.X));
        }
    }
    // One that never had a mapping draws nothing.
    RefHandle<GDistortionSpriteNode> fresh = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    fresh->setAtlasTexture(page.frame(20, 0, 20, 100).get());
    // Clearing first makes the empty record below speak for the fresh node alone.
    driver->clearRecord();
    fresh->render(driver.get());
    EXPECT_TRUE(driver->draws().empty());
    EXPECT_FALSE(fresh->hasPositions());
    // Corners that no projective map fits (three in a line) likewise.
    RefHandle<GDistortionSpriteNode> flat = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    flat->setAtlasTexture(page.frame(0, 0, 100, 100).get());
    flat->setPerspective(true);
    flat->setUpperLeftPoint(vector2d(0, 0));
    flat->setUpperRightPoint(vector2d(50, 0));
    flat->setLowerRightPoint(vector2d(100, 0));
    flat->setLowerLeftPoint(vector2d(0, 0));
    // All four corners lie on y = 0, so the quadrilateral has no area. The loop below accepts no
    // draw at all as well as one with finite positions; a NaN or infinite coordinate fails it.
    flat->render(driver.get());
    for (const kyr::test::RecordedDraw& draw : driver->draws()) {
        for (const DriverVertex& vertex : draw.vertices) {
            EXPECT_TRUE(std::isfinite(vertex.pos.X) && std::isfinite(vertex.pos.Y));
        }
    }
}

TEST(DistortionSpriteTest, DrawsOneStripAfterTheBatchAndResetsTheTransform) {
    Page page(64, 32);
    RefHandle<RecordingDriver> driver = makeRef<RecordingDriver>();
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    node->setAtlasTexture(page.frame(0, 0, 64, 32).get());
    node->setPosition(vector3d(10, 20, 7));
    node->setTintColor(color(0x80FF0000u));
    // Applies the new position before the draw, so that the world matrix checked below carries the
    // 10 and 20.
    node->updateIfDirty();
    // Something batched before the node stays underneath.
    Material sprite;
    sprite.materialType = 24;
    QuadRecord quad;
    // The quad only points at the local material, which therefore has to outlive the flush that
    // happens inside render.
    quad.material = &sprite;
    driver->getQuadBatch()->addQuad(quad);
    node->render(driver.get());
    // The first two calls are the batched quad, sent out before the node touches the driver's
    // state; in the other order it would cover the sprite or be drawn with the node's transform.
    // The strip then uses the default grid's 25 vertices.
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"setMaterial 24", "drawPrimitives v4 p2 t6", "setTransform 1",
                                                         "setMaterial 24", "apply2DRenderStates",
                                                         "drawPrimitives v25 p41 t4", "setTransform 1"}));
    const kyr::test::RecordedDraw& draw = driver->draws().back();
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.vertexType, VertexType::Standard);
    EXPECT_EQ(draw.indexType, IndexType::Bits16);
    // The node's world matrix without its depth.
    EXPECT_EQ(draw.world.M[12], 10.0f);
    EXPECT_EQ(draw.world.M[13], 20.0f);
    EXPECT_EQ(draw.world.M[14], 0.0f);
    EXPECT_EQ(draw.vertices[0].colour, color(0x80FF0000u));
    EXPECT_TRUE(draw.material.cullBack);
    EXPECT_FALSE(draw.material.lighting);
    EXPECT_EQ(draw.material.layers[0].texture, page.imageTexture.get());
    EXPECT_EQ(draw.material.layers[0].wrapMode, static_cast<u8>(TextureWrapMode::Clamp));
    // The identity is put back so that whatever is drawn next does not inherit this node's place.
    EXPECT_TRUE(driver->transforms().back().matrix == identityMatrix());
    // Drawing the back side switches culling off.
    node->setRenderBackSide(true);
    EXPECT_FALSE(node->getMaterial().cullBack);
    EXPECT_TRUE(node->getGridMaterial().wireframe);
}

TEST(DistortionSpriteTest, HitsFollowTheQuadrilateral) {
    Page page(100, 100);
    RefHandle<GDistortionSpriteNode> node = makeRef<GDistortionSpriteNode>(ResourceKey(), nullptr, nullptr);
    EXPECT_FALSE(node->hitSelf(vector2d(50, 50)));
    node->setAtlasTexture(page.frame(0, 0, 100, 100).get());
    // Only one corner moves, so the right side slants. With the position added it runs from (300,
    // 0) to (200, 100).
    node->setUpperRightPoint(vector2d(200, 0));
    node->setPosition(vector3d(100, 0, 0));
    node->updateIfDirty();
    EXPECT_TRUE(node->hitSelf(vector2d(150, 50)));
    // In the node's own space this is (190, 5), where the slanted side is at x = 195, so the point
    // is inside. At y = 90 the side has come in to x = 110 and the same x misses.
    EXPECT_TRUE(node->hitSelf(vector2d(290, 5)));
    EXPECT_FALSE(node->hitSelf(vector2d(290, 90)));
    EXPECT_FALSE(node->hitSelf(vector2d(50, 50)));
    // The first argument is the alpha. An alpha of 2 is too faint to be hit and 3 is the lowest
    // that counts, even with an opaque picture under the point.
    node->setTintColor(color(2, 255, 255, 255));
    EXPECT_FALSE(node->hitSelf(vector2d(150, 50)));
    node->setTintColor(color(3, 255, 255, 255));
    EXPECT_TRUE(node->hitSelf(vector2d(150, 50)));
}

// ---- The two-layer sprite ----

class MultiTexturedTest : public ::testing::Test {
protected:
    RefHandle<GMultiTexturedSpriteNode> make() {
        RefHandle<GMultiTexturedSpriteNode> node = makeRef<GMultiTexturedSpriteNode>(ResourceKey(), nullptr, nullptr);
        // The size is twice the main page's width and a whole multiple of the second page, which
        // keeps the expected repeats at round numbers.
        node->setBounds(vector3d(128, 64, 0));
        return node;
    }
    // The fixture is built anew for each test, so pixels repainted in one do not reach another.
    Page main_{64, 64};
    Page second_{32, 32};
};

TEST_F(MultiTexturedTest, BlendTypesPickTheirMaterialsAndWrapModesOutsideTheRangeAreIgnored) {
    RefHandle<GMultiTexturedSpriteNode> node = make();
    const struct {
        s32 in, stored, material;
    } cases[] = {{0, 0, 26}, {1, 1, 27}, {2, 2, 28}, {5, 0, 26}, {-1, 0, 26}};
    // An unknown blend type falls back to 0 instead of keeping the previous one: the 5 comes right
    // after a stored 2 and must still read 0.
    for (const auto& c : cases) {
        node->setProperty("BlendType", CPropertyDataInt::create(c.in));
        EXPECT_EQ(node->getBlendType(), c.stored);
        EXPECT_EQ(node->getMaterial().materialType, c.material);
    }
    node->setMainImageWrapType(0);
    // Wrap modes behave differently from blend types: a value out of range leaves the stored one
    // alone. The secondary mode was never set and shows its initial 1.
    node->setMainImageWrapType(7);
    EXPECT_EQ(node->getMainImageWrapType(), 0);
    EXPECT_EQ(node->getSecondaryImageWrapType(), 1);
    EXPECT_EQ(node->getMaterial().layerCount, 2u);
}

TEST_F(MultiTexturedTest, TheQuadWaitsForBothImagesAndRepeatsAWholeSecondTexture) {
    RefHandle<GMultiTexturedSpriteNode> node = make();
    node->setPosition(vector3d(10, 5, 0));
    node->updateIfDirty();
    node->setImage(0, main_.frame(0, 0, 48, 32).get());
    // The position has already been applied, yet the corners stay at the origin: one image alone
    // does not place the quad.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(node->getQuad()[i].pos, vector3d(0, 0, 1));
    node->setImage(1, second_.frame(0, 0, 32, 32).get());
    // The pointer leads into the node's own four vertices, which are rewritten in place. The
    // checks below read it again after each change without fetching it anew.
    const DriverVertex2TCoords* q = node->getQuad();
    // Natural size at the node's place, clockwise from the upper left.
    EXPECT_EQ(q[0].pos, vector3d(10, 5, 1));
    EXPECT_EQ(q[2].pos, vector3d(58, 37, 1));
    EXPECT_EQ(q[1].tcoords, vector2d(0.75f, 0));
    EXPECT_EQ(q[3].tcoords, vector2d(0, 0.5f));
    // 128 x 64 over a whole 32 x 32 texture: four times across, twice down.
    EXPECT_EQ(q[2].tcoords2, vector2d(4, 2));
    // Flips swap the coordinates of either layer.
    node->setMainImageFlipX(true);
    node->setSecondaryImageFlipY(true);
    // Each flip touches one axis of one layer. The main layer's u swaps 0 with 0.75 and the second
    // layer's v swaps 0 with 2, while the corner positions do not move.
    node->updateQuad();
    EXPECT_EQ(q[0].tcoords, vector2d(0.75f, 0));
    EXPECT_EQ(q[0].tcoords2, vector2d(0, 2));
    // None for an image keeps the layer and the quad.
    node->setImage(1, nullptr);
    EXPECT_EQ(node->getMaterial().layers[1].texture, second_.imageTexture.get());
    EXPECT_EQ(q[2].pos, vector3d(58, 37, 1));
}

TEST_F(MultiTexturedTest, StretchFitAndCropPlaceTheMainImage) {
    RefHandle<GMultiTexturedSpriteNode> node = make();
    node->setImage(1, second_.frame(0, 0, 32, 32).get());
    // The margins are 4 and 2 pixels before the region and 6 after it on the right, so the
    // untrimmed picture is 58 x 34.
    node->setImage(0, main_.frame(0, 0, 48, 32, {4, 2}, {6, 0}).get());
    const DriverVertex2TCoords* q = node->getQuad();
    // Natural: offset by the left and top margins.
    EXPECT_EQ(q[0].pos, vector3d(4, 2, 1));
    EXPECT_EQ(q[2].pos, vector3d(52, 34, 1));
    // Stretched to the Bounds less the far margin.
    node->setMainImageStretchX(1);
    // The right edge stops at 128 - 6 = 122.
    EXPECT_EQ(q[2].pos.X, 122.0f);
    // Fitted: the Bounds take the region's width, margins left out.
    node->setMainImageStretchX(2);
    // Fitting works the other way round from stretching: the node's own Bounds change, from 128 to
    // 48.
    EXPECT_EQ(node->getBounds().X, 48.0f);
    // Cropped at the Bounds: the texture is cut back with it.
    node->setBounds(vector3d(28, 64, 0));
    node->setMainImageStretchX(3);
    EXPECT_EQ(q[2].pos.X, 28.0f);
    // The image starts at its left margin of 4, so only 28 - 4 = 24 of its 48 pixels fit, and u
    // ends at 0.75 * 24 / 48 = 0.375.
    EXPECT_NEAR(q[1].tcoords.X, 0.75f * 24.0f / 48.0f, 1e-6f);
    // A whole main texture that repeats across a stretched node.
    RefHandle<GMultiTexturedSpriteNode> tiled = make();
    tiled->setMainImageWrapType(0);
    tiled->setMainImageStretchX(1);
    tiled->setImage(1, second_.frame(0, 0, 32, 32).get());
    tiled->setImage(0, main_.frame(0, 0, 64, 64).get());
    // The 64 pixel texture keeps its size and repeats 128 / 64 = 2 times instead of being
    // stretched.
    EXPECT_EQ(tiled->getQuad()[1].tcoords.X, 2.0f);
}

TEST_F(MultiTexturedTest, DrawsTwoLayerVerticesWithAndWithoutClipPlanes) {
    RefHandle<RecordingDriver> driver = makeRef<RecordingDriver>();
    RefHandle<GMultiTexturedSpriteNode> node = make();
    node->setImage(0, main_.frame(0, 0, 64, 64).get());
    node->setImage(1, second_.frame(0, 0, 32, 32).get());
    node->setBlendType(2);
    node->render(driver.get());
    EXPECT_EQ(driver->calls(), (std::vector<std::string>{"setTransform 1", "setMaterial 28", "drawPrimitives v4 p2 t5"}));
    ASSERT_EQ(driver->draws().size(), 1u);
    const kyr::test::RecordedDraw& draw = driver->draws()[0];
    EXPECT_EQ(draw.vertexType, VertexType::TwoTCoords);
    EXPECT_FALSE(draw.indexed);
    ASSERT_EQ(draw.vertices2.size(), 4u);
    EXPECT_EQ(draw.vertices2[2].tcoords2, vector2d(4, 2));
    // The vertices already include the node's position, so the world transform has to be the
    // identity; the node's matrix would move the quad a second time.
    EXPECT_TRUE(draw.world == identityMatrix());
    EXPECT_EQ(draw.material.layers[1].texture, second_.imageTexture.get());

    driver->clearRecord();
    const rect clip(5, 6, 70, 40);
    // The planes are set before the draw and switched off again after it, or they would go on
    // cutting later draws. Without a rectangle, as above, no clip plane is touched.
    node->render(driver.get(), &clip);
    EXPECT_EQ(driver->calls(),
              (std::vector<std::string>{"setTransform 1", "setClipPlane 0 on", "setClipPlane 1 on", "setClipPlane 2 on",
                                        "setClipPlane 3 on", "setMaterial 28", "drawPrimitives v4 p2 t5",
                                        "enableClipPlane 0 off", "enableClipPlane 1 off", "enableClipPlane 2 off",
                                        "enableClipPlane 3 off"}));
    const std::vector<kyr::test::RecordedClipPlane>& planes = driver->clipPlanes();
    // A point is kept where the plane's value is not negative. For the top edge that is y - 6, so
    // y = 10 gives 4 and stays, while y = 2 gives -4 and is cut. The order is top, bottom, left,
    // right.
    EXPECT_EQ(planes[0].plane, (ClipPlane{0, 1, 0, -6}));
    EXPECT_EQ(planes[1].plane, (ClipPlane{0, -1, 0, 40}));
    EXPECT_EQ(planes[2].plane, (ClipPlane{1, 0, 0, -5}));
    EXPECT_EQ(planes[3].plane, (ClipPlane{-1, 0, 0, 70}));
}

TEST_F(MultiTexturedTest, HitsFollowTheMainImagesAlphaAndAZeroStretchIsNeverHit) {
    // The left half of the main page is clear.
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 32; ++x) main_.image->setPixel(x, y, color(0u));
    RefHandle<GMultiTexturedSpriteNode> node = make();
    node->setImage(0, main_.frame(0, 0, 64, 64).get());
    node->setImage(1, second_.frame(0, 0, 32, 32).get());
    node->updateIfDirty();
    EXPECT_TRUE(node->hitSelf(vector2d(40, 10)));
    EXPECT_FALSE(node->hitSelf(vector2d(10, 10)));
    // The Bounds reach to 128, but the unstretched image ends at 64: hits follow what is drawn,
    // not the Bounds.
    EXPECT_FALSE(node->hitSelf(vector2d(70, 10)));
    node->setTintColor(color(20, 255, 255, 255));
    // The limit for this node's tint is higher than the distortion sprite's: over an opaque pixel,
    // alpha 20 misses and 21 hits.
    EXPECT_FALSE(node->hitSelf(vector2d(40, 10)));
    node->setTintColor(color(21, 255, 255, 255));
    EXPECT_TRUE(node->hitSelf(vector2d(40, 10)));
    // Stretched over twice its width, the point maps back onto the image.
    node->setMainImageStretchX(1);
    // The image now covers 128 units, so x = 100 maps to pixel column 50 in the opaque half, and x
    // = 50 to column 25 in the clear half.
    EXPECT_TRUE(node->hitSelf(vector2d(100, 10)));
    EXPECT_FALSE(node->hitSelf(vector2d(50, 10)));
    // With no width there is nothing to map the point back through, so even a point on the left
    // edge has to miss.
    node->setBounds(vector3d(0, 64, 0));
    node->updateIfDirty();
    EXPECT_FALSE(node->hitSelf(vector2d(0, 10)));
}

}  // namespace
}  // namespace game::test
