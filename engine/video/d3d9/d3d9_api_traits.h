// The Direct3D 9 API as the shared driver (d3d_driver.h) sees it: the
// version's types, its create call, the device calls whose shape differs
// from version 8's, and the driver's log texts that name the version.
#pragma once

#include "engine/platform/d3d9_api.h"
#include "engine/platform/d3d_modules.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/mipmap_filters.h"
#include "engine/video/driver_types.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

// Adapts Direct3D 9 to a driver and a texture written as templates over the API version. The
// templates take the struct as their parameter, so its types, constants and static functions are
// resolved at compile time, and it holds no state. An image passes from imageLevels, which decides
// how many levels are made, to filterMipLevel, which fills them; both have to agree on the formats
// they take. A target is read back by createReadBackSurface followed by readRenderTarget. Device
// calls hand their HRESULT to the caller, except the setters for sampler states and shader
// constants, which drop it.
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

    static constexpr const c8* kTextureFailedText = "Could not create DIRECT3D9 Texture.";
    static constexpr const c8* kTextureLockText = "Could not lock D3D9 Texture.";
    static constexpr const c8* kTextureUnlockText = "Could not unlock D3D9 Texture.";
    static constexpr const c8* kTextureLockFailedText = "Could not lock DIRECT3D9 Texture.";

    // ---- Textures ----
    // The levels a texture of a format gets: those the box filters fill, or
    // the top alone for a format they do not filter.
    static u32 imageLevels(bool mipMaps, D3DFORMAT format, const Dimension2D& size) {
        // The three formats are those filterMipLevel accepts. Another one, such as R8G8B8, gets a
        // single level even when mipMaps is set, since the filters would leave its lower levels
        // unfilled.
        const bool filtered = format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5;
        return mipMaps && filtered ? d3d::filledLevelCount(size.width, size.height, d3d::MipChain::Newer) : 1;
    }
    static s32 textureEngineFormatOf(D3DFORMAT format) { return d3d9::engineFormatOf(format); }
    // Fills the lower level from the upper one; false for a format the
    // filters do not take.
    static bool filterMipLevel(D3DFORMAT format, const d3d::MipLevel& from, const d3d::MipLevel& to,
                               s32 colorFormat) {
        if (format == D3DFMT_A8R8G8B8) {
            d3d::boxFilter32(from, to);
        } else if (format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5) {
            // Colour format 0 is what engineFormatOf gives for A1R5G5B5, so the flag is true for
            // that layout and false for R5G6B5, which maps to 2. Both are 16 bits wide but place
            // their channels differently.
            d3d::boxFilter16(from, to, colorFormat == 0);
        } else {
            return false;
        }
        return true;
    }
    // Whether a level of the size has one below it.
    static bool hasLevelBelow(UINT width, UINT height) { return width > 3 || height > 3; }
    // System memory is required here: GetRenderTargetData copies from video memory into a
    // D3DPOOL_SYSTEMMEM surface, which the processor can then lock.
    static HRESULT createReadBackSurface(Device* device, UINT width, UINT height, D3DFORMAT format,
                                         Surface** surface) {
        return device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, surface, nullptr);
    }
    // The copy needs two surfaces of the same size and format and a render target that is not
    // multisampled, so createReadBackSurface must be given the target's own measures.
    static HRESULT readRenderTarget(Device* device, Surface* renderTarget, Surface* readBack) {
        return device->GetRenderTargetData(renderTarget, readBack);
    }

    // ---- Device calls ----
    static HRESULT setVertexFormat(Device* device, DWORD format) { return device->SetFVF(format); }
    static void setSamplerState(Device* device, DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
        (void)device->SetSamplerState(sampler, type, value);
    }
    // The surface comes back with a reference added, which the caller releases; a default-pool
    // surface still held makes a device reset fail.
    static HRESULT getRenderTarget(Device* device, Surface** surface) { return device->GetRenderTarget(0, surface); }
    static HRESULT setRenderTarget(Device* device, Surface* surface) { return device->SetRenderTarget(0, surface); }
    static HRESULT getBackBuffer(Device* device, Surface** surface) {
        return device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface);
    }
    // The trailing null is the shared handle that version 9 adds to the call.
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
    // The image arrives converted to A8R8G8B8 whatever the display mode is, which is why
    // createScreenshotSurface fixes that format. For a windowed device it covers the whole
    // desktop, so the surface must be as large as the screen.
    static HRESULT getFrontBuffer(Device* device, Surface* surface) { return device->GetFrontBufferData(0, surface); }
    // count is in registers of four floats, not in floats: a 4x4 matrix takes a count of 4, and
    // data must then hold 16 values.
    static void setVertexShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetVertexShaderConstantF(static_cast<UINT>(startRegister), data, static_cast<UINT>(count));
    }
    static void setPixelShaderConstants(Device* device, s32 startRegister, const f32* data, s32 count) {
        (void)device->SetPixelShaderConstantF(static_cast<UINT>(startRegister), data, static_cast<UINT>(count));
    }
};

}  // namespace kyr
