// Device-side steps both Direct3D drivers take alike: making a driver from
// the device's creation record, choosing the depth buffer and making the
// device with its fallbacks, and copying the visible part of the front
// buffer into an image. Templates over the driver and surface types, so one
// body serves the older and the newer device.
#pragma once

#include "engine/core/logger.h"
#include "engine/core/types.h"
#include "engine/device/engine_device.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/d3d_common.h"
#include "engine/video/image/color_format.h"
#include "engine/video/image/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kyr::d3d {

// A driver made from the creation record and started; null (the driver
// released) when starting fails.
template <class Driver, class Parameters>
[[nodiscard]] IGraphicsDriver* createStartedDriver(const DeviceCreationRecord& record,
                                                   CFileSystem* fileSystem) {
    Parameters parameters;
    parameters.screenSize = {static_cast<u32>(record.width > 0 ? record.width : 0),
                             static_cast<u32>(record.height > 0 ? record.height : 0)};
    parameters.bits = static_cast<u32>(record.bits > 0 ? record.bits : 0);
    parameters.fullscreen = record.fullscreen != 0;
    parameters.stencilBuffer = record.stencilBuffer != 0;
    parameters.vsync = record.vsync != 0;
    parameters.antiAlias = record.antiAlias;
    parameters.highPrecisionFpu = record.highPrecisionFpu != 0;
    parameters.window = record.windowHandle;
    auto* driver = new Driver(parameters, fileSystem);
    if (!driver->initDriver()) {
        driver->drop();
        return nullptr;
    }
    return driver;
}

// Chooses the depth buffer's format: one with a stencil when a stencil is
// asked for and the device has a usable one (the stencil is dropped, logged,
// otherwise), else the deepest plain format the device has. False (logged)
// when it has none.
template <class Direct3D, class Present>
[[nodiscard]] bool chooseDepthFormat(Direct3D* d3d, Present& present, bool& stencilBuffer, Logger* log) {
    auto depthFormatPasses = [&](D3DFORMAT format) {
        return SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, present.BackBufferFormat,
                                                D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format));
    };
    if (stencilBuffer) {
        const D3DFORMAT stencilFormats[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};
        D3DFORMAT chosen = D3DFMT_UNKNOWN;
        for (D3DFORMAT format : stencilFormats) {
            if (depthFormatPasses(format)) {
                chosen = format;
                break;
            }
        }
        if (chosen == D3DFMT_UNKNOWN) {
            log->writeText("Device does not support stencilbuffer, disabling stencil buffer.", 2);
            stencilBuffer = false;
        } else if (chosen == D3DFMT_D24S8 &&
                   FAILED(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, present.BackBufferFormat,
                                                      present.BackBufferFormat, D3DFMT_D24S8))) {
            log->writeText("Depth-stencil format is not compatible with display format, disabling stencil buffer.",
                           2);
            stencilBuffer = false;
        } else {
            present.AutoDepthStencilFormat = chosen;
        }
    }
    if (!stencilBuffer) {
        const D3DFORMAT depthFormats[] = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
        D3DFORMAT chosen = D3DFMT_UNKNOWN;
        for (D3DFORMAT format : depthFormats) {
            if (depthFormatPasses(format)) {
                chosen = format;
                break;
            }
        }
        if (chosen == D3DFMT_UNKNOWN) {
            log->writeText("Device does not support required depth buffer.", 2);
            return false;
        }
        present.AutoDepthStencilFormat = chosen;
    }
    return true;
}

// Makes the device with hardware, then mixed, then software vertex
// processing; false, with the device left null, when none of them works.
template <class Direct3D, class Present, class Device>
[[nodiscard]] bool createDeviceWithFallbacks(Direct3D* d3d, WindowHandle window, DWORD fpu, Present* present,
                                             Device** device) {
    const DWORD processing[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (DWORD flags : processing) {
        if (SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, flags | fpu, present, device)) && *device)
            return true;
        *device = nullptr;
    }
    return false;
}

// Drops the stencil buffer (logged) on a device without the stencil
// operations the shadows count with.
inline void dropStencilWithoutCaps(const D3DCAPS& caps, bool& stencilBuffer, Logger* log) {
    if (!stencilBuffer) return;
    const DWORD needed = D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_KEEP;
    if ((caps.StencilCaps & needed) != needed) {
        log->writeText("Device not able to use stencil buffer, disabling stencil buffer.", 2);
        stencilBuffer = false;
    }
}

// Copies an image into the locked top level of a texture of the given size,
// at its top left. An image larger than the texture (a side held to the
// device's limit) is scaled down to fit, with a warning, rather than left
// out.
inline void copyImageInto(const Image& image, void* pixels, u32 width, u32 height, ColorFormat format,
                          u32 pitch) {
    const Dimension2D& size = image.getDimension();
    if (size.width <= width && size.height <= height) {
        image.copyToNoScaling(pixels, width, height, format, pitch);
        return;
    }
    getLogger()->writeText("Image larger than its texture, scaled down to fit it.", 2);
    image.copyToScaling(pixels, std::min(size.width, width), std::min(size.height, height), format, pitch);
}

// Swaps the first and third byte of each pixel of a three-byte surface.
// The engine's R8G8B8 images keep their bytes as R, G, B while Direct3D lays
// D3DFMT_R8G8B8 out as B, G, R; the drivers turn the bytes over on the way
// into such a texture and on the way back out of a lock, so engine code only
// ever sees its own order. Swapping twice restores the bytes.
inline void swapRedAndBlue(void* pixels, u32 width, u32 height, u32 pitch) {
    auto* row = static_cast<u8*>(pixels);
    for (u32 y = 0; y < height; ++y, row += pitch) {
        for (u32 x = 0; x < width; ++x) std::swap(row[x * 3], row[x * 3 + 2]);
    }
}

// Copies the window's client area from a surface holding the whole display
// (in A8R8G8B8) into a new image; takes over the surface and releases it.
// Null when the surface cannot be read.
template <class Surface>
[[nodiscard]] Image* copyWindowArea(Surface* surface, const D3DDISPLAYMODE& mode, WindowHandle window,
                                    const Dimension2D& screenSize) {
    POINT origin;
    (void)ClientToScreen(window, &origin);
    const s32 screenWidth = static_cast<s32>(screenSize.width);
    const s32 screenHeight = static_cast<s32>(screenSize.height);
    RECT area{origin.x, origin.y, origin.x + screenWidth, origin.y + screenHeight};
    if (area.left < 0) area.left = 0;
    if (area.top < 0) area.top = 0;
    if (area.right >= static_cast<s32>(mode.Width)) area.right = static_cast<s32>(mode.Width);
    if (area.bottom >= static_cast<s32>(mode.Height)) area.bottom = static_cast<s32>(mode.Height);
    // A window wholly off the display leaves nothing to lock.
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, &area, D3DLOCK_READONLY)) || !locked.pBits) {
        surface->Release();
        return nullptr;
    }
    const u32 width = static_cast<u32>(std::min(screenWidth, std::abs(area.right - area.left)));
    const u32 height = static_cast<u32>(std::min(screenHeight, std::abs(area.bottom - area.top)));
    auto* image = new Image(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{width, height});
    const u8* from = static_cast<const u8*>(locked.pBits);
    u8* to = image->getData();
    if (to && width > 0 && height > 0) {
        const bool forceAlpha = mode.Format == D3DFMT_X8R8G8B8 && from[3] != 255;
        for (u32 y = 0; y < height; ++y) {
            const u8* row = from + static_cast<size_t>(y) * static_cast<u32>(locked.Pitch);
            u8* out = to + static_cast<size_t>(y) * image->getPitch();
            if (forceAlpha) {
                for (u32 x = 0; x < width; ++x)
                    pixel::store32(out + x * 4, pixel::load32(row + x * 4) | 0xFF000000u);
            } else {
                std::memcpy(out, row, static_cast<size_t>(width) * 4);
            }
        }
    }
    (void)surface->UnlockRect();
    surface->Release();
    return image;
}

}  // namespace kyr::d3d
