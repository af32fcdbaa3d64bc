// The device side of the Direct3D 9 driver: loading Direct3D, creating the
// device with its fallbacks, frames, the lost device and its reset,
// resizing, features and screenshots.
#include "engine/video/d3d9/d3d9_driver.h"

#include "engine/core/logger.h"
#include "engine/device/device_win32.h"
#include "engine/device/engine_device.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/time_services.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/image/image.h"

#include <cstdint>
#include <cstdio>

namespace kyr {

namespace {

void* handleWord(u32 value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

}  // namespace

CD3D9Driver::CD3D9Driver(const D3D9DriverParameters& parameters, CFileSystem* fileSystem)
    : CNullDriver(fileSystem, parameters.screenSize, parameters.bits),
      parameters_(parameters),
      stencilBuffer_(parameters.stencilBuffer),
      creationSize_(parameters.screenSize),
      fullscreen_(parameters.fullscreen),
      antiAlias_(parameters.antiAlias) {
    for (MaterialLayer& layer : lastMaterial_.layers) layer.wrapMode = 5;
    getLogger()->write(stringw("Using renderer: ") + getName(), 1);
}

CD3D9Driver::~CD3D9Driver() {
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

stringw CD3D9Driver::getName() const { return stringw("Direct3D 9.0"); }

bool CD3D9Driver::initDriver() {
    Logger* log = getLogger();
    const WindowHandle window = parameters_.window;

    if (!d3d_) {
        library_ = LoadLibraryA(platform::kD3D9ModuleName);
        if (!library_) {
            log->writeText("Error, could not load d3d9.dll.", 3);
            return false;
        }
        auto create = reinterpret_cast<Direct3DCreate9Function>(GetProcAddress(library_, "Direct3DCreate9"));
        if (!create) {
            log->writeText("Error, could not get proc adress of Direct3DCreate9.", 3);
            return false;
        }
        d3d_ = create(D3D_SDK_VERSION_9);
        if (!d3d_) {
            log->writeText("Error initializing D3D.", 3);
            return false;
        }
    }

    D3DADAPTER_IDENTIFIER9 identifier;
    if (SUCCEEDED(d3d_->GetAdapterIdentifier(0, 0, &identifier))) {
        identifier.Description[sizeof identifier.Description - 1] = 0;
        identifier.Driver[sizeof identifier.Driver - 1] = 0;
        const u32 high = static_cast<u32>(identifier.DriverVersionHighPart);
        const u32 low = identifier.DriverVersionLowPart;
        char line[1200];
        std::snprintf(line, sizeof line, "%s %s %d.%d.%d.%d", identifier.Description,
                      identifier.Driver, static_cast<s32>(high >> 16), static_cast<s32>(high & 0xFFFF),
                      static_cast<s32>(low >> 16), static_cast<s32>(low & 0xFFFF));
        log->writeText(line, 1);
        vendorId_ = static_cast<u16>(identifier.VendorId);
        vendorName_ = d3d9::vendorNameOf(vendorId_);
    }

    D3DDISPLAYMODE mode;
    if (FAILED(d3d_->GetAdapterDisplayMode(0, &mode))) {
        log->writeText("Could not get Adapter Display mode.", 3);
        return false;
    }

    present_ = D3DPRESENT_PARAMETERS();
    present_.BackBufferCount = 1;
    present_.EnableAutoDepthStencil = 1;
    present_.PresentationInterval = parameters_.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    if (fullscreen_) {
        present_.BackBufferWidth = creationSize_.width;
        present_.BackBufferHeight = creationSize_.height;
        present_.BackBufferFormat = parameters_.bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        present_.Windowed = 0;
        present_.FullScreen_RefreshRateInHz = 0;
    } else {
        present_.hDeviceWindow = window;
        present_.BackBufferFormat = mode.Format;
        present_.Windowed = 1;
    }

    if (antiAlias_ > 0) {
        if (antiAlias_ > kMaxAntiAlias) antiAlias_ = kMaxAntiAlias;
        u8 count = antiAlias_;
        for (; count >= 1; --count) {
            DWORD quality = 0;
            if (SUCCEEDED(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, present_.BackBufferFormat,
                                                           !fullscreen_, static_cast<D3DMULTISAMPLE_TYPE>(count),
                                                           &quality))) {
                present_.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(count);
                // A device reporting no quality levels gets the lowest one.
                present_.MultiSampleQuality = quality > 0 ? quality - 1 : 0;
                break;
            }
        }
        antiAlias_ = count;
        if (count == 0)
            log->writeText("Anti aliasing disabled because hardware/driver lacks necessary caps.", 2);
    }

    if (!d3d::chooseDepthFormat(d3d_, present_, stencilBuffer_, log)) return false;

    const DWORD fpu = parameters_.highPrecisionFpu ? D3DCREATE_FPU_PRESERVE : 0;
    const bool created = d3d::createDeviceWithFallbacks(d3d_, window, fpu, &present_, &device_);
    if (!created) log->writeText("Was not able to create Direct3D9 device.", 3);
    if (!device_) {
        log->writeText("Was not able to create DIRECT3D9 device.", 3);
        return false;
    }

    (void)device_->GetDeviceCaps(&caps_);
    d3d::dropStencilWithoutCaps(caps_, stencilBuffer_, log);

    (void)setVertexType(0);
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);

    nativeHandles_.words[0] = handleWord(0);
    nativeHandles_.words[1] = handleWord(D3DDEVTYPE_HAL);
    nativeHandles_.words[2] = d3d_;
    nativeHandles_.words[3] = device_;
    nativeHandles_.words[4] = handleWord(window);
    resetRenderStates_ = true;
    installRenderers();
    textureUnits_ = caps_.MaxSimultaneousTextures < kMaxTextureStages ? caps_.MaxSimultaneousTextures
                                                                        : kMaxTextureStages;
    userClipPlanes_ = caps_.MaxUserClipPlanes;

    if (vendorId_ == 0x10DE) {
        alphaToCoverage_ = d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE,
                                                   static_cast<D3DFORMAT>(kFourCCAlphaToCoverage)) == S_OK;
    } else {
        alphaToCoverage_ = vendorId_ == 0x1002;
    }

    (void)apply3DRenderStates();

    backBufferFormat_ = D3DFMT_A8R8G8B8;
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(backBuffer->GetDesc(&desc)))
            backBufferFormat_ = desc.Format == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : desc.Format;
        backBuffer->Release();
    }
    colorFormat_ = static_cast<ColorFormat>(d3d9::engineFormatOf(backBufferFormat_));
    return true;
}

bool CD3D9Driver::queryFeature(DriverFeature feature) const {
    switch (feature) {
        case DriverFeature::RenderToTexture: return caps_.NumSimultaneousRTs != 0;
        case DriverFeature::HardwareTransformAndLighting:
            return (caps_.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        case DriverFeature::MultiTexture:
        case DriverFeature::BilinearFilter: return true;
        case DriverFeature::MipMap: return (caps_.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        case DriverFeature::StencilBuffer: return stencilBuffer_ && caps_.StencilCaps != 0;
        case DriverFeature::VertexShader11:
        case DriverFeature::Direct3D9ShadingLanguage:
            return caps_.VertexShaderVersion >= D3DVS_VERSION(1, 1);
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

ColorFormat CD3D9Driver::getColorFormat() const { return colorFormat_; }

void CD3D9Driver::setTextureFlag(u32 flag, bool on) {
    if (flag == kTextureMipMaps && on && !isFeatureAvailable(DriverFeature::MipMap)) return;
    CNullDriver::setTextureFlag(flag, on);
}

// ---- Frames and the lost device ----

bool CD3D9Driver::beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor,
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
        getLogger()->writeText("DIRECT3D9 clear failed.", 2);
    if (FAILED(device_->BeginScene())) {
        getLogger()->writeText("DIRECT3D9 begin scene failed.", 2);
        return false;
    }
    return true;
}

bool CD3D9Driver::endScene() {
    CNullDriver::endScene();
    resetSinceFrameEnd_ = false;
    if (!device_) return false;
    if (FAILED(device_->EndScene())) {
        getLogger()->writeText("DIRECT3D9 end scene failed.", 2);
        return false;
    }
    RECT source = presentSource_;
    const HRESULT hr = device_->Present(hasPresentSource_ ? &source : nullptr, nullptr, presentWindow_, nullptr);
    if (SUCCEEDED(hr)) return true;
    if (hr == D3DERR_DEVICELOST) {
        deviceLost_ = true;
        getLogger()->writeText("Present failed: DIRECT3D9 device lost.", 2);
    } else if (hr == D3DERR_DEVICEREMOVED) {
        getLogger()->writeText("Present failed: Device removed.", 2);
    } else if (hr == D3DERR_INVALIDCALL) {
        getLogger()->writeText("Present failed: Invalid Call", 2);
    } else {
        getLogger()->writeText("DIRECT3D9 present failed.", 2);
    }
    return false;
}

void CD3D9Driver::releaseDefaultPool() {
    if (previousRenderTarget_) {
        (void)device_->SetRenderTarget(0, previousRenderTarget_);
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

bool CD3D9Driver::reset() {
    getLogger()->writeText("Resetting D3D9 device.", 1);
    resetSinceFrameEnd_ = true;
    // Direct3D refuses to reset while objects of its default pool live.
    releaseDefaultPool();
    const HRESULT hr = device_->Reset(&present_);
    if (FAILED(hr)) {
        const c8* text;
        if (hr == D3DERR_DEVICELOST) {
            deviceLost_ = true;
            text = "Resetting failed due to device lost.";
        } else if (hr == D3DERR_DEVICEREMOVED) {
            text = "Resetting failed due to device removed.";
        } else if (hr == D3DERR_DRIVERINTERNALERROR) {
            text = "Resetting failed due to internal error.";
        } else if (hr == D3DERR_OUTOFVIDEOMEMORY) {
            text = "Resetting failed due to out of memory.";
        } else if (hr == D3DERR_DEVICENOTRESET) {
            text = "Resetting failed due to not reset.";
        } else if (hr == D3DERR_INVALIDCALL) {
            text = "Resetting failed due to invalid call.";
        } else {
            text = "Resetting failed due to unknown reason: ";
        }
        getLogger()->writeText(text, 2);
        return false;
    }
    lastVertexType_ = -1;
    deviceLost_ = false;
    resetRenderStates_ = true;
    for (auto& texture : currentTextures_) texture = nullptr;
    // The render targets come back empty; a failed reset leaves them
    // released until one succeeds.
    defaultPoolTargets_->remakeAll();
    (void)setVertexType(0);
    (void)apply3DRenderStates();
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);
    setAmbientColor(ambientColor_);
    return true;
}

void CD3D9Driver::handleResize(const Dimension2D& size) {
    if (!device_) return;
    CNullDriver::handleResize(size);
    present_.BackBufferWidth = size.width;
    present_.BackBufferHeight = size.height;
    (void)reset();
}

// ---- Screenshots ----

Image* CD3D9Driver::takeScreenshot() {
    if (!device_) return nullptr;
    D3DDISPLAYMODE mode;
    if (FAILED(device_->GetDisplayMode(0, &mode))) return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(device_->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &surface, nullptr)) ||
        !surface)
        return nullptr;
    if (FAILED(device_->GetFrontBufferData(0, surface))) {
        surface->Release();
        return nullptr;
    }
    return d3d::copyWindowArea(
        surface, mode, static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(nativeHandles_.words[4])),
        screenSize_);
}

// ---- Creation ----

IGraphicsDriver* createDirect3D9Driver(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
    return d3d::createStartedDriver<CD3D9Driver, D3D9DriverParameters>(record, fileSystem);
}

void registerDirect3D9Factory() {
    win32DriverFactories().video[static_cast<s32>(VideoDriverType::Direct3D9)] = &createDirect3D9Driver;
}

}  // namespace kyr
