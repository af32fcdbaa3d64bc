// What the Direct3D 8 driver does its own way, on the software device: its
// answers and texts, anti-aliasing, the scissor kept by clip planes, images
// cut by their clip rectangle, render targets in the back buffer's format,
// mip-map formats and assembly shaders without a module. What both versions
// do alike is tested in d3d9/d3d_driver_test.cpp.
#include "engine/device/device_win32.h"
#include "engine/video/d3d8/d3d8_texture.h"
#include "engine/video/image/image.h"
#include "tests/video/d3d8/d3d8_fixture.h"

#include <array>

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

// Background without alpha, the form in which rgbAt results are compared; clears add 0xFF000000.
// The blue of 0x80 in codedImage keeps its pixels apart from it.
constexpr u32 kClear = 0x000040u;

// Red is 4 * x and green 4 * y, so a pixel tells which texel it came from. Sizes up to 64 keep
// both within a byte, as 63 * 4 = 252.
RefHandle<Image> codedImage(ColorFormat format, u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), format, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) image->setPixel(x, y, color(255, x * 4, y * 4, 0x80));
    return image;
}

RefHandle<CD3D8Texture> makeTexture(CD3D8Driver* driver, Image* image) {
    return RefHandle<CD3D8Texture>::adopt(static_cast<CD3D8Texture*>(driver->createDeviceTexture(image)));
}

TEST_F(D3D8Test, AnswersAsTheOlderDriver) {
    ASSERT_TRUE(create(record(32)));
    EXPECT_TRUE(log_.hasLine("INF: Using renderer: Direct3D 8.1"));
    EXPECT_EQ(driver_->getName(), stringw("Direct3D 8.1"));
    EXPECT_EQ(driver_->getDriverType(), VideoDriverType::Direct3D8);
    // The driver reports R5G6B5 although its back buffer, checked below, is X8R8G8B8.
    EXPECT_EQ(driver_->getColorFormat(), ColorFormat::R5G6B5);
    EXPECT_EQ(driver_->getVendorText(), stringc("Not available on this driver."));
    EXPECT_TRUE(driver_->isFeatureAvailable(DriverFeature::RenderToTexture));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::Direct3D9ShadingLanguage));
    EXPECT_EQ(driver_->getPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);

    log_.clear();
    // Both HLSL paths must fail by return value and log why: -1 in place of a material type, false
    // for a named constant.
    EXPECT_EQ(driver_->addHighLevelShaderMaterial(nullptr, nullptr, 0, "float4 main() : COLOR { return 0; }", "main",
                                                  4, nullptr, 0, 0),
              -1);
    EXPECT_TRUE(log_.contains("High level shader materials not available"));
    const f32 values[4] = {0, 0, 0, 0};
    EXPECT_FALSE(driver_->setPixelShaderConstant("tint", values, 4));
    EXPECT_TRUE(log_.hasLine("INF: Cannot set constant, no HLSL supported in D3D8"));

    // Every selection of a vertex type reaches the device, the same one too.
    const u32 before = platform::d3d::callCount(D3DCall::SetVertexFormat);
    driver_->setMaterial(flatMaterial());
    (void)driver_->apply2DRenderStates();
    // The count was taken before the 2D states were applied, so it must grow by exactly two: one
    // for each draw, although both use the same vertex type.
    driver_->drawRectangle(color(0xFFFFFFFFu), IntRect{0, 0, 4, 4}, nullptr);
    driver_->drawRectangle(color(0xFFFFFFFFu), IntRect{0, 0, 4, 4}, nullptr);
    EXPECT_EQ(platform::d3d::callCount(D3DCall::SetVertexFormat), before + 2);
}

TEST_F(D3D8Test, AntiAliasingIsAskedOnlyAboveOneSample) {
    struct Case {
        u8 asked;
        u32 supported;
        D3DMULTISAMPLE_TYPE type;
        bool warned;
    };
    // One sample is no request at all, so lack of support brings no warning. Four with none
    // supported turns anti-aliasing off with a warning. Twenty falls to the four the adapter has,
    // without one.
    const Case cases[] = {
        {1, 0, D3DMULTISAMPLE_NONE, false},
        {4, 0, D3DMULTISAMPLE_NONE, true},
        {20, 4, static_cast<D3DMULTISAMPLE_TYPE>(4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        platform::d3d::SoftAdapter adapter;
        adapter.maxMultiSamples = c.supported;
        // The adapter has to be in place before create, which settles the sample count; the log is
        // cleared so that one case's warning can't count for the next.
        platform::d3d::setAdapter(adapter);
        log_.clear();
        DeviceCreationRecord r = record();
        r.antiAlias = c.asked;
        ASSERT_TRUE(create(r));
        EXPECT_EQ(driver_->getPresentParameters().MultiSampleType, c.type);
        EXPECT_EQ(log_.contains("Anti aliasing disabled"), c.warned);
    }
}

// The lost device and its reset are tested for both versions in
// d3d9/d3d_driver_test.cpp; the older driver's texts are its own.
TEST_F(D3D8Test, PresentAndResetFailuresUseTheOlderTexts) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(driver_->beginScene());
    // Presenting is part of endScene, so a lost device shows there, and beginScene has to work
    // again once the device is back.
    platform::d3d::loseDevices();
    EXPECT_FALSE(driver_->endScene());
    EXPECT_TRUE(log_.hasLine("WRN: DIRECT3D8 device lost."));
    platform::d3d::restoreDevices();
    ASSERT_TRUE(driver_->beginScene());
    EXPECT_TRUE(driver_->endScene());

    // A failure other than a lost device brings a different text.
    platform::d3d::failNextCall(D3DCall::Present, E_FAIL);
    ASSERT_TRUE(driver_->beginScene());
    EXPECT_FALSE(driver_->endScene());
    EXPECT_TRUE(log_.hasLine("WRN: DIRECT3D8 present failed."));

    // A resize keeps the full-screen back buffer at the creation size.
    log_.clear();
    driver_->handleResize(Dimension2D{32, 16});
    EXPECT_TRUE(log_.hasLine("INF: Resetting D3D8 device."));
    EXPECT_EQ(driver_->getPresentParameters().BackBufferWidth, static_cast<u32>(kWidth));
    // The same size again still leads to a Reset, which uses up the failure armed here.
    platform::d3d::failNextCall(D3DCall::Reset, E_FAIL);
    driver_->handleResize(Dimension2D{32, 16});
    EXPECT_TRUE(log_.hasLine("WRN: Resetting failed."));
}

// Opens a scene cleared to kClear before each test and ends it afterwards, so test bodies can draw
// at once and read the back buffer within the scene.
class D3D8DrawTest : public D3D8Test {
protected:
    void SetUp() override {
        D3D8Test::SetUp();
        ASSERT_TRUE(create());
        // Textures made later get just their top level, so drawing samples the image's own texels.
        driver_->setTextureFlag(kTextureMipMaps, false);
        ASSERT_TRUE(driver_->beginScene(true, true, color(0xFF000000u | kClear)));
        driver_->setMaterial(flatMaterial());
    }

    void TearDown() override {
        // TearDown also runs when SetUp failed in create, and there may be no driver then.
        if (driver_) (void)driver_->endScene();
        D3D8Test::TearDown();
    }

    void clear() { (void)driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0); }

    void expectOnly(const std::vector<u32>& pixels, const IntRect& r, u32 rgb) {
        for (s32 y = 0; y < kHeight; ++y) {
            for (s32 x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                ASSERT_EQ(rgbAt(pixels, x, y), inside ? rgb : kClear) << "at " << x << ", " << y;
            }
        }
    }
};

TEST_F(D3D8DrawTest, ScissorIsKeptByFourClipPlanes) {
    driver_->setScissorRect(IntRect{10, 20, 110, 220});
    driver_->enableScissor(true);
    // A plane {a, b, c, d} keeps points where a*x + b*y + c*z + d is not negative. In order these
    // are top, y - 20; right, 110 - x; bottom, 220 - y; left, x - 10.
    const std::array<std::array<f32, 4>, 4> expected = {{{0, 1, 0, -20}, {-1, 0, 0, 110}, {0, -1, 0, 220},
                                                         {1, 0, 0, -10}}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        f32 plane[4];
        ASSERT_TRUE(SUCCEEDED(driver_->getDevice()->GetClipPlane(i, plane)));
        for (u32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(plane[k], expected[i][k]);
    }
    DWORD enabled = 0;
    (void)driver_->getDevice()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0xFu);

    // A new rectangle reaches the planes at the next enabling only.
    driver_->setScissorRect(IntRect{12, 10, 30, 20});
    f32 plane[4];
    (void)driver_->getDevice()->GetClipPlane(0, plane);
    // Still the old top edge of 20, not the new 10.
    EXPECT_FLOAT_EQ(plane[3], -20.0f);
    driver_->enableScissor(true);
    driver_->drawRectangle(color(0xFFFFFF00u), IntRect{0, 0, kWidth, kHeight}, nullptr);
    expectOnly(backBuffer(), IntRect{12, 10, 30, 20}, 0xFFFF00u);

    driver_->enableScissor(false);
    (void)driver_->getDevice()->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
    // Without this the yellow left from the clipped draw would pass for pixels of the next one.
    clear();
    driver_->drawRectangle(color(0xFFFFFF00u), IntRect{0, 0, kWidth, kHeight}, nullptr);
    expectOnly(backBuffer(), IntRect{0, 0, kWidth, kHeight}, 0xFFFF00u);
}

// Images at a point and their clipping are tested for both versions in
// d3d9/d3d_driver_test.cpp; the older device has no scissor test, so the
// destination-rectangle form cuts the quad by its clip rectangle.
TEST_F(D3D8DrawTest, ClippedImagesAreCutByTheirClipRectangle) {
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        driver_->createDeviceTexture(codedImage(ColorFormat::A8R8G8B8, 64, 64).get()));
    const IntRect clip{8, 4, 24, 12};
    // The clip cuts the 32 x 32 quad to 16 x 8 pixels; the picture must keep its scale, not shrink
    // into the clip.
    driver_->drawImage(texture.get(), IntRect{0, 0, 32, 32}, IntRect{0, 0, 32, 32}, &clip, nullptr, false);
    const std::vector<u32> pixels = backBuffer();
    for (s32 y = 0; y < kHeight; ++y) {
        for (s32 x = 0; x < kWidth; ++x) {
            const bool inside = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
            ASSERT_EQ(rgbAt(pixels, x, y) != kClear, inside) << x << "," << y;
        }
    }
    // Close to the texel it covers (the unclipped mapping is unscaled).
    const u32 sample = rgbAt(pixels, 10, 6);
    EXPECT_NEAR(static_cast<int>((sample >> 16) & 0xFF), 40, 8);
    EXPECT_NEAR(static_cast<int>((sample >> 8) & 0xFF), 24, 8);
}

TEST_F(D3D8DrawTest, RenderTargetTakesTheBackBufferFormat) {
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{32, 32}, ColorFormat::R5G6B5));
    ASSERT_TRUE(target);
    // The requested R5G6B5 is overruled, so a row takes 32 * 4 = 128 bytes, not 64.
    EXPECT_EQ(target->getColorFormat(), ColorFormat::A8R8G8B8);
    EXPECT_EQ(target->getPitch(), 32u * 4);
    ASSERT_TRUE(driver_->setRenderTarget(target.get(), true, true, color(0xFF202020u)));
    // Returns to the back buffer without clearing, so the texture is no longer the render target
    // when it is locked for reading.
    ASSERT_TRUE(driver_->setRenderTarget(nullptr, false, false, color(0u)));
    const u8* pixels = static_cast<const u8*>(target->lock(true));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixel::load32(pixels) & 0xFFFFFFu, 0x202020u);
    target->unlock();
}

TEST_F(D3D8Test, MipMapsFilterOnlyTheirFormats) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(driver_->getTextureFlag(kTextureMipMaps));

    // R5G6B5 levels are not filtered, so none is made below the top and
    // the texture has no mip-maps.
    log_.clear();
    RefHandle<CD3D8Texture> plain = makeTexture(driver_.get(), codedImage(ColorFormat::R5G6B5, 64, 64).get());
    EXPECT_FALSE(log_.hasLine("WRN: Unsupported mipmap format, cannot copy."));
    EXPECT_FALSE(plain->hasMipMaps());
    EXPECT_EQ(plain->getD3DTexture()->GetLevelCount(), 1u);
    EXPECT_EQ(plain->getColorFormat(), ColorFormat::R5G6B5);

    // A 256 x 4 texture fills 128 x 2 and 64 x 1, then stops: those are
    // the levels it is made with.
    RefHandle<Image> wide = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{256, 4});
    // One colour throughout, so averaging yields that same colour at each level whatever the
    // filter weights.
    wide->fill(color(0xFF808080u));
    RefHandle<CD3D8Texture> texture = makeTexture(driver_.get(), wide.get());
    IDirect3DTexture8* d3d = texture->getD3DTexture();
    ASSERT_NE(d3d, nullptr);
    auto firstTexel = [&](u32 level) {
        D3DLOCKED_RECT locked;
        // A failed lock yields a value that differs from the expected grey, so the comparison
        // fails and no pointer is read.
        if (FAILED(d3d->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADu;
        const u32 value = pixel::load32(static_cast<const u8*>(locked.pBits));
        (void)d3d->UnlockRect(level);
        return value;
    };
    // Halving stops once a side has reached one: 256 x 4, 128 x 2, 64 x 1. A full chain down to 1
    // x 1 would have nine levels.
    EXPECT_EQ(d3d->GetLevelCount(), 3u);
    EXPECT_TRUE(texture->hasMipMaps());
    EXPECT_EQ(firstTexel(1), 0xFF808080u);
    EXPECT_EQ(firstTexel(2), 0xFF808080u);

    // A device that takes R8G8B8 keeps 24-bit images in it.
    RefHandle<CD3D8Texture> rgb = makeTexture(driver_.get(), codedImage(ColorFormat::R8G8B8, 4, 4).get());
    EXPECT_EQ(rgb->getColorFormat(), ColorFormat::R8G8B8);
}

TEST_F(D3D8Test, AssemblyShaderMaterialsNeedNoModule) {
    ASSERT_TRUE(create());
    // Taken away before the shaders are added, so both must assemble without D3DX.
    platform::setD3DXModulePresent(false);
    const s32 type = driver_->addShaderMaterial("vs.1.1\nmov oPos, v0\n", "ps.1.1\nmov r0, v0\n", nullptr, 0, 0);
    EXPECT_GE(type, 0);
    EXPECT_NE(driver_->getMaterialRenderer(type), nullptr);
    log_.clear();
    // An unknown instruction fails the whole material with -1; the pixel shader text is null, so
    // the error can only come from the vertex shader.
    EXPECT_EQ(driver_->addShaderMaterial("vs.1.1\nbogus r0, v0\n", nullptr, nullptr, 0, 0), -1);
    EXPECT_TRUE(log_.contains("WRN: Vertex shader compilation failed: "));
}

}  // namespace
}  // namespace kyr::test
