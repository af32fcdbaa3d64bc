// The adapter, capabilities, arranged failures, lost-device cycle and
// presented pictures of the software Direct3D devices, with their test
// controls.
#include "engine/platform/cursor_services.h"
#include "engine/platform/d3d_soft_internal.h"
#include "engine/platform/display_services.h"
#include "engine/platform/window_system.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kyr {

namespace {

// Keeps one shared record of the adapter's settings, and answers the devices' questions from it.
// The controls in platform::d3d write that record and the softd3d functions read it afresh, so a
// changed setting shows at the next query without remaking a device. Loss is a flag plus a growing
// epoch number, which a device compares with the epoch of its own last reset. A presented picture
// goes from a surface through pictureOf into a FrontBuffer, then to a window through showInWindow
// or, failing that, into the record through storeWindowlessImage.
constexpr u32 kCallCount = static_cast<u32>(platform::d3d::D3DCall::Count);

// An arranged failure is live while times is above 0. failCall counts it down, so a default-made
// slot fails nothing.
struct Failure {
    HRESULT code = 0;
    u32 times = 0;
};

// The field defaults are also the reset state, as resetSoftDirect3D assigns a fresh ControlState.
// A field added here is reset with the rest unless it is carried over by hand, as lossEpoch is.
struct ControlState {
    platform::d3d::SoftAdapter adapter;
    std::function<void(D3DCAPS&)> capsHook;
    std::array<Failure, kCallCount> failures{};
    std::array<u32, kCallCount> counts{};
    bool lost = false;
    // Raised by one at each loss and never lowered. A device whose own reset epoch is smaller has
    // lived through a loss since.
    u64 lossEpoch = 0;
    u32 rasterCalls = 0;
    bool hasWindowless = false;
    // The last windowless picture, 0xAARRGGBB rows.
    struct {
        s32 width = 0;
        s32 height = 0;
        std::vector<u32> pixels;
    } windowless;
};

// Built on first use, so the controls can be called from another file's static initialisation too.
ControlState& control() {
    static ControlState state;
    return state;
}

}  // namespace

namespace platform::d3d {

void resetSoftDirect3D() {
    ControlState& c = control();
    // Saved because the assignment below would set it to 0. A device last reset at epoch 2 would
    // then miss the next loss, which would only raise the number to 1.
    const u64 epoch = c.lossEpoch;
    c = ControlState{};
    // Devices made before stay valid: none of them needs a reset now.
    c.lossEpoch = epoch;
    // Span paths and raster threads are kept outside the record, so the assignment above does not
    // reach them.
    setSpanPathsEnabled(true);
    setRasterThreads(0);
}

void setAdapter(const SoftAdapter& adapter) { control().adapter = adapter; }
const SoftAdapter& getAdapter() { return control().adapter; }
// An empty function takes the hook away, since makeCaps tests it before calling.
void setCapsHook(std::function<void(D3DCAPS&)> hook) { control().capsHook = std::move(hook); }

// Replaces what was arranged for this call instead of adding to it, so times of 0 cancels a
// failure. With times 2, the next two failCall checks for the call report failure and the third
// passes.
void failNextCall(D3DCall call, HRESULT code, u32 times) {
    const u32 i = static_cast<u32>(call);
    if (i < kCallCount) control().failures[i] = {code, times};
}

u32 callCount(D3DCall call) {
    const u32 i = static_cast<u32>(call);
    return i < kCallCount ? control().counts[i] : 0;
}

// The flag alone would be forgotten at restoreDevices. The raised epoch outlasts it, so devices
// still have to be reset after the loss ends.
void loseDevices() {
    ControlState& c = control();
    c.lost = true;
    ++c.lossEpoch;
}

void restoreDevices() { control().lost = false; }

// Any of the pointers may be null. The pixels are copied out, so a later present does not change
// them, and on false nothing is written.
bool getLastPresentedImage(s32* width, s32* height, std::vector<u32>* pixels) {
    const ControlState& c = control();
    if (!c.hasWindowless) return false;
    if (width) *width = c.windowless.width;
    if (height) *height = c.windowless.height;
    if (pixels) *pixels = c.windowless.pixels;
    return true;
}

}  // namespace platform::d3d

namespace softd3d {

// Returns true when the caller must give up with *code, which is written in that case only.
bool failCall(D3DCall call, HRESULT* code) {
    ControlState& c = control();
    const u32 i = static_cast<u32>(call);
    if (i >= kCallCount) return false;
    // Counted before the failure is looked up, so callCount includes the calls that were made to
    // fail.
    ++c.counts[i];
    Failure& f = c.failures[i];
    if (f.times == 0) return false;
    --f.times;
    *code = f.code;
    return true;
}

// The reference points into the shared record, so its contents change under the holder at
// setAdapter or a reset.
const platform::d3d::SoftAdapter& adapter() { return control().adapter; }

// Built anew on every call, which lets the device's own limit checks follow the hook: a smaller
// MaxTextureWidth set there is what makeTextureData enforces. The hook therefore runs many times,
// not once per device.
D3DCAPS makeCaps() {
    D3DCAPS caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps = D3DCAPS_READ_SCANLINE;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps =
        D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x7FF;
    caps.DestBlendCaps = 0x7FF;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = 0x1F;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxAnisotropy = 1;
    if (control().adapter.stencil) {
        caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                           D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                           D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    }
    caps.MaxTextureBlendStages = kD3DMaxTextureStages;
    caps.MaxSimultaneousTextures = kD3DMaxTextureStages;
    caps.MaxActiveLights = kD3DMaxActiveLights;
    caps.MaxUserClipPlanes = kD3DMaxUserClipPlanes;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 1;
    caps.MaxPointSize = 64.0f;
    // Shader objects are kept but not run, so no shader version is claimed.
    caps.VertexShaderVersion = 0;
    caps.PixelShaderVersion = 0;
    caps.NumSimultaneousRTs = 1;
    // Runs last, so the hook sees the finished values and its changes are final.
    if (control().capsHook) control().capsHook(caps);
    return caps;
}

D3DDISPLAYMODE desktopMode() {
    const platform::DisplayMode m = platform::currentDisplayMode();
    D3DDISPLAYMODE mode;
    // Clamped before the cast, as -1 would otherwise become 4294967295.
    mode.Width = static_cast<UINT>(std::max(0, m.width));
    mode.Height = static_cast<UINT>(std::max(0, m.height));
    mode.RefreshRate = static_cast<UINT>(std::max(0, m.refreshRate));
    mode.Format = m.bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return mode;
}

// Consulted by both checkDeviceFormat and makeTextureData, so a format reported as unavailable
// also cannot be created.
bool textureFormatRefused(D3DFORMAT format) {
    const auto& refused = control().adapter.refusedTextureFormats;
    return std::find(refused.begin(), refused.end(), format) != refused.end();
}

bool backBufferFormatUsable(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

namespace {

// Being listed is not enough for a format with stencil bits: with the adapter's stencil switched
// off it is refused even when depthFormats names it.
bool depthFormatOffered(D3DFORMAT format) {
    const auto& a = control().adapter;
    if (std::find(a.depthFormats.begin(), a.depthFormats.end(), format) == a.depthFormats.end()) return false;
    return a.stencil || !depthFormatHasStencil(format);
}

bool validAdapter(UINT adapterIndex, D3DDEVTYPE type) { return adapterIndex == 0 && type == D3DDEVTYPE_HAL; }

}  // namespace

HRESULT checkDeviceFormat(UINT adapterIndex, D3DDEVTYPE type, DWORD usage, D3DRESOURCETYPE resource,
                          D3DFORMAT format) {
    if (!validAdapter(adapterIndex, type)) return D3DERR_INVALIDCALL;
    // Answered before the usage and resource tests, because this is a code passed in place of a
    // format and the adapter setting alone decides the result.
    if (format == static_cast<D3DFORMAT>(kFourCCAlphaToCoverage)) return control().adapter.alphaToCoverageCheck;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        if (resource != D3DRTYPE_SURFACE && resource != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
        return depthFormatOffered(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    if (resource != D3DRTYPE_SURFACE && resource != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
    if (colorFormatBytes(format) == 0 || textureFormatRefused(format)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT checkDepthStencilMatch(UINT adapterIndex, D3DDEVTYPE type, D3DFORMAT depth) {
    if (!validAdapter(adapterIndex, type)) return D3DERR_INVALIDCALL;
    if (!depthFormatOffered(depth) || !control().adapter.depthStencilMatch) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT checkMultiSample(UINT adapterIndex, D3DDEVTYPE type, D3DMULTISAMPLE_TYPE samples, DWORD* quality) {
    if (!validAdapter(adapterIndex, type)) return D3DERR_INVALIDCALL;
    const auto& a = control().adapter;
    const u32 count = static_cast<u32>(samples);
    // No multisampling is accepted, and so are 2 to 16 samples up to the adapter's limit. With a
    // limit of 4, the counts 0, 2, 3 and 4 pass while 1 and 5 are refused.
    const bool ok = count == 0 || (count >= 2 && count <= 16 && count <= a.maxMultiSamples);
    if (!ok) {
        if (quality) *quality = 0;
        return D3DERR_NOTAVAILABLE;
    }
    if (quality) *quality = count == 0 ? 1 : a.multiSampleQualityLevels;
    return D3D_OK;
}

void fillIdentifier(D3DADAPTER_IDENTIFIER* id) {
    const auto& a = control().adapter;
    *id = D3DADAPTER_IDENTIFIER{};
    // strncpy writes no terminator when the text fills the limit. Stopping one short in a cleared
    // struct keeps the last byte zero, so long names are cut but still end.
    std::strncpy(id->Driver, a.driver.c_str(), sizeof id->Driver - 1);
    std::strncpy(id->Description, a.description.c_str(), sizeof id->Description - 1);
    std::strncpy(id->DeviceName, "DISPLAY1", sizeof id->DeviceName - 1);
    id->DriverVersionHighPart = a.driverVersionHigh;
    id->DriverVersionLowPart = a.driverVersionLow;
    id->VendorId = a.vendorId;
    id->DeviceId = a.deviceId;
}

bool devicesLost() { return control().lost; }
u64 lossEpoch() { return control().lossEpoch; }

// Time is counted in polls, not in milliseconds. With verticalBlankEvery at 3, polls 3, 6 and 9
// return true; at 0 every poll does, so a loop waiting for the blank ends at once. All devices
// share the counter.
bool nextRasterInVerticalBlank() {
    ControlState& c = control();
    const u32 every = c.adapter.verticalBlankEvery;
    ++c.rasterCalls;
    return every == 0 || c.rasterCalls % every == 0;
}

void storeWindowlessImage(const FrontBuffer& image) {
    ControlState& c = control();
    c.windowless.width = image.width;
    c.windowless.height = image.height;
    c.windowless.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (s32 y = 0; y < image.height; ++y) {
        for (s32 x = 0; x < image.width; ++x) {
            // Read through at() and packed without padding: the picture's pitch may be wider than
            // its width, and a picture of one colour leaves its bytes unset.
            c.windowless.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                static_cast<std::size_t>(x)] = image.at(x, y);
        }
    }
    c.hasWindowless = true;
}

bool clientSize(WindowHandle window, u32* width, u32* height) {
    RECT r;
    if (window == kNoWindow || !GetClientRect(window, &r)) return false;
    *width = static_cast<u32>(std::max(0, r.right - r.left));
    *height = static_cast<u32>(std::max(0, r.bottom - r.top));
    return true;
}

// False means that nothing could take the picture, and present then keeps it in the record. An
// empty destination counts as shown.
bool showInWindow(WindowHandle window, const FrontBuffer& image, const RECT* destRect) {
    if (window == kNoWindow || !IsWindow(window) || image.width <= 0 || image.height <= 0) return false;
    RECT dest{0, 0, 0, 0};
    if (destRect) {
        dest = *destRect;
    } else {
        u32 w = 0, h = 0;
        // The result can be ignored: on failure both sizes stay 0, and the empty destination
        // returns below.
        clientSize(window, &w, &h);
        dest = RECT{0, 0, static_cast<s32>(w), static_cast<s32>(h)};
    }
    if (dest.right <= dest.left || dest.bottom <= dest.top) return true;
    const DeviceContext dc = GetDC(window);
    if (dc == kNoDeviceContext) return false;
    // The rows are a bitmap as wide as the pitch, of which the picture's
    // width is shown; a picture of one colour is one pixel of it, stretched.
    BITMAPINFO info;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (image.solid) {
        info.bmiHeader.biWidth = 1;
        info.bmiHeader.biHeight = -1;
        StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, 1, 1,
                      &image.solidColour, &info, DIB_RGB_COLORS, SRCCOPY);
    } else {
        info.bmiHeader.biWidth = static_cast<s32>(image.pitch / 4);
        // A negative height marks the rows as running from the top down, the order they are stored
        // in. A positive one would show the picture upside down.
        info.bmiHeader.biHeight = -image.height;
        StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, image.width,
                      image.height, image.bytes.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    ReleaseDC(window, dc);
    return true;
}

// Tries the cheapest way first: a single colour, then taking over the storage, then copying into
// tight rows of 4-byte pixels. The rectangle must lie inside the surface, which present sees to by
// clipping it.
void pictureOf(SurfaceData& surface, const RECT& rect, bool take, FrontBuffer* picture) {
    const bool words = surface.format == D3DFMT_A8R8G8B8 || surface.format == D3DFMT_X8R8G8B8;
    picture->width = rect.right - rect.left;
    picture->height = rect.bottom - rect.top;
    const bool whole = rect.left == 0 && rect.top == 0 && picture->width == static_cast<s32>(surface.width) &&
                       picture->height == static_cast<s32>(surface.height);
    picture->solid = false;
    if (whole && surface.colourWaiting) {
        // Cleared and not drawn to since: one colour, the clear still
        // waiting on the back buffer.
        picture->solid = true;
        u8 pixel[4] = {};
        // The colour goes through the surface's format and back, so it has the same rounding as
        // pixels really stored there. In a 16-bit format the low bits of each channel are lost.
        encodePixel(surface.format, surface.waitingColour, pixel);
        picture->solidColour = decodePixel(surface.format, pixel);
        return;
    }
    // A clear still waiting is not in the bytes yet, so it must be written before they are swapped
    // or copied.
    settleClears(surface);
    if (take && words && whole) {
        picture->pitch = surface.pitch;
        // The surface receives this buffer in the swap, so it has to have the surface's size
        // first. Otherwise an empty buffer from the first present would leave the surface without
        // storage.
        picture->bytes.resize(surface.bytes.size());
        std::swap(picture->bytes, surface.bytes);
        return;
    }
    picture->pitch = static_cast<u32>(picture->width) * 4;
    picture->bytes.resize(static_cast<std::size_t>(picture->pitch) * static_cast<std::size_t>(picture->height));
    for (s32 y = 0; y < picture->height; ++y) {
        u8* out = picture->bytes.data() + static_cast<std::size_t>(y) * picture->pitch;
        const u8* row = surface.pixelAt(static_cast<u32>(rect.left), static_cast<u32>(rect.top + y));
        if (words) {
            std::memcpy(out, row, picture->pitch);
            continue;
        }
        for (s32 x = 0; x < picture->width; ++x) {
            const u32 v = surface.read(static_cast<u32>(rect.left + x), static_cast<u32>(rect.top + y));
            std::memcpy(out + static_cast<std::size_t>(x) * 4, &v, 4);
        }
    }
}

// Treats dest as the screen: opaque black, with the picture at the place its window had when
// presented. Parts beyond the edges are dropped, so with screenX at -10 the picture's column 10
// lands in column 0.
void copyFrontBuffer(const FrontBuffer& front, SurfaceData& dest) {
    settleClears(dest);
    std::fill(dest.bytes.begin(), dest.bytes.end(), 0);
    for (u32 y = 0; y < dest.height; ++y) {
        for (u32 x = 0; x < dest.width; ++x) dest.write(x, y, 0xFF000000u);
    }
    for (s32 y = 0; y < front.height; ++y) {
        // Added in 64 bits, so a far-off window position cannot overflow.
        const s64 dy = static_cast<s64>(front.screenY) + y;
        if (dy < 0 || dy >= static_cast<s64>(dest.height)) continue;
        for (s32 x = 0; x < front.width; ++x) {
            const s64 dx = static_cast<s64>(front.screenX) + x;
            if (dx < 0 || dx >= static_cast<s64>(dest.width)) continue;
            dest.write(static_cast<u32>(dx), static_cast<u32>(dy), front.at(x, y));
        }
    }
}

}  // namespace softd3d
}  // namespace kyr
