// What the two triangle paths of the software rasterizer share, so that
// they give the same pixels wherever both can draw: the fixed-point edge
// set-up with its top-left rule, the exact interpolation over affine
// triangles, texel addressing and filtering, and 8-bit colour arithmetic.
//
// Colours are 8-bit channels; a product of two is rounded to nearest
// (x * y / 255 never falls on a half), so the integer forms here equal
// what the general path computes in floating point on values quantized to
// k / 255.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"
#include "engine/platform/d3d_soft_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kyr::softd3d {

// ---- 8-bit colour arithmetic ----

// round(n / 255) for 0 <= n <= 65025 (a product of two channels, or a blend
// whose factors sum to 255).
[[nodiscard]] constexpr u32 div255(u32 n) {
    const u32 x = n + 128;
    return (x + (x >> 8)) >> 8;
}

[[nodiscard]] constexpr u32 channelOf(u32 argb, u32 shift) { return (argb >> shift) & 0xFFu; }

// Source over destination by the source's alpha (SRCALPHA, INVSRCALPHA) as
// SDL2's blitter blends, each product shifted down on its own:
// (s x a >> 8) + (d x (255 - a) >> 8), the alpha channel taking the
// source's alpha at 255; an opaque source is taken whole and a clear one
// leaves the destination. Against dividing by 255 and rounding, a layer
// comes out at most 2 lower, and the device's pictures stay within 2 of
// SDL2's however many sprites overlap. Every path of the devices blends
// alpha through this (or through lanes doing the same).
[[nodiscard]] constexpr u32 blendAlpha(u32 src, u32 dst) {
    const u32 a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
    constexpr u64 kAlphaLane = 0x00FF000000000000ull;
    const u64 s = (static_cast<u64>(src) | (static_cast<u64>(src) << 24)) & kLanes;
    const u64 d = (static_cast<u64>(dst) | (static_cast<u64>(dst) << 24)) & kLanes;
    // The source's alpha lane weighs 255, the others a; no lane's product
    // reaches past its 16 bits.
    const u64 sp = (s & ~kAlphaLane) * a + (s & kAlphaLane) * 255;
    const u64 n = ((sp >> 8) & kLanes) + (((d * (255 - a)) >> 8) & kLanes);
    return static_cast<u32>(n | (n >> 24));
}

[[nodiscard]] constexpr u32 packArgb(u32 a, u32 r, u32 g, u32 b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// ---- Texels ----

// Where texel t of a side of n texels comes from under an address mode;
// border set (and the clamped place returned) for a border texel.
[[nodiscard]] inline s64 addressTexel(DWORD mode, s64 t, s64 n, bool* border) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: {
        const s64 m = ((t % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    case D3DTADDRESS_CLAMP: return std::clamp<s64>(t, 0, n - 1);
    case D3DTADDRESS_BORDER:
        if (t < 0 || t >= n) *border = true;
        return std::clamp<s64>(t, 0, n - 1);
    case D3DTADDRESS_MIRRORONCE: return std::clamp<s64>(t < 0 ? -t - 1 : t, 0, n - 1);
    default: return ((t % n) + n) % n;
    }
}

// One texel as 0xAARRGGBB, the addressing applied.
[[nodiscard]] inline u32 fetchTexel(const SurfaceData& level, DWORD addressU, DWORD addressV, u32 borderColour,
                                    s64 x, s64 y) {
    bool border = false;
    x = addressTexel(addressU, x, level.width, &border);
    y = addressTexel(addressV, y, level.height, &border);
    if (border) return borderColour;
    return level.read(static_cast<u32>(x), static_cast<u32>(y));
}

// Texture coordinates reach the filters in fixed point: 24 fraction bits of
// a texel of the level sampled.
inline constexpr u32 kTexelFractionBits = 24;
// Coordinates beyond this many texture sizes are held there, which keeps
// the fixed-point products within 64 bits.
inline constexpr f64 kMaxTextureCoordinate = 1e6;

// The four texels around a point weighed by its position between them, the
// weights in steps of 1/256: fx and fy (0..255) weigh the right and lower
// texels.
[[nodiscard]] inline u32 bilinear(u32 c00, u32 c10, u32 c01, u32 c11, u32 fx, u32 fy) {
    const u32 w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        const u32 sum = channelOf(c00, shift) * w00 + channelOf(c10, shift) * w10 + channelOf(c01, shift) * w01 +
                        channelOf(c11, shift) * w11;
        out |= ((sum + 32768) >> 16) << shift;
    }
    return out;
}

// A sample of a level at (x, y), in fixed-point texels (kTexelFractionBits)
// of that level: the texel containing the point, or the four around it less
// half a texel.
[[nodiscard]] inline u32 sampleFixed(const SurfaceData& level, DWORD addressU, DWORD addressV, u32 borderColour,
                                     s64 x, s64 y, bool linear) {
    constexpr s64 kHalf = s64{1} << (kTexelFractionBits - 1);
    if (!linear) {
        return fetchTexel(level, addressU, addressV, borderColour, x >> kTexelFractionBits, y >> kTexelFractionBits);
    }
    const s64 fx = x - kHalf, fy = y - kHalf;
    const s64 x0 = fx >> kTexelFractionBits, y0 = fy >> kTexelFractionBits;
    const u32 ax = static_cast<u32>((fx >> (kTexelFractionBits - 8)) & 0xFF);
    const u32 ay = static_cast<u32>((fy >> (kTexelFractionBits - 8)) & 0xFF);
    return bilinear(fetchTexel(level, addressU, addressV, borderColour, x0, y0),
                    fetchTexel(level, addressU, addressV, borderColour, x0 + 1, y0),
                    fetchTexel(level, addressU, addressV, borderColour, x0, y0 + 1),
                    fetchTexel(level, addressU, addressV, borderColour, x0 + 1, y0 + 1), ax, ay);
}

// ---- Rounding ----

// The nearest integer, halves away from zero (as llround), for |x| < 2^52.
[[nodiscard]] inline s64 roundToNearest(f64 x) {
    const s64 whole = static_cast<s64>(x);
    const f64 rest = x - static_cast<f64>(whole);
    return whole + (rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0);
}

// ---- Triangle set-up ----

// Positions are snapped to 1/kSubpixel pixel.
inline constexpr s64 kSubpixel = 256;

// A triangle's edges on the snapped positions, wound clockwise on the screen
// (y down), with its pixel bounds within the drawn rectangle. Edge i runs
// from corner (i + 1) to (i + 2); its function, positive inside, is the
// weight of corner i, and the three weights of any point sum to area.
struct TriangleEdges {
    u32 order[3] = {0, 1, 2};  // the given corner each corner here came from
    s64 X[3] = {}, Y[3] = {};
    s64 ex[3] = {}, ey[3] = {};
    bool topLeft[3] = {};
    s64 area = 0;
    s64 x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // pixels [x0, x1] x [y0, y1]

    // The weight of corner i at the pixel centre (px, py).
    [[nodiscard]] s64 weight(u32 i, s64 px, s64 py) const {
        const u32 from = (i + 1) % 3;
        return ex[i] * (py * kSubpixel - Y[from]) - ey[i] * (px * kSubpixel - X[from]);
    }
    [[nodiscard]] bool covers(const s64 w[3]) const {
        for (u32 i = 0; i < 3; ++i) {
            if (!(w[i] > 0 || (w[i] == 0 && topLeft[i]))) return false;
        }
        return true;
    }
    // The pixels of row py the triangle covers, within [x0, x1]; false when
    // none. Equal to testing every pixel's weights.
    bool rowSpan(s64 py, s64* first, s64* last) const;
};

// Snaps the corners and sets the edges up; false when nothing of the
// triangle is to be drawn (no area, culled, or outside [left, right) x
// [top, bottom)).
[[nodiscard]] bool setUpTriangle(const f64 xs[3], const f64 ys[3], DWORD cullMode, s32 left, s32 top, s32 right,
                                 s32 bottom, TriangleEdges* edges);

// ---- Exact interpolation over affine triangles ----

using s128 = __int128;

[[nodiscard]] inline s64 floorDiv(s128 n, s64 d) {
    s128 q = n / d;
    if ((n % d != 0) && (n < 0)) --q;
    return static_cast<s64>(q);
}

// An attribute given at the corners as integers, interpolated without
// rounding error: its value at a pixel is floor(sum of value_i x weight_i /
// area), which lies between the corner values.
struct ExactAttribute {
    s64 value[3] = {};  // in the corner order of the triangle's edges

    [[nodiscard]] s64 at(const TriangleEdges& e, const s64 w[3]) const {
        const s128 n = static_cast<s128>(value[0]) * w[0] + static_cast<s128>(value[1]) * w[1] +
                       static_cast<s128>(value[2]) * w[2];
        return floorDiv(n, e.area);
    }
};

// A colour channel (0..255) at the corners, rounded to nearest at a pixel.
[[nodiscard]] inline u32 exactChannel(const TriangleEdges& e, const u32 corner[3], const s64 w[3]) {
    ExactAttribute a;
    for (u32 i = 0; i < 3; ++i) a.value[i] = static_cast<s64>(corner[e.order[i]]) << 8;
    return static_cast<u32>((a.at(e, w) + 128) >> 8);
}

// A corner's texture coordinate as the exact interpolation takes it: the
// normalized coordinate in 1/2^kTexelFractionBits, held within range.
[[nodiscard]] inline s64 fixedCoordinate(f64 value) {
    if (std::isnan(value)) value = 0;
    value = std::clamp(value, -kMaxTextureCoordinate, kMaxTextureCoordinate);
    return roundToNearest(value * static_cast<f64>(s64{1} << kTexelFractionBits));
}

// A corner's distance from a user clip plane as the exact interpolation
// takes it: in 1/2^kClipFractionBits of a unit, held within range (not a
// number counts as on the plane).
inline constexpr u32 kClipFractionBits = 16;
inline constexpr f64 kMaxClipDistance = 1e9;
[[nodiscard]] inline s64 fixedDistance(f64 distance) {
    if (std::isnan(distance)) return 0;
    distance = std::clamp(distance, -kMaxClipDistance, kMaxClipDistance);
    return roundToNearest(distance * static_cast<f64>(s64{1} << kClipFractionBits));
}

// The footprint of one texel step over an affine triangle, in texels of a
// level of size (width, height): the larger of the screen-space derivatives
// of (u, v), which the mip level and the filter are chosen by.
[[nodiscard]] f64 affineFootprint(const TriangleEdges& e, const s64 u[3], const s64 v[3], u32 width, u32 height);

// ---- Mip levels ----

// The level (or the two levels and the weight between them) and the filter
// a sample takes for a texel footprint rho (in texels of the top level).
struct LevelChoice {
    u32 level = 0;
    u32 second = 0;
    f64 weight = 0;  // of the second level
    bool twoLevels = false;
    bool linear = false;
};

[[nodiscard]] LevelChoice chooseLevels(const std::array<DWORD, kD3DSamplerStateCount>& sampler, u32 levelCount,
                                       f64 rho);

// ---- Positions ----

using f64v4 = std::array<f64, 4>;

// A row vector times a matrix.
[[nodiscard]] inline f64v4 transform(const f64v4& v, const D3DMATRIX& m) {
    f64v4 r{};
    for (u32 c = 0; c < 4; ++c) {
        r[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
    }
    return r;
}

[[nodiscard]] inline bool isIdentity(const D3DMATRIX& m) {
    for (u32 r = 0; r < 4; ++r) {
        for (u32 c = 0; c < 4; ++c) {
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

// A row vector through a matrix that may be the identity, which leaves
// finite coordinates as they are.
[[nodiscard]] inline f64v4 transformUnlessIdentity(const f64v4& v, const D3DMATRIX& m, bool identity) {
    return identity ? v : transform(v, m);
}

// Screen coordinates stay within this many viewports of the viewport's
// centre, which keeps the fixed-point edge functions far from overflow.
inline constexpr f64 kGuardBand = 16.0;
// Transformed vertices beyond this many pixels are not drawn.
inline constexpr f64 kMaxScreenCoordinate = 1 << 20;

// The clip-space planes a primitive is cut against: near, far, the guard
// band's four sides and w > 0; a point is inside where every distance is at
// least 0.
inline constexpr u32 kFrustumPlanes = 7;
[[nodiscard]] inline f64 planeDistance(const f64v4& p, u32 plane) {
    switch (plane) {
    case 0: return p[2];                      // near: z >= 0
    case 1: return p[3] - p[2];               // far: z <= w
    case 2: return kGuardBand * p[3] + p[0];  // left guard
    case 3: return kGuardBand * p[3] - p[0];  // right guard
    case 4: return kGuardBand * p[3] + p[1];  // bottom guard
    case 5: return kGuardBand * p[3] - p[1];  // top guard
    default: return p[3] - 1e-9;              // w > 0
    }
}

[[nodiscard]] inline bool insideFrustum(const f64v4& p) {
    for (u32 plane = 0; plane < kFrustumPlanes; ++plane) {
        if (planeDistance(p, plane) < 0) return false;
    }
    return true;
}

// A clip-space position on the screen: x, y, depth and 1/w.
struct ScreenPosition {
    f64 x = 0, y = 0, z = 0, rhw = 1;
};

[[nodiscard]] inline ScreenPosition toScreenPosition(const D3DVIEWPORT& vp, const f64v4& p) {
    const f64 w = p[3];
    // 2D drawing's w of 1 divides nothing (x / 1 is x exactly).
    const f64 x = w == 1.0 ? p[0] : p[0] / w, y = w == 1.0 ? p[1] : p[1] / w, z = w == 1.0 ? p[2] : p[2] / w;
    ScreenPosition r;
    r.x = vp.X + (1.0 + x) * vp.Width * 0.5;
    r.y = vp.Y + (1.0 - y) * vp.Height * 0.5;
    r.z = vp.MinZ + z * (vp.MaxZ - vp.MinZ);
    r.rhw = 1.0 / w;
    return r;
}

// A transformed vertex in clip-space form: its screen position, with 1/rhw
// standing in for w.
[[nodiscard]] inline f64v4 transformedClip(f64 x, f64 y, f64 z, f64 rhw) {
    return {x, y, z, rhw != 0 ? 1.0 / rhw : 1.0};
}

// The screen position of that form.
[[nodiscard]] inline ScreenPosition transformedPosition(const f64v4& clip) {
    return {clip[0], clip[1], clip[2], clip[3] != 0 ? 1.0 / clip[3] : 1.0};
}

[[nodiscard]] inline bool screenPositionSane(const ScreenPosition& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::fabs(v.x) < kMaxScreenCoordinate && std::fabs(v.y) < kMaxScreenCoordinate;
}

}  // namespace kyr::softd3d
