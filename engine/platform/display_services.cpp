// Display modes, device contexts, gamma ramps and bitmap presentation over
// SDL2, with the state the layer keeps for headless runs and tests.
#include "engine/platform/display_services.h"

#include "engine/core/logger.h"
#include "engine/platform/band_threads.h"
#include "engine/core/string_types.h"
#include "engine/platform/last_error.h"
#include "engine/platform/test_control.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_internal.h"
#include "engine/platform/window_system.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace kyr {

namespace {

// The largest picture StretchDIBits draws or reads, per side.
constexpr s32 kMaxBitmapSide = 16384;
// Pictures this large are copied into a window on several threads.
constexpr s64 kBandedCopyPixels = 1 << 18;
// The screen's context is a fixed number shared by its callers and has no entry in the contexts
// table, so the functions below test for it before they look there.
constexpr DeviceContext kScreenContext = 1;
constexpr u32 kRampEntries = 256;

// The last picture StretchDIBits drew into a window. The size is that of the client area at the
// time of drawing, and pixels holds rows top first, as opaque 0xAARRGGBB values.
struct Frame {
    s32 width = 0;
    s32 height = 0;
    std::vector<u32> pixels;
    // The picture went straight into the window's surface, where it is read
    // back from, rather than into pixels.
    bool inWindow = false;
};

// A window surface of 32-bit pixels with red, green and blue where the
// layer's pictures have them.
bool plainWindowSurface(const SDL_Surface* surface, s32 width, s32 height) {
    // The size must match exactly because callers copy whole rows by the frame's own width and
    // height. The alpha mask is not tested, so a caller has to deal with a surface that has one.
    const SDL_PixelFormat* f = surface->format;
    return surface->w == width && surface->h == height && f->BytesPerPixel == 4 && f->Rmask == 0xFF0000u &&
           f->Gmask == 0x00FF00u && f->Bmask == 0x0000FFu;
}

// One instance, reached through ds(), is shared by all the functions here. It takes no lock of its
// own.
struct DisplayState {
    // When set, this list replaces SDL's modes, and testDesktop replaces the desktop's mode.
    std::optional<std::vector<platform::DisplayMode>> testModes;
    platform::DisplayMode testDesktop;
    // The mode ChangeDisplaySettingsA put in place; none while the
    // desktop's own mode is in use.
    std::optional<platform::DisplayMode> changedMode;
    // Counts accepted changes, including a return to the desktop mode and a change to the mode
    // already in use. Refused calls leave it alone.
    u32 changeCount = 0;
    // Three blocks one after another: red from entry 0, green from 256, blue from 512. The
    // constructor fills them, so a ramp can be read before one has been set.
    u16 ramp[3 * kRampEntries];
    bool gammaWarned = false;
    std::map<DeviceContext, WindowHandle> contexts;
    // Starts at 2 because 0 is kNoDeviceContext and 1 is the screen's context.
    DeviceContext nextContext = 2;
    std::map<WindowHandle, Frame> frames;

    DisplayState() { resetRamp(); }
    void resetRamp() {
        for (u32 c = 0; c < 3; ++c) {
            // Multiplying by 257 spreads 8 bits evenly over 16: 0 gives 0, 128 gives 32896 and 255
            // gives 65535, which is the ramp that changes nothing.
            for (u32 i = 0; i < kRampEntries; ++i) ramp[c * kRampEntries + i] = static_cast<u16>(i * 257);
        }
    }
};

DisplayState& ds() {
    static DisplayState state;
    return state;
}

// What a machine without a display reports: a common desktop and its modes.
const std::vector<platform::DisplayMode>& fallbackModes() {
    static const std::vector<platform::DisplayMode> modes = {
        {640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 1024, 32, 60},
        {640, 480, 16, 60}, {800, 600, 16, 60}, {1024, 768, 16, 60}, {1280, 1024, 16, 60},
    };
    return modes;
}
// This mode is also in the fallback list, so a change that names only some fields can still find a
// match when it starts from this desktop.
constexpr platform::DisplayMode kFallbackDesktop{1280, 1024, 32, 60};

platform::DisplayMode fromSdl(const SDL_DisplayMode& mode) {
    // Depth comes from the bytes a pixel occupies, not from its used bits. SDL_PIXELFORMAT_RGB888
    // uses 24 bits in 4 bytes and so counts as 32, the depth callers ask for.
    return {mode.w, mode.h, static_cast<s32>(SDL_BYTESPERPIXEL(mode.format)) * 8, mode.refresh_rate};
}

std::vector<platform::DisplayMode> systemModes() {
    DisplayState& s = ds();
    if (s.testModes) return *s.testModes;
    if (!platform::detail::ensureVideo()) return fallbackModes();
    std::vector<platform::DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // A mode SDL cannot describe is left out, so an index into this list need not equal SDL's.
        // If the count is an error, which SDL reports as a negative number, the loop does not run
        // and the fallback list is used.
        if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back(fromSdl(mode));
    }
    if (modes.empty()) return fallbackModes();
    return modes;
}

platform::DisplayMode desktopMode() {
    DisplayState& s = ds();
    if (s.testModes) return s.testDesktop;
    if (!platform::detail::ensureVideo()) return kFallbackDesktop;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return kFallbackDesktop;
    return fromSdl(mode);
}

// All bits of WS_CAPTION must be set for a window to count as titled. A style with only some of
// them is still treated as full screen, which a plain non-zero test would get wrong.
bool isFullScreenStyle(u32 style) { return (style & WS_CAPTION) != WS_CAPTION; }

void warnOnce(bool& warned, const c8* what) {
    if (warned) return;
    // The caller owns the flag, so each flag allows one message until it is cleared. The text
    // comes from SDL_GetError, so the call belongs right after the SDL call that failed.
    warned = true;
    getLogger()->writeString(stringc(what) + SDL_GetError(), 2);
}

// Hands the mode to the layer's borderless windows, or takes them out of
// full screen.
void applyModeToWindows(const std::optional<platform::DisplayMode>& mode) {
    // With video not running there is no window to change. The mode is still recorded by
    // ChangeDisplaySettingsA, and currentDisplayMode reports it.
    if (!platform::detail::videoRunning()) return;
    for (WindowHandle handle : platform::detail::windowHandles()) {
        SDL_Window* window = platform::detail::sdlWindowOf(handle);
        if (!window) continue;
        if (!mode) {
            if (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(window, 0);
            continue;
        }
        // A titled window stays as it is, even though the reported display mode changes.
        if (!isFullScreenStyle(platform::detail::windowStyleOf(handle))) continue;
        // Without a window manager nothing answers SDL's request for full
        // screen, and a window already shown keeps its windowed size, which
        // SDL no longer changes once the window counts as full screen; so
        // the window covers the mode's area before it asks.
        if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN)) {
            SDL_SetWindowPosition(window, 0, 0);
            SDL_SetWindowSize(window, mode->width, mode->height);
        }
        SDL_DisplayMode sdlMode;
        // Clears the members not set below, among them the driver data pointer, before SDL reads
        // the structure.
        std::memset(&sdlMode, 0, sizeof(sdlMode));
        sdlMode.w = mode->width;
        sdlMode.h = mode->height;
        sdlMode.refresh_rate = mode->refreshRate;
        // Any depth other than 16 asks for the 4-byte format, which matches how fromSdl reports 32
        // bits.
        sdlMode.format = mode->bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
        // The window's mode has to be in place before it enters full screen, since SDL switches
        // the display to that mode. If the first call fails the second is not tried, and the
        // remaining windows still get their turn.
        if (SDL_SetWindowDisplayMode(window, &sdlMode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            getLogger()->writeString(stringc("Display mode change not carried out: ") + SDL_GetError(), 2);
        }
    }
}

void applyRampToWindows() {
    DisplayState& s = ds();
    if (!platform::detail::videoRunning()) return;
    for (WindowHandle handle : platform::detail::windowHandles()) {
        SDL_Window* window = platform::detail::sdlWindowOf(handle);
        if (!window) continue;
        // The three pointers are the starts of the red, green and blue blocks. A refusal is logged
        // once for all windows, and the ramp stays stored for GetDeviceGammaRamp.
        if (SDL_SetWindowGammaRamp(window, &s.ramp[0], &s.ramp[kRampEntries], &s.ramp[2 * kRampEntries]) != 0) {
            warnOnce(s.gammaWarned, "Gamma ramp not supported here: ");
        }
    }
}

// Tells whether a context is known and which window it belongs to. The screen's context succeeds
// with kNoWindow, so a caller that needs a real window must check for that as well. For an unknown
// context the output is left untouched.
bool contextWindow(DeviceContext context, WindowHandle* window) {
    if (context == kScreenContext) {
        *window = kNoWindow;
        return true;
    }
    auto it = ds().contexts.find(context);
    if (it == ds().contexts.end()) return false;
    *window = it->second;
    return true;
}

// Builds the value from single bytes, lowest first, so the address needs no alignment: bytes 0x34
// and 0x12 give 0x1234. The fourth byte is made unsigned before the shift, because shifting it
// into the sign bit of an int would overflow.
u32 readPixel(const u8* p, u32 bytesPerPixel) {
    switch (bytesPerPixel) {
        case 2: return static_cast<u32>(p[0] | (p[1] << 8));
        case 3: return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16));
        default: return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24));
    }
}

u32 channel(u32 value, u32 mask) {
    // An empty mask has no lowest bit, so without this test the search below would not find one.
    // The colour is then 0.
    if (mask == 0) return 0;
    u32 shift = 0;
    while (!((mask >> shift) & 1u)) ++shift;
    // The mask moved down to bit 0 is the channel's largest value, which scales the result to
    // 0..255. With mask 0x03E0 the shift is 5 and the maximum 31, so a stored 31 becomes 255 and a
    // stored 16 becomes 16 * 255 / 31 = 131.
    const u32 max = mask >> shift;
    return ((value & mask) >> shift) * 255u / max;
}

}  // namespace

bool EnumDisplaySettingsA(const c8* deviceName, u32 modeIndex, DEVMODEA* mode) {
    s64 code = 0;
    // A failure set for this call comes before the argument checks, and its code becomes the last
    // error. The ordinary false returns below do not set one.
    if (platform::takeFailure(platform::PlatformCall::EnumDisplaySettings, &code)) {
        SetLastError(static_cast<u32>(code));
        return false;
    }
    if (!mode || (deviceName && std::strcmp(deviceName, "DISPLAY") != 0)) return false;
    platform::DisplayMode m;
    if (modeIndex == ENUM_CURRENT_SETTINGS) {
        m = platform::currentDisplayMode();
    } else {
        const std::vector<platform::DisplayMode> modes = systemModes();
        // A false return here is what ends a caller's loop over rising indices. The list is
        // fetched anew on each call, so it can change between two of them.
        if (modeIndex >= modes.size()) return false;
        m = modes[modeIndex];
    }
    // Marks all four fields as filled, so the structure can be handed straight to
    // ChangeDisplaySettingsA and have each of them honoured.
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    mode->dmBitsPerPel = static_cast<u32>(m.bits);
    mode->dmPelsWidth = static_cast<u32>(m.width);
    mode->dmPelsHeight = static_cast<u32>(m.height);
    mode->dmDisplayFrequency = static_cast<u32>(m.refreshRate);
    return true;
}

s32 ChangeDisplaySettingsA(const DEVMODEA* mode, u32 flags) {
    DisplayState& s = ds();
    s64 code = 0;
    // Here the failure's code is itself the result, one of the DISP_CHANGE values, and the last
    // error is not touched.
    if (platform::takeFailure(platform::PlatformCall::ChangeDisplaySettings, &code)) return static_cast<s32>(code);
    if (flags & ~CDS_FULLSCREEN) return DISP_CHANGE_BADFLAGS;
    std::optional<platform::DisplayMode> target;
    if (mode) {
        // Starts from the current mode so that unnamed fields keep their values. From 1280x1024 at
        // 32 bits, a request naming only 800 and 600 looks for 800x600 at 32 bits.
        platform::DisplayMode m = platform::currentDisplayMode();
        if (mode->dmFields & DM_PELSWIDTH) m.width = static_cast<s32>(mode->dmPelsWidth);
        if (mode->dmFields & DM_PELSHEIGHT) m.height = static_cast<s32>(mode->dmPelsHeight);
        if (mode->dmFields & DM_BITSPERPEL) m.bits = static_cast<s32>(mode->dmBitsPerPel);
        const bool refreshGiven = (mode->dmFields & DM_DISPLAYFREQUENCY) != 0;
        if (refreshGiven) m.refreshRate = static_cast<s32>(mode->dmDisplayFrequency);
        const std::vector<platform::DisplayMode> modes = systemModes();
        // The first match in list order wins. A listed rate of 0 means unspecified and accepts
        // whatever rate was asked for, which then stays in m.
        const auto found = std::find_if(modes.begin(), modes.end(), [&](const platform::DisplayMode& candidate) {
            return candidate.width == m.width && candidate.height == m.height && candidate.bits == m.bits &&
                   (!refreshGiven || candidate.refreshRate == m.refreshRate || candidate.refreshRate == 0);
        });
        if (found == modes.end()) return DISP_CHANGE_BADMODE;
        // Without a requested rate the current one was not compared either, so the rate of the
        // mode that was found replaces it.
        if (!refreshGiven) m.refreshRate = found->refreshRate;
        target = m;
    }
    // Must be read before changedMode is assigned, because currentDisplayMode answers from that
    // field.
    const platform::DisplayMode before = platform::currentDisplayMode();
    // For a null mode the target is empty, which makes the desktop's own mode current again.
    s.changedMode = target;
    ++s.changeCount;
    applyModeToWindows(target);
    const platform::DisplayMode after = platform::currentDisplayMode();
    // A change of refresh rate alone is counted and applied but sends no message, as the message
    // carries only depth and size.
    if (before.width != after.width || before.height != after.height || before.bits != after.bits) {
        platform::detail::broadcastMessage(WM_DISPLAYCHANGE, static_cast<WPARAM>(after.bits),
                                           MAKELPARAM(after.width, after.height));
    }
    return DISP_CHANGE_SUCCESSFUL;
}

DeviceContext GetDC(WindowHandle window) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::GetDC, &code)) {
        SetLastError(static_cast<u32>(code));
        return kNoDeviceContext;
    }
    if (window == kNoWindow) return kScreenContext;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return kNoDeviceContext;
    }
    DisplayState& s = ds();
    // Each call gives a new number, so two calls for one window make two contexts that are
    // released separately. Numbers are not handed back on release, so a released context is not
    // mistaken for a newer one.
    const DeviceContext context = s.nextContext++;
    s.contexts[context] = window;
    return context;
}

s32 ReleaseDC(WindowHandle, DeviceContext context) {
    if (context == kScreenContext) return 1;
    // The context alone identifies the entry; the window argument is not looked at. Releasing the
    // same window context twice gives 1 and then 0.
    return ds().contexts.erase(context) > 0 ? 1 : 0;
}

DeviceContext CreateDCA(const c8* driver, const c8*, const c8*, const void*) {
    if (!driver || std::strcmp(driver, "DISPLAY") != 0) return kNoDeviceContext;
    return kScreenContext;
}

// CreateDCA gives out only the shared screen context, so that is the only one accepted here and
// there is nothing to free. A context from GetDC gives false and stays in the table.
bool DeleteDC(DeviceContext context) { return context == kScreenContext; }

s32 GetDeviceCaps(DeviceContext context, s32 index) {
    WindowHandle window = kNoWindow;
    if (!contextWindow(context, &window)) return 0;
    // A window's context reports the whole display's mode, not the size of the window.
    const platform::DisplayMode mode = platform::currentDisplayMode();
    switch (index) {
        case HORZRES: return mode.width;
        case VERTRES: return mode.height;
        case BITSPIXEL: return mode.bits;
        default: return 0;
    }
}

bool SetDeviceGammaRamp(DeviceContext context, const u16* ramp) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::SetDeviceGammaRamp, &code)) {
        SetLastError(static_cast<u32>(code));
        return false;
    }
    WindowHandle window = kNoWindow;
    if (!ramp || !contextWindow(context, &window)) return false;
    // Copies 3 * 256 entries of 2 bytes, 1536 bytes in all, which the caller must supply in full.
    // The context is only checked for being known: there is one ramp for all windows, and it is
    // stored before they are asked to take it.
    std::memcpy(ds().ramp, ramp, sizeof(ds().ramp));
    applyRampToWindows();
    return true;
}

bool GetDeviceGammaRamp(DeviceContext context, u16* ramp) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::GetDeviceGammaRamp, &code)) {
        SetLastError(static_cast<u32>(code));
        return false;
    }
    WindowHandle window = kNoWindow;
    if (!ramp || !contextWindow(context, &window)) return false;
    // Returns the stored ramp, which may be one that the windows could not take.
    std::memcpy(ramp, ds().ramp, sizeof(ds().ramp));
    return true;
}

// Draws by one of three routes: a one-pixel fill, a direct row copy into the window's surface, or
// composing in frame.pixels and blitting from there. Each route leaves the window's Frame in a
// state getPresentedFrame can read. Parts of the destination outside the client area are clipped,
// and the result is still the full source height.
s32 StretchDIBits(DeviceContext context, s32 x, s32 y, s32 width, s32 height, s32 sourceX, s32 sourceY,
                  s32 sourceWidth, s32 sourceHeight, const void* bits, const BITMAPINFO* info, u32, u32) {
    WindowHandle window = kNoWindow;
    if (!bits || !info || !contextWindow(context, &window) || window == kNoWindow) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const u32 bitCount = h.biBitCount;
    if (bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return 0;
    const s32 bitmapWidth = h.biWidth;
    const bool topDown = h.biHeight < 0;
    const s32 bitmapHeight = topDown ? -h.biHeight : h.biHeight;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || bitmapWidth > kMaxBitmapSide || bitmapHeight > kMaxBitmapSide) return 0;
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
    // The copying loops clip only the destination, so the source rectangle has to lie wholly
    // inside the bitmap or they would read beyond its rows.
    if (sourceWidth <= 0 || sourceHeight <= 0 || sourceX < 0 || sourceY < 0 || sourceX + sourceWidth > bitmapWidth ||
        sourceY + sourceHeight > bitmapHeight) {
        return 0;
    }
    u32 red = 0, green = 0, blue = 0;
    if (h.biCompression == BI_BITFIELDS) {
        red = info->bmiColors[0];
        green = info->bmiColors[1];
        blue = info->bmiColors[2];
    } else if (bitCount == 16) {
        // Without masks in the header, 16-bit pixels are 5-5-5 with the top bit unused. A 5-6-5
        // picture has to come with BI_BITFIELDS.
        red = 0x7C00;
        green = 0x03E0;
        blue = 0x001F;
    } else {
        red = 0xFF0000;
        green = 0x00FF00;
        blue = 0x0000FF;
    }
    RECT client;
    if (!GetClientRect(window, &client)) return 0;
    const s32 frameWidth = client.right;
    const s32 frameHeight = client.bottom;
    if (frameWidth <= 0 || frameHeight <= 0) return 0;

    const u32 bytesPerPixel = bitCount / 8;
    // Rounds a row up to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 whole words, so the stride is 12 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(bitmapWidth) * bitCount + 31) / 32) * 4;
    const u8* base = static_cast<const u8*>(bits);
    // Creates the entry on a window's first picture. This comes after the checks, so a refused
    // call leaves the previous frame as it was.
    Frame& frame = ds().frames[window];
    frame.width = frameWidth;
    frame.height = frameHeight;
    // True when the destination reaches all four edges, so no client pixel needs a background.
    // With a client width of 800, x = -10 and width = 810 just reach the right edge.
    const bool covers = x <= 0 && y <= 0 && x + width >= frameWidth && y + height >= frameHeight;
    // A 32-bit picture of the size it is drawn at is copied row by row, into
    // the window's own surface when it has one.
    const bool straight = bitCount == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF &&
                          width == sourceWidth && height == sourceHeight;
    SDL_Window* sdlWindow = platform::detail::sdlWindowOf(window);
    // Asked for on each call because SDL invalidates the surface when the window is resized. It
    // stays null when the window has no SDL counterpart or SDL cannot supply one.
    SDL_Surface* windowSurface = sdlWindow ? SDL_GetWindowSurface(sdlWindow) : nullptr;
    // One 32-bit pixel stretched over the whole client area fills it.
    const bool fill = bitCount == 32 && red == 0xFF0000 && green == 0x00FF00 && blue == 0x0000FF &&
                      sourceWidth == 1 && sourceHeight == 1 && covers;
    if (fill) {
        const u32 colour = 0xFF000000u | (readPixel(base + static_cast<std::size_t>(sourceY) * stride +
                                                        static_cast<std::size_t>(sourceX) * 4,
                                                    4) &
                                          0x00FFFFFFu);
        frame.width = frameWidth;
        frame.height = frameHeight;
        if (windowSurface && plainWindowSurface(windowSurface, frameWidth, frameHeight)) {
            SDL_FillRect(windowSurface, nullptr,
                         SDL_MapRGB(windowSurface->format, static_cast<u8>(colour >> 16), static_cast<u8>(colour >> 8),
                                    static_cast<u8>(colour)));
            SDL_UpdateWindowSurface(sdlWindow);
            // The surface now holds the only copy of the picture, and inWindow tells
            // getPresentedFrame to read it there.
            frame.pixels.clear();
            frame.inWindow = true;
            return sourceHeight;
        }
        frame.inWindow = false;
        frame.pixels.assign(static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight), colour);
        if (sdlWindow) {
            // This surface borrows the memory of frame.pixels, so freeing it leaves the pixels
            // alone, and the vector must not be resized while it exists.
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frameWidth, frameHeight, 32,
                                                                     frameWidth * 4, SDL_PIXELFORMAT_RGB888);
            if (windowSurface && source) {
                SDL_BlitSurface(source, nullptr, windowSurface, nullptr);
                SDL_UpdateWindowSurface(sdlWindow);
            }
            if (source) SDL_FreeSurface(source);
        }
        return sourceHeight;
    }
    if (straight && windowSurface && plainWindowSurface(windowSurface, frameWidth, frameHeight)) {
        // Client pixels outside the picture turn black instead of keeping the previous picture, as
        // on the route through frame.pixels. The fill is done before the surface is locked.
        if (!covers) SDL_FillRect(windowSurface, nullptr, SDL_MapRGB(windowSurface->format, 0, 0, 0));
        if (SDL_MUSTLOCK(windowSurface)) SDL_LockSurface(windowSurface);
        // The source's top byte may hold anything, so on a surface with alpha it is overwritten
        // with 0xFF after each row is copied.
        const bool alphaShown = windowSurface->format->Amask != 0;
        // Clips to the client area. With x = -20 and width = 100 the columns 0 to 79 are drawn,
        // and the source pointer below starts 20 pixels further in.
        const s32 dx0 = std::max(0, x), dx1 = std::min(frameWidth, x + width);
        const s32 dy0 = std::max(0, y), dy1 = std::min(frameHeight, y + height);
        // Writes only the target rows it is given and changes no shared variable, so several bands
        // can run it at once on separate rows.
        auto copyRows = [&](s32 from, s32 to) {
            for (s32 dy = from; dx0 < dx1 && dy < to; ++dy) {
                // sourceY counts from the top of the picture in both row orders. In a bottom-up
                // bitmap of 100 rows, picture row 0 is stored as row 99.
                const s32 row = topDown ? sourceY + (dy - y) : bitmapHeight - 1 - (sourceY + (dy - y));
                const u8* source =
                    base + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(sourceX + dx0 - x) * 4;
                auto* target = static_cast<u8*>(windowSurface->pixels) +
                               static_cast<std::size_t>(dy) * windowSurface->pitch + static_cast<std::size_t>(dx0) * 4;
                std::memcpy(target, source, static_cast<std::size_t>(dx1 - dx0) * 4);
                if (alphaShown) {
                    for (s32 i = 0; i < dx1 - dx0; ++i) target[i * 4 + 3] = 0xFF;
                }
            }
        };
        // A large picture is copied on the layer's band threads.
        const u32 bands = static_cast<s64>(dx1 - dx0) * (dy1 - dy0) >= kBandedCopyPixels ? platform::bandThreads() : 1;
        // Rounds up so that the bands together reach the last row. For 1080 rows on 7 bands this
        // is 155: six bands take 930 rows and the last takes 150.
        const s32 bandRows = (dy1 - dy0 + static_cast<s32>(bands) - 1) / static_cast<s32>(bands);
        const u64 copied = static_cast<u64>(dx1 - dx0) * static_cast<u64>(dy1 - dy0);
        // The work borrows local variables by reference and the surface is unlocked right
        // afterwards, so this relies on the bands being finished when the call returns.
        platform::runMeasuredBands(bands, platform::BandWork::Copy, copied, [&](u32 band) {
            const s32 from = dy0 + static_cast<s32>(band) * bandRows;
            // The limit cuts the last band short and can leave one empty: 5 rows on 4 bands make 2
            // rows each, so the fourth would start at row 6 and copies nothing.
            copyRows(from, std::min(dy1, from + bandRows));
        });
        if (SDL_MUSTLOCK(windowSurface)) SDL_UnlockSurface(windowSurface);
        SDL_UpdateWindowSurface(sdlWindow);
        frame.width = frameWidth;
        frame.height = frameHeight;
        frame.pixels.clear();
        frame.inWindow = true;
        return sourceHeight;
    }
    // An earlier picture may have gone straight into the window, so the flag has to be cleared or
    // getPresentedFrame would ignore the pixels written below.
    frame.inWindow = false;
    const std::size_t framePixels = static_cast<std::size_t>(frameWidth) * static_cast<std::size_t>(frameHeight);
    if (covers) {
        // No background is written because the loops below overwrite each pixel when the picture
        // covers the client area.
        frame.pixels.resize(framePixels);
    } else {
        frame.pixels.assign(framePixels, 0xFF000000u);
    }
    // An unscaled picture comes here when the window has no surface of the plain layout. The
    // straight test in both loop conditions lets just one of the two loops run.
    for (s32 dy = std::max(0, y); straight && dy < std::min(frameHeight, y + height); ++dy) {
        const s32 row = topDown ? sourceY + (dy - y) : bitmapHeight - 1 - (sourceY + (dy - y));
        const s32 dx0 = std::max(0, x), dx1 = std::min(frameWidth, x + width);
        if (dx0 >= dx1) break;
        const u8* from =
            base + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(sourceX + dx0 - x) * 4;
        u32* to = frame.pixels.data() + static_cast<std::size_t>(dy) * static_cast<std::size_t>(frameWidth) +
                  static_cast<std::size_t>(dx0);
        std::memcpy(to, from, static_cast<std::size_t>(dx1 - dx0) * 4);
        for (s32 i = 0; i < dx1 - dx0; ++i) to[i] |= 0xFF000000u;
    }
    // Otherwise nearest-pixel scaling of the source rectangle onto the
    // destination rectangle, clipped to the client area.
    for (s32 dy = std::max(0, y); !straight && dy < std::min(frameHeight, y + height); ++dy) {
        // The offset is measured from the unclipped top edge, so clipping does not shift the
        // picture. Two source rows drawn 4 high give rows 0, 0, 1, 1, and since dy - y stays below
        // height the result stays inside the source rectangle.
        const s32 sy = sourceY + static_cast<s32>((static_cast<s64>(dy - y) * sourceHeight) / height);
        const s32 row = topDown ? sy : bitmapHeight - 1 - sy;
        const u8* line = base + static_cast<std::size_t>(row) * stride;
        for (s32 dx = std::max(0, x); dx < std::min(frameWidth, x + width); ++dx) {
            const s32 sx = sourceX + static_cast<s32>((static_cast<s64>(dx - x) * sourceWidth) / width);
            const u32 value = readPixel(line + static_cast<std::size_t>(sx) * bytesPerPixel, bytesPerPixel);
            frame.pixels[static_cast<std::size_t>(dy) * static_cast<std::size_t>(frameWidth) + static_cast<std::size_t>(dx)] =
                0xFF000000u | (channel(value, red) << 16) | (channel(value, green) << 8) | channel(value, blue);
        }
    }
    // Without an SDL window the picture is kept in frame.pixels only, and the call still succeeds.
    if (sdlWindow) {
        SDL_Surface* target = windowSurface;
        // Opaque pixels: a format without alpha makes the blit a copy.
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frameWidth, frameHeight, 32,
                                                                 frameWidth * 4, SDL_PIXELFORMAT_RGB888);
        if (target && source) {
            // The blit converts to whatever pixel format the window's surface has, which is why
            // this route works where the direct copy cannot.
            SDL_BlitSurface(source, nullptr, target, nullptr);
            SDL_UpdateWindowSurface(sdlWindow);
        } else {
            // This flag lives as long as the program and is not cleared by resetGamma, so the
            // message appears at most once.
            static bool warned = false;
            warnOnce(warned, "Window picture not shown: ");
        }
        if (source) SDL_FreeSurface(source);
    }
    return sourceHeight;
}

namespace platform {

DisplayMode currentDisplayMode() {
    const DisplayState& s = ds();
    // A recorded change takes precedence over both the test desktop and SDL's answer. It is the
    // mode that was accepted, even if a window could not be switched to it.
    if (s.changedMode) return *s.changedMode;
    return desktopMode();
}

void setDisplayModes(const std::vector<DisplayMode>& modes, const DisplayMode& current) {
    DisplayState& s = ds();
    if (modes.empty()) {
        s.testModes.reset();
    } else {
        s.testModes = modes;
        s.testDesktop = current;
    }
    // Drops any change without touching windows or sending a message. Contexts, ramps and frames
    // are left as they are.
    s.changedMode.reset();
    s.changeCount = 0;
}

u32 getDisplayChangeCount() { return ds().changeCount; }

void resetGamma() {
    // Restores only the stored ramp. Windows keep the one they have until SetDeviceGammaRamp is
    // called again.
    ds().resetRamp();
    ds().gammaWarned = false;
}

// Reads back the last picture drawn into a window. Each output may be null, and a false return
// leaves them all untouched.
bool getPresentedFrame(WindowHandle window, s32* width, s32* height, std::vector<u32>* pixels) {
    auto it = ds().frames.find(window);
    if (it == ds().frames.end()) return false;
    const Frame& frame = it->second;
    if (frame.inWindow) {
        SDL_Window* sdlWindow = detail::sdlWindowOf(window);
        SDL_Surface* surface = sdlWindow ? SDL_GetWindowSurface(sdlWindow) : nullptr;
        // After a resize the surface no longer has the recorded size and the picture is gone with
        // the old one, so the read is refused.
        if (!surface || !plainWindowSurface(surface, frame.width, frame.height)) return false;
        if (pixels) {
            pixels->resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
            if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
            for (s32 y = 0; y < frame.height; ++y) {
                const u8* row = static_cast<const u8*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
                u32* out = pixels->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width);
                // Copied row by row because the surface's pitch may be larger than the width times
                // 4, while the output has no padding.
                std::memcpy(out, row, static_cast<std::size_t>(frame.width) * 4);
                // Sets the top byte so that a frame read from the window has the same opaque form
                // as one kept in pixels.
                for (s32 x = 0; x < frame.width; ++x) out[x] |= 0xFF000000u;
            }
            if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        }
    } else if (pixels) {
        *pixels = frame.pixels;
    }
    if (width) *width = frame.width;
    if (height) *height = frame.height;
    return true;
}

}  // namespace platform
}  // namespace kyr
