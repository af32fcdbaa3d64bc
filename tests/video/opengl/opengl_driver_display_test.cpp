// Pixels drawn by the OpenGL driver and read back: 2D quads, scissor,
// viewport, images, screenshots, render targets, set-up fallbacks and the
// device limits under Mesa's overrides.
#include "opengl_fixture.h"

#include "engine/core/text_convert.h"
#include "engine/video/quad_batch.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_driver.h"

#include <GL/gl.h>

#include <cstdlib>
#include <string>

namespace kyr::test {
namespace {

// The colours are laid out as alpha, red, green, blue, with full alpha so that they can be
// compared directly with pixels read back.
constexpr u32 kBlack = 0xFF000000u;
constexpr u32 kRed = 0xFFFF0000u;
constexpr u32 kGreen = 0xFF00FF00u;
constexpr u32 kBlue = 0xFF0000FFu;

// Filtering is off so that a texel reaches the screen unblended, and lighting is off because a new
// material has it on. Type 24 is sprite_color_modulate in the null driver's list of renderer
// names. Without a texture the layer stays present but empty.
Material spriteMaterial(ImageTexture* texture = nullptr) {
    Material m;
    m.materialType = 24;
    m.lighting = false;
    m.layerCount = 1;
    m.layers[0].texture = texture;
    m.layers[0].bilinearFilter = false;
    return m;
}

// Corners run from the top left by way of the top right and bottom right to the bottom left, and
// the texture coordinates follow the same order, so the two arrays must be changed together. The
// batch has to be ended before pixels are read, since its quads are added between begin and end.
void drawQuad(IGraphicsDriver* driver, const Material& material, f32 x0, f32 y0, f32 x1, f32 y1,
              u32 colour) {
    QuadBatch* batch = driver->getQuadBatch();
    batch->begin();
    const vector2d corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const vector2d tcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    batch->addQuad(&material, corners, tcoords, 0.0f, color(colour));
    batch->end();
}

TEST_F(OpenGLTest, QuadCoversExactPixels) {
    KYR_START_GL();
    driver_->beginScene(true, true, color(kBlack));
    drawQuad(driver_, spriteMaterial(), 10, 5, 20, 12, kRed);
    RefHandle<Image> shot = screenshot();
    ASSERT_TRUE(shot);
    // Left and top edges belong to the quad, right and bottom edges do not: columns 10 to 19 and
    // rows 5 to 11 are red. The probes sit on both sides of each border, so a shift by one pixel
    // in either direction is caught.
    struct Case {
        u32 x, y, expected;
    } cases[] = {{10, 5, kRed}, {19, 11, kRed}, {15, 8, kRed}, {9, 5, kBlack},
                 {20, 5, kBlack}, {10, 4, kBlack}, {10, 12, kBlack}};
    for (const Case& c : cases)
        EXPECT_EQ(shot->getPixel(c.x, c.y).value, c.expected) << c.x << "," << c.y;
}

TEST_F(OpenGLTest, LitMaterialsDrawTwoDimensionalGeometryInItsVertexColours) {
    KYR_START_GL();
    driver_->beginScene(true, true, color(kBlack));
    // No light is added, so a lit quad would not normally show its vertex colour. The driver has
    // to leave lighting out for 2D geometry, even when the material asks for it.
    Material lit = spriteMaterial();
    lit.lighting = true;  // the material default
    lit.materialType = 15;
    drawQuad(driver_, lit, 10, 5, 20, 12, kGreen);
    RefHandle<Image> shot = screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getPixel(15, 8).value, kGreen);
}

TEST_F(OpenGLTest, ScissorBoxIsMeasuredFromTheBottom) {
    KYR_START_GL();
    driver_->beginScene(true, true, color(kBlack));
    // OpenGL places its origin at the bottom left, so in the 48-row window the box starts at 48 -
    // 10 = 38. Its width is 64 - 4 = 60 and its height 10.
    driver_->setScissorRect(IntRect{4, 0, 64, 10});
    driver_->enableScissor(true);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 4);
    EXPECT_EQ(box[1], 38);
    EXPECT_EQ(box[2], 60);
    EXPECT_EQ(box[3], 10);
    // The quad covers the whole window, so the scissor alone decides which pixels turn green. Row
    // 9 is the last one inside, row 10 the first below, and column 3 lies just left of the box.
    drawQuad(driver_, spriteMaterial(), 0, 0, 64, 48, kGreen);
    driver_->enableScissor(false);
    EXPECT_EQ(pixelAt(5, 9), kGreen);
    EXPECT_EQ(pixelAt(5, 10), kBlack);
    EXPECT_EQ(pixelAt(3, 0), kBlack);
}

TEST_F(OpenGLTest, ViewportIsLimitedToTheTarget) {
    KYR_START_GL(GLWindowOptions{{1024, 768}});
    struct Case {
        IntRect asked, stored;
        GLint device[4];
    } cases[] = {
        {{-5, -5, 5000, 5000}, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, {10, 728, 20, 20}},
        // Inverted: stored as limited, the device keeps the last viewport.
        {{50, 60, 40, 10}, {40, 10, 40, 10}, {10, 728, 20, 20}},
    };
    for (const Case& c : cases) {
        driver_->setViewport(c.asked);
        EXPECT_EQ(driver_->getViewport(), c.stored);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.device[i]) << i;
    }
}

// A 20 x 4 texture, red on the left half, green on the right.
RefHandle<Image> halvesImage() {
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{20, 4});
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 20; ++x) image->setPixel(x, y, color(x < 10 ? kRed : kGreen));
    return image;
}

TEST_F(OpenGLTest, ImageAtNegativeXDrawsItsRightHalf) {
    KYR_START_GL();
    RefHandle<Image> image = halvesImage();
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    ASSERT_TRUE(texture);
    driver_->beginScene(true, true, color(kBlack));
    // Ten columns fall off the left edge, so texture column 10, the first green one, lands at x =
    // 0 and the image ends before x = 10. A driver that moved the image to zero instead of cutting
    // it would show red there.
    driver_->drawImage(texture.get(), IntPoint{-10, 0}, IntRect{0, 0, 20, 4}, nullptr,
                       color(0xFFFFFFFFu), false);
    EXPECT_EQ(pixelAt(0, 0), kGreen);
    EXPECT_EQ(pixelAt(9, 3), kGreen);
    EXPECT_EQ(pixelAt(10, 0), kBlack);
    EXPECT_EQ(pixelAt(0, 4), kBlack);
}

TEST_F(OpenGLTest, ClippedImageLeavesTheScissorTestOff) {
    KYR_START_GL();
    RefHandle<Image> image = halvesImage();
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    driver_->beginScene(true, true, color(kBlack));
    // The scissor is on before the call to show that a clipped drawImage does not restore it. Code
    // that still needs its own scissor has to enable it again afterwards.
    driver_->enableScissor(true);
    const IntRect clip{0, 0, 5, 2};
    driver_->drawImage(texture.get(), IntRect{0, 0, 20, 4}, IntRect{0, 0, 20, 4}, &clip, nullptr, false);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // The clip keeps columns 0 to 4 and rows 0 to 1, so (4, 1) is its last pixel. It is red
    // because the left ten columns of the image are.
    EXPECT_EQ(pixelAt(4, 1), kRed);
    EXPECT_EQ(pixelAt(5, 1), kBlack);
    EXPECT_EQ(pixelAt(4, 2), kBlack);
    // An inverted clip rectangle draws nothing.
    const IntRect inverted{10, 10, 0, 0};
    // The destination starts at row 10, below the first image, so a pixel found there could come
    // only from this call.
    driver_->drawImage(texture.get(), IntRect{0, 10, 20, 14}, IntRect{0, 0, 20, 4}, &inverted, nullptr, false);
    EXPECT_EQ(pixelAt(0, 10), kBlack);
}

TEST_F(OpenGLTest, ScreenshotsStartWithTheTopRow) {
    KYR_START_GL();
    // The child process runs this same test with the extension removed. This check makes sure that
    // the override took effect, since otherwise the child would repeat the parent's path and prove
    // nothing.
    if (inGLChild()) {
        EXPECT_FALSE(driver_->extensions().hasExtension(GLExt::MESA_pack_invert));
    }
    driver_->beginScene(true, true, color(kBlack));
    drawQuad(driver_, spriteMaterial(), 0, 0, 64, 2, kBlue);
    RefHandle<Image> shot = screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getColorFormat(), ColorFormat::R8G8B8);
    EXPECT_EQ(shot->getDimension(), (Dimension2D{64, 48}));
    // OpenGL hands rows back from the bottom up. Without turning them, the two-row blue bar would
    // end up in rows 46 and 47 instead of 0 and 1.
    EXPECT_EQ(shot->getPixel(0, 0).value, kBlue);
    EXPECT_EQ(shot->getPixel(63, 1).value, kBlue);
    EXPECT_EQ(shot->getPixel(0, 47).value, kBlack);
    // Without the pack-invert extension the rows are turned by hand.
    if (!inGLChild()) {
        EXPECT_EQ(runTestInChild("OpenGLTest.ScreenshotsStartWithTheTopRow",
                                 {{"MESA_EXTENSION_OVERRIDE", "-GL_MESA_pack_invert"}}),
                  0);
    }
}

// A screenshot taken after the frame was presented (as the developer keys
// do: render a frame, then take it) shows that frame, not whatever the back
// buffer holds once it was swapped; frames presented one after another each
// come out as themselves, and one taken mid-frame shows what is drawn so far.
TEST_F(OpenGLTest, ScreenshotAfterPresentShowsThePresentedFrame) {
    KYR_START_GL();
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // A null renderer string counts as no match.
    EXPECT_EQ(driver_->swapKeepsBackBuffer(), renderer && std::string(renderer).rfind("llvmpipe", 0) == 0)
        << "found from the renderer: " << (renderer ? renderer : "?");
    // Neighbouring frames differ in both clear and bar colour, so a screenshot of the previous
    // frame would fail. The same three colour pairs run in both modes, first with the back buffer
    // lost and then with it kept.
    const struct {
        u32 clear;
        u32 bar;
        // A swap that keeps the back buffer, or one that leaves it
        // undefined (a white clear stands for what it left).
        bool keeps;
    } frames[] = {{kBlack, kBlue, false}, {kRed, kGreen, false}, {kGreen, kRed, false},
                  {kBlack, kBlue, true},  {kRed, kGreen, true},  {kGreen, kRed, true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.clear << (f.keeps ? " kept" : " undefined"));
        // This replaces what the driver worked out from the renderer, so both ways of taking a
        // screenshot are exercised on the same machine.
        driver_->setSwapKeepsBackBuffer(f.keeps);
        ASSERT_TRUE(driver_->beginScene(true, true, color(f.clear)));
        drawQuad(driver_, spriteMaterial(), 0, 0, 64, 2, f.bar);
        ASSERT_TRUE(driver_->endScene());
        // The white clear follows the present, so a screenshot read from the back buffer would be
        // white. The expected colours can then come only from a copy of the frame secured before
        // or during the swap.
        if (!f.keeps) {
            glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        RefHandle<Image> shot = screenshot();
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->getDimension(), (Dimension2D{64, 48}));
        // The corner and far-edge probes cover the bar in rows 0 and 1. The other two, in the
        // bottom row and the middle, cover the clear colour.
        EXPECT_EQ(shot->getPixel(0, 0).value, f.bar);
        EXPECT_EQ(shot->getPixel(63, 1).value, f.bar);
        EXPECT_EQ(shot->getPixel(0, 47).value, f.clear);
        EXPECT_EQ(shot->getPixel(40, 20).value, f.clear);
    }
    ASSERT_TRUE(driver_->beginScene(true, true, color(kBlue)));
    // The last presented frame was cleared to green, so blue shows that an open frame is read in
    // place of the stored one.
    EXPECT_EQ(pixelAt(10, 10), kBlue) << "mid-frame, the frame being drawn";
    ASSERT_TRUE(driver_->endScene());
}

TEST_F(OpenGLTest, TexturesArePaddedWithoutNonPowerOfTwoSupport) {
    KYR_START_GL();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{300, 200});
    image->fill(color(0xFF204060u));
    // Without support for other sizes, each side is rounded up to a power of two: 300 to 512 and
    // 200 to 256. When the texture must also be square, both sides take the larger value, 512.
    struct Case {
        bool nonPowerOfTwo, nonSquare;
        Dimension2D size;
    } cases[] = {{true, true, {300, 200}}, {false, true, {512, 256}}, {false, false, {512, 512}}};
    for (const Case& c : cases) {
        // The features are switched before createTexture because the padded size is settled when
        // the texture is made.
        driver_->setFeatureEnabled(DriverFeature::NonPowerOfTwoTextures, c.nonPowerOfTwo);
        driver_->setFeatureEnabled(DriverFeature::NonSquareTextures, c.nonSquare);
        RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getSize(), c.size);
        EXPECT_EQ(texture->getOriginalSize(), (Dimension2D{300, 200}));
        const u8* data = static_cast<const u8*>(texture->lock(true));
        ASSERT_NE(data, nullptr);
        const u32 pitch = texture->getPitch();
        // Rows are reached through the pitch, which grows with the padding. An offset based on the
        // image's 300 columns would miss the last pixel in the padded cases.
        auto at = [&](u32 x, u32 y) { return pixel::load32(data + y * pitch + x * 4); };
        EXPECT_EQ(at(0, 0), 0xFF204060u);
        EXPECT_EQ(at(299, 199), 0xFF204060u);
        // Column 300 and row 200 are the first ones outside the image and have to be zero. The
        // image stays in the top left corner and is not stretched to the larger size.
        if (c.size.width > 300) {
            EXPECT_EQ(at(300, 0), 0u);
        }
        if (c.size.height > 200) {
            EXPECT_EQ(at(0, 200), 0u);
        }
        texture->unlock();
    }
}

TEST_F(OpenGLTest, EveryColourFormatUploadsAndDraws) {
    KYR_START_GL();
    // Channels are either empty or full and alpha is full, so no format loses anything when it
    // stores them, and the same values can be expected after drawing.
    const u32 colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (s32 f = 0; f < kColorFormatCount; ++f) {
        const ColorFormat format = static_cast<ColorFormat>(f);
        SCOPED_TRACE(f);
        RefHandle<Image> image = makeRef<Image>(ResourceKey(), format, Dimension2D{4, 1});
        for (u32 x = 0; x < 4; ++x) image->setPixel(x, 0, color(colours[x]));
        RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getColorFormat(), format);
        const u8* data = static_cast<const u8*>(texture->lock(true));
        ASSERT_NE(data, nullptr);
        // The image has one row, so comparing one pitch covers all of its pixels.
        EXPECT_EQ(0, std::memcmp(data, image->getData(), image->getPitch()));
        texture->unlock();

        driver_->beginScene(true, true, color(kBlack));
        driver_->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 4, 1}, nullptr,
                           color(0xFFFFFFFFu), false);
        RefHandle<Image> shot = screenshot();
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(shot->getPixel(x, 0).value, colours[x]) << x;
    }
}

TEST_F(OpenGLTest, AlwaysSixteenBitUploadsFourBitChannels) {
    KYR_START_GL();
    // The flag affects textures made after it is set, so it comes before createTexture.
    driver_->setTextureFlag(kTextureAlways16Bit, true);
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{2, 2});
    image->fill(color(0xFFFF8800u));
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getColorFormat(), ColorFormat::A4R4G4B4);
    EXPECT_EQ(static_cast<COpenGLTexture*>(texture.get())->getPixelType(),
              static_cast<GLenum>(GL_UNSIGNED_SHORT_4_4_4_4_REV));
    const u8* data = static_cast<const u8*>(texture->lock(true));
    // Keeping the top four bits of each channel of FF FF 88 00 gives F, F, 8 and 0, in the order
    // alpha, red, green, blue.
    EXPECT_EQ(pixel::load16(data), 0xFF80);
    texture->unlock();
}

// Sixteen-bit images made 32-bit for the upload keep their pixels: the
// conversion has no blitter row for them and goes pixel by pixel.
TEST_F(OpenGLTest, AlwaysThirtyTwoBitUploadsSixteenBitPixels) {
    KYR_START_GL();
    driver_->setTextureFlag(kTextureAlways32Bit, true);
    // F8 fills the five bits that red and blue have in R5G6B5, and FC fills the six bits of green.
    const u32 colours[3] = {0xFFF80000u, 0xFF00FC00u, 0xFF0000F8u};
    for (ColorFormat format : {ColorFormat::R5G6B5, ColorFormat::A4R4G4B4}) {
        SCOPED_TRACE(static_cast<int>(format));
        RefHandle<Image> image = makeRef<Image>(ResourceKey(), format, Dimension2D{3, 1});
        for (u32 x = 0; x < 3; ++x) image->setPixel(x, 0, color(colours[x]));
        RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getColorFormat(), ColorFormat::A8R8G8B8);
        const u8* data = static_cast<const u8*>(texture->lock(true));
        ASSERT_NE(data, nullptr);
        // The comparison is with what the image itself returns, not with the colours above,
        // because storing them in a 16-bit format has already dropped low bits. In four bits, F8
        // becomes F.
        for (u32 x = 0; x < 3; ++x) EXPECT_EQ(pixel::load32(data + x * 4), image->getPixel(x, 0).value) << x;
        texture->unlock();
    }
}

TEST_F(OpenGLTest, TextureMemoryCountsOnlyUploadsThatSucceeded) {
    KYR_START_GL();
    test::LogCapture log;
    // Memory use is compared with this starting value, so textures that the driver already holds
    // do not matter.
    const u32 before = driver_->getTextureMemoryUsed();
    RefHandle<Image> small = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{5, 3});
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(small.get()));
    // 5 x 3 of three-byte pixels, unpadded: no power-of-two rounding here.
    EXPECT_EQ(driver_->getTextureMemoryUsed(), before + 15 * 3);
    // Releasing the last handle destroys the texture, which has to take its 45 bytes off the total
    // again.
    texture = nullptr;
    EXPECT_EQ(driver_->getTextureMemoryUsed(), before);

    // Wider than the device takes: the upload fails and counts nothing.
    const u32 tooWide = driver_->extensions().maxTextureSize * 2;
    // One row keeps the image small in memory although it is twice as wide as the device allows.
    RefHandle<Image> wide = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{tooWide, 1});
    RefHandle<IDriverTexture> refused = RefHandle<IDriverTexture>::adopt(driver_->createTexture(wide.get()));
    // The test does not say whether a texture object comes back from the failed upload. It
    // requires the unchanged total and the logged message.
    EXPECT_EQ(driver_->getTextureMemoryUsed(), before);
    EXPECT_TRUE(log.contains("Could not glTexImage2D"));

    // An empty image has no storage at all.
    RefHandle<Image> empty = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{0, 0});
    RefHandle<IDriverTexture> none = RefHandle<IDriverTexture>::adopt(driver_->createTexture(empty.get()));
    EXPECT_TRUE(log.contains("Invalid size of image for OpenGL Texture."));
    EXPECT_EQ(driver_->getTextureMemoryUsed(), before);
}

TEST_F(OpenGLTest, WritableUnlockUploadsReadOnlyDoesNot) {
    KYR_START_GL();
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{4, 4});
    image->fill(color(kRed));
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    u8* data = static_cast<u8*>(texture->lock(true));
    pixel::store32(data, kGreen);  // a read-only lock's change is not kept
    texture->unlock();
    data = static_cast<u8*>(texture->lock(false));
    // Four bytes in is pixel (1, 0) of the 32-bit texture. The drawing below shows it in blue only
    // if unlocking after a writable lock sends the pixels to the device.
    pixel::store32(data + 4, kBlue);
    texture->unlock();
    driver_->beginScene(true, true, color(kBlack));
    driver_->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 4, 4}, nullptr, color(0xFFFFFFFFu), false);
    EXPECT_EQ(pixelAt(1, 0), kBlue);
    EXPECT_EQ(pixelAt(2, 0), kRed);
}

TEST_F(OpenGLTest, FrameBufferTargetKeepsRowsTopFirstThroughLocks) {
    KYR_START_GL();
    RefHandle<IDriverTexture> target =
        RefHandle<IDriverTexture>::adopt(driver_->createRenderTargetTexture(Dimension2D{100, 100}, ColorFormat::A8R8G8B8));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getSize(), (Dimension2D{100, 100}));
    EXPECT_TRUE(static_cast<COpenGLTexture*>(target.get())->isFrameBufferObject());
    ASSERT_TRUE(driver_->setRenderTarget(target.get(), true, true, color(kBlack)));
    EXPECT_EQ(driver_->getRenderTargetSize(), (Dimension2D{100, 100}));
    drawQuad(driver_, spriteMaterial(), 0, 0, 10, 10, kRed);
    // A null texture returns drawing to the window, and the cast gives the null pointer the type
    // of the texture form. The target has to be left before it is locked and read.
    ASSERT_TRUE(driver_->setRenderTarget(static_cast<IDriverTexture*>(nullptr), false, false, color(0u)));

    auto pixelOf = [&](const u8* data, u32 x, u32 y) {
        // Alpha is forced to full on reading, so the comparisons depend on colour alone and not on
        // the alpha left in the target.
        return pixel::load32(data + y * target->getPitch() + x * 4) | 0xFF000000u;
    };
    u8* data = static_cast<u8*>(target->lock(false));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pixelOf(data, 0, 0), kRed);
    EXPECT_EQ(pixelOf(data, 0, 99), kBlack);
    // Written through the lock at the top row, then read again: the rows
    // went back the way the texture keeps them.
    pixel::store32(data + 99 * 4, kBlue);
    target->unlock();
    data = static_cast<u8*>(target->lock(true));
    EXPECT_EQ(pixelOf(data, 99, 0), kBlue);
    EXPECT_EQ(pixelOf(data, 0, 0), kRed);
    EXPECT_EQ(pixelOf(data, 99, 99), kBlack);
    target->unlock();
}

TEST_F(OpenGLTest, TargetsWithoutFrameBufferObjectsFitTheScreen) {
    KYR_START_GL(GLWindowOptions{{1024, 768}});
    // With the feature off, targets have to fit the 1024 x 768 window. A size that is too large
    // becomes the largest powers of two that fit, 1024 and 512, while 300 x 200 fits and is kept
    // without rounding.
    driver_->setFeatureEnabled(DriverFeature::FrameBufferObject, false);
    struct Case {
        Dimension2D asked, made;
    } cases[] = {{{2048, 2048}, {1024, 512}}, {{300, 200}, {300, 200}}, {{256, 64}, {256, 64}}};
    for (const Case& c : cases) {
        RefHandle<IDriverTexture> target =
            RefHandle<IDriverTexture>::adopt(driver_->createRenderTargetTexture(c.asked, ColorFormat::A8R8G8B8));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->getSize(), c.made);
        EXPECT_TRUE(target->isRenderTarget());
        EXPECT_FALSE(target->hasMipMaps());
    }
    // The targets have no mip maps, yet the driver's own flag is still on after they were made, so
    // ordinary textures created later are not affected.
    EXPECT_TRUE(driver_->getTextureFlag(kTextureMipMaps));
}

TEST_F(OpenGLTest, RenderTargetKindsAndForeignTextures) {
    KYR_START_GL();
    LogCapture log;
    // Kind 1 is refused with a message pointing to the form that takes a texture, and the frame
    // buffer is accepted. Kind 2 is refused as well.
    EXPECT_FALSE(driver_->setRenderTarget(static_cast<RenderTargetKind>(1), false, false, color(0u)));
    EXPECT_TRUE(log.contains(
        "Fatal Error: For render textures call setRenderTarget with the actual texture as first parameter."));
    EXPECT_TRUE(driver_->setRenderTarget(RenderTargetKind::FrameBuffer, false, false, color(0u)));
    EXPECT_FALSE(driver_->setRenderTarget(static_cast<RenderTargetKind>(2), false, false, color(0u)));

    // This texture was made by the test support code and not by the driver. It must be refused
    // both as a render target and as an active texture, and slot 0 stays unbound.
    RefHandle<MemoryTexture> foreign = makeRef<MemoryTexture>(Dimension2D{4, 4}, ColorFormat::A8R8G8B8);
    log.clear();
    EXPECT_FALSE(driver_->setRenderTarget(foreign.get(), false, false, color(0u)));
    EXPECT_FALSE(driver_->setActiveTexture(0, foreign.get()));
    EXPECT_EQ(driver_->getBoundTexture(0), nullptr);
    EXPECT_TRUE(log.contains("Fatal Error: Tried to set a texture not owned by this driver."));
}

TEST_F(OpenGLTest, NameVendorAndLimits) {
    KYR_START_GL();
    const c8* version = reinterpret_cast<const c8*>(glGetString(GL_VERSION));
    std::string word(version);
    // The first word of the version string is the part before the first space. If there is no
    // space, the whole string is kept.
    word = word.substr(0, word.find(' '));
    EXPECT_EQ(toUtf8(driver_->getName()), "OpenGL " + word);
    EXPECT_EQ(std::string(driver_->getVendorText().c_str()),
              reinterpret_cast<const c8*>(glGetString(GL_VENDOR)));
    EXPECT_EQ(driver_->getDriverType(), VideoDriverType::OpenGL);
    EXPECT_EQ(driver_->getMaxPrimitiveCount(), 65535u);
    EXPECT_LE(driver_->extensions().textureUnits, 4);
    EXPECT_TRUE(driver_->getShaderServices());
    EXPECT_EQ(driver_->getColorFormat(), ColorFormat::R8G8B8);

    LogCapture log;
    std::vector<DriverVertex> vertices(3);
    // 70000 is above the limit of 65535 checked earlier, and the log line has to name both
    // numbers.
    driver_->drawPrimitives(vertices.data(), 3, nullptr, 70000, VertexType::Standard, IndexType::Bits16,
                            PrimitiveType::Triangles);
    EXPECT_TRUE(log.contains("Could not draw triangles, too many primitives(70000), maxium is 65535."));
}

}  // namespace
}  // namespace kyr::test
