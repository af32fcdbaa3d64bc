// What the two faces of the software Direct3D device ("d3d9.dll" and
// "d3d8.dll") do alike, written once over a face type that names the
// version's interfaces: the interface object's adapter queries and device
// creation, and the device's frame, lost-device and reset protocol, swap
// chain, resources, fixed-function state, textures and drawing. Each
// version's source (d3d9_soft.cpp, d3d8_soft.cpp) derives from these and
// adds what is its own: present parameters, multisample queries, surface
// copies, render-target and depth calls, sampler states, vertex formats and
// shaders.
#pragma once

#include "engine/platform/d3d_soft_objects.h"

#include <array>

namespace kyr::softd3d {

// The version 9 face.
struct Face9 {
    using Direct3D = IDirect3D9;
    using Device = IDirect3DDevice9;
    using Surface = IDirect3DSurface9;
    using Texture = IDirect3DTexture9;
    using BaseTexture = IDirect3DBaseTexture9;
    using PresentParameters = D3DPRESENT_PARAMETERS;
};

// The version 8 face.
struct Face8 {
    using Direct3D = IDirect3D8;
    using Device = IDirect3DDevice8;
    using Surface = IDirect3DSurface8;
    using Texture = IDirect3DTexture8;
    using BaseTexture = IDirect3DBaseTexture8;
    using PresentParameters = D3DPRESENT_PARAMETERS8;
};

// The interface object: one adapter, the desktop's mode, the layer's
// format checks and capabilities.
template <class Face>
class Direct3DFace : public Counted<typename Face::Direct3D> {
public:
    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapterIndex, DWORD, D3DADAPTER_IDENTIFIER* identifier) override {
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

    HRESULT CheckDeviceFormat(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                              D3DRESOURCETYPE resource, D3DFORMAT format) override {
        return checkDeviceFormat(adapterIndex, type, usage, resource, format);
    }

    HRESULT CheckDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT,
                                   D3DFORMAT depth) override {
        return checkDepthStencilMatch(adapterIndex, type, depth);
    }

    HRESULT GetDeviceCaps(UINT adapterIndex, D3DDEVTYPE type, D3DCAPS* caps) override {
        if (adapterIndex != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
    }

protected:
    // Makes a device of the class on this object: refused for another
    // adapter or device type, or without exactly one way of vertex
    // processing; the device is set up for the parameters, which it may
    // change (a back buffer size taken from the window).
    template <class DeviceClass>
    HRESULT createDevice(UINT adapterIndex, D3DDEVTYPE type, WindowHandle focusWindow, DWORD flags,
                         typename Face::PresentParameters* parameters, typename Face::Device** device) {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateDevice, &code)) return code;
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapterIndex != 0 || type != D3DDEVTYPE_HAL || !parameters) return D3DERR_INVALIDCALL;
        const DWORD processing = flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
            return D3DERR_INVALIDCALL;
        }
        auto* made = new DeviceClass(this, focusWindow);
        const HRESULT result = made->setUp(parameters);
        if (FAILED(result)) {
            made->Release();
            return result;
        }
        *device = made;
        return D3D_OK;
    }
};

// The device: everything but what the version does its own way.
template <class Face>
class DeviceFace : public Counted<typename Face::Device> {
public:
    using PresentParameters = typename Face::PresentParameters;
    using SoftSurfaceType = SoftSurface<typename Face::Surface, typename Face::Device>;
    using SoftTextureType = SoftTexture<typename Face::Texture, typename Face::Surface, typename Face::Device>;

    DeviceFace(typename Face::Direct3D* parent, WindowHandle focus) : focus_(focus) {
        parent_.reset(parent);
        link_->device = this;
    }

    ~DeviceFace() override {
        link_->device = nullptr;
        for (auto& t : textures_) t.reset(nullptr);
    }

    // Makes the swap chain for the parameters (which it may change) and
    // puts the device's state back to a new device's.
    virtual HRESULT setUp(PresentParameters* parameters) = 0;

    // Frame and lost device.
    HRESULT TestCooperativeLevel() override {
        HRESULT code = 0;
        if (failCall(D3DCall::TestCooperativeLevel, &code)) return code;
        return core_.cooperativeLevel();
    }

    HRESULT Reset(PresentParameters* pp) override {
        HRESULT code = 0;
        if (failCall(D3DCall::Reset, &code)) return code;
        if (const HRESULT allowed = core_.resetAllowed(); FAILED(allowed)) return allowed;
        if (!pp || resetBlocked()) return D3DERR_INVALIDCALL;
        PresentParameters wanted = *pp;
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

    HRESULT GetDeviceCaps(D3DCAPS* caps) override {
        if (!caps) return D3DERR_INVALIDCALL;
        *caps = makeCaps();
        return D3D_OK;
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

    HRESULT GetDepthStencilSurface(typename Face::Surface** surface) override {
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
    HRESULT SetViewport(const D3DVIEWPORT* viewport) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetViewport, &code)) return code;
        return core_.setViewport(viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT* viewport) override {
        if (!viewport) return D3DERR_INVALIDCALL;
        *viewport = core_.state.viewport;
        return D3D_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL* material) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetMaterial, &code)) return code;
        if (!material) return D3DERR_INVALIDCALL;
        core_.state.material = *material;
        return D3D_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL* material) override {
        if (!material) return D3DERR_INVALIDCALL;
        *material = core_.state.material;
        return D3D_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT* light) override {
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

    HRESULT SetTexture(DWORD stage, typename Face::BaseTexture* texture) override {
        HRESULT code = 0;
        if (failCall(D3DCall::SetTexture, &code)) return code;
        if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        auto* soft =
            texture ? static_cast<SoftTextureType*>(static_cast<typename Face::Texture*>(texture)) : nullptr;
        textures_[stage].reset(soft);
        core_.state.textures[stage] = soft ? soft->data() : nullptr;
        return D3D_OK;
    }
    HRESULT GetTexture(DWORD stage, typename Face::BaseTexture** texture) override {
        if (!texture || stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
        *texture = textures_[stage].get();
        if (*texture) (*texture)->AddRef();
        return D3D_OK;
    }

    // Drawing from user memory.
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

protected:
    // Sets up the core for the resolved parameters (in the newer layout);
    // on success the caller keeps its parameters and calls adoptSwapChain.
    HRESULT setUpCore(D3DPRESENT_PARAMETERS* pp, WindowHandle* window) {
        HRESULT result = resolvePresentParameters(pp, focus_, window);
        if (FAILED(result)) return result;
        return core_.setUp(pp->BackBufferWidth, pp->BackBufferHeight, pp->BackBufferFormat,
                           pp->EnableAutoDepthStencil != 0, pp->AutoDepthStencilFormat);
    }

    // Wraps the core's new swap chain, which becomes the render target and
    // depth surface, with the stages emptied.
    void adoptSwapChain(const PresentParameters& parameters, WindowHandle window) {
        parameters_ = parameters;
        window_ = window;
        backBuffer_.adopt(new SoftSurfaceType(core_.backBuffer, link_, nullptr, true));
        if (core_.autoDepth) {
            autoDepth_.adopt(new SoftSurfaceType(core_.autoDepth, link_, nullptr, false));
        } else {
            autoDepth_.adopt(nullptr);
        }
        renderTarget_.reset(backBuffer_.get());
        depthStencil_.reset(autoDepth_.get());
        for (auto& t : textures_) t.reset(nullptr);
    }

    // The back buffer, with a reference for the caller.
    HRESULT backBufferInto(bool indexValid, typename Face::Surface** surface) {
        HRESULT code = 0;
        if (failCall(D3DCall::GetBackBuffer, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (!indexValid) return D3DERR_INVALIDCALL;
        backBuffer_.get()->AddRef();
        *surface = backBuffer_.get();
        return D3D_OK;
    }

    // The display mode: the desktop's, or the back buffer's in full screen.
    HRESULT displayModeInto(bool swapChainValid, D3DDISPLAYMODE* mode) {
        HRESULT code = 0;
        if (failCall(D3DCall::GetDisplayMode, &code)) return code;
        if (!swapChainValid || !mode) return D3DERR_INVALIDCALL;
        *mode = desktopMode();
        if (!parameters_.Windowed) {
            mode->Width = parameters_.BackBufferWidth;
            mode->Height = parameters_.BackBufferHeight;
            mode->Format = parameters_.BackBufferFormat;
        }
        return D3D_OK;
    }

    // Copies the front buffer into a surface the display mode's size.
    HRESULT frontBufferInto(bool swapChainValid, typename Face::Surface* dest) {
        HRESULT code = 0;
        if (failCall(D3DCall::GetFrontBuffer, &code)) return code;
        if (!swapChainValid || !dest) return D3DERR_INVALIDCALL;
        SurfaceData& data = *static_cast<SoftSurfaceType*>(dest)->data();
        D3DDISPLAYMODE mode;
        (void)displayModeInto(true, &mode);
        if (data.width != mode.Width || data.height != mode.Height || data.locked) return D3DERR_INVALIDCALL;
        return core_.copyFront(data);
    }

    HRESULT textureInto(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        typename Face::Texture** texture) {
        HRESULT code = 0;
        if (failCall(D3DCall::CreateTexture, &code)) return code;
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        TexturePtr data;
        const HRESULT result = makeTextureData(width, height, levels, usage, format, pool, &data);
        if (FAILED(result)) return result;
        *texture = new SoftTextureType(std::move(data), link_);
        return D3D_OK;
    }

    Held<typename Face::Direct3D> parent_;
    WindowHandle focus_ = kNoWindow;
    WindowHandle window_ = kNoWindow;
    PresentParameters parameters_;
    std::shared_ptr<DeviceLink<typename Face::Device>> link_ =
        std::make_shared<DeviceLink<typename Face::Device>>();
    DeviceCore core_;
    Held<SoftSurfaceType> backBuffer_;
    Held<SoftSurfaceType> autoDepth_;
    Held<SoftSurfaceType> renderTarget_;
    Held<SoftSurfaceType> depthStencil_;
    std::array<Held<SoftTextureType>, kD3DMaxTextureStages> textures_;
};

}  // namespace kyr::softd3d
