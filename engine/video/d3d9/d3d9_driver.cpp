// What the Direct3D 9 driver does its own way: present parameters with
// multisample quality, the adapter's vendor and alpha to coverage, the back
// buffer's format, the failure texts of present and reset, the scissor
// test, images clipped by the scissor and render targets of any format.
// The shared driver is instantiated here for version 9.
#include "engine/video/d3d9/d3d9_driver.h"

#include "engine/device/device_win32.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d9_texture.h"
#include "engine/video/d3d9/d3d_driver_impl.h"

namespace kyr {

// Supplies the steps that the shared driver template leaves to version 9. During setup noteAdapter
// stores the vendor, choosePresentation fills present_, beforeFirstStates settles alpha to
// coverage from that vendor, and afterFirstStates reads the format the back buffer really got. The
// results live in members, some of which basicStateOptions hands on to the render state code, so
// the vendor must be known before beforeFirstStates runs. The rest covers images, the scissor,
// constants by name, and a factory function that registerDirect3D9Factory puts into the table of
// driver factories.
template class d3d::Driver<D3D9Api>;

CD3D9Driver::CD3D9Driver(const D3D9DriverParameters& parameters, CFileSystem* fileSystem)
    : Driver(parameters, fileSystem), creationSize_(parameters.screenSize), antiAlias_(parameters.antiAlias) {}

void CD3D9Driver::noteAdapter(const D3DADAPTER_IDENTIFIER9& identifier) {
    vendorId_ = static_cast<u16>(identifier.VendorId);
    vendorName_ = d3d9::vendorNameOf(vendorId_);
}

void CD3D9Driver::choosePresentation(const D3DDISPLAYMODE& mode, Logger* log) {
    // Zeroing first matters: in a window the back buffer's width and height stay 0, which makes
    // Direct3D take the size of the window's client area, and MultiSampleType stays at none unless
    // the loop below finds a mode.
    present_ = D3DPRESENT_PARAMETERS();
    present_.BackBufferCount = 1;
    present_.EnableAutoDepthStencil = 1;
    present_.PresentationInterval = parameters_.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Direct3D 9 allows multisampling with the discard swap effect alone.
    present_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    if (fullscreen_) {
        present_.BackBufferWidth = creationSize_.width;
        present_.BackBufferHeight = creationSize_.height;
        present_.BackBufferFormat = parameters_.bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        present_.Windowed = 0;
        present_.FullScreen_RefreshRateInHz = 0;
    } else {
        present_.hDeviceWindow = parameters_.window;
        present_.BackBufferFormat = mode.Format;
        present_.Windowed = 1;
    }

    if (antiAlias_ > 0) {
        if (antiAlias_ > kMaxAntiAlias) antiAlias_ = kMaxAntiAlias;
        u8 count = antiAlias_;
        // Tries the wished count and then each lower one. With 4 wished and a device that takes 2,
        // the checks for 4 and 3 fail and 2 is kept; if it reports 3 quality levels, the quality
        // becomes 2, since levels count from 0. The back buffer's format must be set by now
        // because the check depends on it.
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
        // Holds the count in use from here on, or 0 when none was accepted, so basicStateOptions
        // and getAntiAlias tell what the device does and not what was asked for.
        antiAlias_ = count;
        if (count == 0)
            log->writeText("Anti aliasing disabled because hardware/driver lacks necessary caps.", 2);
    }
}

void CD3D9Driver::prepareNewDevice(Logger*) { (void)setVertexType(0); }

void CD3D9Driver::beforeFirstStates() {
    // 0x10DE is NVIDIA's vendor id and 0x1002 is ATI's, as in vendorNameOf. The first is asked
    // through a special format code, the second is taken to have the feature without a query, and
    // other vendors get none.
    if (vendorId_ == 0x10DE) {
        alphaToCoverage_ = d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE,
                                                   static_cast<D3DFORMAT>(kFourCCAlphaToCoverage)) == S_OK;
    } else {
        alphaToCoverage_ = vendorId_ == 0x1002;
    }
}

void CD3D9Driver::afterFirstStates() {
    // Set first, so that a failed query still leaves a format from which colorFormat_ can be
    // derived.
    backBufferFormat_ = D3DFMT_A8R8G8B8;
    IDirect3DSurface9* backBuffer = nullptr;
    if (SUCCEEDED(D3D9Api::getBackBuffer(device_, &backBuffer)) && backBuffer) {
        D3DSURFACE_DESC desc;
        // X8R8G8B8 is stored as A8R8G8B8, the same 32-bit layout with the top byte used as alpha;
        // engineFormatOf gives 4 for both.
        if (SUCCEEDED(backBuffer->GetDesc(&desc)))
            backBufferFormat_ = desc.Format == D3DFMT_X8R8G8B8 ? D3DFMT_A8R8G8B8 : desc.Format;
        backBuffer->Release();
    }
    colorFormat_ = static_cast<ColorFormat>(d3d9::engineFormatOf(backBufferFormat_));
}

void CD3D9Driver::logPresentFailure(HRESULT hr) {
    const c8* text = hr == D3DERR_DEVICELOST      ? "Present failed: DIRECT3D9 device lost."
                     : hr == D3DERR_DEVICEREMOVED ? "Present failed: Device removed."
                     : hr == D3DERR_INVALIDCALL   ? "Present failed: Invalid Call"
                                                  : "DIRECT3D9 present failed.";
    getLogger()->writeText(text, 2);
}

void CD3D9Driver::logResetFailure(HRESULT hr) {
    const c8* text = hr == D3DERR_DEVICELOST            ? "Resetting failed due to device lost."
                     : hr == D3DERR_DEVICEREMOVED       ? "Resetting failed due to device removed."
                     : hr == D3DERR_DRIVERINTERNALERROR ? "Resetting failed due to internal error."
                     : hr == D3DERR_OUTOFVIDEOMEMORY    ? "Resetting failed due to out of memory."
                     : hr == D3DERR_DEVICENOTRESET      ? "Resetting failed due to not reset."
                     : hr == D3DERR_INVALIDCALL         ? "Resetting failed due to invalid call."
                                                        : "Resetting failed due to unknown reason: ";
    getLogger()->writeText(text, 2);
}

void CD3D9Driver::restoreVertexFormat() {
    // setVertexType skips a type equal to the last one, so the record is spoilt first to make type
    // 0 reach the device again.
    lastVertexType_ = -1;
    (void)setVertexType(0);
}

d3d::BasicStateOptions CD3D9Driver::basicStateOptions() const {
    d3d::BasicStateOptions options = Driver::basicStateOptions();
    options.applyAntiAliasing = true;
    options.alphaToCoverage = alphaToCoverage_;
    options.vendorId = vendorId_;
    options.multisampling = antiAlias_ > 0;
    return options;
}

bool CD3D9Driver::setVertexShaderConstant(const c8* name, const f32* floats, s32 count) {
    MaterialRenderer* renderer = currentRenderer();
    // The flag picks the vertex shader's constants when true and the pixel shader's when false.
    // With no renderer for the current material the answer is false.
    return renderer && d3d::setRendererVariable(renderer, true, name, floats, count);
}

bool CD3D9Driver::setPixelShaderConstant(const c8* name, const f32* floats, s32 count) {
    MaterialRenderer* renderer = currentRenderer();
    return renderer && d3d::setRendererVariable(renderer, false, name, floats, count);
}

IDriverTexture* CD3D9Driver::createRenderTargetTexture(const Dimension2D& size, ColorFormat format) {
    return new CD3D9Texture(this, size, static_cast<s32>(format));
}

void CD3D9Driver::drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                            const IntRect* clip, const color* colours, bool useAlpha) {
    if (!texture || !device_) return;
    const Dimension2D& original = texture->getOriginalSize();
    const f32 ow = static_cast<f32>(original.width ? original.width : 1);
    const f32 oh = static_cast<f32>(original.height ? original.height : 1);
    const f32 u0 = static_cast<f32>(source.x0) / ow, u1 = static_cast<f32>(source.x1) / ow;
    const f32 v0 = static_cast<f32>(source.y0) / oh, v1 = static_cast<f32>(source.y1) / oh;
    const Dimension2D& target = getRenderTargetSize();
    const f32 sx = 2.0f / static_cast<f32>(target.width ? target.width : 1);
    const f32 sy = 2.0f / static_cast<f32>(target.height ? target.height : 1);
    // Half a pixel up and left, as the pixel projection has it: the
    // pixels' centres then meet the texels' centres, so that an image drawn
    // at its own size is not blurred by the filter nor takes texels from
    // its opposite edge.
    const f32 x0 = (static_cast<f32>(destination.x0) - 0.5f) * sx - 1.0f;
    // On a target 800 wide sx is 0.0025, so a destination edge at 100 lands at 99.5 * 0.0025 - 1 =
    // -0.75125.
    const f32 x1 = (static_cast<f32>(destination.x1) - 0.5f) * sx - 1.0f;
    const f32 y0 = 1.0f - (static_cast<f32>(destination.y0) - 0.5f) * sy;
    const f32 y1 = 1.0f - (static_cast<f32>(destination.y1) - 0.5f) * sy;
    const color white(0xFFFFFFFFu);
    const color c[4] = {colours ? colours[0] : white, colours ? colours[1] : white,
                        colours ? colours[2] : white, colours ? colours[3] : white};
    // The caller's colours run anticlockwise from the top left (0 top left, 1 bottom left, 2
    // bottom right, 3 top right) while the quad runs clockwise, hence the order 0, 3, 2, 1.
    const d3d::detail::NormalVertex quad[4] = {
        {x0, y0, 0, 0, 0, 0, c[0].value, u0, v0},
        {x1, y0, 0, 0, 0, 0, c[3].value, u1, v0},
        {x1, y1, 0, 0, 0, 0, c[2].value, u1, v1},
        {x0, y1, 0, 0, 0, 0, c[1].value, u0, v1},
    };
    const bool alpha = c[0].getAlpha() < 255 || c[1].getAlpha() < 255 || c[2].getAlpha() < 255 ||
                       c[3].getAlpha() < 255;
    setFixed2DStates(alpha, true, useAlpha);
    if (!setTexture(0, texture)) return;
    (void)setVertexType(2);
    if (clip) {
        (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        const RECT area{clip->x0, clip->y0, clip->x1, clip->y1};
        (void)device_->SetScissorRect(&area);
    }
    drawQuad(quad, sizeof(d3d::detail::NormalVertex));
    if (clip) (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

void CD3D9Driver::setScissorRect(const IntRect& area) {
    CNullDriver::setScissorRect(area);
    if (!device_) return;
    // Negative edges are cut to 0, so -5 to 40 becomes 0 to 40; the base class gets the area as
    // given.
    const RECT r{std::max(area.x0, 0), std::max(area.y0, 0), std::max(area.x1, 0), std::max(area.y1, 0)};
    (void)device_->SetScissorRect(&r);
}

void CD3D9Driver::enableScissor(bool on) {
    CNullDriver::enableScissor(on);
    if (device_) (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, on ? 1u : 0u);
}

// ---- Creation ----

IGraphicsDriver* createDirect3D9Driver(const DeviceCreationRecord& record, CFileSystem* fileSystem) {
    return d3d::createStartedDriver<CD3D9Driver, D3D9DriverParameters>(record, fileSystem);
}

// Has to run before a device looks up its driver by type; calling it again stores the same
// pointer.
void registerDirect3D9Factory() {
    win32DriverFactories().video[static_cast<s32>(VideoDriverType::Direct3D9)] = &createDirect3D9Driver;
}

}  // namespace kyr
