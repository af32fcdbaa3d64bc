// The Direct3D 8 API as the shared driver (d3d9/d3d_driver.h) sees it: the
// version's types, its create call, the device calls whose shape differs
// from version 9's (the older device has no sampler states, selects its
// vertex format through its vertex shader handle and sets the render target
// with its depth buffer), and the driver's log texts that name the version.
#pragma once

#include "engine/platform/d3d8_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/video/d3d9/mipmap_filters.h"
#include "engine/video/driver_types.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

class CD3D8Driver;
class CD3D8Texture;

struct D3D8Api {
    using Direct3D = IDirect3D8;
    using Device = IDirect3DDevice8;
    using Texture = IDirect3DTexture8;
    using BaseTexture = IDirect3DBaseTexture8;
    using Surface = IDirect3DSurface8;
    using Light = D3DLIGHT8;
    using Caps = D3DCAPS8;
    using Present = D3DPRESENT_PARAMETERS8;
    using Viewport = D3DVIEWPORT8;
    using AdapterIdentifier = D3DADAPTER_IDENTIFIER8;
    using CreateFunction = Direct3DCreate8Function;
    using DriverClass = CD3D8Driver;
    using TextureClass = CD3D8Texture;

    static constexpr bool kOlder = true;
    static constexpr VideoDriverType kDriverType = VideoDriverType::Direct3D8;
    static constexpr const c8* kDriverName = "Direct3D 8.1";
    static constexpr const c8* kModuleName = platform::kD3D8ModuleName;
    static constexpr const c8* kCreateName = "Direct3DCreate8";
    static constexpr UINT kSdkVersion = D3D_SDK_VERSION_8;
    static constexpr DWORD kIdentifierFlags = D3DENUM_NO_WHQL_LEVEL;

    // The image operations draw unfiltered and wrap on every stage.
    static constexpr DWORD kImageFilter = D3DTEXF_POINT;
    static constexpr DWORD kImageMipFilter = D3DTEXF_NONE;
    static constexpr DWORD kImageWrapStages = 4;

    // Log texts.
    static constexpr const c8* kNoDisplayModeText = "Error: Could not get Adapter Display mode.";
    static constexpr const c8* kNoDeviceText = "Was not able to create Direct3D8 device.";
    static constexpr const c8* kNoDeviceFallbackText = "Was not able to create Direct3D8 device.";
    static constexpr const c8* kClearFailedText = "Direct3D8 clear failed.";
    static constexpr const c8* kBeginFailedText = "Direct3D8 begin scene failed.";
    static constexpr const c8* kEndFailedText = "DIRECT3D8 end scene failed.";
    static constexpr const c8* kResettingText = "Resetting D3D8 device.";
    static constexpr const c8* kClearZFailedText = "CD3D8Driver clearZBuffer() failed.";

    static constexpr const c8* kTextureFailedText = "Could not create DIRECT3D8 Texture.";
    static constexpr const c8* kTextureLockText = "Could not lock D3D8 Texture.";
    static constexpr const c8* kTextureUnlockText = "Could not unlock D3D8 Texture.";
    static constexpr const c8* kTextureLockFailedText = "Could not lock DIRECT3D8 Texture.";

    // ---- Textures ----
    // The engine colour format of a Direct3D format and its bytes per pixel
    // (0 bytes: a format the driver does not know).
    struct FormatFacts {
        s32 colorFormat;
        u32 bytes;
    };
    static FormatFacts factsOf(D3DFORMAT format) {
        switch (format) {
            case D3DFMT_A8R8G8B8:
            case D3DFMT_X8R8G8B8: return {4, 4};
            case D3DFMT_R8G8B8: return {3, 3};
            case D3DFMT_R5G6B5: return {2, 2};
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: return {0, 2};
            case D3DFMT_A4R4G4B4: return {1, 2};
            default: return {0, 0};
        }
    }
    // The levels the box filters fill; the top alone for a format they do
    // not filter (R5G6B5 among them).
    static u32 imageLevels(bool mipMaps, D3DFORMAT format, const Dimension2D& size) {
        const bool filtered = format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5;
        return mipMaps && filtered ? d3d::filledLevelCount(size.width, size.height, d3d::MipChain::Older) : 1;
    }
    static s32 textureEngineFormatOf(D3DFORMAT format) { return factsOf(format).colorFormat; }
    // Fills the lower level from the upper one; false for a format the
    // filters do not take.
    static bool filterMipLevel(D3DFORMAT format, const d3d::MipLevel& from, const d3d::MipLevel& to, s32) {
        if (format == D3DFMT_A8R8G8B8) {
            d3d::boxFilter32(from, to);
        } else if (format == D3DFMT_A1R5G5B5) {
            d3d::boxFilterA1R5G5B5Bits(from, to);
        } else {
            return false;
        }
        return true;
    }
    // Whether a level of the size has one below it.
    static bool hasLevelBelow(UINT width, UINT height) { return width >= 3 && height >= 3; }
    static HRESULT createReadBackSurface(Device* device, UINT width, UINT height, D3DFORMAT format,
                                         Surface** surface) {
        return device->CreateImageSurface(width, height, format, surface);
    }
    static HRESULT readRenderTarget(Device* device, Surface* renderTarget, Surface* readBack) {
        return device->CopyRects(renderTarget, nullptr, 0, readBack, nullptr);
    }

    // ---- Device calls ----
    // The vertex shader handle of a vertex format code selects that format.
    static HRESULT setVertexFormat(Device* device, DWORD format) { return device->SetVertexShader(format); }
    // The sampler entries are texture-stage states of the older device:
    // the one of a sampler state, false for a state it has none for.
    static bool stageStateOf(D3DSAMPLERSTATETYPE type, D3DTEXTURESTAGESTATETYPE* stageState) {
        switch (type) {
            case D3DSAMP_ADDRESSU: *stageState = D3DTSS_ADDRESSU; return true;
            case D3DSAMP_ADDRESSV: *stageState = D3DTSS_ADDRESSV; return true;
            case D3DSAMP_ADDRESSW: *stageState = D3DTSS_ADDRESSW; return true;
            case D3DSAMP_BORDERCOLOR: *stageState = D3DTSS_BORDERCOLOR; return true;
            case D3DSAMP_MAGFILTER: *stageState = D3DTSS_MAGFILTER; return true;
            case D3DSAMP_MINFILTER: *stageState = D3DTSS_MINFILTER; return true;
            case D3DSAMP_MIPFILTER: *stageState = D3DTSS_MIPFILTER; return true;
            case D3DSAMP_MIPMAPLODBIAS: *stageState = D3DTSS_MIPMAPLODBIAS; return true;
            case D3DSAMP_MAXMIPLEVEL: *stageState = D3DTSS_MAXMIPLEVEL; return true;
            case D3DSAMP_MAXANISOTROPY: *stageState = D3DTSS_MAXANISOTROPY; return true;
            default: return false;
        }
    }
    static void setSamplerState(Device* device, DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
        D3DTEXTURESTAGESTATETYPE stageState;
        if (stageStateOf(type, &stageState)) (void)device->SetTextureStageState(sampler, stageState, value);
    }
    static HRESULT getRenderTarget(Device* device, Surface** surface) { return device->GetRenderTarget(surface); }
    // The older device sets its depth buffer with the render target: the
    // current one is kept.
    static HRESULT setRenderTarget(Device* device, Surface* surface) {
        Surface* depthStencil = nullptr;
        (void)device->GetDepthStencilSurface(&depthStencil);
        const HRESULT hr = device->SetRenderTarget(surface, depthStencil);
        if (depthStencil) depthStencil->Release();
        return hr;
    }
    static HRESULT getBackBuffer(Device* device, Surface** surface) {
        return device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, surface);
    }
    static HRESULT createTexture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, Texture** texture) {
        return device->CreateTexture(width, height, levels, usage, format, pool, texture);
    }
    static HRESULT getDisplayMode(Device* device, D3DDISPLAYMODE* mode) { return device->GetDisplayMode(mode); }
    static HRESULT createScreenshotSurface(Device* device, UINT width, UINT height, Surface** surface) {
        return device->CreateImageSurface(width, height, D3DFMT_A8R8G8B8, surface);
    }
    static HRESULT getFrontBuffer(Device* device, Surface* surface) { return device->GetFrontBuffer(surface); }
    static void setVertexShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetVertexShaderConstant(static_cast<DWORD>(startRegister), data, static_cast<DWORD>(count));
    }
    static void setPixelShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetPixelShaderConstant(static_cast<DWORD>(startRegister), data, static_cast<DWORD>(count));
    }
};

}  // namespace kyr
