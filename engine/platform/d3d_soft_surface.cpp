// Pixel formats and surface copies of the software Direct3D devices.
#include "engine/platform/d3d_soft_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kyr::softd3d {

namespace {

// The value must fit in the given bit count, and the count must be 1 to 8, since 0 would never end
// the loop. Zero stays 0 and the largest value reaches 255, where a plain shift would stop 5-bit
// white at 248. A 6-bit 32 becomes 128, then 128 | 2 = 130.
u32 widen(u32 value, u32 bits) {
    // Repeats the top bits into the low ones: 5-bit 31 -> 255, 4-bit 8 -> 136.
    u32 v = value << (8 - bits);
    for (u32 shift = bits; shift < 8; shift += bits) v |= v >> shift;
    return v & 0xFF;
}

// Pixels are put together byte by byte, low byte first, so the pointer needs no alignment and the
// result doesn't depend on the host's byte order.
u32 load16(const u8* p) { return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8); }
void store16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
u32 load32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
void store32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

}  // namespace

// Zero means "not a supported colour format", depth formats included; makeSurface relies on it to
// refuse a format.
u32 colorFormatBytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        return 2;
    default:
        return 0;
    }
}

bool isDepthFormat(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
        return true;
    default:
        return false;
    }
}

// makeSurface allocates a stencil plane only for these formats, so this list must stay a subset of
// isDepthFormat.
bool depthFormatHasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D15S1;
}

bool formatHasAlpha(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A8B8G8R8 || format == D3DFMT_A1R5G5B5 ||
           format == D3DFMT_A4R4G4B4;
}

// The common form is 32-bit ARGB with alpha on top. Formats without alpha come out opaque, and a
// format not handled here gives 0, transparent black.
u32 decodePixel(D3DFORMAT format, const u8* p) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return load32(p);
    case D3DFMT_X8R8G8B8:
        return load32(p) | 0xFF000000u;
    case D3DFMT_A8B8G8R8: {
        const u32 v = load32(p);
        // Alpha and green already sit in place; only red and blue trade positions.
        return (v & 0xFF00FF00u) | ((v & 0xFF) << 16) | ((v >> 16) & 0xFF);
    }
    case D3DFMT_R8G8B8:
        return 0xFF000000u | (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[1]) << 8) | p[0];
    case D3DFMT_R5G6B5: {
        const u32 v = load16(p);
        return 0xFF000000u | (widen((v >> 11) & 31, 5) << 16) | (widen((v >> 5) & 63, 6) << 8) | widen(v & 31, 5);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const u32 v = load16(p);
        // The top bit counts as alpha only in the A1 format; for X1 it is ignored and the pixel is
        // opaque.
        const u32 a = (format == D3DFMT_X1R5G5B5 || (v & 0x8000)) ? 0xFFu : 0u;
        return (a << 24) | (widen((v >> 10) & 31, 5) << 16) | (widen((v >> 5) & 31, 5) << 8) | widen(v & 31, 5);
    }
    case D3DFMT_A4R4G4B4: {
        const u32 v = load16(p);
        return (widen((v >> 12) & 15, 4) << 24) | (widen((v >> 8) & 15, 4) << 16) | (widen((v >> 4) & 15, 4) << 8) |
               widen(v & 15, 4);
    }
    default:
        return 0;
    }
}

// Narrow channels are cut, not rounded. This undoes widen exactly, so decoding and encoding again
// keeps the colour: 5-bit 17 widens to 140, and 140 >> 3 is 17. An unhandled format leaves the
// bytes as they were.
void encodePixel(D3DFORMAT format, u32 argb, u8* p) {
    const u32 a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        // The X8 format stores the alpha byte as given; decodePixel replaces it with 255 on
        // reading.
        store32(p, argb);
        break;
    case D3DFMT_A8B8G8R8:
        store32(p, (a << 24) | (b << 16) | (g << 8) | r);
        break;
    case D3DFMT_R8G8B8:
        p[0] = static_cast<u8>(b);
        p[1] = static_cast<u8>(g);
        p[2] = static_cast<u8>(r);
        break;
    case D3DFMT_R5G6B5:
        store16(p, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        // One bit of alpha splits at the middle: 127 stores 0 and 128 stores 1.
        store16(p, ((a >= 128 ? 1u : 0u) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        break;
    case D3DFMT_A4R4G4B4:
        store16(p, ((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
        break;
    default:
        break;
    }
}

// Returns null for a zero side, a side above the limit, or a format that is neither depth nor a
// supported colour format.
SurfacePtr makeSurface(u32 width, u32 height, D3DFORMAT format, D3DPOOL pool, DWORD usage) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
    auto s = std::make_shared<SurfaceData>();
    s->format = format;
    s->pool = pool;
    s->usage = usage;
    s->width = width;
    s->height = height;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (isDepthFormat(format)) {
        // Depth is held as one float per pixel whatever the format's bit width, starting at 1.0,
        // and no pixel bytes are allocated for it.
        s->depth.assign(count, 1.0f);
        if (depthFormatHasStencil(format)) s->stencil.assign(count, 0);
        return s;
    }
    const u32 bpp = colorFormatBytes(format);
    if (bpp == 0) return nullptr;
    // Rows are padded beyond the row itself, as a real device's locked
    // pitch is, so that a reader taking width x bytes per pixel for the
    // pitch shows its fault.
    s->pitch = ((width * bpp + kPitchAlignment - 1) & ~(kPitchAlignment - 1)) + kPitchPadding;
    s->bytes.assign(static_cast<std::size_t>(s->pitch) * height, 0);
    return s;
}

namespace {

// Empty and inverted rectangles are refused too. Callers depend on this before they cast
// coordinates to unsigned.
bool rectInside(const RECT& r, const SurfaceData& s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<s32>(s.width) && r.bottom <= static_cast<s32>(s.height);
}

}  // namespace

// Copies without scaling, and refuses rather than clips: a rectangle reaching outside either
// surface returns false with no pixel copied.
bool copyRect(SurfaceData& source, const RECT& sourceRect, SurfaceData& dest, s32 x, s32 y) {
    if (source.isDepth() || dest.isDepth() || !rectInside(sourceRect, source)) return false;
    // Both surfaces are settled before any pixel is read or written. The destination check comes
    // later, so a copy refused there has still settled them.
    settleClears(source);
    settleClears(dest);
    const RECT destRect{x, y, x + (sourceRect.right - sourceRect.left), y + (sourceRect.bottom - sourceRect.top)};
    if (!rectInside(destRect, dest)) return false;
    for (s32 row = 0; row < sourceRect.bottom - sourceRect.top; ++row) {
        const u32 sy = static_cast<u32>(sourceRect.top + row), dy = static_cast<u32>(y + row);
        if (source.format == dest.format) {
            const u32 bpp = colorFormatBytes(source.format);
            // Equal formats move raw bytes, keeping even unused bits. It goes row by row because
            // the pitch is wider than the pixels and may differ between the surfaces.
            std::memcpy(dest.pixelAt(static_cast<u32>(x), dy), source.pixelAt(static_cast<u32>(sourceRect.left), sy),
                        static_cast<std::size_t>(sourceRect.right - sourceRect.left) * bpp);
            continue;
        }
        for (s32 col = 0; col < sourceRect.right - sourceRect.left; ++col) {
            dest.write(static_cast<u32>(x + col), dy, source.read(static_cast<u32>(sourceRect.left + col), sy));
        }
    }
    return true;
}

bool stretchRect(SurfaceData& source, const RECT& sourceRect, SurfaceData& dest, const RECT& destRect,
                 bool linear) {
    if (source.isDepth() || dest.isDepth() || !rectInside(sourceRect, source) || !rectInside(destRect, dest)) {
        return false;
    }
    settleClears(source);
    settleClears(dest);
    const s32 sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const s32 dw = destRect.right - destRect.left, dh = destRect.bottom - destRect.top;
    // Equal sizes need no filtering, so the filter flag has no effect here and copyRect can take
    // its raw byte path.
    if (sw == dw && sh == dh) return copyRect(source, sourceRect, dest, destRect.left, destRect.top);
    for (s32 row = 0; row < dh; ++row) {
        for (s32 col = 0; col < dw; ++col) {
            // Pixel centres map onto pixel centres.
            const f64 fx = (col + 0.5) * sw / dw - 0.5, fy = (row + 0.5) * sh / dh - 0.5;
            u32 argb = 0;
            if (!linear) {
                // Stretching 2 pixels to 4 gives fx of -0.25, 0.25, 0.75 and 1.25, which pick
                // source columns 0, 0, 1 and 1. The clamp keeps rounding inside the source
                // rectangle.
                const s32 sx = std::clamp(static_cast<s32>(std::floor(fx + 0.5)), 0, sw - 1);
                const s32 sy = std::clamp(static_cast<s32>(std::floor(fy + 0.5)), 0, sh - 1);
                argb = source.read(static_cast<u32>(sourceRect.left + sx), static_cast<u32>(sourceRect.top + sy));
            } else {
                // floor is needed because a cast would turn -0.25 into 0 and make the weight
                // negative. With floor, x0 is -1 and ax is 0.75.
                const s32 x0 = static_cast<s32>(std::floor(fx)), y0 = static_cast<s32>(std::floor(fy));
                const f64 ax = fx - x0, ay = fy - y0;
                f64 sum[4] = {0, 0, 0, 0};
                for (s32 k = 0; k < 4; ++k) {
                    // Bit 0 of k picks the right column and bit 1 the lower row. Clamping to the
                    // source rectangle, not the surface, repeats its edge pixels and keeps
                    // neighbouring content from bleeding in; at fx -0.25 both columns become 0.
                    const s32 tx = std::clamp(x0 + (k & 1), 0, sw - 1), ty = std::clamp(y0 + (k >> 1), 0, sh - 1);
                    // The four weights add up to 1. Only these four pixels count even when
                    // shrinking: 4 columns to 1 gives fx 1.5, an even mix of columns 1 and 2, with
                    // 0 and 3 unused.
                    const f64 w = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
                    const u32 t =
                        source.read(static_cast<u32>(sourceRect.left + tx), static_cast<u32>(sourceRect.top + ty));
                    for (s32 c = 0; c < 4; ++c) sum[c] += w * ((t >> (c * 8)) & 0xFF);
                }
                for (s32 c = 0; c < 4; ++c) {
                    // Halves round up, so an even mix of 0 and 255 gives 128. Alpha is filtered
                    // like the colour channels, which are not weighted by it.
                    argb |= static_cast<u32>(std::clamp(std::floor(sum[c] + 0.5), 0.0, 255.0)) << (c * 8);
                }
            }
            dest.write(static_cast<u32>(destRect.left + col), static_cast<u32>(destRect.top + row), argb);
        }
    }
    return true;
}

// Counts the levels down to 1x1, the first included. A side that reaches 1 stays there while the
// other keeps halving: 8x2, 4x1, 2x1, 1x1 makes 4. Odd sides round down, so 5x3 goes to 2x1.
u32 fullLevelCount(u32 width, u32 height) {
    u32 levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

}  // namespace kyr::softd3d
