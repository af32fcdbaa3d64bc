// The layer's software Direct3D 9 device: the modules setting, clears,
// coverage of transformed and projected quads, lines and points, texture
// sampling and stage operations, blending and alpha test, scissor and
// viewport, depth and clip planes, locks per format, presenting, and the
// lost-device cycle.
#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d9_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/module_services.h"
#include "engine/platform/test_control.h"
#include "engine/platform/window_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kyr {
namespace {

// Draws small pictures with the software Direct3D 9 device and compares the pixels read back with
// values worked out by hand. The fixture switches the Direct3D modules on, creates the interface
// and an 8 x 8 device without a window, and takes them down in the opposite order. A typical test
// sets states, clears, draws a quad from screen vertices or through the 2D projection, and reads
// the render target through a system-memory copy. Device states last from one draw to the next
// within a test, so cases put back what they changed. The later tests follow object lifetimes,
// presenting, resets and lost devices through reference counts and result codes.
constexpr u32 kWidth = 8;
constexpr u32 kHeight = 8;

// A vertex already in screen space, which skips the transforms. The fields follow the order that
// kScreenFvf promises, position with rhw, diffuse, one coordinate set, because the device reads
// them by offset with sizeof(ScreenVertex) as the stride.
struct ScreenVertex {
    f32 x, y, z, rhw;
    u32 color;
    f32 u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The driver's 2D vertex: position, diffuse, one coordinate set.
struct Vertex {
    // Unlike ScreenVertex there is no rhw, so these positions go through the world, view and
    // projection matrices.
    f32 x, y, z;
    u32 color;
    f32 u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

D3DMATRIX pixelProjection(f32 w, f32 h) {
    // A left-handed orthographic projection of width w and height −h,
    // depth −10000 to 10000, moved half a pixel left and up.
    D3DMATRIX m;
    // The six entries written here rest on a default-constructed D3DMATRIX being the identity,
    // which the tests also use for their view and world matrices. At width 8, x = 0 gives -1 - 1/8
    // = -1.125, and the viewport turns that into screen x (-1.125 + 1) x 4 = -0.5, the left edge
    // of pixel 0. Without the half pixel, edges at whole coordinates would fall on pixel centres.
    m.m[0][0] = 2.0f / w;
    m.m[1][1] = 2.0f / -h;
    m.m[2][2] = 1.0f / 20000.0f;
    m.m[3][0] = -1.0f - 1.0f / w;
    m.m[3][1] = 1.0f + 1.0f / h;
    m.m[3][2] = 0.0f;
    return m;
}

// Turns pixels into rows of text, so a failed comparison prints the shape that was drawn. A pixel
// counts as covered when any channel, alpha included, differs from the background; one drawn in
// exactly the background colour shows as a dot.
std::string picture(const std::vector<u32>& pixels, u32 width, u32 height, u32 background) {
    std::string s;
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) s += pixels[y * width + x] == background ? '.' : '#';
        s += '\n';
    }
    return s;
}

// The picture a filled rectangle should give, in the same form as picture(). Right and bottom are
// outside, so {2, 1, 5, 5} covers columns 2 to 4 and rows 1 to 4, and an empty rectangle such as
// {0, 0, 0, 0} gives dots alone.
std::string rectPicture(u32 width, u32 height, s32 left, s32 top, s32 right, s32 bottom) {
    std::string s;
    for (s32 y = 0; y < static_cast<s32>(height); ++y) {
        for (s32 x = 0; x < static_cast<s32>(width); ++x) {
            s += (x >= left && x < right && y >= top && y < bottom) ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

TEST(SoftD3DModulesTest, AbsentUntilSetThenResolvedByNameOnly) {
    // The modules have to be off at this point, whatever ran before; the fixture below switches
    // them off in its TearDown for the same reason.
    for (const char* name : {"d3d9.dll", "d3d8.dll", "d3dx9_30.dll"}) {
        EXPECT_EQ(LoadLibraryA(name), nullptr) << name;
    }
    EXPECT_FALSE(platform::direct3DModulesPresent());
    platform::setDirect3DModulesPresent(true);
    EXPECT_TRUE(platform::direct3DModulesPresent());
    EXPECT_EQ(LoadLibraryA("./d3d9.dll"), nullptr);  // never from a path
    // Module names are matched without regard to case.
    ModuleHandle d3d9 = LoadLibraryA("D3D9.DLL");
    ModuleHandle d3d8 = LoadLibraryA("d3d8.dll");
    ModuleHandle d3dx = LoadLibraryA("d3dx9_30.dll");
    ASSERT_NE(d3d9, nullptr);
    ASSERT_NE(d3d8, nullptr);
    ASSERT_NE(d3dx, nullptr);
    auto create9 = reinterpret_cast<Direct3DCreate9Function>(GetProcAddress(d3d9, "Direct3DCreate9"));
    auto create8 = reinterpret_cast<Direct3DCreate8Function>(GetProcAddress(d3d8, "Direct3DCreate8"));
    ASSERT_NE(create9, nullptr);
    ASSERT_NE(create8, nullptr);
    EXPECT_NE(GetProcAddress(d3dx, "D3DXAssembleShader"), nullptr);
    EXPECT_NE(GetProcAddress(d3dx, "D3DXCompileShader"), nullptr);
    EXPECT_EQ(create9(31), nullptr);  // only the SDK version the driver passes
    IDirect3D9* d3d = create9(D3D_SDK_VERSION_9);
    ASSERT_NE(d3d, nullptr);
    // A count of 0 means that create9 handed out a single reference and kept none.
    EXPECT_EQ(d3d->Release(), 0u);
    // The shader module alone can be absent.
    platform::setD3DXModulePresent(false);
    EXPECT_EQ(LoadLibraryA("d3dx9_30.dll"), nullptr);
    // The handle was obtained while the module was present. The lookup still fails, so presence is
    // asked at each GetProcAddress and not just when the module is loaded.
    EXPECT_EQ(GetProcAddress(d3dx, "D3DXAssembleShader"), nullptr);
    EXPECT_NE(LoadLibraryA("d3d9.dll"), nullptr);
    platform::setDirect3DModulesPresent(false);
    EXPECT_EQ(LoadLibraryA("d3d9.dll"), nullptr);
    // The same holds for the Direct3D modules: an old handle gives no entry point once they are
    // switched off.
    EXPECT_EQ(GetProcAddress(d3d9, "Direct3DCreate9"), nullptr);
}

// Gives each test a fresh interface and device, with helpers to clear, draw quads, make textures
// and read the target back. The helpers that assert return early on failure but do not end the
// calling test, since a fatal assertion leaves just the function it stands in.
class SoftD3D9Test : public ::testing::Test {
protected:
    // The order matters: old adapter and device state is reset first, and the modules have to be
    // present before LoadLibraryA can find d3d9.dll.
    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        auto create = reinterpret_cast<Direct3DCreate9Function>(
            GetProcAddress(LoadLibraryA("d3d9.dll"), "Direct3DCreate9"));
        ASSERT_NE(create, nullptr);
        d3d_ = create(D3D_SDK_VERSION_9);
        ASSERT_NE(d3d_, nullptr);
        ASSERT_EQ(createDevice(kWidth, kHeight, &device_), D3D_OK);
    }

    // Runs even when SetUp failed halfway, hence the null checks. The device goes before the
    // interface that created it, and both counts have to reach 0, so a reference that a test
    // leaves on either of them shows up here.
    void TearDown() override {
        if (device_) {
            EXPECT_EQ(device_->Release(), 0u);
        }
        if (d3d_) {
            EXPECT_EQ(d3d_->Release(), 0u);
        }
        platform::setDirect3DModulesPresent(false);
        platform::d3d::resetSoftDirect3D();
    }

    // Creates a windowed device with one back buffer. Width and height 0 leave the size to the
    // window's client area, as the presenting test uses it.
    HRESULT createDevice(u32 width, u32 height, IDirect3DDevice9** device, WindowHandle window = kNoWindow) {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.hDeviceWindow = window;
        // clear() also clears depth, which needs a depth buffer, so the device is asked to make
        // one.
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // Copied before the call, so parameters_ keeps what was asked for even if the device fills
        // in pp. Tests hand it to Reset later. A second device made through this helper replaces
        // the values of the first.
        parameters_ = pp;
        return d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, device);
    }

    // The render target's pixels, read back the way the driver reads a
    // render target texture.
    std::vector<u32> readTarget() {
        // Works for whatever target is set at the moment, since size and format come from its
        // description. The returned vector is packed, without the padding of the locked rows.
        IDirect3DSurface9* target = nullptr;
        EXPECT_EQ(device_->GetRenderTarget(0, &target), D3D_OK);
        D3DSURFACE_DESC desc;
        EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData wants a system-memory surface of the target's own size and format.
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                       &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device_->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<u32> pixels(desc.Width * desc.Height);
        for (u32 y = 0; y < desc.Height; ++y) {
            // Rows are copied one by one because the pitch is larger than width x 4; a single copy
            // would shift every row after the first.
            std::memcpy(&pixels[y * desc.Width], static_cast<const u8*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        }
        EXPECT_EQ(copy->UnlockRect(), D3D_OK);
        // GetRenderTarget added a reference. Keeping it would hold the swap chain's surface and
        // make a later Reset fail.
        copy->Release();
        target->Release();
        return pixels;
    }

    // Reads the whole target back for a single pixel, and indexes it with kWidth, so it fits the
    // 8-pixel-wide back buffer and not a smaller render target.
    u32 pixel(u32 x, u32 y) { return readTarget()[y * kWidth + x]; }

    // Sets colour and depth, with depth at the far value 1. A clear keeps to the viewport and to
    // an enabled scissor rectangle, so tests widen or switch those off before relying on it for a
    // background.
    void clear(u32 color) { ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK); }

    // Untextured, unlit drawing: the diffuse colour as is.
    void plainStates() {
        // Lighting and the depth test are switched off, and stage 0 passes its first argument
        // through for colour and alpha. Tests that sample a texture call this and then change the
        // first argument to the texture.
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // A screen-space quad as two triangles (top-left, top-right,
    // bottom-right, bottom-left with indices 0 1 2 0 2 3).
    void drawScreenQuad(f32 left, f32 top, f32 right, f32 bottom, u32 color, f32 z = 0.0f) {
        const ScreenVertex v[4] = {{left, top, z, 1, color, 0, 0},
                                   {right, top, z, 1, color, 1, 0},
                                   {right, bottom, z, 1, color, 1, 1},
                                   {left, bottom, z, 1, color, 0, 1}};
        // Both triangles run clockwise on the screen, which the default cull mode D3DCULL_CCW
        // keeps. They share the edge from top-left to bottom-right, where a wrong fill rule would
        // cover pixels twice or leave a gap.
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(device_->SetFVF(kScreenFvf), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v,
                                                  sizeof(ScreenVertex)),
                  D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    // A quad in pixel coordinates through the driver's 2D transforms.
    void drawPixelQuad(f32 left, f32 top, f32 right, f32 bottom, u32 color, f32 z = 0.0f) {
        // The three matrices are set on every call, so a quad does not depend on what an earlier
        // draw left there. With pixelProjection, whole coordinates are pixel edges: a quad from 2
        // to 6 covers columns 2 to 5.
        const D3DMATRIX projection = pixelProjection(kWidth, kHeight), identity;
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        device_->SetTransform(D3DTS_VIEW, &identity);
        device_->SetTransform(D3DTS_WORLD, &identity);
        const Vertex v[4] = {{left, top, z, color, 0, 0},
                             {right, top, z, color, 1, 0},
                             {right, bottom, z, color, 1, 1},
                             {left, bottom, z, color, 0, 1}};
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_EQ(device_->SetFVF(kVertexFvf), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v, sizeof(Vertex)),
                  D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    // Copies four bytes a pixel, so the format has to be a 32-bit one and argb needs width x
    // height entries. The texture lives in the managed pool, and the caller releases it.
    IDirect3DTexture9* makeTexture(u32 width, u32 height, D3DFORMAT format, const std::vector<u32>& argb) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < height; ++y) {
            std::memcpy(static_cast<u8*>(locked.pBits) + y * locked.Pitch, &argb[y * width], width * 4);
        }
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    // The parameters of the latest createDevice call, for Reset.
    D3DPRESENT_PARAMETERS parameters_;
};

TEST_F(SoftD3D9Test, ClearsWithinViewportRectanglesAndScissor) {
    struct Case {
        const char* name;
        // A viewport is given as x, y, width, height and depth range, while the rectangles beside
        // it are edges. The viewport {2, 1, 3, 4} therefore ends at 2 + 3 = 5 and 1 + 4 = 5, which
        // gives the expected {2, 1, 5, 5}.
        D3DVIEWPORT9 viewport;
        std::vector<D3DRECT> rects;
        bool scissor;
        RECT scissorRect;
        RECT expected;
    };
    const Case cases[] = {
        {"whole target", {0, 0, kWidth, kHeight, 0, 1}, {}, false, {}, {0, 0, 8, 8}},
        {"viewport", {2, 1, 3, 4, 0, 1}, {}, false, {}, {2, 1, 5, 5}},
        {"rectangle clipped to the target", {0, 0, kWidth, kHeight, 0, 1}, {{5, 6, 20, 20}}, false, {}, {5, 6, 8, 8}},
        {"scissor", {0, 0, kWidth, kHeight, 0, 1}, {}, true, {1, 2, 4, 7}, {1, 2, 4, 7}},
        {"scissor ignored while off", {0, 0, kWidth, kHeight, 0, 1}, {}, false, {1, 2, 4, 7}, {0, 0, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetViewport(nullptr);  // refused, changes nothing
        D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0, 1};
        ASSERT_EQ(device_->SetViewport(&whole), D3D_OK);
        // Viewport and scissor of the case before are undone first; otherwise the background clear
        // would be cut to them and old pixels would stay in the picture.
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        clear(0xFF000000u);
        ASSERT_EQ(device_->SetViewport(&c.viewport), D3D_OK);
        device_->SetScissorRect(&c.scissorRect);
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissor ? 1 : 0);
        // No rectangles, given as count 0 and a null pointer, clears the whole viewport. An empty
        // vector's data() need not be null, so it is not passed on.
        ASSERT_EQ(device_->Clear(static_cast<DWORD>(c.rects.size()), c.rects.empty() ? nullptr : c.rects.data(),
                                 D3DCLEAR_TARGET, 0xFF20A040u, 1.0f, 0),
                  D3D_OK);
        const std::vector<u32> pixels = readTarget();
        EXPECT_EQ(picture(pixels, kWidth, kHeight, 0xFF000000u),
                  rectPicture(kWidth, kHeight, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
        // The picture tells covered from uncovered; this line checks that the covered pixels have
        // the right colour.
        EXPECT_EQ(pixels[c.expected.top * kWidth + c.expected.left], 0xFF20A040u);
    }
    // A viewport beyond the target is refused.
    D3DVIEWPORT9 beyond{4, 0, 5, 8, 0, 1};
    // 4 + 5 = 9 reaches past the 8 pixels of the target.
    EXPECT_EQ(device_->SetViewport(&beyond), D3DERR_INVALIDCALL);
}

TEST_F(SoftD3D9Test, QuadsCoverExactlyThePixelCentresInsideThem) {
    struct Case {
        const char* name;
        bool pixelSpace;  // through the 2D projection, else screen vertices
        f32 left, top, right, bottom;
        // Worked out by counting the whole numbers inside the edges. From 1.5 to 5.5 lie 2, 3, 4
        // and 5, so the rectangle runs from 2 to 6; from 0.25 to 0.75 there is none, and nothing
        // is drawn although the quad has an area.
        RECT expected;
    };
    const Case cases[] = {
        // Pixel centres sit on integer screen coordinates; left and top
        // edges are inside, right and bottom ones outside.
        {"screen quad on centres", false, 2, 3, 6, 7, {2, 3, 6, 7}},
        {"screen quad between centres", false, 1.5f, 1.5f, 5.5f, 4.5f, {2, 2, 6, 5}},
        {"screen quad narrower than a pixel", false, 0.25f, 0.25f, 0.75f, 4, {0, 0, 0, 0}},
        {"screen quad past the edges", false, -3, -3, 20, 20, {0, 0, 8, 8}},
        {"pixel quad through the 2D projection", true, 2, 3, 6, 7, {2, 3, 6, 7}},
        {"pixel quad over the whole target", true, 0, 0, 8, 8, {0, 0, 8, 8}},
        {"pixel quad of one pixel", true, 7, 0, 8, 1, {7, 0, 8, 1}},
        // A corner that is not a number, or endless, draws nothing rather
        // than feeding the edge functions a value they overflow on.
        {"pixel quad with a corner not a number", true, std::numeric_limits<f32>::quiet_NaN(), 0, 8, 8, {0, 0, 0, 0}},
        {"pixel quad with an endless corner", true, 0, 0, std::numeric_limits<f32>::infinity(), 8, {0, 0, 0, 0}},
    };
    plainStates();
    // Additive blending shows a pixel that both triangles of a quad covered.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Both factors are one, so each covering adds the colour again: 0x402010 once, 0x804020 where
    // the two triangles overlap.
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(0xFF000000u);
        if (c.pixelSpace) {
            // The quad's alpha is 0, so adding it leaves the target's alpha of 0xFF as it was.
            drawPixelQuad(c.left, c.top, c.right, c.bottom, 0x00402010u);
        } else {
            drawScreenQuad(c.left, c.top, c.right, c.bottom, 0x00402010u);
        }
        const std::vector<u32> pixels = readTarget();
        EXPECT_EQ(picture(pixels, kWidth, kHeight, 0xFF000000u),
                  rectPicture(kWidth, kHeight, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
        for (u32 p : pixels) {
            if (p != 0xFF000000u) {
                EXPECT_EQ(p, 0xFF402010u);  // covered once
            }
        }
    }
}

TEST_F(SoftD3D9Test, LinesAndPointsLandOnTheirPixelsThroughThe2DProjection) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<Vertex> vertices;
        // A line leaves out its end pixel unless D3DRS_LASTPIXEL is on, so that joined lines do
        // not draw the shared pixel twice.
        bool lastPixel;
        std::vector<std::pair<u32, u32>> expected;
    };
    const Case cases[] = {
        {"point", D3DPT_POINTLIST, {{3, 4, 0, 0xFFFFFFFFu, 0, 0}}, true, {{3, 4}}},
        {"horizontal line with its last pixel", D3DPT_LINELIST,
         {{1, 2, 0, 0xFFFFFFFFu, 0, 0}, {5, 2, 0, 0xFFFFFFFFu, 0, 0}}, true, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
        {"horizontal line without its last pixel", D3DPT_LINELIST,
         {{1, 2, 0, 0xFFFFFFFFu, 0, 0}, {5, 2, 0, 0xFFFFFFFFu, 0, 0}}, false, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"vertical line", D3DPT_LINELIST, {{6, 1, 0, 0xFFFFFFFFu, 0, 0}, {6, 4, 0, 0xFFFFFFFFu, 0, 0}}, false,
         {{6, 1}, {6, 2}, {6, 3}}},
        {"diagonal line", D3DPT_LINELIST, {{0, 0, 0, 0xFFFFFFFFu, 0, 0}, {3, 3, 0, 0xFFFFFFFFu, 0, 0}}, false,
         {{0, 0}, {1, 1}, {2, 2}}},
    };
    plainStates();
    // The projection moves the vertex (3, 4) to screen position (2.5, 3.5), the top-left corner of
    // pixel (3, 4), and that is still the pixel that has to light up.
    const D3DMATRIX projection = pixelProjection(kWidth, kHeight), identity;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetFVF(kVertexFvf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(0xFF000000u);
        device_->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel ? 1 : 0);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        // The draw call counts primitives, not vertices: one vertex makes a point, two make a
        // line.
        const UINT count = c.type == D3DPT_POINTLIST ? static_cast<UINT>(c.vertices.size())
                                                     : static_cast<UINT>(c.vertices.size() / 2);
        ASSERT_EQ(device_->DrawPrimitiveUP(c.type, count, c.vertices.data(), sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        std::vector<u32> expected(kWidth * kHeight, 0xFF000000u);
        // The expected pixels are painted into a target of their own and go through the same
        // picture(), so both sides are compared as shapes.
        for (auto [x, y] : c.expected) expected[y * kWidth + x] = 0xFFFFFFFFu;
        EXPECT_EQ(picture(readTarget(), kWidth, kHeight, 0xFF000000u), picture(expected, kWidth, kHeight, 0xFF000000u));
    }
}

TEST_F(SoftD3D9Test, PointFilteringMapsEachTexelOntoItsPixels) {
    // A 4 × 2 texture over an 8 × 4 quad: each texel covers a 2 × 2 block.
    std::vector<u32> texels;
    // The multiples stay within 24 bits (7 x 0x203040 = 0xE151C0) and differ from one another, so
    // a pixel's colour tells which texel it came from.
    for (u32 i = 0; i < 8; ++i) texels.push_back(0xFF000000u | (i * 0x203040u));
    IDirect3DTexture9* texture = makeTexture(4, 2, D3DFMT_A8R8G8B8, texels);
    plainStates();
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (bool pixelSpace : {false, true}) {
        SCOPED_TRACE(pixelSpace ? "through the 2D projection" : "screen vertices on the pixel edges");
        clear(0xFF000000u);
        if (pixelSpace) {
            drawPixelQuad(0, 2, 8, 6, 0xFFFFFFFFu);
        } else {
            // Screen coordinates put pixel centres on whole numbers, so the edges move by half a
            // pixel to cover the same pixels as the projected quad from 0 to 8 and 2 to 6.
            drawScreenQuad(-0.5f, 1.5f, 7.5f, 5.5f, 0xFFFFFFFFu);
        }
        const std::vector<u32> pixels = readTarget();
        for (u32 y = 2; y < 6; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                // Pixel (5, 4), for example, lies in texel row (4 - 2) / 2 = 1 and column 5 / 2 =
                // 2, which is texel 1 x 4 + 2 = 6.
                EXPECT_EQ(pixels[y * kWidth + x], texels[((y - 2) / 2) * 4 + x / 2]) << x << "," << y;
            }
        }
    }
    // The texture is taken off the stage before its release, so the device holds no reference to
    // it when the caller gives up its own.
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(SoftD3D9Test, LinearFilteringWeighsTheTwoNearestTexels) {
    IDirect3DTexture9* texture = makeTexture(2, 1, D3DFMT_A8R8G8B8, {0xFF000000u, 0xFFFFFFFFu});
    plainStates();
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Two texels are stretched over four pixels, so it is the magnification filter that applies.
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Clamping matters at both ends. With wrapping, the first pixel would mix in the white texel
    // and the last one the black texel.
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    clear(0xFF000000u);
    drawScreenQuad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu);
    // Pixel centres at u = 1/8, 3/8, 5/8, 7/8: texel positions −0.25,
    // 0.25, 0.75, 1.25 between the texel centres.
    const std::vector<u32> pixels = readTarget();
    // 0.25 x 255 = 63.75 rounds to 0x40 and 0.75 x 255 = 191.25 to 0xBF. The outer two positions
    // lie beyond the texel centres and take the end texels unmixed.
    const u32 expected[4] = {0x00, 0x40, 0xBF, 0xFF};
    for (u32 x = 0; x < 4; ++x) EXPECT_EQ(pixels[x] & 0xFF, expected[x]) << x;
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(SoftD3D9Test, TextureStageOperationsCombineTextureAndDiffuse) {
    // Short names for the stage arguments, to keep the rows of the table readable.
    constexpr DWORD T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT;
    struct Case {
        const char* name;
        DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        u32 diffuse;
        u32 expected;
    };
    // Texel 0x80FF8040 over a white target, blending off.
    const Case cases[] = {
        {"modulate, alpha disabled keeps diffuse alpha", D3DTOP_MODULATE, T, D, D3DTOP_DISABLE, T, D, 0x40808080u,
         0x40804020u},
        {"select texture", D3DTOP_SELECTARG1, T, D, D3DTOP_SELECTARG1, T, D, 0x11223344u, 0x80FF8040u},
        {"select diffuse", D3DTOP_SELECTARG2, T, D, D3DTOP_SELECTARG2, T, D, 0x11223344u, 0x11223344u},
        {"add saturates", D3DTOP_ADD, T, D, D3DTOP_MODULATE, T, D, 0x80402010u, 0x40FFA050u},
        {"modulate current at stage 0 is diffuse", D3DTOP_MODULATE, T, C, D3DTOP_SELECTARG1, D, T, 0xFF808080u,
         0xFF804020u},
        {"modulate 2x", D3DTOP_MODULATE2X, T, D, D3DTOP_SELECTARG1, T, D, 0xFF808080u, 0x80FF8140u},
        {"blend by diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, T, D, D3DTOP_SELECTARG1, D, T, 0x000000FFu,
         0x000000FFu},
    };
    IDirect3DTexture9* texture = makeTexture(1, 1, D3DFMT_A8R8G8B8, {0x80FF8040u});
    // The colour and alpha operations are set in full by each case, so lighting is the state that
    // has to be switched off beforehand: these vertices have no normals.
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetTexture(0, texture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
        clear(0xFFFFFFFFu);
        drawScreenQuad(0, 0, 2, 2, c.diffuse);
        // Channels multiply as fractions of 255: the texel's FF, 80, 40 times 0x80 give 80, 40,
        // 20. Modulate 2x doubles before it rounds: 128 x 128 x 2 / 255 = 128.5 becomes 0x81,
        // where doubling the rounded 0x40 would give 0x80. The add case stops at FF in red, while
        // green is 80 + 20 = A0 and blue 40 + 10 = 50.
        EXPECT_EQ(pixel(1, 1), c.expected);
    }
    // Stage 1 modulates the texture again; a stage without a texture reads
    // white.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, T);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, T);
    // Stage 1 starts from the result of stage 0, read as the current argument. Its alpha operation
    // is not set here, and the alpha of stage 0 passes through as 0x80.
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, T);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, C);
    device_->SetTexture(1, texture);
    clear(0xFFFFFFFFu);
    drawScreenQuad(0, 0, 2, 2, 0xFFFFFFFFu);
    // The texel times itself: FF stays, 0x80 x 0x80 / 255 gives 0x40, and 0x40 x 0x40 / 255 gives
    // 0x10.
    EXPECT_EQ(pixel(0, 0), 0x80FF4010u);
    device_->SetTexture(1, nullptr);
    clear(0xFFFFFFFFu);
    drawScreenQuad(0, 0, 2, 2, 0xFFFFFFFFu);
    // White is the neutral factor, so the picture is that of stage 0 alone.
    EXPECT_EQ(pixel(0, 0), 0x80FF8040u);
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(SoftD3D9Test, BlendingAndAlphaTestFollowTheirStates) {
    struct Case {
        const char* name;
        bool blend;
        // The factors for source and target and the operation that joins them. Reverse subtract
        // takes the source from the target: 0x80 - 0x10 = 0x70 in each colour channel, and the
        // alpha stays FF because the source's is 0.
        DWORD source, dest, op;
        u32 color, target, expected;
    };
    const Case cases[] = {
        {"blending off replaces", false, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x80FF0000u, 0xFF0000FFu,
         0x80FF0000u},
        // Each channel (s x 128 >> 8) + (d x 127 >> 8), as SDL2 blends; the
        // alpha (128 x 255 >> 8) + (255 x 127 >> 8).
        {"source alpha over", true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x80FF0000u,
         0xFF0000FFu, 0xFD7F007Eu},
        {"additive saturates", true, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x80FF0000u, 0xFF4000FFu,
         0xFFFF00FFu},
        {"source alpha added", true, D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x80FF0000u, 0xFF000010u,
         0xFF800010u},
        {"modulate with the target", true, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0xFF808080u,
         0xFF40FF20u, 0xFF208010u},
        {"destination colour", true, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0xFFFFFFFFu, 0xFF123456u,
         0xFF123456u},
        {"reverse subtract", true, D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x00101010u, 0xFF808080u,
         0xFF707070u},
    };
    plainStates();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? 1 : 0);
        device_->SetRenderState(D3DRS_SRCBLEND, c.source);
        device_->SetRenderState(D3DRS_DESTBLEND, c.dest);
        device_->SetRenderState(D3DRS_BLENDOP, c.op);
        // The target colour is an operand of the blend, so each case clears to its own.
        clear(c.target);
        drawScreenQuad(0, 0, 1, 1, c.color);
        EXPECT_EQ(pixel(0, 0), c.expected);
        // The quad covers one pixel; its neighbour has to keep the cleared colour whatever the
        // blend states are.
        EXPECT_EQ(pixel(1, 0), c.target);
    }
    // Blending goes off so that the tests below find the source colour stored as it is, with its
    // own alpha.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    // Alpha test against the reference, and the colour write mask.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // A pixel passes when its alpha is at least the reference, so 0x80 is drawn and 0x7F leaves
    // the cleared target.
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    for (u32 alpha : {0x7Fu, 0x80u}) {
        clear(0xFF000000u);
        drawScreenQuad(0, 0, 1, 1, (alpha << 24) | 0x00FFFFFFu);
        EXPECT_EQ(pixel(0, 0), alpha >= 0x80 ? 0x80FFFFFFu : 0xFF000000u) << alpha;
    }
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // Green and blue are masked out of the drawing.
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    clear(0xFF000000u);
    drawScreenQuad(0, 0, 1, 1, 0x80FFFFFFu);
    // The pixel was white after the alpha test, and the mask was already on during the clear.
    // Green and blue are 0 here, so the clear wrote every channel and the mask held back just the
    // quad.
    EXPECT_EQ(pixel(0, 0), 0x80FF0000u);
}

TEST_F(SoftD3D9Test, ScissorViewportDepthAndClipPlanesLimitDrawing) {
    plainStates();
    // Scissor: only while switched on.
    RECT scissor{2, 1, 5, 6};
    device_->SetScissorRect(&scissor);
    for (bool on : {true, false}) {
        // Switched off first, so that the background covers the whole target and not the rectangle
        // alone.
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        clear(0xFF000000u);  // a clear keeps to the scissor rectangle too
        device_->SetRenderState(D3DRS_SCISSORTESTENABLE, on ? 1 : 0);
        drawPixelQuad(0, 0, 8, 8, 0xFFFFFFFFu);
        EXPECT_EQ(picture(readTarget(), kWidth, kHeight, 0xFF000000u),
                  on ? rectPicture(kWidth, kHeight, 2, 1, 5, 6) : rectPicture(kWidth, kHeight, 0, 0, 8, 8));
    }
    // The viewport maps clip space onto its rectangle.
    D3DVIEWPORT9 viewport{4, 4, 4, 4, 0, 1};
    clear(0xFF000000u);
    // Set after the clear, for the same reason: the pixels outside the viewport need the
    // background colour too.
    device_->SetViewport(&viewport);
    drawScreenQuad(0, 0, 8, 8, 0xFFFFFFFFu);  // screen vertices are clipped to the viewport
    EXPECT_EQ(picture(readTarget(), kWidth, kHeight, 0xFF000000u), rectPicture(kWidth, kHeight, 4, 4, 8, 8));
    D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0, 1};
    // Back to the whole target, or the clears and quads below would stay in the lower right
    // quarter.
    device_->SetViewport(&whole);
    // Depth: a nearer quad stays in front of a later, farther one.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    clear(0xFF000000u);
    // The green quad leaves depth 0.25 in columns 0 to 3. The red one at 0.5 fails there against
    // 0.25 and passes in columns 4 to 7, where the clear left 1.
    drawScreenQuad(0, 0, 4, 8, 0xFF00FF00u, 0.25f);
    drawScreenQuad(0, 0, 8, 8, 0xFFFF0000u, 0.5f);
    EXPECT_EQ(pixel(1, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(6, 1), 0xFFFF0000u);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    drawScreenQuad(0, 0, 8, 8, 0xFF0000FFu, 0.1f);  // passes, but leaves depth as it was
    // The stored depths are still 0.25 on the left and 0.5 on the right, so 0.3 fails on the left
    // and passes on the right. Had the quad at 0.1 written its depth, this one would fail on both
    // sides.
    drawScreenQuad(0, 0, 8, 8, 0xFFFFFF00u, 0.3f);
    EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(6, 1), 0xFFFFFF00u);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // A clip plane in world space keeps x ≥ 3 of a pixel-space quad.
    const f32 plane[4] = {1, 0, 0, -3};
    ASSERT_EQ(device_->SetClipPlane(0, plane), D3D_OK);
    // Plane numbers run from 0 to the maximum less one; the maximum itself is refused.
    EXPECT_EQ(device_->SetClipPlane(kD3DMaxUserClipPlanes, plane), D3DERR_INVALIDCALL);
    // Setting a plane just stores it. Its bit in this state is what makes it clip, and clearing
    // the bits switches it off again below.
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    clear(0xFF000000u);
    drawPixelQuad(0, 0, 8, 2, 0xFFFFFFFFu);
    EXPECT_EQ(picture(readTarget(), kWidth, kHeight, 0xFF000000u), rectPicture(kWidth, kHeight, 3, 0, 8, 2));
    device_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(SoftD3D9Test, LightingAddsEmissiveAmbientAndDiffuseTerms) {
    // The driver's vertex with a normal: position, normal, diffuse, one set.
    struct LitVertex {
        // The normal stands between position and diffuse because the vertex format lays its parts
        // out in that order, whatever the order of the flags.
        f32 x, y, z, nx, ny, nz;
        u32 color;
        f32 u, v;
    };
    struct Case {
        const char* name;
        bool lighting;
        u32 ambient;
        D3DCOLORVALUE emissive;
        bool light;
        // The normal's z. The light shines along +z, so -1 faces it and 1 turns away from it.
        f32 nz;
        u32 expected;
    };
    const D3DCOLORVALUE none{0, 0, 0, 0};
    const Case cases[] = {
        {"lighting off takes the vertex colour", false, 0, none, false, -1, 0x80808080u},
        {"no lights, no ambient: black with the vertex alpha", true, 0, none, false, -1, 0x80000000u},
        {"global ambient times the material ambient", true, 0x00404040u, none, false, -1, 0x80404040u},
        {"emissive", true, 0, {0, 0.25f, 0, 0}, false, -1, 0x80004000u},
        {"directional light facing the normal", true, 0, none, true, -1, 0x80808080u},
        {"directional light behind the normal", true, 0, none, true, 1, 0x80000000u},
    };
    plainStates();
    const D3DMATRIX projection = pixelProjection(kWidth, kHeight), identity;
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    device_->SetTransform(D3DTS_VIEW, &identity);
    device_->SetTransform(D3DTS_WORLD, &identity);
    device_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    D3DLIGHT9 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // The diffuse term is the cosine between the normal and the way back to the light: 1 for a
    // normal of -z, and negative, so taken as 0, for +z.
    light.Direction = {0, 0, 1};
    ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetRenderState(D3DRS_LIGHTING, c.lighting ? 1 : 0);
        device_->SetRenderState(D3DRS_AMBIENT, c.ambient);
        D3DMATERIAL9 material;
        // With a material ambient of 1 the global ambient arrives unchanged: 0x40 stays 0x40. The
        // emissive 0.25 x 255 = 63.75 rounds to the same 0x40, in green alone.
        material.Ambient = {1, 1, 1, 1};
        material.Emissive = c.emissive;
        ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
        // Set in both directions for each case, since an enabled light stays on for the draws that
        // follow.
        ASSERT_EQ(device_->LightEnable(0, c.light ? 1 : 0), D3D_OK);
        // A triangle over the target's top-left corner. Pixel (1, 1) has its centre at (1.5, 1.5)
        // in these coordinates, and 1.5 + 1.5 is less than 4, so it lies inside the slanted edge.
        const LitVertex v[3] = {{0, 0, 0, 0, 0, c.nz, 0x80808080u, 0, 0},
                                {4, 0, 0, 0, 0, c.nz, 0x80808080u, 0, 0},
                                {0, 4, 0, 0, 0, c.nz, 0x80808080u, 0, 0}};
        clear(0xFF000000u);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(LitVertex)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        // The lit colour takes its diffuse part from the vertex, 0x80 under a white light at full
        // cosine, and the alpha of 0x80 comes from the vertex in every case.
        EXPECT_EQ(pixel(1, 1), c.expected);
    }
}

TEST_F(SoftD3D9Test, FogBlendsTowardsTheFogColourByEyeDistance) {
    struct Case {
        const char* name;
        bool on;
        // Fog can be worked out at the vertices or for each pixel through the table mode; with
        // both at none it has no effect even when enabled.
        DWORD vertexMode, tableMode;
        // Linear fog keeps (end - z) / (end - start) of the colour: (2 - 0.5) / 2 = 0.75, and 0.75
        // x 255 gives 0xBF in green and blue. Exponential fog keeps e to the power -(density x z):
        // e^-1 = 0.368 gives 0x5E. Red stays FF because quad and fog both have it in full.
        f32 start, end, density, z;
        u32 expected;
    };
    // White quads at depth z (the eye distance through the 2D transforms)
    // under red fog.
    const Case cases[] = {
        {"off", false, D3DFOG_LINEAR, D3DFOG_NONE, 0, 2, 1, 0.5f, 0xFFFFFFFFu},
        {"linear vertex fog", true, D3DFOG_LINEAR, D3DFOG_NONE, 0, 2, 1, 0.5f, 0xFFFFBFBFu},
        {"linear beyond the end", true, D3DFOG_LINEAR, D3DFOG_NONE, 0, 0.25f, 1, 0.5f, 0xFFFF0000u},
        {"exponential table fog", true, D3DFOG_NONE, D3DFOG_EXP, 0, 1, 1, 1.0f, 0xFFFF5E5Eu},
        {"no mode", true, D3DFOG_NONE, D3DFOG_NONE, 0, 1, 1, 1.0f, 0xFFFFFFFFu},
    };
    plainStates();
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device_->SetRenderState(D3DRS_FOGENABLE, c.on ? 1 : 0);
        device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        device_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        const f32 values[3] = {c.start, c.end, c.density};
        const D3DRENDERSTATETYPE states[3] = {D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY};
        for (u32 i = 0; i < 3; ++i) {
            DWORD bits;
            // Render states are whole DWORDs, and these three expect the bit pattern of a float. A
            // plain conversion would turn 0.25 into 0.
            std::memcpy(&bits, &values[i], 4);
            device_->SetRenderState(states[i], bits);
        }
        clear(0xFF000000u);
        drawPixelQuad(0, 0, 2, 2, 0xFFFFFFFFu, c.z);
        EXPECT_EQ(pixel(1, 1), c.expected);
    }
}

TEST_F(SoftD3D9Test, LocksRoundTripAndTexelsDecodePerFormat) {
    struct Case {
        D3DFORMAT format;
        u32 bytes;
        // The bytes as they lie in memory, lowest first. For R5G6B5, 1F F8 reads as 0xF81F: red
        // 31, green 0, blue 31.
        std::vector<u8> texel;  // one stored pixel
        // Short channels are stretched to the full range: in A4R4G4B4 the value 0x4F8F becomes 44,
        // FF, 88, FF by repeating each digit. A format without alpha decodes as opaque, even where
        // the unused byte holds 0.
        u32 decoded;            // as drawn onto an A8R8G8B8 target
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4, {0x40, 0x80, 0xC0, 0x7F}, 0x7FC08040u},
        {D3DFMT_X8R8G8B8, 4, {0x40, 0x80, 0xC0, 0x00}, 0xFFC08040u},
        {D3DFMT_A8B8G8R8, 4, {0x40, 0x80, 0xC0, 0x7F}, 0x7F4080C0u},
        {D3DFMT_R8G8B8, 3, {0x40, 0x80, 0xC0}, 0xFFC08040u},
        {D3DFMT_R5G6B5, 2, {0x1F, 0xF8}, 0xFFFF00FFu},
        {D3DFMT_X1R5G5B5, 2, {0xE0, 0x03}, 0xFF00FF00u},
        {D3DFMT_A1R5G5B5, 2, {0x1F, 0x7C}, 0x00FF00FFu},
        {D3DFMT_A4R4G4B4, 2, {0x8F, 0x4F}, 0x44FF88FFu},
    };
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    // The first arguments are left at their default, the texture.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(3, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        ASSERT_GE(static_cast<u32>(locked.Pitch), 3 * c.bytes);
        // The refused lock must leave the pointer and pitch in locked alone, because the loop
        // below writes through them.
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // once at a time
        for (u32 y = 0; y < 2; ++y) {
            for (u32 x = 0; x < 3; ++x) {
                // Columns are c.bytes apart and rows a whole pitch apart.
                std::memcpy(static_cast<u8*>(locked.pBits) + y * locked.Pitch + x * c.bytes, c.texel.data(), c.bytes);
            }
        }
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
        // A part locked again points into the same pixels.
        const RECT part{1, 1, 3, 2};
        ASSERT_EQ(texture->LockRect(0, &locked, &part, D3DLOCK_READONLY), D3D_OK);
        // The pointer already stands at the part's top-left texel (1, 1), with no offset left to
        // add.
        EXPECT_EQ(std::vector<u8>(static_cast<u8*>(locked.pBits), static_cast<u8*>(locked.pBits) + c.bytes), c.texel);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        const RECT outside{2, 0, 4, 1};
        // Right edge 4 lies beyond the width of 3. A lock outside the texture is refused, not cut
        // to fit.
        EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Width, 3u);
        device_->SetTexture(0, texture);
        clear(0xFF000000u);
        drawScreenQuad(0, 0, 3, 2, 0xFFFFFFFFu);
        // The last texel of the last row: a wrong row or column step while writing or sampling
        // would show here first.
        EXPECT_EQ(pixel(2, 1), c.decoded);
        device_->SetTexture(0, nullptr);
        // 0 shows that neither the locks nor the stage kept a reference.
        EXPECT_EQ(texture->Release(), 0u);
    }
    // A render target texture of the default pool is read back, not locked.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(target->Release(), 0u);
    // Formats the devices do not store are refused.
    IDirect3DTexture9* unstored = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, &unstored, nullptr),
              D3DERR_INVALIDCALL);
    // The refused call leaves the caller's pointer null, so there is nothing to release.
    EXPECT_EQ(unstored, nullptr);
}

TEST_F(SoftD3D9Test, RenderTargetTexturesDrawAndReadBack) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
              D3D_OK);
    IDirect3DSurface9* previous = nullptr;
    // This reference keeps the back buffer at hand, so that it can be put back after drawing into
    // the texture.
    ASSERT_EQ(device_->GetRenderTarget(0, &previous), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
    D3DVIEWPORT9 viewport;
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 4u);  // the viewport follows the new target
    plainStates();
    // Clears colour alone, unlike clear(), which would also ask for depth while the small target
    // is set.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    drawScreenQuad(1, 0, 2, 2, 0xFFFFFFFFu);
    const std::vector<u32> pixels = readTarget();
    ASSERT_EQ(pixels.size(), 8u);
    // Two rows of four: the quad fills column 1, which is index 1 in the first row and index 5 in
    // the second.
    EXPECT_EQ(pixels, (std::vector<u32>{0xFF102030u, 0xFFFFFFFFu, 0xFF102030u, 0xFF102030u, 0xFF102030u,
                                        0xFFFFFFFFu, 0xFF102030u, 0xFF102030u}));
    // A copy needs a system-memory surface of the same size and format.
    IDirect3DSurface9* wrong = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &wrong, nullptr), D3D_OK);
    // Size and format match here; the default pool is what makes the copy fail.
    EXPECT_EQ(device_->GetRenderTargetData(level, wrong), D3DERR_INVALIDCALL);
    wrong->Release();
    // The viewport goes back to the back buffer's size with this call, and pixel() can be used
    // again.
    ASSERT_EQ(device_->SetRenderTarget(0, previous), D3D_OK);
    level->Release();
    previous->Release();
    // The texture's pixels are sampled afterwards.
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    clear(0xFF000000u);
    drawScreenQuad(0, 0, 4, 2, 0xFFFFFFFFu);
    // The quad is as large as the texture, so pixel x samples u = x / 4: column 1 shows the white
    // drawn before, column 2 the cleared colour.
    EXPECT_EQ(pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(2, 1), 0xFF102030u);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

// A clear of the whole target waits until its pixels are wanted; every way
// of reaching them sees it, as if it had been written at once.
TEST_F(SoftD3D9Test, AWholeClearIsSeenByEveryReader) {
    plainStates();
    // Locks the back buffer directly, without the copy that pixel() makes, so the two reach the
    // pixels by different ways.
    auto backBufferPixel = [&](u32 x, u32 y) {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        u32 value = 0;
        std::memcpy(&value, static_cast<const u8*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        back->UnlockRect();
        back->Release();
        return value;
    };
    // Presented straight after the clear.
    clear(0xFF112233u);
    ASSERT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    s32 w = 0, h = 0;
    std::vector<u32> shown;
    ASSERT_TRUE(platform::d3d::getLastPresentedImage(&w, &h, &shown));
    // Every pixel is compared, not a sample, since the clear may not have been written out when
    // Present asks for the picture.
    EXPECT_EQ(shown, std::vector<u32>(kWidth * kHeight, 0xFF112233u));
    // Locked; copied; drawn over; partly cleared again.
    clear(0xFF445566u);
    EXPECT_EQ(backBufferPixel(7, 7), 0xFF445566u);
    clear(0xFF778899u);
    EXPECT_EQ(pixel(3, 3), 0xFF778899u);
    clear(0xFF000000u);
    const D3DRECT part{2, 2, 4, 4};
    // A clear of a part comes on top of the one before it: outside the rectangle the first colour
    // has to appear, inside it the second.
    ASSERT_EQ(device_->Clear(1, &part, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(2, 3), 0xFFFFFFFFu);
    clear(0xFF0000FFu);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    drawScreenQuad(0, 0, 8, 8, 0x80FF0000u);
    // Blending reads the target, so the blue must be there by then: red 255 x 128 >> 8 = 0x7F,
    // blue 255 x 127 >> 8 = 0x7E. Alpha is masked off because it is not what this checks.
    EXPECT_EQ(pixel(4, 4) & 0x00FFFFFFu, 0x7F007Eu);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // A render target texture cleared and then sampled.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                     nullptr),
              D3D_OK);
    IDirect3DSurface9* previous = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &previous), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00C000u, 1.0f, 0), D3D_OK);
    // The target changes without its pixels having been read, so sampling the texture below is the
    // first thing to want them.
    ASSERT_EQ(device_->SetRenderTarget(0, previous), D3D_OK);
    level->Release();
    previous->Release();
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    clear(0xFF000000u);
    drawScreenQuad(0, 0, 4, 4, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(1, 1), 0xFF00C000u);
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(SoftD3D9Test, PresentShowsTheBackBufferInTheWindowOrKeepsIt) {
    // Without a window the picture is kept for the test to read.
    clear(0xFF336699u);
    ASSERT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    s32 w = 0, h = 0;
    std::vector<u32> pixels;
    ASSERT_TRUE(platform::d3d::getLastPresentedImage(&w, &h, &pixels));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(pixels[0], 0xFF336699u);
    // Into a window: the back buffer takes the client size.
    platform::setHeadlessWindows(true);
    platform::resetWindowSystem();
    WNDCLASSA windowClass;
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.lpszClassName = "d3d";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    // A popup has no frame, so the client area is the full 6 x 4.
    const WindowHandle window =
        CreateWindowExA(0, "d3d", "d3d", WS_POPUP | WS_VISIBLE, 0, 0, 6, 4, kNoWindow, 0, 0, nullptr);
    ASSERT_NE(window, kNoWindow);
    IDirect3DDevice9* windowed = nullptr;
    // A second device from the same interface, beside the fixture's. Size 0 x 0 makes the back
    // buffer take the window's client size.
    ASSERT_EQ(createDevice(0, 0, &windowed, window), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(windowed->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 6u);
    EXPECT_EQ(desc.Height, 4u);
    ASSERT_EQ(windowed->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    // The right half turns green, so a picture that is mirrored or stretched cannot pass.
    const D3DRECT half{3, 0, 6, 4};
    ASSERT_EQ(windowed->Clear(1, &half, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(windowed->BeginScene(), D3D_OK);
    EXPECT_EQ(windowed->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_INVALIDCALL);  // inside a scene
    ASSERT_EQ(windowed->EndScene(), D3D_OK);
    ASSERT_EQ(windowed->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    ASSERT_TRUE(platform::getPresentedFrame(window, &w, &h, &pixels));
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 4);
    // The frame's colours are compared without alpha.
    EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0x0000FFu);
    // Index 5 is the last pixel of the first row, in the green half.
    EXPECT_EQ(pixels[5] & 0xFFFFFFu, 0x00FF00u);
    // The front buffer is what was presented, at the window's place on
    // the screen.
    D3DDISPLAYMODE mode;
    // The front buffer is the whole screen, so the surface that receives it needs the display's
    // size, not the window's.
    ASSERT_EQ(windowed->GetDisplayMode(0, &mode), D3D_OK);
    IDirect3DSurface9* front = nullptr;
    ASSERT_EQ(windowed->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &front,
                                                    nullptr),
              D3D_OK);
    ASSERT_EQ(windowed->GetFrontBufferData(0, front), D3D_OK);
    POINT origin;
    // Turns the client origin (0, 0) into its place on the screen, which relies on a
    // default-constructed POINT being zero.
    ASSERT_TRUE(ClientToScreen(window, &origin));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The screen row at the window's top edge. Rows are a pitch apart in bytes, so the step is
    // made on a byte pointer before the cast.
    const u32* row = reinterpret_cast<const u32*>(static_cast<const u8*>(locked.pBits) + origin.y * locked.Pitch);
    EXPECT_EQ(row[origin.x], 0xFF0000FFu);
    EXPECT_EQ(row[origin.x + 5], 0xFF00FF00u);
    front->UnlockRect();
    front->Release();
    // The device is released while its window still exists, and the window is destroyed after
    // that.
    EXPECT_EQ(windowed->Release(), 0u);
    DestroyWindow(window);
    platform::resetWindowSystem();
}

// Direct3D's rule: no reset while objects of the default pool live or the
// swap chain's surfaces are held by the caller; the managed pool does not
// count.
TEST_F(SoftD3D9Test, ResetIsRefusedWhileDefaultPoolObjectsLive) {
    IDirect3DTexture9* managed = makeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF445566u});
    IDirect3DSurface9* scratch = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &scratch, nullptr),
              D3D_OK);
    // Passes although two objects are alive: the managed texture and the system-memory surface do
    // not stand in the way.
    ASSERT_EQ(device_->Reset(&parameters_), D3D_OK);

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                     nullptr),
              D3D_OK);
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->Release(), 0u);
    // One of the two default-pool objects is gone, and the remaining render target is enough for a
    // refusal.
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL);
    // Drawing into the target: the device holds it and keeps the back
    // buffer the caller asked for.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &back), D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, level), D3D_OK);
    level->Release();
    // The caller has let go of both the level and the texture, so the 1 that remains is the
    // reference behind the current render target. The pointer is not used again after this.
    EXPECT_EQ(target->Release(), 1u);  // the device still has it
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL);
    // Putting the back buffer in its place drops the last reference to the texture, which ends
    // with it.
    ASSERT_EQ(device_->SetRenderTarget(0, back), D3D_OK);
    // Only the caller's reference to the back buffer stands in the way now.
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(device_->Reset(&parameters_), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    // The automatic depth buffer counts like the back buffer: asking for it takes a reference that
    // blocks the reset until it is released.
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_INVALIDCALL);
    depth->Release();
    EXPECT_EQ(device_->Reset(&parameters_), D3D_OK);
    scratch->Release();
    managed->Release();
}

// Locked rows lie further apart than a row needs, as on real devices.
TEST_F(SoftD3D9Test, LockedPitchesArePaddedBeyondTheRow) {
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_R8G8B8}) {
        // Widths such as 16 and 64 already give rows of a round size, and even those have to be
        // padded.
        for (u32 width : {1u, 16u, 64u, 100u}) {
            SCOPED_TRACE(width);
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device_->CreateTexture(width, 2, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            const u32 bytes = format == D3DFMT_A8R8G8B8 ? 4 : format == D3DFMT_R5G6B5 ? 2 : 3;
            // Strictly greater, so code that treats a locked image as one packed block gives a
            // wrong picture here instead of working by chance.
            EXPECT_GT(static_cast<u32>(locked.Pitch), width * bytes);
            texture->UnlockRect(0);
            texture->Release();
        }
    }
}

TEST_F(SoftD3D9Test, LostDeviceIsResetOnceRestored) {
    IDirect3DTexture9* managed = makeTexture(1, 1, D3DFMT_A8R8G8B8, {0xFF445566u});
    // A value other than the default, so that the reset below can be seen to put it back.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The device goes through three states: lost, restored but not yet reset, and working.
    // TestCooperativeLevel tells them apart, and Reset succeeds from the second one on.
    platform::d3d::loseDevices();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Reset(&parameters_), D3DERR_DEVICELOST);
    // Drawing while lost succeeds and draws nothing.
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    const ScreenVertex v[3] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {8, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                               {0, 8, 0, 1, 0xFFFFFFFFu, 0, 0}};
    device_->SetFVF(kScreenFvf);
    // A render loop need not check for loss before each draw; it learns of it from Present.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    platform::d3d::restoreDevices();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Present keeps answering that the device is lost even after the restore, so
    // TestCooperativeLevel has to be asked to learn that a reset is now possible.
    EXPECT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS bigger = parameters_;
    // A new width tells fresh buffers from the old ones kept.
    bigger.BackBufferWidth = 12;
    ASSERT_EQ(device_->Reset(&bigger), D3D_OK);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    // The reset put every state back and made new buffers; the managed
    // texture survived.
    DWORD cull = 0;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<DWORD>(D3DCULL_CCW));
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 12u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The texel written before the loss is still there, with no new upload.
    EXPECT_EQ(*static_cast<const u32*>(locked.pBits), 0xFF445566u);
    managed->UnlockRect(0);
    managed->Release();
    // Arranged failures answer the chosen code once, and calls are counted.
    const u32 before = platform::d3d::callCount(platform::d3d::D3DCall::Present);
    platform::d3d::failNextCall(platform::d3d::D3DCall::Present, D3DERR_DEVICEREMOVED);
    EXPECT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3DERR_DEVICEREMOVED);
    EXPECT_EQ(device_->Present(nullptr, nullptr, kNoWindow, nullptr), D3D_OK);
    // The arranged failure counts as a call like the successful one after it.
    EXPECT_EQ(platform::d3d::callCount(platform::d3d::D3DCall::Present), before + 2);
}

// The other adapter answers are tested for both faces in
// d3d_soft_face_test.cpp; the newer face reports multisample quality.
TEST_F(SoftD3D9Test, MultiSampleQualityFollowsTheControlledAdapter) {
    platform::d3d::SoftAdapter adapter;
    adapter.maxMultiSamples = 4;
    adapter.multiSampleQualityLevels = 3;
    // The interface was created before this, yet it answers for the new adapter, so the adapter is
    // looked up when the question is asked. TearDown resets it for the next test.
    platform::d3d::setAdapter(adapter);
    struct Case {
        D3DMULTISAMPLE_TYPE samples;
        HRESULT result;
        DWORD quality;
    };
    for (const Case& c : {Case{static_cast<D3DMULTISAMPLE_TYPE>(8), D3DERR_NOTAVAILABLE, 0},
                          Case{static_cast<D3DMULTISAMPLE_TYPE>(4), D3D_OK, 3}, Case{D3DMULTISAMPLE_NONE, D3D_OK, 1}}) {
        // A value that none of the cases expects. The 0 for eight samples therefore shows that the
        // quality is written even when the answer is not available.
        DWORD quality = 99;
        EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, c.samples, &quality), c.result);
        // Four samples are within the adapter's maximum and report its three levels; without
        // multisampling there is one level, whatever the adapter says.
        EXPECT_EQ(quality, c.quality);
    }
}

}  // namespace
}  // namespace kyr
