// "d3d9.dll" of the platform layer: the interface object that
// "Direct3DCreate9" gives, and its software device.
#include "engine/platform/d3d_soft_entry.h"

#include "engine/platform/d3d_soft_objects.h"

#include <algorithm>
#include <array>

namespace kyr::softd3d {

namespace {

class Device9;
using Surface9 = SoftSurface<IDirect3DSurface9, IDirect3DDevice9>;
using Texture9 = SoftTexture<IDirect3DTexture9, IDirect3DSurface9, IDirect3DDevice9>;
using Link9 = std::shared_ptr<DeviceLink<IDirect3DDevice9>>;

template <class Interface>
class Shader9 final : public Counted<Interface> {
public:
    explicit Shader9(std::vector<DWORD> code) : code_(std::move(code)) {}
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

class Direct3D9 final : public Counted<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapterIndex, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetAdapterIdentifier, &code)) return code;
        if (adapterIndex != 0 || !identifier) return D3DERR_INVALIDCALL;
        fillIdentifier(identifier);
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapterIndex, D3DDISPLAYMODE* mode) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetAdapterDisplayMode, &code)) return code;
        if (adapterIndex != 0 || !mode) return D3DERR_INVALIDCALL;
        *mode = desktopMode();
        return D3D_OK;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* quality) override {
        return checkMultiSample(adapterIndex, type, samples, quality);
    }

    HRESULT CheckDeviceFormat(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                              D3DRESOURCETYPE resource, D3DFORMAT format) override {
        return checkDeviceFormat(adapterIndex, type, usage, resource, format);
    }

    HRESULT CheckDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT depth) override {
        return checkDepthStencilMatch(adapterIndex, type, depth);
    }

    HRESULT GetDeviceCaps(UINT adapterIndex, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (adapterIndex != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;
};

class Device9 final : public Counted<IDirect3DDevice9> {
public:
    Device9(Direct3D9* parent, WindowHandle focus) : focus_(focus) {
        parent_.reset(parent);
        link_->device = this;
    }

    ~Device9() override {
        link_->device = nullptr;
        for (auto& t : textures_) t.reset(nullptr);
    }

    HRESULT setUp(D3DPRESENT_PARAMETERS* pp) {
        WindowHandle window = kNoWindow;
        HRESULT result = resolvePresentParameters(pp, focus_, &window);
        if (FAILED(result)) return result;
        result = core_.setUp(pp->BackBufferWidth, pp->BackBufferHeight, pp->BackBufferFormat,
                             pp->EnableAutoDepthStencil != 0, pp->AutoDepthStencilFormat);
        if (FAILED(result)) return result;
        parameters_ = *pp;
        window_ = window;
        backBuffer_.adopt(new Surface9(core_.backBuffer, link_, nullptr, true));
        if (core_.autoDepth) {
            autoDepth_.adopt(new Surface9(core_.autoDepth, link_, nullptr, false));
        } else {
            autoDepth_.adopt(nullptr);
        }
        renderTarget_.reset(backBuffer_.get());
        depthStencil_.reset(autoDepth_.get());
        for (auto& t : textures_) t.reset(nullptr);
        vertexShader_.reset(nullptr);
        pixelShader_.reset(nullptr);
        return D3D_OK;
    }

    // Frame and lost device.
    HRESULT TestCooperativeLevel() override {
        HRESULT code = 0;
        if (failCall(D3DCall::TestCooperativeLevel, &code)) return code;
        return core_.cooperativeLevel();
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
        HRESULT code = 0;
        if (failCall(D3DCall::Reset, &code)) return code;
        if (const HRESULT allowed = core_.resetAllowed(); FAILED(allowed)) return allowed;
        if (!pp || resetBlocked()) return D3DERR_INVALIDCALL;
        D3DPRESENT_PARAMETERS wanted = *pp;
        const HRESULT result = setUp(&wanted);
        if (FAILED(result)) return result;
        *pp = wanted;
        core_.markReset();
        return D3D_OK;
    }

    // A reset is refused while objects of the default pool live, or while
    // the swap chain's surfaces are held beyond the device's own references
    // (the back buffer as render target, the automatic depth surface as the
    // depth surface in use).
    [[nodiscard]] bool resetBlocked() const {
        if (link_->defaultPoolObjects > 0) return true;
        const UINT backBufferOwn = 1 + (renderTarget_.get() == backBuffer_.get() ? 1 : 0);
        if (backBuffer_.get() && backBuffer_.get()->references() > backBufferOwn) return true;
        const UINT depthOwn = 1 + (depthStencil_.get() == autoDepth_.get() ? 1 : 0);
        return autoDepth_.get() && autoDepth_.get()->references() > depthOwn;
    }

    HRESULT Present(const RECT* sourceRect, const RECT* destRect, WindowHandle windowOverride,
                    const void*) override {
        HRESULT code = 0;
        if (failCall(D3DCall::Present, &code)) return code;
        return core_.present(sourceRect, destRect, windowOverride != kNoWindow ? windowOverride : window_,
                             parameters_.SwapEffect == D3DSWAPEFFECT_DISCARD);
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetBackBuffer, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
        backBuffer_.get()->AddRef();
        *surface = backBuffer_.get();
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        if (!caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
    }

    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetDisplayMode, &code)) return code;
        if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
        *mode = desktopMode();
        if (!parameters_.Windowed) {
            mode->Width = parameters_.BackBufferWidth;
            mode->Height = parameters_.BackBufferHeight;
            mode->Format = parameters_.BackBufferFormat;
        }
        return D3D_OK;
    }

    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetFrontBuffer, &code)) return code;
        if (swapChain != 0 || !dest) return D3DERR_INVALIDCALL;
        SurfaceData& data = *static_cast<Surface9*>(dest)->data();
        D3DDISPLAYMODE mode;
        GetDisplayMode(0, &mode);
        if (data.width != mode.Width || data.height != mode.Height || data.locked) return D3DERR_INVALIDCALL;
        return core_.copyFront(data);
    }

    HRESULT BeginScene() override {
        HRESULT code = 0;
        if (failCall(D3DCall::BeginScene, &code)) return code;
        return core_.beginScene();
    }

    HRESULT EndScene() override {
        HRESULT code = 0;
        if (failCall(D3DCall::EndScene, &code)) return code;
        return core_.endScene();
    }

    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, f32 z, DWORD stencil) override {
        HRESULT code = 0;
        if (failCall(D3DCall::Clear, &code)) return code;
        return core_.clear(rectCount, rects, flags, color, z, stencil);
    }

    // Resources.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void**) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateTexture, &code)) return code;
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        TexturePtr data;
        const HRESULT result = makeTextureData(width, height, levels, usage, format, pool, &data);
        if (FAILED(result)) return result;
        *texture = new Texture9(std::move(data), link_);
        return D3D_OK;
    }

    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void**) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (pool == D3DPOOL_MANAGED || textureFormatRefused(format)) return D3DERR_INVALIDCALL;
        SurfacePtr data = makeSurface(width, height, format, pool, 0);
        if (!data || data->isDepth()) return D3DERR_INVALIDCALL;
        *surface = new Surface9(std::move(data), link_, nullptr, true, true);
        return D3D_OK;
    }

    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CopySurface, &code)) return code;
        if (!renderTarget || !dest) return D3DERR_INVALIDCALL;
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
        const RECT s =
            sourceRect ? *sourceRect : RECT{0, 0, static_cast<s32>(from.width), static_cast<s32>(from.height)};
        const RECT d = destRect ? *destRect : RECT{0, 0, static_cast<s32>(to.width), static_cast<s32>(to.height)};
        return stretchRect(from, s, to, d, filter == D3DTEXF_LINEAR) ? D3D_OK : D3DERR_INVALIDCALL;
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetRenderTarget, &code)) return code;
        if (index != 0 || !surface) return D3DERR_INVALIDCALL;
        auto* soft = static_cast<Surface9*>(surface);
        if (!(soft->data()->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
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
        renderTarget_.get()->AddRef();
        *surface = renderTarget_.get();
        return D3D_OK;
    }

    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        if (surface && !static_cast<Surface9*>(surface)->data()->isDepth()) return D3DERR_INVALIDCALL;
        depthStencil_.reset(static_cast<Surface9*>(surface));
        core_.state.depthStencil = surface ? static_cast<Surface9*>(surface)->data() : nullptr;
        return D3D_OK;
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetDepthStencilSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = depthStencil_.get();
        if (!*surface) return D3DERR_NOTFOUND;
        (*surface)->AddRef();
        return D3D_OK;
    }

    // Fixed-function state.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTransform, &code)) return code;
        return core_.setTransform(type, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override {
        return core_.getTransform(type, matrix);
    }
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetViewport, &code)) return code;
        return core_.setViewport(viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override {
        if (!viewport) return D3DERR_INVALIDCALL;
        *viewport = core_.state.viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* material) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetMaterial, &code)) return code;
        if (!material) return D3DERR_INVALIDCALL;
        core_.state.material = *material;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* material) override {
        if (!material) return D3DERR_INVALIDCALL;
        *material = core_.state.material;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetLight, &code)) return code;
        return core_.setLight(index, light);
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        HRESULT code = 0;
        if (failCall(D3DCall::LightEnable, &code)) return code;
        return core_.lightEnable(index, enable);
    }
    HRESULT SetClipPlane(DWORD index, const f32* plane) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetClipPlane, &code)) return code;
        return core_.setClipPlane(index, plane);
    }
    HRESULT GetClipPlane(DWORD index, f32* plane) override { return core_.getClipPlane(index, plane); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetRenderState, &code)) return code;
        return core_.setRenderState(type, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) override {
        return core_.getRenderState(type, value);
    }

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTexture, &code)) return code;
        if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        auto* soft = texture ? static_cast<Texture9*>(static_cast<IDirect3DTexture9*>(texture)) : nullptr;
        textures_[stage].reset(soft);
        core_.state.textures[stage] = soft ? soft->data() : nullptr;
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (!texture || stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        *texture = textures_[stage].get();
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTextureStageState, &code)) return code;
        // The sampler entries belong to SetSamplerState on this device.
        if (type >= D3DTSS_ADDRESSU && type <= D3DTSS_MAXANISOTROPY) return D3DERR_INVALIDCALL;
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

    // Drawing.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override {
        HRESULT code = 0;
        if (failCall(D3DCall::DrawPrimitive, &code)) return code;
        return core_.drawUP(type, count, vertices, stride);
    }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT count,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override {
        HRESULT code = 0;
        if (failCall(D3DCall::DrawPrimitive, &code)) return code;
        return core_.drawIndexedUP(type, minIndex, vertexCount, count, indices, indexFormat, vertices, stride);
    }

    // Shaders.
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateVertexShader, &code)) return code;
        if (!shader) return D3DERR_INVALIDCALL;
        *shader = nullptr;
        std::vector<DWORD> tokens;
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
    Held<Direct3D9> parent_;
    WindowHandle focus_ = kNoWindow;
    WindowHandle window_ = kNoWindow;
    D3DPRESENT_PARAMETERS parameters_;
    Link9 link_ = std::make_shared<DeviceLink<IDirect3DDevice9>>();
    DeviceCore core_;
    Held<Surface9> backBuffer_;
    Held<Surface9> autoDepth_;
    Held<Surface9> renderTarget_;
    Held<Surface9> depthStencil_;
    std::array<Held<Texture9>, kD3DMaxTextureStages> textures_;
    Held<IDirect3DVertexShader9> vertexShader_;
    Held<IDirect3DPixelShader9> pixelShader_;
};

HRESULT Direct3D9::CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                                D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    HRESULT code = 0;
    if (failCall(D3DCall::CreateDevice, &code)) return code;
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapterIndex != 0 || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
    const DWORD processing = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                      D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    auto* made = new Device9(this, focusWindow);
    const HRESULT result = made->setUp(parameters);
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}

}  // namespace

IDirect3D9* createDirect3D9(UINT sdkVersion) {
    HRESULT code = 0;
    if (failCall(D3DCall::Direct3DCreate, &code)) return nullptr;
    if (sdkVersion != D3D_SDK_VERSION_9) return nullptr;
    return new Direct3D9();
}

}  // namespace kyr::softd3d
