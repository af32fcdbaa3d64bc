// A Direct3D driver of either version on the platform layer's software
// device, full screen so that the back buffer has the record's size without
// a window, with the back buffer read back pixel by pixel. The version is a
// type naming the driver, its texture, its API traits and its own texts
// (D3D9Version in d3d9_fixture.h, D3D8Version in d3d8/d3d8_fixture.h), so
// one test can run against both.
#pragma once

#include "engine/device/engine_device.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {

template <class Version>
class D3DDriverTest : public ::testing::Test {
protected:
    using Driver = typename Version::Driver;
    using Texture = typename Version::Texture;
    using Api = typename Version::Api;

    static constexpr s32 kWidth = 64;
    static constexpr s32 kHeight = 48;

    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        Version::forgetModuleState();
    }

    void TearDown() override {
        driver_ = nullptr;
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(false);
        Version::forgetModuleState();
    }

    static DeviceCreationRecord record(s32 bits = 32) {
        DeviceCreationRecord r;
        r.driverType = static_cast<s32>(Api::kDriverType);
        r.width = kWidth;
        r.height = kHeight;
        r.bits = bits;
        r.fullscreen = 1;
        return r;
    }

    // Creates the driver; false when it could not be made.
    bool create(const DeviceCreationRecord& r = record()) {
        IGraphicsDriver* made = Version::create(r, nullptr);
        driver_ = RefHandle<Driver>::adopt(static_cast<Driver*>(made));
        return driver_ != nullptr;
    }

    // The material a 2D node draws untextured shapes with: unlit, no depth.
    static Material flatMaterial(s32 type = 0) {
        Material m;
        m.materialType = type;
        m.lighting = false;
        m.depthTest = 0;
        m.depthWrite = false;
        return m;
    }

    // The back buffer as 0xAARRGGBB rows; alpha as the surface holds it.
    std::vector<u32> backBuffer() {
        std::vector<u32> pixels;
        typename Api::Surface* surface = nullptr;
        if (FAILED(Api::getBackBuffer(driver_->getDevice(), &surface)) || !surface) return pixels;
        D3DSURFACE_DESC desc;
        (void)surface->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (u32 y = 0; y < desc.Height; ++y) {
                const u8* row = static_cast<const u8*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                for (u32 x = 0; x < desc.Width; ++x) {
                    if (desc.Format == D3DFMT_R5G6B5)
                        pixels.push_back(pixel::r5g6b5ToArgb(pixel::load16(row + x * 2)));
                    else
                        pixels.push_back(pixel::load32(row + x * 4));
                }
            }
            (void)surface->UnlockRect();
        }
        surface->Release();
        return pixels;
    }

    // The colour channels only, for comparing against the X8R8G8B8 buffer.
    u32 rgbAt(const std::vector<u32>& pixels, s32 x, s32 y) const {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0x00FFFFFFu;
    }

    // Columns of row y whose colour is rgb, as [first, last]; {-1, -1} none.
    std::pair<s32, s32> runOf(const std::vector<u32>& pixels, s32 y, u32 rgb) const {
        s32 first = -1, last = -1;
        for (s32 x = 0; x < kWidth; ++x) {
            if (rgbAt(pixels, x, y) == rgb) {
                if (first < 0) first = x;
                last = x;
            }
        }
        return {first, last};
    }

    LogCapture log_;
    RefHandle<Driver> driver_;
};

// Names the typed tests' instances by their version.
struct D3DVersionNames {
    template <class Version>
    static std::string GetName(int) {
        return Version::kName;
    }
};

}  // namespace kyr::test
