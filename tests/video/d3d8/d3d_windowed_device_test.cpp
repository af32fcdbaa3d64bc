// Both Direct3D drivers created by the windowed device on headless windows:
// the device's fallback messages while the modules are absent, back
// buffers of the window's size presented into it, and the older driver's
// wait for the vertical blank.
#include "engine/device/device_win32.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"
#include "engine/video/d3d8/d3d8_driver.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace kyr::test {
namespace {

using platform::d3d::D3DCall;

// Drives one CDeviceWin32 through whole creation records and checks what comes out at the far end:
// log lines, the picture presented into the window, and counts of calls on the software device.
// SetUp brings the window system, the software Direct3D and the driver factory table into a known
// state before the device is made, and TearDown restores them once it is gone. That state is
// shared beyond the fixture, so one test's settings would otherwise reach the next. The tests pass
// a record from windowed() to setCreationRecord and then work on the driver the device hands out.
constexpr s32 kWidth = 40;
constexpr s32 kHeight = 30;

class D3DWindowedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the two register calls below change the table, so that TearDown can put
        // back exactly what was there.
        saved_ = win32DriverFactories();
        platform::setHeadlessWindows(true);
        platform::resetWindowSystem();
        platform::d3d::resetSoftDirect3D();
        registerDirect3D9Factory();
        registerDirect3D8Factory();
        device_ = RefHandle<CDeviceWin32>::adopt(new CDeviceWin32(DeviceCreationRecord()));
    }

    void TearDown() override {
        // Released before the resets below, while the state that its driver and window were made
        // from is still in place.
        device_ = nullptr;
        win32DriverFactories() = saved_;
        // Tests that need the modules switch them on themselves; the fallback test counts on
        // finding them absent.
        platform::setDirect3DModulesPresent(false);
        platform::d3d::resetSoftDirect3D();
        platform::resetWindowSystem();
    }

    static DeviceCreationRecord windowed(VideoDriverType type, bool vsync = false) {
        DeviceCreationRecord record;
        record.driverType = static_cast<s32>(type);
        record.width = kWidth;
        record.height = kHeight;
        record.bits = 32;
        record.vsync = vsync ? 1 : 0;
        return record;
    }

    Win32DriverFactories saved_;
    LogCapture log_;
    RefHandle<CDeviceWin32> device_;
};

TEST_F(D3DWindowedDeviceTest, AbsentModulesEndInTheDevicesFallbackMessage) {
    struct Case {
        VideoDriverType type;
        const char* reason;
        const char* fallback;
    };
    const Case cases[] = {
        {VideoDriverType::Direct3D9, "ERR: Error, could not load d3d9.dll.", "ERR: Could not create DIRECT3D9 Driver."},
        {VideoDriverType::Direct3D8, "ERR: Error, could not load d3d8.dll.", "ERR: Could not create DIRECT3D8 Driver."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fallback);
        log_.clear();
        EXPECT_FALSE(device_->setCreationRecord(windowed(c.type)));
        EXPECT_TRUE(log_.hasLine(c.reason));
        EXPECT_TRUE(log_.hasLine(c.fallback));
        EXPECT_EQ(device_->getVideoDriver(), nullptr);
    }
}

TEST_F(D3DWindowedDeviceTest, FramesArePresentedIntoTheWindow) {
    platform::setDirect3DModulesPresent(true);
    for (VideoDriverType type : {VideoDriverType::Direct3D9, VideoDriverType::Direct3D8}) {
        SCOPED_TRACE(static_cast<int>(type));
        ASSERT_TRUE(device_->setCreationRecord(windowed(type)));
        // Fetched again in each round: the second record replaces the Direct3D 9 driver on the
        // same device, so a pointer kept from the first round would be stale.
        IGraphicsDriver* driver = device_->getVideoDriver();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->getDriverType(), type);
        ASSERT_TRUE(driver->beginScene(true, true, color(0xFF336699u)));
        ASSERT_TRUE(driver->endScene());
        s32 width = 0, height = 0;
        std::vector<u32> pixels;
        ASSERT_TRUE(platform::getPresentedFrame(device_->getWindow(), &width, &height, &pixels));
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        // The top byte is masked off because only the colour counts. The first and the last pixel
        // are opposite corners, so a partly filled picture shows up.
        EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x336699u);
        EXPECT_EQ(pixels.back() & 0xFFFFFFu, 0x336699u);
    }
}

TEST_F(D3DWindowedDeviceTest, OlderDriverWaitsForTheVerticalBlankWhenWindowed) {
    platform::setDirect3DModulesPresent(true);
    platform::d3d::setCapsHook([](D3DCAPS& caps) { caps.Caps |= D3DCAPS_READ_SCANLINE; });
    platform::d3d::SoftAdapter adapter;
    // With an interval of 3 a wait may begin anywhere in the cycle, which is why one to three
    // queries per frame are accepted below.
    adapter.verticalBlankEvery = 3;
    platform::d3d::setAdapter(adapter);
    struct Case {
        bool vsync;
        bool waits;
    };
    // Both cases run with the readable scan line reported, so the difference between them comes
    // from the record's vsync alone.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.vsync);
        ASSERT_TRUE(device_->setCreationRecord(windowed(VideoDriverType::Direct3D8, c.vsync)));
        IGraphicsDriver* driver = device_->getVideoDriver();
        ASSERT_NE(driver, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            const u32 before = platform::d3d::callCount(D3DCall::GetRasterStatus);
            ASSERT_TRUE(driver->beginScene());
            ASSERT_TRUE(driver->endScene());
            const u32 asked = platform::d3d::callCount(D3DCall::GetRasterStatus) - before;
            if (c.waits) {
                // Asked until the answer was in the vertical blank.
                EXPECT_GE(asked, 1u);
                EXPECT_LE(asked, 3u);
            } else {
                EXPECT_EQ(asked, 0u);
            }
        }
    }
    // A failing query ends the wait.
    platform::d3d::failNextCall(D3DCall::GetRasterStatus, E_FAIL);
    // The driver is still the one from the loop's last round, created with vsync. The failed query
    // counts as a call itself, so a difference of 1 means it was not repeated.
    const u32 before = platform::d3d::callCount(D3DCall::GetRasterStatus);
    ASSERT_TRUE(device_->getVideoDriver()->beginScene());
    EXPECT_TRUE(device_->getVideoDriver()->endScene());
    EXPECT_EQ(platform::d3d::callCount(D3DCall::GetRasterStatus) - before, 1u);
    // So does a raster that never gets to the vertical blank, after a
    // bounded number of queries; the frame is still presented.
    adapter.verticalBlankEvery = 0xFFFFFFFFu;
    // Handed over while the driver lives, so the same device meets the new interval without being
    // created again.
    platform::d3d::setAdapter(adapter);
    const u32 start = platform::d3d::callCount(D3DCall::GetRasterStatus);
    const u32 presents = platform::d3d::callCount(D3DCall::Present);
    ASSERT_TRUE(device_->getVideoDriver()->beginScene());
    EXPECT_TRUE(device_->getVideoDriver()->endScene());
    // An exact count, not an upper limit: as no query answers from within the blank, the wait uses
    // up its whole allowance.
    EXPECT_EQ(platform::d3d::callCount(D3DCall::GetRasterStatus) - start, CD3D8Driver::kMaxVerticalBlankPolls);
    EXPECT_EQ(platform::d3d::callCount(D3DCall::Present), presents + 1);
}

}  // namespace
}  // namespace kyr::test
