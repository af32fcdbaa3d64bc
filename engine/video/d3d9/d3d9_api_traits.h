// The Direct3D 9 API as the shared driver (d3d_driver.h) sees it: the
// version's types, its create call, the device calls whose shape differs
// from version 8's, and the driver's log texts that name the version.
#pragma once

#include "engine/platform/d3d9_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/video/driver_types.h"

namespace kyr {

class CD3D9Driver;
class CD3D9Texture;

struct D3D9Api {
    using Direct3D = IDirect3D9;
    using Device = IDirect3DDevice9;
    using Texture = IDirect3DTexture9;
    using BaseTexture = IDirect3DBaseTexture9;
    using Surface = IDirect3DSurface9;
    using Light = D3DLIGHT9;
    using Caps = D3DCAPS9;
    using Present = D3DPRESENT_PARAMETERS;
    using Viewport = D3DVIEWPORT9;
    using AdapterIdentifier = D3DADAPTER_IDENTIFIER9;
    using CreateFunction = Direct3DCreate9Function;
    using DriverClass = CD3D9Driver;
    using TextureClass = CD3D9Texture;

    static constexpr bool kOlder = false;
    static constexpr VideoDriverType kDriverType = VideoDriverType::Direct3D9;
    static constexpr const c8* kDriverName = "Direct3D 9.0";
    static constexpr const c8* kModuleName = platform::kD3D9ModuleName;
    static constexpr const c8* kCreateName = "Direct3DCreate9";
    static constexpr UINT kSdkVersion = D3D_SDK_VERSION_9;
    static constexpr DWORD kIdentifierFlags = 0;

    // The image operations filter linearly and wrap on their own stage.
    static constexpr DWORD kImageFilter = D3DTEXF_LINEAR;
    static constexpr DWORD kImageMipFilter = D3DTEXF_POINT;
    static constexpr DWORD kImageWrapStages = 1;

    // Log texts.
    static constexpr const c8* kNoDisplayModeText = "Could not get Adapter Display mode.";
    static constexpr const c8* kNoDeviceText = "Was not able to create DIRECT3D9 device.";
    static constexpr const c8* kNoDeviceFallbackText = "Was not able to create Direct3D9 device.";
    static constexpr const c8* kClearFailedText = "DIRECT3D9 clear failed.";
    static constexpr const c8* kBeginFailedText = "DIRECT3D9 begin scene failed.";
    static constexpr const c8* kEndFailedText = "DIRECT3D9 end scene failed.";
    static constexpr const c8* kResettingText = "Resetting D3D9 device.";
    static constexpr const c8* kClearZFailedText = "CD3D9Driver clearZBuffer() failed.";

    static HRESULT setVertexFormat(Device* device, DWORD format) { return device->SetFVF(format); }
    static void setSamplerState(Device* device, DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
        (void)device->SetSamplerState(sampler, type, value);
    }
    static HRESULT getRenderTarget(Device* device, Surface** surface) { return device->GetRenderTarget(0, surface); }
    static HRESULT setRenderTarget(Device* device, Surface* surface) { return device->SetRenderTarget(0, surface); }
    static HRESULT getBackBuffer(Device* device, Surface** surface) {
        return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface);
    }
    static HRESULT createTexture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, Texture** texture) {
        return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
    }
    static HRESULT getDisplayMode(Device* device, D3DDISPLAYMODE* mode) { return device->GetDisplayMode(0, mode); }
    // A lockable surface that the front buffer is copied into.
    static HRESULT createScreenshotSurface(Device* device, UINT width, UINT height, Surface** surface) {
        return device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, surface,
                                                   nullptr);
    }
    static HRESULT getFrontBuffer(Device* device, Surface* surface) { return device->GetFrontBufferData(0, surface); }
    static void setVertexShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetVertexShaderConstantF(static_cast<UINT>(startRegister), data, static_cast<UINT>(count));
    }
    static void setPixelShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetPixelShaderConstantF(static_cast<UINT>(startRegister), data, static_cast<UINT>(count));
    }
};

}  // namespace kyr
