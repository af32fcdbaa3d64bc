// The member bodies of the Direct3D driver template (d3d_driver.h). Only
// the two versions' driver sources include this file, each before it
// instantiates its own version.
#pragma once

#include "engine/core/logger.h"
#include "engine/device/engine_device.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/time_services.h"
#include "engine/scene/image_texture.h"
#include "engine/video/d3d9/d3d_device_states.h"
#include "engine/video/d3d9/d3d_driver.h"
#include "engine/video/d3d9/d3d_driver_shared.h"
#include "engine/video/image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kyr::d3d {

namespace detail {

// Widens a 32-bit value to pointer size so that it fits a word of nativeHandles_; 0 becomes a null
// pointer. takeScreenshot turns word 4 back into a window handle by the reverse casts.
inline void* handleWord(u32 value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

// Indexed by vertex type, 0 to 4; setVertexType checks the range before it looks here. The order
// of the flags means nothing to Direct3D, which reads position, normal, diffuse colour and texture
// coordinates in that fixed order. Entry 0 thus describes 12 + 4 + 8 = 24 bytes and entry 2
// describes 36.
inline constexpr DWORD kVertexFormats[5] = {
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE2(0) |
        D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2),
};

// Two triangles over corners 0 to 3 that share the diagonal from 0 to 2. The callers of drawQuad
// list their corners clockwise from the top left, which the culling of counter-clockwise faces in
// setFixed2DStates depends on.
inline constexpr u16 kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A vertex in the device's order for the formats with a normal.
struct NormalVertex {
    // The field order is the device's, not free to change: it has to match entry 2 of
    // kVertexFormats, which each user of this struct selects with setVertexType(2).
    f32 x, y, z;
    f32 nx, ny, nz;
    u32 colour;
    f32 u, v;
};
// Its size is passed as the vertex stride, so padding or an added field would shift every vertex
// after the first: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinates.
static_assert(sizeof(NormalVertex) == 36);

// Copies the elements in their stored order, without transposing: both sides keep the translation
// in the fourth row, as pixelProjection also does.
inline D3DMATRIX toD3D(const matrix4& m) {
    D3DMATRIX out;
    std::memcpy(out.m, m.M, sizeof out.m);
    return out;
}

// The matrix a device call reads; the temporary lives through the call.
inline const D3DMATRIX* ptrTo(const D3DMATRIX& m) { return &m; }

// A layer without a texture gives null, which setTexture takes as the order to empty the stage.
inline IDriverTexture* layerTexture(const MaterialLayer& layer) {
    return layer.texture ? layer.texture->getDriverTexture() : nullptr;
}

// Maps pixel coordinates, y growing downwards, to clip space for apply2DRenderStates. Direct3D
// multiplies row vectors, so the offsets sit in row 3.
inline D3DMATRIX pixelProjection(const Dimension2D& size) {
    // An empty target counts as one pixel wide and high, so that the divisions below stay finite.
    const f32 w = static_cast<f32>(size.width ? size.width : 1);
    const f32 h = static_cast<f32>(size.height ? size.height : 1);
    // Depths from -20000 to 20000, those OpenGL's pixel projection keeps,
    // fill Direct3D's clip range of 0 to 1. Mapped to -0.5 to 0.5 instead,
    // whatever lies at a negative world depth (a text, drawn under its
    // world transform) would fall before the near plane and vanish.
    const f32 zn = -20000.0f;
    const f32 zf = 20000.0f;
    D3DMATRIX m;
    m.m[0][0] = 2.0f / w;
    // The negative scale turns y over, since clip space grows upwards: on a target 600 high, a
    // step of 300 pixels down moves the point by -1.
    m.m[1][1] = 2.0f / -h;
    // With the offset in row 3 this gives z / 40000 + 0.5, so a depth of 0 lands at 0.5 and a
    // depth of -20000 at 0.
    m.m[2][2] = 1.0f / (zf - zn);
    // The extra 1 / w is half a pixel in clip space. These Direct3D versions put pixel centres on
    // whole coordinates, so the picture moves half a pixel left and, in the next line, up. On an
    // 800 wide target x = 0 goes to -1.00125 and x = 800 to 0.99875.
    m.m[3][0] = -1.0f - 1.0f / w;
    m.m[3][1] = 1.0f + 1.0f / h;
    m.m[3][2] = -zn / (zf - zn);
    m.m[3][3] = 1.0f;
    return m;
}

}  // namespace detail




// Only stores the settings; no Direct3D call is made until initDriver, and until it succeeds
// device_ stays null, which the public methods test for.
template <class Api>
Driver<Api>::Driver(const D3DDriverParameters& parameters, CFileSystem* fileSystem)
    : CNullDriver(fileSystem, parameters.screenSize, parameters.bits),
      parameters_(parameters),
      stencilBuffer_(parameters.stencilBuffer),
      fullscreen_(parameters.fullscreen) {
    for (MaterialLayer& layer : lastMaterial_.layers) layer.wrapMode = 5;
    // A virtual call from a constructor runs this class's own getName, even if a derived driver
    // overrides it.
    getLogger()->write(stringw("Using renderer: ") + getName(), 1);
}

// Releases in the order of dependence: what refers to the device first, then the device, then the
// Direct3D object that made it.
template <class Api>
Driver<Api>::~Driver() {
    // The renderers hold this driver as their sink and are reference counted, so one may outlive
    // the driver if somebody still holds it. Forgetting the sink first keeps it from calling into
    // a destroyed object.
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

// The steps build on each other: the Direct3D object, the adapter's display mode, present_, the
// depth format, the device, its capabilities, and then the renderers and first states, which read
// those capabilities. A failure before the device exists returns false.
template <class Api>
bool Driver<Api>::initDriver() {
    Logger* log = getLogger();
    const WindowHandle window = parameters_.window;

    // A repeated call after a later step failed keeps the Direct3D object it already has instead
    // of loading the library again.
    if (!d3d_) {
        library_ = LoadLibraryA(Api::kModuleName);
        if (!library_) {
            log->writeText((stringc("Error, could not load ") + Api::kModuleName + ".").c_str(), 3);
            return false;
        }
        auto create = reinterpret_cast<typename Api::CreateFunction>(GetProcAddress(library_, Api::kCreateName));
        if (!create) {
            log->writeText((stringc("Error, could not get proc adress of ") + Api::kCreateName + ".").c_str(), 3);
            return false;
        }
        d3d_ = create(Api::kSdkVersion);
        if (!d3d_) {
            log->writeText("Error initializing D3D.", 3);
            return false;
        }
    }

    typename Api::AdapterIdentifier identifier;
    // Failure here is not fatal: the identifier serves the log line and noteAdapter, and device
    // creation goes on without it.
    if (SUCCEEDED(d3d_->GetAdapterIdentifier(0, Api::kIdentifierFlags, &identifier))) {
        // The two strings come from the display driver, so their last byte is forced to zero
        // before %s reads them.
        identifier.Description[sizeof identifier.Description - 1] = 0;
        identifier.Driver[sizeof identifier.Driver - 1] = 0;
        // The version is four 16-bit numbers packed in two words. A high part of 0x0006000E and a
        // low part of 0x000A1234 print as 6.14.10.4660.
        const u32 high = static_cast<u32>(identifier.DriverVersionHighPart);
        const u32 low = identifier.DriverVersionLowPart;
        char line[1200];
        std::snprintf(line, sizeof line, "%s %s %d.%d.%d.%d", identifier.Description,
                      identifier.Driver, static_cast<s32>(high >> 16), static_cast<s32>(high & 0xFFFF),
                      static_cast<s32>(low >> 16), static_cast<s32>(low & 0xFFFF));
        log->writeText(line, 1);
        noteAdapter(identifier);
    }

    D3DDISPLAYMODE mode;
    if (FAILED(d3d_->GetAdapterDisplayMode(0, &mode))) {
        log->writeText(Api::kNoDisplayModeText, 3);
        return false;
    }
    // Has to come before the depth format and the device creation, which both work on present_.
    choosePresentation(mode, log);

    if (!d3d::chooseDepthFormat(d3d_, present_, stencilBuffer_, log)) return false;

    // Without this flag Direct3D switches the calling thread's floating-point unit to single
    // precision, which would also affect the program's own double arithmetic.
    const DWORD fpu = parameters_.highPrecisionFpu ? D3DCREATE_FPU_PRESERVE : 0;
    const bool created = d3d::createDeviceWithFallbacks(d3d_, window, fpu, &present_, &device_);
    // A false result is only logged. Whether start-up goes on depends on device_ being set, which
    // the next test decides.
    if (!created) log->writeText(Api::kNoDeviceFallbackText, 3);
    if (!device_) {
        log->writeText(Api::kNoDeviceText, 3);
        return false;
    }

    (void)device_->GetDeviceCaps(&caps_);
    // Needs the capabilities just read. stencilBuffer_ is consulted from here on by the clears,
    // the feature query and the shadow drawing.
    d3d::dropStencilWithoutCaps(caps_, stencilBuffer_, log);

    prepareNewDevice(log);
    // Fog set before the device existed reached the base class alone, so the values kept in fog_
    // are sent once more now that there is a device.
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);

    nativeHandles_.words[0] = detail::handleWord(0);
    nativeHandles_.words[1] = detail::handleWord(Api::kOlder ? 0u : static_cast<u32>(D3DDEVTYPE_HAL));
    nativeHandles_.words[2] = d3d_;
    nativeHandles_.words[3] = device_;
    // takeScreenshot reads the window back from this word, so its position must not change.
    nativeHandles_.words[4] = detail::handleWord(window);
    resetRenderStates_ = true;
    // Must come before the first apply3DRenderStates below, which looks up the renderer of the
    // current material and would find none.
    installRenderers();
    // The smaller of the device's limit and the size of currentTextures_: a device with 8 units
    // gives 4, one with 2 gives 2.
    textureUnits_ = caps_.MaxSimultaneousTextures < kMaxTextureStages ? caps_.MaxSimultaneousTextures
                                                                        : kMaxTextureStages;
    userClipPlanes_ = caps_.MaxUserClipPlanes;

    // The render mode is still kModeNone here, so the apply3DRenderStates call between the two
    // hooks sends the transforms and asks the renderer for a full set of states, then leaves the
    // driver in 3D mode.
    beforeFirstStates();
    (void)apply3DRenderStates();
    afterFirstStates();
    return true;
}

// Answers from caps_ and stencilBuffer_, so the answers mean something only once initDriver has
// read the capabilities.
template <class Api>
bool Driver<Api>::queryFeature(DriverFeature feature) const {
    switch (feature) {
        // The older version reports render to texture without consulting the capabilities; the
        // newer one wants at least one simultaneous render target.
        case DriverFeature::RenderToTexture: return Api::kOlder || caps_.NumSimultaneousRTs != 0;
        case DriverFeature::HardwareTransformAndLighting:
            return (caps_.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
        case DriverFeature::MultiTexture:
        case DriverFeature::BilinearFilter: return true;
        case DriverFeature::MipMap: return (caps_.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
        // Both are needed: the driver must have kept its stencil buffer and the device must offer
        // stencil operations.
        case DriverFeature::StencilBuffer: return stencilBuffer_ && caps_.StencilCaps != 0;
        // Shader versions pack the major number above the minor one, so they compare as plain
        // integers: 2.0 ends in 0x0200 and 1.1 in 0x0101, and a 2.0 device therefore also reports
        // 1.1.
        case DriverFeature::VertexShader11: return caps_.VertexShaderVersion >= D3DVS_VERSION(1, 1);
        case DriverFeature::Direct3D9ShadingLanguage:
            return !Api::kOlder && caps_.VertexShaderVersion >= D3DVS_VERSION(1, 1);
        case DriverFeature::VertexShader20: return caps_.VertexShaderVersion >= D3DVS_VERSION(2, 0);
        case DriverFeature::VertexShader30: return caps_.VertexShaderVersion >= D3DVS_VERSION(3, 0);
        case DriverFeature::PixelShader11: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 1);
        case DriverFeature::PixelShader12: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 2);
        case DriverFeature::PixelShader13: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 3);
        case DriverFeature::PixelShader14: return caps_.PixelShaderVersion >= D3DPS_VERSION(1, 4);
        case DriverFeature::PixelShader20: return caps_.PixelShaderVersion >= D3DPS_VERSION(2, 0);
        case DriverFeature::PixelShader30: return caps_.PixelShaderVersion >= D3DPS_VERSION(3, 0);
        // This capability bit and the next state a restriction, unlike the others, so the feature
        // exists when the bit is clear.
        case DriverFeature::NonSquareTextures: return (caps_.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) == 0;
        case DriverFeature::NonPowerOfTwoTextures: return (caps_.TextureCaps & D3DPTEXTURECAPS_POW2) == 0;
        case DriverFeature::ColorMask:
            return (caps_.PrimitiveMiscCaps & D3DPMISCCAPS_COLORWRITEENABLE) != 0;
        default: return false;
    }
}

template <class Api>
void Driver<Api>::setTextureFlag(u32 flag, bool on) {
    // A request for mip maps is dropped on a device without them, leaving the flag as it was.
    // Switching them off goes through on any device.
    if (flag == kTextureMipMaps && on && !isFeatureAvailable(DriverFeature::MipMap)) return;
    CNullDriver::setTextureFlag(flag, on);
}

// ---- Frames and the lost device ----

template <class Api>
bool Driver<Api>::beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor,
                             void* presentWindow, void* presentSource) {
    CNullDriver::beginScene(clearBackBuffer, clearZBuffer, clearColor, presentWindow, presentSource);
    presentWindow_ = static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(presentWindow));
    hasPresentSource_ = presentSource != nullptr;
    // The rectangle is copied because endScene presents with it later, when the caller's own may
    // be gone.
    if (hasPresentSource_) {
        const IntRect& source = *static_cast<const IntRect*>(presentSource);
        presentSource_ = RECT{source.x0, source.y0, source.x1, source.y1};
    }
    if (!device_) return false;

    // A lost device first answers D3DERR_DEVICELOST, when nothing can be done, and later
    // D3DERR_DEVICENOTRESET, when it may be reset. deviceLost_ is cleared by a successful reset,
    // so after a failed one the next frame comes through here again.
    if (deviceLost_) {
        HRESULT hr = device_->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST) {
            // The pause keeps the render loop from spinning at full speed while the device cannot
            // be regained. After one more try the frame is given up.
            Sleep(kLostDeviceWaitMs);
            hr = device_->TestCooperativeLevel();
            if (hr == D3DERR_DEVICELOST) return false;
        }
        if (hr == D3DERR_DEVICENOTRESET && !reset()) return false;
    }

    DWORD flags = 0;
    if (clearBackBuffer) flags |= D3DCLEAR_TARGET;
    if (clearZBuffer) flags |= D3DCLEAR_ZBUFFER;
    // The stencil is cleared at the start of each frame if there is one, whatever the two
    // arguments say, so shadow counts do not carry over between frames.
    if (stencilBuffer_) flags |= D3DCLEAR_STENCIL;
    // A failed clear is only logged and the frame continues, while a failed BeginScene ends it: no
    // drawing or EndScene may follow that.
    if (FAILED(device_->Clear(0, nullptr, flags, clearColor.value, 1.0f, 0)))
        getLogger()->writeText(Api::kClearFailedText, 2);
    if (FAILED(device_->BeginScene())) {
        getLogger()->writeText(Api::kBeginFailedText, 2);
        return false;
    }
    return true;
}

template <class Api>
bool Driver<Api>::endScene() {
    CNullDriver::endScene();
    // Runs even without a device, unlike beforePresent, which is reached only after the scene has
    // ended successfully.
    frameEnded();
    if (!device_) return false;
    if (FAILED(device_->EndScene())) {
        getLogger()->writeText(Api::kEndFailedText, 2);
        return false;
    }
    beforePresent();
    RECT source = presentSource_;
    // The null destination fills the whole client area, and a null presentWindow_ means the window
    // the device was made for.
    const HRESULT hr = device_->Present(hasPresentSource_ ? &source : nullptr, nullptr, presentWindow_, nullptr);
    if (SUCCEEDED(hr)) return true;
    // Nothing is repaired here; the flag makes the next beginScene test and reset the device. It
    // is set before logPresentFailure, which may count on it.
    if (hr == D3DERR_DEVICELOST) deviceLost_ = true;
    logPresentFailure(hr);
    return false;
}

template <class Api>
void Driver<Api>::releaseDefaultPool() {
    // The saved frame buffer surface carries a reference from setRenderTarget, and holding it
    // would make the device's Reset fail. It is made current first, so that no render target
    // texture stays bound.
    if (previousRenderTarget_) {
        (void)Api::setRenderTarget(device_, previousRenderTarget_);
        previousRenderTarget_->Release();
        previousRenderTarget_ = nullptr;
        // Zero means the frame buffer, so getRenderTargetSize gives the screen size again, and the
        // 2D projection must be computed anew for it.
        renderTargetSize_ = {0, 0};
        transformChanged_ = true;
    }
    // The device keeps its own reference to a bound texture, so the stages are emptied before
    // releaseAll. This is done for all four stages directly, since setTexture would skip a stage
    // whose remembered texture is already null.
    for (u32 stage = 0; stage < kMaxTextureStages; ++stage) {
        (void)device_->SetTexture(stage, nullptr);
        currentTextures_[stage] = nullptr;
    }
    defaultPoolTargets_->releaseAll();
}

// Releases, resets, then rebuilds what the reset wiped out. Called by beginScene for a lost device
// and by handleResize for a new size. On failure the released objects stay released, and a later
// call can try again.
template <class Api>
bool Driver<Api>::reset() {
    getLogger()->writeText(Api::kResettingText, 1);
    resetStarted();
    // Direct3D refuses to reset while objects of its default pool live.
    releaseDefaultPool();
    const HRESULT hr = device_->Reset(&present_);
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST) deviceLost_ = true;
        logResetFailure(hr);
        return false;
    }
    deviceLost_ = false;
    // A reset returns the render states to Direct3D's defaults, so a comparison with lastMaterial_
    // would wrongly skip states; the next application must send them all.
    resetRenderStates_ = true;
    for (auto& texture : currentTextures_) texture = nullptr;
    // The render targets come back empty; a failed reset leaves them
    // released until one succeeds.
    defaultPoolTargets_->remakeAll();
    restoreVertexFormat();
    (void)apply3DRenderStates();
    // Fog and ambient light are set outside the materials, so they are sent again from the values
    // the driver kept.
    setFog(fog_.colour, fog_.linear, fog_.start, fog_.end, fog_.density, fog_.pixelFog, fog_.rangeFog);
    setAmbientColor(ambientColor_);
    return true;
}

template <class Api>
void Driver<Api>::handleResize(const Dimension2D& size) {
    if (!device_) return;
    CNullDriver::handleResize(size);
    // Only the newer version takes its back buffer size from here. For the older one present_ is
    // left alone at this point, and reset calls the resetStarted hook before it uses it.
    if constexpr (!Api::kOlder) {
        present_.BackBufferWidth = size.width;
        present_.BackBufferHeight = size.height;
    }
    (void)reset();
}

// ---- Screenshots ----

template <class Api>
Image* Driver<Api>::takeScreenshot() {
    if (!device_) return nullptr;
    D3DDISPLAYMODE mode;
    // The front buffer is copied for the whole display, not just the window, so the receiving
    // surface must have the display mode's size.
    if (FAILED(Api::getDisplayMode(device_, &mode))) return nullptr;
    Surface* surface = nullptr;
    if (FAILED(Api::createScreenshotSurface(device_, mode.Width, mode.Height, &surface)) || !surface)
        return nullptr;
    if (FAILED(Api::getFrontBuffer(device_, surface))) {
        surface->Release();
        return nullptr;
    }
    // The window and the screen size go along because the surface holds the whole display and the
    // picture wanted is the window's part of it.
    return d3d::copyWindowArea(
        surface, mode, static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(nativeHandles_.words[4])),
        screenSize_);
}





// ---- State sink ----

template <class Api>
void Driver<Api>::setRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // The sink methods send each value straight to the device, without filtering repeats, and do
    // nothing when there is none. Skipping unchanged states is up to the material comparison in
    // the apply methods.
    if (device_) (void)device_->SetRenderState(state, value);
}

template <class Api>
void Driver<Api>::setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (device_) (void)device_->SetTextureStageState(stage, type, value);
}

template <class Api>
void Driver<Api>::setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    // Goes through the traits because version 8 has no sampler states: filters and address modes
    // are texture stage states there.
    if (device_) Api::setSamplerState(device_, sampler, type, value);
}

template <class Api>
void Driver<Api>::setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    // Unlike the overload taking a TransformState, this one leaves transforms_ and
    // transformChanged_ alone. A matrix set here is lost when a mode change sends the stored ones
    // again.
    if (device_) (void)device_->SetTransform(state, &matrix);
}

template <class Api>
void Driver<Api>::setMaterial(const D3DMATERIAL& material) {
    // Sets only the device's lighting material; material_, which the apply methods compare, is not
    // touched.
    if (device_) (void)device_->SetMaterial(&material);
}

// ---- Renderers and services ----

template <class Api>
void Driver<Api>::installRenderers() {
    // Each renderer is registered under its type and also kept in fixedRenderers_, since the
    // destructor needs the concrete class to call forgetSink. The driver passes itself as the sink
    // they write states to.
    for (s32 type : d3d::kFixedRendererTypes) {
        auto renderer = makeRef<d3d::FixedFunctionRenderer>(type, this, Api::kOlder);
        (void)addMaterialRenderer(type, renderer.get());
        fixedRenderers_.push_back(renderer);
    }
}

template <class Api>
MaterialRenderer* Driver<Api>::currentRenderer() const {
    // May be null for a material type nobody registered; the apply methods check for that and then
    // succeed without setting material states.
    return getMaterialRenderer(material_.materialType);
}

template <class Api>
d3d::BasicStateOptions Driver<Api>::basicStateOptions() const {
    d3d::BasicStateOptions options;
    options.textureFilterCaps = caps_.TextureFilterCaps;
    options.maxAnisotropy = caps_.MaxAnisotropy;
    options.colorMaskAvailable = isFeatureAvailable(DriverFeature::ColorMask);
    return options;
}

template <class Api>
void Driver<Api>::setBasicRenderStates(const Material& material, const Material& lastMaterial,
                                       bool resetAllRenderStates) {
    // The driver is passed as the sink, so the states come back through setRenderState and its
    // siblings. The options are asked for on each call through a virtual method, which lets a
    // version change them.
    d3d::applyBasicRenderStates(*this, material, lastMaterial, resetAllRenderStates, basicStateOptions());
}

template <class Api>
void Driver<Api>::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    if (data && device_) Api::setVertexShaderConstants(device_, startRegister, data, constantCount);
}

template <class Api>
void Driver<Api>::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    if (data && device_) Api::setPixelShaderConstants(device_, startRegister, data, constantCount);
}

// ---- Vertex formats and texture stages ----

template <class Api>
bool Driver<Api>::setVertexType(s32 type) {
    // The older device selects its vertex format through its vertex shader
    // handle, which a shader material may have replaced: set every time.
    if (!Api::kOlder && type == lastVertexType_) return true;
    // Remembered even when no format is sent, because the apply methods hand this type to the
    // renderer's onRender. Callers therefore set the vertex type before they apply 3D states.
    lastVertexType_ = type;
    // A type outside the table counts as success and leaves the device's format as it was; the
    // test also guards the array index below.
    if (type < 0 || type > 4 || !device_) return true;
    if (FAILED(Api::setVertexFormat(device_, detail::kVertexFormats[type]))) {
        getLogger()->writeText("Could not set vertex Shader.", 3);
        return false;
    }
    return true;
}

template <class Api>
bool Driver<Api>::setTexture(u32 stage, IDriverTexture* texture) {
    if (stage >= kMaxTextureStages) return false;
    if (currentTextures_[stage].get() == texture) return true;
    // The cast to TextureClass further down is valid only for a texture of this driver type;
    // another driver's texture would be read as the wrong class.
    if (texture && texture->getDriverType() != Api::kDriverType) {
        getLogger()->writeText("Fatal Error: Tried to set a texture not owned by this driver.", 3);
        return false;
    }
    currentTextures_[stage] = RefHandle<IDriverTexture>::share(texture);
    if (!device_) return true;
    // An emptied stage also loses its texture coordinate transform, which setTransform may have
    // switched on for a texture matrix.
    if (!texture) {
        (void)device_->SetTexture(stage, nullptr);
        (void)device_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    } else {
        (void)device_->SetTexture(stage, static_cast<TextureClass*>(texture)->getD3DTexture());
    }
    return true;
}

template <class Api>
void Driver<Api>::setMaterial(const Material& material) {
    // Only remembers the material and binds its textures. Its states reach the device at the next
    // draw, when the apply methods compare it with lastMaterial_. Stages past the used layers keep
    // the texture they had.
    material_ = material;
    const u32 layers = material.getUsedLayerCount();
    for (u32 i = 0; i < layers; ++i) (void)setTexture(i, detail::layerTexture(material.layers[i]));
}

template <class Api>
IDriverTexture* Driver<Api>::createDeviceTexture(Image* image) {
    if (!image) return nullptr;
    // The downcast requires that this object really is the traits' DriverClass, so a class
    // deriving from this template must name itself there.
    return new TextureClass(image, static_cast<typename Api::DriverClass*>(this));
}

// ---- Render modes ----

template <class Api>
bool Driver<Api>::apply3DRenderStates() {
    if (!device_) return false;
    // Another mode has put its own view and projection on the device, so the stored view, world
    // and projection (slots 0 to 2) go back. Within 3D mode this is unnecessary, as setTransform
    // sends each matrix at once.
    if (renderMode_ != kMode3D) {
        (void)device_->SetTransform(D3DTS_VIEW, detail::ptrTo(detail::toD3D(transforms_[0])));
        (void)device_->SetTransform(D3DTS_WORLD, detail::ptrTo(detail::toD3D(transforms_[1])));
        (void)device_->SetTransform(D3DTS_PROJECTION, detail::ptrTo(detail::toD3D(transforms_[2])));
        (void)device_->SetRenderState(D3DRS_STENCILENABLE, 0);
        resetRenderStates_ = true;
    }
    MaterialRenderer* current = currentRenderer();
    if (resetRenderStates_ || material_ != lastMaterial_) {
        // The previous renderer is told to clean up only when its type changes inside 3D mode. On
        // the way out of it, setFixed2DStates and enterShadowMode make that call themselves.
        if (renderMode_ == kMode3D && lastMaterial_.materialType != material_.materialType) {
            if (MaterialRenderer* last = getMaterialRenderer(lastMaterial_.materialType))
                last->onUnsetMaterial();
        }
        if (current) current->onSetMaterial(material_, lastMaterial_, resetRenderStates_, this);
    }
    // Runs for each draw, even with an unchanged material, so that a renderer can update what
    // changes between draws. If it returns false, drawPrimitives draws nothing.
    const bool result = current ? current->onRender(this, static_cast<VertexType>(lastVertexType_)) : true;
    lastMaterial_ = material_;
    resetRenderStates_ = false;
    renderMode_ = kMode3D;
    fixed2DOnDevice_ = false;
    return result;
}

template <class Api>
bool Driver<Api>::apply2DRenderStates() {
    if (!device_) return false;
    // Coming from another mode, nothing on the device can be taken over: the stencil test goes
    // off, and both the material states and the pixel projection are due.
    if (renderMode_ != kMode2D) {
        (void)device_->SetRenderState(D3DRS_STENCILENABLE, 0);
        resetRenderStates_ = true;
        transformChanged_ = true;
        renderMode_ = kMode2D;
    }
    // Only the world matrix is sent in this branch; setting transformChanged_ makes the next one
    // replace the view and projection.
    if (fixed2DOnDevice_) {
        // The image operations left identity transforms and their own
        // stage and blend states behind.
        (void)device_->SetTransform(D3DTS_WORLD, detail::ptrTo(detail::toD3D(transforms_[1])));
        resetRenderStates_ = true;
        transformChanged_ = true;
        fixed2DOnDevice_ = false;
    }
    // Also true after any setTransform of view or projection, which went to the device at once and
    // overwrote the pixel projection. The stored world matrix stays in force, so 2D primitives can
    // still be moved by it.
    if (transformChanged_) {
        (void)device_->SetTransform(D3DTS_VIEW, &d3d::unitMatrix());
        const D3DMATRIX projection = detail::pixelProjection(getRenderTargetSize());
        (void)device_->SetTransform(D3DTS_PROJECTION, &projection);
        transformChanged_ = false;
    }
    MaterialRenderer* current = currentRenderer();
    if (resetRenderStates_ || material_ != lastMaterial_) {
        if (current) current->onSetMaterial(material_, lastMaterial_, resetRenderStates_, this);
        lastMaterial_ = material_;
        resetRenderStates_ = false;
    }
    return current ? current->onRender(this, static_cast<VertexType>(lastVertexType_)) : true;
}

// Prepares the device for drawImage, whose corners are already in clip space, which is why all
// three transforms become identity. The long block is skipped while its states are still in place;
// the filters and the blending follow the arguments on each call.
template <class Api>
void Driver<Api>::setFixed2DStates(bool alpha, bool texture, bool alphaChannel) {
    if (!device_) return;
    Device* d = device_;
    if (renderMode_ != kMode2D || transformChanged_ || !fixed2DOnDevice_) {
        (void)d->SetTransform(D3DTS_WORLD, &d3d::unitMatrix());
        (void)d->SetTransform(D3DTS_VIEW, &d3d::unitMatrix());
        (void)d->SetTransform(D3DTS_PROJECTION, &d3d::unitMatrix());
        (void)d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        (void)d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        (void)d->SetRenderState(D3DRS_LIGHTING, 0);
        (void)d->SetRenderState(D3DRS_FOGENABLE, 0);
        if constexpr (!Api::kOlder) (void)d->SetRenderState(D3DRS_SPECULARENABLE, 0);
        // Stages 1 to 3 are switched off, leaving stage 0 to combine the texture and the colour.
        for (DWORD s = 1; s < 4; ++s) {
            (void)d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            (void)d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        (void)d->SetRenderState(D3DRS_STENCILENABLE, 0);
        (void)d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        for (DWORD s = 0; s < Api::kImageWrapStages; ++s) {
            Api::setSamplerState(d, s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            Api::setSamplerState(d, s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        (void)d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        (void)d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        (void)d->SetTransform(D3DTS_TEXTURE0, &d3d::unitMatrix());
        transformChanged_ = false;
        // The material's renderer cleans up when 3D mode is left. This has to be tested before
        // renderMode_ changes just below.
        if (renderMode_ == kMode3D) {
            if (MaterialRenderer* current = currentRenderer()) current->onUnsetMaterial();
        }
        renderMode_ = kMode2D;
        // Tells apply2DRenderStates, which would otherwise see its own mode and change nothing,
        // that the states on the device are not a material's.
        fixed2DOnDevice_ = true;
    }
    if (texture) {
        Api::setSamplerState(d, 0, D3DSAMP_MINFILTER, Api::kImageFilter);
        Api::setSamplerState(d, 0, D3DSAMP_MIPFILTER, Api::kImageMipFilter);
        Api::setSamplerState(d, 0, D3DSAMP_MAGFILTER, Api::kImageFilter);
    }
    d3d::applyFixed2DCombine(d, alpha, texture, alphaChannel);
}

// ---- Primitives ----

template <class Api>
void Driver<Api>::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                 u32 primitiveCount, VertexType vertexType, IndexType indexType,
                                 PrimitiveType primitiveType) {
    // A call over the device's limit is dropped whole, not split, and does not reach the base
    // class either.
    if (primitiveCount > getMaxPrimitiveCount()) {
        char line[128];
        std::snprintf(line, sizeof line, "Could not draw triangles, too many primitives(%u), maxium is %u.",
                      primitiveCount, getMaxPrimitiveCount());
        getLogger()->writeText(line, 3);
        return;
    }
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, indexType,
                                primitiveType);
    if (!vertices || primitiveCount == 0 || !device_) return;
    const s32 type = static_cast<s32>(vertexType);
    (void)setVertexType(type);
    u32 stride = getVertexSize(vertexType);
    // 24 bytes is the size of the plain vertex: position, colour and one pair of texture
    // coordinates, as in format 0.
    if (stride == 0) stride = 24;
    const D3DFORMAT indexFormat = indexType == IndexType::Bits16 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;

    // Stays false in the shadow and overlay modes, where nothing is drawn: the caller has to apply
    // the 2D or 3D states first to leave them.
    bool ready = false;
    if (renderMode_ == kMode2D)
        ready = apply2DRenderStates();
    else if (renderMode_ == kMode3D)
        ready = apply3DRenderStates();
    if (!ready) return;

    // The result may point into reordered_, which the next call overwrites, so it must be used up
    // by the draw that follows. Direct3D copies user memory during the call, which makes that
    // enough.
    const void* data = d3d::deviceVertexOrder(vertices, vertexCount, stride, type, reordered_);
    d3d::drawUserPrimitives(device_, data, vertexCount, stride, indices, indexFormat, primitiveCount,
                            primitiveType, material_.thickness);
}

// Sets no state of its own: the caller must have selected the vertex format that fits the stride,
// and have checked device_.
template <class Api>
void Driver<Api>::drawQuad(const void* vertices, u32 stride) {
    (void)device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, detail::kQuadIndices, D3DFMT_INDEX16, vertices,
                                          stride);
}

// ---- 2D drawing ----

template <class Api>
void Driver<Api>::drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                            const IntRect* clip, color colour, bool useAlpha) {
    // Cuts the image by hand, first to the clip rectangle and then to the render target, moving
    // the source along, and turns the rest into a textured quad in clip space. An image cut down
    // to nothing returns before any state is changed apart from the bound texture.
    if (!texture || !device_) return;
    if (source.x1 < source.x0 || source.y1 < source.y0) return;
    if (!setTexture(0, texture)) return;
    IntPoint at = pos;
    IntPoint from{source.x0, source.y0};
    s32 width = source.width();
    s32 height = source.height();
    if (clip) {
        // A cut on the left or top moves the source by the same amount, so the visible part keeps
        // its place. With the image at x = 90, 64 wide, and the clip starting at 100, 10 columns
        // go: the width becomes 54, the source starts 10 further right and the drawing at 100.
        if (at.x < clip->x0) {
            const s32 cut = clip->x0 - at.x;
            width -= cut;
            if (width < 1) return;
            from.x += cut;
            at.x = clip->x0;
        }
        // A cut on the right or bottom only shortens the size; the source start stays.
        if (at.x + width > clip->x1) {
            width -= at.x + width - clip->x1;
            if (width < 1) return;
        }
        if (at.y < clip->y0) {
            const s32 cut = clip->y0 - at.y;
            height -= cut;
            if (height < 1) return;
            from.y += cut;
            at.y = clip->y0;
        }
        if (at.y + height > clip->y1) {
            height -= at.y + height - clip->y1;
            if (height < 1) return;
        }
    }
    const Dimension2D& target = getRenderTargetSize();
    const s32 W = static_cast<s32>(target.width);
    const s32 H = static_cast<s32>(target.height);
    // at.x is negative here, so adding it shrinks the width and subtracting it moves the source
    // right. At -8 a 64 wide image keeps 56 columns and starts at source column 8. at.x must be
    // zeroed last.
    if (at.x < 0) {
        width += at.x;
        if (width < 1) return;
        from.x -= at.x;
        at.x = 0;
    }
    if (at.x + width > W) {
        width -= at.x + width - W;
        if (width < 1) return;
    }
    if (at.y < 0) {
        height += at.y;
        if (height < 1) return;
        from.y -= at.y;
        at.y = 0;
    }
    if (at.y + height > H) {
        height -= at.y + height - H;
        if (height < 1) return;
    }
    // The source rectangle is in pixels of the original image, so its size is the divisor,
    // whatever size the texture itself has.
    const Dimension2D& original = texture->getOriginalSize();
    const f32 ow = static_cast<f32>(original.width ? original.width : 1);
    const f32 oh = static_cast<f32>(original.height ? original.height : 1);
    // The half texel makes up for pixel centres lying on whole coordinates, since this quad is not
    // shifted as pixelProjection shifts. With the source starting at 10 in a 64 wide image, the
    // first pixel samples 10.5 / 64, the centre of texel 10.
    const f32 u0 = (static_cast<f32>(from.x) + 0.5f) / ow;
    const f32 u1 = (static_cast<f32>(from.x) + 0.5f + static_cast<f32>(width)) / ow;
    const f32 v0 = (static_cast<f32>(from.y) + 0.5f) / oh;
    const f32 v1 = (static_cast<f32>(from.y) + 0.5f + static_cast<f32>(height)) / oh;
    f32 x0, x1, y0, y1;
    // The versions differ in rounding for odd sizes. For even ones they agree: x = 100 on an 800
    // wide target gives -300 / 400 = -0.75 in both. With a height of 601 the top edge is 301 / 300
    // in the older and 600 / 601 in the newer.
    if constexpr (Api::kOlder) {
        const s32 halfW = W / 2 > 0 ? W / 2 : 1;
        const s32 halfH = H / 2 > 0 ? H / 2 : 1;
        x0 = static_cast<f32>(at.x - W / 2) / static_cast<f32>(halfW);
        x1 = static_cast<f32>(at.x + width - W / 2) / static_cast<f32>(halfW);
        y0 = static_cast<f32>(H - H / 2 - at.y) / static_cast<f32>(halfH);
        y1 = static_cast<f32>(H - H / 2 - (at.y + height)) / static_cast<f32>(halfH);
    } else {
        const f32 sx = 2.0f / static_cast<f32>(W ? W : 1);
        const f32 sy = 2.0f / static_cast<f32>(H ? H : 1);
        x0 = static_cast<f32>(at.x - W / 2) * sx;
        x1 = static_cast<f32>(at.x + width - W / 2) * sx;
        y0 = static_cast<f32>(H / 2 - at.y) * sy;
        y1 = static_cast<f32>(H / 2 - (at.y + height)) * sy;
    }
    // The normals can stay zero because setFixed2DStates switches lighting off.
    const detail::NormalVertex quad[4] = {
        {x0, y0, 0, 0, 0, 0, colour.value, u0, v0},
        {x1, y0, 0, 0, 0, 0, colour.value, u1, v0},
        {x1, y1, 0, 0, 0, 0, colour.value, u1, v1},
        {x0, y1, 0, 0, 0, 0, colour.value, u0, v1},
    };
    // Blending for the colour is asked for only if the colour is not opaque; the texture's own
    // alpha is a separate choice, useAlpha.
    setFixed2DStates(colour.getAlpha() < 255, true, useAlpha);
    (void)setVertexType(2);
    drawQuad(quad, sizeof(detail::NormalVertex));
}

template <class Api>
void Driver<Api>::drawRectangle(const IntRect& area, color topLeft, color topRight, color bottomLeft,
                                color bottomRight, const IntRect* clip) {
    if (!device_) return;
    IntRect r = area;
    // Clipping never turns the rectangle inside out: a start past the end is pulled back to it. An
    // area from 0 to 50 against a clip from 100 to 200 becomes 50 to 50, a quad of no width.
    if (clip) {
        r.x1 = std::min(r.x1, clip->x1);
        r.y1 = std::min(r.y1, clip->y1);
        r.x0 = std::max(r.x0, clip->x0);
        r.y0 = std::max(r.y0, clip->y0);
        if (r.x0 > r.x1) r.x0 = r.x1;
        if (r.y0 > r.y1) r.y0 = r.y1;
    } else if (r.x1 < r.x0) {
        return;
    }
    if (r.y1 < r.y0) return;
    const f32 l = static_cast<f32>(r.x0), t = static_cast<f32>(r.y0);
    const f32 rt = static_cast<f32>(r.x1), b = static_cast<f32>(r.y1);
    const DriverVertex quad[4] = {
        {vector3d(l, t, 0), topLeft, vector2d(0, 0)},
        {vector3d(rt, t, 0), topRight, vector2d(0, 0)},
        {vector3d(rt, b, 0), bottomRight, vector2d(0, 0)},
        {vector3d(l, b, 0), bottomLeft, vector2d(0, 0)},
    };
    (void)apply2DRenderStates();
    // The stage is emptied after the material states are applied, so that the corner colours show
    // without a texture. material_ itself is unchanged; setMaterial binds its textures again.
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    drawQuad(quad, sizeof(DriverVertex));
}

template <class Api>
void Driver<Api>::drawLine(const vector2d& start, const vector2d& end, color colour) {
    // Both ends are in pixels and pass through the pixel projection; there is no clipping by hand
    // as in drawImage.
    if (!device_) return;
    const DriverVertex line[2] = {
        {vector3d(start.X, start.Y, 0), colour, vector2d(0, 0)},
        {vector3d(end.X, end.Y, 0), colour, vector2d(0, 0)},
    };
    (void)apply2DRenderStates();
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    (void)device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(DriverVertex));
}

template <class Api>
void Driver<Api>::drawPixel(u32 x, u32 y, color colour) {
    if (!device_) return;
    const Dimension2D& target = getRenderTargetSize();
    if (x > target.width || y > target.height) return;
    const DriverVertex point{vector3d(static_cast<f32>(x), static_cast<f32>(y), 0), colour, vector2d(0, 0)};
    (void)apply2DRenderStates();
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    (void)device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(DriverVertex));
}

template <class Api>
void Driver<Api>::draw3DLine(const vector3d& start, const vector3d& end, color colour) {
    // The vertex type is set before the 3D states because the renderer receives it in onRender.
    // The line takes on the current material and the stored world transform.
    if (!device_) return;
    (void)setVertexType(2);
    (void)apply3DRenderStates();
    const detail::NormalVertex line[2] = {
        {start.X, start.Y, start.Z, 0, 0, 0, colour.value, 0, 0},
        {end.X, end.Y, end.Z, 0, 0, 0, colour.value, 0, 0},
    };
    (void)device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(detail::NormalVertex));
}

// ---- Render targets and viewport ----

template <class Api>
bool Driver<Api>::setRenderTarget(IDriverTexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                  color clearColor) {
    if (!device_) return false;
    bool result = true;
    if (texture) {
        // All checks come before the device is touched, so a refused texture leaves the present
        // target, its size and its contents as they were.
        if (texture->getDriverType() != Api::kDriverType) {
            getLogger()->writeText("Fatal Error: Tried to set a texture not owned by this driver.", 3);
            return false;
        }
        if (!texture->isRenderTarget()) {
            getLogger()->writeText("Fatal Error: Tried to set a non render target texture as render target.", 3);
            return false;
        }
        const Dimension2D& size = texture->getSize();
        // The limit matters because Direct3D wants a depth buffer at least as large as the colour
        // target. A derived driver can allow more by overriding maxRenderTargetSize.
        const Dimension2D& largest = maxRenderTargetSize();
        if (size.width > largest.width || size.height > largest.height) {
            getLogger()->writeText("Error: Tried to set a render target texture which is bigger than the screen.",
                                   3);
            return false;
        }
        // Saved only when the first texture becomes the target. Going straight from one texture to
        // another keeps the frame buffer here, not the first texture. Direct3D adds a reference to
        // the surface it returns; it is given back on return to the frame buffer, before a reset,
        // or in the destructor.
        if (!previousRenderTarget_) {
            if (FAILED(Api::getRenderTarget(device_, &previousRenderTarget_)) || !previousRenderTarget_) {
                previousRenderTarget_ = nullptr;
                getLogger()->writeText("Could not get previous render target.", 3);
                return false;
            }
        }
        auto* target = static_cast<TextureClass*>(texture);
        Surface* surface = target->getRenderTargetSurface();
        if (!surface || FAILED(Api::setRenderTarget(device_, surface))) {
            getLogger()->writeText("Error: Could not set render target.", 3);
            // The older driver goes on to the new size and the clear.
            if constexpr (!Api::kOlder) return false;
            result = false;
        } else {
            target->markContentDrawn();
        }
        renderTargetSize_ = size;
    } else {
        if (previousRenderTarget_) {
            if (FAILED(Api::setRenderTarget(device_, previousRenderTarget_))) {
                getLogger()->writeText("Error: Could not set back to previous render target.", 3);
                result = false;
            }
            // The reference is dropped even if the switch back failed, so the next texture target
            // starts by asking the device again.
            previousRenderTarget_->Release();
            previousRenderTarget_ = nullptr;
        }
        renderTargetSize_ = {0, 0};
    }
    // The pixel projection follows the size of the target drawn to.
    transformChanged_ = true;
    // The clear affects whichever target is now set. The stencil is not included; beginScene and
    // drawShadowOverlay clear that.
    if (clearBackBuffer || clearZBuffer) {
        DWORD flags = 0;
        if (clearBackBuffer) flags |= D3DCLEAR_TARGET;
        if (clearZBuffer) flags |= D3DCLEAR_ZBUFFER;
        (void)device_->Clear(0, nullptr, flags, clearColor.value, 1.0f, 0);
    }
    return result;
}

template <class Api>
const Dimension2D& Driver<Api>::getRenderTargetSize() const {
    // A width of 0 stands for the frame buffer, whose size is the screen's; setRenderTarget and
    // releaseDefaultPool write it so.
    return renderTargetSize_.width != 0 ? renderTargetSize_ : screenSize_;
}

template <class Api>
void Driver<Api>::setViewport(const IntRect& area) {
    IntRect vp = area;
    const s32 w = static_cast<s32>(screenSize_.width);
    const s32 h = static_cast<s32>(screenSize_.height);
    // The far edges are cut first, then the near ones, and last a near edge past the far one is
    // pulled back. On an 800 wide screen 700 to 900 becomes 700 to 800, while 900 to 1000 becomes
    // 800 to 800, which is empty.
    if (vp.x1 > w) vp.x1 = w;
    if (vp.y1 > h) vp.y1 = h;
    if (vp.x0 < 0) vp.x0 = 0;
    if (vp.y0 < 0) vp.y0 = 0;
    if (vp.y0 > vp.y1) vp.y0 = vp.y1;
    if (vp.x0 > vp.x1) vp.x0 = vp.x1;
    bool ok = false;
    if (vp.width() > 0 && vp.height() > 0 && device_) {
        typename Api::Viewport viewport;
        viewport.X = static_cast<DWORD>(vp.x0);
        viewport.Y = static_cast<DWORD>(vp.y0);
        viewport.Width = static_cast<DWORD>(vp.width());
        viewport.Height = static_cast<DWORD>(vp.height());
        viewport.MinZ = 0.0f;
        viewport.MaxZ = 1.0f;
        ok = SUCCEEDED(device_->SetViewport(&viewport));
    }
    // An empty area is not sent to the device and ends up here with the same warning as a refused
    // one. viewport_ takes the cut rectangle in either case.
    if (!ok) getLogger()->writeText("Failed setting the viewport.", 2);
    viewport_ = vp;
}

// ---- Transforms ----

template <class Api>
void Driver<Api>::setTransform(TransformState state, const matrix4& mat) {
    const u32 index = static_cast<u32>(state);
    if (index >= kTransformCount) return;
    // The older driver's texture matrices leave the 2D modes' transforms
    // as they are.
    if (!Api::kOlder || index <= 2) transformChanged_ = true;
    if (device_) {
        const D3DMATRIX m = detail::toD3D(mat);
        switch (index) {
            case 0: (void)device_->SetTransform(D3DTS_VIEW, &m); break;
            case 1: (void)device_->SetTransform(D3DTS_WORLD, &m); break;
            case 2: (void)device_->SetTransform(D3DTS_PROJECTION, &m); break;
            default: {
                // Slots from 3 on are texture matrices, so slot 4 belongs to stage 1. Setting one
                // also switches on the stage's coordinate transform with two components;
                // setTexture switches it off when the stage is emptied.
                const DWORD stage = index - 3;
                (void)device_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                const D3DMATRIX& given = mat == identityMatrix() ? d3d::unitMatrix() : m;
                (void)device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &given);
                break;
            }
        }
    }
    // Stored even without a device, so that initDriver's first 3D states send it.
    transforms_[index] = mat;
}

// ---- Scissor, clip planes ----

template <class Api>
bool Driver<Api>::setClipPlane(u32 index, const ClipPlane& plane, bool enable) {
    // Indices past the device's own count are refused; that count is 0 until initDriver has read
    // it.
    if (index >= userClipPlanes_ || !device_) return false;
    if (enable)
        d3d::setWorldClipPlane(device_, index, plane,
                               transforms_[static_cast<u32>(TransformState::World)]);
    enableClipPlane(index, enable);
    return true;
}

template <class Api>
void Driver<Api>::enableClipPlane(u32 index, bool enable) {
    if (index >= userClipPlanes_ || !device_) return;
    d3d::setClipPlaneBit(device_, index, enable);
}

// ---- Fog, ambient, lights, depth ----

template <class Api>
void Driver<Api>::setFog(color colour, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                         bool rangeFog) {
    // The base class comes first and is called even without a device; initDriver and reset later
    // replay the fog from fog_.
    CNullDriver::setFog(colour, linear, start, end, density, pixelFog, rangeFog);
    if (!device_) return;
    d3d::applyFog(device_, colour, linear, start, end, density, pixelFog, rangeFog);
}

template <class Api>
void Driver<Api>::setAmbientColor(const colorf& colour) {
    if (!device_) return;
    // Kept so that reset can send it again after the device has lost it.
    ambientColor_ = colour;
    (void)device_->SetRenderState(D3DRS_AMBIENT, colour.toColor().value);
}

template <class Api>
void Driver<Api>::clearLights() {
    // Direct3D keeps a light on until told otherwise, so each one handed out is switched off. With
    // lastLight_ at -1 the loop does nothing, and the next light added takes index 0 again.
    if (device_)
        for (s32 i = 0; i <= lastLight_; ++i) (void)device_->LightEnable(static_cast<DWORD>(i), 0);
    lastLight_ = -1;
    CNullDriver::clearLights();
}

template <class Api>
s32 Driver<Api>::addLight(const DriverLight& light) {
    (void)CNullDriver::addLight(light);
    if (!device_) return -1;
    // The second argument bounds the light's range: the square root of the largest float is the
    // greatest range Direct3D accepts, as its square still fits a float.
    const typename Api::Light l = d3d::toDeviceLight(light, maxLightDistance_);
    ++lastLight_;
    if (FAILED(device_->SetLight(static_cast<DWORD>(lastLight_), &l))) return -1;
    (void)device_->LightEnable(static_cast<DWORD>(lastLight_), 1);
    return lastLight_;
}

template <class Api>
void Driver<Api>::setLightEnabled(s32 index, bool on) {
    // Valid indices are those addLight has returned since the last clearLights.
    if (device_ && index >= 0 && index <= lastLight_)
        (void)device_->LightEnable(static_cast<DWORD>(index), on ? 1 : 0);
}

template <class Api>
void Driver<Api>::clearZBuffer() {
    if (!device_) return;
    // Clears to 1, the farthest depth, and leaves colour and stencil alone, so it can be used in
    // the middle of a frame.
    if (FAILED(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0)))
        getLogger()->writeText(Api::kClearZFailedText, 2);
}

// ---- Stencil shadows ----

template <class Api>
void Driver<Api>::enterShadowMode(u32 mode) {
    Device* d = device_;
    // The two shadow modes share their transforms and states and differ in the stencil operations,
    // so switching between them skips the large block below.
    const bool inShadowMode = renderMode_ == kModeShadowDepthFail || renderMode_ == kModeShadowDepthPass;
    if (!inShadowMode || transformChanged_) {
        (void)d->SetTransform(D3DTS_VIEW, detail::ptrTo(detail::toD3D(transforms_[0])));
        (void)d->SetTransform(D3DTS_WORLD, detail::ptrTo(detail::toD3D(transforms_[1])));
        (void)d->SetTransform(D3DTS_PROJECTION, detail::ptrTo(detail::toD3D(transforms_[2])));
        transformChanged_ = false;
        for (u32 s = 0; s < kMaxTextureStages; ++s) (void)setTexture(s, nullptr);
        (void)Api::setVertexFormat(d, D3DFVF_XYZ);
        // The plain position format is not in kVertexFormats, so the remembered type is made
        // invalid; otherwise setVertexType could take the old format to be still current.
        lastVertexType_ = -1;
        d3d::applyShadowVolumeStates(d);
        // renderMode_ still holds the mode being left, so this must stay ahead of the assignment
        // below.
        if (renderMode_ == kMode3D) {
            if (MaterialRenderer* current = currentRenderer()) current->onUnsetMaterial();
        }
    }
    if (renderMode_ != mode) {
        d3d::applyShadowStencilOps(d, mode == kModeShadowDepthPass);
        renderMode_ = mode;
    }
    // The image states are gone from the device, and the mode change alone makes the next 2D or 3D
    // application send everything.
    fixed2DOnDevice_ = false;
}

template <class Api>
void Driver<Api>::drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) {
    // Without a stencil buffer there is nothing to count in, so volumes are skipped quietly and
    // the render mode stays as it was.
    if (!stencilBuffer_ || !triangles || count <= 0 || !device_) return;
    enterShadowMode(depthFail ? kModeShadowDepthFail : kModeShadowDepthPass);
    d3d::drawShadowVolumePasses(device_, triangles, count, depthFail);
}

template <class Api>
void Driver<Api>::drawShadowOverlay(bool clearStencil, color topLeft, color topRight, color bottomLeft,
                                    color bottomRight) {
    if (!stencilBuffer_ || !device_) return;
    Device* d = device_;
    // The states are set once on entry. Leaving needs no counterpart: the next 2D or 3D
    // application sees a different mode, switches the stencil test off and sends all material
    // states.
    if (renderMode_ != kModeStencilOverlay) {
        d3d::applyStencilOverlayStates(d);
        renderMode_ = kModeStencilOverlay;
        fixed2DOnDevice_ = false;
    }
    // One translucent corner is enough to need blending, since the colours are interpolated across
    // the quad.
    d3d::applyStencilOverlayBlend(d, topLeft.getAlpha() < 255 || topRight.getAlpha() < 255 ||
                                         bottomLeft.getAlpha() < 255 ||
                                         bottomRight.getAlpha() < 255);
    (void)setTexture(0, nullptr);
    (void)setVertexType(2);
    // The corners are those of clip space, so the quad covers the viewport without the pixel
    // projection. The depth of 0.9 lies inside Direct3D's range of 0 to 1 and is not clipped away.
    const detail::NormalVertex quad[4] = {
        {-1.0f, 1.0f, 0.9f, 0, 0, 1, topLeft.value, 0, 0},
        {1.0f, 1.0f, 0.9f, 0, 0, 1, topRight.value, 0, 0},
        {1.0f, -1.0f, 0.9f, 0, 0, 1, bottomRight.value, 0, 0},
        {-1.0f, -1.0f, 0.9f, 0, 0, 1, bottomLeft.value, 0, 0},
    };
    drawQuad(quad, sizeof(detail::NormalVertex));
    // Done after the quad, which reads the stencil; volumes drawn later in the same frame then
    // start from zero.
    if (clearStencil) (void)d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

}  // namespace kyr::d3d
