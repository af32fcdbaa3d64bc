// "d3d8.dll" of the platform layer: the interface object that
// "Direct3DCreate8" gives, and its software device, which keeps its
// sampler settings among the texture-stage states and selects vertex
// formats and shaders by handle.
#include "engine/platform/d3d_soft_entry.h"
#include "engine/platform/d3d_soft_objects.h"

#include <algorithm>
#include <array>
#include <map>

namespace kyr::softd3d {

namespace {

class Device8;
using Surface8 = SoftSurface<IDirect3DSurface8, IDirect3DDevice8>;
using Texture8 = SoftTexture<IDirect3DTexture8, IDirect3DSurface8, IDirect3DDevice8>;
using Link8 = std::shared_ptr<DeviceLink<IDirect3DDevice8>>;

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

void fromNewer(const D3DPRESENT_PARAMETERS& n, D3DPRESENT_PARAMETERS8* p) {
    p->BackBufferWidth = n.BackBufferWidth;
    p->BackBufferHeight = n.BackBufferHeight;
    p->BackBufferFormat = n.BackBufferFormat;
    p->BackBufferCount = n.BackBufferCount;
}

// The older device's sampler entries among its texture-stage states.
bool samplerOf(D3DTEXTURESTAGESTATETYPE type, D3DSAMPLERSTATETYPE* sampler) {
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

class Direct3D8 final : public Counted<IDirect3D8> {
public:
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapterIndex, DWORD, D3DADAPTER_IDENTIFIER8* identifier) override {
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
                                       D3DMULTISAMPLE_TYPE samples) override {
        return checkMultiSample(adapterIndex, type, samples, nullptr);
    }

    HRESULT CheckDeviceFormat(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                              D3DRESOURCETYPE resource, D3DFORMAT format) override {
        return checkDeviceFormat(adapterIndex, type, usage, resource, format);
    }

    HRESULT CheckDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT depth) override {
        return checkDepthStencilMatch(adapterIndex, type, depth);
    }

    HRESULT GetDeviceCaps(UINT adapterIndex, D3DDEVTYPE type, D3DCAPS8* caps) override {
        if (adapterIndex != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device) override;
};

class Device8 final : public Counted<IDirect3DDevice8> {
public:
    Device8(Direct3D8* parent, WindowHandle focus) : focus_(focus) {
        parent_.reset(parent);
        link_->device = this;
    }

    ~Device8() override {
        link_->device = nullptr;
        for (auto& t : textures_) t.reset(nullptr);
    }

    HRESULT setUp(D3DPRESENT_PARAMETERS8* pp8) {
        D3DPRESENT_PARAMETERS pp = toNewer(*pp8);
        WindowHandle window = kNoWindow;
        HRESULT result = resolvePresentParameters(&pp, focus_, &window);
        if (FAILED(result)) return result;
        result = core_.setUp(pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                             pp.EnableAutoDepthStencil != 0, pp.AutoDepthStencilFormat);
        if (FAILED(result)) return result;
        fromNewer(pp, pp8);
        parameters_ = *pp8;
        window_ = window;
        backBuffer_.adopt(new Surface8(core_.backBuffer, link_, nullptr, true));
        if (core_.autoDepth) {
            autoDepth_.adopt(new Surface8(core_.autoDepth, link_, nullptr, false));
        } else {
            autoDepth_.adopt(nullptr);
        }
        renderTarget_.reset(backBuffer_.get());
        depthStencil_.reset(autoDepth_.get());
        for (auto& t : textures_) t.reset(nullptr);
        vertexShader_ = 0;
        pixelShader_ = 0;
        return D3D_OK;
    }

    HRESULT TestCooperativeLevel() override {
        HRESULT code = 0;
        if (failCall(D3DCall::TestCooperativeLevel, &code)) return code;
        return core_.cooperativeLevel();
    }

    HRESULT Reset(D3DPRESENT_PARAMETERS8* pp) override {
        HRESULT code = 0;
        if (failCall(D3DCall::Reset, &code)) return code;
        if (const HRESULT allowed = core_.resetAllowed(); FAILED(allowed)) return allowed;
        if (!pp || resetBlocked()) return D3DERR_INVALIDCALL;
        D3DPRESENT_PARAMETERS8 wanted = *pp;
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

    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetRasterStatus, &code)) return code;
        if (!status) return D3DERR_INVALIDCALL;
        status->InVBlank = nextRasterInVerticalBlank() ? 1 : 0;
        status->ScanLine = status->InVBlank ? 0 : core_.backBuffer->height / 2;
        return D3D_OK;
    }

    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetBackBuffer, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (index != 0) return D3DERR_INVALIDCALL;
        backBuffer_.get()->AddRef();
        *surface = backBuffer_.get();
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
        if (!caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
    }

    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetDisplayMode, &code)) return code;
        if (!mode) return D3DERR_INVALIDCALL;
        *mode = desktopMode();
        if (!parameters_.Windowed) {
            mode->Width = parameters_.BackBufferWidth;
            mode->Height = parameters_.BackBufferHeight;
            mode->Format = parameters_.BackBufferFormat;
        }
        return D3D_OK;
    }

    HRESULT GetFrontBuffer(IDirect3DSurface8* dest) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetFrontBuffer, &code)) return code;
        if (!dest) return D3DERR_INVALIDCALL;
        SurfaceData& data = *static_cast<Surface8*>(dest)->data();
        D3DDISPLAYMODE mode;
        GetDisplayMode(&mode);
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

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateTexture, &code)) return code;
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        TexturePtr data;
        const HRESULT result = makeTextureData(width, height, levels, usage, format, pool, &data);
        if (FAILED(result)) return result;
        *texture = new Texture8(std::move(data), link_);
        return D3D_OK;
    }

    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (textureFormatRefused(format)) return D3DERR_INVALIDCALL;
        SurfacePtr data = makeSurface(width, height, format, D3DPOOL_SYSTEMMEM, 0);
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
        if (from.format != to.format || from.locked || to.locked || &from == &to) return D3DERR_INVALIDCALL;
        const RECT whole{0, 0, static_cast<s32>(from.width), static_cast<s32>(from.height)};
        const UINT count = sourceRects ? rectCount : 1;
        for (UINT i = 0; i < count; ++i) {
            const RECT r = sourceRects ? sourceRects[i] : whole;
            const s32 x = destPoints ? destPoints[i].x : r.left;
            const s32 y = destPoints ? destPoints[i].y : r.top;
            if (!copyRect(from, r, to, x, y)) return D3DERR_INVALIDCALL;
        }
        return D3D_OK;
    }

    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depth) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetRenderTarget, &code)) return code;
        auto* target = static_cast<Surface8*>(renderTarget);
        auto* depthSurface = static_cast<Surface8*>(depth);
        if (target && !(target->data()->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        if (depthSurface && !depthSurface->data()->isDepth()) return D3DERR_INVALIDCALL;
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
        renderTarget_.get()->AddRef();
        *surface = renderTarget_.get();
        return D3D_OK;
    }

    HRESULT GetDepthStencilSurface(IDirect3DSurface8** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetDepthStencilSurface, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = depthStencil_.get();
        if (!*surface) return D3DERR_NOTFOUND;
        (*surface)->AddRef();
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTransform, &code)) return code;
        return core_.setTransform(type, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) override {
        return core_.getTransform(type, matrix);
    }
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetViewport, &code)) return code;
        return core_.setViewport(viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override {
        if (!viewport) return D3DERR_INVALIDCALL;
        *viewport = core_.state.viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* material) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetMaterial, &code)) return code;
        if (!material) return D3DERR_INVALIDCALL;
        core_.state.material = *material;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL8* material) override {
        if (!material) return D3DERR_INVALIDCALL;
        *material = core_.state.material;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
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

    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTexture, &code)) return code;
        if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        auto* soft = texture ? static_cast<Texture8*>(static_cast<IDirect3DTexture8*>(texture)) : nullptr;
        textures_[stage].reset(soft);
        core_.state.textures[stage] = soft ? soft->data() : nullptr;
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override {
        if (!texture || stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        *texture = textures_[stage].get();
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTextureStageState, &code)) return code;
        D3DSAMPLERSTATETYPE sampler;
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
        while (declaration[tokens] != D3DVSD_END()) {
            if (++tokens >= kD3DMaxDeclarationTokens) return D3DERR_INVALIDCALL;
        }
        std::vector<DWORD> program;
        if (function && !readShaderCode(function, false, &program)) return D3DERR_INVALIDCALL;
        const DWORD made = (nextShader_++ << 1) | 1u;
        vertexShaders_[made] = std::move(program);
        *handle = made;
        return D3D_OK;
    }
    HRESULT DeleteVertexShader(DWORD handle) override {
        if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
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
        const DWORD made = nextShader_++;
        pixelShaders_[made] = std::move(program);
        *handle = made;
        return D3D_OK;
    }
    HRESULT SetPixelShader(DWORD handle) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetPixelShader, &code)) return code;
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
        return core_.setShaderConstants(false, first, static_cast<const f32*>(data), count);
    }
    HRESULT SetPixelShaderConstant(DWORD first, const void* data, DWORD count) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetShaderConstant, &code)) return code;
        return core_.setShaderConstants(true, first, static_cast<const f32*>(data), count);
    }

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

private:
    Held<Direct3D8> parent_;
    WindowHandle focus_ = kNoWindow;
    WindowHandle window_ = kNoWindow;
    D3DPRESENT_PARAMETERS8 parameters_;
    Link8 link_ = std::make_shared<DeviceLink<IDirect3DDevice8>>();
    DeviceCore core_;
    Held<Surface8> backBuffer_;
    Held<Surface8> autoDepth_;
    Held<Surface8> renderTarget_;
    Held<Surface8> depthStencil_;
    std::array<Held<Texture8>, kD3DMaxTextureStages> textures_;
    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    DWORD nextShader_ = 1;
    std::map<DWORD, std::vector<DWORD>> vertexShaders_;
    std::map<DWORD, std::vector<DWORD>> pixelShaders_;
};

HRESULT Direct3D8::CreateDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                                D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device) {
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
    auto* made = new Device8(this, focusWindow);
    const HRESULT result = made->setUp(parameters);
    if (FAILED(result)) {
        made->Release();
        return result;
    }
    *device = made;
    return D3D_OK;
}

}  // namespace

IDirect3D8* createDirect3D8(UINT sdkVersion) {
    HRESULT code = 0;
    if (failCall(D3DCall::Direct3DCreate, &code)) return nullptr;
    if (sdkVersion != D3D_SDK_VERSION_8) return nullptr;
    return new Direct3D8();
}

}  // namespace kyr::softd3d
