// What the Direct3D 8 driver does its own way: the older present parameters
// and the windowed wait for the vertical blank, multisampling switched on at
// start-up, the vertex format through the vertex shader handle, its failure
// texts, the scissor kept by clip planes, images cut by their clip
// rectangle and render targets in the back buffer's format. The shared
// driver is instantiated here for version 8.
#include "engine/video/d3d8/d3d8_driver.h"

#include "engine/device/device_win32.h"
#include "engine/video/d3d8/d3d8_texture.h"
#include "engine/video/d3d9/d3d_driver_impl.h"

namespace kyr {

template class d3d::Driver<D3D8Api>;

namespace {

// The fixed-function vertex format the device starts with (position,
// colour, one texture coordinate set).
constexpr DWORD kStandardVertexFormat = 0x142;

}  // namespace

CD3D8Driver::CD3D8Driver(const D3D8DriverParameters& parameters, CFileSystem* fileSystem)
    : Driver(parameters, fileSystem) {}

void CD3D8Driver::choosePresentation(const D3DDISPLAYMODE& mode, Logger* log) {
    u8 antiAlias = parameters_.antiAlias;
    present_ = D3DPRESENT_PARAMETERS8();
    present_.BackBufferCount = 1;
    present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present_.EnableAutoDepthStencil = 1;
    present_.hDeviceWindow = parameters_.window;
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
    antiAlias_ = antiAlias;
}

void CD3D8Driver::prepareNewDevice(Logger* log) {
    lastVertexType_ = 0;
    if (FAILED(device_->SetVertexShader(kStandardVertexFormat))) log->writeText("Could not set vertex Shader.", 3);
    if (antiAlias_ > 1) (void)device_->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
}

void CD3D8Driver::afterFirstStates() {
    const DWORD anisotropy = caps_.MaxAnisotropy < 16 ? caps_.MaxAnisotropy : 16;
    for (DWORD stage = 0; stage < 4; ++stage)
        (void)device_->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, anisotropy);
}

void CD3D8Driver::beforePresent() {
    if (!windowedVsync_ || !(caps_.Caps & D3DCAPS_READ_SCANLINE)) return;
    D3DRASTER_STATUS status;
    for (u32 polls = 0; polls < kMaxVerticalBlankPolls; ++polls) {
        if (FAILED(device_->GetRasterStatus(&status)) || status.InVBlank) break;
        Sleep(0);
    }
}

void CD3D8Driver::logPresentFailure(HRESULT hr) {
    getLogger()->writeText(hr == D3DERR_DEVICELOST ? "DIRECT3D8 device lost." : "DIRECT3D8 present failed.", 2);
}

void CD3D8Driver::logResetFailure(HRESULT hr) {
    getLogger()->writeText(hr == D3DERR_DEVICELOST ? "Resetting failed due to device lost." : "Resetting failed.",
                           2);
}

void CD3D8Driver::restoreVertexFormat() {
    lastVertexType_ = 0;
    if (FAILED(device_->SetVertexShader(kStandardVertexFormat)))
        getLogger()->writeText("Could not set vertex Shader.", 3);
}

d3d::BasicStateOptions CD3D8Driver::basicStateOptions() const {
    d3d::BasicStateOptions options = Driver::basicStateOptions();
    // Multisampling is switched on once at start-up; the material's
    // anti-aliasing bits are not applied.
    options.applyAntiAliasing = false;
    return options;
}

bool CD3D8Driver::setVertexShaderConstant(const c8*, const f32*, s32) {
    getLogger()->writeText("Cannot set constant, no HLSL supported in D3D8", 1);
    return false;
}

bool CD3D8Driver::setPixelShaderConstant(const c8*, const f32*, s32) {
    getLogger()->writeText("Cannot set constant, no HLSL supported in D3D8", 1);
    return false;
}

IDriverTexture* CD3D8Driver::createRenderTargetTexture(const Dimension2D& size, ColorFormat) {
    return new CD3D8Texture(this, size);
}

void CD3D8Driver::drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                            const IntRect* clip, const color* colours, bool useAlpha) {
    if (!texture || !device_) return;
    // The older device has no scissor test: the clip rectangle cuts the
    // quad itself, its texture coordinates and colours following the cut,
    // and the quad is drawn in the image operations' fixed states, as the
    // newer driver draws it.
    IntRect drawn = destination;
    if (clip) {
        drawn = intersect(destination, *clip);
        if (drawn.isEmpty()) return;
    }
    const f32 dw = static_cast<f32>(destination.width() ? destination.width() : 1);
    const f32 dh = static_cast<f32>(destination.height() ? destination.height() : 1);
    auto fractionX = [&](s32 x) { return static_cast<f32>(x - destination.x0) / dw; };
    auto fractionY = [&](s32 y) { return static_cast<f32>(y - destination.y0) / dh; };
    const Dimension2D& original = texture->getOriginalSize();
    const f32 ow = static_cast<f32>(original.width ? original.width : 1);
    const f32 oh = static_cast<f32>(original.height ? original.height : 1);
    auto texU = [&](f32 f) { return (static_cast<f32>(source.x0) + f * static_cast<f32>(source.width())) / ow; };
    auto texV = [&](f32 f) { return (static_cast<f32>(source.y0) + f * static_cast<f32>(source.height())) / oh; };
    const f32 fx0 = fractionX(drawn.x0), fx1 = fractionX(drawn.x1);
    const f32 fy0 = fractionY(drawn.y0), fy1 = fractionY(drawn.y1);
    const f32 u0 = texU(fx0), u1 = texU(fx1), v0 = texV(fy0), v1 = texV(fy1);
    const Dimension2D& target = getRenderTargetSize();
    const f32 sx = 2.0f / static_cast<f32>(target.width ? target.width : 1);
    const f32 sy = 2.0f / static_cast<f32>(target.height ? target.height : 1);
    // Half a pixel up and left, as the pixel projection has it: the
    // pixels' centres then meet the texels' centres rather than their edges.
    const f32 x0 = (static_cast<f32>(drawn.x0) - 0.5f) * sx - 1.0f;
    const f32 x1 = (static_cast<f32>(drawn.x1) - 0.5f) * sx - 1.0f;
    const f32 y0 = 1.0f - (static_cast<f32>(drawn.y0) - 0.5f) * sy;
    const f32 y1 = 1.0f - (static_cast<f32>(drawn.y1) - 0.5f) * sy;
    const color white(0xFFFFFFFFu);
    // Corners: colour 0 top left, 3 top right, 2 bottom right, 1 bottom left.
    const color topLeft = colours ? colours[0] : white;
    const color bottomLeft = colours ? colours[1] : white;
    const color bottomRight = colours ? colours[2] : white;
    const color topRight = colours ? colours[3] : white;
    auto colourAt = [&](f32 fx, f32 fy) {
        if (!clip) return fx < 0.5f ? (fy < 0.5f ? topLeft : bottomLeft) : (fy < 0.5f ? topRight : bottomRight);
        const color top = topRight.getInterpolated(topLeft, fx);
        const color bottom = bottomRight.getInterpolated(bottomLeft, fx);
        return bottom.getInterpolated(top, fy);
    };
    const d3d::detail::NormalVertex quad[4] = {
        {x0, y0, 0, 0, 0, 0, colourAt(fx0, fy0).value, u0, v0},
        {x1, y0, 0, 0, 0, 0, colourAt(fx1, fy0).value, u1, v0},
        {x1, y1, 0, 0, 0, 0, colourAt(fx1, fy1).value, u1, v1},
        {x0, y1, 0, 0, 0, 0, colourAt(fx0, fy1).value, u0, v1},
    };
    const bool alpha = topLeft.getAlpha() < 255 || topRight.getAlpha() < 255 || bottomLeft.getAlpha() < 255 ||
                       bottomRight.getAlpha() < 255;
    setFixed2DStates(alpha, true, useAlpha);
    if (!setTexture(0, texture)) return;
    (void)setVertexType(2);
    drawQuad(quad, sizeof(d3d::detail::NormalVertex));
}

void CD3D8Driver::setScissorRect(const IntRect& area) {
    CNullDriver::setScissorRect(area);
    scissorPlanesRect_ = area;
}

void CD3D8Driver::enableScissor(bool on) {
    CNullDriver::enableScissor(on);
    if (!on) {
        for (u32 i = 0; i < 4; ++i) enableClipPlane(i, false);
        return;
    }
    // Planes keep a point p where a px + b py + c pz + d >= 0.
    const f32 left = static_cast<f32>(scissorPlanesRect_.x0);
    const f32 top = static_cast<f32>(scissorPlanesRect_.y0);
    const f32 right = static_cast<f32>(scissorPlanesRect_.x1);
    const f32 bottom = static_cast<f32>(scissorPlanesRect_.y1);
    const ClipPlane planes[4] = {
        {0.0f, 1.0f, 0.0f, -top},
        {-1.0f, 0.0f, 0.0f, right},
        {0.0f, -1.0f, 0.0f, bottom},
        {1.0f, 0.0f, 0.0f, -left},
    };
    for (u32 i = 0; i < 4; ++i) (void)setClipPlane(i, planes[i], true);
}

// ---- Creation ----

IGraphicsDriver* createDirect3D8Driver(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
    return d3d::createStartedDriver<CD3D8Driver, D3D8DriverParameters>(record, fileSystem);
}

void registerDirect3D8Factory() {
    win32DriverFactories().video[static_cast<s32>(VideoDriverType::Direct3D8)] = &createDirect3D8Driver;
}

}  // namespace kyr
