// Pixel storage of the software Direct3D devices: one surface of a colour,
// depth-stencil or texture level format, with the conversion of its pixels
// to and from 8-bit ARGB, shared by both devices and the rasterizer.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kyr::softd3d {

// The largest surface side the devices make; larger requests are refused.
inline constexpr u32 kMaxSurfaceSide = 8192;
// Rows of colour pixels start this many bytes apart at least, and have this
// many bytes more than the row needs.
inline constexpr u32 kPitchAlignment = 64;
inline constexpr u32 kPitchPadding = 64;

// Bytes per pixel of a colour format the devices store, 0 for any other.
[[nodiscard]] u32 colorFormatBytes(D3DFORMAT format);
[[nodiscard]] bool isDepthFormat(D3DFORMAT format);
[[nodiscard]] bool depthFormatHasStencil(D3DFORMAT format);
[[nodiscard]] bool formatHasAlpha(D3DFORMAT format);

// 8-bit ARGB (0xAARRGGBB) of one stored pixel; formats without alpha read
// as opaque. Narrowing keeps the top bits of each channel; widening repeats
// them, so that 5-bit 31 reads as 255.
[[nodiscard]] u32 decodePixel(D3DFORMAT format, const u8* pixel);
void encodePixel(D3DFORMAT format, u32 argb, u8* pixel);

struct SurfaceData {
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    DWORD usage = 0;
    u32 width = 0;
    u32 height = 0;
    u32 pitch = 0;             // bytes per row of colour pixels
    std::vector<u8> bytes;     // colour pixels
    std::vector<f32> depth;    // depth formats: one value per pixel
    std::vector<u8> stencil;   // depth formats with stencil
    bool locked = false;
    // A clear of the whole surface waits here until its pixels are read or
    // written, so that a frame never drawn to is shown without them, and
    // frames that never test depth never write it; settleClears writes it.
    bool colourWaiting = false;
    D3DCOLOR waitingColour = 0;
    bool depthWaiting = false;
    f32 waitingDepth = 1.0f;
    bool stencilWaiting = false;
    u8 waitingStencil = 0;

    [[nodiscard]] bool isDepth() const { return isDepthFormat(format); }
    [[nodiscard]] u8* pixelAt(u32 x, u32 y) {
        return bytes.data() + static_cast<std::size_t>(y) * pitch + x * colorFormatBytes(format);
    }
    [[nodiscard]] const u8* pixelAt(u32 x, u32 y) const {
        return bytes.data() + static_cast<std::size_t>(y) * pitch + x * colorFormatBytes(format);
    }
    [[nodiscard]] u32 read(u32 x, u32 y) const { return decodePixel(format, pixelAt(x, y)); }
    void write(u32 x, u32 y, u32 argb) { encodePixel(format, argb, pixelAt(x, y)); }
};

using SurfacePtr = std::shared_ptr<SurfaceData>;

// Writes the clears that wait on a surface (colour, depth, stencil).
void settleClears(SurfaceData& surface);

// Fills [x0, x1) x [y0, y1) of a colour surface with one colour; false for
// a format that is not filled this way.
bool fillColour(SurfaceData& surface, s32 x0, s32 y0, s32 x1, s32 y1, D3DCOLOR colour);

// A new surface, its pixels zero (depth 1); null for a format the devices
// do not store or a side of 0 or above kMaxSurfaceSide.
[[nodiscard]] SurfacePtr makeSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool, DWORD usage);

// Copies a rectangle of source to (x, y) of dest, converting between
// colour formats; false when a rectangle leaves either surface. Clears
// that wait on either are written first.
[[nodiscard]] bool copyRect(SurfaceData& source, const RECT& sourceRect, SurfaceData& dest, s32 x, s32 y);
// Scales sourceRect of source onto destRect of dest, point or bilinear.
[[nodiscard]] bool stretchRect(SurfaceData& source, const RECT& sourceRect, SurfaceData& dest,
                               const RECT& destRect, bool linear);

// Number of levels of a full chain down to 1 × 1.
[[nodiscard]] u32 fullLevelCount(u32 width, u32 height);

}  // namespace kyr::softd3d
