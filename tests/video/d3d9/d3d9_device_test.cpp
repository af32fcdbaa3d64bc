// The Direct3D 9 driver's device side on the software device: adapter
// facts, fallbacks, frames, and its failure texts for present and reset.
// What both versions do alike (creation failures, the lost device, the
// factory entry) is tested in d3d_driver_test.cpp.
#include "engine/device/device_win32.h"
#include "engine/platform/module_services.h"
#include "tests/video/d3d9/d3d9_fixture.h"

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

// Each test shapes the software adapter or its capabilities, or arms a call to fail, and then
// compares the driver's getters, present parameters and log lines with what that setup leads to.
// The order matters: adapter, capabilities and a failing CreateDevice are set before create(), a
// failing Present or Reset after it. Several tests loop over a table of cases and clear the log in
// each round, so that a line from an earlier case cannot satisfy a later one. Calling create()
// again gives the fixture a new driver.
TEST_F(D3D9Test, AllThreeDeviceKindsAreTriedBeforeGivingUp) {
    // The last argument is the number of calls that fail in a row. Two failures leave the third
    // attempt to succeed, hence three calls and no error line.
    platform::d3d::failNextCall(D3DCall::CreateDevice, E_FAIL, 2);
    ASSERT_TRUE(create());
    EXPECT_EQ(platform::d3d::callCount(D3DCall::CreateDevice), 3u);
    EXPECT_FALSE(log_.contains("Was not able to create"));

    // Starts the second half from a fresh software device and an empty log, so that nothing of the
    // successful creation is left in what follows.
    platform::d3d::resetSoftDirect3D();
    log_.clear();
    platform::d3d::failNextCall(D3DCall::CreateDevice, E_FAIL, 3);
    EXPECT_FALSE(create());
    // One failure leaves two lines that differ only in the letter case of the API's name, so
    // neither check is a copy of the other.
    EXPECT_TRUE(log_.hasLine("ERR: Was not able to create Direct3D9 device."));
    EXPECT_TRUE(log_.hasLine("ERR: Was not able to create DIRECT3D9 device."));
}

TEST_F(D3D9Test, NamesTheRendererAndTheAdapterVendor) {
    struct Case {
        u32 vendor;
        const char* name;
    };
    // A vendor outside the known ones is named by its number in decimal: 0x1234 is 4096 + 512 + 48
    // + 4 = 4660.
    const Case cases[] = {
        {0x10DE, "NVIDIA Corporation"},
        {0x1002, "ATI Technologies Inc."},
        {0x8086, "Intel Corporation"},
        {0x1234, "Unknown VendorId: 4660"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::d3d::SoftAdapter adapter;
        adapter.vendorId = c.vendor;
        adapter.description = "Soft";
        adapter.driver = "soft.dll";
        // Each version word holds two 16-bit halves, printed high half first: 6 and 14 here, 10
        // and 8169 in the low word, which gives 6.14.10.8169.
        adapter.driverVersionHigh = (6 << 16) | 14;
        adapter.driverVersionLow = (10u << 16) | 8169u;
        platform::d3d::setAdapter(adapter);
        log_.clear();
        ASSERT_TRUE(create());
        EXPECT_EQ(driver_->getVendorText(), stringc(c.name));
        EXPECT_TRUE(log_.hasLine("INF: Using renderer: Direct3D 9.0"));
        EXPECT_TRUE(log_.hasLine("INF: Soft soft.dll 6.14.10.8169"));
        EXPECT_EQ(driver_->getName(), stringw("Direct3D 9.0"));
        EXPECT_EQ(driver_->getDriverType(), VideoDriverType::Direct3D9);
    }
}

TEST_F(D3D9Test, BackBufferFormatFollowsTheRequestedDepth) {
    ASSERT_TRUE(create(record(16)));
    EXPECT_EQ(driver_->getPresentParameters().BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(driver_->getColorFormat(), ColorFormat::R5G6B5);
    ASSERT_TRUE(create(record(32)));
    // The present parameters keep the format without alpha; only what the driver reports about its
    // back buffer differs.
    EXPECT_EQ(driver_->getPresentParameters().BackBufferFormat, D3DFMT_X8R8G8B8);
    // X8R8G8B8 is taken as A8R8G8B8.
    EXPECT_EQ(driver_->getBackBufferFormat(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(driver_->getColorFormat(), ColorFormat::A8R8G8B8);
}

TEST_F(D3D9Test, AntiAliasingFallsToWhatTheDeviceSupports) {
    struct Case {
        u32 supported;
        u8 asked;
        u8 kept;
        bool warned;
    };
    // The supported count is a ceiling, not a goal: 20 asked with 4 supported comes down to 4
    // without a warning, and 2 asked with 8 supported stays 2. Only 4 asked with none supported
    // ends at 0 and warns.
    const Case cases[] = {{4, 20, 4, false}, {0, 4, 0, true}, {8, 2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.asked));
        platform::d3d::SoftAdapter adapter;
        adapter.maxMultiSamples = c.supported;
        adapter.multiSampleQualityLevels = 3;
        platform::d3d::setAdapter(adapter);
        log_.clear();
        DeviceCreationRecord r = record();
        r.antiAlias = c.asked;
        ASSERT_TRUE(create(r));
        EXPECT_EQ(driver_->getAntiAlias(), c.kept);
        // The casts work because the multisample types have the sample count as their numeric
        // value, with 0 for none.
        EXPECT_EQ(static_cast<u32>(driver_->getPresentParameters().MultiSampleType), static_cast<u32>(c.kept));
        // Quality counts from 0, so the 3 levels set above make 2 the highest. Without samples the
        // quality is left unchecked.
        if (c.kept > 0) {
            EXPECT_EQ(driver_->getPresentParameters().MultiSampleQuality, 2u);
        }
        EXPECT_EQ(log_.contains("Anti aliasing disabled because hardware/driver lacks necessary caps."), c.warned);
    }
}

TEST_F(D3D9Test, StencilBufferFallsBackToADepthBuffer) {
    struct Case {
        const char* name;
        std::vector<D3DFORMAT> formats;
        bool match;
        bool stencil;
        D3DFORMAT depth;
        const char* warning;
    };
    // The match answer decides for D24S8 but not for D24X4S4, which is accepted although match is
    // false. When D24S8 is turned down, the driver goes on to a format without stencil bits, D24X8
    // here. In the first case D32 is passed over because it has no stencil.
    const Case cases[] = {
        {"D24S8 matching", {D3DFMT_D24S8, D3DFMT_D32}, true, true, D3DFMT_D24S8, nullptr},
        {"only D24X4S4, no match check", {D3DFMT_D24X4S4, D3DFMT_D16}, false, true, D3DFMT_D24X4S4, nullptr},
        {"D24S8 not matching", {D3DFMT_D24S8, D3DFMT_D24X8}, false, false, D3DFMT_D24X8,
         "WRN: Depth-stencil format is not compatible with display format, disabling stencil buffer."},
        {"no stencil format", {D3DFMT_D16}, true, false, D3DFMT_D16,
         "WRN: Device does not support stencilbuffer, disabling stencil buffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::d3d::SoftAdapter adapter;
        adapter.depthFormats = c.formats;
        adapter.depthStencilMatch = c.match;
        platform::d3d::setAdapter(adapter);
        log_.clear();
        DeviceCreationRecord r = record();
        r.stencilBuffer = 1;
        // Losing the stencil buffer is no creation failure: the driver comes up in all four cases
        // and tells the caller through hasStencilBuffer().
        ASSERT_TRUE(create(r));
        EXPECT_EQ(driver_->hasStencilBuffer(), c.stencil);
        EXPECT_EQ(driver_->getPresentParameters().AutoDepthStencilFormat, c.depth);
        // A null warning means only that no line is looked for, not that the log has to be empty.
        if (c.warning) {
            EXPECT_TRUE(log_.hasLine(c.warning));
        }
    }
}

TEST_F(D3D9Test, FeaturesFollowTheCapabilities) {
    // TextureCaps is assigned, not or-ed, so every other bit is cleared. That includes the
    // square-only bit, which is why non-square textures are reported as available below.
    platform::d3d::setCapsHook([](D3DCAPS& caps) {
        caps.TextureCaps = D3DPTEXTURECAPS_POW2;  // no mip-maps, power-of-two sides
        caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
        caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    });
    ASSERT_TRUE(create());
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::MipMap));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures));
    EXPECT_TRUE(driver_->isFeatureAvailable(DriverFeature::NonSquareTextures));
    // A reported version covers the lower ones but not the higher: pixel version 1.4 gives
    // PixelShader14 and not PixelShader20, vertex version 2.0 does not give VertexShader30.
    EXPECT_TRUE(driver_->isFeatureAvailable(DriverFeature::PixelShader14));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::PixelShader20));
    EXPECT_TRUE(driver_->isFeatureAvailable(DriverFeature::Direct3D9ShadingLanguage));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::VertexShader30));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::MipMapAutoUpdate));
    // Mip-maps cannot be switched on without the device's support.
    driver_->setTextureFlag(kTextureMipMaps, false);
    driver_->setTextureFlag(kTextureMipMaps, true);
    EXPECT_FALSE(driver_->getTextureFlag(kTextureMipMaps));
    // A feature the device does support can still be switched off, so availability needs both the
    // capability and the driver's own switch.
    driver_->setFeatureEnabled(DriverFeature::NonSquareTextures, false);
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::NonSquareTextures));
}

TEST_F(D3D9Test, FramePresentsTheBackBuffer) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(driver_->beginScene(true, true, color(0xFF102030u)));
    // A new driver counts as just reset throughout its first scene; the flag is down once endScene
    // has returned.
    EXPECT_TRUE(driver_->wasDeviceReset());
    ASSERT_TRUE(driver_->endScene());
    EXPECT_FALSE(driver_->wasDeviceReset());
    s32 width = 0, height = 0;
    std::vector<u32> pixels;
    ASSERT_TRUE(platform::d3d::getLastPresentedImage(&width, &height, &pixels));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x102030u);
    EXPECT_EQ(pixels.back() & 0xFFFFFFu, 0x102030u);
}

TEST_F(D3D9Test, PresentFailuresAreReportedByKind) {
    struct Case {
        HRESULT code;
        const char* line;
        bool lost;
    };
    // The lost device stands last because it is the one case that leaves the driver in a changed
    // state, in which a further round would have to begin.
    const Case cases[] = {
        {D3DERR_DEVICEREMOVED, "WRN: Present failed: Device removed.", false},
        {D3DERR_INVALIDCALL, "WRN: Present failed: Invalid Call", false},
        {E_FAIL, "WRN: DIRECT3D9 present failed.", false},
        {D3DERR_DEVICELOST, "WRN: Present failed: DIRECT3D9 device lost.", true},
    };
    ASSERT_TRUE(create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log_.clear();
        ASSERT_TRUE(driver_->beginScene());
        // Armed after beginScene, so that the failure meets the present made by endScene.
        platform::d3d::failNextCall(D3DCall::Present, c.code);
        EXPECT_FALSE(driver_->endScene());
        EXPECT_TRUE(log_.hasLine(c.line));
        EXPECT_EQ(driver_->isDeviceLost(), c.lost);
    }
}

TEST_F(D3D9Test, ResetFailuresAreReportedByKind) {
    struct Case {
        HRESULT code;
        const char* line;
    };
    const Case cases[] = {
        {D3DERR_DEVICEREMOVED, "WRN: Resetting failed due to device removed."},
        {D3DERR_DRIVERINTERNALERROR, "WRN: Resetting failed due to internal error."},
        {D3DERR_OUTOFVIDEOMEMORY, "WRN: Resetting failed due to out of memory."},
        {D3DERR_INVALIDCALL, "WRN: Resetting failed due to invalid call."},
        {E_FAIL, "WRN: Resetting failed due to unknown reason: "},
    };
    ASSERT_TRUE(create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        log_.clear();
        platform::d3d::failNextCall(D3DCall::Reset, c.code);
        // The same size is asked for in each round and each time the reset is tried again, so a
        // failed reset does not turn the next equal resize into a no-op. The call returns nothing
        // that is checked here; the log tells the outcome.
        driver_->handleResize(Dimension2D{32, 24});
        EXPECT_TRUE(log_.hasLine(c.line));
    }
    log_.clear();
    // No failure is armed now, so the same driver recovers without being recreated, and both the
    // back buffer and the screen size become 32 by 24.
    driver_->handleResize(Dimension2D{32, 24});
    EXPECT_FALSE(log_.contains("Resetting failed"));
    EXPECT_EQ(driver_->getPresentParameters().BackBufferWidth, 32u);
    EXPECT_EQ(driver_->getScreenSize(), (Dimension2D{32, 24}));
}

}  // namespace
}  // namespace kyr::test
