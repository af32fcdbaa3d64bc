// What the Direct3D driver does alike in both versions, each test run
// against the version 9 and the version 8 driver on the software device:
// creation failures, the lost device and its reset, three-byte images,
// render targets through resets, the two-layer materials and the factory
// entry. What a version does its own way is tested in its own files.
#include "engine/device/device_win32.h"
#include "engine/video/image/image.h"
#include "tests/video/d3d8/d3d8_fixture.h"
#include "tests/video/d3d9/d3d9_fixture.h"
#include "tests/video/two_layer_cases.h"

#include <string>
#include <type_traits>

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

constexpr u32 kClear = 0x000040u;

template <class Version>
class D3DBothVersionsTest : public D3DDriverTest<Version> {
protected:
    // Starts a frame on a new driver, cleared to kClear, mip-maps off.
    void startFrame() {
        ASSERT_TRUE(this->create());
        this->driver_->setTextureFlag(kTextureMipMaps, false);
        ASSERT_TRUE(this->driver_->beginScene(true, true, color(0xFF000000u | kClear)));
    }

    void clear() {
        (void)this->driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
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
        this->driver_->setMaterial(this->flatMaterial());
        (void)this->driver_->apply2DRenderStates();
        this->driver_->drawPrimitives(v, 4, indices, 2, VertexType::Standard, IndexType::Bits16,
                                      PrimitiveType::Triangles);
    }

    // Pixels inside r have rgb, the others the clear colour.
    void expectOnly(const std::vector<u32>& pixels, const IntRect& r, u32 rgb) {
        for (s32 y = 0; y < this->kHeight; ++y) {
            for (s32 x = 0; x < this->kWidth; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                ASSERT_EQ(this->rgbAt(pixels, x, y), inside ? rgb : kClear) << "at " << x << ", " << y;
            }
        }
    }
};

class VersionNames {
public:
    template <class Version>
    static std::string GetName(int) {
        return std::is_same_v<Version, D3D9Version> ? "Direct3D9" : "Direct3D8";
    }
};

using Versions = ::testing::Types<D3D9Version, D3D8Version>;
TYPED_TEST_SUITE(D3DBothVersionsTest, Versions, VersionNames);

TYPED_TEST(D3DBothVersionsTest, CreationFailuresEndWithTheirMessageAndNoDriver) {
    struct Case {
        const char* name;
        void (*arrange)();
        const char* line;
    };
    const Case cases[] = {
        {"modules absent", [] { platform::setDirect3DModulesPresent(false); }, TypeParam::kModuleMissingLine},
        {"no interface", [] { platform::d3d::failNextCall(D3DCall::Direct3DCreate, E_FAIL); },
         "ERR: Error initializing D3D."},
        {"no display mode", [] { platform::d3d::failNextCall(D3DCall::GetAdapterDisplayMode, E_FAIL); },
         TypeParam::kNoDisplayModeLine},
        {"no device", [] { platform::d3d::failNextCall(D3DCall::CreateDevice, E_FAIL, 3); },
         TypeParam::kNoDeviceLine},
        {"no depth format",
         [] {
             platform::d3d::SoftAdapter adapter;
             adapter.depthFormats = {};
             platform::d3d::setAdapter(adapter);
         },
         "WRN: Device does not support required depth buffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        this->log_.clear();
        c.arrange();
        EXPECT_FALSE(this->create());
        EXPECT_TRUE(this->log_.hasLine(c.line)) << c.line;
    }
}

TYPED_TEST(D3DBothVersionsTest, LostDeviceDrawsNoFrameUntilItCanBeReset) {
    ASSERT_TRUE(this->create());
    auto& driver = this->driver_;
    ASSERT_TRUE(driver->beginScene());
    ASSERT_TRUE(driver->endScene());

    platform::d3d::loseDevices();
    ASSERT_TRUE(driver->beginScene());
    EXPECT_FALSE(driver->endScene());
    EXPECT_TRUE(driver->isDeviceLost());

    // Still lost: asked twice (before and after the wait), no frame.
    const u32 asked = platform::d3d::callCount(D3DCall::TestCooperativeLevel);
    EXPECT_FALSE(driver->beginScene());
    EXPECT_EQ(platform::d3d::callCount(D3DCall::TestCooperativeLevel), asked + 2);

    // Once the device can be reset, the next frame resets it and draws.
    platform::d3d::restoreDevices();
    this->log_.clear();
    ASSERT_TRUE(driver->beginScene(true, true, color(0xFF00FF00u)));
    EXPECT_TRUE(this->log_.hasLine(TypeParam::kResettingLine));
    EXPECT_FALSE(driver->isDeviceLost());
    if constexpr (std::is_same_v<TypeParam, D3D9Version>) {
        EXPECT_TRUE(driver->wasDeviceReset());
    }
    // The render states are put back: the frame draws.
    driver->setMaterial(this->flatMaterial());
    driver->drawRectangle(color(0xFFFF0000u), IntRect{4, 4, 8, 8}, nullptr);
    const std::vector<u32> pixels = this->backBuffer();
    EXPECT_EQ(this->rgbAt(pixels, 5, 5), 0xFF0000u);
    EXPECT_EQ(this->rgbAt(pixels, 20, 20), 0x00FF00u);
    EXPECT_TRUE(driver->endScene());
}

TYPED_TEST(D3DBothVersionsTest, ThreeByteImagesDrawTheirOwnColours) {
    // An R8G8B8 image's bytes are R, G, B; the device's three-byte texture
    // holds B, G, R, so a driver copying the bytes straight across swaps
    // red and blue on the screen. A lock that writes through engine code
    // must land the same way.
    this->startFrame();
    auto& driver = this->driver_;
    struct Case {
        const char* name;
        u32 rgb;
    };
    const Case cases[] = {{"red", 0xFF0000u}, {"green", 0x00FF00u}, {"blue", 0x0000FFu}, {"orange", 0xFF8010u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::R8G8B8, Dimension2D{8, 8});
        image->fill(color(0xFF000000u | c.rgb));
        RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver->createDeviceTexture(image.get()));
        ASSERT_TRUE(texture);
        ASSERT_EQ(texture->getColorFormat(), ColorFormat::R8G8B8);
        this->clear();
        driver->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 8, 8}, nullptr, color(0xFFFFFFFFu), false);
        this->expectOnly(this->backBuffer(), IntRect{0, 0, 8, 8}, c.rgb);

        // Texel (1, 0) rewritten through a lock in the engine's byte order.
        auto* pixels = static_cast<u8*>(texture->lock(false));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[0], (c.rgb >> 16) & 0xFF);
        EXPECT_EQ(pixels[2], c.rgb & 0xFF);
        pixels[3] = 0x20;
        pixels[4] = 0x40;
        pixels[5] = 0xC0;
        texture->unlock();
        this->clear();
        driver->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 8, 8}, nullptr, color(0xFFFFFFFFu), false);
        const std::vector<u32> drawn = this->backBuffer();
        EXPECT_EQ(this->rgbAt(drawn, 0, 0), c.rgb);
        EXPECT_EQ(this->rgbAt(drawn, 1, 0), 0x2040C0u);
        EXPECT_EQ(this->rgbAt(drawn, 0, 1), c.rgb);
    }
    (void)driver->endScene();
}

TYPED_TEST(D3DBothVersionsTest, RenderTargetTextureReceivesTheDrawingAndReadsBack) {
    this->startFrame();
    auto& driver = this->driver_;
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver->createRenderTargetTexture(Dimension2D{32, 32}, ColorFormat::A8R8G8B8));
    ASSERT_TRUE(target);
    ASSERT_TRUE(target->isRenderTarget());
    EXPECT_EQ(target->getColorFormat(), ColorFormat::A8R8G8B8);
    EXPECT_EQ(target->getPitch(), 32u * 4);
    ASSERT_TRUE(driver->setRenderTarget(target.get(), true, true, color(0xFF202020u)));
    EXPECT_EQ(driver->getRenderTargetSize(), (Dimension2D{32, 32}));
    // The pixel projection follows the target's size.
    this->drawBatchQuad(IntRect{4, 8, 12, 10}, color(0xFFFF0000u));
    ASSERT_TRUE(driver->setRenderTarget(nullptr, false, false, color(0u)));
    EXPECT_EQ(driver->getRenderTargetSize(), (Dimension2D{this->kWidth, this->kHeight}));

    const u32 surfaces = platform::d3d::callCount(D3DCall::CreateSurface);
    const u32 copies = platform::d3d::callCount(D3DCall::CopySurface);
    for (int round = 0; round < 2; ++round) {
        const u8* pixels = static_cast<const u8*>(target->lock(true));
        ASSERT_NE(pixels, nullptr);
        // The locked rows lie further apart than a row needs; the pitch
        // reported is theirs.
        EXPECT_GT(target->getPitch(), 32u * 4);
        auto at = [&](u32 x, u32 y) { return pixel::load32(pixels + y * target->getPitch() + x * 4) & 0xFFFFFFu; };
        EXPECT_EQ(at(4, 8), 0xFF0000u);
        EXPECT_EQ(at(11, 9), 0xFF0000u);
        EXPECT_EQ(at(12, 9), 0x202020u);
        EXPECT_EQ(at(4, 10), 0x202020u);
        target->unlock();
    }
    // The read-back surface is made once; the target is copied each time.
    EXPECT_EQ(platform::d3d::callCount(D3DCall::CreateSurface), surfaces + 1);
    EXPECT_EQ(platform::d3d::callCount(D3DCall::CopySurface), copies + 2);
    // The back buffer was not drawn to.
    EXPECT_EQ(this->rgbAt(this->backBuffer(), 5, 9), kClear);

    // A target larger than the screen is refused.
    RefHandle<IDriverTexture> big = RefHandle<IDriverTexture>::adopt(
        driver->createRenderTargetTexture(Dimension2D{128, 128}, ColorFormat::A8R8G8B8));
    this->log_.clear();
    EXPECT_FALSE(driver->setRenderTarget(big.get(), false, false, color(0u)));
    EXPECT_TRUE(this->log_.hasLine("ERR: Error: Tried to set a render target texture which is bigger than the screen."));
    (void)driver->endScene();
}

// The device refuses a reset while a render target texture lives; the
// driver lets its render targets go around the reset and makes them again,
// their contents lost, whether a resize or a lost device asks for it.
TYPED_TEST(D3DBothVersionsTest, RenderTargetsLiveThroughResetsWithTheirContentsLost) {
    this->startFrame();
    auto& driver = this->driver_;
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver->createRenderTargetTexture(Dimension2D{32, 32}, ColorFormat::A8R8G8B8));
    auto* texture = static_cast<typename TypeParam::Texture*>(target.get());
    auto readBack = [&](u32 x, u32 y) {
        const u8* pixels = static_cast<const u8*>(target->lock(true));
        const u32 value = pixels ? pixel::load32(pixels + y * target->getPitch() + x * 4) & 0xFFFFFFu : 0xDEADu;
        target->unlock();
        return value;
    };
    const auto resets = {"resize", "lost device"};
    for (const char* how : resets) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(driver->setRenderTarget(target.get(), true, true, color(0xFF202020u)));
        EXPECT_FALSE(texture->isContentLost());
        this->drawBatchQuad(IntRect{2, 2, 6, 6}, color(0xFFFF0000u));
        this->log_.clear();
        if (std::string(how) == "resize") {
            (void)driver->endScene();
            driver->handleResize(Dimension2D{this->kWidth, this->kHeight});
            ASSERT_TRUE(driver->beginScene(true, true, color(0xFF000000u | kClear)));
        } else {
            platform::d3d::loseDevices();
            EXPECT_FALSE(driver->endScene());
            platform::d3d::restoreDevices();
            ASSERT_TRUE(driver->beginScene(true, true, color(0xFF000000u | kClear)));
        }
        EXPECT_TRUE(this->log_.hasLine(TypeParam::kResettingLine));
        EXPECT_FALSE(this->log_.contains("Resetting failed"));
        // The frame buffer is drawn to again; the target is there, empty.
        EXPECT_EQ(driver->getRenderTargetSize(), (Dimension2D{this->kWidth, this->kHeight}));
        EXPECT_TRUE(texture->isContentLost());
        EXPECT_NE(texture->getD3DTexture(), nullptr);
        EXPECT_EQ(readBack(3, 3), 0u);
        // And it draws.
        ASSERT_TRUE(driver->setRenderTarget(target.get(), true, true, color(0xFF00FF00u)));
        EXPECT_FALSE(texture->isContentLost());
        this->drawBatchQuad(IntRect{2, 2, 6, 6}, color(0xFF0000FFu));
        ASSERT_TRUE(driver->setRenderTarget(nullptr, false, false, color(0u)));
        EXPECT_EQ(readBack(3, 3), 0x0000FFu);
        EXPECT_EQ(readBack(10, 10), 0x00FF00u);
    }
    // Without the driver's release the device would have refused.
    auto* device = driver->getDevice();
    typename TypeParam::Api::Present pp = driver->getPresentParameters();
    (void)driver->endScene();
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
}

TYPED_TEST(D3DBothVersionsTest, TwoLayerMaterialsMultiplyAddOrDoubleTheSecondLayer) {
    ASSERT_TRUE(this->create());
    auto& driver = this->driver_;
    driver->setTextureFlag(kTextureMipMaps, false);
    ASSERT_TRUE(driver->beginScene(true, true, color(0xFF000000u)));
    checkTwoLayerMaterials(
        driver.get(), [&] { (void)driver->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0); },
        [this](s32 x, s32 y) { return this->rgbAt(this->backBuffer(), x, y); });
    (void)driver->endScene();
}

TYPED_TEST(D3DBothVersionsTest, RegistersAsTheWindowedDevicesFactoryOfItsType) {
    const Win32DriverFactories saved = win32DriverFactories();
    TypeParam::registerFactory();
    auto& factory = win32DriverFactories().video[static_cast<s32>(TypeParam::Api::kDriverType)];
    ASSERT_TRUE(static_cast<bool>(factory));
    IGraphicsDriver* made = factory(this->record(), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDriverType(), TypeParam::Api::kDriverType);
    made->drop();
    platform::setDirect3DModulesPresent(false);
    EXPECT_EQ(factory(this->record(), nullptr), nullptr);
    win32DriverFactories() = saved;
}

}  // namespace
}  // namespace kyr::test
