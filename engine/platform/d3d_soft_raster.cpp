// The software rasterizer of the layer's Direct3D devices: vertex
// processing (transforms, lighting, texture coordinates, clip planes),
// clipping in homogeneous space, triangle, line and point coverage, the
// texture stages, alpha test, stencil and depth, blending and the colour
// write mask.
#include "engine/platform/d3d_soft_raster.h"

#include "engine/platform/d3d_soft_pixels.h"
#include "engine/platform/d3d_soft_span.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace kyr::softd3d {

// Float-valued states are kept in the DWORD state array as their bit patterns, so reading one back
// is a bit copy and not a numeric conversion. The memcpy does this without breaking the aliasing
// rules. 0x3F800000 gives 1.0f.
f32 dwordToFloat(DWORD value) {
    f32 f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

// Inverse of dwordToFloat, for storing a float state. A plain cast of 1.0f would store the integer
// 1, which dwordToFloat would later read back as a tiny denormal close to zero.
DWORD floatToDword(f32 value) {
    DWORD d;
    std::memcpy(&d, &value, sizeof d);
    return d;
}

// Puts the state into its starting condition: textures are released, lights dropped and the vertex
// format cleared. The render target and the depth-stencil surface are left as they are. The depth
// flag decides only whether the depth test starts enabled; width and height size the viewport and
// the scissor rectangle.
void setDefaultState(PipelineState& s, u32 width, u32 height, bool depth) {
    s.render.fill(0);
    auto& r = s.render;
    r[D3DRS_ZENABLE] = depth ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = 1;
    r[D3DRS_LASTPIXEL] = 1;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // The fog start is not named here and so stays at 0 from the fill above, which makes the
    // default linear fog range 0 to 1.
    r[D3DRS_FOGEND] = floatToDword(1.0f);
    r[D3DRS_FOGDENSITY] = floatToDword(1.0f);
    r[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_STENCILMASK] = 0xFFFFFFFFu;
    r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = 1;
    r[D3DRS_LIGHTING] = 1;
    r[D3DRS_COLORVERTEX] = 1;
    r[D3DRS_LOCALVIEWER] = 1;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_POINTSIZE] = floatToDword(1.0f);
    r[D3DRS_POINTSIZE_MIN] = floatToDword(1.0f);
    r[D3DRS_POINTSCALE_A] = floatToDword(1.0f);
    r[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    r[D3DRS_POINTSIZE_MAX] = floatToDword(64.0f);
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (u32 i = 0; i < kD3DMaxTextureStages; ++i) {
        auto& t = s.stage[i];
        t.fill(0);
        // Stage 0 multiplies the texture by the current colour, which runStages starts as the
        // diffuse colour, and takes its alpha from the texture. The other stages are disabled, and
        // the first disabled stage ends the chain. Since sample gives opaque white without a
        // texture, an untextured draw comes out in the diffuse colour with alpha 1.
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_TEXCOORDINDEX] = i;
        t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        auto& m = s.sampler[i];
        m.fill(0);
        m[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        m[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        m[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m[D3DSAMP_MAXANISOTROPY] = 1;
        s.textureMatrix[i] = D3DMATRIX{};
        s.textures[i].reset();
    }
    s.world = s.view = s.projection = D3DMATRIX{};
    s.viewport = D3DVIEWPORT{0, 0, width, height, 0.0f, 1.0f};
    s.scissor = RECT{0, 0, static_cast<s32>(width), static_cast<s32>(height)};
    for (auto& p : s.clipPlanes) p = {0, 0, 0, 0};
    s.material = D3DMATERIAL{};
    s.lights.clear();
    s.fvf = 0;
}

// Bytes one vertex of this format takes, or 0 for a format that is not handled, which draw turns
// into a failure. The parts counted here must match what decode reads, part for part, since draw
// checks the stride only against this sum. Position, diffuse and one two-component texture set
// give 12 + 4 + 8 = 24.
u32 vertexFormatSize(DWORD fvf) {
    u32 size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case 0x006: case 0x008: case 0x00A: case 0x00C: case 0x00E:
        // These position codes carry blend weights after x, y, z, one float for each step of 2
        // above 4: code 0x006 has one weight (16 bytes) and 0x00E has five (32 bytes).
        size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
        break;
    default: return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const u32 sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    // Each set has a two-bit size code in bits 16 to 31, which leaves room for eight sets; a
    // higher count has no codes to read.
    if (sets > 8) return 0;
    for (u32 i = 0; i < sets; ++i) {
        // The size code is not the component count: codes 0, 1, 2, 3 mean 2, 3, 4 and 1 floats, so
        // a format with no size bits set has two-component coordinates.
        static constexpr u32 kComponents[4] = {2, 3, 4, 1};
        size += 4 * kComponents[(fvf >> (16 + i * 2)) & 3];
    }
    return size;
}

// Vertices (or indices) that n primitives read. Zero is answered first, because the strip and fan
// formulas would otherwise ask for one or two vertices to draw nothing. An unknown type also gives
// 0, and draw tells the two cases apart by the primitive count. A strip of 4 triangles reads 6.
u32 verticesForPrimitives(D3DPRIMITIVETYPE type, u32 n) {
    if (n == 0) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return n * 2;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return n * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    }
    return 0;
}

namespace {

// Channels as fractions, 1.0 standing for 255. Sums and differences may leave 0..1 while an
// operation is being worked out; they are clamped before being turned back into 8 bits.
struct Color {
    f64 r = 0, g = 0, b = 0, a = 0;
};

// Dividing by 255 and going back through toArgb gives the same 8-bit value, so colours can pass
// between the two forms any number of times without drifting.
Color toColor(u32 argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

// Rounds to the nearest 8-bit step, halves upward: 0.5 becomes 127.5, and adding 0.5 before the
// floor gives 128. Clamping first keeps the result within 0..255, so toArgb can shift the channels
// together without one spilling into another.
u32 channel8(f64 v) { return static_cast<u32>(std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5)); }

u32 toArgb(const Color& c) {
    return (channel8(c.a) << 24) | (channel8(c.r) << 16) | (channel8(c.g) << 8) | channel8(c.b);
}

Color clamp01(Color c) {
    c.r = std::clamp(c.r, 0.0, 1.0);
    c.g = std::clamp(c.g, 0.0, 1.0);
    c.b = std::clamp(c.b, 0.0, 1.0);
    c.a = std::clamp(c.a, 0.0, 1.0);
    return c;
}

// Colours between the stages are 8-bit, as the span paths keep them: each
// channel the nearest k / 255.
Color quantized(const Color& c) { return toColor(toArgb(c)); }

// Attributes carried from the vertices to the pixels: diffuse and specular
// colours, four components per texture stage, the clip-plane distances.
constexpr u32 kDiffuse = 0;
// Both colours are stored in the order r, g, b, a, so alpha is at offset 3. ExactCorners puts
// alpha first instead, and triangle converts between the two.
constexpr u32 kSpecular = 4;
// Four slots for each stage, already resolved from the vertex's coordinate sets: stage 1 has its u
// at 12 and its v at 13.
constexpr u32 kTex = 8;
constexpr u32 kClip = kTex + 4 * kD3DMaxTextureStages;
constexpr u32 kFog = kClip + kD3DMaxUserClipPlanes;  // fog distance, or the vertex fog factor
// Clipping, triangle interpolation and line interpolation all loop up to this count, so an
// attribute given a slot below it is carried to the pixels with no further code.
constexpr u32 kAttrCount = kFog + 1;
using Attrs = std::array<f64, kAttrCount>;

// A vertex after processVertex and before the division by w. Positions and attributes both vary
// linearly in this space, so clipping can cut an edge by plain interpolation of every member.
struct ClipVertex {
    f64v4 pos{};  // clip space; screen x, y, z and 1/rhw for transformed vertices
    Attrs attrs{};
    f64 eyeDistance = 0;
    f32 pointSize = 1;
};

// A vertex after toScreen. The attributes are still undivided; the interpolation multiplies them
// by rhw itself, so they must not be multiplied beforehand.
struct ScreenVertex {
    f64 x = 0, y = 0, z = 0, rhw = 1;
    Attrs attrs{};
    f32 pointSize = 1;
};

// Scales x, y and z to unit length and leaves the fourth component alone. A zero vector comes back
// unchanged rather than as a division by zero, which covers vertices that bring no normal.
f64v4 normalize3(f64v4 v) {
    const f64 len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return v;
}

f64 dot3(const f64v4& a, const f64v4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Color fromValue(const D3DCOLORVALUE& c) { return {c.r, c.g, c.b, c.a}; }

// One vertex as read from the buffer, with defaults for what the format lacks: white diffuse, and
// specular zero in all channels. The has-flags matter because a default cannot be told from a real
// value, and lighting falls back to the material only when the colour is really absent.
struct InputVertex {
    f64v4 position{0, 0, 0, 1};
    bool transformed = false;
    f64v4 normal{0, 0, 0, 0};
    bool hasNormal = false;
    f32 pointSize = 0;
    bool hasPointSize = false;
    u32 diffuse = 0xFFFFFFFFu;
    bool hasDiffuse = false;
    u32 specular = 0;
    bool hasSpecular = false;
    u32 setCount = 0;
    std::array<f64v4, 8> sets{};
    std::array<u32, 8> setSizes{};
};

// Reads four bytes and moves the caller's pointer past them, so the order of calls in decode is
// the vertex layout. The memcpy allows any alignment, which a caller's stride does not guarantee.
f32 loadFloat(const u8*& p) {
    f32 f;
    std::memcpy(&f, p, 4);
    p += 4;
    return f;
}

u32 loadU32(const u8*& p) {
    u32 v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}

// Unpacks one vertex by walking through its bytes in the fixed order of the format: position,
// normal, point size, diffuse, specular, texture sets. Moving a block would shift everything read
// after it. There is no bounds check here; draw has already checked the stride and the indices.
InputVertex decode(DWORD fvf, const u8* p) {
    InputVertex v;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    v.position[0] = loadFloat(p);
    v.position[1] = loadFloat(p);
    v.position[2] = loadFloat(p);
    if (position == D3DFVF_XYZRHW) {
        v.position[3] = loadFloat(p);
        v.transformed = true;
    } else if (position != D3DFVF_XYZ) {
        p += 4 * ((position - 4) / 2);  // blend weights: not used
    }
    if (fvf & D3DFVF_NORMAL) {
        // The elements of a braced list are evaluated left to right, so these three loads read x,
        // y and z in that order. Arguments of an ordinary function call would have no such
        // guarantee. The fourth component of 0 keeps matrix translations from moving the normal.
        v.normal = {loadFloat(p), loadFloat(p), loadFloat(p), 0};
        v.hasNormal = true;
    }
    if (fvf & D3DFVF_PSIZE) {
        v.pointSize = loadFloat(p);
        v.hasPointSize = true;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        v.diffuse = loadU32(p);
        v.hasDiffuse = true;
    }
    if (fvf & D3DFVF_SPECULAR) {
        v.specular = loadU32(p);
        v.hasSpecular = true;
    }
    v.setCount = std::min<u32>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (u32 i = 0; i < v.setCount; ++i) {
        static constexpr u32 kComponents[4] = {2, 3, 4, 1};
        const u32 n = kComponents[(fvf >> (16 + i * 2)) & 3];
        v.setSizes[i] = n;
        // Missing components read as 1 for the first and 0 after it, so a
        // texture matrix's translation row reaches two- and three-component
        // coordinates alike.
        f64v4 c{0, 0, 0, 0};
        for (u32 k = 0; k < n; ++k) c[k] = loadFloat(p);
        // A pair (u, v) becomes (u, v, 1, 0), so the matrix's third row is added as the offset; a
        // single u becomes (u, 1, 0, 0) and takes its offset from the second row.
        if (n < 4) c[n] = 1;
        v.sets[i] = c;
    }
    return v;
}

// What one draw call's vertices share.
struct Frame {
    PipelineState& s;
    D3DMATRIX worldView{};
    bool lighting = false;
    // Bit i enables the user clip plane i.
    u32 clipMask = 0;
    bool worldIdentity = false;
    bool viewIdentity = false;
};

// Product for row vectors: transforming by the result equals transforming by a first and then by
// b, so the order of the arguments matters. The world-view matrix is therefore world times view.
D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r;
    for (u32 i = 0; i < 4; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            f32 sum = 0;
            for (u32 k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

// Picks the colour a material term uses: the vertex's diffuse or specular colour when the state
// selects it, vertex colours are enabled and the vertex really has one. In every other case the
// material's own colour is used.
Color materialSource(const PipelineState& s, DWORD source, const InputVertex& in, const D3DCOLORVALUE& fallback) {
    if (s.render[D3DRS_COLORVERTEX]) {
        if (source == D3DMCS_COLOR1 && in.hasDiffuse) return toColor(in.diffuse);
        if (source == D3DMCS_COLOR2 && in.hasSpecular) return toColor(in.specular);
    }
    return fromValue(fallback);
}

// Lights a vertex in world space. Emissive and global ambient are added once, then each active
// light adds its ambient and diffuse parts. The alpha is that of the diffuse material source and
// no light affects it. The sum is clamped only at the end, so several lights can pass 1 on the
// way.
Color light(const PipelineState& s, const InputVertex& in, const f64v4& worldPos) {
    const Color md = materialSource(s, s.render[D3DRS_DIFFUSEMATERIALSOURCE], in, s.material.Diffuse);
    const Color ma = materialSource(s, s.render[D3DRS_AMBIENTMATERIALSOURCE], in, s.material.Ambient);
    const Color me = materialSource(s, s.render[D3DRS_EMISSIVEMATERIALSOURCE], in, s.material.Emissive);
    const Color ambient = toColor(s.render[D3DRS_AMBIENT]);
    Color c{me.r + ambient.r * ma.r, me.g + ambient.g * ma.g, me.b + ambient.b * ma.b, 0};
    // The normal has a fourth component of 0, so the world matrix turns and scales it without its
    // translation row being added.
    f64v4 n = transform(in.normal, s.world);
    n[3] = 0;
    if (s.render[D3DRS_NORMALIZENORMALS]) n = normalize3(n);
    u32 active = 0;
    for (const LightSlot& slot : s.lights) {
        // The limit counts enabled lights, not slots, so gaps in the list cost nothing. A light
        // counts as active even when the range test below then drops it for this vertex.
        if (!slot.set || !slot.enabled || active == kD3DMaxActiveLights) continue;
        ++active;
        const D3DLIGHT& l = slot.light;
        f64v4 toLight{};
        f64 attenuation = 1;
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            toLight = normalize3({-l.Direction.x, -l.Direction.y, -l.Direction.z, 0});
        } else {
            toLight = {l.Position.x - worldPos[0], l.Position.y - worldPos[1], l.Position.z - worldPos[2], 0};
            // The distance has to be taken before the vector is normalized, as both the range test
            // and the attenuation need it. A vertex exactly at the range is still lit.
            const f64 d = std::sqrt(dot3(toLight, toLight));
            if (d > l.Range) continue;
            toLight = normalize3(toLight);
            const f64 denominator = l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d;
            // With attenuation factors 0, 1, 0 a light at distance 4 gives 1 / 4 = 0.25 of its
            // strength. A denominator of zero or less counts as no attenuation instead of dividing
            // by it.
            attenuation = denominator > 0 ? 1.0 / denominator : 1.0;
        }
        // A surface turned away from the light gets no diffuse part, where a negative product
        // would take light away. Without a normal only the light's ambient part counts.
        const f64 nl = in.hasNormal ? std::max(0.0, dot3(n, toLight)) : 0.0;
        c.r += attenuation * (l.Ambient.r * ma.r + l.Diffuse.r * md.r * nl);
        c.g += attenuation * (l.Ambient.g * ma.g + l.Diffuse.g * md.g * nl);
        c.b += attenuation * (l.Ambient.b * ma.b + l.Diffuse.b * md.b * nl);
    }
    c.a = md.a;
    return clamp01(c);
}

// Turns a decoded vertex into clip space and fills in each attribute slot. Pre-transformed
// vertices bypass the matrices, lighting, texture matrices, user clip planes and point scaling,
// and only have their position repacked. Lighting and clip planes use the world position, while
// generated coordinates, fog and point scaling use the view position.
ClipVertex processVertex(Frame& f, const InputVertex& in) {
    PipelineState& s = f.s;
    ClipVertex out;
    f64v4 worldPos = in.position;
    f64v4 viewPos = in.position;
    f64v4 viewNormal{0, 0, 1, 0};
    if (in.transformed) {
        out.pos = transformedClip(in.position[0], in.position[1], in.position[2], in.position[3]);
    } else {
        worldPos = transformUnlessIdentity({in.position[0], in.position[1], in.position[2], 1}, s.world,
                                           f.worldIdentity);
        viewPos = transformUnlessIdentity(worldPos, s.view, f.viewIdentity);
        out.pos = transform(viewPos, s.projection);
        out.eyeDistance = std::sqrt(dot3(viewPos, viewPos));
        viewNormal = transform(in.normal, f.worldView);
        viewNormal[3] = 0;
        // This view-space normal serves the generated texture coordinates below and is always unit
        // length; light transforms the normal on its own, into world space, and normalizes it only
        // when the state asks.
        viewNormal = normalize3(viewNormal);
    }
    Color diffuse = toColor(in.diffuse);
    Color specular = toColor(in.hasSpecular ? in.specular : 0);
    if (f.lighting && !in.transformed) {
        // The vertex colours are replaced here, but light may still have used them as material
        // sources, since it reads the decoded vertex and not these locals.
        diffuse = light(s, in, worldPos);
        specular = Color{};
    }
    out.attrs[kDiffuse + 0] = diffuse.r;
    out.attrs[kDiffuse + 1] = diffuse.g;
    out.attrs[kDiffuse + 2] = diffuse.b;
    out.attrs[kDiffuse + 3] = diffuse.a;
    out.attrs[kSpecular + 0] = specular.r;
    out.attrs[kSpecular + 1] = specular.g;
    out.attrs[kSpecular + 2] = specular.b;
    out.attrs[kSpecular + 3] = specular.a;
    for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
        const DWORD index = s.stage[stage][D3DTSS_TEXCOORDINDEX];
        // The low half of the index state is the coordinate set and the high half selects
        // generated coordinates. A set the vertex does not have leaves the coordinates at (0, 0,
        // 0, 1).
        const DWORD set = index & 0xFFFF;
        f64v4 coords{0, 0, 0, 1};
        switch (index & 0xFFFF0000u) {
        case D3DTSS_TCI_CAMERASPACENORMAL:
            coords = {viewNormal[0], viewNormal[1], viewNormal[2], 1};
            break;
        case D3DTSS_TCI_CAMERASPACEPOSITION:
            coords = {viewPos[0], viewPos[1], viewPos[2], 1};
            break;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: {
            // With e the unit vector from the vertex to the eye, 2(n·e)n - e is e mirrored about
            // the normal. When the normal points straight at the eye, n·e is 1 and the result is e
            // itself.
            const f64v4 e = normalize3({-viewPos[0], -viewPos[1], -viewPos[2], 0});
            const f64 ne = dot3(viewNormal, e);
            coords = {2 * ne * viewNormal[0] - e[0], 2 * ne * viewNormal[1] - e[1], 2 * ne * viewNormal[2] - e[2], 1};
            break;
        }
        default:
            if (set < in.setCount) coords = in.sets[set];
            break;
        }
        const DWORD flags = s.stage[stage][D3DTSS_TEXTURETRANSFORMFLAGS];
        const DWORD count = flags & 0xFF;
        // A count of 0 means that no matrix applies and the coordinates pass through unchanged;
        // counts above 4 are treated the same way.
        if (count >= 1 && count <= 4 && !in.transformed) {
            f64v4 t = transform(coords, s.textureMatrix[stage]);
            // The divisor is the last component counted: for a count of 3, u and v are divided by
            // the third. A zero divisor leaves them undivided.
            if ((flags & D3DTTFF_PROJECTED) && count >= 2 && t[count - 1] != 0) {
                const f64 q = t[count - 1];
                t[0] /= q;
                t[1] /= q;
            }
            for (u32 k = count; k < 4; ++k) t[k] = 0;
            coords = t;
        }
        for (u32 k = 0; k < 4; ++k) out.attrs[kTex + stage * 4 + k] = coords[k];
    }
    for (u32 i = 0; i < kD3DMaxUserClipPlanes; ++i) {
        // A plane that is off, or a pre-transformed vertex, gets distance 1. Any positive value
        // would do, since only negative distances are cut away.
        f64 d = 1;
        if ((f.clipMask & (1u << i)) && !in.transformed) {
            const auto& p = s.clipPlanes[i];
            d = p[0] * worldPos[0] + p[1] * worldPos[1] + p[2] * worldPos[2] + p[3];
        }
        out.attrs[kClip + i] = d;
    }
    // Fog reads the distance from the eye (along the view axis, or the
    // range); transformed vertices bring their fog factor in the specular
    // alpha.
    if (in.transformed) {
        out.attrs[kFog] = specular.a;
    } else {
        // The absolute value makes the fog distance the same whether the view looks along positive
        // or negative z.
        out.attrs[kFog] = s.render[D3DRS_RANGEFOGENABLE] ? out.eyeDistance : std::fabs(viewPos[2]);
    }
    out.pointSize = in.hasPointSize ? in.pointSize : dwordToFloat(s.render[D3DRS_POINTSIZE]);
    if (s.render[D3DRS_POINTSCALEENABLE] && !in.transformed) {
        const f64 a = dwordToFloat(s.render[D3DRS_POINTSCALE_A]);
        const f64 b = dwordToFloat(s.render[D3DRS_POINTSCALE_B]);
        const f64 c = dwordToFloat(s.render[D3DRS_POINTSCALE_C]);
        const f64 de = out.eyeDistance;
        const f64 den = a + b * de + c * de * de;
        // The size is given as a fraction of the viewport height and shrinks with the distance:
        // size 0.1 in a viewport 480 high with factors 1, 0, 0 gives 48 pixels. With factors 0, 0,
        // 1 a point at distance 2 has a denominator of 4 and is drawn at half its size.
        if (den > 0) out.pointSize = static_cast<f32>(s.viewport.Height * out.pointSize * std::sqrt(1.0 / den));
    }
    // std::clamp requires its lower bound not to exceed the upper one, so the upper bound is
    // raised to the minimum when the states are set the other way round; the minimum then wins.
    out.pointSize = std::clamp(out.pointSize, dwordToFloat(s.render[D3DRS_POINTSIZE_MIN]),
                               std::max(dwordToFloat(s.render[D3DRS_POINTSIZE_MIN]),
                                        dwordToFloat(s.render[D3DRS_POINTSIZE_MAX])));
    return out;
}

// ---- Clipping in homogeneous space ----

f64 planeDistance(const ClipVertex& v, u32 plane) { return softd3d::planeDistance(v.pos, plane); }

// The point t of the way from a to b, with every attribute carried along. The point size is not
// blended but taken from a.
ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, f64 t) {
    ClipVertex r;
    for (u32 k = 0; k < 4; ++k) r.pos[k] = a.pos[k] + (b.pos[k] - a.pos[k]) * t;
    for (u32 k = 0; k < kAttrCount; ++k) r.attrs[k] = a.attrs[k] + (b.attrs[k] - a.attrs[k]) * t;
    r.eyeDistance = a.eyeDistance + (b.eyeDistance - a.eyeDistance) * t;
    r.pointSize = a.pointSize;
    return r;
}

// Cuts a convex polygon by one frustum plane after another, each pass taking the previous pass's
// output. A plane can add at most one corner, so a triangle ends with no more than 10. Corner
// order, and with it the winding, is kept. The result is empty when everything lies outside.
std::vector<ClipVertex> clipPolygon(std::vector<ClipVertex> poly) {
    for (u32 plane = 0; plane < kFrustumPlanes && !poly.empty(); ++plane) {
        std::vector<ClipVertex> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % poly.size()];
            const f64 da = planeDistance(a, plane), db = planeDistance(b, plane);
            if (da >= 0) out.push_back(a);
            // An edge that changes sides gets a new corner at the crossing. Exactly one of the
            // distances is negative, so da - db is not zero: distances 3 and -1 give t = 3 / 4. A
            // corner lying on the plane can appear twice, which produces only triangles without
            // area, and setUpTriangle rejects those.
            if ((da >= 0) != (db >= 0)) out.push_back(lerp(a, b, da / (da - db)));
        }
        poly = std::move(out);
    }
    return poly;
}

// Narrows the visible part [t0, t1] of the segment plane by plane, then moves both ends in one go.
// Returns false, with a and b untouched, when nothing remains.
bool clipSegment(ClipVertex& a, ClipVertex& b) {
    f64 t0 = 0, t1 = 1;
    for (u32 plane = 0; plane < kFrustumPlanes; ++plane) {
        const f64 da = planeDistance(a, plane), db = planeDistance(b, plane);
        if (da < 0 && db < 0) return false;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    // The segment can miss the frustum without both ends being outside one plane, as when it
    // passes a corner; the entry point then lies beyond the exit point.
    if (t0 > t1) return false;
    // Both new ends are computed before either is stored, because t0 and t1 are measured along the
    // original segment.
    const ClipVertex na = lerp(a, b, t0), nb = lerp(a, b, t1);
    a = na;
    b = nb;
    return true;
}

bool insideFrustum(const ClipVertex& v) { return softd3d::insideFrustum(v.pos); }

// The flag has to match how processVertex filled the position: pre-transformed vertices already
// hold screen coordinates and only need 1/w restored, while the others are divided by w and fitted
// to the viewport.
ScreenVertex toScreen(const PipelineState& s, const ClipVertex& v, bool transformed) {
    ScreenVertex r;
    r.attrs = v.attrs;
    r.pointSize = v.pointSize;
    const ScreenPosition p = transformed ? transformedPosition(v.pos) : toScreenPosition(s.viewport, v.pos);
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    r.rhw = p.rhw;
    return r;
}

bool screenCoordinatesSane(const ScreenVertex& v) { return screenPositionSane({v.x, v.y, v.z, v.rhw}); }

// ---- Pixels ----

bool compare(DWORD func, f64 a, f64 b) {
    // The incoming value is a and the reference is b for the alpha and depth tests; the stencil
    // test passes its reference as a and the stored value as b. A function value that is not
    // listed passes, as ALWAYS does.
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

// The new stencil value before the write mask is applied. INCR and DECR wrap through the 8-bit
// cast (255 to 0, 0 to 255), while the SAT forms stop at the ends. Unknown operations keep the
// value.
u8 stencilOp(DWORD op, u8 value, u8 ref) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref;
    case D3DSTENCILOP_INCRSAT: return value == 255 ? 255 : static_cast<u8>(value + 1);
    case D3DSTENCILOP_DECRSAT: return value == 0 ? 0 : static_cast<u8>(value - 1);
    case D3DSTENCILOP_INVERT: return static_cast<u8>(~value);
    case D3DSTENCILOP_INCR: return static_cast<u8>(value + 1);
    case D3DSTENCILOP_DECR: return static_cast<u8>(value - 1);
    default: return value;
    }
}

// What an affine triangle's pixels take from its corners exactly (see
// d3d_soft_pixels.h), in the corner order of its edges.
struct ExactCorners {
    // Refers to the edges held in triangle's own frame, so this is valid only while that triangle
    // is being shaded.
    const TriangleEdges* edges = nullptr;
    u32 diffuse[4][3] = {};   // a, r, g, b
    u32 specular[4][3] = {};
    s64 u[kD3DMaxTextureStages][3] = {};
    s64 v[kD3DMaxTextureStages][3] = {};
    f64 rho[kD3DMaxTextureStages] = {};
    s64 clip[kD3DMaxUserClipPlanes][3] = {};
};

// One pixel on its way into shade. When exact is set, colours, texture coordinates and clip
// distances come from the integer corners and w; lines, points and perspective triangles leave it
// null and use attrs. Fog reads attrs in both cases.
struct Fragment {
    s32 x = 0, y = 0;
    f64 z = 0;
    Attrs attrs{};
    // Texel footprint per stage: the larger of the screen-space derivatives
    // of (u × width, v × height), in texels.
    std::array<f64, kD3DMaxTextureStages> rho{};
    // On an affine triangle: its corners and this pixel's weights.
    const ExactCorners* exact = nullptr;
    s64 w[3] = {};
};

// Interpolates the four channels with 8 extra fraction bits, then rounds to nearest. Halfway
// between 0 and 255 the interpolated value is 32640; adding 128 and shifting gives 128. The
// corners must already be in edge order, unlike those given to exactChannel, which reorders them
// itself.
u32 exactColour(const ExactCorners& c, const u32 (&channels)[4][3], const s64 w[3]) {
    u32 out = 0;
    for (u32 k = 0; k < 4; ++k) {
        ExactAttribute a;
        for (u32 i = 0; i < 3; ++i) a.value[i] = static_cast<s64>(channels[k][i]) << 8;
        out |= static_cast<u32>((a.at(*c.edges, w) + 128) >> 8) << (24 - k * 8);
    }
    return out;
}

// A coordinate in fixed-point texels of a level of `side` texels.
s64 fixedTexels(f64 coordinate, u32 side) {
    // Not-a-number and infinities are replaced first, since clamping does not remove a NaN and
    // converting one to an integer is undefined.
    if (!std::isfinite(coordinate)) coordinate = 0;
    coordinate = std::clamp(coordinate, -kMaxTextureCoordinate, kMaxTextureCoordinate);
    // Rounding down rather than towards zero sends a slightly negative coordinate to the texel at
    // -1, where the address mode can wrap or mirror it, instead of to texel 0.
    return static_cast<s64>(std::floor(coordinate * side * static_cast<f64>(s64{1} << kTexelFractionBits)));
}

// The colour of a stage's texture at this pixel. The footprint selects the mip levels and filter,
// then each chosen level is sampled at coordinates scaled to its own size.
Color sample(const PipelineState& s, u32 stage, const Fragment& f) {
    const TextureData* texture = s.textures[stage].get();
    // A stage with no texture reads as opaque white, which leaves the other factor of a modulate
    // unchanged.
    if (!texture || texture->levels.empty()) return {1, 1, 1, 1};
    const auto& m = s.sampler[stage];
    const f64 rho = f.exact ? f.exact->rho[stage] : f.rho[stage];
    const LevelChoice choice = chooseLevels(m, static_cast<u32>(texture->levels.size()), rho);
    auto at = [&](u32 index) {
        const SurfaceData& level = *texture->levels[index];
        s64 x, y;
        if (f.exact) {
            ExactAttribute u, v;
            for (u32 i = 0; i < 3; ++i) {
                // The corner coordinates are in 1/2^24 of the whole texture; multiplied by the
                // side they are in 1/2^24 of a texel, as sampleFixed expects. On a level 64 wide,
                // 0.5 becomes 32 texels. Scaling the corners before interpolating keeps the
                // division down to a single rounding.
                u.value[i] = f.exact->u[stage][i] * static_cast<s64>(level.width);
                v.value[i] = f.exact->v[stage][i] * static_cast<s64>(level.height);
            }
            x = u.at(*f.exact->edges, f.w);
            y = v.at(*f.exact->edges, f.w);
        } else {
            x = fixedTexels(f.attrs[kTex + stage * 4], level.width);
            y = fixedTexels(f.attrs[kTex + stage * 4 + 1], level.height);
        }
        return toColor(sampleFixed(level, m[D3DSAMP_ADDRESSU], m[D3DSAMP_ADDRESSV], m[D3DSAMP_BORDERCOLOR], x, y,
                                   choice.linear));
    };
    const Color a = at(choice.level);
    if (!choice.twoLevels) return a;
    const Color b = at(choice.second);
    const f64 t = choice.weight;
    return quantized({a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t});
}

// What the stages read and pass on. The current and temp colours live from stage to stage, while
// the texture colour belongs to one stage and is fetched again when sampled is cleared.
struct StageInputs {
    Color diffuse, specular, current, temp, texture;
    bool sampled = false;
};

// Resolves one argument of a stage. The texture is sampled on first use and then kept in the
// inputs, so a stage naming it in several arguments samples it once, and the operations that weigh
// by texture alpha read the kept colour.
Color argument(const PipelineState& s, u32 stage, DWORD arg, StageInputs& in, const Fragment& f) {
    Color c;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: c = in.diffuse; break;
    case D3DTA_CURRENT: c = in.current; break;
    case D3DTA_TEXTURE:
        if (!in.sampled) {
            in.texture = sample(s, stage, f);
            in.sampled = true;
        }
        c = in.texture;
        break;
    case D3DTA_TFACTOR: c = toColor(s.render[D3DRS_TEXTUREFACTOR]); break;
    case D3DTA_SPECULAR: c = in.specular; break;
    case D3DTA_TEMP: c = in.temp; break;
    case D3DTA_CONSTANT: c = toColor(s.stage[stage][D3DTSS_CONSTANT]); break;
    default: c = {}; break;
    }
    // The complement comes before the alpha replicate, so an argument with both flags gives 1 -
    // alpha in every channel.
    if (arg & D3DTA_COMPLEMENT) c = {1 - c.r, 1 - c.g, 1 - c.b, 1 - c.a};
    if (arg & D3DTA_ALPHAREPLICATE) c = {c.a, c.a, c.a, c.a};
    return c;
}

// One channel of a texture operation; a0 is the third argument (LERP),
// alphas are what the blend operations weigh by.
f64 operate(DWORD op, f64 a1, f64 a2, f64 a0, f64 a1Alpha, const StageInputs& in, const PipelineState& s,
            f64 dot) {
    // Works on unclamped values: MODULATE4X can exceed 1 and SUBTRACT can fall below 0, and
    // runStages clamps the result afterwards. An unknown operation passes the first argument
    // through. In ADDSIGNED a second argument of 0.5 changes nothing.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return 2 * a1 * a2;
    case D3DTOP_MODULATE4X: return 4 * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5;
    case D3DTOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5);
    case D3DTOP_SUBTRACT: return a1 - a2;
    case D3DTOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return a1 * in.diffuse.a + a2 * (1 - in.diffuse.a);
    case D3DTOP_BLENDTEXTUREALPHA: return a1 * in.texture.a + a2 * (1 - in.texture.a);
    case D3DTOP_BLENDFACTORALPHA: {
        const f64 fa = (s.render[D3DRS_TEXTUREFACTOR] >> 24) / 255.0;
        return a1 * fa + a2 * (1 - fa);
    }
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - in.texture.a);
    case D3DTOP_BLENDCURRENTALPHA: return a1 * in.current.a + a2 * (1 - in.current.a);
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + a1Alpha * a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 * a2 + a1Alpha;
    case D3DTOP_DOTPRODUCT3: return dot;
    case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    default: return a1;
    }
}

// Runs the fixed-function texture stages for one pixel and returns its 8-bit colour, before fog.
// Flat shading takes both colours from flatAttrs, even on an affine triangle; otherwise they come
// from the exact corners or from the interpolated attributes.
Color runStages(const PipelineState& s, const Fragment& f, bool flat, const Attrs& flatAttrs) {
    StageInputs in;
    if (f.exact && !flat) {
        in.diffuse = toColor(exactColour(*f.exact, f.exact->diffuse, f.w));
        in.specular = toColor(exactColour(*f.exact, f.exact->specular, f.w));
    } else {
        const Attrs& colors = flat ? flatAttrs : f.attrs;
        in.diffuse =
            quantized(clamp01({colors[kDiffuse], colors[kDiffuse + 1], colors[kDiffuse + 2], colors[kDiffuse + 3]}));
        in.specular = quantized(
            clamp01({colors[kSpecular], colors[kSpecular + 1], colors[kSpecular + 2], colors[kSpecular + 3]}));
    }
    // The first stage has no predecessor, so for it the current colour is the diffuse colour.
    in.current = in.diffuse;
    for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
        const auto& t = s.stage[stage];
        const DWORD colorOp = t[D3DTSS_COLOROP];
        // The first disabled stage ends the chain; stages after it do not run, even if they are
        // enabled.
        if (colorOp == D3DTOP_DISABLE || colorOp == 0) break;
        in.sampled = false;
        const Color c1 = argument(s, stage, t[D3DTSS_COLORARG1], in, f);
        const Color c2 = argument(s, stage, t[D3DTSS_COLORARG2], in, f);
        const Color c0 = argument(s, stage, t[D3DTSS_COLORARG0], in, f);
        // Starting from the current colour means that a stage with its alpha operation disabled
        // passes the current alpha on unchanged.
        Color result = in.current;
        // Channels stand for signed vector components, 0.5 meaning zero. The factor 4 turns each
        // pair of halves into a full -1..1 product: red 1 with green and blue 0.5, against itself,
        // gives 4 × 0.25 = 1. Vectors facing apart are clamped to 0.
        const f64 dot = std::clamp(4 * ((c1.r - 0.5) * (c2.r - 0.5) + (c1.g - 0.5) * (c2.g - 0.5) +
                                        (c1.b - 0.5) * (c2.b - 0.5)),
                                   0.0, 1.0);
        result.r = operate(colorOp, c1.r, c2.r, c0.r, c1.a, in, s, dot);
        result.g = operate(colorOp, c1.g, c2.g, c0.g, c1.a, in, s, dot);
        result.b = operate(colorOp, c1.b, c2.b, c0.b, c1.a, in, s, dot);
        const DWORD alphaOp = t[D3DTSS_ALPHAOP];
        if (colorOp == D3DTOP_DOTPRODUCT3) {
            // The dot product goes to all four channels, and the stage's alpha operation is
            // ignored.
            result.a = dot;
        } else if (alphaOp != D3DTOP_DISABLE && alphaOp != 0) {
            const Color a1 = argument(s, stage, t[D3DTSS_ALPHAARG1], in, f);
            const Color a2 = argument(s, stage, t[D3DTSS_ALPHAARG2], in, f);
            const Color a0 = argument(s, stage, t[D3DTSS_ALPHAARG0], in, f);
            result.a = operate(alphaOp, a1.a, a2.a, a0.a, a1.a, in, s, dot);
        }
        result = quantized(clamp01(result));
        // A stage writing to temp leaves the current colour as it was, so the next stage still
        // sees the result of an earlier one.
        if ((t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) {
            in.temp = result;
        } else {
            in.current = result;
        }
    }
    Color out = in.current;
    if (s.render[D3DRS_SPECULARENABLE]) {
        // Specular is added after all stages and before fog, to the colour channels only; the
        // alpha stays that of the stages.
        out.r += in.specular.r;
        out.g += in.specular.g;
        out.b += in.specular.b;
    }
    return quantized(clamp01(out));
}

// Fills out with one factor for each channel, in the order r, g, b, a. The colour factors use
// alpha for the alpha channel. An unlisted factor, such as 0, counts as ONE.
void blendFactor(DWORD factor, const Color& src, const Color& dst, f64 out[4]) {
    auto set = [&](f64 r, f64 g, f64 b, f64 a) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = a;
    };
    switch (factor) {
    case D3DBLEND_ZERO: set(0, 0, 0, 0); break;
    case D3DBLEND_ONE: set(1, 1, 1, 1); break;
    case D3DBLEND_SRCCOLOR: set(src.r, src.g, src.b, src.a); break;
    case D3DBLEND_INVSRCCOLOR: set(1 - src.r, 1 - src.g, 1 - src.b, 1 - src.a); break;
    case D3DBLEND_SRCALPHA: set(src.a, src.a, src.a, src.a); break;
    case D3DBLEND_INVSRCALPHA: set(1 - src.a, 1 - src.a, 1 - src.a, 1 - src.a); break;
    case D3DBLEND_DESTALPHA: set(dst.a, dst.a, dst.a, dst.a); break;
    case D3DBLEND_INVDESTALPHA: set(1 - dst.a, 1 - dst.a, 1 - dst.a, 1 - dst.a); break;
    case D3DBLEND_DESTCOLOR: set(dst.r, dst.g, dst.b, dst.a); break;
    case D3DBLEND_INVDESTCOLOR: set(1 - dst.r, 1 - dst.g, 1 - dst.b, 1 - dst.a); break;
    case D3DBLEND_SRCALPHASAT: {
        // Limits the source to the room left in the destination's alpha: source alpha 0.8 over
        // destination alpha 0.5 gives 0.5. The alpha channel itself has factor 1.
        const f64 f = std::min(src.a, 1 - dst.a);
        set(f, f, f, 1);
        break;
    }
    default: set(1, 1, 1, 1); break;
    }
}

// MIN and MAX compare the plain colours and ignore both factors. The other results can leave 0..1,
// and the caller clamps them.
f64 blendOp(DWORD op, f64 s, f64 d, f64 fs, f64 fd) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * fs - d * fd;
    case D3DBLENDOP_REVSUBTRACT: return d * fd - s * fs;
    case D3DBLENDOP_MIN: return std::min(s, d);
    case D3DBLENDOP_MAX: return std::max(s, d);
    default: return s * fs + d * fd;
    }
}

// Turns screen-space triangles, lines and points into fragments and sends each one through shade.
// The drawn rectangle must be set from drawRect before the first call: it lies within the render
// target, and shade reads and writes target pixels without a check of its own.
struct Rasterizer {
    PipelineState& s;
    bool transformed = false;
    s32 left = 0, top = 0, right = 0, bottom = 0;  // pixels drawn: [left, right) × [top, bottom)

    // Blends towards the fog colour by the fog factor: the table mode
    // (per pixel) before the vertex mode, linear or exponential in the
    // distance; transformed vertices give the factor itself in vertex mode.
    void applyFog(Color& c, const Fragment& f) const {
        if (!s.render[D3DRS_FOGENABLE]) return;
        DWORD mode = s.render[D3DRS_FOGTABLEMODE];
        if (mode == D3DFOG_NONE) mode = s.render[D3DRS_FOGVERTEXMODE];
        if (mode == D3DFOG_NONE) return;
        f64 factor = 1;
        // The table mode is the one that applies when both are set, so the factor from the
        // specular alpha is used only when no table mode is active.
        if (transformed && s.render[D3DRS_FOGTABLEMODE] == D3DFOG_NONE) {
            factor = f.attrs[kFog];
        } else {
            // Pre-transformed vertices have no distance from the eye, so table fog measures their
            // depth instead.
            const f64 d = transformed ? f.z : f.attrs[kFog];
            const f64 start = dwordToFloat(s.render[D3DRS_FOGSTART]), end = dwordToFloat(s.render[D3DRS_FOGEND]);
            const f64 density = dwordToFloat(s.render[D3DRS_FOGDENSITY]);
            switch (mode) {
            // With start 10 and end 50, a distance of 20 gives 30 / 40 = 0.75, the share of the
            // pixel's own colour that is kept. Equal start and end would divide by zero and count
            // as no fog.
            case D3DFOG_LINEAR: factor = end != start ? (end - d) / (end - start) : 1.0; break;
            case D3DFOG_EXP: factor = std::exp(-density * d); break;
            case D3DFOG_EXP2: factor = std::exp(-(density * d) * (density * d)); break;
            default: break;
            }
        }
        // A factor that is not finite means no fog. The clamp matters for linear fog, which passes
        // 1 before the start and drops below 0 beyond the end.
        factor = std::isfinite(factor) ? std::clamp(factor, 0.0, 1.0) : 1.0;
        const Color fog = toColor(s.render[D3DRS_FOGCOLOR]);
        c.r = factor * c.r + (1 - factor) * fog.r;
        c.g = factor * c.g + (1 - factor) * fog.g;
        c.b = factor * c.b + (1 - factor) * fog.b;
        c = quantized(c);
    }

    // Takes one fragment to the render target. The order is clip planes, texture stages, fog,
    // alpha test, stencil test, depth test, blend, write mask. A fragment dropped by a clip plane
    // or the alpha test changes nothing, while one dropped by stencil or depth can still update
    // the stencil buffer.
    void shade(Fragment& f, bool flat, const Attrs& flatAttrs) {
        const u32 mask = s.render[D3DRS_CLIPPLANEENABLE];
        for (u32 i = 0; i < kD3DMaxUserClipPlanes; ++i) {
            if (!(mask & (1u << i)) || transformed) continue;
            if (f.exact) {
                ExactAttribute distance;
                for (u32 k = 0; k < 3; ++k) distance.value[k] = f.exact->clip[i][k];
                // The interpolated distance is rounded down, so a pixel even slightly behind the
                // plane comes out as -1 and is dropped, while one exactly on it gives 0 and stays.
                if (distance.at(*f.exact->edges, f.w) < 0) return;
            } else if (f.attrs[kClip + i] < 0) {
                return;
            }
        }
        Color src = runStages(s, f, flat, flatAttrs);
        applyFog(src, f);
        if (s.render[D3DRS_ALPHATESTENABLE]) {
            // The comparison is made on 8-bit integers on both sides, so EQUAL works without
            // rounding trouble, and only the low byte of the reference counts.
            if (!compare(s.render[D3DRS_ALPHAFUNC], channel8(src.a), s.render[D3DRS_ALPHAREF] & 0xFF)) return;
        }
        SurfaceData* ds = s.depthStencil.get();
        const u32 px = static_cast<u32>(f.x), py = static_cast<u32>(f.y);
        // Where the depth surface is smaller than the target, the pixels outside it are drawn
        // without a stencil or depth test.
        if (ds && px < ds->width && py < ds->height) {
            const std::size_t at = static_cast<std::size_t>(py) * ds->width + px;
            const bool stencilOn = s.render[D3DRS_STENCILENABLE] && !ds->stencil.empty();
            const u8 ref = static_cast<u8>(s.render[D3DRS_STENCILREF]);
            const u8 readMask = static_cast<u8>(s.render[D3DRS_STENCILMASK]);
            const u8 writeMask = static_cast<u8>(s.render[D3DRS_STENCILWRITEMASK]);
            auto updateStencil = [&](DWORD op) {
                if (!stencilOn) return;
                const u8 old = ds->stencil[at];
                const u8 value = stencilOp(op, old, ref);
                // Only the bits in the write mask change: old 0xF0, new 0x0A and mask 0x0F give
                // 0xFA. The operation itself runs on the whole unmasked value; the read mask
                // applies to the comparison alone.
                ds->stencil[at] = static_cast<u8>((old & ~writeMask) | (value & writeMask));
            };
            if (stencilOn &&
                !compare(s.render[D3DRS_STENCILFUNC], ref & readMask, ds->stencil[at] & readMask)) {
                updateStencil(s.render[D3DRS_STENCILFAIL]);
                return;
            }
            const f64 z = std::clamp(f.z, 0.0, 1.0);
            if (s.render[D3DRS_ZENABLE] != D3DZB_FALSE) {
                // The new depth is narrowed to f32 before comparing, exactly as it is when stored.
                // At full precision, drawing the same geometry a second time could fail an EQUAL
                // or LESSEQUAL test against its own depth.
                if (!compare(s.render[D3DRS_ZFUNC], static_cast<f32>(z), ds->depth[at])) {
                    updateStencil(s.render[D3DRS_STENCILZFAIL]);
                    return;
                }
                // Depth is written only inside the enabled branch, so turning the depth test off
                // also turns depth writes off, whatever the write state says.
                if (s.render[D3DRS_ZWRITEENABLE]) ds->depth[at] = static_cast<f32>(z);
            }
            updateStencil(s.render[D3DRS_STENCILPASS]);
        }
        SurfaceData& rt = *s.renderTarget;
        const u32 old = rt.read(px, py);
        Color out = src;
        if (s.render[D3DRS_ALPHABLENDENABLE]) {
            const Color dst = toColor(old);
            DWORD sb = s.render[D3DRS_SRCBLEND], db = s.render[D3DRS_DESTBLEND];
            // These two source modes set both factors, and the destination factor in the state is
            // ignored.
            if (sb == D3DBLEND_BOTHSRCALPHA) {
                sb = D3DBLEND_SRCALPHA;
                db = D3DBLEND_INVSRCALPHA;
            } else if (sb == D3DBLEND_BOTHINVSRCALPHA) {
                sb = D3DBLEND_INVSRCALPHA;
                db = D3DBLEND_SRCALPHA;
            }
            f64 fs[4], fd[4];
            blendFactor(sb, src, dst, fs);
            blendFactor(db, src, dst, fd);
            DWORD alphaOp = s.render[D3DRS_BLENDOP];
            if (s.render[D3DRS_SEPARATEALPHABLENDENABLE]) {
                f64 as[4], ad[4];
                blendFactor(s.render[D3DRS_SRCBLENDALPHA], src, dst, as);
                blendFactor(s.render[D3DRS_DESTBLENDALPHA], src, dst, ad);
                // Only the alpha entries are replaced; the colour channels keep the main factors
                // and the main operation.
                fs[3] = as[3];
                fd[3] = ad[3];
                alphaOp = s.render[D3DRS_BLENDOPALPHA];
            }
            const DWORD op = s.render[D3DRS_BLENDOP];
            out = clamp01({blendOp(op, src.r, dst.r, fs[0], fd[0]), blendOp(op, src.g, dst.g, fs[1], fd[1]),
                           blendOp(op, src.b, dst.b, fs[2], fd[2]), blendOp(alphaOp, src.a, dst.a, fs[3], fd[3])});
            // The plain alpha blend rounds as the span paths do.
            if (op == D3DBLENDOP_ADD && !s.render[D3DRS_SEPARATEALPHABLENDENABLE] && sb == D3DBLEND_SRCALPHA &&
                db == D3DBLEND_INVSRCALPHA)
                out = toColor(blendAlpha(toArgb(src), old));
        }
        u32 argb = toArgb(out);
        const DWORD writeMask = s.render[D3DRS_COLORWRITEENABLE];
        if ((writeMask & 0xF) != 0xF) {
            // Collects the channels the mask protects, which are taken from the old pixel. With
            // only red writable, keep is 0xFF00FFFF.
            u32 keep = 0;
            if (!(writeMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000u;
            if (!(writeMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00u;
            if (!(writeMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FFu;
            if (!(writeMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000u;
            argb = (argb & ~keep) | (old & keep);
        }
        rt.write(px, py, argb);
    }

    // Perspective-correct attributes from screen-space weights.
    static void interpolate(const ScreenVertex* v[3], const f64 l[3], Attrs& out) {
        // Attributes are not linear on the screen, but attribute × rhw and rhw are, so both are
        // interpolated and divided. Halfway between corners with w 1 and w 3, q is 0.5 + 0.1667
        // and the far corner's share is 0.25, not 0.5. A q of zero gives zero for every attribute.
        const f64 q = l[0] * v[0]->rhw + l[1] * v[1]->rhw + l[2] * v[2]->rhw;
        const f64 inv = q != 0 ? 1.0 / q : 0.0;
        for (u32 k = 0; k < kAttrCount; ++k) {
            out[k] = (l[0] * v[0]->attrs[k] * v[0]->rhw + l[1] * v[1]->attrs[k] * v[1]->rhw +
                      l[2] * v[2]->attrs[k] * v[2]->rhw) *
                     inv;
        }
    }

    // Shades every pixel the triangle covers. The integer edge weights decide the coverage, and on
    // affine triangles the same weights interpolate colours and coordinates. The flat attributes
    // are passed separately because the edge set-up may reorder the corners and clipping may have
    // replaced the first one.
    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const Attrs& flatAttrs) {
        const ScreenVertex* given[3] = {&a, &b, &c};
        const f64 xs[3] = {a.x, b.x, c.x}, ys[3] = {a.y, b.y, c.y};
        TriangleEdges e;
        if (!setUpTriangle(xs, ys, s.render[D3DRS_CULLMODE], left, top, right, bottom, &e)) return;
        // Corners in the order the edge set-up chose. Weight i belongs to v[i], so everything
        // below has to use v and not a, b, c.
        const ScreenVertex* v[3] = {given[e.order[0]], given[e.order[1]], given[e.order[2]]};
        const bool flat = s.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        bool textured = false;
        for (const TexturePtr& t : s.textures) textured = textured || (t && !t->levels.empty());
        // Affine triangles (one w at every corner, as 2D drawing gives) take
        // their colours and texture coordinates exactly, as the span paths
        // do; others interpolate them with perspective.
        const bool affine = v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw;
        ExactCorners exact;
        if (affine) {
            exact.edges = &e;
            for (u32 i = 0; i < 3; ++i) {
                const Attrs& at = v[i]->attrs;
                for (u32 k = 0; k < 4; ++k) {
                    // a, r, g, b from the attributes' r, g, b, a
                    const u32 from = k == 0 ? 3 : k - 1;
                    exact.diffuse[k][i] = channel8(at[kDiffuse + from]);
                    exact.specular[k][i] = channel8(at[kSpecular + from]);
                }
                for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
                    exact.u[stage][i] = fixedCoordinate(at[kTex + stage * 4]);
                    exact.v[stage][i] = fixedCoordinate(at[kTex + stage * 4 + 1]);
                }
                for (u32 plane = 0; plane < kD3DMaxUserClipPlanes; ++plane) {
                    exact.clip[plane][i] = fixedDistance(at[kClip + plane]);
                }
            }
            for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
                const TextureData* t = s.textures[stage].get();
                if (!t || t->levels.empty()) continue;
                // On an affine triangle the footprint is the same at every pixel, so it is worked
                // out once here; perspective triangles compute it for each pixel in footprint.
                exact.rho[stage] =
                    affineFootprint(e, exact.u[stage], exact.v[stage], t->levels[0]->width, t->levels[0]->height);
            }
        }
        // A depth that is the same at every corner is that depth everywhere.
        const bool flatDepth = v[0]->z == v[1]->z && v[1]->z == v[2]->z;
        const f64 areaF = static_cast<f64>(e.area);
        for (s64 py = e.y0; py <= e.y1; ++py) {
            s64 first = 0, last = -1;
            if (!e.rowSpan(py, &first, &last)) continue;
            for (s64 px = first; px <= last; ++px) {
                Fragment f;
                f.x = static_cast<s32>(px);
                f.y = static_cast<s32>(py);
                // Each weight is computed afresh in integers, so no error builds up along the row.
                for (u32 i = 0; i < 3; ++i) f.w[i] = e.weight(i, px, py);
                const f64 l[3] = {f.w[0] / areaF, f.w[1] / areaF, f.w[2] / areaF};
                // The three floating-point weights may not sum to exactly 1, which would disturb a
                // depth shared by all corners and upset EQUAL tests between layers at one depth.
                f.z = flatDepth ? v[0]->z : l[0] * v[0]->z + l[1] * v[1]->z + l[2] * v[2]->z;
                // Affine triangles need this as well, since applyFog reads the fog slot from the
                // interpolated attributes.
                interpolate(v, l, f.attrs);
                if (affine) {
                    f.exact = &exact;
                } else if (textured) {
                    footprint(v, f, e, static_cast<f64>(px * kSubpixel), static_cast<f64>(py * kSubpixel));
                }
                shade(f, flat, flatAttrs);
            }
        }
    }

    // Measures how far the texture coordinates move for one pixel right and one pixel down, by
    // interpolating again at those two places. They may lie outside the triangle; the edge
    // functions simply continue there. sx and sy are the pixel centre in 1/256 pixel, the unit of
    // the snapped corners.
    void footprint(const ScreenVertex* v[3], Fragment& f, const TriangleEdges& e, f64 sx, f64 sy) {
        const f64 areaF = static_cast<f64>(e.area);
        auto weights = [&](f64 px, f64 py, f64 l[3]) {
            for (u32 i = 0; i < 3; ++i) {
                const u32 from = (i + 1) % 3;
                l[i] = (static_cast<f64>(e.ex[i]) * (py - static_cast<f64>(e.Y[from])) -
                        static_cast<f64>(e.ey[i]) * (px - static_cast<f64>(e.X[from]))) /
                       areaF;
            }
        };
        f64 lx[3], ly[3];
        weights(sx + kSubpixel, sy, lx);
        weights(sx, sy + kSubpixel, ly);
        Attrs ax, ay;
        interpolate(v, lx, ax);
        interpolate(v, ly, ay);
        for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
            const TextureData* t = s.textures[stage].get();
            if (!t || t->levels.empty()) continue;
            const f64 w = t->levels[0]->width, h = t->levels[0]->height;
            const u32 k = kTex + stage * 4;
            const f64 dudx = (ax[k] - f.attrs[k]) * w, dvdx = (ax[k + 1] - f.attrs[k + 1]) * h;
            const f64 dudy = (ay[k] - f.attrs[k]) * w, dvdy = (ay[k + 1] - f.attrs[k + 1]) * h;
            // Takes the faster-moving screen direction: 2 texels for a step right and 1 for a step
            // down give 2.
            f.rho[stage] = std::max(std::sqrt(dudx * dudx + dvdx * dvdx), std::sqrt(dudy * dudy + dvdy * dvdy));
        }
    }

    // Draws one pixel for each step along the longer axis and rounds the other axis to the nearest
    // pixel. Pixels outside the rectangle are stepped over one at a time, so the limit that
    // screenCoordinatesSane puts on the ends also bounds this loop.
    void line(const ScreenVertex& a, const ScreenVertex& b, const Attrs& flatAttrs, bool lastPixel) {
        const bool flat = s.render[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        const f64 dx = b.x - a.x, dy = b.y - a.y;
        const bool xMajor = std::fabs(dx) >= std::fabs(dy);
        const f64 start = xMajor ? a.x : a.y, end = xMajor ? b.x : b.y;
        const s64 first = static_cast<s64>(std::floor(start + 0.5)), last = static_cast<s64>(std::floor(end + 0.5));
        const s64 step = last >= first ? 1 : -1;
        const f64 length = end - start;
        for (s64 major = first;; major += step) {
            // The end pixel can be left out so that joined segments draw their shared pixel once.
            // A line that starts and ends in the same pixel then draws nothing.
            if (major == last && !lastPixel) break;
            // Rounding can put the first or last pixel centre slightly beyond the line's end; the
            // clamp keeps attributes from being extrapolated there. A line of zero length uses a's
            // values.
            const f64 t = length != 0 ? std::clamp((major - start) / length, 0.0, 1.0) : 0.0;
            const f64 minorPos = xMajor ? a.y + t * dy : a.x + t * dx;
            const s64 minor = static_cast<s64>(std::floor(minorPos + 0.5));
            const s64 px = xMajor ? major : minor, py = xMajor ? minor : major;
            if (px >= left && px < right && py >= top && py < bottom) {
                Fragment f;
                f.x = static_cast<s32>(px);
                f.y = static_cast<s32>(py);
                f.z = a.z + t * (b.z - a.z);
                // The same perspective correction as in interpolate, for two ends: the weights are
                // scaled by rhw and divided by their sum. If that sum is zero, the attributes of a
                // are taken.
                const f64 wa = (1 - t) * a.rhw, wb = t * b.rhw, q = wa + wb;
                for (u32 k = 0; k < kAttrCount; ++k) {
                    f.attrs[k] = q != 0 ? (wa * a.attrs[k] + wb * b.attrs[k]) / q : a.attrs[k];
                }
                shade(f, flat, flatAttrs);
            }
            if (major == last) break;
        }
    }

    // Draws a point as a square centred on the vertex. The attributes are the same over the whole
    // square, so flat shading would make no difference and is passed as off.
    void point(const ScreenVertex& v) {
        // Negative sizes become 0 and huge ones are capped, which keeps the conversions to
        // integers below within range.
        const f64 half = std::min<f64>(std::max(0.0f, v.pointSize), kMaxScreenCoordinate) * 0.5;
        // The left and top borders are excluded and the right and bottom ones included, so a size
        // of n covers n pixels: size 2 at x = 10 spans 9 to 11 and draws 10 and 11, and size 1
        // draws only 10.
        const s64 x0 = std::max<s64>(left, static_cast<s64>(std::floor(v.x - half)) + 1);
        const s64 x1 = std::min<s64>(right - 1, static_cast<s64>(std::floor(v.x + half)));
        const s64 y0 = std::max<s64>(top, static_cast<s64>(std::floor(v.y - half)) + 1);
        const s64 y1 = std::min<s64>(bottom - 1, static_cast<s64>(std::floor(v.y + half)));
        const bool sprite = s.render[D3DRS_POINTSPRITEENABLE] != 0;
        const f64 size = std::max(1e-9, 2 * half);
        for (s64 py = y0; py <= y1; ++py) {
            for (s64 px = x0; px <= x1; ++px) {
                Fragment f;
                f.x = static_cast<s32>(px);
                f.y = static_cast<s32>(py);
                f.z = v.z;
                f.attrs = v.attrs;
                if (sprite) {
                    for (u32 stage = 0; stage < kD3DMaxTextureStages; ++stage) {
                        // Sprites replace the coordinates of every stage with the position inside
                        // the square, running towards 1 at the right and bottom: size 4 at x = 10
                        // gives 0.25 for pixel 9 and 1 for pixel 12.
                        f.attrs[kTex + stage * 4] = (px - (v.x - half)) / size;
                        f.attrs[kTex + stage * 4 + 1] = (py - (v.y - half)) / size;
                    }
                }
                shade(f, false, v.attrs);
            }
        }
    }
};

// Intersects the viewport, the render target and, when enabled, the scissor rectangle; false when
// nothing is left. The caller must have checked that there is a render target. The sums are made
// in 64 bits so that a large viewport size cannot wrap round.
bool drawRect(const PipelineState& s, s32* left, s32* top, s32* right, s32* bottom) {
    const SurfaceData& rt = *s.renderTarget;
    *left = static_cast<s32>(s.viewport.X);
    *top = static_cast<s32>(s.viewport.Y);
    *right = static_cast<s32>(std::min<u64>(static_cast<u64>(s.viewport.X) + s.viewport.Width, rt.width));
    *bottom = static_cast<s32>(std::min<u64>(static_cast<u64>(s.viewport.Y) + s.viewport.Height, rt.height));
    if (s.render[D3DRS_SCISSORTESTENABLE]) {
        *left = std::max(*left, s.scissor.left);
        *top = std::max(*top, s.scissor.top);
        *right = std::min(*right, s.scissor.right);
        *bottom = std::min(*bottom, s.scissor.bottom);
    }
    return *left < *right && *top < *bottom;
}

}  // namespace

// Clears the given rectangles, or the whole drawable area, on the selected surfaces. A clear that
// covers an entire surface is only noted on it as waiting and is written by settleClears when the
// contents are needed; smaller ones are written at once.
void clear(PipelineState& s, DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, f32 z,
           DWORD stencil) {
    if (!s.renderTarget) return;
    s32 left, top, right, bottom;
    if (!drawRect(s, &left, &top, &right, &bottom)) return;
    const D3DRECT whole{left, top, right, bottom};
    // A null pointer or a zero count both mean one rectangle, the whole drawable area. Given
    // rectangles are cut to that area, so viewport and scissor limit a clear as they limit
    // drawing.
    const u32 count = rects && rectCount ? rectCount : 1;
    for (u32 i = 0; i < count; ++i) {
        const D3DRECT r = rects && rectCount ? rects[i] : whole;
        const s32 x0 = std::max(left, r.x1), x1 = std::min(right, r.x2);
        const s32 y0 = std::max(top, r.y1), y1 = std::min(bottom, r.y2);
        if (x0 >= x1 || y0 >= y1) continue;
        if (flags & D3DCLEAR_TARGET) {
            SurfaceData& rt = *s.renderTarget;
            if (x0 <= 0 && y0 <= 0 && x1 >= static_cast<s32>(rt.width) && y1 >= static_cast<s32>(rt.height) &&
                colorFormatBytes(rt.format) != 0) {
                rt.colourWaiting = true;
                rt.waitingColour = color;
            } else {
                // An earlier full clear may still be waiting. It must be written before this
                // partial fill, or settling it later would wipe the fill out.
                settleClears(rt);
                (void)fillColour(rt, x0, y0, x1, y1, color);
            }
        }
        SurfaceData* ds = s.depthStencil.get();
        if (!ds || !(flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) continue;
        // Tested apart from the colour target, since the depth surface can have another size.
        // Depth and stencil are noted separately, so clearing one leaves the other's state alone.
        if (x0 <= 0 && y0 <= 0 && x1 >= static_cast<s32>(ds->width) && y1 >= static_cast<s32>(ds->height)) {
            if (flags & D3DCLEAR_ZBUFFER) {
                ds->depthWaiting = true;
                ds->waitingDepth = std::clamp(z, 0.0f, 1.0f);
            }
            if ((flags & D3DCLEAR_STENCIL) && !ds->stencil.empty()) {
                ds->stencilWaiting = true;
                ds->waitingStencil = static_cast<u8>(stencil);
            }
            continue;
        }
        settleClears(*ds);
        // The rectangle was cut to the render target, which may be larger than the depth surface.
        // The x0 < dx1 test in the loop stops a rectangle wholly to the right of it from giving a
        // negative run length.
        const s32 dx1 = std::min(x1, static_cast<s32>(ds->width)), dy1 = std::min(y1, static_cast<s32>(ds->height));
        for (s32 y = y0; y < dy1 && x0 < dx1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * ds->width + static_cast<u32>(x0);
            const std::size_t run = static_cast<std::size_t>(dx1 - x0);
            if (flags & D3DCLEAR_ZBUFFER) std::fill_n(ds->depth.data() + at, run, std::clamp(z, 0.0f, 1.0f));
            if ((flags & D3DCLEAR_STENCIL) && !ds->stencil.empty()) {
                std::fill_n(ds->stencil.data() + at, run, static_cast<u8>(stencil));
            }
        }
    }
}

// Whether a noted depth clear may stay unwritten during a draw. Testing depth is allowed, as every
// pixel would compare with the same value; writing depth or using stencil is not. It also returns
// false when no clear is waiting, and draw then calls settleClears.
bool depthClearCanWait(const PipelineState& s) {
    const SurfaceData* ds = s.depthStencil.get();
    const SurfaceData* rt = s.renderTarget.get();
    if (!ds || !rt || !ds->depthWaiting) return false;
    const auto& r = s.render;
    const bool writesDepth = r[D3DRS_ZENABLE] != D3DZB_FALSE && r[D3DRS_ZWRITEENABLE] != 0;
    const bool usesStencil = r[D3DRS_STENCILENABLE] != 0 && !ds->stencil.empty();
    // Pixels beyond a smaller depth surface pass untested; the one value
    // decides only where it covers the whole target.
    return !writesDepth && !usesStencil && ds->width >= rt->width && ds->height >= rt->height;
}

// Checks the input, settles waiting clears, offers the draw to the span paths and otherwise runs
// the general path. False means the arguments cannot be drawn: no vertices, an unhandled format, a
// stride below the vertex size, an unknown type or an index out of range. Having nothing to show,
// such as no target or an empty rectangle, counts as success.
bool draw(PipelineState& s, D3DPRIMITIVETYPE type, u32 primitiveCount, const void* vertices, u32 stride,
          u32 vertexCount, const void* indices, bool indices32) {
    const u32 size = vertexFormatSize(s.fvf);
    if (!vertices || size == 0 || stride < size) return false;
    const u32 needed = verticesForPrimitives(type, primitiveCount);
    // needed is 0 both for an empty draw, which succeeds, and for an unknown primitive type, which
    // fails.
    if (needed == 0) return primitiveCount == 0;
    if (!s.renderTarget) return true;
    auto indexAt = [&](u32 i) -> u32 {
        if (!indices) return i;
        if (indices32) return static_cast<const u32*>(indices)[i];
        return static_cast<const u16*>(indices)[i];
    };
    // Every index is checked before anything is drawn, so a bad one leaves the target untouched,
    // and the vertex reads and the cache below can index without further checks.
    for (u32 i = 0; i < needed; ++i) {
        if (indexAt(i) >= vertexCount) return false;
    }
    DrawArea area;
    if (!drawRect(s, &area.left, &area.top, &area.right, &area.bottom)) return true;
    // What waits of clears is written before anything reads it. A depth
    // clear that the draw can leave waiting (it writes neither depth nor
    // stencil) stays so for the span paths, which test every triangle
    // against the one value at once; the general path reads the buffer.
    settleClears(*s.renderTarget);
    SurfaceData* ds = s.depthStencil.get();
    if (ds && !depthClearCanWait(s)) settleClears(*ds);
    for (const TexturePtr& t : s.textures) {
        if (!t) continue;
        for (const SurfacePtr& level : t->levels) settleClears(*level);
    }
    if (drawSpans(s, type, primitiveCount, static_cast<const u8*>(vertices), stride, indices, indices32, area)) {
        return true;
    }
    // The span paths declined, and shade reads the depth and stencil arrays directly, so a depth
    // clear left waiting above has to be written now.
    if (ds) settleClears(*ds);
    Frame frame{s};
    frame.worldView = multiply(s.world, s.view);
    frame.lighting = s.render[D3DRS_LIGHTING] != 0;
    frame.clipMask = s.render[D3DRS_CLIPPLANEENABLE];
    frame.worldIdentity = isIdentity(s.world);
    frame.viewIdentity = isIdentity(s.view);
    const bool transformed = (s.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    // Holds each processed vertex by its index, so vertices shared between primitives are
    // transformed and lit once. It is sized in full up front: drawTriangle holds references to
    // three entries while others are filled in, and a growing vector would invalidate them.
    std::vector<std::optional<ClipVertex>> cache(vertexCount);
    const u8* base = static_cast<const u8*>(vertices);
    auto vertex = [&](u32 i) -> const ClipVertex& {
        const u32 index = indexAt(i);
        if (!cache[index]) {
            cache[index] = processVertex(frame, decode(s.fvf, base + static_cast<std::size_t>(index) * stride));
        }
        return *cache[index];
    };
    Rasterizer r{s, transformed};
    if (!drawRect(s, &r.left, &r.top, &r.right, &r.bottom)) return true;
    const bool lastPixel = s.render[D3DRS_LASTPIXEL] != 0;

    // Takes the ends by value because clipping moves them. The flat attributes are saved first, so
    // a flat line keeps the colour of its original start even when that end is cut away.
    auto drawLine = [&](ClipVertex a, ClipVertex b, bool last) {
        const Attrs flatAttrs = a.attrs;
        if (!transformed && !clipSegment(a, b)) return;
        const ScreenVertex sa = toScreen(s, a, transformed), sb = toScreen(s, b, transformed);
        if (!screenCoordinatesSane(sa) || !screenCoordinatesSane(sb)) return;
        r.line(sa, sb, flatAttrs, last);
    };
    auto drawPoint = [&](const ClipVertex& v) {
        // The side planes are those of the guard band, so a point whose centre is just outside the
        // viewport is kept and the part of its square that reaches in is drawn.
        if (!transformed && !insideFrustum(v)) return;
        const ScreenVertex sv = toScreen(s, v, transformed);
        if (screenCoordinatesSane(sv)) r.point(sv);
    };
    auto drawTriangle = [&](const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
        const DWORD fill = s.render[D3DRS_FILLMODE];
        if (fill == D3DFILL_WIREFRAME || fill == D3DFILL_POINT) {
            if (fill == D3DFILL_POINT) {
                drawPoint(a);
                drawPoint(b);
                drawPoint(c);
            } else {
                // Each edge leaves out its end pixel, which the next edge draws as its first, so
                // no corner is blended twice.
                drawLine(a, b, false);
                drawLine(b, c, false);
                drawLine(c, a, false);
            }
            return;
        }
        const Attrs flatAttrs = a.attrs;
        if (transformed) {
            // Pre-transformed triangles are not clipped against the frustum; the edge set-up
            // confines them to the drawn rectangle, and the check on the coordinates keeps its
            // integers in range.
            const ScreenVertex sa = toScreen(s, a, true), sb = toScreen(s, b, true), sc = toScreen(s, c, true);
            if (screenCoordinatesSane(sa) && screenCoordinatesSane(sb) && screenCoordinatesSane(sc)) {
                r.triangle(sa, sb, sc, flatAttrs);
            }
            return;
        }
        const std::vector<ClipVertex> poly = clipPolygon({a, b, c});
        if (poly.size() < 3) return;
        std::vector<ScreenVertex> screen;
        screen.reserve(poly.size());
        for (const ClipVertex& v : poly) {
            // A corner that is not a number or endless survives clipping as
            // one: the fixed-point edge functions would overflow on it.
            screen.push_back(toScreen(s, v, false));
            if (!screenCoordinatesSane(screen.back())) return;
        }
        // The clipped polygon is convex, so a fan from its first corner covers it exactly once: 5
        // corners give 3 triangles. All of them share the flat attributes of the original first
        // corner.
        for (std::size_t i = 1; i + 1 < screen.size(); ++i) r.triangle(screen[0], screen[i], screen[i + 1], flatAttrs);
    };

    switch (type) {
    case D3DPT_POINTLIST:
        for (u32 i = 0; i < primitiveCount; ++i) drawPoint(vertex(i));
        break;
    case D3DPT_LINELIST:
        for (u32 i = 0; i < primitiveCount; ++i) drawLine(vertex(2 * i), vertex(2 * i + 1), lastPixel);
        break;
    case D3DPT_LINESTRIP:
        for (u32 i = 0; i < primitiveCount; ++i) {
            // Only the final segment may draw its last pixel; at the inner joints the next segment
            // draws it.
            drawLine(vertex(i), vertex(i + 1), lastPixel && i + 1 == primitiveCount);
        }
        break;
    case D3DPT_TRIANGLELIST:
        for (u32 i = 0; i < primitiveCount; ++i) drawTriangle(vertex(3 * i), vertex(3 * i + 1), vertex(3 * i + 2));
        break;
    case D3DPT_TRIANGLESTRIP:
        for (u32 i = 0; i < primitiveCount; ++i) {
            // Every other triangle is turned round so that all keep the
            // winding of the first.
            if (i % 2 == 0) {
                drawTriangle(vertex(i), vertex(i + 1), vertex(i + 2));
            } else {
                // Triangle 1 is drawn as vertices 2, 1, 3 where triangle 0 was 0, 1, 2. Without
                // the swap, culling would remove every second triangle of the strip.
                drawTriangle(vertex(i + 1), vertex(i), vertex(i + 2));
            }
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (u32 i = 0; i < primitiveCount; ++i) drawTriangle(vertex(0), vertex(i + 1), vertex(i + 2));
        break;
    }
    return true;
}

}  // namespace kyr::softd3d
