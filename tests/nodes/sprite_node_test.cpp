// Sprites: the quad each stretch mode, flip, margin and pivot gives, direct
// and batched drawing, the per-pixel hit test, the properties both ways and
// independent clones.
#include "engine/nodes/sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/video/quad_batch.h"

#include "tests/nodes/drawing_fixtures.h"

#include <gtest/gtest.h>

namespace kyr {
namespace {

using test::makeDrawingNode;
using test::makeFrame;
using test::makePage;

// One layout case: the settings given to a sprite and the quad expected from them. The fields are
// filled by position in the table, so their order must not change without changing every row.
struct QuadCase {
    const char* name;
    u32 texW, texH;
    // The part of the texture that the frame covers, as fractions: 0 to 0.5 of a 128 x 64 texture
    // is an image of 64 x 32.
    rect frame;
    // Empty margins before (left, top) and after (right, bottom) the image. When the node is
    // fitted to a 64 x 32 image with margins 3, 2 and 7, 4, the quad starts at 3, 2 and the bounds
    // become 74 x 38.
    vector2d before, after;
    // The rows below use 0 for natural size, 1 for stretch, 2 for fitting the node to the image
    // and 3 for crop. Each axis has its own mode.
    s32 stretchX, stretchY;
    s32 wrap;
    bool flipX, flipY;
    // Subtracted from the quad's position in pixels. It isn't scaled by a stretch: a pivot of 10,
    // 5 moves a 100 x 50 quad to -10, -5 and 90, 45.
    vector2d pivot;
    vector2d bounds;    // before the layout
    vector3d position;
    // Expected: the corners (top-left and bottom-right), the texture
    // coordinates at the left, right, top and bottom, and the bounds after.
    rect corners;
    // The rect is only a holder for four numbers here, not a rectangle: x1 is the left u, y1 the
    // right u, x2 the top v and y2 the bottom v.
    rect uv;
    // Fitting changes the bounds to the image and its margins; with the other modes they stay as
    // given.
    vector2d boundsAfter;
};

TEST(SpriteNodeTest, QuadFollowsStretchModesFlipsMarginsAndPivot) {
    // Stretching scales the margins along with the image: 50 pixels plus a left margin of 10 make
    // 60, and 120 wide bounds double that, so the quad runs from 20 to 120. Cropping cuts
    // coordinates in step with the quad: 40 of 64 pixels leave u at 0.625. With a pivot of 16 the
    // quad would start at -16, so those 16 pixels are cut and u starts at 16/64, or 0.25. With
    // repeat, 100 pixels over a 50 pixel texture give u = 2.
    const QuadCase cases[] = {
        {"fit node to image", 64, 32, {0, 0, 1, 1}, {0, 0}, {0, 0}, 2, 2, 1, false, false, {0, 0}, {100, 100},
         {0, 0, 0}, {0, 0, 64, 32}, {0, 1, 0, 1}, {64, 32}},
        {"fit with margins", 64, 32, {0, 0, 1, 1}, {3, 2}, {7, 4}, 2, 2, 1, false, false, {0, 0}, {100, 100},
         {0, 0, 0}, {3, 2, 67, 34}, {0, 1, 0, 1}, {74, 38}},
        {"stretch scales the full image", 64, 32, {0, 0, 0.78125f, 0.78125f}, {0, 0}, {0, 0}, 1, 1, 1, false, false,
         {0, 0}, {100, 50}, {0, 0, 0}, {0, 0, 100, 50}, {0, 0.78125f, 0, 0.78125f}, {100, 50}},
        {"stretch with repeat wraps the whole texture", 50, 25, {0, 0, 1, 1}, {0, 0}, {0, 0}, 1, 1, 0, false, false,
         {0, 0}, {100, 50}, {0, 0, 0}, {0, 0, 100, 50}, {0, 2, 0, 2}, {100, 50}},
        {"stretch with margins", 50, 20, {0, 0, 1, 1}, {10, 0}, {0, 5}, 1, 1, 1, false, false, {0, 0}, {120, 50},
         {0, 0, 0}, {20, 0, 120, 40}, {0, 1, 0, 1}, {120, 50}},
        {"stretch moves both edges with the pivot", 50, 25, {0, 0, 1, 1}, {0, 0}, {0, 0}, 1, 1, 1, false, false,
         {10, 5}, {100, 50}, {0, 0, 0}, {-10, -5, 90, 45}, {0, 1, 0, 1}, {100, 50}},
        {"crop cuts the far side", 64, 32, {0, 0, 1, 1}, {0, 0}, {0, 0}, 3, 0, 1, false, false, {0, 0}, {40, 100},
         {0, 0, 0}, {0, 0, 40, 32}, {0, 0.625f, 0, 1}, {40, 100}},
        {"crop cuts the near side past the pivot", 64, 32, {0, 0, 1, 1}, {0, 0}, {0, 0}, 3, 3, 1, false, false,
         {16, 0}, {100, 100}, {0, 0, 0}, {0, 0, 48, 32}, {0.25f, 1, 0, 1}, {100, 100}},
        {"natural keeps bounds", 128, 64, {0, 0, 0.5f, 0.5f}, {0, 0}, {0, 0}, 0, 0, 1, false, false, {0, 0},
         {10, 10}, {0, 0, 0}, {0, 0, 64, 32}, {0, 0.5f, 0, 0.5f}, {10, 10}},
        {"values past 3 act as natural", 128, 64, {0, 0, 0.5f, 0.5f}, {0, 0}, {0, 0}, 7, 9, 1, false, false,
         {0, 0}, {10, 10}, {0, 0, 0}, {0, 0, 64, 32}, {0, 0.5f, 0, 0.5f}, {10, 10}},
        {"flip x swaps the margins and u", 128, 64, {0, 0, 0.5f, 0.5f}, {3, 0}, {7, 0}, 0, 0, 1, true, false,
         {0, 0}, {100, 100}, {0, 0, 0}, {7, 0, 71, 32}, {0.5f, 0, 0, 0.5f}, {100, 100}},
        {"flip y swaps the margins and v", 128, 64, {0, 0, 0.5f, 0.5f}, {0, 2}, {0, 4}, 0, 0, 1, false, true,
         {0, 0}, {100, 100}, {0, 0, 0}, {0, 4, 64, 36}, {0, 0.5f, 0.5f, 0}, {100, 100}},
        {"pivot shifts the image", 64, 32, {0, 0, 1, 1}, {0, 0}, {0, 0}, 2, 2, 1, false, false, {10, 5},
         {100, 100}, {0, 0, 0}, {-10, -5, 54, 27}, {0, 1, 0, 1}, {64, 32}},
        {"world position moves the quad", 64, 32, {0, 0, 1, 1}, {0, 0}, {0, 0}, 2, 2, 1, false, false, {0, 0},
         {100, 100}, {20, 10, 0}, {20, 10, 84, 42}, {0, 1, 0, 1}, {64, 32}},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestPage page = makePage(c.texW, c.texH);
        RefHandle<AtlasTexture> frame = makeFrame(page, c.frame, c.before, c.after);
        auto sprite = makeDrawingNode<SpriteNode>();
        // These are the bounds the layout starts from. Stretch and crop measure against them,
        // while a fit overwrites them.
        sprite->setBounds({c.bounds.X, c.bounds.Y, 0});
        sprite->setPosition(c.position);
        sprite->setImageStretchX(c.stretchX);
        sprite->setImageStretchY(c.stretchY);
        sprite->setWrapType(c.wrap);
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        sprite->setImagePivotPoint(c.pivot);
        sprite->setAtlasTexture(frame.get());
        // The setters only supply the inputs; the quad and the bounds are read after this call has
        // worked them out.
        sprite->updateIfDirty();

        const QuadRecord& quad = sprite->getQuad();
        // The quad points to the material inside its own sprite, so it must not outlive the
        // sprite.
        EXPECT_EQ(quad.material, &sprite->getMaterial());
        // The corners run around the quad from the top left: top right is 1, bottom right is 2 and
        // bottom left is 3.
        const vector3d& tl = quad.vertices[0].pos;
        const vector3d& tr = quad.vertices[1].pos;
        const vector3d& br = quad.vertices[2].pos;
        const vector3d& bl = quad.vertices[3].pos;
        EXPECT_FLOAT_EQ(tl.X, c.corners.x1);
        EXPECT_FLOAT_EQ(tl.Y, c.corners.y1);
        EXPECT_FLOAT_EQ(br.X, c.corners.x2);
        EXPECT_FLOAT_EQ(br.Y, c.corners.y2);
        // Compared exactly, because neighbouring corners must share the very same number for the
        // quad to stay an upright rectangle.
        EXPECT_EQ(tr.X, br.X);
        EXPECT_EQ(tr.Y, tl.Y);
        EXPECT_EQ(bl.X, tl.X);
        EXPECT_EQ(bl.Y, br.Y);
        // The depth is 1 in every case, although the positions have a z of 0.
        EXPECT_EQ(tl.Z, 1.0f);
        EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.X, c.uv.x1);
        // The right-hand u is kept in the field y1, and the top v in x2 below.
        EXPECT_FLOAT_EQ(quad.vertices[1].tcoords.X, c.uv.y1);
        EXPECT_FLOAT_EQ(quad.vertices[0].tcoords.Y, c.uv.x2);
        EXPECT_FLOAT_EQ(quad.vertices[3].tcoords.Y, c.uv.y2);
        EXPECT_EQ(quad.vertices[3].tcoords.X, quad.vertices[0].tcoords.X);
        EXPECT_EQ(quad.vertices[2].tcoords.X, quad.vertices[1].tcoords.X);
        EXPECT_FLOAT_EQ(sprite->getBounds().X, c.boundsAfter.X);
        EXPECT_FLOAT_EQ(sprite->getBounds().Y, c.boundsAfter.Y);
    }
}

TEST(SpriteNodeTest, DrawsDirectlyOrThroughTheBatchWithTheWorldColour) {
    test::TestPage page = makePage(64, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    auto driver = makeRef<test::RecordingDriver>();
    auto parent = makeDrawingNode<BaseNode>();
    auto sprite = makeDrawingNode<SpriteNode>(parent.get());
    // Parent and sprite get different colours, so the test can tell a combined colour from either
    // one alone.
    parent->setTintColor(color(0x80FF0000u));
    sprite->setTintColor(color(0xFF00FF00u));
    sprite->setAtlasTexture(frame.get());
    sprite->setBlendType(1);

    array<RenderItem> items;
    // The parent is a plain node and adds no item of its own, so the only entry is the sprite.
    parent->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].node, sprite.get());

    sprite->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    const test::RecordedDraw& direct = driver->draws()[0];
    EXPECT_EQ(direct.primitiveType, PrimitiveType::TriangleFan);
    // Four corners drawn as a fan make two triangles, with no index list needed.
    EXPECT_EQ(direct.primitiveCount, 2u);
    EXPECT_FALSE(direct.indexed);
    ASSERT_EQ(direct.vertices.size(), 4u);
    // Blend type 1 selects the additive material.
    EXPECT_EQ(direct.material.materialType, kMaterialSpriteColorAdd);
    EXPECT_EQ(direct.material.layers[0].texture, page.imageTexture.get());
    EXPECT_EQ(direct.material.layers[0].wrapMode, static_cast<u8>(TextureWrapMode::Clamp));
    const color expected = color(0x80FF0000u).modulate(color(0xFF00FF00u));
    for (const DriverVertex& v : direct.vertices) EXPECT_EQ(v.colour, expected);
    // Vertex 2 is the bottom right corner, so its x is the width of the image.
    EXPECT_EQ(direct.vertices[2].pos.X, 64.0f);

    // Batched sprites sharing a material become one draw at the flush.
    driver->clearRecord();
    auto second = makeDrawingNode<SpriteNode>(parent.get());
    second->setAtlasTexture(frame.get());
    // The blend type has to match the first sprite's: quads are merged into one draw only if their
    // materials agree.
    second->setBlendType(1);
    second->setPosition({100, 0, 0});
    // This sprite is rendered without being collected first, so its layout is brought up to date
    // by hand.
    second->updateIfDirty();
    sprite->setBatched(true);
    second->setBatched(true);
    // For a batched sprite, render only queues the quad. The driver sees no draw until the flush.
    sprite->render(driver.get());
    second->render(driver.get());
    EXPECT_TRUE(driver->draws().empty());
    driver->getQuadBatch()->flush();
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].primitiveType, PrimitiveType::Triangles);
    // Two quads of four corners each. Vertex 4 is thus the first corner of the second sprite, at
    // its x position of 100.
    ASSERT_EQ(driver->draws()[0].vertices.size(), 8u);
    EXPECT_EQ(driver->draws()[0].vertices[4].pos.X, 100.0f);

    // Without a texture, or fully transparent, nothing is queued.
    items.clear();
    // The top byte is the alpha, here zero, so the second sprite drops out of the list although it
    // has a texture.
    second->setTintColor(color(0x00FFFFFFu));
    auto bare = makeDrawingNode<SpriteNode>(parent.get());
    parent->collectRenderItems(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].node, sprite.get());
}

TEST(SpriteNodeTest, NullTextureKeepsTheQuadButStopsDrawingAndHits) {
    test::TestPage page = makePage(64, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    auto sprite = makeDrawingNode<SpriteNode>();
    sprite->setAtlasTexture(frame.get());
    sprite->updateIfDirty();
    // The same point is hit before the texture is taken away, so the later miss can only come from
    // the missing texture.
    EXPECT_TRUE(sprite->hitSelf({10, 10}));
    sprite->setAtlasTexture(nullptr);
    // Taking the texture away doesn't reset the layout: the quad keeps the old image's width of
    // 64.
    EXPECT_EQ(sprite->getQuad().vertices[2].pos.X, 64.0f);
    EXPECT_FALSE(sprite->hitSelf({10, 10}));
    array<RenderItem> items;
    sprite->collectRenderItems(items);
    EXPECT_TRUE(items.empty());
}

TEST(SpriteNodeTest, HitsOnlyOpaqueEnoughPixelsInsideTheQuad) {
    test::TestPage page = makePage(8, 8);
    // Alpha comes first in this constructor. The two neighbouring texels lie on either side of the
    // hit limit: 20 still counts as see-through, 21 is the lowest alpha that is hit.
    page.image->setPixel(1, 1, color(20, 255, 255, 255));
    page.image->setPixel(2, 1, color(21, 255, 255, 255));
    // This page has a texture but no image in memory, so there are no pixels a hit test could
    // read.
    test::TestPage imageless = makePage(8, 8, false);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    RefHandle<AtlasTexture> bare = makeFrame(imageless, {0, 0, 1, 1});

    struct HitCase {
        const char* name;
        bool withImage;
        bool flipX;
        u32 tintAlpha;
        bool canBeHit;
        vector2d point;
        bool hit;
    };
    // A point falls in the texel of its whole part, so 1.5 reads texel 1. Flipped, 6.5 lies 1.5
    // from the right edge and reads texel 1 as well. The quad includes its near edge but not its
    // far one: 0 hits and 8 misses. The sprite's own tint alpha has the same limit as a texel, and
    // without an image any point inside the quad counts.
    const HitCase cases[] = {
        {"alpha 20 misses", true, false, 255, true, {1.5f, 1.5f}, false},
        {"alpha 21 hits", true, false, 255, true, {2.5f, 1.5f}, true},
        {"near edge hits", true, false, 255, true, {0.0f, 0.0f}, true},
        {"far edge misses", true, false, 255, true, {8.0f, 4.0f}, false},
        {"outside misses", true, false, 255, true, {-0.5f, 4.0f}, false},
        {"flip mirrors the texel", true, true, 255, true, {6.5f, 1.5f}, false},
        {"flip mirrors the texel back", true, true, 255, true, {1.5f, 1.5f}, true},
        {"tint alpha 20 never hits", true, false, 20, true, {4.0f, 4.0f}, false},
        {"tint alpha 21 hits", true, false, 21, true, {4.0f, 4.0f}, true},
        {"not hittable", true, false, 255, false, {4.0f, 4.0f}, false},
        {"no image behind the texture hits", false, false, 255, true, {1.5f, 1.5f}, true},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto sprite = makeDrawingNode<SpriteNode>();
        sprite->setAtlasTexture(c.withImage ? frame.get() : bare.get());
        sprite->setFlipX(c.flipX);
        sprite->setTintColor(color(c.tintAlpha, 255, 255, 255));
        sprite->setCanBeHit(c.canBeHit);
        // The hit test works on the laid-out quad, so the layout comes first.
        sprite->updateIfDirty();
        EXPECT_EQ(sprite->hitSelf(c.point), c.hit);
    }

    // Hits are tested in the node's local space.
    auto moved = makeDrawingNode<SpriteNode>();
    moved->setAtlasTexture(frame.get());
    moved->setPosition({100, 50, 0});
    moved->setScale({2, 2, 1});
    moved->updateIfDirty();
    // The point is taken back through position and scale: (103 - 100) / 2 and (53 - 50) / 2 give
    // 1.5, 1.5, the texel with alpha 20. An x of 105 becomes 2.5 and hits, and 117 becomes 8.5,
    // outside the 8 pixel image.
    EXPECT_FALSE(moved->hitSelf({103, 53}));
    EXPECT_TRUE(moved->hitSelf({105, 53}));
    EXPECT_FALSE(moved->hitSelf({117, 53}));
}

TEST(SpriteNodeTest, ARepeatedTextureIsHitOnEveryTile) {
    // An 8 x 8 texture with one see-through texel at (1, 1), stretched with
    // wrap mode 0 over a node three tiles wide and two high: the texture
    // repeats, and so do its holes.
    test::TestPage page = makePage(8, 8);
    page.image->setPixel(1, 1, color(0, 255, 255, 255));
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "plain");
        auto sprite = makeDrawingNode<SpriteNode>();
        sprite->setAtlasTexture(frame.get());
        sprite->setWrapType(static_cast<s32>(TextureWrapMode::Repeat));
        sprite->setImageStretchX(ImageStretch::Stretch);
        sprite->setImageStretchY(ImageStretch::Stretch);
        sprite->setFlipX(flip);
        // Bounds of 24 x 16 over an 8 x 8 texture give the three by two tiles.
        sprite->setBounds({24, 16, 0});
        sprite->updateIfDirty();
        // Checks that the texture really repeats before testing hits. The u of 3 sits at the right
        // edge, or at the left edge when flipped.
        ASSERT_EQ(sprite->getQuad().vertices[flip ? 0 : 1].tcoords.X, 3.0f);
        for (f32 tileX : {0.0f, 8.0f, 16.0f}) {
            for (f32 tileY : {0.0f, 8.0f}) {
                // The hole sits at texel column 1, mirrored to 6 by the flip.
                const f32 holeX = tileX + (flip ? 6.5f : 1.5f);
                // Flipped, u runs from 3 down to 0: at x = 6.5 it is 3 - 6.5 / 8 = 2.1875, and the
                // fraction 0.1875 of 8 texels is 1.5, the hole again. A test that didn't reduce u
                // to its fraction would look outside the image.
                EXPECT_FALSE(sprite->hitSelf({holeX, tileY + 1.5f})) << tileX << ", " << tileY;
                // The middle of a tile is opaque in both directions: 4.5 reads texel 4, or texel 3
                // when flipped.
                EXPECT_TRUE(sprite->hitSelf({tileX + 4.5f, tileY + 4.5f})) << tileX << ", " << tileY;
            }
        }
        EXPECT_FALSE(sprite->hitSelf({24.0f, 4.0f})) << "the far edge";
    }
}

TEST(SpriteNodeTest, PropertiesRoundTripAndConvertValues) {
    test::TestPage page = makePage(64, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    auto source = makeDrawingNode<SpriteNode>();
    auto plain = makeRef<PropertySet>();
    source->writeProperties(*plain);
    // A new sprite writes nothing, since only values that differ from their defaults are stored.
    EXPECT_EQ(plain->getCount(), 0u);

    // Every property gets a value other than its default, as it would otherwise be missing from
    // the set.
    source->setImageStretchX(1);
    source->setImageStretchY(3);
    source->setImagePivotPoint({4, 5});
    source->setWrapType(4);
    source->setFlipX(true);
    source->setFlipY(true);
    source->setBlendType(1);
    source->setAdditiveBlending(true);
    source->setAtlasTexture(frame.get());
    auto set = makeRef<PropertySet>();
    source->writeProperties(*set);
    const char* const own[] = {"ImageStretchX", "ImageStretchY", "ImagePivotPoint", "WrapType", "FlipX",
                               "FlipY", "BlendType", "AdditiveBlending", "AtlasTexture"};
    // Starting at -1 makes one comparison do two jobs: a missing name has a negative index and
    // fails, and a present one must come after the name before it.
    s32 last = -1;
    for (const char* name : own) {
        SCOPED_TRACE(name);
        const s32 at = set->indexOf(name);
        EXPECT_GT(at, last);
        last = at;
    }

    auto copy = makeDrawingNode<SpriteNode>();
    copy->readProperties(*set);
    EXPECT_EQ(copy->getImageStretchX(), 1);
    EXPECT_EQ(copy->getImageStretchY(), 3);
    EXPECT_EQ(copy->getImagePivotPoint(), vector2d(4, 5));
    EXPECT_EQ(copy->getWrapType(), 4);
    EXPECT_TRUE(copy->getFlipX());
    EXPECT_TRUE(copy->getFlipY());
    EXPECT_EQ(copy->getBlendType(), 1);
    // Reading the blend type must also switch the material, not just store the number.
    EXPECT_EQ(copy->getMaterial().materialType, kMaterialSpriteColorAdd);
    EXPECT_TRUE(copy->getAdditiveBlending());
    EXPECT_EQ(copy->getAtlasTexture(), frame.get());
    // The frame's texture has to arrive in the material too, as that is what gets drawn.
    EXPECT_EQ(copy->getMaterial().layers[0].texture, page.imageTexture.get());

    // Conversions through the property table.
    struct SetCase {
        const char* name;
        RefHandle<CPropertyData> value;
        // All of the expected values are listed for each row, so a row also shows that setting one
        // property leaves the others at their defaults: 2 for the stretch, 1 for the wrap and 0
        // for the blend.
        s32 stretchX, wrap, blend, materialType;
    };
    // A stretch of 0x13 comes out as 3. Wrap values 7 and -1 end at 1, and blend values 5 and -1
    // end at 0, with the normal material. A float given to one of the integer properties is not
    // rounded but counts as 0: 1.0 for the stretch and 3.0 for the wrap both give 0.
    const SetCase sets[] = {
        {"ImageStretchX", CPropertyDataInt::create(0x13), 3, 1, 0, kMaterialSpriteColorModulate},
        {"ImageStretchX", CPropertyDataFloat::create(1.0f), 0, 1, 0, kMaterialSpriteColorModulate},
        {"WrapType", CPropertyDataInt::create(7), 2, 1, 0, kMaterialSpriteColorModulate},
        {"WrapType", CPropertyDataInt::create(-1), 2, 1, 0, kMaterialSpriteColorModulate},
        {"WrapType", CPropertyDataFloat::create(3.0f), 2, 0, 0, kMaterialSpriteColorModulate},
        {"BlendType", CPropertyDataInt::create(5), 2, 1, 0, kMaterialSpriteColorModulate},
        {"BlendType", CPropertyDataInt::create(-1), 2, 1, 0, kMaterialSpriteColorModulate},
        {"BlendType", CPropertyDataInt::create(1), 2, 1, 1, kMaterialSpriteColorAdd},
    };
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.name);
        // A fresh sprite for each row, so no earlier value hides what the conversion does.
        auto sprite = makeDrawingNode<SpriteNode>();
        sprite->setProperty(c.name, c.value);
        EXPECT_EQ(sprite->getImageStretchX(), c.stretchX);
        EXPECT_EQ(sprite->getWrapType(), c.wrap);
        EXPECT_EQ(sprite->getBlendType(), c.blend);
        EXPECT_EQ(sprite->getMaterial().materialType, c.materialType);
    }
    auto sprite = makeDrawingNode<SpriteNode>();
    sprite->setAtlasTexture(frame.get());
    // A value of the wrong type clears the texture; the old one isn't kept. The pivot below goes
    // to zero in the same way.
    sprite->setProperty("AtlasTexture", CPropertyDataInt::create(1));
    EXPECT_EQ(sprite->getAtlasTexture(), nullptr);
    sprite->setProperty("ImagePivotPoint", CPropertyDataInt::create(1));
    EXPECT_EQ(sprite->getImagePivotPoint(), vector2d(0, 0));
}

TEST(SpriteNodeTest, ClonesAreIndependentCopies) {
    test::TestPage page = makePage(64, 32);
    RefHandle<AtlasTexture> frame = makeFrame(page, {0, 0, 1, 1});
    // Lies on the same page as the first frame, so only the frame differs when the source is
    // changed later.
    RefHandle<AtlasTexture> other = makeFrame(page, {0, 0, 0.5f, 0.5f});
    auto source = makeDrawingNode<SpriteNode>();
    source->setAtlasTexture(frame.get());
    source->setFlipX(true);
    source->setImagePivotPoint({2, 3});
    source->setBlendType(1);
    source->setWrapType(0);
    source->setBatched(true);
    // The source is laid out before it is cloned, so that its quad holds real coordinates to
    // compare with the copy's.
    source->updateIfDirty();

    RefHandle<BaseNode> cloned = source->clone(nullptr);
    ASSERT_TRUE(cloned);
    // Checked before the static cast below, which would not notice a wrong class.
    ASSERT_EQ(cloned->typeId(), NodeTypeId::Sprite);
    auto* copy = static_cast<SpriteNode*>(cloned.get());
    EXPECT_EQ(copy->getAtlasTexture(), frame.get());
    EXPECT_TRUE(copy->getFlipX());
    EXPECT_EQ(copy->getImagePivotPoint(), vector2d(2, 3));
    EXPECT_EQ(copy->getMaterial().materialType, kMaterialSpriteColorAdd);
    EXPECT_EQ(copy->getWrapType(), 0);
    // Batching is not carried over: the source was switched to it, and the copy draws directly
    // again.
    EXPECT_FALSE(copy->isBatched());
    // The pointer must be set anew in the copy. Taken over unchanged, it would lead into the
    // source's material and dangle once the source is gone.
    EXPECT_EQ(copy->getQuad().material, &copy->getMaterial());
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(copy->getQuad().vertices[i].tcoords, source->getQuad().vertices[i].tcoords);

    // Changing the source must not reach the copy, neither its plain values nor its material.
    source->setAtlasTexture(other.get());
    source->setFlipX(false);
    source->setBlendType(0);
    EXPECT_EQ(copy->getAtlasTexture(), frame.get());
    EXPECT_TRUE(copy->getFlipX());
    EXPECT_EQ(copy->getMaterial().materialType, kMaterialSpriteColorAdd);

    // The copy keeps its texture alive on its own.
    const AtlasTexture* held = frame.get();
    frame = nullptr;
    // With both handles dropped, the copy is what keeps the frame. The plain pointer taken before
    // is used only to compare addresses.
    source = nullptr;
    EXPECT_EQ(copy->getAtlasTexture(), held);
    auto driver = makeRef<test::RecordingDriver>();
    // Drawing after the source has gone shows that the copy's quad and material stand on their
    // own.
    copy->render(driver.get());
    ASSERT_EQ(driver->draws().size(), 1u);
    EXPECT_EQ(driver->draws()[0].material.layers[0].texture, page.imageTexture.get());
}

}  // namespace
}  // namespace kyr
