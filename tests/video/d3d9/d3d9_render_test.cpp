// What the Direct3D 9 driver's rendering side does its own way, on the
// software device: the scissor rectangle, images clipped by the scissor
// test, render targets of the frame buffer's format, read back from the
// device. Quads, rectangles, images at a point with their clipping, the
// viewport, vertices with normals, screenshots, three-byte images and
// render targets are tested for both versions in d3d_driver_test.cpp.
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

}  // namespace
}  // namespace kyr::test
