// "d3d8.dll" of the platform layer: the interface object that
// "Direct3DCreate8" gives, and its software device; what the two versions
// share is in d3d_soft_face.h. Its own: the older present parameters, the
// raster status, image surfaces and rectangle copies, the render target set
// with its depth surface, sampler settings among the texture-stage states,
// and vertex formats and shaders selected by handle.
#include "engine/platform/d3d_soft_entry.h"
#include "engine/platform/d3d_soft_face.h"

#include <map>

namespace kyr::softd3d {

namespace {

using Surface8 = SoftSurface<IDirect3DSurface8, IDirect3DDevice8>;

// Carries the older parameters into the newer structure that the shared set-up takes.
// MultiSampleQuality has no older counterpart and keeps its default of 0; the older full-screen
// presentation interval becomes the plain PresentationInterval.
D3DPRESENT_PARAMETERS toNewer(const D3DPRESENT_PARAMETERS8& p) {
    D3DPRESENT_PARAMETERS n;
    n.BackBufferWidth = p.BackBufferWidth;
    n.BackBufferHeight = p.BackBufferHeight;
    n.BackBufferFormat = p.BackBufferFormat;
    n.BackBufferCount = p.BackBufferCount;
    n.MultiSampleType = p.MultiSampleType;
    n.SwapEffect = p.SwapEffect;
    n.hDeviceWindow = p.hDeviceWindow;
    n.Windowed = p.Windowed;
    n.EnableAutoDepthStencil = p.EnableAutoDepthStencil;
    n.AutoDepthStencilFormat = p.AutoDepthStencilFormat;
    n.Flags = p.Flags;
    n.FullScreen_RefreshRateInHz = p.FullScreen_RefreshRateInHz;
    n.PresentationInterval = p.FullScreen_PresentationInterval;
    return n;
}

// Hands back just the back buffer's size, format and count; the caller's other fields stay as they
// were passed in.
void fromNewer(const D3DPRESENT_PARAMETERS& n, D3DPRESENT_PARAMETERS8* p) {
    p->BackBufferWidth = n.BackBufferWidth;
    p->BackBufferHeight = n.BackBufferHeight;
    p->BackBufferFormat = n.BackBufferFormat;
    p->BackBufferCount = n.BackBufferCount;
}

// The older device's sampler entries among its texture-stage states.
bool samplerOf(D3DTEXTURESTAGESTATETYPE type, D3DSAMPLERSTATETYPE* sampler) {
    // *sampler is written only when the result is true, so callers must test the result before
    // reading it. A state not listed here belongs to the texture stage itself.
    switch (type) {
    case D3DTSS_ADDRESSU: *sampler = D3DSAMP_ADDRESSU; return true;
    case D3DTSS_ADDRESSV: *sampler = D3DSAMP_ADDRESSV; return true;
    case D3DTSS_ADDRESSW: *sampler = D3DSAMP_ADDRESSW; return true;
    case D3DTSS_BORDERCOLOR: *sampler = D3DSAMP_BORDERCOLOR; return true;
    case D3DTSS_MAGFILTER: *sampler = D3DSAMP_MAGFILTER; return true;
    case D3DTSS_MINFILTER: *sampler = D3DSAMP_MINFILTER; return true;
    case D3DTSS_MIPFILTER: *sampler = D3DSAMP_MIPFILTER; return true;
    case D3DTSS_MIPMAPLODBIAS: *sampler = D3DSAMP_MIPMAPLODBIAS; return true;
    case D3DTSS_MAXMIPLEVEL: *sampler = D3DSAMP_MAXMIPLEVEL; return true;
    case D3DTSS_MAXANISOTROPY: *sampler = D3DSAMP_MAXANISOTROPY; return true;
    default: return false;
    }
}

// Vertex shader handles are odd, so that they never equal a vertex format
// code (whose lowest bit is reserved).
bool isShaderHandle(DWORD handle) { return (handle & 1u) != 0; }

// Stands apart from the device class so that CreateDevice can be declared here and defined below,
// once Device8 is a complete type.
class Direct3D8 final : public Direct3DFace<Face8> {
public:
    HRESULT CheckDeviceMultiSampleType(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE samples) override {
        // The format and windowed arguments have no influence. This signature has no output for
        // quality levels, hence the null pointer.
        return checkMultiSample(adapterIndex, type, samples, nullptr);
    }

    HRESULT CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device) override;
};

// Adapts the older calls to the state held in core_. Methods that consult failCall do so first, so
// a call made to fail returns its code before any argument is checked or any state changes.
class Device8 final : public DeviceFace<Face8> {
public:
    using DeviceFace::DeviceFace;

    HRESULT setUp(D3DPRESENT_PARAMETERS8* pp8) override {
        D3DPRESENT_PARAMETERS pp = toNewer(*pp8);
        WindowHandle window = kNoWindow;
        // Works on a converted copy, so a failure leaves the caller's parameters and the current
        // shader selections untouched.
        const HRESULT result = setUpCore(&pp, &window);
        if (FAILED(result)) return result;
        // Must come before adoptSwapChain, which is given *pp8 and would otherwise see the size,
        // format and count as the caller wrote them instead of as setUpCore left them.
        fromNewer(pp, pp8);
        adoptSwapChain(*pp8, window);
        // Only the selections are cleared. The shader maps and the handle counter are kept, so
        // handles created before another setUp remain valid.
        vertexShader_ = 0;
        pixelShader_ = 0;
        return D3D_OK;
    }

    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetRasterStatus, &code)) return code;
        if (!status) return D3DERR_INVALIDCALL;
        status->InVBlank = nextRasterInVerticalBlank() ? 1 : 0;
        // No beam position is tracked: outside the vertical blank the line is always the middle of
        // the back buffer, for example 240 for a height of 480, and inside it 0.
        status->ScanLine = status->InVBlank ? 0 : core_.backBuffer->height / 2;
        return D3D_OK;
    }

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) override {
        // Only index 0 counts as an existing back buffer; the buffer type is ignored.
        return backBufferInto(index == 0, surface);
    }

    // The older call names no swap chain, so the validity flag is a constant true here, as it is
    // for the front buffer below.
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override { return displayModeInto(true, mode); }

    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override { return frontBufferInto(true, dest); }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override {
        return textureInto(width, height, levels, usage, format, pool, texture);
    }

    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        // By now *surface is null, so a caller whose format or size is refused finds null there
        // and not an old pointer.
        if (textureFormatRefused(format)) return D3DERR_INVALIDCALL;
        SurfacePtr data = makeSurface(width, height, format, D3DPOOL_SYSTEMMEM, 0);
        // Depth surfaces are turned away after creation, because the finished surface data is what
        // tells whether the format is a depth one.
        if (!data || data->isDepth()) return D3DERR_INVALIDCALL;
        *surface = new Surface8(std::move(data), link_, nullptr, true);
        return D3D_OK;
    }

    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount, IDirect3DSurface8* dest,
                      const POINT* destPoints) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CopySurface, &code)) return code;
        if (!source || !dest || (rectCount > 0 && !sourceRects)) return D3DERR_INVALIDCALL;
        SurfaceData& from = *static_cast<Surface8*>(source)->data();
        SurfaceData& to = *static_cast<Surface8*>(dest)->data();
        // Copying converts no formats, and neither surface may be locked. Two surface objects
        // sharing the same data count as one surface and are refused.
        if (from.format != to.format || from.locked || to.locked || &from == &to) return D3DERR_INVALIDCALL;
        const RECT whole{0, 0, static_cast<s32>(from.width), static_cast<s32>(from.height)};
        // Without a rectangle list the whole source is copied once, even if rectCount is 0. With a
        // list, a rectCount of 0 copies nothing and still succeeds.
        const UINT count = sourceRects ? rectCount : 1;
        for (UINT i = 0; i < count; ++i) {
            const RECT r = sourceRects ? sourceRects[i] : whole;
            // Without destination points each rectangle keeps its place: one with left 16 and top
            // 8 lands at (16, 8), while a point of (0, 0) would move it to the corner.
            const s32 x = destPoints ? destPoints[i].x : r.left;
            const s32 y = destPoints ? destPoints[i].y : r.top;
            // Rectangles are copied in order, so when a later one is refused the earlier ones have
            // already been written.
            if (!copyRect(from, r, to, x, y)) return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depth) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetRenderTarget, &code)) return code;
        auto* target = static_cast<Surface8*>(renderTarget);
        auto* depthSurface = static_cast<Surface8*>(depth);
        // Both surfaces are checked before either is set, so a refused call changes neither the
        // target nor the depth surface.
        if (target && !(target->data()->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        if (depthSurface && !depthSurface->data()->isDepth()) return D3DERR_INVALIDCALL;
        // The two null arguments differ: a null target keeps the current one, while a null depth
        // surface below removes the depth buffer.
        if (target) {
            renderTarget_.reset(target);
            core_.targetSurface(target->data());
        }
        depthStencil_.reset(depthSurface);
        core_.state.depthStencil = depthSurface ? depthSurface->data() : nullptr;
        return D3D_OK;
    }

    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetRenderTarget, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        // The caller receives a reference of its own and must release it.
        renderTarget_.get()->AddRef();
        *surface = renderTarget_.get();
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTextureStageState, &code)) return code;
        D3DSAMPLERSTATETYPE sampler;
        // Sampler entries go to the sampler with the stage's number: D3DTSS_MAGFILTER on stage 1
        // sets D3DSAMP_MAGFILTER of sampler 1. GetTextureStageState must route the same way, or it
        // would read a different value from the one set.
        if (samplerOf(type, &sampler)) return core_.setSamplerState(stage, sampler, value);
        return core_.setStageState(stage, type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        D3DSAMPLERSTATETYPE sampler;
        if (samplerOf(type, &sampler)) return core_.getSamplerState(stage, sampler, value);
        return core_.getStageState(stage, type, value);
    }

    HRESULT SetVertexShader(DWORD handle) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetVertexFormat, &code)) return code;
        // The lowest bit decides: 3 is looked up as a shader, while 0x112 (position, normal, one
        // texture coordinate set) is stored as a vertex format. Selecting a shader leaves the
        // stored format alone.
        if (isShaderHandle(handle)) {
            if (!vertexShaders_.count(handle)) return D3DERR_INVALIDCALL;
            core_.fixedFunction = false;
        } else {
            core_.state.fvf = handle;
            core_.fixedFunction = true;
        }
        vertexShader_ = handle;
        return D3D_OK;
    }
    HRESULT GetVertexShader(DWORD* handle) override {
        if (!handle) return D3DERR_INVALIDCALL;
        *handle = vertexShader_;
        return D3D_OK;
    }
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateVertexShader, &code)) return code;
        if (!declaration || !handle) return D3DERR_INVALIDCALL;
        u32 tokens = 0;
        // The end marker must be among the first kD3DMaxDeclarationTokens tokens; this bounds the
        // read when it is absent. The declaration is only walked, not kept.
        while (declaration[tokens] != D3DVSD_END()) {
            if (++tokens >= kD3DMaxDeclarationTokens) return D3DERR_INVALIDCALL;
        }
        std::vector<DWORD> program;
        // A null function is accepted and stored as an empty program; a non-null one must be
        // readable as vertex shader code.
        if (function && !readShaderCode(function, false, &program)) return D3DERR_INVALIDCALL;
        // Shifting frees the low bit for the shader mark: counter 1 gives handle 3, counter 2
        // gives 5.
        const DWORD made = (nextShader_++ << 1) | 1u;
        vertexShaders_[made] = std::move(program);
        *handle = made;
        return D3D_OK;
    }
    HRESULT DeleteVertexShader(DWORD handle) override {
        if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
        // Deleting the selected shader is allowed and returns drawing to fixed function, so
        // vertexShader_ never names an erased entry.
        if (vertexShader_ == handle) {
            vertexShader_ = 0;
            core_.fixedFunction = true;
        }
        return D3D_OK;
    }
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreatePixelShader, &code)) return code;
        if (!handle) return D3DERR_INVALIDCALL;
        std::vector<DWORD> program;
        if (!readShaderCode(function, true, &program)) return D3DERR_INVALIDCALL;
        // Pixel handles need no odd mark, since they are never mixed with formats. They may equal
        // a vertex handle, which is harmless because each kind has its own map.
        const DWORD made = nextShader_++;
        pixelShaders_[made] = std::move(program);
        *handle = made;
        return D3D_OK;
    }
    HRESULT SetPixelShader(DWORD handle) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetPixelShader, &code)) return code;
        // Zero deselects the pixel shader; any other value must be a live handle.
        if (handle != 0 && !pixelShaders_.count(handle)) return D3DERR_INVALIDCALL;
        pixelShader_ = handle;
        return D3D_OK;
    }
    HRESULT GetPixelShader(DWORD* handle) override {
        if (!handle) return D3DERR_INVALIDCALL;
        *handle = pixelShader_;
        return D3D_OK;
    }
    HRESULT DeletePixelShader(DWORD handle) override {
        if (!pixelShaders_.erase(handle)) return D3DERR_INVALIDCALL;
        if (pixelShader_ == handle) pixelShader_ = 0;
        return D3D_OK;
    }
    HRESULT SetVertexShaderConstant(DWORD first, const void* data, DWORD count) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetShaderConstant, &code)) return code;
        // The first argument picks the register set: false for vertex constants, true for pixel
        // constants. Both setters answer to the same failCall entry.
        return core_.setShaderConstants(false, first, static_cast<const f32*>(data), count);
    }
    HRESULT SetPixelShaderConstant(DWORD first, const void* data, DWORD count) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetShaderConstant, &code)) return code;
        return core_.setShaderConstants(true, first, static_cast<const f32*>(data), count);
    }

private:
    // Holds either an odd shader handle or a vertex format code, exactly as last selected; 0 after
    // setUp.
    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    // Shared by both shader kinds and never turned back, so deleted handles are not soon reused.
    // Starting at 1 keeps 0 free to mean no shader.
    DWORD nextShader_ = 1;
    // Presence in the map is what makes a handle valid; the value is the program's tokens.
    std::map<DWORD, std::vector<DWORD>> vertexShaders_;
    std::map<DWORD, std::vector<DWORD>> pixelShaders_;
};

HRESULT Direct3D8::CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                                D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device) {
    return createDevice<Device8>(adapterIndex, type, focusWindow, flags, parameters, device);
}

}  // namespace

IDirect3D8* createDirect3D8(UINT sdkVersion) {
    HRESULT code = 0;
    // The entry point returns a pointer, so the failure code has nowhere to go and the caller sees
    // only null, as for a wrong SDK version.
    if (failCall(D3DCall::Direct3DCreate, &code)) return nullptr;
    if (sdkVersion != D3D_SDK_VERSION_8) return nullptr;
    return new Direct3D8();
}

}  // namespace kyr::softd3d
