// The surfaces, textures and device core both generations of the software
// Direct3D devices are made of. The interface types are parameters, so one
// implementation serves "d3d9.dll" and "d3d8.dll" alike.
#pragma once

#include "engine/platform/d3d_soft_internal.h"

#include <memory>
#include <vector>

namespace kyr::softd3d {

// The pixels behind a surface may be locked once at a time; a render
// target texture of the default pool cannot be locked at all (its pixels
// are read back through a system-memory surface), nor can depth surfaces.
template <class SurfaceInterface, class DeviceInterface>
class SoftSurface final : public SurfaceInterface {
public:
    using Link = std::shared_ptr<DeviceLink<DeviceInterface>>;

    // counted: a surface of the default pool made at the caller's asking
    // (not a swap chain's own, nor a texture's level).
    SoftSurface(SurfacePtr data, Link link, IUnknown* container, bool lockable, bool counted = false)
        : data_(std::move(data)), link_(std::move(link)), container_(container), lockable_(lockable),
          counted_(counted && data_->pool == D3DPOOL_DEFAULT) {
        if (counted_) ++link_->defaultPoolObjects;
    }
    ~SoftSurface() override {
        if (counted_) --link_->defaultPoolObjects;
    }

    UINT AddRef() override { return container_ ? container_->AddRef() : ++refs_; }
    UINT Release() override {
        if (container_) return container_->Release();
        const UINT left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetDevice(DeviceInterface** device) override {
        if (!device || !link_->device) return D3DERR_INVALIDCALL;
        link_->device->AddRef();
        *device = link_->device;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() { return D3DRTYPE_SURFACE; }

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        describe(*data_, desc);
        return D3D_OK;
    }

    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        (void)flags;
        HRESULT code = 0;
        if (failCall(D3DCall::LockRect, &code)) return code;
        if (!locked || !lockable_ || data_->isDepth() || data_->locked) return D3DERR_INVALIDCALL;
        RECT r{0, 0, static_cast<s32>(data_->width), static_cast<s32>(data_->height)};
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
                rect->right > r.right || rect->bottom > r.bottom) {
                return D3DERR_INVALIDCALL;
            }
            r = *rect;
        }
        settleClears(*data_);
        data_->locked = true;
        locked->Pitch = static_cast<s32>(data_->pitch);
        locked->pBits = data_->pixelAt(static_cast<u32>(r.left), static_cast<u32>(r.top));
        return D3D_OK;
    }

    HRESULT UnlockRect() override {
        HRESULT code = 0;
        if (failCall(D3DCall::UnlockRect, &code)) return code;
        if (!data_->locked) return D3DERR_INVALIDCALL;
        data_->locked = false;
        return D3D_OK;
    }

    [[nodiscard]] const SurfacePtr& data() const { return data_; }
    // References held to a surface of its own (a texture's level shares its
    // texture's).
    [[nodiscard]] UINT references() const { return container_ ? 0 : refs_; }

    static void describe(const SurfaceData& s, D3DSURFACE_DESC* desc) {
        *desc = D3DSURFACE_DESC{};
        desc->Format = s.format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = s.usage;
        desc->Pool = s.pool;
        desc->Width = s.width;
        desc->Height = s.height;
        desc->Size = static_cast<UINT>(s.isDepth() ? s.depth.size() * 4 : s.bytes.size());
    }

private:
    SurfacePtr data_;
    Link link_;
    IUnknown* container_ = nullptr;  // a texture whose count this surface shares
    bool lockable_ = true;
    bool counted_ = false;
    UINT refs_ = 1;
};

template <class TextureInterface, class SurfaceInterface, class DeviceInterface>
class SoftTexture final : public Counted<TextureInterface> {
public:
    using Surface = SoftSurface<SurfaceInterface, DeviceInterface>;
    using Link = std::shared_ptr<DeviceLink<DeviceInterface>>;

    SoftTexture(TexturePtr data, Link link) : data_(std::move(data)), link_(std::move(link)) {
        const bool lockable = !(data_->levels[0]->usage & D3DUSAGE_RENDERTARGET) ||
                              data_->levels[0]->pool != D3DPOOL_DEFAULT;
        for (const SurfacePtr& level : data_->levels) {
            surfaces_.push_back(std::make_unique<Surface>(level, link_, this, lockable));
        }
        if (data_->levels[0]->pool == D3DPOOL_DEFAULT) ++link_->defaultPoolObjects;
    }
    ~SoftTexture() override {
        if (data_->levels[0]->pool == D3DPOOL_DEFAULT) --link_->defaultPoolObjects;
    }

    HRESULT GetDevice(DeviceInterface** device) override {
        if (!device || !link_->device) return D3DERR_INVALIDCALL;
        link_->device->AddRef();
        *device = link_->device;
        return D3D_OK;
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return static_cast<DWORD>(surfaces_.size()); }

    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        if (level >= surfaces_.size() || !desc) return D3DERR_INVALIDCALL;
        Surface::describe(*data_->levels[level], desc);
        desc->Type = D3DRTYPE_SURFACE;
        return D3D_OK;
    }

    HRESULT GetSurfaceLevel(UINT level, SurfaceInterface** surface) override {
        HRESULT code = 0;
        if (failCall(D3DCall::GetSurfaceLevel, &code)) return code;
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (level >= surfaces_.size()) return D3DERR_INVALIDCALL;
        surfaces_[level]->AddRef();
        *surface = surfaces_[level].get();
        return D3D_OK;
    }

    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (level >= surfaces_.size()) return D3DERR_INVALIDCALL;
        return surfaces_[level]->LockRect(locked, rect, flags);
    }

    HRESULT UnlockRect(UINT level) override {
        if (level >= surfaces_.size()) return D3DERR_INVALIDCALL;
        return surfaces_[level]->UnlockRect();
    }

    [[nodiscard]] const TexturePtr& data() const { return data_; }

private:
    TexturePtr data_;
    Link link_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
};

// Holds one reference to a counted object and gives it up on replacement.
template <class T>
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(nullptr); }
    void reset(T* object) {
        if (object) object->AddRef();
        if (object_) object_->Release();
        object_ = object;
    }
    // Takes over a reference the caller already holds.
    void adopt(T* object) {
        if (object_) object_->Release();
        object_ = object;
    }
    [[nodiscard]] T* get() const { return object_; }

private:
    T* object_ = nullptr;
};

// Checks present parameters and fills in what the device takes itself:
// the window's client size and the desktop format when windowed; the
// window presents go to.
[[nodiscard]] HRESULT resolvePresentParameters(D3DPRESENT_PARAMETERS* pp, WindowHandle focusWindow,
                                              WindowHandle* window);

// Checks and makes the pixels of a texture; the result code on failure.
[[nodiscard]] HRESULT makeTextureData(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, TexturePtr* texture);

// What both generations of device do alike: the swap chain's buffers, the
// fixed-function state, the scene, drawing, presenting and the lost-device
// cycle.
class DeviceCore {
public:
    // Makes the back buffer (and the automatic depth-stencil surface) and
    // puts every state to its default.
    [[nodiscard]] HRESULT setUp(u32 width, u32 height, D3DFORMAT format, bool autoDepth, D3DFORMAT depthFormat);

    [[nodiscard]] HRESULT cooperativeLevel() const;
    // Drawing does nothing while the device is lost or waits for a reset.
    [[nodiscard]] bool suppressed() const { return devicesLost() || resetEpoch_ < lossEpoch(); }
    [[nodiscard]] HRESULT resetAllowed() const { return devicesLost() ? D3DERR_DEVICELOST : D3D_OK; }
    void markReset() { resetEpoch_ = lossEpoch(); }

    [[nodiscard]] HRESULT beginScene();
    [[nodiscard]] HRESULT endScene();
    [[nodiscard]] HRESULT clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, f32 z,
                                DWORD stencil);
    [[nodiscard]] HRESULT drawUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride);
    [[nodiscard]] HRESULT drawIndexedUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount,
                                        UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                        const void* vertices, UINT stride);
    // Shows the back buffer (sourceRect of it) in window, or keeps it as the
    // windowless picture; discard for a discarding swap effect.
    [[nodiscard]] HRESULT present(const RECT* sourceRect, const RECT* destRect, WindowHandle window, bool discard);
    [[nodiscard]] HRESULT copyFront(SurfaceData& dest) const;

    [[nodiscard]] HRESULT setTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix);
    [[nodiscard]] HRESULT getTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) const;
    [[nodiscard]] HRESULT setViewport(const D3DVIEWPORT* viewport);
    [[nodiscard]] HRESULT setLight(DWORD index, const D3DLIGHT* light);
    [[nodiscard]] HRESULT lightEnable(DWORD index, BOOL enable);
    [[nodiscard]] HRESULT setClipPlane(DWORD index, const f32* plane);
    [[nodiscard]] HRESULT getClipPlane(DWORD index, f32* plane) const;
    [[nodiscard]] HRESULT setRenderState(D3DRENDERSTATETYPE type, DWORD value);
    [[nodiscard]] HRESULT getRenderState(D3DRENDERSTATETYPE type, DWORD* value) const;
    [[nodiscard]] HRESULT setStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    [[nodiscard]] HRESULT getStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const;
    [[nodiscard]] HRESULT setSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value);
    [[nodiscard]] HRESULT getSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD* value) const;
    // Points the render target (and its viewport and scissor rectangle) at
    // a surface.
    void targetSurface(const SurfacePtr& surface);
    [[nodiscard]] HRESULT setShaderConstants(bool pixel, UINT start, const f32* data, UINT count);
    [[nodiscard]] HRESULT getShaderConstants(bool pixel, UINT start, f32* data, UINT count) const;

    PipelineState state;
    SurfacePtr backBuffer;
    SurfacePtr autoDepth;
    bool fixedFunction = true;  // false while a shader handle of the older device is set

private:
    bool inScene_ = false;
    u64 resetEpoch_ = lossEpoch();
    FrontBuffer front_;
    std::vector<f32> vertexConstants_ = std::vector<f32>(kVertexShaderConstants * 4, 0.0f);
    std::vector<f32> pixelConstants_ = std::vector<f32>(kPixelShaderConstants * 4, 0.0f);
};

}  // namespace kyr::softd3d
