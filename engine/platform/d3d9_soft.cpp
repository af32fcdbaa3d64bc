// "d3d9.dll" of the platform layer: the interface object that
// "Direct3DCreate9" gives, and its software device; what the two versions
// share is in d3d_soft_face.h. Its own: present parameters as they are,
// multisample quality, plain surfaces and surface copies, render target and
// depth surface set apart, sampler states, vertex formats, and shader
// objects.
#include "engine/platform/d3d_soft_entry.h"

#include "engine/platform/d3d_soft_face.h"

#include <algorithm>

namespace kyr::softd3d {

namespace {

using Surface9 = SoftSurface<IDirect3DSurface9, IDirect3DDevice9>;

// Vertex and pixel shader objects differ here in nothing but the interface they present, so one
// template stores the tokens and hands them back for both.
template <class Interface>
class Shader9 final : public Counted<Interface> {
public:
    explicit Shader9(std::vector<DWORD> code) : code_(std::move(code)) {}
    // Follows the two-call pattern: with null data the caller learns the byte count, and with a
    // buffer *size is its capacity on entry and the bytes written on return. Five tokens make 20
    // bytes, so a capacity of 16 is refused with *size still 16 and nothing copied.
    HRESULT GetFunction(void* data, UINT* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        const UINT bytes = static_cast<UINT>(code_.size() * sizeof(DWORD));
        if (data) {
            if (*size < bytes) return D3DERR_INVALIDCALL;
            std::copy(code_.begin(), code_.end(), static_cast<DWORD*>(data));
        }
        *size = bytes;
        return D3D_OK;
    }

private:
    std::vector<DWORD> code_;
};
using VertexShader9 = Shader9<IDirect3DVertexShader9>;
using PixelShader9 = Shader9<IDirect3DPixelShader9>;

class Direct3D9 final : public Direct3DFace<Face9> {
public:
    // The format and windowed arguments are unnamed because the answer does not depend on them;
    // the rest goes to the shared check.
    HRESULT CheckDeviceMultiSampleType(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override {
        return checkMultiSample(adapterIndex, type, samples, quality);
    }

    HRESULT CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;
};

// Calls that change state or make objects mostly run in one order: failCall may end the call with
// the code it filled in, then arguments are checked, then state changes. Keep the changes last, so
// that a refused call leaves the bindings as they were.
class Device9 final : public DeviceFace<Face9> {
public:
    using DeviceFace::DeviceFace;

    // setUpCore reports the window through its second argument, and a failure returns before the
    // swap chain is adopted or a shader binding is dropped. Success leaves no shader bound, so
    // shaders have to be bound after each set-up.
    HRESULT setUp(D3DPRESENT_PARAMETERS* pp) override {
        WindowHandle window = kNoWindow;
        const HRESULT result = setUpCore(pp, &window);
        if (FAILED(result)) return result;
        adoptSwapChain(*pp, window);
        vertexShader_.reset(nullptr);
        pixelShader_.reset(nullptr);
        return D3D_OK;
    }

    // Swap chain 0 with back buffer 0 is the one valid pair. The result of the test goes to the
    // shared helper as a flag, and the buffer type is not read.
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
        return backBufferInto(swapChain == 0 && index == 0, surface);
    }

    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
        return displayModeInto(swapChain == 0, mode);
    }

    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override {
        return frontBufferInto(swapChain == 0, dest);
    }

    // Resources.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void**) override {
        return textureInto(width, height, levels, usage, format, pool, texture);
    }

    // Makes a standalone surface with no usage bits. *surface is cleared before the pool and
    // format are looked at, so those refusals leave null in it, while one from failCall leaves it
    // untouched.
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void**) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (pool == D3DPOOL_MANAGED || textureFormatRefused(format)) return D3DERR_INVALIDCALL;
        SurfacePtr data = makeSurface(width, height, format, pool, 0);
        // Whether a surface is a depth surface is asked of the finished data, so this test must
        // follow makeSurface, with the null test first.
        if (!data || data->isDepth()) return D3DERR_INVALIDCALL;
        *surface = new Surface9(std::move(data), link_, nullptr, true, true);
        return D3D_OK;
    }

    // Copies a whole render target without scaling or conversion, which is why size and format
    // must match: a 640x480 D3DFMT_A8R8G8B8 target needs a 640x480 D3DFMT_A8R8G8B8 destination in
    // D3DPOOL_SYSTEMMEM that is not locked.
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CopySurface, &code)) return code;
        if (!renderTarget || !dest) return D3DERR_INVALIDCALL;
        // The casts do no run-time check, so both pointers have to be Surface9 objects; another
        // class behind IDirect3DSurface9 must not be passed in.
        SurfaceData& source = *static_cast<Surface9*>(renderTarget)->data();
        SurfaceData& target = *static_cast<Surface9*>(dest)->data();
        if (!(source.usage & D3DUSAGE_RENDERTARGET) || target.pool != D3DPOOL_SYSTEMMEM ||
            source.width != target.width || source.height != target.height || source.format != target.format ||
            target.locked) {
            return D3DERR_INVALIDCALL;
        }
        const RECT whole{0, 0, static_cast<s32>(source.width), static_cast<s32>(source.height)};
        return copyRect(source, whole, target, 0, 0) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CopySurface, &code)) return code;
        if (!source || !dest) return D3DERR_INVALIDCALL;
        SurfaceData& from = *static_cast<Surface9*>(source)->data();
        SurfaceData& to = *static_cast<Surface9*>(dest)->data();
        if (from.pool != D3DPOOL_DEFAULT || to.pool != D3DPOOL_DEFAULT || from.locked || to.locked) {
            return D3DERR_INVALIDCALL;
        }
        // A null rectangle means the whole surface: a 1024x768 source gives {0, 0, 1024, 768}.
        // Each side is resolved by itself, so the two sizes may differ.
        const RECT s =
            sourceRect ? *sourceRect : RECT{0, 0, static_cast<s32>(from.width), static_cast<s32>(from.height)};
        const RECT d = destRect ? *destRect : RECT{0, 0, static_cast<s32>(to.width), static_cast<s32>(to.height)};
        // Of the filter values D3DTEXF_LINEAR alone sets the flag; none, point and anisotropic
        // pass false.
        return stretchRect(from, s, to, d, filter == D3DTEXF_LINEAR) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetRenderTarget, &code)) return code;
        if (index != 0 || !surface) return D3DERR_INVALIDCALL;
        auto* soft = static_cast<Surface9*>(surface);
        if (!(soft->data()->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        // Two records must change together: renderTarget_ is the object GetRenderTarget hands
        // back, and core_ gets the surface data that goes with it.
        renderTarget_.reset(soft);
        core_.targetSurface(soft->data());
        return D3D_OK;
    }

    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetRenderTarget, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (index != 0) return D3DERR_NOTFOUND;
        // The reference added here belongs to the caller, who must release it. The call relies on
        // renderTarget_ being set, and SetRenderTarget keeps it so by refusing null.
        renderTarget_.get()->AddRef();
        *surface = renderTarget_.get();
        return D3D_OK;
    }

    // Unlike the render target, the depth surface may be null, which unbinds it. A surface that is
    // not a depth surface is refused before anything changes; after that depthStencil_ and
    // core_.state.depthStencil are set as a pair.
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        if (surface && !static_cast<Surface9*>(surface)->data()->isDepth()) return D3DERR_INVALIDCALL;
        depthStencil_.reset(static_cast<Surface9*>(surface));
        core_.state.depthStencil = surface ? static_cast<Surface9*>(surface)->data() : nullptr;
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTextureStageState, &code)) return code;
        // The sampler entries belong to SetSamplerState on this device.
        if (type >= D3DTSS_ADDRESSU && type <= D3DTSS_MAXANISOTROPY) return D3DERR_INVALIDCALL;
        // D3DTSS_ADDRESSW is 25, outside the 13 to 21 range tested above, so it needs its own
        // line. Widening that range to 25 would also refuse 22 to 24, which are still stage states
        // here.
        if (type == D3DTSS_ADDRESSW) return D3DERR_INVALIDCALL;
        return core_.setStageState(stage, type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return core_.getStageState(stage, type, value);
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetSamplerState, &code)) return code;
        return core_.setSamplerState(sampler, type, value);
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override {
        return core_.getSamplerState(sampler, type, value);
    }
    HRESULT SetScissorRect(const RECT* rect) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetScissorRect, &code)) return code;
        if (!rect) return D3DERR_INVALIDCALL;
        core_.state.scissor = *rect;
        return D3D_OK;
    }
    HRESULT GetScissorRect(RECT* rect) override {
        if (!rect) return D3DERR_INVALIDCALL;
        *rect = core_.state.scissor;
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetVertexFormat, &code)) return code;
        core_.state.fvf = fvf;
        return D3D_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override {
        if (!fvf) return D3DERR_INVALIDCALL;
        *fvf = core_.state.fvf;
        return D3D_OK;
    }

    // Shaders.
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateVertexShader, &code)) return code;
        if (!shader) return D3DERR_INVALIDCALL;
        *shader = nullptr;
        std::vector<DWORD> tokens;
        // The flag names the kind of code expected: false for a vertex shader, true in
        // CreatePixelShader. *shader is already null, so refused code leaves the caller with null.
        if (!readShaderCode(function, false, &tokens)) return D3DERR_INVALIDCALL;
        *shader = new VertexShader9(std::move(tokens));
        return D3D_OK;
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreatePixelShader, &code)) return code;
        if (!shader) return D3DERR_INVALIDCALL;
        *shader = nullptr;
        std::vector<DWORD> tokens;
        if (!readShaderCode(function, true, &tokens)) return D3DERR_INVALIDCALL;
        *shader = new PixelShader9(std::move(tokens));
        return D3D_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetVertexShader, &code)) return code;
        vertexShader_.reset(shader);
        return D3D_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override {
        if (!shader) return D3DERR_INVALIDCALL;
        *shader = vertexShader_.get();
        // The caller must release the reference added here. The test is needed because having no
        // shader bound is a normal state, answered with null and D3D_OK.
        if (*shader) (*shader)->AddRef();
        return D3D_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetPixelShader, &code)) return code;
        pixelShader_.reset(shader);
        return D3D_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override {
        if (!shader) return D3DERR_INVALIDCALL;
        *shader = pixelShader_.get();
        if (*shader) (*shader)->AddRef();
        return D3D_OK;
    }
    // The first argument to core_ picks the constant set, false for vertex and true for pixel, so
    // four device calls share two core_ methods. In Direct3D start and count are in registers of
    // four floats, not in single floats.
    HRESULT SetVertexShaderConstantF(UINT start, const f32* data, UINT count) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetShaderConstant, &code)) return code;
        return core_.setShaderConstants(false, start, data, count);
    }
    HRESULT GetVertexShaderConstantF(UINT start, f32* data, UINT count) override {
        return core_.getShaderConstants(false, start, data, count);
    }
    HRESULT SetPixelShaderConstantF(UINT start, const f32* data, UINT count) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetShaderConstant, &code)) return code;
        return core_.setShaderConstants(true, start, data, count);
    }
    HRESULT GetPixelShaderConstantF(UINT start, f32* data, UINT count) override {
        return core_.getShaderConstants(true, start, data, count);
    }

private:
    Held<IDirect3DVertexShader9> vertexShader_;
    Held<IDirect3DPixelShader9> pixelShader_;
};

HRESULT Direct3D9::CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    return createDevice<Device9>(adapterIndex, type, focusWindow, flags, parameters, device);
}

}  // namespace

// Returns null instead of a result code, both when failCall says so and when the version is not
// exactly D3D_SDK_VERSION_9. The new object is the caller's to release.
IDirect3D9* createDirect3D9(UINT sdkVersion) {
    HRESULT code = 0;
    if (failCall(D3DCall::Direct3DCreate, &code)) return nullptr;
    if (sdkVersion != D3D_SDK_VERSION_9) return nullptr;
    return new Direct3D9();
}

}  // namespace kyr::softd3d
