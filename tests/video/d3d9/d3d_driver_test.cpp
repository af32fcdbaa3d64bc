// What the Direct3D driver does alike in both versions, each test run
// against the version 9 and the version 8 driver on the software device:
// creation failures, the lost device and its reset, quads, rectangles,
// images at a point with their clipping, three-byte images, the viewport,
// vertices with normals, screenshots, render targets and their resets, the
// two-layer materials and the factory entry. What a version does its own
// way is tested in its own files.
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

// An opaque image whose column x has red x * 4 and row y green y * 4, so
// that every read-back pixel says which texel it came from.
RefHandle<Image> codedImage(u32 width, u32 height) {
    auto image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) image->setPixel(x, y, color(255, x * 4, y * 4, 0x80));
    return image;
}

template <class Version>
class D3DBothVersionsTest : public D3DDriverTest<Version> {
protected:
    // Starts a frame on a new driver, cleared to kClear, mip-maps off; the
    // frame ends with the test.
    void startFrame() {
        ASSERT_TRUE(this->create());
        this->driver_->setTextureFlag(kTextureMipMaps, false);
        ASSERT_TRUE(this->driver_->beginScene(true, true, color(0xFF000000u | kClear)));
        framed_ = true;
    }

    void TearDown() override {
        if (framed_ && this->driver_) (void)this->driver_->endScene();
        D3DDriverTest<Version>::TearDown();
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

    bool framed_ = false;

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

using Versions = ::testing::Types<D3D9Version, D3D8Version>;
TYPED_TEST_SUITE(D3DBothVersionsTest, Versions, D3DVersionNames);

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
    ASSERT_TRUE(driver->beginScene());
}

TYPED_TEST(D3DBothVersionsTest, QuadsCoverExactlyTheirPixels) {
    this->startFrame();
    const IntRect cases[] = {{10, 5, 20, 9}, {0, 0, 1, 1}, {60, 40, 64, 48}, {-5, -5, 3, 2}};
    for (const IntRect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1);
        (void)this->driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        this->drawBatchQuad(r, color(0xFFFF8000u));
        const IntRect visible = intersect(r, IntRect{0, 0, this->kWidth, this->kHeight});
        this->expectOnly(this->backBuffer(), visible, 0xFF8000u);

        (void)this->driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        this->driver_->drawRectangle(color(0xFF00FF00u), r, nullptr);
        this->expectOnly(this->backBuffer(), visible, 0x00FF00u);
    }
}

TYPED_TEST(D3DBothVersionsTest, RectangleCornersKeepTheirColours) {
    this->startFrame();
    this->driver_->setMaterial(this->flatMaterial());
    this->driver_->drawRectangle(IntRect{0, 0, 32, 32}, color(0xFFFF0000u), color(0xFF00FF00u), color(0xFF0000FFu),
                           color(0xFFFFFFFFu), nullptr);
    const std::vector<u32> pixels = this->backBuffer();
    // The corner pixels sit half a pixel inside: nearly the corner colours.
    auto near = [](u32 a, u32 b) {
        for (u32 shift = 0; shift < 24; shift += 8) {
            const s32 d = static_cast<s32>((a >> shift) & 0xFF) - static_cast<s32>((b >> shift) & 0xFF);
            if (d > 12 || d < -12) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(this->rgbAt(pixels, 0, 0), 0xFF0000u));
    EXPECT_TRUE(near(this->rgbAt(pixels, 31, 0), 0x00FF00u));
    EXPECT_TRUE(near(this->rgbAt(pixels, 0, 31), 0x0000FFu));
    EXPECT_TRUE(near(this->rgbAt(pixels, 31, 31), 0xFFFFFFu));
}

// The image operations leave identity transforms behind; the batch's next
// quad must still land on its pixels.
TYPED_TEST(D3DBothVersionsTest, QuadsAfterAnImageStillUseThePixelProjection) {
    this->startFrame();
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        this->driver_->createDeviceTexture(codedImage(8, 8).get()));
    this->drawBatchQuad(IntRect{40, 30, 44, 34}, color(0xFF0000FFu));
    this->driver_->drawImage(texture.get(), IntPoint{0, 0}, IntRect{0, 0, 8, 8}, nullptr, color(0xFFFFFFFFu), false);
    this->drawBatchQuad(IntRect{20, 20, 30, 25}, color(0xFFFF0000u));
    const std::vector<u32> pixels = this->backBuffer();
    EXPECT_EQ(this->runOf(pixels, 22, 0xFF0000u), (std::pair<s32, s32>{20, 29}));
    EXPECT_EQ(this->rgbAt(pixels, 20, 19), kClear);
    EXPECT_EQ(this->rgbAt(pixels, 20, 25), kClear);
    EXPECT_EQ(this->rgbAt(pixels, 41, 31), 0x0000FFu);
}

TYPED_TEST(D3DBothVersionsTest, ViewportIsClippedToTheScreen) {
    this->startFrame();
    struct Case {
        IntRect asked;
        IntRect stored;
        bool warned;
    };
    const Case cases[] = {
        {{-10, -10, 5000, 5000}, {0, 0, this->kWidth, this->kHeight}, false},
        {{900, 0, 1000, 10}, {this->kWidth, 0, this->kWidth, 10}, true},
        {{10, 20, 30, 10}, {10, 10, 30, 10}, true},
        {{4, 4, 20, 20}, {4, 4, 20, 20}, false},
    };
    for (const Case& c : cases) {
        this->log_.clear();
        this->driver_->setViewport(c.asked);
        EXPECT_EQ(this->driver_->getViewport(), c.stored);
        EXPECT_EQ(this->log_.hasLine("WRN: Failed setting the viewport."), c.warned);
    }
    D3DVIEWPORT viewport;
    (void)this->driver_->getDevice()->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, 4u);
    EXPECT_EQ(viewport.Width, 16u);
}

// The engine's vertices with a normal put the colour before it; the device
// reads the normal first, so they reach it reordered.
TYPED_TEST(D3DBothVersionsTest, VerticesWithNormalsAndPointsDrawTheirColours) {
    this->startFrame();
    this->driver_->setMaterial(this->flatMaterial());
    (void)this->driver_->apply2DRenderStates();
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
    this->driver_->drawPrimitives(quad, 4, indices, 2, VertexType::Normal, IndexType::Bits16, PrimitiveType::Triangles);

    // Points drawn without an index list.
    const DriverVertex points[2] = {{vector3d(20, 20, 0), color(0xFFFF0000u), vector2d(0, 0)},
                                    {vector3d(30, 25, 0), color(0xFFFF0000u), vector2d(0, 0)}};
    this->driver_->drawPrimitives(points, 2, nullptr, 2, VertexType::Standard, IndexType::Bits16, PrimitiveType::Points);

    const std::vector<u32> pixels = this->backBuffer();
    EXPECT_EQ(this->runOf(pixels, 3, 0x00FF00u), (std::pair<s32, s32>{2, 9}));
    EXPECT_EQ(this->rgbAt(pixels, 20, 20), 0xFF0000u);
    EXPECT_EQ(this->rgbAt(pixels, 30, 25), 0xFF0000u);
}

TYPED_TEST(D3DBothVersionsTest, ScreenshotCopiesThePresentedFrame) {
    this->startFrame();
    this->driver_->setMaterial(this->flatMaterial());
    this->driver_->drawRectangle(color(0xFFFF0000u), IntRect{0, 0, 8, 8}, nullptr);
    ASSERT_TRUE(this->driver_->endScene());
    RefHandle<Image> shot = RefHandle<Image>::adopt(this->driver_->takeScreenshot());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->getColorFormat(), ColorFormat::A8R8G8B8);
    ASSERT_EQ(shot->getDimension(), (Dimension2D{this->kWidth, this->kHeight}));
    EXPECT_EQ(shot->getPixel(3, 3).value, 0xFFFF0000u);
    EXPECT_EQ(shot->getPixel(20, 20).value, 0xFF000000u | kClear);
    ASSERT_TRUE(this->driver_->beginScene());
}

TYPED_TEST(D3DBothVersionsTest, MaterialsWithoutARendererSetNoStates) {
    this->startFrame();
    Material m = this->flatMaterial(2);
    m.wireframe = true;
    const u32 before = platform::d3d::callCount(D3DCall::SetRenderState);
    this->driver_->setMaterial(m);
    (void)this->driver_->apply2DRenderStates();
    (void)this->driver_->apply2DRenderStates();
    DWORD fill = 0;
    (void)this->driver_->getDevice()->GetRenderState(D3DRS_FILLMODE, &fill);
    EXPECT_NE(fill, static_cast<DWORD>(D3DFILL_WIREFRAME));
    // Only the mode change itself (stencil off) reached the device.
    EXPECT_LE(platform::d3d::callCount(D3DCall::SetRenderState), before + 1);
}

TYPED_TEST(D3DBothVersionsTest, ImagesAreClippedToTheTargetAndTheClipRectangle) {
    this->startFrame();
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(
        this->driver_->createDeviceTexture(codedImage(64, 64).get()));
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
        (void)this->driver_->getDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        this->driver_->drawImage(texture.get(), c.at, c.source, c.clipped ? &c.clip : nullptr, color(0xFFFFFFFFu),
                           false);
        const std::vector<u32> pixels = this->backBuffer();
        for (s32 y = 0; y < this->kHeight; ++y) {
            for (s32 x = 0; x < this->kWidth; ++x) {
                const bool inside = x >= c.drawn.x0 && x < c.drawn.x1 && y >= c.drawn.y0 && y < c.drawn.y1;
                const u32 expected =
                    inside ? (static_cast<u32>((c.texel.x + x - c.drawn.x0) * 4) << 16) |
                                 (static_cast<u32>((c.texel.y + y - c.drawn.y0) * 4) << 8) | 0x80u
                           : kClear;
                ASSERT_EQ(this->rgbAt(pixels, x, y), expected) << "at " << x << ", " << y;
            }
        }
    }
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
