// The control interface of the layer's software Direct3D devices, for
// tests: the adapter they report (vendor, multisampling, depth and stencil
// formats, refused texture formats), their capabilities, failures of chosen
// calls, calls counted, the lost-device cycle, and the pictures presented
// without a window.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"

#include <functional>
#include <string>
#include <vector>

namespace kyr::platform::d3d {

struct SoftAdapter {
    u32 vendorId = 0;
    u32 deviceId = 0;
    std::string description = "Software rasterizer";
    std::string driver = "softd3d";
    // Version 1.0.0.0: high half (1 << 16 | 0), low half (0 << 16 | 0).
    s32 driverVersionHigh = 0x00010000;
    u32 driverVersionLow = 0;
    // Highest multisample count that CheckDeviceMultiSampleType accepts
    // (0 or 1: none); quality levels reported for each accepted count.
    u32 maxMultiSamples = 0;
    u32 multiSampleQualityLevels = 1;
    // Depth formats CheckDeviceFormat accepts; the stencil ones among them
    // (D24S8, D24X4S4, D15S1) need stencil on too.
    std::vector<D3DFORMAT> depthFormats = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D24S8};
    bool stencil = true;
    // CheckDepthStencilMatch answers success.
    bool depthStencilMatch = true;
    // Texture formats CreateTexture and CheckDeviceFormat refuse.
    std::vector<D3DFORMAT> refusedTextureFormats;
    // Answer of CheckDeviceFormat for the alpha-to-coverage code.
    HRESULT alphaToCoverageCheck = D3DERR_NOTAVAILABLE;
    // Every n-th GetRasterStatus is in the vertical blank (0: always).
    u32 verticalBlankEvery = 4;
};

// Back to the default adapter and capabilities, no failures, counters at
// 0, devices not lost, no presented picture, the span paths on with the
// default threads. Devices made before stay valid.
void resetSoftDirect3D();
void setAdapter(const SoftAdapter& adapter);
[[nodiscard]] const SoftAdapter& getAdapter();

// Called on the capabilities every time they are read (GetDeviceCaps of
// the interface or the device); null for the defaults.
void setCapsHook(std::function<void(D3DCAPS&)> hook);

// The calls whose failure can be arranged and which are counted.
enum class D3DCall : u32 {
    Direct3DCreate,
    GetAdapterIdentifier,
    GetAdapterDisplayMode,
    CreateDevice,
    TestCooperativeLevel,
    Reset,
    Present,
    GetRasterStatus,
    GetBackBuffer,
    GetDisplayMode,
    GetFrontBuffer,
    BeginScene,
    EndScene,
    Clear,
    CreateTexture,
    CreateSurface,  // CreateOffscreenPlainSurface, CreateImageSurface
    CopySurface,    // GetRenderTargetData, StretchRect, CopyRects
    LockRect,       // of surfaces and textures
    UnlockRect,
    GetSurfaceLevel,
    SetRenderTarget,
    GetRenderTarget,
    GetDepthStencilSurface,
    SetTransform,
    SetViewport,
    SetMaterial,
    SetLight,
    LightEnable,
    SetClipPlane,
    SetRenderState,
    SetTexture,
    SetTextureStageState,
    SetSamplerState,
    SetScissorRect,
    SetVertexFormat,  // SetFVF, and SetVertexShader of the older device
    DrawPrimitive,    // DrawPrimitiveUP, DrawIndexedPrimitiveUP
    CreateVertexShader,
    CreatePixelShader,
    SetVertexShader,  // of the newer device
    SetPixelShader,
    SetShaderConstant,
    Count,
};

// The next `times` calls of the function answer code (and do nothing).
void failNextCall(D3DCall call, HRESULT code, u32 times = 1);
[[nodiscard]] u32 callCount(D3DCall call);

// Every device becomes lost: Present, Reset and TestCooperativeLevel
// answer D3DERR_DEVICELOST, drawing does nothing. restoreDevices() lets
// them be reset: TestCooperativeLevel answers D3DERR_DEVICENOTRESET until
// a Reset succeeds.
void loseDevices();
void restoreDevices();

// Whether draws may take the rasterizer's span paths (on by default; off,
// every draw takes the general path), and how many threads a draw is shared
// out to (0, the default: as many as the machine has, up to eight, less
// those that other work keeps busy).
void setSpanPathsEnabled(bool on);
void setRasterThreads(u32 count);
// Draws that took the span paths since this was last asked.
[[nodiscard]] u32 takeSpanDrawCount();

// The picture of the last Present that had no window to go to, as
// 0xAARRGGBB rows top first; false when there is none.
bool getLastPresentedImage(s32* width, s32* height, std::vector<u32>* pixels);

}  // namespace kyr::platform::d3d
