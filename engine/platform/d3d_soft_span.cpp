// The span paths of the software rasterizer and the triangle set-up, level
// choice and footprint it shares with the general path.
#include "engine/platform/d3d_soft_span.h"

#include "engine/platform/band_threads.h"
#include "engine/platform/d3d_soft_pixels.h"
#include "engine/platform/d3d_test_control.h"

#include <atomic>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Tested on compiler and processor family alone, so the wide row code is built even when the
// build's own target lacks AVX2. The target attribute on its functions allows that, and kHasAvx2
// decides at run time whether they are called.
#define KYR_SPAN_AVX2 1
#endif

namespace kyr::softd3d {

// ---- Shared with the general path ----

namespace {

// floor(n / d) and ceil(n / d) for d > 0.
s64 floorDiv64(s64 n, s64 d) {
    // C++ division truncates toward zero, so a negative n with a remainder comes out one too high.
    // For n = -7 and d = 2, n / d is -3 and n % d is -1, and the decrement gives the floor, -4. A
    // divisor below zero would break the sign test.
    s64 q = n / d;
    if (n % d != 0 && n < 0) --q;
    return q;
}

// Negating before and after turns the floor into a ceiling: for 7 / 2, floor(-7 / 2) is -4, so the
// result is 4. The divisor must be positive, as for floorDiv64.
s64 ceilDiv64(s64 n, s64 d) { return -floorDiv64(-n, d); }

}  // namespace

// Solves the three edge inequalities for px on one row and intersects the results with the
// triangle's column bounds. The outputs are written just when the row has at least one pixel, so a
// caller must not read them after false.
bool TriangleEdges::rowSpan(s64 py, s64* first, s64* last) const {
    s64 lo = x0, hi = x1;
    for (u32 i = 0; i < 3 && lo <= hi; ++i) {
        const u32 from = (i + 1) % 3;
        // weight = a + b * px
        const s64 a = ex[i] * (py * kSubpixel - Y[from]) + ey[i] * X[from];
        // Edge i faces corner i and runs from corner i + 1 to corner i + 2. Its weight is linear
        // in px, so a positive b gives a lower bound on the columns, a negative b an upper bound,
        // and zero the same answer for the whole row.
        const s64 b = -ey[i] * kSubpixel;
        // Weights are integers, so "greater than zero" is the same as "at least 1". A top or left
        // edge also accepts 0, and a centre lying exactly on an edge shared by two triangles is
        // therefore drawn by one of them and not by both.
        const s64 least = topLeft[i] ? 0 : 1;
        if (b == 0) {
            if (a < least) return false;
        } else if (b > 0) {
            lo = std::max(lo, ceilDiv64(least - a, b));
        } else {
            hi = std::min(hi, floorDiv64(a - least, -b));
        }
    }
    if (lo > hi) return false;
    *first = lo;
    *last = hi;
    return true;
}

// Snaps the corners, rejects triangles that are degenerate, culled or without a pixel centre in
// their bounds, and leaves the rest with a positive area. The right and bottom limits are
// exclusive. After false the contents of edges are partly filled and must not be used.
bool setUpTriangle(const f64 xs[3], const f64 ys[3], DWORD cullMode, s32 left, s32 top, s32 right, s32 bottom,
                   TriangleEdges* edges) {
    TriangleEdges& e = *edges;
    // Starting from a fresh value matters when the caller reuses the struct: a swap left in order
    // from an earlier triangle would otherwise be applied again.
    e = TriangleEdges{};
    for (u32 i = 0; i < 3; ++i) {
        e.X[i] = roundToNearest(xs[i] * static_cast<f64>(kSubpixel));
        e.Y[i] = roundToNearest(ys[i] * static_cast<f64>(kSubpixel));
    }
    // This is twice the area, in squared subpixel units. Corners at (0,0), (1,0) and (0,1) pixels
    // snap to multiples of 256 and give 256 * 256 = 65536, positive because right and then down is
    // clockwise with y pointing down.
    s64 area = (e.X[1] - e.X[0]) * (e.Y[2] - e.Y[0]) - (e.X[2] - e.X[0]) * (e.Y[1] - e.Y[0]);
    if (area == 0) return false;
    // Positive area: clockwise on the screen (y down).
    if ((cullMode == D3DCULL_CCW && area < 0) || (cullMode == D3DCULL_CW && area > 0)) return false;
    // Inside a triangle of positive area all three weights are non-negative, which the coverage
    // tests and the divisions by area rely on. Swapping two corners gets there, and order
    // remembers the swap so that setUp can fetch the attributes in the same order.
    if (area < 0) {
        std::swap(e.order[1], e.order[2]);
        std::swap(e.X[1], e.X[2]);
        std::swap(e.Y[1], e.Y[2]);
        area = -area;
    }
    e.area = area;
    const s64 minX = std::min({e.X[0], e.X[1], e.X[2]}), maxX = std::max({e.X[0], e.X[1], e.X[2]});
    const s64 minY = std::min({e.Y[0], e.Y[1], e.Y[2]}), maxY = std::max({e.Y[0], e.Y[1], e.Y[2]});
    // The lower bound rounds up and the upper one down to whole pixel centres. With minX = 300 and
    // maxX = 700, (300 + 255) >> 8 is 2 and 700 >> 8 is 2, so column 2 alone can be covered. The
    // shifts by 8 tie these lines to 256 subpixels a pixel.
    e.x0 = std::max<s64>(left, (minX + kSubpixel - 1) >> 8);
    e.x1 = std::min<s64>(right - 1, maxX >> 8);
    e.y0 = std::max<s64>(top, (minY + kSubpixel - 1) >> 8);
    e.y1 = std::min<s64>(bottom - 1, maxY >> 8);
    if (e.x0 > e.x1 || e.y0 > e.y1) return false;
    for (u32 i = 0; i < 3; ++i) {
        const u32 from = (i + 1) % 3, to = (i + 2) % 3;
        e.ex[i] = e.X[to] - e.X[from];
        e.ey[i] = e.Y[to] - e.Y[from];
        // With the corners clockwise and y pointing down, an edge that goes up the screen bounds
        // the triangle on its left, and a level edge that goes right bounds it at the top.
        e.topLeft[i] = e.ey[i] < 0 || (e.ey[i] == 0 && e.ex[i] > 0);
    }
    return true;
}

// Gives how many texels one pixel step crosses, taking the larger of the step along x and the step
// along y. The coordinates are fixed point with 1 meaning the whole texture: if u runs from 0 to 1
// across 128 pixels of a 256 texel wide level, the step along x is 2 texels.
f64 affineFootprint(const TriangleEdges& e, const s64 u[3], const s64 v[3], u32 width, u32 height) {
    // d weight_i / dx = -ey_i * kSubpixel, d weight_i / dy = ex_i * kSubpixel.
    f64 dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
    // An attribute is the sum of its corner values times the weights, divided by the area, so its
    // slope is the same sum over the weights' slopes. The division by the area and by the
    // fixed-point scale is put off to the single factor below.
    for (u32 i = 0; i < 3; ++i) {
        dudx += static_cast<f64>(u[i]) * static_cast<f64>(-e.ey[i] * kSubpixel);
        dudy += static_cast<f64>(u[i]) * static_cast<f64>(e.ex[i] * kSubpixel);
        dvdx += static_cast<f64>(v[i]) * static_cast<f64>(-e.ey[i] * kSubpixel);
        dvdy += static_cast<f64>(v[i]) * static_cast<f64>(e.ex[i] * kSubpixel);
    }
    const f64 scale = 1.0 / (static_cast<f64>(e.area) * static_cast<f64>(s64{1} << kTexelFractionBits));
    dudx *= scale * width;
    dudy *= scale * width;
    dvdx *= scale * height;
    dvdy *= scale * height;
    return std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
}

namespace {

bool isLinearFilter(DWORD filter) { return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC; }

}  // namespace

// Turns a footprint into the level or levels to read and the kind of filter. levelCount must be at
// least 1, because the last level is computed as levelCount - 1 in unsigned arithmetic.
LevelChoice chooseLevels(const std::array<DWORD, kD3DSamplerStateCount>& m, u32 levelCount, f64 rho) {
    LevelChoice c;
    // A footprint of zero has no logarithm. The large negative value stands for full magnification
    // and stays below zero under an ordinary bias.
    f64 lod = rho > 0 ? std::log2(rho) : -1e9;
    lod += dwordToFloat(m[D3DSAMP_MIPMAPLODBIAS]);
    // Written as a negated comparison so that a NaN, which a bias set from arbitrary bits can
    // produce, also ends here instead of reaching the conversions to integer below.
    if (!(lod > 0)) {
        c.linear = isLinearFilter(m[D3DSAMP_MAGFILTER]);
        return c;
    }
    c.linear = isLinearFilter(m[D3DSAMP_MINFILTER]);
    const u32 last = levelCount - 1;
    const u32 first = std::min<u32>(m[D3DSAMP_MAXMIPLEVEL], last);
    // Footprints of more than 2^64 texels all take the last level.
    const f64 bounded = std::min(lod, 64.0);
    switch (m[D3DSAMP_MIPFILTER]) {
    case D3DTEXF_POINT:
        // Rounds to the nearest level: a lod of 1.4 gives floor(1.9) = 1 and a lod of 1.5 gives
        // floor(2.0) = 2. The clamp then keeps it between the most detailed level the sampler
        // allows and the last one present.
        c.level = std::clamp<u32>(static_cast<u32>(std::floor(bounded + 0.5)), first, last);
        return c;
    case D3DTEXF_LINEAR:
    case D3DTEXF_ANISOTROPIC: {
        // A lod of 1.25 reads levels 1 and 2, with weight 0.25 for the second. On the last level
        // there is no next one, so second equals level and twoLevels stays false, which lets setUp
        // keep such a triangle on the span paths.
        c.level = std::clamp<u32>(static_cast<u32>(std::floor(bounded)), first, last);
        c.second = std::min(c.level + 1, last);
        c.weight = std::clamp(lod - std::floor(lod), 0.0, 1.0);
        c.twoLevels = c.second != c.level;
        return c;
    }
    default:
        // Without mip filtering the footprint has already done its part by choosing the
        // minification filter, and the most detailed allowed level is read whatever its size.
        c.level = first;
        return c;
    }
}

// ---- Controls ----

namespace {

// Draws this large (pixels of their triangles' bounds) go out to threads,
// and clears this large.
constexpr u64 kThreadedDrawPixels = 1u << 15;
constexpr u64 kThreadedFillPixels = 1u << 18;
// Draws of this many primitives set them up on the threads.
constexpr u32 kThreadedSetUpPrimitives = 256;
// Bands (and runs of primitives) a thread's share is cut into.
constexpr u32 kBandsPerThread = 3;
// Process-wide switches and counts. They are atomic because a test may set or read them while
// another thread draws.
struct SpanControl {
    std::atomic<bool> enabled{true};
    std::atomic<u32> spanDraws{0};
};

// A function-local static is built on first use, and C++ guarantees that this happens once even
// with several threads. It also gives the control functions in the other namespace and drawSpans
// one shared object.
SpanControl& control() {
    static SpanControl c;
    return c;
}

}  // namespace

}  // namespace kyr::softd3d

namespace kyr::platform::d3d {

// While off, drawSpans returns false before it looks at the state, so the same draws can be run
// through the general path and their pixels compared.
void setSpanPathsEnabled(bool on) { softd3d::control().enabled = on; }
void setRasterThreads(u32 count) { platform::setBandThreads(count); }
// Reads and zeroes the count in one atomic step, so a draw counted at the same moment shows up
// either in this result or in the next one and is not lost between a load and a store.
u32 takeSpanDrawCount() { return softd3d::control().spanDraws.exchange(0); }

}  // namespace kyr::platform::d3d

namespace kyr::softd3d {

// ---- The plan of a draw ----

namespace {

enum class Source : u8 { Texture, Diffuse, Constant };

// One operand of a stage operation. The modifiers are applied in argValue, complement first and
// then replicate. The default, a plain diffuse colour, is what a disabled stage relies on.
struct Arg {
    Source source = Source::Diffuse;
    bool complement = false;
    bool replicate = false;
    u32 constant = 0;
};

// KeepDiffuse is used for alpha alone: it passes the vertex alpha through when the stage has a
// colour operation but no alpha operation, or when the stage is disabled.
enum class Op : u8 { Arg1, Arg2, Modulate, Modulate2x, Modulate4x, Add, Subtract, KeepDiffuse };

// The triangle paths' sampling, the stage combination and the blend, each
// a template parameter of the span loop.
enum class Sampler : u8 { None, Point, Linear };
// The first four are shortcuts that setUp picks when it can prove they equal the stage's
// arithmetic. Program runs the plan's operations pixel by pixel and covers whatever remains.
enum class Combine : u8 { TextureOnly, Modulate, AddColour, Constant, Program };
enum class Blend : u8 { Opaque, Alpha, Additive, Factors };

// Everything the span loops need from the pipeline state, worked out once per draw by makePlan and
// then only read, so the threads share it without locks. Its pointers do not own anything: the
// state must hold the texture and the surfaces until the draw has finished.
struct DrawPlan {
    // Stage 0.
    Op colourOp = Op::Arg1, alphaOp = Op::KeepDiffuse;
    Arg c1, c2, a1, a2;
    bool usesTexture = false;
    const TextureData* texture = nullptr;
    const std::array<DWORD, kD3DSamplerStateCount>* sampler = nullptr;
    DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    u32 borderColour = 0;
    u32 texCoordSet = 0;
    // Pixel tests.
    bool alphaTest = false;
    DWORD alphaFunc = D3DCMP_ALWAYS;
    u32 alphaRef = 0;
    SurfaceData* depth = nullptr;  // while the depth test is on
    DWORD depthFunc = D3DCMP_LESSEQUAL;
    bool depthWrite = false;
    // The depth surface holds one cleared value everywhere, which each
    // triangle (of one depth) is tested against once: it draws untested
    // or not at all.
    bool depthOneValue = false;
    // Output.
    SurfaceData* target = nullptr;
    bool direct32 = false;   // A8R8G8B8 or X8R8G8B8: 32-bit words
    bool opaqueDest = false;  // X8R8G8B8: reads back with alpha 255
    // Holds the channels that are not to be written, the inverse of the colour write mask. With
    // red, green and blue enabled and alpha not, it is 0xFF000000; zero means that whole pixels
    // can be stored.
    u32 keep = 0;            // bits the write mask keeps
    Blend blend = Blend::Opaque;
    DWORD sourceBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    bool flat = false;
    DWORD cull = D3DCULL_CCW;
    // User clip planes, on untransformed vertices.
    u32 clipMask = 0;
    std::array<std::array<f32, 4>, kD3DMaxUserClipPlanes> clipPlanes{};
};

// Translates one stage argument. False means a selector or modifier bit that the span paths do not
// know, which makes makePlan refuse the draw; arg may be half filled by then.
bool argOf(const PipelineState& s, DWORD value, Arg* arg) {
    arg->complement = (value & D3DTA_COMPLEMENT) != 0;
    arg->replicate = (value & D3DTA_ALPHAREPLICATE) != 0;
    if (value & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
    switch (value & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
    case D3DTA_CURRENT: arg->source = Source::Diffuse; return true;  // the current colour of stage 0
    case D3DTA_TEXTURE: arg->source = Source::Texture; return true;
    case D3DTA_TFACTOR:
        arg->source = Source::Constant;
        arg->constant = s.render[D3DRS_TEXTUREFACTOR];
        return true;
    // The plan covers stage 0 alone and refuses a stage that writes the temporary register, so
    // nothing has been stored there and it reads as zero.
    case D3DTA_TEMP:
        arg->source = Source::Constant;
        arg->constant = 0;
        return true;
    case D3DTA_CONSTANT:
        arg->source = Source::Constant;
        arg->constant = s.stage[0][D3DTSS_CONSTANT];
        return true;
    default: return false;
    }
}

// Accepts the operations that need nothing beyond their two arguments. Any other leaves out
// untouched and returns false, which sends the draw to the general path.
bool opOf(DWORD op, Op* out) {
    switch (op) {
    case D3DTOP_SELECTARG1: *out = Op::Arg1; return true;
    case D3DTOP_SELECTARG2: *out = Op::Arg2; return true;
    case D3DTOP_MODULATE: *out = Op::Modulate; return true;
    case D3DTOP_MODULATE2X: *out = Op::Modulate2x; return true;
    case D3DTOP_MODULATE4X: *out = Op::Modulate4x; return true;
    case D3DTOP_ADD: *out = Op::Add; return true;
    case D3DTOP_SUBTRACT: *out = Op::Subtract; return true;
    default: return false;
    }
}

bool knownBlendFactor(DWORD factor) { return factor >= D3DBLEND_ZERO && factor <= D3DBLEND_SRCALPHASAT; }

// The state of the draw as the span paths run it; false when they cannot.
bool makePlan(const PipelineState& s, bool transformed, DrawPlan* plan) {
    const auto& r = s.render;
    DrawPlan& p = *plan;
    // Lighting needs normals, lights and material, which readVertex does not evaluate. Vertices
    // that arrive already transformed are not lit, so for them the render state does not matter.
    if (!transformed && r[D3DRS_LIGHTING]) return false;
    if (r[D3DRS_FILLMODE] != D3DFILL_SOLID) return false;
    if (!transformed) {
        p.clipMask = r[D3DRS_CLIPPLANEENABLE] & ((1u << kD3DMaxUserClipPlanes) - 1);
        p.clipPlanes = s.clipPlanes;
    }
    // Fog that is enabled with both modes at none has no formula to apply, so such a draw can stay
    // here.
    if (r[D3DRS_FOGENABLE] && (r[D3DRS_FOGTABLEMODE] != D3DFOG_NONE || r[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE)) {
        return false;
    }
    if (r[D3DRS_SPECULARENABLE]) return false;
    SurfaceData* ds = s.depthStencil.get();
    // The stencil state matters just when there is a stencil plane to test or change; with an
    // empty one the enabled test has nothing to act on.
    if (r[D3DRS_STENCILENABLE] && ds && !ds->stencil.empty()) return false;
    if (ds && r[D3DRS_ZENABLE] != D3DZB_FALSE) {
        p.depth = ds;
        p.depthFunc = r[D3DRS_ZFUNC];
        p.depthWrite = r[D3DRS_ZWRITEENABLE] != 0;
        // Left waiting by the caller only for a draw it cannot change.
        p.depthOneValue = ds->depthWaiting;
    }

    const auto& t0 = s.stage[0];
    const DWORD colourOp = t0[D3DTSS_COLOROP];
    // Zero counts as disabled too. The stage then passes the vertex colour: Arg1 selects c1, which
    // still has its default source, the diffuse colour, and KeepDiffuse does the same for alpha.
    if (colourOp == D3DTOP_DISABLE || colourOp == 0) {
        p.colourOp = Op::Arg1;
        p.alphaOp = Op::KeepDiffuse;
    } else {
        if ((t0[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) return false;
        // The span loops evaluate a single stage, so an active second stage means the draw has to
        // go elsewhere. Stages after a disabled one do not run, which is why looking at stage 1 is
        // enough.
        const DWORD next = s.stage[1][D3DTSS_COLOROP];
        if (next != D3DTOP_DISABLE && next != 0) return false;
        if (!opOf(colourOp, &p.colourOp)) return false;
        if (!argOf(s, t0[D3DTSS_COLORARG1], &p.c1) || !argOf(s, t0[D3DTSS_COLORARG2], &p.c2)) return false;
        const DWORD alphaOp = t0[D3DTSS_ALPHAOP];
        if (alphaOp == D3DTOP_DISABLE || alphaOp == 0) {
            p.alphaOp = Op::KeepDiffuse;
        } else {
            if (!opOf(alphaOp, &p.alphaOp)) return false;
            if (!argOf(s, t0[D3DTSS_ALPHAARG1], &p.a1) || !argOf(s, t0[D3DTSS_ALPHAARG2], &p.a2)) return false;
        }
    }
    // An argument counts as read only if the operation looks at it. With SELECTARG2 and the
    // texture as first argument, the texture has no effect, and the draw need not sample it or
    // meet the conditions on texture coordinates below.
    auto reads = [&](Op op, const Arg& a1, const Arg& a2, Source source) {
        if (op == Op::KeepDiffuse) return false;
        const bool first = op != Op::Arg2 && a1.source == source;
        const bool second = op != Op::Arg1 && a2.source == source;
        return first || second;
    };
    p.usesTexture = reads(p.colourOp, p.c1, p.c2, Source::Texture) || reads(p.alphaOp, p.a1, p.a2, Source::Texture);
    if (p.usesTexture) {
        const TextureData* texture = s.textures[0].get();
        // Without a texture the stage reads white.
        p.usesTexture = texture && !texture->levels.empty();
        if (p.usesTexture) {
            const DWORD index = t0[D3DTSS_TEXCOORDINDEX];
            // The upper half of this state selects coordinates generated from the position or
            // normal in place of a set stored in the vertex. The span paths read stored sets only.
            if (index & 0xFFFF0000u) return false;
            const DWORD count = t0[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
            // A count from 1 to 4 asks for the texture matrix to be applied, which readVertex does
            // not do.
            if (!transformed && count >= 1 && count <= 4) return false;
            if (index >= 8) return false;
            p.texture = texture;
            p.sampler = &s.sampler[0];
            p.addressU = s.sampler[0][D3DSAMP_ADDRESSU];
            p.addressV = s.sampler[0][D3DSAMP_ADDRESSV];
            p.borderColour = s.sampler[0][D3DSAMP_BORDERCOLOR];
            p.texCoordSet = index;
        }
    }

    if (r[D3DRS_ALPHATESTENABLE]) {
        p.alphaTest = true;
        p.alphaFunc = r[D3DRS_ALPHAFUNC];
        p.alphaRef = r[D3DRS_ALPHAREF] & 0xFF;
    }
    if (r[D3DRS_ALPHABLENDENABLE]) {
        if (r[D3DRS_BLENDOP] != D3DBLENDOP_ADD || r[D3DRS_SEPARATEALPHABLENDENABLE]) return false;
        DWORD sb = r[D3DRS_SRCBLEND], db = r[D3DRS_DESTBLEND];
        // The two BOTH values fix the destination factor as well, so they override whatever was
        // set for it. They are resolved here so that the comparisons below and blendFactor see
        // ordinary factors.
        if (sb == D3DBLEND_BOTHSRCALPHA) {
            sb = D3DBLEND_SRCALPHA;
            db = D3DBLEND_INVSRCALPHA;
        } else if (sb == D3DBLEND_BOTHINVSRCALPHA) {
            sb = D3DBLEND_INVSRCALPHA;
            db = D3DBLEND_SRCALPHA;
        }
        // Any other value blends as one.
        if (!knownBlendFactor(sb)) sb = D3DBLEND_ONE;
        if (!knownBlendFactor(db)) db = D3DBLEND_ONE;
        p.sourceBlend = sb;
        p.destBlend = db;
        // The common pairs get loops of their own. One and zero together leave the source
        // unchanged, so this ends as Opaque even though blending is enabled. Other pairs go
        // through blendFactors channel by channel.
        if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_INVSRCALPHA) {
            p.blend = Blend::Alpha;
        } else if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_ONE) {
            p.blend = Blend::Additive;
        } else if (sb == D3DBLEND_ONE && db == D3DBLEND_ZERO) {
            p.blend = Blend::Opaque;
        } else {
            p.blend = Blend::Factors;
        }
    }
    SurfaceData* target = s.renderTarget.get();
    // The target pointer is used without a check, so a render target must be set before a draw
    // gets here. A format with no known pixel size is refused.
    if (colorFormatBytes(target->format) == 0) return false;
    p.target = target;
    p.direct32 = target->format == D3DFMT_A8R8G8B8 || target->format == D3DFMT_X8R8G8B8;
    p.opaqueDest = target->format == D3DFMT_X8R8G8B8;
    const DWORD mask = r[D3DRS_COLORWRITEENABLE];
    if (!(mask & D3DCOLORWRITEENABLE_RED)) p.keep |= 0x00FF0000u;
    if (!(mask & D3DCOLORWRITEENABLE_GREEN)) p.keep |= 0x0000FF00u;
    if (!(mask & D3DCOLORWRITEENABLE_BLUE)) p.keep |= 0x000000FFu;
    if (!(mask & D3DCOLORWRITEENABLE_ALPHA)) p.keep |= 0xFF000000u;
    p.flat = r[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    p.cull = r[D3DRS_CULLMODE];
    return true;
}

// ---- Pixel arithmetic ----

u32 argValue(const Arg& a, u32 texture, u32 diffuse) {
    // The order of the two modifiers matters. For an alpha of 0x40 with both set, the complement
    // makes it 0xBF and the multiplication copies that into the four bytes, giving 0xBFBFBFBF.
    u32 c = a.source == Source::Texture ? texture : a.source == Source::Diffuse ? diffuse : a.constant;
    if (a.complement) c = ~c;
    if (a.replicate) c = (c >> 24) * 0x01010101u;
    return c;
}

// Works on one channel, both operands from 0 to 255. The doubled and quadrupled products are
// rounded once, after scaling, and then held at 255: for 200 and 100, Modulate2x gives (40000 +
// 127) / 255 = 157, whereas Modulate4x comes to 314 and is held at 255.
u32 operate(Op op, u32 x, u32 y) {
    switch (op) {
    case Op::Arg1: return x;
    case Op::Arg2: return y;
    case Op::Modulate: return div255(x * y);
    case Op::Modulate2x: return std::min(255u, (2 * x * y + 127) / 255);
    case Op::Modulate4x: return std::min(255u, (4 * x * y + 127) / 255);
    case Op::Add: return std::min(255u, x + y);
    case Op::Subtract: return x > y ? x - y : 0u;
    case Op::KeepDiffuse: return y;
    }
    return x;
}

// Stage 0 as the plan has it, on one pixel's texel and diffuse colour.
u32 runProgram(const DrawPlan& p, u32 texture, u32 diffuse) {
    const u32 c1 = argValue(p.c1, texture, diffuse), c2 = argValue(p.c2, texture, diffuse);
    u32 out = 0;
    // Stops before shift 24 because alpha has an operation and arguments of its own, evaluated
    // after the loop.
    for (u32 shift = 0; shift < 24; shift += 8) {
        out |= operate(p.colourOp, channelOf(c1, shift), channelOf(c2, shift)) << shift;
    }
    u32 alpha;
    if (p.alphaOp == Op::KeepDiffuse) {
        alpha = diffuse >> 24;
    } else {
        alpha = operate(p.alphaOp, argValue(p.a1, texture, diffuse) >> 24, argValue(p.a2, texture, diffuse) >> 24);
    }
    return out | (alpha << 24);
}

// Here a is the source alpha and b the reference value. A function value outside the known ones
// lets the pixel through.
bool passes(DWORD func, u32 a, u32 b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

// The floating-point twin of passes, with a the new depth and b the stored one. It serves both the
// test of each pixel in drawRows and the single test against a waiting clear in setUp.
bool depthPasses(DWORD func, f32 a, f32 b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

// The four channels of a 32-bit colour spread into 16-bit lanes.
constexpr u64 kLanes = 0x00FF00FF00FF00FFull;
// For a colour 0xAARRGGBB the result is 0x00AA00GG00RR00BB: blue and red stay where they are,
// green and alpha move up by 24 bits. The lanes are thus not in byte order, which the masks
// applied to spread values have to follow.
inline u64 spread(u32 c) {
    const u64 v = c;
    return (v | (v << 24)) & kLanes;
}
// Undoes spread: the shift by 24 brings green and alpha back between blue and red, and the cast
// drops the upper half. Each lane must be at most 255, or its high bits would land in a
// neighbouring channel.
inline u32 gather(u64 lanes) { return static_cast<u32>(lanes | (lanes >> 24)); }
// round(lane / 255) in each lane, lanes at most 65025.
inline u64 div255Lanes(u64 x) {
    // Adding 128 and then a 256th of the sum replaces the division. For 200 * 100 = 20000: 20128 +
    // 78 = 20206, and 20206 >> 8 is 78, the rounded value of 78.43. The largest lane reaches 65025
    // + 128 + 254 = 65407, so nothing carries into the next one.
    x += 0x0080008000800080ull;
    return ((x + ((x >> 8) & kLanes)) >> 8) & kLanes;
}

// The source weighed by its alpha added to the destination, each channel
// held at 255.
inline u32 blendAdditive(u32 src, u32 dst) {
    const u32 a = src >> 24;
    if (a == 0) return dst;
    // The source's alpha lane is weighed by alpha as well, as the separate channel of a SRCALPHA
    // and ONE blend. Each lane of the sum is at most 510, so an overflow shows in bit 8 alone.
    u64 sum = div255Lanes(spread(src) * a) + spread(dst);
    // Picks out bit 8 of each lane and multiplies it into a full byte. For 200 + 100 = 300 = 0x12C
    // the bit is set, OR with 0xFF makes the low byte 0xFF, and the mask leaves 255; a lane
    // without the bit is unchanged.
    const u64 over = (sum >> 8) & 0x0001000100010001ull;
    sum = (sum | (over * 0xFF)) & kLanes;
    return gather(sum);
}

// Returns the weight, from 0 to 255, that multiplies one channel. The colour factors depend on the
// channel being blended, and the saturating factor is full for alpha and limited by the room left
// in the destination alpha for the colours.
u32 blendFactor(DWORD factor, u32 shift, u32 src, u32 dst) {
    const u32 sc = channelOf(src, shift), dc = channelOf(dst, shift), sa = src >> 24, da = dst >> 24;
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 255 - sc;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 255 - dc;
    case D3DBLEND_SRCALPHASAT: return shift == 24 ? 255 : std::min(sa, 255 - da);
    default: return 255;
    }
}

u32 blendFactors(const DrawPlan& p, u32 src, u32 dst) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        // Both products are summed before the one division, so the blend is rounded once. The sum
        // can reach 2 * 65025, which exceeds full scale, hence the limit at 255.
        const u32 n = channelOf(src, shift) * blendFactor(p.sourceBlend, shift, src, dst) +
                      channelOf(dst, shift) * blendFactor(p.destBlend, shift, src, dst);
        out |= std::min(255u, (n + 127) / 255) << shift;
    }
    return out;
}

// ---- Triangles ----

// floor(n / d) for d > 0, in 64 bits when n fits.
inline s64 floorQuotient(s128 n, s64 d) {
    // A 128-bit division is far slower than a 64-bit one, and most starting values fit the shorter
    // type. The divisor is positive, so even INT64_MIN can be divided without overflow.
    if (n >= INT64_MIN && n <= INT64_MAX) {
        const s64 m = static_cast<s64>(n);
        s64 q = m / d;
        if (m % d != 0 && m < 0) --q;
        return q;
    }
    return floorDiv(n, d);
}

// A fixed change of a walked value, as whole steps and the remainder.
struct Step {
    // The remainder is kept from 0 up to but not including the divisor, also for negative changes:
    // a change of -7 over 4 is q = -2 and r = 1. That is what lets Walk correct itself with a
    // single comparison.
    s64 q = 0, r = 0;
};

// floor(n / d) for an n that changes by fixed amounts, kept as quotient and
// remainder (0 <= r < d) so that no step divides.
struct Walk {
    // The value walked is q + r / d exactly, so no rounding error builds up over a row or down a
    // triangle, and the result after many steps equals a fresh division at that pixel.
    s64 q = 0, r = 0, d = 1;

    // The divisor has to be the one the steps were made for, since their remainders are counted in
    // it: the triangle's area for attributes, the edge's slope for EdgeWalks.
    void set(s128 n, s64 divisor) {
        d = divisor;
        q = floorQuotient(n, d);
        r = static_cast<s64>(n - static_cast<s128>(q) * d);
    }
    void add(const Step& s) {
        q += s.q;
        r += s.r;
        // Both remainders are below d, so their sum is below 2d and one carry is enough. With d =
        // 4, adding r = 2 to r = 3 gives 5, which becomes r = 1 with q one higher.
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
    // The exact inverse of add: the remainders' difference lies above -d, so one borrow restores
    // the range. moveAlong uses it when a row begins to the left of the one before.
    void subtract(const Step& s) {
        q -= s.q;
        r -= s.r;
        if (r < 0) {
            r += d;
            --q;
        }
    }
};

// The step of a change over a divisor; false when its whole steps would not
// fit in 64 bits.
bool stepOf(s128 change, s64 d, Step* step) {
    // Steps of up to 2^61 whole units are accepted, which leaves room in a 64-bit quotient. The
    // comparison is made in 128 bits, before anything is narrowed. A refusal here travels through
    // prepareSteps and turns down the whole draw.
    const s128 limit = static_cast<s128>(d) * (s64{1} << 61);
    if (change > limit || -change > limit) return false;
    step->q = floorQuotient(change, d);
    step->r = static_cast<s64>(change - static_cast<s128>(step->q) * d);
    return true;
}

// The change of an exact attribute from one pixel to the next on a row
// (along x) or from one row to the next (along y).
s128 attributeChange(const ExactAttribute& a, const TriangleEdges& e, bool alongY) {
    // The result is the change of the undivided sum of values times weights; stepOf divides it by
    // the area. Moving one pixel right changes weight i by -ey[i] * kSubpixel, and one row down by
    // ex[i] * kSubpixel.
    s128 change = 0;
    for (u32 i = 0; i < 3; ++i) {
        change += static_cast<s128>(a.value[i]) * (alongY ? e.ex[i] * kSubpixel : -e.ey[i] * kSubpixel);
    }
    return change;
}

// An exact attribute with its steps along x and y.
struct WalkedAttribute {
    ExactAttribute a;
    Step x, y;

    // Must run before x and y are used, and after the corner values are final. drawSpans does this
    // through prepareSteps once a triangle can no longer gain a partner.
    bool prepare(const TriangleEdges& e) {
        return stepOf(attributeChange(a, e, false), e.area, &x) && stepOf(attributeChange(a, e, true), e.area, &y);
    }
    // Sets the walk to the attribute's value at the pixel whose weights are given. The weights add
    // up to the area, so dividing by it yields the interpolated value, held as floor and
    // remainder. The products are formed in 128 bits because value and weight together can exceed
    // 64.
    void start(Walk* w, const TriangleEdges& e, const s64 weights[3]) const {
        w->set(static_cast<s128>(a.value[0]) * weights[0] + static_cast<s128>(a.value[1]) * weights[1] +
                   static_cast<s128>(a.value[2]) * weights[2],
               e.area);
    }
};

// The three edges walked down the rows: each bounds a row's span on one
// side, or (a horizontal edge) lets the whole row in or none of it.
struct EdgeWalks {
    // State for one row at a time: a is each edge's weight at column 0, da its change per row, and
    // walk holds the bound solved for px. Default values describe three horizontal edges that
    // accept every row, so an unused instance can be advanced without effect.
    Walk walk[3];
    Step step[3];
    s64 a[3] = {}, da[3] = {}, least[3] = {};
    s32 side[3] = {};  // 1: lower bound, -1: upper bound, 0: horizontal

    // Has to be called with the first row to be drawn; from there nextRow carries the bounds down.
    // The divisions of the whole band happen here, at most two for each edge.
    void start(const TriangleEdges& e, s64 py) {
        for (u32 i = 0; i < 3; ++i) {
            const u32 from = (i + 1) % 3;
            // The weight along the row is a + b * px.
            a[i] = e.ex[i] * (py * kSubpixel - e.Y[from]) + e.ey[i] * e.X[from];
            da[i] = e.ex[i] * kSubpixel;
            least[i] = e.topLeft[i] ? 0 : 1;
            const s64 b = -e.ey[i] * kSubpixel;
            side[i] = b > 0 ? 1 : b < 0 ? -1 : 0;
            if (side[i] != 0) {
                // Lower bound ceil((least - a) / b) = -floor((a - least) / b);
                // upper bound floor((a - least) / -b).
                const s64 d = b > 0 ? b : -b;
                // Lower and upper bounds both come from floor((a - least) / |b|), the lower one by
                // negation, so one walk serves either side. With |b| = 512 and da = -768 the step
                // is q = -2 and r = 256, which is -1.5 columns a row.
                walk[i].set(a[i] - least[i], d);
                step[i].q = floorDiv64(da[i], d);
                step[i].r = da[i] - step[i].q * d;
            }
        }
    }
    // Yields the same columns as TriangleEdges::rowSpan without dividing. The starting bounds are
    // those in e, so the caller passes the edges that this walk was started with.
    [[nodiscard]] bool span(const TriangleEdges& e, s64* first, s64* last) const {
        s64 lo = e.x0, hi = e.x1;
        for (u32 i = 0; i < 3; ++i) {
            if (side[i] == 0) {
                if (a[i] < least[i]) return false;
            } else if (side[i] > 0) {
                lo = std::max(lo, -walk[i].q);
            } else {
                hi = std::min(hi, walk[i].q);
            }
        }
        *first = lo;
        *last = hi;
        return lo <= hi;
    }
    // Call it once for each row, including rows that turned out empty, or the bounds fall out of
    // step with py.
    void nextRow() {
        for (u32 i = 0; i < 3; ++i) {
            a[i] += da[i];
            if (side[i] != 0) walk[i].add(step[i]);
        }
    }
};

struct FastTriangle;
using SpanFunction = void (*)(const DrawPlan&, const FastTriangle&, s64, s64);

// One triangle, or one pair, ready to draw. setUp fills in the state and corner values, pairUp may
// then add a partner, and prepareSteps computes the steps last. After that the drawing threads
// only read it.
struct FastTriangle {
    TriangleEdges e;
    // With a partner: the two halves of a parallelogram whose attributes
    // are one plane (a quad of 2D drawing), drawn as one span a row. Every
    // pixel takes the attributes from the first half's corners, which give
    // the same values as the partner's where it covers.
    bool paired = false;
    TriangleEdges partner;
    // The instance of drawRows chosen for this triangle. Because sampler, combination and blend
    // are fixed in it, equal pointers also tell pairUp that two triangles are drawn alike.
    SpanFunction span = nullptr;
    bool gradient = false;
    u32 colour = 0;                 // the colour of every pixel, unless a gradient
    WalkedAttribute channel[4];     // a, r, g, b in 1/256, for a gradient
    const SurfaceData* level = nullptr;
    bool addressed = false;         // texels outside the level are reached
    WalkedAttribute u, v;           // in fixed-point texels of the level
    f32 z = 0;
    bool depthTested = false;  // each pixel against the depth surface
    // The clip planes that cut the triangle (those it lies wholly inside
    // of cut nothing), and its distances from them.
    u32 clipCount = 0;
    u32 clipPlane[kD3DMaxUserClipPlanes] = {};
    WalkedAttribute clip[kD3DMaxUserClipPlanes];
};

inline u32 loadTexel(const DrawPlan& p, const FastTriangle& t, s64 x, s64 y, bool opaque) {
    // Casting to unsigned turns a negative coordinate into a very large one, so a single
    // comparison covers both ends. When addressed is false the corners have already shown that no
    // sample leaves the level, and the test is skipped.
    if (t.addressed &&
        (static_cast<u64>(x) >= t.level->width || static_cast<u64>(y) >= t.level->height)) {
        return fetchTexel(*t.level, p.addressU, p.addressV, p.borderColour, x, y);
    }
    const u8* at = t.level->bytes.data() + static_cast<std::size_t>(y) * t.level->pitch;
    // With opaque set the format is X8R8G8B8, whose top byte carries no alpha, so it is replaced
    // by 255.
    if (t.level->format == D3DFMT_A8R8G8B8 || opaque) {
        u32 c;
        std::memcpy(&c, at + static_cast<std::size_t>(x) * 4, 4);
        return opaque ? c | 0xFF000000u : c;
    }
    return decodePixel(t.level->format, at + static_cast<std::size_t>(x) * colorFormatBytes(t.level->format));
}

// A filtered sample of four 32-bit texels lying inside the level: the two
// of row0 at texels and texels + 4, the two below them a pitch on. The
// weights apply along x and then along y, which sums exactly the products
// of bilinear() and rounds them as it does.
__attribute__((always_inline)) inline u32 bilinearInside(const u8* texels, std::size_t pitch, u32 ax, u32 ay) {
#if defined(__SSE2__)
    // Loads eight bytes a row, two texels, and widens each channel to 16 bits. The caller must
    // make sure that the right and lower neighbours exist, since nothing here checks the bounds.
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels)), zero);
    const __m128i below =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + pitch)), zero);
    const s16 left = static_cast<s16>(256 - ax), right = static_cast<s16>(ax);
    const __m128i wx = _mm_set_epi16(right, right, right, right, left, left, left, left);
    // Each product is at most 255 x 256, and so is each row's sum.
    const __m128i t = _mm_mullo_epi16(top, wx), b = _mm_mullo_epi16(below, wx);
    // The upper half of each register holds the right-hand texels already weighed; shifting it
    // down by eight bytes and adding gives the blended row in the four low lanes.
    const __m128i rowTop = _mm_add_epi16(t, _mm_srli_si128(t, 8));
    const __m128i rowBelow = _mm_add_epi16(b, _mm_srli_si128(b, 8));
    const __m128i wTop = _mm_set1_epi16(static_cast<s16>(256 - ay)), wBelow = _mm_set1_epi16(static_cast<s16>(ay));
    // The second weighting needs 32 bits, so the low and the high halves of the unsigned 16-bit
    // products are computed separately and interleaved into full ones.
    const __m128i upper = _mm_unpacklo_epi16(_mm_mullo_epi16(rowTop, wTop), _mm_mulhi_epu16(rowTop, wTop));
    const __m128i lower = _mm_unpacklo_epi16(_mm_mullo_epi16(rowBelow, wBelow), _mm_mulhi_epu16(rowBelow, wBelow));
    // The four weights total 256 * 256 = 65536, so adding half of that and shifting by 16 rounds
    // to nearest. Channel values 10, 20, 30 and 40 with ax = ay = 128 sum to 1638400, which comes
    // out as 25.
    const __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(upper, lower), _mm_set1_epi32(32768)), 16);
    const __m128i words = _mm_packs_epi32(sum, zero);
    return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
#else
    u32 c[4];
    std::memcpy(&c[0], texels, 8);
    std::memcpy(&c[2], texels + pitch, 8);
    return bilinear(c[0], c[1], c[2], c[3], ax, ay);
#endif
}

template <Sampler S>
inline u32 sampleAt(const DrawPlan& p, const FastTriangle& t, s64 x, s64 y, bool opaque) {
    if constexpr (S == Sampler::Point) {
        // The arithmetic shift rounds down for negative coordinates too, so a position just left
        // of the level becomes texel -1 and not 0, and the address mode then sees the right one.
        return loadTexel(p, t, x >> kTexelFractionBits, y >> kTexelFractionBits, opaque);
    } else if constexpr (S == Sampler::Linear) {
        constexpr s64 kHalf = s64{1} << (kTexelFractionBits - 1);
        // Texel centres lie half a texel in, so the left neighbour is found after taking that half
        // off. At x = 3.25 texels, fx is 2.75: x0 is 2 and ax is 0.75 * 256 = 192, the weight of
        // texel 3.
        const s64 fx = x - kHalf, fy = y - kHalf;
        const s64 x0 = fx >> kTexelFractionBits, y0 = fy >> kTexelFractionBits;
        const u32 ax = static_cast<u32>((fx >> (kTexelFractionBits - 8)) & 0xFF);
        const u32 ay = static_cast<u32>((fy >> (kTexelFractionBits - 8)) & 0xFF);
        const SurfaceData& level = *t.level;
        if (x0 >= 0 && y0 >= 0 && static_cast<u64>(x0) + 1 < level.width && static_cast<u64>(y0) + 1 < level.height &&
            (opaque || level.format == D3DFMT_A8R8G8B8)) {
            // The four texels lie inside the level, two by two in its rows.
            const u8* at = level.bytes.data() + static_cast<std::size_t>(y0) * level.pitch +
                           static_cast<std::size_t>(x0) * 4;
            return bilinearInside(at, level.pitch, ax, ay) | (opaque ? 0xFF000000u : 0u);
        }
        if (x0 >= 0 && y0 >= 0 && static_cast<u64>(x0) + 1 < level.width && static_cast<u64>(y0) + 1 < level.height &&
            level.format == D3DFMT_R8G8B8) {
            // Three bytes a texel (blue first): widened to words first.
            const u8* at = level.bytes.data() + static_cast<std::size_t>(y0) * level.pitch +
                           static_cast<std::size_t>(x0) * 3;
            auto word = [](const u8* b) {
                return 0xFF000000u | (static_cast<u32>(b[2]) << 16) | (static_cast<u32>(b[1]) << 8) | b[0];
            };
            const u32 four[4] = {word(at), word(at + 3), word(at + level.pitch), word(at + level.pitch + 3)};
            return bilinearInside(reinterpret_cast<const u8*>(four), 8, ax, ay);
        }
        // Samples at the border, or in other formats, fetch the four texels one by one, so that
        // each goes through the address mode by itself. In a wrapped texture the right neighbour
        // may come from the opposite edge.
        return bilinear(loadTexel(p, t, x0, y0, opaque), loadTexel(p, t, x0 + 1, y0, opaque),
                        loadTexel(p, t, x0, y0 + 1, opaque), loadTexel(p, t, x0 + 1, y0 + 1, opaque), ax, ay);
    } else {
        (void)p, (void)t, (void)x, (void)y, (void)opaque;
        // White is the neutral texel: modulating with it leaves the other operand unchanged, and
        // it is also what a stage without a texture reads.
        return 0xFFFFFFFFu;
    }
}

template <Combine C>
inline u32 combine(const DrawPlan& p, u32 texture, u32 diffuse) {
    if constexpr (C == Combine::TextureOnly) {
        (void)p, (void)diffuse;
        return texture;
    } else if constexpr (C == Combine::Modulate) {
        (void)p;
        return packArgb(div255((texture >> 24) * (diffuse >> 24)),
                        div255(channelOf(texture, 16) * channelOf(diffuse, 16)),
                        div255(channelOf(texture, 8) * channelOf(diffuse, 8)),
                        div255((texture & 0xFF) * (diffuse & 0xFF)));
    } else if constexpr (C == Combine::AddColour) {
        (void)p;
        const u32 alpha = div255((texture >> 24) * (diffuse >> 24));
        // The masks remove the alpha lane, the topmost one, so that the addition touches the three
        // colours alone. Overflowing lanes are then filled to 255 as in blendAdditive, and alpha,
        // which is multiplied, is put in separately.
        u64 sum = (spread(texture) & 0x0000FFFFFFFFFFFFull) + (spread(diffuse) & 0x0000FFFFFFFFFFFFull);
        const u64 over = (sum >> 8) & 0x0001000100010001ull;
        sum = (sum | (over * 0xFF)) & kLanes;
        return (gather(sum) & 0x00FFFFFFu) | (alpha << 24);
    } else if constexpr (C == Combine::Constant) {
        (void)p, (void)texture;
        // setUp has already run the stage for this triangle and stored the outcome as its colour,
        // so diffuse is the finished source here.
        return diffuse;
    } else {
        return runProgram(p, texture, diffuse);
    }
}

template <Blend B>
inline u32 blend(const DrawPlan& p, u32 src, u32 dst) {
    if constexpr (B == Blend::Opaque) {
        (void)p, (void)dst;
        return src;
    } else if constexpr (B == Blend::Alpha) {
        (void)p;
        return blendAlpha(src, dst);
    } else if constexpr (B == Blend::Additive) {
        (void)p;
        return blendAdditive(src, dst);
    } else {
        return blendFactors(p, src, dst);
    }
}

// A row whose texels are the level's, one to a pixel from the left: the
// texels and the pixels both run on in memory, four at a time with SSE2.
#if defined(__SSE2__)
// round(x * y / 255) per 16-bit lane (x * y at most 65025).
inline __m128i mulDiv255(__m128i x, __m128i y) {
    // The 16-bit form of div255Lanes: the largest sum, 65025 + 128 + 254 = 65407, still fits an
    // unsigned lane. The shifts must be logical, since such values have the top bit set.
    const __m128i n = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(n, _mm_srli_epi16(n, 8)), 8);
}

// Each pixel's alpha in all four of its 16-bit lanes.
inline __m128i alphaLanes(__m128i px) {
    // The selector 0xFF picks lane 3 for the four positions of each half. After unpacking, lane 3
    // of a half is its pixel's alpha.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0xFF), 0xFF);
}

template <Combine C>
inline __m128i combineLanes(__m128i texel, __m128i colour) {
    if constexpr (C == Combine::Modulate) {
        return mulDiv255(texel, colour);
    } else if constexpr (C == Combine::AddColour) {
        // Colour added (held at 255), alpha multiplied.
        const __m128i alphaMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        // The sum of two widened bytes is at most 510, well inside the signed range that this
        // minimum compares in.
        const __m128i sum = _mm_min_epi16(_mm_add_epi16(texel, colour), _mm_set1_epi16(255));
        return _mm_or_si128(_mm_andnot_si128(alphaMask, sum), _mm_and_si128(alphaMask, mulDiv255(texel, colour)));
    } else {
        (void)colour;
        return texel;
    }
}

template <Blend B>
inline __m128i blendLanes(__m128i src, __m128i dst) {
    if constexpr (B == Blend::Alpha) {
        // blendAlpha's arithmetic: each product shifted down on its own, the
        // source's alpha lane weighed by 255; opaque and clear sources kept
        // whole apart.
        const __m128i alpha = alphaLanes(src);
        const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
        // OR with 255 sets the alpha lane to 255 and leaves the colour lanes at the source alpha.
        // The resulting alpha is therefore the source's own plus the destination's scaled by what
        // remains.
        const __m128i a = _mm_or_si128(alpha, _mm_and_si128(alphaLane, _mm_set1_epi16(255)));
        const __m128i n = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(src, a), 8),
                                        _mm_srli_epi16(_mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), alpha)), 8));
        // Shifting by 8 divides by 256 and not by 255, so weighing 200 by 255 gives 51000 >> 8 =
        // 199. Without the two selections an opaque source would lose a step in its colours, and a
        // clear one would darken the destination.
        const __m128i opaque = _mm_cmpeq_epi16(alpha, _mm_set1_epi16(255));
        const __m128i clear = _mm_cmpeq_epi16(alpha, _mm_setzero_si128());
        const __m128i blended = _mm_or_si128(_mm_and_si128(opaque, src), _mm_andnot_si128(opaque, n));
        return _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, blended));
    } else if constexpr (B == Blend::Additive) {
        // Takes in the alpha lane as blendAdditive does, and the minimum replaces its overflow
        // bits. A clear source adds zero, so it needs no case of its own.
        return _mm_min_epi16(_mm_add_epi16(mulDiv255(src, alphaLanes(src)), dst), _mm_set1_epi16(255));
    } else {
        (void)dst;
        return src;
    }
}
#endif

#if defined(KYR_SPAN_AVX2)
// The same eight at a time, on processors with AVX2: the lanes' arithmetic
// is that of the four at a time, so the pixels are too.
#define KYR_AVX2 __attribute__((target("avx2")))

// The target attribute allows AVX2 instructions in this function whatever the rest of the build is
// set to. It and the functions below may therefore run just where kHasAvx2 is true.
KYR_AVX2 inline __m256i mulDiv255x8(__m256i x, __m256i y) {
    const __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(n, _mm256_srli_epi16(n, 8)), 8);
}

KYR_AVX2 inline __m256i alphaLanesx8(__m256i px) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px, 0xFF), 0xFF);
}

template <Combine C>
KYR_AVX2 inline __m256i combineLanesx8(__m256i texel, __m256i colour) {
    if constexpr (C == Combine::Modulate) {
        return mulDiv255x8(texel, colour);
    } else if constexpr (C == Combine::AddColour) {
        // The same mask written out for four pixels. The shuffles and unpacking of AVX2 work
        // within each 128-bit half, so each half keeps the lane order of the four-pixel code.
        const __m256i alphaMask = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
        const __m256i sum = _mm256_min_epi16(_mm256_add_epi16(texel, colour), _mm256_set1_epi16(255));
        return _mm256_or_si256(_mm256_andnot_si256(alphaMask, sum),
                               _mm256_and_si256(alphaMask, mulDiv255x8(texel, colour)));
    } else {
        (void)colour;
        return texel;
    }
}

template <Blend B>
KYR_AVX2 inline __m256i blendLanesx8(__m256i src, __m256i dst) {
    if constexpr (B == Blend::Alpha) {
        const __m256i alpha = alphaLanesx8(src);
        const __m256i alphaLane = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
        // As in blendLanes, the alpha lane takes the weight 255 and the colours the source alpha.
        const __m256i a = _mm256_or_si256(alpha, _mm256_and_si256(alphaLane, _mm256_set1_epi16(255)));
        const __m256i n = _mm256_add_epi16(
            _mm256_srli_epi16(_mm256_mullo_epi16(src, a), 8),
            _mm256_srli_epi16(_mm256_mullo_epi16(dst, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha)), 8));
        const __m256i opaque = _mm256_cmpeq_epi16(alpha, _mm256_set1_epi16(255));
        const __m256i clear = _mm256_cmpeq_epi16(alpha, _mm256_setzero_si256());
        const __m256i blended = _mm256_or_si256(_mm256_and_si256(opaque, src), _mm256_andnot_si256(opaque, n));
        return _mm256_or_si256(_mm256_and_si256(clear, dst), _mm256_andnot_si256(clear, blended));
    } else if constexpr (B == Blend::Additive) {
        return _mm256_min_epi16(_mm256_add_epi16(mulDiv255x8(src, alphaLanesx8(src)), dst), _mm256_set1_epi16(255));
    } else {
        (void)dst;
        return src;
    }
}

// Draws the pixels of a unit row eight at a time; returns how many it drew.
template <Combine C, Blend B>
KYR_AVX2 s64 drawUnitRowx8(const u8* texels, u8* out, s64 count, u32 texelOpaque, u32 destOpaque, u32 colour) {
    s64 i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i texelOr = _mm256_set1_epi32(static_cast<s32>(texelOpaque));
    const __m256i destOr = _mm256_set1_epi32(static_cast<s32>(destOpaque));
    // The colour in each 128-bit half's lanes, as the unpacking spreads
    // each half's pixels.
    const __m256i colourLanes = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<s32>(colour)), zero);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<s32>(0xFF000000u));
    for (; i + 8 <= count; i += 8, texels += 32, out += 32) {
        const __m256i t =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels)), texelOr);
        if constexpr (B == Blend::Alpha || B == Blend::Additive) {
            if (static_cast<u32>(_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(t, alphaBytes), zero))) ==
                0xFFFFFFFFu) {
                continue;
            }
        }
        const __m256i d = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)), destOr);
        const __m256i low = blendLanesx8<B>(combineLanesx8<C>(_mm256_unpacklo_epi8(t, zero), colourLanes),
                                            _mm256_unpacklo_epi8(d, zero));
        const __m256i high = blendLanesx8<B>(combineLanesx8<C>(_mm256_unpackhi_epi8(t, zero), colourLanes),
                                             _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(low, high));
    }
    return i;
}

// Two pixels' filtered channels (32-bit lanes, one 128-bit half each) from
// two texel rows, for filterRowx4.
KYR_AVX2 inline __m256i filterTwo(const u8* top, const u8* below, const s32* columns, const u32* weights,
                                  __m256i wTop, __m256i wBelow) {
    // Each pixel's two texels interleaved channel by channel in 16-bit
    // lanes, for the weight pairs to multiply and add.
    const __m256i interleave = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1,
                                                1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i t = _mm256_shuffle_epi8(
        _mm256_setr_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + columns[0] * 4)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + columns[1] * 4))),
        interleave);
    const __m256i d = _mm256_shuffle_epi8(
        _mm256_setr_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + columns[0] * 4)),
                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + columns[1] * 4))),
        interleave);
    const __m256i w = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights))),
        _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_madd_epi16(t, w), wTop),
                                         _mm256_mullo_epi32(_mm256_madd_epi16(d, w), wBelow));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// Filters the texels of four pixels at a time from two texel rows, the one
// at top and the one below it, with one vertical weight ay: pixel i takes
// the texels at columns[i] and the one after it, weighed by weights[i],
// (256 - ax) | ax << 16. Horizontal products, then vertical ones, rounded
// once: bilinearInside's arithmetic, so its texels. Returns how many it
// filtered.
KYR_AVX2 s64 filterRowx4(const u8* top, const u8* below, const s32* columns, const u32* weights, u32 ay, u32* out,
                         s64 count) {
    const __m256i wTop = _mm256_set1_epi32(static_cast<s32>(256 - ay)), wBelow = _mm256_set1_epi32(static_cast<s32>(ay));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    s64 i = 0;
    for (; i + 4 <= count; i += 4) {
        // Pixels 0 and 1 in one register, 2 and 3 in the other; packed, the
        // halves hold 0 2 0 2 and 1 3 1 3.
        const __m256i words = _mm256_packs_epi32(filterTwo(top, below, columns + i, weights + i, wTop, wBelow),
                                                 filterTwo(top, below, columns + i + 2, weights + i + 2, wTop, wBelow));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}

#undef KYR_AVX2

// This runs during static initialisation, so the compiler's processor data is initialised
// explicitly before it is asked about.
bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// Asked once at start-up and constant from then on, so the drawing threads read it without
// synchronisation.
const bool kHasAvx2 = hasAvx2();
#endif

// Draws a run in falling widths, each loop going on where the one before stopped. A run of 15
// pixels on a processor with AVX2 is 8, then 4, then 3 one by one. texelOpaque and destOpaque are
// OR masks, 0xFF000000 for formats without alpha and 0 otherwise.
template <Combine C, Blend B>
void drawUnitRow(const DrawPlan& p, const u8* texels, u8* out, s64 count, u32 texelOpaque, u32 destOpaque,
                 u32 colour) {
    s64 i = 0;
#if defined(KYR_SPAN_AVX2)
    // The returned count moves both pointers and i together; i counts pixels and the pointers
    // bytes, hence the factor of 4.
    if (kHasAvx2 && count >= 8) {
        i = drawUnitRowx8<C, B>(texels, out, count, texelOpaque, destOpaque, colour);
        texels += i * 4;
        out += i * 4;
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i texelOr = _mm_set1_epi32(static_cast<s32>(texelOpaque));
    const __m128i destOr = _mm_set1_epi32(static_cast<s32>(destOpaque));
    const __m128i colourLanes = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<s32>(colour)), zero);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<s32>(0xFF000000u));
    for (; i + 4 <= count; i += 4, texels += 16, out += 16) {
        const __m128i t = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(texels)), texelOr);
        if constexpr (B == Blend::Alpha || B == Blend::Additive) {
            // Four clear texels leave the pixels as they are (their source
            // alpha is 0 whatever the tint): the pixels are not touched.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(t, alphaBytes), zero)) == 0xFFFF) continue;
        }
        const __m128i d = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out)), destOr);
        const __m128i low = blendLanes<B>(combineLanes<C>(_mm_unpacklo_epi8(t, zero), colourLanes),
                                          _mm_unpacklo_epi8(d, zero));
        const __m128i high = blendLanes<B>(combineLanes<C>(_mm_unpackhi_epi8(t, zero), colourLanes),
                                           _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
    }
#endif
    // Also the whole loop where SSE2 is not available. memcpy is used since neither pointer is
    // known to be aligned for a word.
    for (; i < count; ++i, texels += 4, out += 4) {
        u32 texel, old;
        std::memcpy(&texel, texels, 4);
        std::memcpy(&old, out, 4);
        const u32 argb = blend<B>(p, combine<C>(p, texel | texelOpaque, colour), old | destOpaque);
        std::memcpy(out, &argb, 4);
    }
}

// Whether a combination and blend have a row loop of their own.
template <Combine C, Blend B>
constexpr bool kUnitRows = (C == Combine::TextureOnly || C == Combine::Modulate || C == Combine::AddColour) &&
                           (B == Blend::Alpha || B == Blend::Additive || B == Blend::Opaque);

// Moves a walk along a row by k pixels.
inline void moveAlong(Walk* w, const WalkedAttribute& a, const TriangleEdges& e, s64 k, s64 column, s64 py) {
    // Neighbouring rows of most shapes start a few columns apart, where stepping is cheaper than
    // three weights and a 128-bit division. Past 16 steps the walk is set afresh for the target
    // column. Both ways give the same quotient and remainder, so the limit affects speed alone.
    constexpr s64 kFewSteps = 16;
    if (k >= 0 && k <= kFewSteps) {
        for (s64 i = 0; i < k; ++i) w->add(a.x);
    } else if (k < 0 && k >= -kFewSteps) {
        for (s64 i = 0; i < -k; ++i) w->subtract(a.x);
    } else {
        const s64 weights[3] = {e.weight(0, column, py), e.weight(1, column, py), e.weight(2, column, py)};
        a.start(w, e, weights);
    }
}

// Draws the rows [from, to] of a triangle. Simple: no gradient, alpha test,
// depth or write mask, texels inside the level, a 32-bit target.
template <Sampler S, Combine C, Blend B, bool Simple>
void drawRows(const DrawPlan& p, const FastTriangle& t, s64 from, s64 to) {
    const s64 top = std::max(from, t.e.y0), bottom = std::min(to, t.e.y1);
    if (top > bottom) return;
    SurfaceData& rt = *p.target;
    const u32 rtBytes = colorFormatBytes(rt.format);
    const bool opaqueTexels = t.level && t.level->format == D3DFMT_X8R8G8B8;
    const f32 z = t.z;
    constexpr bool kTextured = S != Sampler::None;
    EdgeWalks edges, partner;
    edges.start(t.e, top);
    if (t.paired) partner.start(t.partner, top);
    // The attributes walked at (column, row), once a row has pixels.
    Walk wu, wv, wc[4], wd[kD3DMaxUserClipPlanes];
    bool walking = false;
    s64 column = 0;
    for (s64 py = top; py <= bottom; ++py, edges.nextRow(), partner.nextRow()) {
        s64 first = 0, last = -1;
        bool any = edges.span(t.e, &first, &last);
        if (t.paired) {
            // The halves meet on their shared edge, so a row of both is one
            // run of pixels.
            s64 first2 = 0, last2 = -1;
            if (partner.span(t.partner, &first2, &last2)) {
                if (!any) {
                    first = first2;
                    last = last2;
                    any = true;
                } else {
                    first = std::min(first, first2);
                    last = std::max(last, last2);
                }
            }
        }
        if (!any) {
            walking = false;
            continue;
        }
        if (!walking) {
            const s64 w[3] = {t.e.weight(0, first, py), t.e.weight(1, first, py), t.e.weight(2, first, py)};
            if constexpr (kTextured) {
                t.u.start(&wu, t.e, w);
                t.v.start(&wv, t.e, w);
            }
            if (!Simple && t.gradient) {
                for (u32 c = 0; c < 4; ++c) t.channel[c].start(&wc[c], t.e, w);
            }
            if (!Simple) {
                for (u32 k = 0; k < t.clipCount; ++k) t.clip[k].start(&wd[k], t.e, w);
            }
            walking = true;
        } else {
            const s64 k = first - column;
            if constexpr (kTextured) {
                moveAlong(&wu, t.u, t.e, k, first, py);
                moveAlong(&wv, t.v, t.e, k, first, py);
            }
            if (!Simple && t.gradient) {
                for (u32 c = 0; c < 4; ++c) moveAlong(&wc[c], t.channel[c], t.e, k, first, py);
            }
            if (!Simple) {
                for (u32 i = 0; i < t.clipCount; ++i) moveAlong(&wd[i], t.clip[i], t.e, k, first, py);
            }
        }
        column = first;
        Walk u = wu, v = wv, c[4] = {wc[0], wc[1], wc[2], wc[3]};
        Walk distance[kD3DMaxUserClipPlanes];
        for (u32 k = 0; k < t.clipCount; ++k) distance[k] = wd[k];
        u8* out = rt.pixelAt(static_cast<u32>(first), static_cast<u32>(py));
        if constexpr (Simple) {
            // Rows lie a page or more apart, beyond what the processor
            // fetches ahead by itself: the next row's pixels are asked for
            // now, to be there when it is drawn.
            if (py < bottom) {
                const u8* ahead = out + rt.pitch;
                const u8* end = ahead + static_cast<std::size_t>(last - first) * 4;
                for (const u8* line = ahead; line <= end + 63; line += 64) __builtin_prefetch(line, 1);
            }
            // Everything the loop reads, in locals the stores cannot reach.
            s64 count = last - first + 1;
            const u32 colour = t.colour;
            const u32 destOpaque = p.opaqueDest ? 0xFF000000u : 0u;
            if constexpr (S == Sampler::Point) {
                const u8* texels = t.level->bytes.data();
                const std::size_t pitch = t.level->pitch;
                const u64 width = t.level->width, height = t.level->height;
                const u32 texelOpaque = opaqueTexels ? 0xFF000000u : 0u;
                const bool addressed = t.addressed;
                const Step ux = t.u.x, vx = t.v.x;
                if constexpr (kUnitRows<C, B>) {
                    const s64 tx = u.q >> kTexelFractionBits, ty = v.q >> kTexelFractionBits;
                    if (ux.q == (s64{1} << kTexelFractionBits) && ux.r == 0 && vx.q == 0 && vx.r == 0 && tx >= 0 &&
                        static_cast<u64>(tx + count) <= width && ty >= 0 && static_cast<u64>(ty) < height) {
                        const u8* row = texels + static_cast<std::size_t>(ty) * pitch;
                        drawUnitRow<C, B>(p, row + static_cast<std::size_t>(tx) * 4, out, count, texelOpaque,
                                          destOpaque, colour);
                        count = 0;
                    }
                }
                for (s64 i = 0; i < count; ++i, out += 4) {
                    const s64 tx = u.q >> kTexelFractionBits, ty = v.q >> kTexelFractionBits;
                    u32 texel;
                    if (addressed && (static_cast<u64>(tx) >= width || static_cast<u64>(ty) >= height)) {
                        texel = fetchTexel(*t.level, p.addressU, p.addressV, p.borderColour, tx, ty);
                    } else {
                        const u8* row = texels + static_cast<std::size_t>(ty) * pitch;
                        std::memcpy(&texel, row + static_cast<std::size_t>(tx) * 4, 4);
                        texel |= texelOpaque;
                    }
                    u.add(ux);
                    v.add(vx);
                    const u32 src = combine<C>(p, texel, colour);
                    u32 old;
                    std::memcpy(&old, out, 4);
                    const u32 argb = blend<B>(p, src, old | destOpaque);
                    std::memcpy(out, &argb, 4);
                }
            } else if constexpr (S == Sampler::Linear) {
                // Samples whose four texels lie in the level's 32-bit rows are
                // filtered here; the rest as sampleAt does.
                const SurfaceData& level = *t.level;
                const u8* texels = level.bytes.data();
                const std::size_t pitch = level.pitch;
                const u64 width = level.width, height = level.height;
                const bool words = opaqueTexels || level.format == D3DFMT_A8R8G8B8;
                const u32 texelOpaque = opaqueTexels ? 0xFF000000u : 0u;
                const Step ux = t.u.x, vx = t.v.x;
                constexpr s64 kHalf = s64{1} << (kTexelFractionBits - 1);
                if constexpr (kUnitRows<C, B>) {
                    // Filtered a run at a time into a row of texels, which then
                    // takes the unit rows' combination and blend, several
                    // pixels at once.
                    constexpr s64 kRun = 64;
                    alignas(32) u32 filtered[kRun];
#if defined(KYR_SPAN_AVX2)
                    // Along a row of an upright sprite v stays as it is: the
                    // row's samples lie between two texel rows, with one
                    // vertical weight.
                    const s64 fy = v.q - kHalf, y0 = fy >> kTexelFractionBits;
                    const bool upright = kHasAvx2 && words && vx.q == 0 && vx.r == 0 && y0 >= 0 &&
                                         static_cast<u64>(y0) + 1 < height;
                    const u32 ay = static_cast<u32>((fy >> (kTexelFractionBits - 8)) & 0xFF);
                    const u8* topRow = upright ? texels + static_cast<std::size_t>(y0) * pitch : nullptr;
#endif
                    while (count > 0) {
                        const s64 n = std::min(count, kRun);
                        s64 first = 0;
#if defined(KYR_SPAN_AVX2)
                        if (upright && n >= 4) {
                            alignas(32) s32 columns[kRun];
                            alignas(32) u32 weights[kRun];
                            const Walk start = u;
                            bool inside = true;
                            for (s64 i = 0; i < n; ++i) {
                                const s64 fx = u.q - kHalf, x0 = fx >> kTexelFractionBits;
                                inside = inside && x0 >= 0 && static_cast<u64>(x0) + 1 < width;
                                const u32 ax = static_cast<u32>((fx >> (kTexelFractionBits - 8)) & 0xFF);
                                columns[i] = static_cast<s32>(x0);
                                weights[i] = (256 - ax) | (ax << 16);
                                u.add(ux);
                            }
                            if (inside) {
                                first = filterRowx4(topRow, topRow + pitch, columns, weights, ay, filtered, n);
                                for (s64 i = first; i < n; ++i) {
                                    filtered[i] = bilinearInside(topRow + static_cast<std::size_t>(columns[i]) * 4,
                                                                 pitch, weights[i] >> 16, ay);
                                }
                                if (texelOpaque)
                                    for (s64 i = 0; i < n; ++i) filtered[i] |= texelOpaque;
                                first = n;
                            } else {
                                u = start;
                            }
                        }
#endif
                        for (s64 i = first; i < n; ++i) {
                            const s64 fx = u.q - kHalf, fy = v.q - kHalf;
                            const s64 x0 = fx >> kTexelFractionBits, y0 = fy >> kTexelFractionBits;
                            if (words && x0 >= 0 && y0 >= 0 && static_cast<u64>(x0) + 1 < width &&
                                static_cast<u64>(y0) + 1 < height) {
                                filtered[i] =
                                    bilinearInside(texels + static_cast<std::size_t>(y0) * pitch +
                                                       static_cast<std::size_t>(x0) * 4,
                                                   pitch, static_cast<u32>((fx >> (kTexelFractionBits - 8)) & 0xFF),
                                                   static_cast<u32>((fy >> (kTexelFractionBits - 8)) & 0xFF)) |
                                    texelOpaque;
                            } else {
                                filtered[i] = sampleAt<S>(p, t, u.q, v.q, opaqueTexels);
                            }
                            u.add(ux);
                            v.add(vx);
                        }
                        drawUnitRow<C, B>(p, reinterpret_cast<const u8*>(filtered), out, n, 0, destOpaque, colour);
                        out += n * 4;
                        count -= n;
                    }
                }
                for (s64 i = 0; i < count; ++i, out += 4) {
                    const s64 fx = u.q - kHalf, fy = v.q - kHalf;
                    const s64 x0 = fx >> kTexelFractionBits, y0 = fy >> kTexelFractionBits;
                    u32 texel;
                    if (words && x0 >= 0 && y0 >= 0 && static_cast<u64>(x0) + 1 < width &&
                        static_cast<u64>(y0) + 1 < height) {
                        texel = bilinearInside(texels + static_cast<std::size_t>(y0) * pitch +
                                                   static_cast<std::size_t>(x0) * 4,
                                               pitch, static_cast<u32>((fx >> (kTexelFractionBits - 8)) & 0xFF),
                                               static_cast<u32>((fy >> (kTexelFractionBits - 8)) & 0xFF)) |
                                texelOpaque;
                    } else {
                        texel = sampleAt<S>(p, t, u.q, v.q, opaqueTexels);
                    }
                    u.add(ux);
                    v.add(vx);
                    const u32 src = combine<C>(p, texel, colour);
                    u32 old;
                    std::memcpy(&old, out, 4);
                    const u32 argb = blend<B>(p, src, old | destOpaque);
                    std::memcpy(out, &argb, 4);
                }
            } else {
                for (s64 i = 0; i < count; ++i, out += 4) {
                    u32 texel = 0xFFFFFFFFu;
                    if constexpr (kTextured) {
                        texel = sampleAt<S>(p, t, u.q, v.q, opaqueTexels);
                        u.add(t.u.x);
                        v.add(t.v.x);
                    }
                    const u32 src = combine<C>(p, texel, colour);
                    u32 old;
                    std::memcpy(&old, out, 4);
                    const u32 argb = blend<B>(p, src, old | destOpaque);
                    std::memcpy(out, &argb, 4);
                }
            }
        } else {
            f32* depth = t.depthTested && static_cast<u64>(py) < p.depth->height
                             ? p.depth->depth.data() + static_cast<std::size_t>(py) * p.depth->width
                             : nullptr;
            for (s64 px = first; px <= last; ++px, out += rtBytes) {
                bool clipped = false;
                for (u32 k = 0; k < t.clipCount; ++k) {
                    clipped = clipped || distance[k].q < 0;
                    distance[k].add(t.clip[k].x);
                }
                u32 texel = 0xFFFFFFFFu;
                if constexpr (kTextured) {
                    texel = sampleAt<S>(p, t, u.q, v.q, opaqueTexels);
                    u.add(t.u.x);
                    v.add(t.v.x);
                }
                u32 diffuse = t.colour;
                if (t.gradient) {
                    diffuse = packArgb(static_cast<u32>((c[0].q + 128) >> 8), static_cast<u32>((c[1].q + 128) >> 8),
                                       static_cast<u32>((c[2].q + 128) >> 8), static_cast<u32>((c[3].q + 128) >> 8));
                    for (u32 k = 0; k < 4; ++k) c[k].add(t.channel[k].x);
                }
                if (clipped) continue;
                const u32 src = combine<C>(p, texel, diffuse);
                if (p.alphaTest && !passes(p.alphaFunc, src >> 24, p.alphaRef)) continue;
                if (depth && static_cast<u64>(px) < p.depth->width) {
                    if (!depthPasses(p.depthFunc, z, depth[px])) continue;
                    if (p.depthWrite) depth[px] = z;
                }
                u32 old;
                if (p.direct32) {
                    std::memcpy(&old, out, 4);
                    if (p.opaqueDest) old |= 0xFF000000u;
                } else {
                    old = decodePixel(rt.format, out);
                }
                u32 argb = blend<B>(p, src, old);
                if (p.keep) argb = (argb & ~p.keep) | (old & p.keep);
                if (p.direct32) {
                    std::memcpy(out, &argb, 4);
                } else {
                    encodePixel(rt.format, argb, out);
                }
            }
        }
        // Down to the next row at the same column.
        if constexpr (kTextured) {
            wu.add(t.u.y);
            wv.add(t.v.y);
        }
        if (!Simple && t.gradient) {
            for (u32 k = 0; k < 4; ++k) wc[k].add(t.channel[k].y);
        }
        if (!Simple) {
            for (u32 k = 0; k < t.clipCount; ++k) wd[k].add(t.clip[k].y);
        }
    }
}

// This and the two overloads below turn run-time choices into template arguments one level at a
// time. Together they instantiate drawRows for 3 samplers, 5 combinations, 4 blends and 2 values
// of Simple, 120 loops.
template <Sampler S, Combine C, bool Simple>
SpanFunction spanFor(Blend b) {
    switch (b) {
    case Blend::Opaque: return &drawRows<S, C, Blend::Opaque, Simple>;
    case Blend::Alpha: return &drawRows<S, C, Blend::Alpha, Simple>;
    case Blend::Additive: return &drawRows<S, C, Blend::Additive, Simple>;
    case Blend::Factors: return &drawRows<S, C, Blend::Factors, Simple>;
    }
    return nullptr;
}

template <Sampler S, bool Simple>
SpanFunction spanFor(Combine c, Blend b) {
    switch (c) {
    case Combine::TextureOnly: return spanFor<S, Combine::TextureOnly, Simple>(b);
    case Combine::Modulate: return spanFor<S, Combine::Modulate, Simple>(b);
    case Combine::AddColour: return spanFor<S, Combine::AddColour, Simple>(b);
    case Combine::Constant: return spanFor<S, Combine::Constant, Simple>(b);
    case Combine::Program: return spanFor<S, Combine::Program, Simple>(b);
    }
    return nullptr;
}

// The span loop for a triangle's sampling, combination and blend.
SpanFunction spanFor(Sampler s, Combine c, Blend b, bool simple) {
    switch (s) {
    case Sampler::None: return simple ? spanFor<Sampler::None, true>(c, b) : spanFor<Sampler::None, false>(c, b);
    case Sampler::Point: return simple ? spanFor<Sampler::Point, true>(c, b) : spanFor<Sampler::Point, false>(c, b);
    case Sampler::Linear:
        return simple ? spanFor<Sampler::Linear, true>(c, b) : spanFor<Sampler::Linear, false>(c, b);
    }
    return nullptr;
}

// ---- Vertices ----

// What the span paths read of a vertex.
struct FastVertex {
    ScreenPosition position;
    bool drawable = false;  // inside the frustum (or a sane transformed position)
    // White when the format has no diffuse colour, so that modulating by it leaves the texture as
    // it is.
    u32 diffuse = 0xFFFFFFFFu;
    f64 u = 0, v = 0;
    // Distances from the enabled user clip planes, in world space.
    std::array<f64, kD3DMaxUserClipPlanes> clip{};
};

// Byte offsets into one vertex, found once per draw. An offset has meaning only while its has flag
// is set.
struct VertexLayout {
    bool transformed = false;
    u32 diffuseOffset = 0;
    bool hasDiffuse = false;
    u32 texOffset = 0;
    u32 texComponents = 0;
    bool hasTex = false;
};

// Adds up the sizes of the fields in the fixed order in which Direct3D lays them out. For XYZRHW
// with a diffuse colour and one set of two coordinates, the colour is at 16 and the coordinates at
// 20. Position types with blend weights are refused.
bool layoutOf(DWORD fvf, u32 set, VertexLayout* layout) {
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return false;
    layout->transformed = position == D3DFVF_XYZRHW;
    u32 offset = layout->transformed ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->hasDiffuse = true;
        layout->diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) offset += 4;
    const u32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Two bits per set, from bit 16 up, code its number of components, with code 0 meaning the
    // usual two. The sets before the wanted one have to be decoded as well, since their sizes move
    // its offset.
    static constexpr u32 kComponents[4] = {2, 3, 4, 1};
    for (u32 i = 0; i < sets && i < 8; ++i) {
        const u32 n = kComponents[(fvf >> (16 + i * 2)) & 3];
        if (i == set) {
            layout->hasTex = true;
            layout->texOffset = offset;
            layout->texComponents = n;
        }
        offset += 4 * n;
    }
    return true;
}

// Copies the bytes because vertex data comes from the caller with an arbitrary stride, so a float
// may not lie on its natural boundary.
f32 loadF32(const u8* p) {
    f32 f;
    std::memcpy(&f, p, 4);
    return f;
}

// Reads one vertex without touching shared state, so runs of vertices can be read on several
// threads, each writing its own elements. A set of coordinates that the format lacks leaves u and
// v at zero.
FastVertex readVertex(const PipelineState& s, const DrawPlan& plan, const VertexLayout& layout, bool worldIdentity,
                      bool viewIdentity, const u8* p) {
    FastVertex v;
    const f64v4 given{loadF32(p), loadF32(p + 4), loadF32(p + 8), layout.transformed ? loadF32(p + 12) : 1.0};
    if (layout.transformed) {
        v.position = transformedPosition(transformedClip(given[0], given[1], given[2], given[3]));
        v.drawable = screenPositionSane(v.position);
    } else {
        // The world position is kept apart from the view and clip positions because the user clip
        // planes are measured in world space.
        const f64v4 world = transformUnlessIdentity({given[0], given[1], given[2], 1}, s.world, worldIdentity);
        const f64v4 view = transformUnlessIdentity(world, s.view, viewIdentity);
        const f64v4 clip = transform(view, s.projection);
        v.drawable = insideFrustum(clip);
        v.position = toScreenPosition(s.viewport, clip);
        for (u32 i = 0; i < kD3DMaxUserClipPlanes; ++i) {
            // Distances of disabled planes stay at zero; setUp skips the same planes by the same
            // mask and does not look at them.
            if (!(plan.clipMask & (1u << i))) continue;
            const auto& q = plan.clipPlanes[i];
            v.clip[i] = q[0] * world[0] + q[1] * world[1] + q[2] * world[2] + q[3];
        }
        // A corner outside the frustum is cut by the general path, which
        // the span paths do not do.
    }
    if (layout.hasDiffuse) std::memcpy(&v.diffuse, p + layout.diffuseOffset, 4);
    if (layout.hasTex) {
        v.u = loadF32(p + layout.texOffset);
        // A missing second component reads as 1.
        v.v = layout.texComponents >= 2 ? loadF32(p + layout.texOffset + 4) : 1.0;
    }
    return v;
}

// Sets a triangle up; false when the draw cannot take the span paths, with
// *skip when the triangle draws nothing.
bool setUp(const DrawPlan& p, const DrawArea& area, const FastVertex* corners[3], u32 flatColour,
           FastTriangle* t, bool* skip) {
    *skip = false;
    for (u32 i = 0; i < 3; ++i) {
        if (!corners[i]->drawable) {
            // Transformed corners that are not sane leave the triangle out;
            // untransformed ones outside the frustum need cutting.
            if (!screenPositionSane(corners[i]->position)) {
                *skip = true;
                return true;
            }
            return false;
        }
    }
    if (!screenPositionSane(corners[0]->position) || !screenPositionSane(corners[1]->position) ||
        !screenPositionSane(corners[2]->position)) {
        *skip = true;
        return true;
    }
    const f64 rhw = corners[0]->position.rhw;
    // Equal values at the three corners make the projection affine over the triangle, so
    // attributes can be interpolated linearly on the screen. Differing ones need a division by w
    // at each pixel, which the span loops do not do.
    if (corners[1]->position.rhw != rhw || corners[2]->position.rhw != rhw) return false;
    const f64 xs[3] = {corners[0]->position.x, corners[1]->position.x, corners[2]->position.x};
    const f64 ys[3] = {corners[0]->position.y, corners[1]->position.y, corners[2]->position.y};
    if (!setUpTriangle(xs, ys, p.cull, area.left, area.top, area.right, area.bottom, &t->e)) {
        *skip = true;
        return true;
    }
    const TriangleEdges& e = t->e;
    // From here on the corners are in the order that setUpTriangle settled on. Using the original
    // order would pair the attributes with the wrong weights whenever two corners were swapped.
    const FastVertex* v[3] = {corners[e.order[0]], corners[e.order[1]], corners[e.order[2]]};
    if (p.depth) {
        const f64 z = v[0]->position.z;
        // The span loops hold one depth per triangle, so a sloping one is refused. Without a depth
        // test z is not compared at all, and its slope does not matter.
        if (v[1]->position.z != z || v[2]->position.z != z) return false;
        t->z = static_cast<f32>(std::clamp(z, 0.0, 1.0));
        if (p.depthOneValue) {
            // Each stored depth is the same waiting value and the triangle has one depth, so this
            // single comparison decides for all its pixels and the clear need not be written out.
            if (!depthPasses(p.depthFunc, t->z, p.depth->waitingDepth)) {
                *skip = true;
                return true;
            }
        } else {
            t->depthTested = true;
        }
    }
    // Clip planes: a triangle wholly outside one draws nothing, one wholly
    // inside it needs no test.
    for (u32 plane = 0; plane < kD3DMaxUserClipPlanes; ++plane) {
        if (!(p.clipMask & (1u << plane))) continue;
        // Refers to the next free slot. The slot is claimed further down only if the plane cuts
        // the triangle; if it does not, the count stays and the next plane overwrites it.
        WalkedAttribute& d = t->clip[t->clipCount];
        bool inside = true, outside = true;
        for (u32 i = 0; i < 3; ++i) {
            d.a.value[i] = fixedDistance(v[i]->clip[plane]);
            // The corners are enough to judge the whole triangle because the distance is linear
            // across it. Zero counts as inside, in agreement with the test in drawRows.
            inside = inside && d.a.value[i] >= 0;
            outside = outside && d.a.value[i] < 0;
        }
        if (outside) {
            *skip = true;
            return true;
        }
        if (!inside) t->clipPlane[t->clipCount++] = plane;
    }
    // Colours.
    if (p.flat) {
        t->colour = flatColour;
    } else if (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse) {
        t->colour = v[0]->diffuse;
    } else {
        // Corner colours are stored in 256ths of a step, alpha first, then red, green and blue.
        // drawRows rounds them back and packs them in that order.
        t->gradient = true;
        for (u32 c = 0; c < 4; ++c) {
            for (u32 i = 0; i < 3; ++i) {
                t->channel[c].a.value[i] = static_cast<s64>(channelOf(v[i]->diffuse, 24 - c * 8)) << 8;
            }
        }
    }
    // The texture.
    Sampler sampler = Sampler::None;
    if (p.texture) {
        const s64 u[3] = {fixedCoordinate(v[0]->u), fixedCoordinate(v[1]->u), fixedCoordinate(v[2]->u)};
        const s64 vv[3] = {fixedCoordinate(v[0]->v), fixedCoordinate(v[1]->v), fixedCoordinate(v[2]->v)};
        const SurfaceData& top = *p.texture->levels[0];
        const u32 levels = static_cast<u32>(p.texture->levels.size());
        // One level filtered alike whether magnified or not needs no
        // footprint: every footprint chooses the same.
        const auto& m = *p.sampler;
        const bool footprintMatters =
            levels > 1 || isLinearFilter(m[D3DSAMP_MINFILTER]) != isLinearFilter(m[D3DSAMP_MAGFILTER]);
        const LevelChoice choice =
            chooseLevels(m, levels, footprintMatters ? affineFootprint(e, u, vv, top.width, top.height) : 1.0);
        // Blending two mip levels needs two samples a pixel, and the span loops take one.
        if (choice.twoLevels) return false;
        t->level = p.texture->levels[choice.level].get();
        sampler = choice.linear ? Sampler::Linear : Sampler::Point;
        s64 low[2] = {INT64_MAX, INT64_MAX}, high[2] = {INT64_MIN, INT64_MIN};
        for (u32 i = 0; i < 3; ++i) {
            // Coordinates run from 0 to 1 across the texture, so multiplying by the level's size
            // gives fixed-point texels: u = 0.5 on a level 64 wide becomes 32 texels. This is done
            // in integers, so the corner values stay exact.
            t->u.a.value[i] = u[i] * static_cast<s64>(t->level->width);
            t->v.a.value[i] = vv[i] * static_cast<s64>(t->level->height);
            low[0] = std::min(low[0], t->u.a.value[i]);
            high[0] = std::max(high[0], t->u.a.value[i]);
            low[1] = std::min(low[1], t->v.a.value[i]);
            high[1] = std::max(high[1], t->v.a.value[i]);
        }
        // Whether a sample can reach beyond the level's texels: a point
        // sample takes the texel it lies in, a filtered one the four around
        // it less half a texel.
        const s64 one = s64{1} << kTexelFractionBits;
        const s64 margin = sampler == Sampler::Linear ? one / 2 : 0;
        // Samples inside an affine triangle lie between its corner values, so their extremes
        // decide. A sprite that shows the whole texture has its high edge exactly at the width and
        // counts as addressed; that costs a comparison a pixel, and its in-range texels are still
        // read directly.
        t->addressed = low[0] - margin < 0 || high[0] + margin >= static_cast<s64>(t->level->width) * one ||
                       low[1] - margin < 0 || high[1] + margin >= static_cast<s64>(t->level->height) * one;
    }
    // The combination.
    Combine combine = Combine::Program;
    const bool modulateBoth = p.colourOp == Op::Modulate && p.alphaOp == Op::Modulate;
    const bool plainArgs = !p.c1.complement && !p.c1.replicate && !p.c2.complement && !p.c2.replicate &&
                           !p.a1.complement && !p.a1.replicate && !p.a2.complement && !p.a2.replicate;
    const bool textureAndDiffuse = plainArgs && ((p.c1.source == Source::Texture && p.c2.source == Source::Diffuse) ||
                                                 (p.c1.source == Source::Diffuse && p.c2.source == Source::Texture)) &&
                                   ((p.a1.source == Source::Texture && p.a2.source == Source::Diffuse) ||
                                    (p.a1.source == Source::Diffuse && p.a2.source == Source::Texture));
    // With neither a texture nor a gradient the stage has the same inputs at each pixel, so it is
    // evaluated once here. This also covers a stage that asks for a texture when none is set, with
    // white as the texel.
    if (!p.usesTexture && !t->gradient) {
        // The same colour over the whole triangle.
        t->colour = runProgram(p, 0xFFFFFFFFu, t->colour);
        combine = Combine::Constant;
    } else if (modulateBoth && textureAndDiffuse) {
        // Modulating by white returns the texel unchanged, since x * 255 / 255 is x. The
        // multiplication can then be left out for untinted sprites.
        combine = !t->gradient && t->colour == 0xFFFFFFFFu ? Combine::TextureOnly : Combine::Modulate;
    } else if (p.colourOp == Op::Add && p.alphaOp == Op::Modulate && textureAndDiffuse) {
        combine = Combine::AddColour;
    }
    if (!p.texture) sampler = Sampler::None;
    // The point rows read texels as words; filtered samples read any format.
    const bool texels32 = !t->level || sampler == Sampler::Linear || t->level->format == D3DFMT_A8R8G8B8 ||
                          t->level->format == D3DFMT_X8R8G8B8;
    // Gathers the conditions under which drawRows may skip its tests for each pixel. A pixel loop
    // with Simple set ignores these features without checking, so a feature added there needs its
    // condition here too.
    const bool simple =
        !t->gradient && !p.alphaTest && !t->depthTested && p.keep == 0 && p.direct32 && texels32 && t->clipCount == 0;
    t->span = spanFor(sampler, combine, p.blend, simple);
    return true;
}

// The steps of a triangle's walked attributes (of the first half alone for
// a pair); false when they do not fit the walk.
bool prepareSteps(FastTriangle& t) {
    // Without a level u and v are not walked, so they need no steps. Each prepare divides by the
    // area of the first triangle's own edges, from whose corners a pair takes its attributes as
    // well.
    if (t.level && (!t.u.prepare(t.e) || !t.v.prepare(t.e))) return false;
    for (u32 k = 0; k < t.clipCount; ++k) {
        if (!t.clip[k].prepare(t.e)) return false;
    }
    if (t.gradient) {
        for (WalkedAttribute& c : t.channel) {
            if (!c.prepare(t.e)) return false;
        }
    }
    return true;
}

// The corner values of a triangle's attributes that must agree for two
// triangles to be one plane.
constexpr u32 kCornerValues = 6 + kD3DMaxUserClipPlanes;
// Features that are not in use report zero, so the comparisons in pairUp hold for them without
// special cases. The slots are u and v, the four channels, and then the clip distances.
void cornerValues(const FastTriangle& t, u32 corner, s64 out[kCornerValues]) {
    out[0] = t.u.a.value[corner];
    out[1] = t.v.a.value[corner];
    for (u32 c = 0; c < 4; ++c) out[2 + c] = t.gradient ? t.channel[c].a.value[corner] : 0;
    for (u32 k = 0; k < kD3DMaxUserClipPlanes; ++k) out[6 + k] = k < t.clipCount ? t.clip[k].a.value[corner] : 0;
}

// Makes second the partner of first when the two are the halves of one
// parallelogram with one plane of attributes.
bool pairUp(FastTriangle& first, const FastTriangle& second) {
    // The clip planes are compared by number as well as by count: equal distances from two
    // different planes would not make the halves alike.
    if (first.paired || first.span != second.span || first.gradient != second.gradient ||
        first.colour != second.colour || first.level != second.level || first.z != second.z ||
        first.depthTested != second.depthTested ||
        first.addressed != second.addressed || first.clipCount != second.clipCount ||
        !std::equal(first.clipPlane, first.clipPlane + first.clipCount, second.clipPlane)) {
        return false;
    }
    const TriangleEdges& a = first.e;
    const TriangleEdges& b = second.e;
    u32 shared = 0, aFree = 3, bFree = 3;
    bool bMatched[3] = {};
    for (u32 i = 0; i < 3; ++i) {
        bool found = false;
        for (u32 j = 0; j < 3 && !found; ++j) {
            // Matches corners by snapped position, each corner of the second triangle at most
            // once. If a position agrees but the attributes differ, there is a seam along the
            // edge, and one plane cannot describe both halves.
            if (bMatched[j] || a.X[i] != b.X[j] || a.Y[i] != b.Y[j]) continue;
            s64 va[kCornerValues], vb[kCornerValues];
            cornerValues(first, i, va);
            cornerValues(second, j, vb);
            if (!std::equal(va, va + kCornerValues, vb)) return false;
            bMatched[j] = true;
            found = true;
        }
        if (found) {
            ++shared;
        } else {
            aFree = i;
        }
    }
    // Exactly two common corners make a shared edge. With three the triangles coincide, and
    // drawing them as one span would blend once where two draws should blend twice.
    if (shared != 2) return false;
    for (u32 j = 0; j < 3; ++j) {
        if (!bMatched[j]) bFree = j;
    }
    // A parallelogram: the free corners sum to the shared ones, in position
    // and in every attribute.
    const u32 s1 = (aFree + 1) % 3, s2 = (aFree + 2) % 3;
    // For halves (0,0), (1,0), (0,1) and (1,1), (0,1), (1,0) the free corners sum to (1,1), as do
    // the shared ones. Together with the same test on the attributes this shows that the first
    // half's plane extends over the second.
    if (a.X[aFree] + b.X[bFree] != a.X[s1] + a.X[s2] || a.Y[aFree] + b.Y[bFree] != a.Y[s1] + a.Y[s2]) return false;
    s64 fa[kCornerValues], fb[kCornerValues], c1[kCornerValues], c2[kCornerValues];
    cornerValues(first, aFree, fa);
    cornerValues(second, bFree, fb);
    cornerValues(first, s1, c1);
    cornerValues(first, s2, c2);
    for (u32 k = 0; k < kCornerValues; ++k) {
        if (fa[k] + fb[k] != c1[k] + c2[k]) return false;
    }
    first.paired = true;
    first.partner = b;
    // Widens the first triangle's bounds to the pair's. They limit the rows drawn and decide which
    // bands are visited, so without this the partner's rows would be cut off. The edges themselves
    // stay as they were and still bound the first half.
    first.e.x0 = std::min(a.x0, b.x0);
    first.e.x1 = std::max(a.x1, b.x1);
    first.e.y0 = std::min(a.y0, b.y0);
    first.e.y1 = std::max(a.y1, b.y1);
    return true;
}

}  // namespace

// Runs a draw in passes: plan, vertices, triangle set-up, then drawing by bands of rows. False is
// returned before the first pixel is written, so the caller can hand the same draw to the general
// path without undoing anything.
bool drawSpans(PipelineState& s, D3DPRIMITIVETYPE type, u32 primitiveCount, const u8* vertices, u32 stride,
               const void* indices, bool indices32, const DrawArea& area) {
    if (!control().enabled) return false;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) return false;
    const bool transformed = (s.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    DrawPlan plan;
    if (!makePlan(s, transformed, &plan)) return false;
    VertexLayout layout;
    if (!layoutOf(s.fvf, plan.texCoordSet, &layout)) return false;

    auto indexAt = [&](u32 i) -> u32 {
        if (!indices) return i;
        if (indices32) return static_cast<const u32*>(indices)[i];
        return static_cast<const u16*>(indices)[i];
    };
    const u32 used = verticesForPrimitives(type, primitiveCount);
    u32 highest = 0;
    // The highest index fixes how many vertices are transformed. Vertices from 0 up to it are read
    // even if some are not used, so the vertex memory must reach that far.
    for (u32 i = 0; i < used; ++i) highest = std::max(highest, indexAt(i));
    const u32 vertexCount = highest + 1;

    // Draws of many triangles read their vertices and set their triangles
    // up on the threads too, in runs of primitives kept in draw order.
    // More bands than threads, so that a thread held up by other load on
    // the machine leaves its share to the others.
    const u32 threads = platform::bandThreads();
    // Below the threshold a single run is used.
    const u32 runs = primitiveCount >= kThreadedSetUpPrimitives && threads > 1 ? threads * kBandsPerThread : 1;
    // Kept from draw to draw, so that a frame's draws reuse their memory;
    // named here, as the other threads reach them through the references.
    thread_local std::vector<FastVertex> keptCorners;
    thread_local std::vector<std::vector<FastTriangle>> keptRuns;
    std::vector<FastVertex>& corners = keptCorners;
    std::vector<std::vector<FastTriangle>>& triangleRuns = keptRuns;
    corners.resize(vertexCount);
    // Grown but not shrunk, so the lists keep their memory for later large draws. Lists past runs
    // may still hold triangles of an earlier draw, which is why each later loop stops at runs.
    if (triangleRuns.size() < runs) triangleRuns.resize(runs);

    const bool worldIdentity = isIdentity(s.world), viewIdentity = isIdentity(s.view);
    // Rounded up so that the runs reach the last vertex: 1000 vertices in 12 runs are 84 each,
    // with 76 in the last. When there are more runs than needed, first lies past the end and the
    // loop does nothing.
    const u32 verticesPerRun = (vertexCount + runs - 1) / runs;
    const std::function<void(u32)> readVertices = [&](u32 run) {
        const u32 first = run * verticesPerRun, end = std::min(vertexCount, first + verticesPerRun);
        for (u32 index = first; index < end; ++index) {
            corners[index] =
                readVertex(s, plan, layout, worldIdentity, viewIdentity,
                           vertices + static_cast<std::size_t>(index) * stride);
        }
    };
    // Triangle set-up reads corners in any order through the indices, so the vertices must be
    // complete before that pass begins.
    platform::runMeasuredBands(runs, platform::BandWork::Vertices, vertexCount, readVertices);

    // An even number of primitives a run, so that the two halves of a quad
    // stay in one run and can be paired.
    const u32 perRun = ((primitiveCount + runs - 1) / runs + 1) & ~1u;
    // Set by whichever run first meets a triangle that the span paths cannot draw. The other runs
    // look at it before each primitive and stop early, as their work would be thrown away.
    std::atomic<bool> refused{false};
    std::atomic<u64> pixels{0};
    const std::function<void(u32)> setUpRun = [&](u32 run) {
        std::vector<FastTriangle>& triangles = triangleRuns[run];
        // Drops the triangles of the previous draw but keeps the memory. It comes first so that a
        // run that stops early does not leave old triangles behind.
        triangles.clear();
        const u32 first = run * perRun, end = std::min(primitiveCount, first + perRun);
        u64 covered = 0;
        auto vertex = [&](u32 i) { return &corners[indexAt(i)]; };
        for (u32 i = first; i < end && !refused; ++i) {
            const FastVertex* c[3];
            switch (type) {
            case D3DPT_TRIANGLESTRIP:
                // Every other triangle is turned round so that all keep the
                // winding of the first.
                if (i % 2 == 0) {
                    c[0] = vertex(i), c[1] = vertex(i + 1), c[2] = vertex(i + 2);
                } else {
                    c[0] = vertex(i + 1), c[1] = vertex(i), c[2] = vertex(i + 2);
                }
                break;
            case D3DPT_TRIANGLEFAN: c[0] = vertex(0), c[1] = vertex(i + 1), c[2] = vertex(i + 2); break;
            default: c[0] = vertex(3 * i), c[1] = vertex(3 * i + 1), c[2] = vertex(3 * i + 2); break;
            }
            FastTriangle t;
            bool skip = false;
            if (!setUp(plan, area, c, c[0]->diffuse, &t, &skip)) {
                refused = true;
                return;
            }
            if (skip) continue;
            // Counts the pixels of the bounds, not those covered. For a diagonal triangle that is
            // about double, which is near enough for choosing between one thread and several.
            covered += static_cast<u64>(t.e.x1 - t.e.x0 + 1) * static_cast<u64>(t.e.y1 - t.e.y0 + 1);
            // Only the last triangle of the run is offered as a partner. Going further back could
            // move a triangle ahead of others drawn between the two, which would change the result
            // where they overlap.
            if (!triangles.empty() && pairUp(triangles.back(), t)) continue;
            // A new triangle that does not pair settles the one before it, so that one's steps are
            // computed now. The last triangle of the run has no successor and is handled after the
            // loop.
            if (!triangles.empty() && !prepareSteps(triangles.back())) {
                refused = true;
                return;
            }
            triangles.push_back(t);
        }
        if (!triangles.empty() && !prepareSteps(triangles.back())) refused = true;
        pixels += covered;
    };
    platform::runMeasuredBands(runs, platform::BandWork::Triangles, primitiveCount, setUpRun);
    // Nothing has been drawn up to here, so the target and the depth surface are unchanged when
    // the draw is refused.
    if (refused) return false;
    ++control().spanDraws;

    const u32 drawThreads = pixels >= kThreadedDrawPixels && threads > 1 ? threads * kBandsPerThread : 1;
    const s64 rows = area.bottom - area.top;
    // No more bands than rows, and at least one. Rounding the rows per band up means that the
    // bands reach the bottom of the area: 480 rows in 12 bands are 40 each.
    const u32 bands = static_cast<u32>(std::min<s64>(drawThreads, std::max<s64>(rows, 1)));
    const s64 bandRows = (rows + bands - 1) / bands;
    // Bands own separate rows, so two threads do not write the same pixel or depth value. Within a
    // band the runs and their triangles are visited in draw order, which keeps blending and depth
    // results the same as on one thread.
    const std::function<void(u32)> work = [&](u32 band) {
        const s64 from = area.top + static_cast<s64>(band) * bandRows;
        const s64 to = std::min<s64>(area.bottom, from + bandRows) - 1;
        for (u32 run = 0; run < runs; ++run) {
            for (const FastTriangle& t : triangleRuns[run]) {
                // A pair was given the bounds of both halves, so this test does not drop rows that
                // only the partner covers.
                if (t.e.y1 < from || t.e.y0 > to) continue;
                t.span(plan, t, from, to);
            }
        }
    };
    platform::runMeasuredBands(bands, platform::BandWork::Draw, pixels, work);
    return true;
}

// Writes out clears that were only noted on the surface, so that the memory can be read or partly
// changed afterwards. With nothing waiting it returns without touching the pixels, and so it can
// be called freely before an access.
void settleClears(SurfaceData& surface) {
    if (surface.colourWaiting) {
        surface.colourWaiting = false;
        (void)fillColour(surface, 0, 0, static_cast<s32>(surface.width), static_cast<s32>(surface.height),
                         surface.waitingColour);
    }
    // Depth and stencil each have a flag and a value of their own, since a clear may have named
    // just one of them.
    if (surface.depthWaiting) std::fill(surface.depth.begin(), surface.depth.end(), surface.waitingDepth);
    if (surface.stencilWaiting) std::fill(surface.stencil.begin(), surface.stencil.end(), surface.waitingStencil);
    surface.depthWaiting = surface.stencilWaiting = false;
}

// Fills a rectangle whose right and bottom edges are exclusive. The caller has to keep it within
// the surface. False means a format with no known pixel size, while an empty rectangle in a known
// format counts as done.
bool fillColour(SurfaceData& surface, s32 x0, s32 y0, s32 x1, s32 y1, D3DCOLOR colour) {
    const u32 bytes = colorFormatBytes(surface.format);
    if (bytes == 0 || x0 >= x1 || y0 >= y1) return bytes != 0;
    u8 pattern[4] = {};
    // The colour is converted to the surface's format once and then copied as bytes, so this works
    // for any pixel size up to four bytes.
    encodePixel(surface.format, colour, pattern);
    auto fillRows = [&](s32 from, s32 to) {
        for (s32 y = from; y < to; ++y) {
            u8* row = surface.pixelAt(static_cast<u32>(x0), static_cast<u32>(y));
            // Aligned rows of four-byte pixels are filled a word at a time, which compilers turn
            // into wide stores. The check is made for each row because the pitch may change the
            // alignment.
            if (bytes == 4 && reinterpret_cast<uintptr_t>(row) % alignof(u32) == 0) {
                u32 word;
                std::memcpy(&word, pattern, 4);
                auto* words = reinterpret_cast<u32*>(row);
                std::fill(words, words + (x1 - x0), word);
                continue;
            }
            for (s32 x = x0; x < x1; ++x, row += bytes) std::memcpy(row, pattern, bytes);
        }
    };
    // A whole frame's clear is shared out like a draw.
    const u64 pixels = static_cast<u64>(x1 - x0) * static_cast<u64>(y1 - y0);
    const u32 threads = pixels >= kThreadedFillPixels ? platform::bandThreads() : 1;
    if (threads <= 1) {
        fillRows(y0, y1);
        return true;
    }
    // Rounded up, so some bands may be left with nothing: 5 rows for 4 threads are 2 a band,
    // covering 0 to 1, 2 to 3 and row 4, while the last band starts at 6, past the end, and its
    // loop does not run.
    const s32 bandRows = (y1 - y0 + static_cast<s32>(threads) - 1) / static_cast<s32>(threads);
    const std::function<void(u32)> work = [&](u32 band) {
        const s32 from = y0 + static_cast<s32>(band) * bandRows;
        // The limit at y1 keeps the last band that has rows from running past the rectangle.
        fillRows(from, std::min(y1, from + bandRows));
    };
    platform::runMeasuredBands(threads, platform::BandWork::Fill, pixels, work);
    return true;
}

}  // namespace kyr::softd3d
