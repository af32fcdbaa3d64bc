// The software device's span paths against its general path: the same
// draws give the same pixels whichever path takes them and on however many
// threads, and the draws 2D drawing sends do take the span paths.
#include "engine/platform/d3d9_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/module_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Draws a table of scenes into a small back buffer and compares the results pixel by pixel. Each
// rendering builds its own device and textures, sets common states, runs the scene's draw function
// with a freshly seeded number sequence and copies out the back buffer, so two renderings differ
// only in the span switch and the thread count. Those two settings are not tied to a device, so
// they are set anew for each rendering. Two tests compare renderings with each other, and a third
// checks one blended pixel against a value worked out by hand. Helpers build quads and set the
// sprite and sampler states the scenes share.
constexpr u32 kWidth = 97;
constexpr u32 kHeight = 67;

// The members must stay in the order the vertex format below implies, position, diffuse colour,
// texture coordinates, with no gap, since draws pass sizeof(Vertex) as the stride and the device
// reads the bytes by format.
struct Vertex {
    f32 x, y, z;
    u32 color;
    f32 u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The rhw member marks positions as already in screen space. The device applies no world, view or
// projection matrix to them, so they miss the half pixel shift that pixelProjection() gives the
// other vertices.
struct ScreenVertex {
    f32 x, y, z, rhw;
    u32 color;
    f32 u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The drivers' 2D projection: pixel coordinates, half a pixel up and left.
D3DMATRIX pixelProjection(f32 w, f32 h) {
    // Only six elements are set. The others keep what default construction gives, which render()
    // also passes as its identity matrix. With w = 97, x = 0 maps to -1 - 1/97, which the viewport
    // turns into -0.5. A rectangle from 10 to 11 thus covers 9.5 to 10.5 and holds just the pixel
    // centre at 10.
    D3DMATRIX m;
    m.m[0][0] = 2.0f / w;
    m.m[1][1] = 2.0f / -h;
    // Scene depths shrink to tiny values: z 0.5 becomes 0.000025. In a 24-bit depth buffer that is
    // still about 419 steps, against about 210 for 0.25 and 84 for 0.1, so the depths the scenes
    // use stay apart.
    m.m[2][2] = 1.0f / 20000.0f;
    m.m[3][0] = -1.0f - 1.0f / w;
    m.m[3][1] = 1.0f + 1.0f / h;
    m.m[3][2] = 0.0f;
    return m;
}

// A fixed sequence of numbers, the same on every run.
class Numbers {
public:
    // The unsigned product wraps modulo 2^32, which is well defined. The low eight bits are
    // dropped because they repeat with short periods in a generator of this kind. The first call
    // returns 343498.
    u32 next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Splits the range into 10000 steps and leaves out the upper bound: a remainder of 2500 in
    // between(0, 6.3) gives 1.575.
    f32 between(f32 low, f32 high) { return low + (high - low) * static_cast<f32>(next() % 10000) / 10000.0f; }

private:
    u32 state_ = 2024u;
};

// A scene: its states and draws on a device that has the test's textures.
struct Scene {
    // Shown as the trace of a failure, so it has to tell the scene apart from the others in the
    // table.
    const char* name;
    D3DFORMAT target;
    // Whether every draw of the scene is one the span paths take.
    bool spans;
    // Receives the device after render() has set matrices and common states, the six textures by
    // index, and the number sequence. It may leave any state changed, because the device is
    // released after the scene. It must not release the textures, which render() owns.
    std::function<void(IDirect3DDevice9*, IDirect3DTexture9* const*, Numbers&)> draw;
};

class SoftSpanTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        auto create = reinterpret_cast<Direct3DCreate9Function>(
            GetProcAddress(LoadLibraryA("d3d9.dll"), "Direct3DCreate9"));
        // A fatal failure here skips the test body, but TearDown still runs, so d3d_ may be null
        // there.
        ASSERT_NE(create, nullptr);
        d3d_ = create(D3D_SDK_VERSION_9);
        ASSERT_NE(d3d_, nullptr);
    }

    void TearDown() override {
        // The interface goes before the modules are switched off and the software device is reset,
        // so nothing is released through a library that is already marked absent.
        if (d3d_) d3d_->Release();
        platform::setDirect3DModulesPresent(false);
        platform::d3d::resetSoftDirect3D();
    }

    // Hands the caller the only reference. A failure is recorded without stopping the test, since
    // the fatal assertions cannot be used in a function that returns a value, so callers have to
    // check for null.
    IDirect3DDevice9* makeDevice(D3DFORMAT format) {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        IDirect3DDevice9* device = nullptr;
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        return device;
    }

    // A texture of a pattern with clear, translucent and opaque texels;
    // levels below the top filled with their own pattern.
    static IDirect3DTexture9* makeTexture(IDirect3DDevice9* device, u32 side, D3DFORMAT format, u32 levels) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(side, side, levels, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        if (!texture) return nullptr;
        // The texture is asked for its level count because a request for 0 levels means the full
        // chain: a side of 64 gives seven levels, from 64 down to 1.
        for (u32 level = 0; level < texture->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc;
            texture->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT locked;
            EXPECT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
            for (u32 y = 0; y < desc.Height; ++y) {
                // Rows are found by the locked pitch, which may be larger than width times texel
                // size.
                u8* row = static_cast<u8*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                for (u32 x = 0; x < desc.Width; ++x) {
                    // Texel (0, 0) is clear as 0 divides by 3. Texel (1, 0) gives 7, which is odd,
                    // so alpha is 255. Texel (2, 0) gives 14, which is even, so alpha is 40 + 58 =
                    // 98. The translucent values stay between 40 and 239. The rounding test
                    // depends on texel (2, 0), so a change here changes its expected pixel.
                    const u32 a = ((x + y) % 3 == 0) ? 0u : ((x * 7 + y * 3) % 2 ? 255u : 40u + (x * 29) % 200);
                    // Red moves by 90 with each level, so a sample taken from the wrong mip level
                    // shows up as a different colour.
                    const u32 r = (x * 37 + level * 90) & 0xFF, g = (y * 53) & 0xFF, b = ((x ^ y) * 17) & 0xFF;
                    const u32 argb = (a << 24) | (r << 16) | (g << 8) | b;
                    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
                        // In X8R8G8B8 the pattern's alpha lands in the unused byte, so a path that
                        // read it as alpha would give a different picture.
                        std::memcpy(row + x * 4, &argb, 4);
                    } else if (format == D3DFMT_R8G8B8) {
                        // This format stores blue at the lowest address.
                        const u8 bgr[3] = {static_cast<u8>(b), static_cast<u8>(g), static_cast<u8>(r)};
                        std::memcpy(row + x * 3, bgr, 3);
                    } else {
                        // A1R5G5B5 and R5G6B5
                        const u16 v = format == D3DFMT_R5G6B5
                                          ? static_cast<u16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                          : static_cast<u16>(((a >= 128) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) |
                                                             (b >> 3));
                        // Texel (2, 0), with alpha 98, red 74, green 0 and blue 34, becomes 0x2404
                        // in A1R5G5B5, its alpha bit clear because 98 is below 128, and 0x4804 in
                        // R5G6B5.
                        std::memcpy(row + x * 2, &v, 2);
                    }
                }
            }
            EXPECT_EQ(texture->UnlockRect(level), D3D_OK);
        }
        return texture;
    }

    // The back buffer after the scene, drawn with the span paths on or off
    // and on the given threads; the draws that took the span paths.
    std::vector<u32> render(const Scene& scene, bool spans, u32 threads, u32* spanDraws) {
        platform::d3d::setSpanPathsEnabled(spans);
        platform::d3d::setRasterThreads(threads);
        IDirect3DDevice9* device = makeDevice(scene.target);
        std::vector<u32> pixels;
        // An empty result tells the caller that no device was made. The draw count is then left
        // untouched, which is why callers start theirs at 0.
        if (!device) return pixels;
        // Scenes refer to these by index, so the order matters: 0 is the plain alpha texture, 1
        // has no alpha, 2 has a single alpha bit, 3 is 16-bit without alpha, 4 has the full mip
        // chain and 5 has three bytes a texel.
        IDirect3DTexture9* textures[6] = {
            makeTexture(device, 16, D3DFMT_A8R8G8B8, 1), makeTexture(device, 32, D3DFMT_X8R8G8B8, 1),
            makeTexture(device, 16, D3DFMT_A1R5G5B5, 1), makeTexture(device, 8, D3DFMT_R5G6B5, 1),
            makeTexture(device, 64, D3DFMT_A8R8G8B8, 0), makeTexture(device, 16, D3DFMT_R8G8B8, 1)};
        const D3DMATRIX projection = pixelProjection(kWidth, kHeight), identity;
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // With view and world both identity, vertex positions are pixel coordinates in world space
        // too, which the clip plane scene relies on.
        device->SetTransform(D3DTS_VIEW, &identity);
        device->SetTransform(D3DTS_WORLD, &identity);
        // Lighting is on by default in Direct3D 9 and would replace the vertex colours the scenes
        // set.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // Turned quads and triangles of random corners can have either winding, and culling would
        // drop some of them.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF304050u, 1.0f, 0), D3D_OK);
        (void)platform::d3d::takeSpanDrawCount();
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        // A new generator for each call gives each rendering of a scene the same geometry and
        // colours. One shared between calls would make the pictures differ for reasons unrelated
        // to the paths.
        Numbers numbers;
        scene.draw(device, textures, numbers);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        *spanDraws = platform::d3d::takeSpanDrawCount();
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Covers the three target formats the scenes use. A scene with a target of another pixel
        // size needs a case here.
        const u32 bytes = desc.Format == D3DFMT_R5G6B5 ? 2 : 4;
        for (u32 y = 0; y < desc.Height; ++y) {
            for (u32 x = 0; x < desc.Width; ++x) {
                // Starts at zero so that a two-byte pixel leaves the upper half clear and equal
                // pixels compare equal.
                u32 v = 0;
                const u8* row = static_cast<const u8*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
                std::memcpy(&v, row + x * bytes, bytes);
                // The unused byte of X8R8G8B8 is nobody's pixel.
                if (desc.Format == D3DFMT_X8R8G8B8) v |= 0xFF000000u;
                // Pixels are stored row by row, so pixel (x, y) is at y * kWidth + x, which the
                // tests use to index and to report a position.
                pixels.push_back(v);
            }
        }
        back->UnlockRect();
        back->Release();
        for (IDirect3DTexture9* t : textures) {
            if (t) t->Release();
        }
        // The back buffer and the textures are released first, since each can keep the device
        // alive. A count of zero then shows that the scene left no reference behind.
        EXPECT_EQ(device->Release(), 0u);
        return pixels;
    }

    IDirect3D9* d3d_ = nullptr;
};

// Quads as the quad batch sends them: corners top-left, top-right,
// bottom-right, bottom-left, indices 0 1 2 0 2 3 for each.
struct QuadList {
    std::vector<Vertex> vertices;
    std::vector<u16> indices;

    void add(const f32 x[4], const f32 y[4], f32 z, const u32 colour[4], f32 u0, f32 v0, f32 u1, f32 v1) {
        // Indices are 16 bits wide, so a list must stay within 65536 vertices, or 16384 quads. The
        // largest one here has 500.
        const u16 base = static_cast<u16>(vertices.size());
        const f32 us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (u32 i = 0; i < 4; ++i) vertices.push_back({x[i], y[i], z, colour[i], us[i], vs[i]});
        // The second quad of a list starts at vertex 4 and gets 4 5 6 4 6 7. Both triangles begin
        // at the top-left corner, which matters for flat shading.
        for (u16 i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<u16>(base + i));
    }
    // An upright rectangle of one colour.
    void rect(f32 x, f32 y, f32 w, f32 h, u32 colour, f32 u0 = 0, f32 v0 = 0, f32 u1 = 1, f32 v1 = 1, f32 z = 0) {
        const f32 xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
        const u32 c[4] = {colour, colour, colour, colour};
        add(xs, ys, z, c, u0, v0, u1, v1);
    }
    void draw(IDirect3DDevice9* device) const {
        // Set for each draw because a scene may have selected the screen vertex format before.
        device->SetFVF(kVertexFvf);
        EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                                 static_cast<UINT>(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                                 vertices.data(), sizeof(Vertex)),
                  D3D_OK);
    }
};

// The source colour is texture times diffuse, or their sum capped at full intensity, and the
// source alpha is the product of both alphas. The result is weighted by that alpha and added
// either to the whole target or to the target times one minus alpha. Blending is switched on here,
// so a scene that wants it off must do so after this call.
void spriteStates(IDirect3DDevice9* d, bool additive, bool addColour) {
    d->SetTextureStageState(0, D3DTSS_COLOROP, addColour ? D3DTOP_ADD : D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

// Leaves the mip filter alone, so a scene can choose one beforehand and still call helpers that
// use this. The border colour matters only with the border address mode.
void filter(IDirect3DDevice9* d, bool linear, DWORD address = D3DTADDRESS_WRAP) {
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    d->SetSamplerState(0, D3DSAMP_BORDERCOLOR, 0x80FF0000u);
}

u32 tint(Numbers& n) { return 0xFF000000u | (n.next() & 0x00FFFFFFu) | ((n.next() % 2) ? 0 : 0x7F000000u); }

// Sprites of the batch: unscaled at whole pixels, white and tinted.
void sprites(IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n, bool additive, bool addColour) {
    spriteStates(d, additive, addColour);
    filter(d, false);
    d->SetTexture(0, t[0]);
    QuadList quads;
    for (int i = 0; i < 60; ++i) {
        // The remainder is made signed before 10 is taken off, as an unsigned 5 - 10 would wrap to
        // a huge value. Positions run from -10 to 99, so some sprites are cut by the left or right
        // edge or miss the 97-pixel target altogether.
        const f32 x = static_cast<f32>(static_cast<s32>(n.next() % 110) - 10);
        const f32 y = static_cast<f32>(static_cast<s32>(n.next() % 80) - 10);
        // A 16 by 16 rectangle over the whole 16 by 16 texture maps one texel to each pixel.
        quads.rect(x, y, 16, 16, i % 3 == 0 ? 0xFFFFFFFFu : tint(n));
    }
    quads.draw(d);
}

// Scaled, moved by fractions of a pixel, and turned.
void transformedSprites(IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n, u32 texture, bool linear,
                        DWORD address) {
    spriteStates(d, false, false);
    filter(d, linear, address);
    d->SetTexture(0, t[texture]);
    QuadList quads;
    for (int i = 0; i < 40; ++i) {
        const f32 cx = n.between(-5, 100), cy = n.between(-5, 70), w = n.between(3, 40), h = n.between(3, 40);
        // Even sprites stay upright and odd ones are turned by up to about a full circle, so one
        // draw mixes axis-aligned and slanting edges.
        const f32 angle = i % 2 ? n.between(0, 6.3f) : 0.0f;
        const f32 c = std::cos(angle), s = std::sin(angle);
        f32 xs[4], ys[4];
        const f32 dx[4] = {-w / 2, w / 2, w / 2, -w / 2}, dy[4] = {-h / 2, -h / 2, h / 2, h / 2};
        for (int k = 0; k < 4; ++k) {
            // Turns the corner offset about the centre. With cx = 50, offset (-10, -5) and a
            // quarter turn, x becomes 50 + 5 = 55 and y becomes cy - 10.
            xs[k] = cx + dx[k] * c - dy[k] * s;
            ys[k] = cy + dx[k] * s + dy[k] * c;
        }
        const u32 colour = tint(n);
        const u32 colours[4] = {colour, colour, colour, colour};
        // The coordinates start between -1.5 and 0.5 and extend by up to 2.5, so many quads cross
        // 0 or 1 and the address mode decides what they show.
        const f32 u0 = n.between(-1.5f, 0.5f), v0 = n.between(-1.5f, 0.5f);
        quads.add(xs, ys, 0, colours, u0, v0, u0 + n.between(0.2f, 2.5f), v0 + n.between(0.2f, 2.5f));
    }
    quads.draw(d);
}

const Scene kScenes[] = {
    {"sprites", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) { sprites(d, t, n, false, false); }},
    {"additive sprites, added colour", D3DFMT_X8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         // The three passes draw on from the same number sequence and over each other, so a
         // difference in an early pass also feeds the blending of later ones.
         sprites(d, t, n, true, true);
         sprites(d, t, n, false, true);
         sprites(d, t, n, true, false);
     }},
    {"scaled and turned, point, wrapped", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         transformedSprites(d, t, n, 0, false, D3DTADDRESS_WRAP);
     }},
    {"scaled and turned, filtered, each address mode", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_MIRROR, D3DTADDRESS_BORDER}) {
             transformedSprites(d, t, n, 0, true, address);
         }
     }},
    {"filtered sprites scaled within their texels", D3DFMT_X8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         // No sample reaches beyond the level: the rows read the texels
         // straight, as the level's scaled pictures do.
         spriteStates(d, false, false);
         for (u32 texture : {0u, 1u, 5u}) {
             filter(d, true, D3DTADDRESS_WRAP);
             d->SetTexture(0, t[texture]);
             QuadList quads;
             for (int i = 0; i < 30; ++i) {
                 // Coordinates stay between 0.05 and 0.9. On a 16-texel side, filtering then
                 // starts at 0.05 * 16 - 0.5 = 0.3 and ends at 13.9, whose right neighbour is
                 // texel 14, so texels 0 to 15 suffice and wrapping never comes in. Wider bounds
                 // would lose that property.
                 const f32 u0 = n.between(0.05f, 0.4f), v0 = n.between(0.05f, 0.4f);
                 quads.rect(n.between(-5, 90), n.between(-5, 60), n.between(3, 60), n.between(3, 45),
                            i % 3 == 0 ? 0xFFFFFFFFu : tint(n), u0, v0, u0 + n.between(0.1f, 0.5f),
                            v0 + n.between(0.1f, 0.5f));
             }
             quads.draw(d);
         }
         // Rows longer than the runs the rows are filtered in, in each
         // combination and blend that has a row loop.
         const bool looks[][2] = {{false, false}, {false, true}, {true, false}};
         for (const auto& [additive, addColour] : looks) {
             spriteStates(d, additive, addColour);
             filter(d, true, D3DTADDRESS_WRAP);
             d->SetTexture(0, t[0]);
             QuadList quads;
             for (int i = 0; i < 6; ++i) {
                 const f32 u0 = n.between(0.05f, 0.3f), v0 = n.between(0.05f, 0.3f);
                 // Widths of 65 and more, starting at 10 or further left, keep long runs of pixels
                 // inside the target even where the left end is cut off.
                 quads.rect(n.between(-20, 10), n.between(-5, 50), n.between(65, 110), n.between(3, 20), tint(n), u0,
                            v0, u0 + n.between(0.1f, 0.6f), v0 + n.between(0.1f, 0.6f));
             }
             quads.draw(d);
         }
         // This follows the last spriteStates() call, which would switch blending on again.
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
         d->SetTexture(0, t[1]);
         QuadList opaque;
         opaque.rect(n.between(-20, 0), 10, 100, 12, 0xFFFFFFFFu, 0.1f, 0.1f, 0.7f, 0.4f);
         opaque.draw(d);
     }},
    {"depth tested against the clear alone, then against written depth", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         spriteStates(d, false, false);
         filter(d, true, D3DTADDRESS_CLAMP);
         d->SetTexture(0, t[0]);
         d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
         // Depth writes stay off through all five comparisons below, so each one still meets the
         // cleared depth alone.
         d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
         auto some = [&](f32 z0, f32 z1) {
             QuadList quads;
             for (int i = 0; i < 8; ++i) {
                 quads.rect(n.between(-5, 80), n.between(-5, 50), n.between(4, 30), n.between(4, 30), tint(n), 0, 0,
                            1, 1, i % 2 ? z0 : z1);
             }
             quads.draw(d);
         };
         // Nothing has written depth since the clear to 1.
         for (DWORD func : {D3DCMP_LESSEQUAL, D3DCMP_GREATER, D3DCMP_ALWAYS, D3DCMP_EQUAL, D3DCMP_LESS}) {
             // Against a stored depth of 1, less-equal, always and less let the quads through,
             // while greater and equal reject them all.
             d->SetRenderState(D3DRS_ZFUNC, func);
             some(0.5f, 0.0f);
         }
         d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
         d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
         // Where these quads wrote depth, the next call's quads at 0.5 are hidden and those at 0.1
         // pass. Elsewhere both pass against the clear.
         some(0.25f, 0.25f);
         d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
         some(0.5f, 0.1f);
     }},
    {"other texel formats", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         for (u32 texture : {1u, 2u, 3u, 5u}) {
             // Only the texture with a single alpha bit, index 2, is point sampled. The others are
             // filtered.
             transformedSprites(d, t, n, texture, texture != 2, D3DTADDRESS_WRAP);
         }
     }},
    {"a 16-bit target", D3DFMT_R5G6B5, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         sprites(d, t, n, false, false);
         transformedSprites(d, t, n, 0, true, D3DTADDRESS_CLAMP);
     }},
    {"mip levels, point between them", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         // Chosen before the sprites are drawn, and kept because filter() does not touch it. Two
         // repeats of the 64-texel texture over 16 pixels are 8 texels a pixel, which selects
         // level 3.
         d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         transformedSprites(d, t, n, 4, true, D3DTADDRESS_WRAP);
     }},
    {"mip levels, weighed between them", D3DFMT_A8R8G8B8, false,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         // Weighing two levels is the one case in the table the span paths must leave to the
         // general path, so the draw count has to stay 0.
         d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
         transformedSprites(d, t, n, 4, true, D3DTADDRESS_WRAP);
     }},
    {"rectangles of four colours, gouraud and flat", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const*, Numbers& n) {
         d->SetTexture(0, nullptr);
         spriteStates(d, false, false);
         for (DWORD shade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
             // Flat shading takes the colour of a triangle's first vertex. Both triangles of a
             // quad start at corner 0, so the whole rectangle shows c[0], while gouraud shading
             // blends the corners within each triangle.
             d->SetRenderState(D3DRS_SHADEMODE, shade);
             QuadList quads;
             for (int i = 0; i < 12; ++i) {
                 const f32 x = n.between(-10, 90), y = n.between(-10, 60), w = n.between(2, 50), h = n.between(2, 40);
                 const f32 xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
                 const u32 c[4] = {tint(n), tint(n), tint(n), tint(n)};
                 quads.add(xs, ys, 0, c, 0, 0, 1, 1);
             }
             quads.draw(d);
         }
     }},
    {"alpha test, depth and a write mask", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         d->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
         d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
         // The comparison includes the reference itself: a final alpha of 127 is kept and 98 is
         // dropped. A dropped pixel writes no depth either.
         d->SetRenderState(D3DRS_ALPHAREF, 127);
         d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
         d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
         d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
         spriteStates(d, false, false);
         filter(d, false);
         d->SetTexture(0, t[0]);
         QuadList near, far;
         for (int i = 0; i < 20; ++i) {
             near.rect(n.between(-5, 80), n.between(-5, 50), 20, 20, tint(n), 0, 0, 1, 1, 0.25f);
             far.rect(n.between(-5, 80), n.between(-5, 50), 20, 20, tint(n), 0, 0, 1, 1, 0.5f);
         }
         // The nearer quads go first, so the farther ones appear only beside them or through the
         // holes the alpha test left.
         near.draw(d);
         far.draw(d);
         d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
         // With depth off, the last sprites are drawn over everything, but they change only red
         // and alpha. The alpha test is still on for them.
         d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
         sprites(d, t, n, false, false);
     }},
    {"blend factors, stage operations and the scissor", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         d->SetTexture(0, t[0]);
         filter(d, false);
         d->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
         // Right and bottom are exclusive: columns 7 to 79 and rows 5 to 58 may change.
         const RECT scissor{7, 5, 80, 59};
         d->SetScissorRect(&scissor);
         d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
         // Row k of this table is used together with row k of the operations. The last row's
         // second factor has no effect, as the first one sets both source and target weights.
         const DWORD factors[][2] = {{D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
                                     {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                                     {D3DBLEND_SRCALPHASAT, D3DBLEND_INVDESTALPHA},
                                     {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO}};
         const DWORD ops[][2] = {{D3DTOP_MODULATE2X, D3DTOP_SELECTARG1},
                                 {D3DTOP_SUBTRACT, D3DTOP_ADD},
                                 {D3DTOP_SELECTARG2, D3DTOP_MODULATE4X},
                                 {D3DTOP_MODULATE, D3DTOP_SELECTARG2}};
         for (int k = 0; k < 4; ++k) {
             d->SetRenderState(D3DRS_SRCBLEND, factors[k][0]);
             d->SetRenderState(D3DRS_DESTBLEND, factors[k][1]);
             d->SetTextureStageState(0, D3DTSS_COLOROP, ops[k][0]);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, k == 3 ? (D3DTA_TEXTURE | D3DTA_COMPLEMENT) : D3DTA_TEXTURE);
             // For k = 2 the colour operation selects its second argument, so the colour comes
             // from the constant factor alone.
             d->SetTextureStageState(0, D3DTSS_COLORARG2, k == 2 ? D3DTA_TFACTOR : D3DTA_DIFFUSE);
             d->SetTextureStageState(0, D3DTSS_ALPHAOP, ops[k][1]);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE);
             d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80C04020u);
             QuadList quads;
             for (int i = 0; i < 8; ++i) quads.rect(n.between(-5, 85), n.between(-5, 55), 18, 14, tint(n));
             quads.draw(d);
         }
     }},
    {"user clip planes, upright and slanting", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         // Keep y >= 10.25, x <= 70.5 and x + y >= 40 (world space is pixels).
         const f32 planes[3][4] = {{0, 1, 0, -10.25f}, {-1, 0, 0, 70.5f}, {1, 1, 0, -40}};
         for (DWORD i = 0; i < 3; ++i) d->SetClipPlane(i, planes[i]);
         // Bit i enables plane i, so 7 is planes 0, 1 and 2. Pixel row 9 has its centre at world y
         // 9.5 and is cut by the first plane, while row 10, at 10.5, stays.
         d->SetRenderState(D3DRS_CLIPPLANEENABLE, 7);
         sprites(d, t, n, false, false);
         transformedSprites(d, t, n, 0, true, D3DTADDRESS_CLAMP);
         d->SetTexture(0, nullptr);
         QuadList quads;
         for (int i = 0; i < 10; ++i) {
             const f32 x = n.between(-10, 90), y = n.between(-10, 60), w = n.between(2, 50), h = n.between(2, 40);
             const f32 xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
             const u32 c[4] = {tint(n), tint(n), tint(n), tint(n)};
             quads.add(xs, ys, 0, c, 0, 0, 1, 1);
         }
         quads.draw(d);
     }},
    {"transformed vertices, strips and fans", D3DFMT_A8R8G8B8, true,
     [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
         spriteStates(d, false, false);
         filter(d, true);
         d->SetTexture(0, t[0]);
         d->SetFVF(kScreenFvf);
         for (D3DPRIMITIVETYPE type : {D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN, D3DPT_TRIANGLELIST}) {
             ScreenVertex v[6];
             for (ScreenVertex& s : v) {
                 s = {n.between(-10, 105), n.between(-10, 75), 0.5f, 1.0f, tint(n), n.between(-1, 2), n.between(-1, 2)};
             }
             // Six vertices suit all three types: four triangles for a strip or a fan, two for a
             // list.
             EXPECT_EQ(d->DrawPrimitiveUP(type, type == D3DPT_TRIANGLELIST ? 2 : 4, v, sizeof(ScreenVertex)), D3D_OK);
         }
     }},
};

TEST_F(SoftSpanTest, SpanAndGeneralPathsGiveTheSamePixels) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        u32 spanDraws = 0, generalDraws = 0;
        const std::vector<u32> general = render(scene, false, 1, &generalDraws);
        const std::vector<u32> spans = render(scene, true, 1, &spanDraws);
        // Stops before any indexing if a rendering came back empty.
        ASSERT_EQ(general.size(), static_cast<size_t>(kWidth) * kHeight);
        ASSERT_EQ(spans.size(), general.size());
        // Shows that the switch really turned the span paths off. Otherwise the comparison could
        // pit them against themselves.
        EXPECT_EQ(generalDraws, 0u);
        if (scene.spans) {
            EXPECT_GT(spanDraws, 0u);
        } else {
            EXPECT_EQ(spanDraws, 0u);
        }
        u32 differing = 0, first = 0;
        for (size_t i = 0; i < general.size(); ++i) {
            // The counter rises only for a differing pixel, and its old value of 0 marks the first
            // one. Index 980 is reported as (10, 10), since 980 = 10 * 97 + 10.
            if (general[i] != spans[i] && differing++ == 0) first = static_cast<u32>(i);
        }
        EXPECT_EQ(differing, 0u) << "first at (" << first % kWidth << ", " << first / kWidth << "): general "
                                 << std::hex << general[first] << ", spans " << spans[first];
        // Something was drawn: the scene is more than the clear colour.
        u32 cleared = 0;
        // Compares with the top-left pixel, so a picture of one single colour fails.
        for (u32 p : general) cleared += (p == general[0]) ? 1 : 0;
        EXPECT_LT(cleared, general.size());
    }
}

TEST_F(SoftSpanTest, ThreadsOverBandsChangeNoPixel) {
    // Draws large enough to be shared out, and one of enough quads to be
    // set up on the threads too.
    const Scene big{"many large sprites", D3DFMT_A8R8G8B8, true,
                    [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers& n) {
                        for (int pass = 0; pass < 8; ++pass) {
                            transformedSprites(d, t, n, 0, pass % 2 == 1, D3DTADDRESS_WRAP);
                            sprites(d, t, n, pass % 3 == 0, false);
                        }
                        spriteStates(d, false, false);
                        filter(d, true);
                        QuadList quads;
                        // One draw of 500 quads, or 1000 triangles, many overlapping. Translucent
                        // layers depend on their order, so equal pixels also show that the threads
                        // keep the order of submission.
                        for (int i = 0; i < 500; ++i) {
                            const f32 w = n.between(2, 30);
                            quads.rect(n.between(-10, 100), n.between(-10, 70), w, w * n.between(0.5f, 2), tint(n),
                                       0, 0, n.between(0.5f, 2), n.between(0.5f, 2));
                        }
                        quads.draw(d);
                    }};
    u32 draws = 0;
    const std::vector<u32> general = render(big, false, 1, &draws);
    const std::vector<u32> one = render(big, true, 1, &draws);
    EXPECT_EQ(one, general);
    // The height of 67 rows divides evenly by none of these counts, so the shares cannot all be
    // equal.
    for (u32 threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(render(big, true, threads, &draws), one);
    }
}

// Blending rounds each channel to nearest once, in both paths.
// The alpha blend rounds as SDL2's blitter does, so that overlapping
// sprites do not drift away from its pictures layer by layer.
TEST_F(SoftSpanTest, BlendedChannelsRoundAsSDLsBlitter) {
    const Scene one{"one texel over the clear colour", D3DFMT_A8R8G8B8, true,
                    [](IDirect3DDevice9* d, IDirect3DTexture9* const* t, Numbers&) {
                        spriteStates(d, false, false);
                        filter(d, false);
                        d->SetTexture(0, t[0]);
                        QuadList quads;
                        // Texel (2, 0) of the pattern: alpha 98, red 74,
                        // green 0, blue 34.
                        quads.rect(10, 10, 1, 1, 0xFFFFFFFFu, 2.0f / 16, 0, 3.0f / 16, 1.0f / 16);
                        // The projection moves the rectangle to 9.5 to 10.5, so it covers pixel
                        // (10, 10) alone and samples at u = 2.5 / 16, the middle of the texel.
                        quads.draw(d);
                    }};
    for (bool spans : {false, true}) {
        SCOPED_TRACE(spans);
        u32 draws = 0;
        const std::vector<u32> pixels = render(one, spans, 1, &draws);
        ASSERT_FALSE(pixels.empty());
        // Over 0xFF304050, each channel (texel x 98 >> 8) + (clear x 157 >> 8),
        // alpha (98 x 255 >> 8) + (255 x 157 >> 8): alpha 97 + 156 = 253,
        // red 28 + 29 = 57, green 0 + 39 = 39, blue 13 + 49 = 62 (rounding
        // the sum to nearest would give 195, 58, 39, 62).
        EXPECT_EQ(pixels[10 * kWidth + 10], 0xFD39273Eu) << std::hex << pixels[10 * kWidth + 10];
    }
}

}  // namespace
}  // namespace kyr
