// The device core shared by both generations of the software Direct3D
// devices: buffers, state calls with their checks, the scene, drawing,
// presenting and the lost-device cycle.
#include "engine/platform/cursor_services.h"
#include "engine/platform/d3d_soft_objects.h"

#include <algorithm>

namespace kyr::softd3d {

// Checks the arguments of device calls and keeps what they set in one state object, which the
// clear and draw functions take whole. resolvePresentParameters completes the sizes and formats a
// device is made with, and setUp builds the buffers and default state that the other methods rely
// on. A frame runs from beginScene through the draws to endScene and then present, as drawing
// outside a scene and presenting inside one are refused. present leaves its picture in front_,
// where copyFront reads it. While suppressed() is true, clears and draws succeed without
// rendering, but present reports the loss.
HRESULT makeTextureData(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        TexturePtr* texture) {
    *texture = nullptr;
    // Taken from makeCaps and not from constants, so limits lowered by a caps hook hold here too.
    // kMaxSurfaceSide still applies if a hook raises them.
    const D3DCAPS caps = makeCaps();
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return D3DERR_INVALIDCALL;
    }
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || levels > 1)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    if (colorFormatBytes(format) == 0 || textureFormatRefused(format)) return D3DERR_INVALIDCALL;
    const u32 full = fullLevelCount(width, height);
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    // Built aside and handed over only when all levels exist, so after a failure the caller's
    // pointer is still null.
    auto data = std::make_shared<TextureData>();
    u32 w = width, h = height;
    for (u32 i = 0; i < levels; ++i) {
        SurfacePtr level = makeSurface(w, h, format, pool, usage);
        if (!level) return E_OUTOFMEMORY;
        data->levels.push_back(std::move(level));
        // Each side halves on its own and stops at 1: an 8 by 2 texture has levels of 8 by 2, 4 by
        // 1, 2 by 1 and 1 by 1.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    *texture = std::move(data);
    return D3D_OK;
}

// Writes the values it settles on back into *pp, so the caller reads the real size, format and
// count there. Some fields may already be filled in when a later check fails. The device window
// goes before the focus window.
HRESULT resolvePresentParameters(D3DPRESENT_PARAMETERS* pp, WindowHandle focusWindow, WindowHandle* window) {
    if (!pp) return D3DERR_INVALIDCALL;
    if (pp->BackBufferCount > 1) return D3DERR_INVALIDCALL;
    *window = pp->hDeviceWindow != kNoWindow ? pp->hDeviceWindow : focusWindow;
    if (pp->Windowed) {
        // Only a windowed device may leave the format open. In full screen an unknown format
        // reaches the check below and is refused.
        if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = desktopMode().Format;
        if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
            u32 w = 0, h = 0;
            if (!clientSize(*window, &w, &h)) return D3DERR_INVALIDCALL;
            // Only the missing side is taken from the window: 0 by 480 in a client area 640 wide
            // gives 640 by 480. The minimum of 1 keeps a window with an empty client area from
            // asking for a surface without pixels.
            if (pp->BackBufferWidth == 0) pp->BackBufferWidth = std::max(1u, w);
            if (pp->BackBufferHeight == 0) pp->BackBufferHeight = std::max(1u, h);
        }
    } else if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (!backBufferFormatUsable(pp->BackBufferFormat)) return D3DERR_INVALIDCALL;
    const u32 samples = static_cast<u32>(pp->MultiSampleType);
    if (samples != 0 && checkMultiSample(0, D3DDEVTYPE_HAL, pp->MultiSampleType, nullptr) != D3D_OK) {
        return D3DERR_INVALIDCALL;
    }
    // A count of 0 means one back buffer. Larger counts were refused above, as the device holds a
    // single backBuffer.
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    return D3D_OK;
}

// Makes both surfaces in local variables before touching a member, so a failure leaves the earlier
// buffers and state as they were.
HRESULT DeviceCore::setUp(u32 width, u32 height, D3DFORMAT format, bool autoDepthOn, D3DFORMAT depthFormat) {
    if (!backBufferFormatUsable(format)) return D3DERR_INVALIDCALL;
    SurfacePtr color = makeSurface(width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET);
    if (!color) return D3DERR_INVALIDCALL;
    SurfacePtr depth;
    if (autoDepthOn) {
        // Asks the same check an application would, so a depth format the adapter does not offer
        // is refused here as well.
        if (!isDepthFormat(depthFormat) ||
            checkDeviceFormat(0, D3DDEVTYPE_HAL, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depthFormat) != D3D_OK) {
            return D3DERR_INVALIDCALL;
        }
        depth = makeSurface(width, height, depthFormat, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
        if (!depth) return D3DERR_INVALIDCALL;
    }
    backBuffer = std::move(color);
    autoDepth = std::move(depth);
    // Must come before the two targets are set, and needs the new autoDepth in place, since the
    // defaults depend on whether there is a depth buffer.
    setDefaultState(state, width, height, autoDepth != nullptr);
    state.renderTarget = backBuffer;
    state.depthStencil = autoDepth;
    fixedFunction = true;
    inScene_ = false;
    // Filled in place, because the vectors' sizes are the register counts that the shader constant
    // calls check against.
    std::fill(vertexConstants_.begin(), vertexConstants_.end(), 0.0f);
    std::fill(pixelConstants_.begin(), pixelConstants_.end(), 0.0f);
    return D3D_OK;
}

// The flag is tested first, so a device is told to reset only once the loss has ended. If it was
// last reset at epoch 1 and a loss raised the epoch to 2, it gets D3DERR_DEVICELOST until
// restoreDevices and D3DERR_DEVICENOTRESET after that.
HRESULT DeviceCore::cooperativeLevel() const {
    if (devicesLost()) return D3DERR_DEVICELOST;
    if (resetEpoch_ < lossEpoch()) return D3DERR_DEVICENOTRESET;
    return D3D_OK;
}

HRESULT DeviceCore::beginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT DeviceCore::endScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// Bad arguments are reported even while rendering is suppressed, since these checks come first.
HRESULT DeviceCore::clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, f32 z, DWORD stencil) {
    if (rectCount > 0 && !rects) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !state.depthStencil) return D3DERR_INVALIDCALL;
    // Relies on the line above, which has already refused a stencil clear without a depth surface,
    // so the pointer is not null here.
    if ((flags & D3DCLEAR_STENCIL) && state.depthStencil->stencil.empty()) return D3DERR_INVALIDCALL;
    if (suppressed()) return D3D_OK;
    softd3d::clear(state, rectCount, rects, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT DeviceCore::drawUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    if (!inScene_ || !vertices || primitiveCount > makeCaps().MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    // With fixedFunction off the draw is accepted but leaves no pixels, as shaders are not run.
    if (suppressed() || !fixedFunction) return D3D_OK;
    const u32 count = verticesForPrimitives(type, primitiveCount);
    // A vertex count of 0 for a positive number of primitives means that the type and number give
    // nothing drawable. Drawing zero primitives is allowed.
    if (primitiveCount > 0 && count == 0) return D3DERR_INVALIDCALL;
    return softd3d::draw(state, type, primitiveCount, vertices, stride, count, nullptr, false) ? D3D_OK
                                                                                              : D3DERR_INVALIDCALL;
}

HRESULT DeviceCore::drawIndexedUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT vertexCount, UINT primitiveCount,
                                  const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride) {
    if (!inScene_ || !vertices || !indices || primitiveCount > makeCaps().MaxPrimitiveCount) {
        return D3DERR_INVALIDCALL;
    }
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // Added in 64 bits so that the sum cannot wrap past the limit. Passing this also means that
    // the 32-bit sum given to draw below fits.
    if (static_cast<u64>(minVertexIndex) + vertexCount > makeCaps().MaxVertexIndex) return D3DERR_INVALIDCALL;
    if (suppressed() || !fixedFunction) return D3D_OK;
    if (primitiveCount > 0 && verticesForPrimitives(type, primitiveCount) == 0) return D3DERR_INVALIDCALL;
    // Indices count from the start of the vertex array, not from minVertexIndex, so draw needs the
    // end of the range: a minimum of 10 with 20 vertices passes 30.
    return softd3d::draw(state, type, primitiveCount, vertices, stride, minVertexIndex + vertexCount, indices,
                         indexFormat == D3DFMT_INDEX32)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

// Shows the back buffer in the window, or keeps the picture for getLastPresentedImage when the
// window cannot take it. In both cases front_ holds the picture afterwards.
HRESULT DeviceCore::present(const RECT* sourceRect, const RECT* destRect, WindowHandle window, bool discard) {
    if (inScene_) return D3DERR_INVALIDCALL;
    if (suppressed()) return D3DERR_DEVICELOST;
    RECT source{0, 0, static_cast<s32>(backBuffer->width), static_cast<s32>(backBuffer->height)};
    if (sourceRect) {
        // Clipped to the back buffer because pictureOf reads the rectangle without checking it. In
        // a 640 by 480 buffer, a source of -10 to 700 across becomes 0 to 640; one wholly outside
        // is refused.
        source.left = std::max(source.left, sourceRect->left);
        source.top = std::max(source.top, sourceRect->top);
        source.right = std::min(source.right, sourceRect->right);
        source.bottom = std::min(source.bottom, sourceRect->bottom);
        if (source.left >= source.right || source.top >= source.bottom) return D3DERR_INVALIDCALL;
    }
    // A discarding swap leaves the back buffer's contents undefined, so its
    // pixels are handed over rather than copied.
    pictureOf(*backBuffer, source, discard, &front_);
    // Set to the screen's corner first, so a picture without a window does not keep the position
    // of an earlier one.
    front_.screenX = 0;
    front_.screenY = 0;
    POINT origin;
    if (window != kNoWindow && ClientToScreen(window, &origin)) {
        front_.screenX = origin.x;
        front_.screenY = origin.y;
    }
    if (!showInWindow(window, front_, destRect)) storeWindowlessImage(front_);
    return D3D_OK;
}

HRESULT DeviceCore::copyFront(SurfaceData& dest) const {
    if (dest.format != D3DFMT_A8R8G8B8 || dest.isDepth()) return D3DERR_INVALIDCALL;
    copyFrontBuffer(front_, dest);
    return D3D_OK;
}

HRESULT DeviceCore::setTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (type) {
    case D3DTS_VIEW: state.view = *matrix; return D3D_OK;
    case D3DTS_PROJECTION: state.projection = *matrix; return D3D_OK;
    case D3DTS_WORLD: state.world = *matrix; return D3D_OK;
    default:
        if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
            // The enum value less D3DTS_TEXTURE0 is the stage, and the range test above keeps it
            // between 0 and 7.
            state.textureMatrix[type - D3DTS_TEXTURE0] = *matrix;
            return D3D_OK;
        }
        // The further world matrices (vertex blending) are kept by no one.
        if (type > D3DTS_WORLD && type < D3DTS_WORLD + 256) return D3D_OK;
        return D3DERR_INVALIDCALL;
    }
}

HRESULT DeviceCore::getTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) const {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (type) {
    case D3DTS_VIEW: *matrix = state.view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = state.projection; return D3D_OK;
    case D3DTS_WORLD: *matrix = state.world; return D3D_OK;
    default:
        if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
            *matrix = state.textureMatrix[type - D3DTS_TEXTURE0];
            return D3D_OK;
        }
        // The further world matrices end up here too: setTransform accepts them without storing
        // them, so there is nothing to give back.
        return D3DERR_INVALIDCALL;
    }
}

HRESULT DeviceCore::setViewport(const D3DVIEWPORT* viewport) {
    if (!viewport || !state.renderTarget) return D3DERR_INVALIDCALL;
    // Widened before adding, as an X near the 32-bit limit plus a width would wrap to a small
    // number and pass.
    const u64 right = static_cast<u64>(viewport->X) + viewport->Width;
    const u64 bottom = static_cast<u64>(viewport->Y) + viewport->Height;
    if (right > state.renderTarget->width || bottom > state.renderTarget->height) return D3DERR_INVALIDCALL;
    // Written as the negation of the valid case so that a NaN depth is refused: each comparison
    // with it is false.
    if (!(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ)) {
        return D3DERR_INVALIDCALL;
    }
    state.viewport = *viewport;
    return D3D_OK;
}

HRESULT DeviceCore::setLight(DWORD index, const D3DLIGHT* light) {
    if (!light || index >= kD3DMaxLights) return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL) {
        return D3DERR_INVALIDCALL;
    }
    // The list grows on demand, and the slots skipped over stay unset. Setting light 3 first makes
    // four slots, of which only the last is set.
    if (state.lights.size() <= index) state.lights.resize(index + 1);
    state.lights[index].light = *light;
    // The enabled flag is left alone, so changing a light that is on does not switch it off.
    state.lights[index].set = true;
    return D3D_OK;
}

HRESULT DeviceCore::lightEnable(DWORD index, BOOL enable) {
    if (index >= kD3DMaxLights) return D3DERR_INVALIDCALL;
    if (state.lights.size() <= index) state.lights.resize(index + 1);
    LightSlot& slot = state.lights[index];
    if (!slot.set) {
        // A light enabled before it was set is the default white light
        // shining along +z.
        slot.light = D3DLIGHT{};
        slot.light.Diffuse = {1, 1, 1, 0};
        slot.light.Direction = {0, 0, 1};
        // Marked as set, so enabling it again later keeps this light instead of building the
        // default once more.
        slot.set = true;
    }
    slot.enabled = enable != 0;
    return D3D_OK;
}

HRESULT DeviceCore::setClipPlane(DWORD index, const f32* plane) {
    if (!plane || index >= kD3DMaxUserClipPlanes) return D3DERR_INVALIDCALL;
    for (u32 i = 0; i < 4; ++i) state.clipPlanes[index][i] = plane[i];
    return D3D_OK;
}

HRESULT DeviceCore::getClipPlane(DWORD index, f32* plane) const {
    if (!plane || index >= kD3DMaxUserClipPlanes) return D3DERR_INVALIDCALL;
    for (u32 i = 0; i < 4; ++i) plane[i] = state.clipPlanes[index][i];
    return D3D_OK;
}

HRESULT DeviceCore::setRenderState(D3DRENDERSTATETYPE type, DWORD value) {
    // Only the index is checked, since it selects the array element. The value is stored as given,
    // and getRenderState returns it unchanged.
    if (type >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    state.render[type] = value;
    return D3D_OK;
}

HRESULT DeviceCore::getRenderState(D3DRENDERSTATETYPE type, DWORD* value) const {
    if (!value || type >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *value = state.render[type];
    return D3D_OK;
}

HRESULT DeviceCore::setStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kD3DMaxTextureStages || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    state.stage[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceCore::getStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) const {
    if (!value || stage >= kD3DMaxTextureStages || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    *value = state.stage[stage][type];
    return D3D_OK;
}

HRESULT DeviceCore::setSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (stage >= kD3DMaxTextureStages || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    state.sampler[stage][type] = value;
    return D3D_OK;
}

HRESULT DeviceCore::getSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD* value) const {
    if (!value || stage >= kD3DMaxTextureStages || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    *value = state.sampler[stage][type];
    return D3D_OK;
}

// A new target brings its own full-size viewport and scissor, since those of a larger target could
// reach past its edges. A caller wanting a smaller viewport must set it afterwards. The surface
// must not be null.
void DeviceCore::targetSurface(const SurfacePtr& surface) {
    state.renderTarget = surface;
    state.viewport = D3DVIEWPORT{0, 0, surface->width, surface->height, 0.0f, 1.0f};
    state.scissor = RECT{0, 0, static_cast<s32>(surface->width), static_cast<s32>(surface->height)};
}

HRESULT DeviceCore::setShaderConstants(bool pixel, UINT start, const f32* data, UINT count) {
    std::vector<f32>& registers = pixel ? pixelConstants_ : vertexConstants_;
    // A register is four floats, so 384 floats make 96 registers: start 94 with count 2 fits, and
    // count 3 is refused. The sum is taken in 64 bits so a huge start cannot wrap.
    if (!data || static_cast<u64>(start) + count > registers.size() / 4) return D3DERR_INVALIDCALL;
    std::copy(data, data + static_cast<std::size_t>(count) * 4,
              registers.begin() + static_cast<std::ptrdiff_t>(start) * 4);
    return D3D_OK;
}

HRESULT DeviceCore::getShaderConstants(bool pixel, UINT start, f32* data, UINT count) const {
    const std::vector<f32>& registers = pixel ? pixelConstants_ : vertexConstants_;
    if (!data || static_cast<u64>(start) + count > registers.size() / 4) return D3DERR_INVALIDCALL;
    // The 32-bit sum of start and count cannot wrap here, because the check above has already held
    // it to the register count.
    std::copy(registers.begin() + static_cast<std::ptrdiff_t>(start) * 4,
              registers.begin() + static_cast<std::ptrdiff_t>(start + count) * 4, data);
    return D3D_OK;
}

}  // namespace kyr::softd3d
