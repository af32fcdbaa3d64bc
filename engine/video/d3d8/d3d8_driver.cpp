// The device side of the Direct3D 8 driver: loading Direct3D 8, creating
// the device with its fallbacks, frames with the vertical-blank wait, the
// lost device and its reset, resizing, features and screenshots.
#include "engine/video/d3d8/d3d8_driver.h"

#include "engine/core/logger.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/time_services.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/image/image.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kyr {

namespace {

void* handleWord(u32 value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

// The fixed-function vertex format the device starts with (position,
// colour, one texture coordinate set).
constexpr DWORD kStandardVertexFormat = 0x142;

}  // namespace

CD3D8Driver::CD3D8Driver(const D3D8DriverParameters& parameters, CFileSystem* fileSystem)
    : CNullDriver(fileSystem, parameters.screenSize, parameters.bits),
      parameters_(parameters),
      stencilBuffer_(parameters.stencilBuffer),
      fullscreen_(parameters.fullscreen) {
    for (MaterialLayer& layer : lastMaterial_.layers) layer.wrapMode = 5;
    getLogger()->write(stringw("Using renderer: ") + getName(), 1);
}

CD3D8Driver::~CD3D8Driver() {
    for (auto& renderer : fixedRenderers_) renderer->forgetSink();
    fixedRenderers_.clear();
    renderers_.clear();
    for (auto& texture : currentTextures_) texture = nullptr;
    if (previousRenderTarget_) previousRenderTarget_->Release();
    previousRenderTarget_ = nullptr;
    if (device_) device_->Release();
    device_ = nullptr;
    if (d3d_) d3d_->Release();
    d3d_ = nullptr;
}

stringw CD3D8Driver::getName() const { return stringw("Direct3D 8.1"); }

bool CD3D8Driver::initDriver() {
    Logger* log = getLogger();
    const WindowHandle window = parameters_.window;
    u8 antiAlias = parameters_.antiAlias;

    library_ = LoadLibraryA(platform::kD3D8ModuleName);
    if (!library_) {
        log->writeText("Error, could not load d3d8.dll.", 3);
        return false;
    }
    auto create = reinterpret_cast<Direct3DCreate8Function>(GetProcAddress(library_, "Direct3DCreate8"));
    if (!create) {
        log->writeText("Error, could not get proc adress of Direct3DCreate8.", 3);
        return false;
    }
    d3d_ = create(D3D_SDK_VERSION_8);
    if (!d3d_) {
        log->writeText("Error initializing D3D.", 3);
        return false;
    }

    D3DADAPTER_IDENTIFIER8 identifier;
    if (SUCCEEDED(d3d_->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &identifier))) {
        identifier.Description[sizeof identifier.Description - 1] = 0;
        identifier.Driver[sizeof identifier.Driver - 1] = 0;
        const u32 high = static_cast<u32>(identifier.DriverVersionHighPart);
        const u32 low = identifier.DriverVersionLowPart;
        char line[1200];
        std::snprintf(line, sizeof line, "%s %s %d.%d.%d.%d", identifier.Description,
                      identifier.Driver, static_cast<s32>(high >> 16), static_cast<s32>(high & 0xFFFF),
                      static_cast<s32>(low >> 16), static_cast<s32>(low & 0xFFFF));
        log->writeText(line, 1);
    }

    D3DDISPLAYMODE mode;
    if (FAILED(d3d_->GetAdapterDisplayMode(0, &mode))) {
        log->writeText("Error: Could not get Adapter Display mode.", 3);
        return false;
    }

    present_ = D3DPRESENT_PARAMETERS8();
    present_.BackBufferCount = 1;
    present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present_.EnableAutoDepthStencil = 1;
    present_.hDeviceWindow = window;
    if (fullscreen_) {
        present_.Windowed = 0;
        present_.BackBufferWidth = screenSize_.width;
        present_.BackBufferHeight = screenSize_.height;
        present_.BackBufferFormat = parameters_.bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        present_.FullScreen_RefreshRateInHz = 0;
        present_.FullScreen_PresentationInterval =
            parameters_.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    } else {
        present_.BackBufferFormat = mode.Format;
        present_.Windowed = 1;
        windowedVsync_ = parameters_.vsync;
    }

    if (antiAlias > 1) {
        if (antiAlias > kMaxAntiAlias) antiAlias = kMaxAntiAlias;
        u8 count = antiAlias;
        for (; count >= 2; --count) {
            if (SUCCEEDED(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, present_.BackBufferFormat,
                                                           !fullscreen_, static_cast<D3DMULTISAMPLE_TYPE>(count)))) {
                present_.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(count);
                present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
                break;
            }
        }
        if (count < 2) {
            count = 1;
            log->writeText("Anti aliasing disabled because hardware/driver lacks necessary caps.", 2);
        }
        antiAlias = count;
    }

    if (!d3d::chooseDepthFormat(d3d_, present_, stencilBuffer_, log)) return false;

    const DWORD fpu = parameters_.highPrecisionFpu ? D3DCREATE_FPU_PRESERVE : 0;
    const bool created = d3d::createDeviceWithFallbacks(d3d_, window, fpu, &present_, &device_);
    if (!created) log->writeText("Was not able to create Direct3D8 device.", 3);
    if (!device_) {
        log->writeText("Was not able to create Direct3D8 device.", 3);
        return false;
    }

    (void)device_->GetDeviceCaps(&caps_);
    d3d::dropStencilWithoutCaps(caps_, stencilBuffer_, log);

    lastVertexType_ = 0;
    if (FAILED(device_->SetVertexShader(kStandardVertexFormat))) log->writeText("Could not set vertex Shader.", 3);
    if (antiAlias > 1) (void)device_->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);

    nativeHandles_.words[0] = handleWord(0);
    nativeHandles_.words[1] = handleWord(0);
    nativeHandles_.words[2] = d3d_;
    nativeHandles_.words[3] = device_;
    nativeHandles_.words[4] = handleWord(window);
    resetRenderStates_ = true;
    installRenderers();
    userClipPlanes_ = caps_.MaxUserClipPlanes;
    textureUnits_ = caps_.MaxSimultaneousTextures < kMaxTextureStages ? caps_.MaxSimultaneousTextures
                                                                        : kMaxTextureStages;

    (void)apply3DRenderStates();

    const DWORD anisotropy = caps_.MaxAnisotropy < 16 ? caps_.MaxAnisotropy : 16;
    for (DWORD stage = 0; stage < 4; ++stage)
        (void)device_->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, anisotropy);
    return true;
}

bool CD3D8Driver::queryFeature(DriverFeature feature) const {
    switch (feature) {
        case DriverFeature::RenderToTexture: return true;
        case DriverFeature::HardwareTransformAndLighting:
            return (caps_.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        case DriverFeature::MultiTexture:
        case DriverFeature::BilinearFilter: return true;
        case DriverFeature::MipMap: return (caps_.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        case DriverFeature::StencilBuffer: return stencilBuffer_ && caps_.StencilCaps != 0;
        case DriverFeature::VertexShader11: return caps_.VertexShaderVersion >= D3DVS_VERSION(1, 1);
        case DriverFeature::VertexShader20: return caps_.VertexShaderVersion >= D3DVS_VERSION(2, 0);
        case DriverFeature::VertexShader30: return caps_.VertexShaderVersion >= D3DVS_VERSION(3, 0);
        case DriverFeature::PixelShader11: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 1);
        case DriverFeature::PixelShader12: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 2);
        case DriverFeature::PixelShader13: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 3);
        case DriverFeature::PixelShader14: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 4);
        case DriverFeature::PixelShader20: return caps_.PixelShaderVersion >= D3DPS_VERSION(2, 0);
        case DriverFeature::PixelShader30: return caps_.PixelShaderVersion >= D3DPS_VERSION(3, 0);
        case DriverFeature::NonSquareTextures: return (caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) == 0;
        case DriverFeature::NonPowerOfTwoTextures: return (caps_.TextureCaps & D3DPTEXTURECAPS_POW2) == 0;
        case DriverFeature::ColorMask:
            return (caps_.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) != 0;
        default: return false;
    }
}

void CD3D8Driver::setTextureFlag(u32 flag, bool on) {
    if (flag == kTextureMipMaps && on && !isFeatureAvailable(DriverFeature::MipMap)) return;
    CNullDriver::setTextureFlag(flag, on);
}

// ---- Frames and the lost device ----

bool CD3D8Driver::beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor,
                             void* presentWindow, void* presentSource) {
    CNullDriver::beginScene(clearBackBuffer, clearZBuffer, clearColor, presentWindow, presentSource);
    presentWindow_ = static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(presentWindow));
    hasPresentSource_ = presentSource != nullptr;
    if (hasPresentSource_) {
        const IntRect& source = *static_cast<const IntRect*>(presentSource);
        presentSource_ = RECT{source.x0, source.y0, source.x1, source.y1};
    }
    if (!device_) return false;

    if (deviceLost_) {
        HRESULT hr = device_->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST) {
            Sleep(kLostDeviceWaitMs);
            hr = device_->TestCooperativeLevel();
            if (hr == D3DERR_DEVICELOST) return false;
        }
        if (hr == D3DERR_DEVICENOTRESET && !reset()) return false;
    }

    DWORD flags = 0;
    if (clearBackBuffer) flags |= D3DCLEAR_TARGET;
    if (clearZBuffer) flags |= D3DCLEAR_ZBUFFER;
    if (stencilBuffer_) flags |= D3DCLEAR_STENCIL;
    if (FAILED(device_->Clear(0, nullptr, flags, clearColor.value, 1.0f, 0)))
        getLogger()->writeText("Direct3D8 clear failed.", 2);
    if (FAILED(device_->BeginScene())) {
        getLogger()->writeText("Direct3D8 begin scene failed.", 2);
        return false;
    }
    return true;
}

bool CD3D8Driver::endScene() {
    CNullDriver::endScene();
    if (!device_) return false;
    if (FAILED(device_->EndScene())) {
        getLogger()->writeText("DIRECT3D8 end scene failed.", 2);
        return false;
    }
    if (windowedVsync_ && (caps_.Caps & D3DCAPS_READ_SCANLINE)) {
        D3DRASTER_STATUS status;
        for (u32 polls = 0; polls < kMaxVerticalBlankPolls; ++polls) {
            if (FAILED(device_->GetRasterStatus(&status)) || status.InVBlank) break;
            Sleep(0);
        }
    }
    RECT source = presentSource_;
    const HRESULT hr = device_->Present(hasPresentSource_ ? &source : nullptr, nullptr, presentWindow_, nullptr);
    if (SUCCEEDED(hr)) return true;
    if (hr == D3DERR_DEVICELOST) {
        deviceLost_ = true;
        getLogger()->writeText("DIRECT3D8 device lost.", 2);
    } else {
        getLogger()->writeText("DIRECT3D8 present failed.", 2);
    }
    return false;
}

void CD3D8Driver::releaseDefaultPool() {
    if (previousRenderTarget_) {
        IDirect3DSurface8* depthStencil = nullptr;
        (void)device_->GetDepthStencilSurface(&depthStencil);
        (void)device_->SetRenderTarget(previousRenderTarget_, depthStencil);
        if (depthStencil) depthStencil->Release();
        previousRenderTarget_->Release();
        previousRenderTarget_ = nullptr;
        renderTargetSize_ = {0, 0};
        transformChanged_ = true;
    }
    for (u32 stage = 0; stage < kMaxTextureStages; ++stage) {
        (void)device_->SetTexture(stage, nullptr);
        currentTextures_[stage] = nullptr;
    }
    defaultPoolTargets_->releaseAll();
}

bool CD3D8Driver::reset() {
    getLogger()->writeText("Resetting D3D8 device.", 1);
    // Direct3D refuses to reset while objects of its default pool live.
    releaseDefaultPool();
    const HRESULT hr = device_->Reset(&present_);
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST) {
            deviceLost_ = true;
            getLogger()->writeText("Resetting failed due to device lost.", 2);
        } else {
            getLogger()->writeText("Resetting failed.", 2);
        }
        return false;
    }
    deviceLost_ = false;
    resetRenderStates_ = true;
    for (auto& texture : currentTextures_) texture = nullptr;
    // The render targets come back empty; a failed reset leaves them
    // released until one succeeds.
    defaultPoolTargets_->remakeAll();
    lastVertexType_ = 0;
    if (FAILED(device_->SetVertexShader(kStandardVertexFormat)))
        getLogger()->writeText("Could not set vertex Shader.", 3);
    (void)apply3DRenderStates();
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);
    setAmbientColor(ambientColor_);
    return true;
}

void CD3D8Driver::handleResize(const Dimension2D& size) {
    if (!device_) return;
    CNullDriver::handleResize(size);
    (void)reset();
}

// ---- Screenshots ----

Image* CD3D8Driver::takeScreenshot() {
    if (!device_) return nullptr;
    D3DDISPLAYMODE mode;
    if (FAILED(device_->GetDisplayMode(&mode))) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (FAILED(device_->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &surface)) || !surface)
        return nullptr;
    if (FAILED(device_->GetFrontBuffer(surface))) {
        surface->Release();
        return nullptr;
    }
    return d3d::copyWindowArea(
        surface, mode, static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(nativeHandles_.words[4])),
        screenSize_);
}

// ---- Creation ----

IGraphicsDriver* createDirect3D8Driver(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
    return d3d::createStartedDriver<CD3D8Driver, D3D8DriverParameters>(record, fileSystem);
}

void registerDirect3D8Factory() {
    win32DriverFactories().video[static_cast<s32>(VideoDriverType::Direct3D8)] = &createDirect3D8Driver;
}

}  // namespace kyr
