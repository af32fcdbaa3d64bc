// A Direct3D 8 driver on the platform layer's software device, full screen
// so that the back buffer has the record's size without a window, with the
// back buffer read back pixel by pixel.
#pragma once

#include "engine/device/engine_device.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/video/d3d8/d3d8_driver.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace kyr::test {

class D3D8Test : public ::testing::Test {
protected:
    static constexpr s32 kWidth = 64;
    static constexpr s32 kHeight = 48;

    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
    }

    void TearDown() override {
        driver_ = nullptr;
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(false);
    }

    static DeviceCreationRecord record(s32 bits = 32) {
        DeviceCreationRecord r;
        r.driverType = static_cast<s32>(VideoDriverType::Direct3D8);
        r.width = kWidth;
        r.height = kHeight;
        r.bits = bits;
        r.fullscreen = 1;
        return r;
    }

    // Creates the driver; false when it could not be made.
    bool create(const DeviceCreationRecord& r = record()) {
        IGraphicsDriver* made = createDirect3D8Driver(r, nullptr);
        driver_ = RefHandle<CD3D8Driver>::adopt(static_cast<CD3D8Driver*>(made));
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
        IDirect3DSurface8* surface = nullptr;
        IDirect3DDevice8* device = driver_->getDevice();
        if (FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) return pixels;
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
    RefHandle<CD3D8Driver> driver_;
};

}  // namespace kyr::test
