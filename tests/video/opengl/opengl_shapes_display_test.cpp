// Rectangles, image runs and mip-map levels of the OpenGL driver, and
// textures that outlive it.
#include "opengl_fixture.h"

#include <GL/gl.h>

namespace kyr::test {
namespace {

using OpenGLShapesTest = OpenGLTest;

// Serves both as the clear colour and as the value expected wherever nothing was drawn.
constexpr u32 kBlack = 0xFF000000u;

TEST_F(OpenGLShapesTest, RectanglesAreClippedAndTakeTheirCornerColours) {
    KYR_START_GL();
    Material plain;
    plain.lighting = false;
    driver_->setMaterial(plain);
    driver_->beginScene(true, true, color(kBlack));
    // Right edges are exclusive: the first rectangle spans x 20 to 39 and is cut to 20 to 29, so
    // pixel 29 is red and pixel 30 stays black.
    const IntRect clip{0, 0, 30, 48};
    driver_->drawRectangle(color(0xFFFF0000u), IntRect{20, 0, 40, 10}, &clip);
    // The colours go top left, top right, bottom left, bottom right. Starting at row 20 keeps this
    // rectangle off the rows where the clipped one is checked.
    driver_->drawRectangle(IntRect{0, 20, 64, 48}, color(0xFFFF0000u), color(0xFF00FF00u),
                           color(0xFF0000FFu), color(0xFFFFFFFFu), nullptr);
    RefHandle<Image> shot = screenshot();
    EXPECT_EQ(shot->getPixel(20, 0).value, 0xFFFF0000u);
    EXPECT_EQ(shot->getPixel(29, 9).value, 0xFFFF0000u);
    EXPECT_EQ(shot->getPixel(30, 0).value, kBlack);
    // Corners of a gradient come out near their own colours.
    struct Corner {
        u32 x, y, colour;
    } corners[] = {{0, 20, 0xFFFF0000u}, {63, 20, 0xFF00FF00u}, {0, 47, 0xFF0000FFu}, {63, 47, 0xFFFFFFFFu}};
    for (const Corner& c : corners) {
        const u32 p = shot->getPixel(c.x, c.y).value;
        // Compares blue, green and red in turn and leaves alpha out. The tolerance is needed
        // because a pixel is sampled at its centre: half a pixel down a height of 28 already
        // shifts a channel by about 255 * 0.5 / 28, or 4.6.
        for (u32 shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<s32>((p >> shift) & 0xFF), static_cast<s32>((c.colour >> shift) & 0xFF), 24)
                << c.x << "," << c.y;
    }
}

TEST_F(OpenGLShapesTest, ImageRunStopsAtAnInvertedRectangle) {
    KYR_START_GL();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{8, 4});
    // The left half is red and the right half green, so the colour on screen tells which source
    // rectangle was drawn.
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 8; ++x) image->setPixel(x, y, color(x < 4 ? 0xFFFF0000u : 0xFF00FF00u));
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    array<IntRect> rects;
    rects.push_back(IntRect{0, 0, 4, 4});
    rects.push_back(IntRect{4, 0, 8, 4});
    rects.push_back(IntRect{4, 0, 0, 4});  // inverted
    array<s32> indices;
    // The pieces are laid side by side: red at x 0 to 3, green at 4 to 7, then red from 8, of
    // which the clip leaves 8 and 9. Index 2 is the inverted rectangle.
    for (s32 i : {0, 1, 0, 2, 0}) indices.push_back(i);
    driver_->beginScene(true, true, color(kBlack));
    // A known starting state, so the later check shows that the run switches its clipping off
    // again.
    driver_->enableScissor(false);
    const IntRect clip{0, 0, 10, 48};
    driver_->drawImageRun(texture.get(), IntPoint{0, 0}, rects, indices, &clip, color(0xFFFFFFFFu), false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    RefHandle<Image> shot = screenshot();
    EXPECT_EQ(shot->getPixel(0, 0).value, 0xFFFF0000u);
    EXPECT_EQ(shot->getPixel(4, 0).value, 0xFF00FF00u);
    EXPECT_EQ(shot->getPixel(8, 0).value, 0xFFFF0000u);
    // Cut by the clip rectangle, and nothing after the inverted one.
    EXPECT_EQ(shot->getPixel(10, 0).value, kBlack);
    EXPECT_EQ(shot->getPixel(13, 0).value, kBlack);
}

TEST_F(OpenGLShapesTest, MipMapLevelsGoDownToOnePixel) {
    KYR_START_GL();
    driver_->setFeatureEnabled(DriverFeature::MipMapAutoUpdate, false);
    // The count is one more than the halvings the longer side needs to reach 1. For 8 x 2 the
    // levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1, so 4.
    struct Case {
        Dimension2D size;
        GLint levels;  // levels with storage
    } cases[] = {{{1, 1}, 1}, {{8, 2}, 4}, {{4, 4}, 3}};
    for (const Case& c : cases) {
        RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, c.size);
        RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
        ASSERT_TRUE(texture->hasMipMaps());
        // The level query below reads whichever texture is bound, so this one must be bound first.
        ASSERT_TRUE(driver_->setActiveTexture(0, texture.get()));
        // Runs one level past the last on purpose: that one must report a width of 0.
        for (GLint level = 0; level <= c.levels; ++level) {
            GLint width = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width > 0, level < c.levels) << c.size.width << "x" << c.size.height << " level " << level;
        }
        // Unbinds the texture before its handle goes away at the end of the pass.
        driver_->disableTextures(0);
    }
}

TEST_F(OpenGLShapesTest, TexturesMayOutliveTheirDriver) {
    KYR_START_GL();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{4, 4});
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{8, 8}, ColorFormat::A8R8G8B8));
    // Leaves the target current, so the driver is dropped while still drawing into it.
    ASSERT_TRUE(driver_->setRenderTarget(target.get(), false, false, color(0u)));
    driver_->drop();
    // Cleared so that nothing later uses the dropped driver through this pointer.
    driver_ = nullptr;
    // Gone with the driver: the texture answers without reaching it.
    EXPECT_EQ(texture->lock(true), nullptr);
    // Released explicitly after the driver, since this order is what the test is about.
    texture = nullptr;
    target = nullptr;
}

}  // namespace
}  // namespace kyr::test
