// The Direct3D 9 driver's rendering side on the software device: 2D quads
// on exact pixels, images with their clipping, the scissor rectangle,
// render targets and the viewport, read back from the device. Three-byte
// images and render targets through resets are tested for both versions
// in d3d_driver_test.cpp.
#include "engine/video/d3d9/d3d9_texture.h"
#include "engine/video/image/image.h"
#include "tests/video/d3d9/d3d9_fixture.h"

#include <string>

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

constexpr u32 kClear = 0x000040u;

// An opaque image whose column x has red x * 4 and row y green y * 4, so
// that every read-back pixel says which texel it came from.
RefHandle<Image> codedImage(u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) image->setPixel(x, y, color(255, x * 4, y * 4, 0x80));
    return image;
}

class D3D9RenderTest : public D3D9Test {
protected:
    void SetUp() override {
        D3D9Test::SetUp();
        ASSERT_TRUE(create());
        driver_->setTextureFlag(kTextureMipMaps, false);
        ASSERT_TRUE(driver_->beginScene(true, true, color(0xFF000000u | kClear)));
    }

    void TearDown() override {
        if (driver_) (void)driver_->endScene();
        D3D9Test::TearDown();
    }

    // Draws a quad of the 2D batch's kind (type-0 vertices in pixels).
    void drawBatchQuad(const IntRect& r, color c) {
        const f32 l = static_cast<f32>(r.x0), t = static_cast<f32>(r.y0);
        const f32 rt = static_cast<f32>(r.x1), b = static_cast<f32>(r.y1);
        const DriverVertex v[4] = {{vector3d(l, t, 0), c, vector2d(0, 0)},
                                   {vector3d(rt, t, 0), c, vector2d(1, 0)},
                                   {vector3d(rt, b, 0), c, vector2d(1, 1)},
                                   {vector3d(l, b, 0), c, vector2d(0, 1)}};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        driver_->setMaterial(flatMaterial());
        (void)driver_->apply2DRenderStates();
        driver_->drawPrimitives(v, 4, indices, 2, VertexType::Standard, IndexType::Bits16,
                                PrimitiveType::Triangles);
    }

    // Pixels inside r have rgb, the others the clear colour.
    void expectOnly(const std::vector<u32>& pixels, const IntRect& r, u32 rgb) {
        for (s32 y = 0; y < kHeight; ++y) {
            for (s32 x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                ASSERT_EQ(rgbAt(pixels, x, y), inside ? rgb : kClear) << "at " << x << ", " << y;
            }
        }
    }
};

TEST_F(D3D9RenderTest, QuadsCoverExactlyTheirPixels) {
    const IntRect cases[] = {{10, 5, 20, 9}, {0, 0, 1, 1}, {60, 40, 64, 48}, {-5, -5, 3, 2}};
    for (const IntRect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1);
        (void)driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        drawBatchQuad(r, color(0xFFFF8000u));
        const IntRect visible = intersect(r, IntRect{0, 0, kWidth, kHeight});
        expectOnly(backBuffer(), visible, 0xFF8000u);

        (void)driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        driver_->drawRectangle(color(0xFF00FF00u), r, nullptr);
        expectOnly(backBuffer(), visible, 0x00FF00u);
    }
}

TEST_F(D3D9RenderTest, RectangleCornersKeepTheirColours) {
    driver_->setMaterial(flatMaterial());
    driver_->drawRectangle(IntRect{0, 0, 32, 32}, color(0xFFFF0000u), color(0xFF00FF00u), color(0xFF0000FFu),
                           color(0xFFFFFFFFu), nullptr);
    const std::vector<u32> pixels = backBuffer();
    // The corner pixels sit half a pixel inside: nearly the corner colours.
    auto near = [](u32 a, u32 b) {
        for (u32 shift = 0; shift < 24; shift += 8) {
            const s32 d = static_cast<s32>((a >> shift) & 0xFF) - static_cast<s32>((b >> shift) & 0xFF);
            if (d > 12 || d < -12) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(rgbAt(pixels, 0, 0), 0xFF0000u));
    EXPECT_TRUE(near(rgbAt(pixels, 31, 0), 0x00FF00u));
    EXPECT_TRUE(near(rgbAt(pixels, 0, 31), 0x0000FFu));
    EXPECT_TRUE(near(rgbAt(pixels, 31, 31), 0xFFFFFFu));
}

TEST_F(D3D9RenderTest, ImagesAreClippedToTheTargetAndTheClipRectangle) {
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        driver_->createDeviceTexture(codedImage(64, 64).get()));
    ASSERT_TRUE(texture);
    struct Case {
        const char* name;
        IntPoint at;
        IntRect source;
        bool clipped;
        IntRect clip;
        IntRect drawn;    // on the screen
        IntPoint texel;   // of the drawn area's top-left pixel
    };
    const Case cases[] = {
        {"partly off the left edge", {-10, 0}, {0, 0, 64, 64}, false, {}, {0, 0, 54, 48}, {10, 0}},
        {"a source part", {4, 6}, {20, 30, 30, 34}, false, {}, {4, 6, 14, 10}, {20, 30}},
        {"clipped on all sides", {0, 0}, {0, 0, 64, 64}, true, {5, 7, 40, 20}, {5, 7, 40, 20}, {5, 7}},
        {"clip narrower than a pixel", {0, 0}, {0, 0, 64, 64}, true, {5, 5, 5, 40}, {0, 0, 0, 0}, {0, 0}},
        {"inverted source", {0, 0}, {10, 10, 5, 20}, false, {}, {0, 0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        driver_->drawImage(texture.get(), c.at, c.source, c.clipped ? &c.clip : nullptr, color(0xFFFFFFFFu),
                           false);
        const std::vector<u32> pixels = backBuffer();
        for (s32 y = 0; y < kHeight; ++y) {
            for (s32 x = 0; x < kWidth; ++x) {
                const bool inside = x >= c.drawn.x0 && x < c.drawn.x1 && y >= c.drawn.y0 && y < c.drawn.y1;
                const u32 expected =
                    inside ? (static_cast<u32>((c.texel.x + x - c.drawn.x0) * 4) << 16) |
                                 (static_cast<u32>((c.texel.y + y - c.drawn.y0) * 4) << 8) | 0x80u
                           : kClear;
                ASSERT_EQ(rgbAt(pixels, x, y), expected) << "at " << x << ", " << y;
            }
        }
    }
}

TEST_F(D3D9RenderTest, ScissorRectangleLimitsDrawing) {
    driver_->setMaterial(flatMaterial());
    driver_->setScissorRect(IntRect{12, 10, 30, 20});
    driver_->enableScissor(true);
    driver_->drawRectangle(color(0xFFFFFF00u), IntRect{0, 0, kWidth, kHeight}, nullptr);
    expectOnly(backBuffer(), IntRect{12, 10, 30, 20}, 0xFFFF00u);

    // Negative corners reach the device as 0.
    driver_->setScissorRect(IntRect{-8, -8, 4, 4});
    driver_->drawRectangle(color(0xFFFF00FFu), IntRect{0, 0, kWidth, kHeight}, nullptr);
    EXPECT_EQ(rgbAt(backBuffer(), 0, 0), 0xFF00FFu);
    EXPECT_EQ(rgbAt(backBuffer(), 4, 4), kClear);

    driver_->enableScissor(false);
    driver_->drawRectangle(color(0xFF00FFFFu), IntRect{0, 0, kWidth, kHeight}, nullptr);
    expectOnly(backBuffer(), IntRect{0, 0, kWidth, kHeight}, 0x00FFFFu);
}

TEST_F(D3D9RenderTest, ClippedImageLeavesTheScissorTestOff) {
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        driver_->createDeviceTexture(codedImage(16, 16).get()));
    driver_->setScissorRect(IntRect{0, 0, 8, 8});
    driver_->enableScissor(true);
    const IntRect clip{2, 2, 6, 6};
    driver_->drawImage(texture.get(), IntRect{0, 0, 16, 16}, IntRect{0, 0, 16, 16}, &clip, nullptr, false);
    const std::vector<u32> image = backBuffer();
    EXPECT_NE(rgbAt(image, 3, 3), kClear);
    EXPECT_EQ(rgbAt(image, 7, 7), kClear);
    DWORD scissor = 1;
    (void)driver_->getDevice()->GetRenderState(D3DRS_SCISSORTESTENABLE, &scissor);
    EXPECT_EQ(scissor, 0u);
}

// The image operations leave identity transforms behind; the batch's next
// quad must still land on its pixels.
TEST_F(D3D9RenderTest, QuadsAfterAnImageStillUseThePixelProjection) {
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        driver_->createDeviceTexture(codedImage(8, 8).get()));
    drawBatchQuad(IntRect{40, 30, 44, 34}, color(0xFF0000FFu));
    driver_->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 8, 8}, nullptr, color(0xFFFFFFFFu), false);
    drawBatchQuad(IntRect{20, 20, 30, 25}, color(0xFFFF0000u));
    const std::vector<u32> pixels = backBuffer();
    EXPECT_EQ(runOf(pixels, 22, 0xFF0000u), (std::pair<s32, s32>{20, 29}));
    EXPECT_EQ(rgbAt(pixels, 20, 19), kClear);
    EXPECT_EQ(rgbAt(pixels, 20, 25), kClear);
    EXPECT_EQ(rgbAt(pixels, 41, 31), 0x0000FFu);
}

TEST_F(D3D9RenderTest, RenderTargetsThatCannotBeSetAreRefused) {
    RefHandle<IDriverTexture> big = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{128, 32}, ColorFormat::A8R8G8B8));
    RefHandle<IDriverTexture> plain = RefHandle<IDriverTexture>::adopt(
        driver_->createDeviceTexture(codedImage(8, 8).get()));
    struct Case {
        IDriverTexture* texture;
        const char* line;
    };
    const Case cases[] = {
        {big.get(), "ERR: Error: Tried to set a render target texture which is bigger than the screen."},
        {plain.get(), "ERR: Fatal Error: Tried to set a non render target texture as render target."},
    };
    for (const Case& c : cases) {
        log_.clear();
        EXPECT_FALSE(driver_->setRenderTarget(c.texture, false, false, color(0u)));
        EXPECT_TRUE(log_.hasLine(c.line)) << c.line;
    }
    // Format 12 is the frame buffer's own.
    RefHandle<IDriverTexture> own = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{16, 16}, static_cast<ColorFormat>(12)));
    EXPECT_EQ(own->getColorFormat(), driver_->getColorFormat());
}

TEST_F(D3D9RenderTest, ViewportIsClippedToTheScreen) {
    struct Case {
        IntRect asked;
        IntRect stored;
        bool warned;
    };
    const Case cases[] = {
        {{-10, -10, 5000, 5000}, {0, 0, kWidth, kHeight}, false},
        {{900, 0, 1000, 10}, {kWidth, 0, kWidth, 10}, true},
        {{10, 20, 30, 10}, {10, 10, 30, 10}, true},
        {{4, 4, 20, 20}, {4, 4, 20, 20}, false},
    };
    for (const Case& c : cases) {
        log_.clear();
        driver_->setViewport(c.asked);
        EXPECT_EQ(driver_->getViewport(), c.stored);
        EXPECT_EQ(log_.hasLine("WRN: Failed setting the viewport."), c.warned);
    }
    D3DVIEWPORT9 viewport;
    (void)driver_->getDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 4u);
    EXPECT_EQ(viewport.Width, 16u);
}

// The engine's vertices with a normal put the colour before it; the device
// reads the normal first, so they reach it reordered.
TEST_F(D3D9RenderTest, VerticesWithNormalsAndPointsDrawTheirColours) {
    driver_->setMaterial(flatMaterial());
    (void)driver_->apply2DRenderStates();
    auto normalVertex = [](f32 x, f32 y, u32 c) {
        DriverVertexNormal v;
        v.pos = vector3d(x, y, 0);
        v.colour = color(c);
        v.normal = vector3d(0, 0, -1);
        return v;
    };
    const DriverVertexNormal quad[4] = {normalVertex(2, 2, 0xFF00FF00u), normalVertex(10, 2, 0xFF00FF00u),
                                        normalVertex(10, 6, 0xFF00FF00u), normalVertex(2, 6, 0xFF00FF00u)};
    const u16 indices[6] = {0, 1, 2, 0, 2, 3};
    driver_->drawPrimitives(quad, 4, indices, 2, VertexType::Normal, IndexType::Bits16, PrimitiveType::Triangles);

    // Points drawn without an index list.
    const DriverVertex points[2] = {{vector3d(20, 20, 0), color(0xFFFF0000u), vector2d(0, 0)},
                                    {vector3d(30, 25, 0), color(0xFFFF0000u), vector2d(0, 0)}};
    driver_->drawPrimitives(points, 2, nullptr, 2, VertexType::Standard, IndexType::Bits16, PrimitiveType::Points);

    const std::vector<u32> pixels = backBuffer();
    EXPECT_EQ(runOf(pixels, 3, 0x00FF00u), (std::pair<s32, s32>{2, 9}));
    EXPECT_EQ(rgbAt(pixels, 20, 20), 0xFF0000u);
    EXPECT_EQ(rgbAt(pixels, 30, 25), 0xFF0000u);
}

TEST_F(D3D9RenderTest, ScreenshotCopiesThePresentedFrame) {
    driver_->setMaterial(flatMaterial());
    driver_->drawRectangle(color(0xFFFF0000u), IntRect{0, 0, 8, 8}, nullptr);
    ASSERT_TRUE(driver_->endScene());
    RefHandle<Image> shot = RefHandle<Image>::adopt(driver_->takeScreenshot());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getColorFormat(), ColorFormat::A8R8G8B8);
    ASSERT_EQ(shot->getDimension(), (Dimension2D{kWidth, kHeight}));
    EXPECT_EQ(shot->getPixel(3, 3).value, 0xFFFF0000u);
    EXPECT_EQ(shot->getPixel(20, 20).value, 0xFF000000u | kClear);
    ASSERT_TRUE(driver_->beginScene());
}

TEST_F(D3D9RenderTest, MaterialsWithoutARendererSetNoStates) {
    Material m = flatMaterial(2);
    m.wireframe = true;
    const u32 before = platform::d3d::callCount(D3DCall::SetRenderState);
    driver_->setMaterial(m);
    (void)driver_->apply2DRenderStates();
    (void)driver_->apply2DRenderStates();
    DWORD fill = 0;
    (void)driver_->getDevice()->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_NE(fill, static_cast<DWORD>(D3DFILL_WIREFRAME));
    // Only the mode change itself (stencil off) reached the device.
    EXPECT_LE(platform::d3d::callCount(D3DCall::SetRenderState), before + 1);
}

}  // namespace
}  // namespace kyr::test
