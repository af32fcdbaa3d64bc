// The layer's older software Direct3D device (sampler settings among the
// texture-stage states, vertex formats and shaders by handle, image
// surfaces and rectangle copies, the states a reset puts back, the raster
// status) and the D3DX shader functions of both generations. What both
// faces do alike is tested in d3d_soft_face_test.cpp.
#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/platform/module_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kyr {
namespace {

constexpr u32 kWidth = 8;
constexpr u32 kHeight = 4;

// The members must stay in the order that kScreenFvf describes: four position floats, the packed
// colour, then one pair of texture coordinates. That makes 16 + 4 + 8 = 28 bytes, and drawQuad
// passes this size as the stride.
struct ScreenVertex {
    f32 x, y, z, rhw;
    u32 color;
    f32 u, v;
};
// XYZRHW marks the positions as already transformed, so quads are given directly in pixels and no
// matrices need setting.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Tests draw with drawQuad and check the outcome with readTarget, which reads whatever render
// target is current. No vertex format is set in SetUp, so a test has to select kScreenFvf before
// it draws.
class SoftD3D8Test : public ::testing::Test {
protected:
    void SetUp() override {
        platform::d3d::resetSoftDirect3D();
        platform::setDirect3DModulesPresent(true);
        auto create = reinterpret_cast<Direct3DCreate8Function>(
            GetProcAddress(LoadLibraryA("d3d8.dll"), "Direct3DCreate8"));
        ASSERT_NE(create, nullptr);
        // The entry point checks the version it is given: the newer interface's number must yield
        // no object.
        EXPECT_EQ(create(D3D_SDK_VERSION_9), nullptr);
        d3d_ = create(D3D_SDK_VERSION_8);
        ASSERT_NE(d3d_, nullptr);
        parameters_.BackBufferWidth = kWidth;
        parameters_.BackBufferHeight = kHeight;
        parameters_.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters_.BackBufferCount = 1;
        parameters_.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters_.Windowed = 1;
        parameters_.EnableAutoDepthStencil = 1;
        parameters_.AutoDepthStencilFormat = D3DFMT_D16;
        // The device is created from a copy, so parameters_ keeps its values for tests that reset
        // the device.
        D3DPRESENT_PARAMETERS8 pp = parameters_;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
        // With lighting off and stage 0 passing on only the diffuse colour, a quad's colour
        // arrives in the target unchanged and can be compared exactly. Texture tests switch
        // COLORARG1 themselves.
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }

    // Both counts must reach zero, so a surface or texture that still holds the device makes the
    // test fail. The pointers are null if SetUp stopped early.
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

    // The current render target's pixels, through an image surface.
    std::vector<u32> readTarget() {
        IDirect3DSurface8* target = nullptr;
        EXPECT_EQ(device_->GetRenderTarget(&target), D3D_OK);
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        // The copy takes its size and format from the target because CopyRects converts nothing.
        // The null rectangle list below means the whole surface.
        IDirect3DSurface8* copy = nullptr;
        EXPECT_EQ(device_->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy), D3D_OK);
        EXPECT_EQ(device_->CopyRects(target, nullptr, 0, copy, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<u32> pixels(desc.Width * desc.Height);
        for (u32 y = 0; y < desc.Height; ++y) {
            // Rows are copied one by one because the pitch may be larger than the visible row. The
            // factor of 4 assumes a 32-bit format, which holds for the targets these tests read.
            std::memcpy(&pixels[y * desc.Width], static_cast<const u8*>(locked.pBits) + y * locked.Pitch, desc.Width * 4);
        }
        copy->UnlockRect();
        copy->Release();
        target->Release();
        return pixels;
    }

    // Draws a quad with one colour and texture coordinates running from 0 to 1 across it. It
    // returns the result of the draw call, or E_FAIL if the scene can't begin; EndScene runs even
    // when the draw fails, so the next scene can start.
    HRESULT drawQuad(f32 left, f32 top, f32 right, f32 bottom, u32 color) {
        const ScreenVertex v[4] = {{left, top, 0, 1, color, 0, 0},
                                   {right, top, 0, 1, color, 1, 0},
                                   {right, bottom, 0, 1, color, 1, 1},
                                   {left, bottom, 0, 1, color, 0, 1}};
        // Two triangles share the diagonal from corner 0 to corner 2. Both run clockwise on the
        // screen, which matters because the default culling mode drops counter-clockwise ones.
        const u16 indices[6] = {0, 1, 2, 0, 2, 3};
        if (device_->BeginScene() != D3D_OK) return E_FAIL;
        const HRESULT result = device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16,
                                                               v, sizeof(ScreenVertex));
        device_->EndScene();
        return result;
    }

    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    D3DPRESENT_PARAMETERS8 parameters_;
};

TEST_F(SoftD3D8Test, VertexFormatsAndShaderHandlesSelectWhatIsDrawn) {
    ASSERT_EQ(device_->SetVertexShader(kScreenFvf), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(drawQuad(1, 1, 3, 3, 0xFFFF8000u), D3D_OK);
    std::vector<u32> pixels = readTarget();
    // The quad from 1 to 3 covers pixels 1 and 2 in each direction. Pixel (1, 1) is therefore
    // coloured, while pixel (3, 1) on the right edge keeps the clear colour.
    EXPECT_EQ(pixels[1 * kWidth + 1], 0xFFFF8000u);
    EXPECT_EQ(pixels[1 * kWidth + 3], 0xFF000000u);
    // A shader handle (odd, never a vertex format) draws nothing here.
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_D3DCOLOR),
                                 D3DVSD_END()};
    DWORD handle = 0;
    // The null function makes this a declaration without shader code of its own.
    ASSERT_EQ(device_->CreateVertexShader(declaration, nullptr, &handle, 0), D3D_OK);
    EXPECT_EQ(handle & 1u, 1u);
    ASSERT_EQ(device_->SetVertexShader(handle), D3D_OK);
    // The draw call reports success although nothing is drawn, so only the pixel can tell. The
    // quad would cover columns 4 to 7, and pixel 5 of the top row must stay black.
    ASSERT_EQ(drawQuad(4, 0, 8, 4, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(readTarget()[5], 0xFF000000u);
    DWORD current = 0;
    device_->GetVertexShader(&current);
    EXPECT_EQ(current, handle);
    // Deleting the current shader goes back to fixed-function drawing.
    ASSERT_EQ(device_->DeleteVertexShader(handle), D3D_OK);
    // A deleted handle is dead for good: neither a second deletion nor selecting it again is
    // accepted.
    EXPECT_EQ(device_->DeleteVertexShader(handle), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetVertexShader(handle), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetVertexShader(kScreenFvf), D3D_OK);
    // The same quad as before now reaches pixel 5, which shows that the shader handle was what had
    // suppressed it.
    ASSERT_EQ(drawQuad(4, 0, 8, 4, 0xFFFFFFFFu), D3D_OK);
    EXPECT_EQ(readTarget()[5], 0xFFFFFFFFu);
    // An unterminated declaration is refused.
    std::vector<DWORD> endless(kD3DMaxDeclarationTokens + 1, D3DVSD_STREAM(0));
    // The end token does exist, but only after kD3DMaxDeclarationTokens + 1 other tokens. The
    // refusal thus shows that the search for it is bounded, while the array stays long enough for
    // a reader that goes one token too far.
    endless.push_back(D3DVSD_END());
    EXPECT_EQ(device_->CreateVertexShader(endless.data(), nullptr, &handle, 0), D3DERR_INVALIDCALL);
}

// This face has no separate sampler calls, so filter and addressing go through
// SetTextureStageState. A black and a white texel stretched over four pixels make the filter
// visible in the result.
TEST_F(SoftD3D8Test, SamplerSettingsAreTextureStageStates) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const u32 texels[2] = {0xFF000000u, 0xFFFFFFFFu};
    std::memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetVertexShader(kScreenFvf);
    struct Case {
        DWORD magFilter;
        u32 expected[4];
    };
    // Pixel centres fall at u = 0.125, 0.375, 0.625 and 0.875, or -0.25, 0.25, 0.75 and 1.25
    // measured between the two texel centres. Point filtering picks the nearer texel; linear
    // filtering gives 0, a quarter of 255 (0x40), three quarters (0xBF) and 255.
    for (const Case& c : {Case{D3DTEXF_POINT, {0x00, 0x00, 0xFF, 0xFF}}, Case{D3DTEXF_LINEAR, {0x00, 0x40, 0xBF, 0xFF}}}) {
        SCOPED_TRACE(c.magFilter);
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_MAGFILTER, c.magFilter), D3D_OK);
        // Clamping matters for the outer pixels under linear filtering. With wrapping, pixel 0
        // would take a quarter of the white texel from the other side and read 0x40 instead of 0.
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
        DWORD value = 0;
        device_->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
        EXPECT_EQ(value, c.magFilter);
        // The half-pixel offset puts the quad's edges on pixel borders, since pixel centres lie at
        // whole coordinates here. The quad covers exactly pixels 0 to 3 of the top row.
        ASSERT_EQ(drawQuad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFFu), D3D_OK);
        const std::vector<u32> pixels = readTarget();
        // The texels are grey, so the lowest byte, blue, stands for all three colours.
        for (u32 x = 0; x < 4; ++x) EXPECT_EQ(pixels[x] & 0xFF, c.expected[x]) << x;
    }
    // The texture is unbound first because a bound one is still referenced by the device, and the
    // count below must come out as zero.
    device_->SetTexture(0, nullptr);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(SoftD3D8Test, RenderTargetsTakeTheirDepthSurfaceAndCopyRectsCopies) {
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // These two references are kept so that the original target and depth buffer can be set again
    // further down.
    ASSERT_EQ(device_->GetRenderTarget(&back), D3D_OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    // The 4 by 4 target borrows the device's own 8 by 4 depth buffer, which is large enough to
    // cover it.
    ASSERT_EQ(device_->SetRenderTarget(level, depth), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF406080u, 1.0f, 0), D3D_OK);
    // Sixteen pixels instead of the back buffer's 32 confirm that readTarget is looking at the
    // texture.
    EXPECT_EQ(readTarget(), std::vector<u32>(16, 0xFF406080u));
    // Without a depth surface, a depth clear is refused.
    ASSERT_EQ(device_->SetRenderTarget(nullptr, nullptr), D3D_OK);
    IDirect3DSurface8* none = nullptr;
    // Passing null for the depth surface detaches it instead of leaving the old one in place.
    EXPECT_EQ(device_->GetDepthStencilSurface(&none), D3DERR_NOTFOUND);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Going back to the original surfaces also ends the device's hold on the texture, which has to
    // be freed completely at the end of the test.
    ASSERT_EQ(device_->SetRenderTarget(back, depth), D3D_OK);
    // Rectangles copy to their points; formats must match.
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, &image), D3D_OK);
    // The first square lands at columns 6 and 7 of rows 0 and 1, the second at columns 0 and 1 of
    // rows 2 and 3. Each rectangle is paired with the point at the same index.
    const RECT rects[2] = {{0, 0, 2, 2}, {2, 2, 4, 4}};
    const POINT points[2] = {{6, 0}, {0, 2}};
    ASSERT_EQ(device_->CopyRects(level, rects, 2, image, points), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto at = [&](u32 x, u32 y) { return *reinterpret_cast<const u32*>(static_cast<const u8*>(locked.pBits) + y * locked.Pitch + x * 4); };
    EXPECT_EQ(at(6, 0), 0xFF406080u);
    EXPECT_EQ(at(7, 1), 0xFF406080u);
    EXPECT_EQ(at(1, 3), 0xFF406080u);
    // Pixel (3, 0) lies outside both destinations, so it still holds the zero the image surface
    // started with.
    EXPECT_EQ(at(3, 0), 0u);
    image->UnlockRect();
    IDirect3DSurface8* other = nullptr;
    // This surface has the same 4 by 4 size as the source, which leaves the format as the only
    // reason for the refusal.
    ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_R5G6B5, &other), D3D_OK);
    EXPECT_EQ(device_->CopyRects(level, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);
    // The right edge of 5 passes the 4-pixel width of the source. The 8-pixel-wide destination
    // would have had room, so it is the source rectangle that is checked.
    const RECT beyond{0, 0, 5, 1};
    EXPECT_EQ(device_->CopyRects(level, &beyond, 1, image, nullptr), D3DERR_INVALIDCALL);
    other->Release();
    image->Release();
    // A level's surface keeps its texture alive, so it has to go first for the texture's count to
    // reach zero.
    level->Release();
    EXPECT_EQ(texture->Release(), 0u);
    depth->Release();
    back->Release();
}

// The lost-device cycle itself is tested for both faces in
// d3d_soft_face_test.cpp; a reset puts the older face's own states back.
TEST_F(SoftD3D8Test, ResetPutsSamplerAndShaderStatesBackAndRasterStatus) {
    D3DPRESENT_PARAMETERS8 pp = parameters_;
    platform::d3d::loseDevices();
    platform::d3d::restoreDevices();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Linear filtering is set while the device still waits for its reset, so that Reset has
    // something to put back.
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    // Neither starting value equals the expected one, so the checks below can't pass unless both
    // getters really write their results.
    DWORD filter = 0, shader = 1;
    device_->GetTextureStageState(0, D3DTSS_MAGFILTER, &filter);
    device_->GetVertexShader(&shader);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(shader, 0u);
    // The raster reaches the vertical blank every n-th query.
    platform::d3d::SoftAdapter adapter;
    adapter.verticalBlankEvery = 3;
    // The device from SetUp lives on through this call and is the one queried below.
    platform::d3d::resetSoftDirect3D();
    platform::d3d::setAdapter(adapter);
    std::vector<BOOL> blanks;
    // With a blank on every third query, six queries cover two full rounds. That shows the count
    // starts over after a blank instead of staying in it.
    for (u32 i = 0; i < 6; ++i) {
        D3DRASTER_STATUS status;
        ASSERT_EQ(device_->GetRasterStatus(&status), D3D_OK);
        blanks.push_back(status.InVBlank);
    }
    EXPECT_EQ(blanks, (std::vector<BOOL>{0, 0, 1, 0, 0, 1}));
    D3DCAPS8 caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    // The capability bit announces that the scan line can be read, in keeping with GetRasterStatus
    // working above.
    EXPECT_NE(caps.Caps & D3DCAPS_READ_SCANLINE, 0u);
}

// ---- D3DX ----

class D3DXTest : public ::testing::Test {
protected:
    // Both D3DX functions are fetched from the module by name, as a program without a link-time
    // import would do it. The device is needed only to accept the produced shaders and to hold
    // their constants, so no depth buffer is requested.
    void SetUp() override {
        platform::setDirect3DModulesPresent(true);
        ModuleHandle d3dx = LoadLibraryA("d3dx9_30.dll");
        ASSERT_NE(d3dx, nullptr);
        assemble_ = reinterpret_cast<D3DXAssembleShaderFunction>(GetProcAddress(d3dx, "D3DXAssembleShader"));
        compile_ = reinterpret_cast<D3DXCompileShaderFunction>(GetProcAddress(d3dx, "D3DXCompileShader"));
        ASSERT_NE(assemble_, nullptr);
        ASSERT_NE(compile_, nullptr);
        auto create = reinterpret_cast<Direct3DCreate9Function>(
            GetProcAddress(LoadLibraryA("d3d9.dll"), "Direct3DCreate9"));
        d3d_ = create(D3D_SDK_VERSION_9);
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 4;
        pp.BackBufferHeight = 4;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, kNoWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
    }

    // Either pointer can be null when SetUp stops early. Unlike the other fixture's, these
    // releases don't check the remaining count.
    void TearDown() override {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        platform::setDirect3DModulesPresent(false);
    }

    // Reads the buffer as a zero-terminated string. A null buffer gives an empty text, so a
    // missing message makes a search fail instead of crashing the test.
    static std::string text(ID3DXBuffer* buffer) {
        return buffer ? std::string(static_cast<const char*>(buffer->GetBufferPointer())) : std::string();
    }

    D3DXAssembleShaderFunction assemble_ = nullptr;
    D3DXCompileShaderFunction compile_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(D3DXTest, AssemblersAcceptShaderTextsAndReportErrors) {
    struct Case {
        const char* source;
        bool ok;
        bool pixel;
        const char* error;
    };
    const Case cases[] = {
        {"vs.1.1\n; transform\nm4x4 oPos, v0, c0 // position\nmov oD0, v5\n", true, false, ""},
        {"ps.1.4\ntexld r0, t0\n+mov_sat r1, r0\n", true, true, ""},
        {"ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", true, true, ""},
        {"mov r0, v0\n", false, false, "(1): error: shader version expected, found 'mov'"},
        {"vs.1.1\nmov r0, v0\nfrobnicate r1\n", false, false, "(3): error: unknown instruction 'frobnicate'"},
        {"vs.9.9\n", false, false, "shader version expected"},
        {"", false, false, "shader version expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The module's function.
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT result =
            assemble_(c.source, static_cast<UINT>(std::strlen(c.source)), nullptr, nullptr, 0, &code, &errors);
        EXPECT_EQ(SUCCEEDED(result), c.ok);
        // Code and errors exclude each other: a success yields only code and a failure only a
        // message.
        EXPECT_EQ(code != nullptr, c.ok);
        EXPECT_EQ(errors != nullptr, !c.ok);  // a success hands back no error buffer
        if (errors) {
            // The message is searched for the expected part, so text in front of it, such as a
            // file name, isn't pinned down.
            EXPECT_NE(text(errors).find(c.error), std::string::npos) << text(errors);
            errors->Release();
        }
        if (code) {
            const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
            if (c.pixel) {
                IDirect3DPixelShader9* shader = nullptr;
                EXPECT_EQ(device_->CreatePixelShader(tokens, &shader), D3D_OK);
                if (shader) shader->Release();
            } else {
                IDirect3DVertexShader9* shader = nullptr;
                EXPECT_EQ(device_->CreateVertexShader(tokens, &shader), D3D_OK);
                // The tokens record which kind of shader they are. Vertex code that the device has
                // just accepted must be refused when offered as a pixel shader.
                IDirect3DPixelShader9* wrongKind = nullptr;
                EXPECT_EQ(device_->CreatePixelShader(tokens, &wrongKind), D3DERR_INVALIDCALL);
                if (shader) shader->Release();
            }
            code->Release();
        }
        // The older assembler, part of the program, gives the same answer.
        ID3DXBuffer* constants = nullptr;
        // Both pointers were released above, so they are cleared before reuse; otherwise the loop
        // below could release an old buffer a second time.
        code = errors = nullptr;
        // This version takes flags where the other takes macros and an include handler, and it has
        // an extra output for constants ahead of the code.
        EXPECT_EQ(SUCCEEDED(D3DXAssembleShader(c.source, static_cast<UINT>(std::strlen(c.source)), 0, &constants,
                                               &code, &errors)),
                  c.ok);
        for (ID3DXBuffer* b : {constants, code, errors}) {
            if (b) b->Release();
        }
    }
}

// The source mixes what must become constants with what must not: a static variable, a struct and
// a function. The test checks the failures first, then the table of a successful compilation, and
// last the registers written through that table.
TEST_F(D3DXTest, CompilerListsGlobalConstantsAndSetsTheirRegisters) {
    const char* source =
        "// constants\n"
        "float4x4 mWorldViewProj;\n"
        "uniform float4 color = {1, 0.5, 0, 1};\n"
        "float scales[3] : register(c10);\n"
        "sampler2D tex;\n"
        "static float k = 2;\n"
        "struct Out { float4 p : POSITION; };\n"
        "Out vertexMain(float4 p : POSITION) { Out o; o.p = mul(p, mWorldViewProj) * color; return o; }\n";
    struct Failure {
        const char* function;
        const char* profile;
        const char* error;
    };
    // A missing profile is treated like an unknown one. The last row uses a valid profile, so only
    // the missing function can be at fault.
    for (const Failure& f : {Failure{"vertexMain", "vs_9_9", "invalid target profile"},
                             Failure{"vertexMain", nullptr, "invalid target profile"},
                             Failure{"pixelMain", "ps_2_0", "entrypoint not found"}}) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        ID3DXConstantTable* table = nullptr;
        EXPECT_TRUE(FAILED(compile_(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, f.function,
                                    f.profile, 0, &code, &errors, &table)));
        // A failed compilation must leave both outputs null, which means the caller has only the
        // error buffer to release.
        EXPECT_EQ(code, nullptr);
        EXPECT_EQ(table, nullptr);
        EXPECT_NE(text(errors).find(f.error), std::string::npos) << text(errors);
        if (errors) errors->Release();
    }
    const char* unbalanced = "float4 main() : COLOR { return 0;\n";
    ID3DXBuffer* errors = nullptr;
    EXPECT_TRUE(FAILED(compile_(unbalanced, 0, nullptr, nullptr, "main", "ps_2_0", 0, nullptr, &errors, nullptr)));
    if (errors) errors->Release();

    ID3DXBuffer* code = nullptr;
    ID3DXConstantTable* table = nullptr;
    errors = nullptr;
    ASSERT_EQ(compile_(source, static_cast<UINT>(std::strlen(source)), nullptr, nullptr, "vertexMain", "vs_2_0", 0,
                       &code, &errors, &table),
              D3D_OK);
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(table, nullptr);
    IDirect3DVertexShader9* shader = nullptr;
    // The compiled code has to be usable as it is, not merely present.
    EXPECT_EQ(device_->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader), D3D_OK);
    if (shader) shader->Release();
    D3DXCONSTANTTABLE_DESC desc;
    ASSERT_EQ(table->GetDesc(&desc), D3D_OK);
    // Four of the five globals count; k is static and stays inside the shader.
    ASSERT_EQ(desc.Constants, 4u);
    struct Expected {
        const char* name;
        D3DXREGISTER_SET set;
        UINT index, count;
    };
    // The matrix takes registers 0 to 3, and color gets the next free one, 4. The array keeps the
    // register 10 its source asks for and occupies 10 to 12. Samplers are numbered in a set of
    // their own, so tex starts at 0 again.
    const Expected expected[] = {{"mWorldViewProj", D3DXRS_FLOAT4, 0, 4},
                                 {"color", D3DXRS_FLOAT4, 4, 1},
                                 {"scales", D3DXRS_FLOAT4, 10, 3},
                                 {"tex", D3DXRS_SAMPLER, 0, 1}};
    for (UINT i = 0; i < desc.Constants; ++i) {
        D3DXHANDLE handle = table->GetConstant(nullptr, i);
        ASSERT_NE(handle, nullptr);
        D3DXCONSTANT_DESC c;
        // On input this tells the call how many descriptions fit, so it must be set before each
        // use.
        UINT count = 1;
        ASSERT_EQ(table->GetConstantDesc(handle, &c, &count), D3D_OK);
        EXPECT_STREQ(c.Name, expected[i].name);
        EXPECT_EQ(c.RegisterSet, expected[i].set);
        EXPECT_EQ(c.RegisterIndex, expected[i].index);
        EXPECT_EQ(c.RegisterCount, expected[i].count);
    }
    // Indices run from 0 to one below the count, and the first index past the end gives null
    // instead of an error.
    EXPECT_EQ(table->GetConstant(nullptr, desc.Constants), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "k"), nullptr);  // static: no constant
    // Initial values and float arrays land in the vertex registers.
    ASSERT_EQ(table->SetDefaults(device_), D3D_OK);
    // Thirteen registers of four floats reach from 0 to 12, just far enough to include the last
    // element of scales.
    f32 registers[4 * 13] = {};
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, registers, 13), D3D_OK);
    // Register 4 starts at float 4 * 4 = 16, where the initial value of color must now stand.
    EXPECT_EQ(std::vector<f32>(registers + 16, registers + 20), (std::vector<f32>{1, 0.5f, 0, 1}));
    f32 matrix[16];
    for (u32 i = 0; i < 16; ++i) matrix[i] = static_cast<f32>(i);
    // Distinct values from 0 to 15 would reveal a transposed or shifted matrix, and the floats
    // must arrive in the order given.
    ASSERT_EQ(table->SetFloatArray(device_, table->GetConstantByName(nullptr, "mWorldViewProj"), matrix, 16), D3D_OK);
    const f32 scales[3] = {7, 8, 9};
    ASSERT_EQ(table->SetFloatArray(device_, "scales", scales, 3), D3D_OK);  // a name serves as a handle
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, registers, 13), D3D_OK);
    EXPECT_EQ(std::vector<f32>(registers, registers + 16), std::vector<f32>(matrix, matrix + 16));
    // Each array element takes a whole register and fills only its first float. Register 10 starts
    // at float 40, so the three values lie four apart at 40, 44 and 48.
    EXPECT_EQ(registers[40], 7.0f);
    EXPECT_EQ(registers[44], 8.0f);
    EXPECT_EQ(registers[48], 9.0f);
    // Two different failures give the same answer: a constant that exists but lives in a sampler
    // register, and a name the table doesn't know.
    EXPECT_EQ(table->SetFloatArray(device_, "tex", scales, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(table->SetFloatArray(device_, "missing", scales, 1), D3DERR_INVALIDCALL);
    table->Release();
    code->Release();
}

}  // namespace
}  // namespace kyr
