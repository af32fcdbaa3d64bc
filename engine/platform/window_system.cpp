// Windows, their classes and the message queue over SDL2, or in the layer
// alone when windows are headless.
#include "engine/platform/window_system.h"

#include "engine/core/logger.h"
#include "engine/core/string_types.h"
#include "engine/core/text_convert.h"
#include "engine/platform/display_services.h"
#include "engine/platform/key_translation.h"
#include "engine/platform/last_error.h"
#include "engine/platform/test_control.h"
#include "engine/platform/time_services.h"
#include "engine/platform/window_internal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kyr {

namespace {

// Frame metrics of the layer's windows: what AdjustWindowRect adds around
// the client area for a style. The system's decorations may differ; the
// layer keeps to these so that outer and client rectangles always agree.
constexpr s32 kBorderWidth = 1;
// Added on top of the one-pixel border, so a captioned window loses 24 pixels above its client
// area.
constexpr s32 kCaptionHeight = 23;
// Added on every side, on top of whatever the caption or border style already takes.
constexpr s32 kThickFrameWidth = 4;
// Longest caption kept.
constexpr std::size_t kMaxCaptionUnits = 1024;
// How long GetMessageA sleeps between looks at the system's events.
constexpr s32 kWaitSliceMs = 20;
// Headless windows' ids and the system's never meet: the layer hands out
// its own.
constexpr WindowHandle kFirstWindowHandle = 0x10001;

// Thickness of the decoration on each side, in pixels. It is not a rectangle: right and bottom are
// widths to add, not coordinates.
struct Frame {
    s32 left = 0;
    s32 top = 0;
    s32 right = 0;
    s32 bottom = 0;
};

// Gives the decoration for a style; every conversion between outer and client rectangles goes
// through it. WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is
// compared; testing for any bit would give plain bordered windows a caption. WS_CAPTION with
// WS_THICKFRAME yields 5, 28, 5, 5, so an 800 by 600 client has an 810 by 633 outer rectangle.
Frame frameFor(u32 style) {
    Frame f;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f = {kBorderWidth, kBorderWidth + kCaptionHeight, kBorderWidth, kBorderWidth};
    } else if (style & WS_BORDER) {
        f = {kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth};
    }
    if (style & WS_THICKFRAME) {
        f.left += kThickFrameWidth;
        f.top += kThickFrameWidth;
        f.right += kThickFrameWidth;
        f.bottom += kThickFrameWidth;
    }
    return f;
}

// What RegisterClassA keeps of a class. CreateWindowExA copies the procedure into the window, so a
// window goes on working after its class is unregistered.
struct WindowClass {
    u32 style = 0;
    WNDPROC procedure = nullptr;
    IconHandle icon = kNoIcon;
    CursorHandle cursor = kNoCursor;
};

// Icon files larger than this are refused before they are read, and so are
// images larger than kMaxIconSide on a side.
constexpr std::size_t kMaxIconFileBytes = 1u << 20;
// Also keeps the size arithmetic in readIconFile small: at most 256 * 256 * 4 = 262144 bytes of
// pixels, far from overflowing an s32.
constexpr s32 kMaxIconSide = 256;

// An icon as 0xAARRGGBB pixels, rows top first.
struct Icon {
    // The pixel vector holds exactly width * height entries without padding between rows;
    // CreateWindowExA relies on this when it passes width * 4 as the row pitch.
    s32 width = 0;
    s32 height = 0;
    std::vector<u32> pixels;
};

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters: 78 56
// 34 12 gives 0x12345678. The top byte is widened to u32 first, because shifting it as an int
// could reach the sign bit. The caller makes sure that four bytes are there.
u32 readLe32(const u8* p) { return static_cast<u32>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24)); }
u16 readLe16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

// The largest uncompressed 32-bit image of an icon file.
bool readIconFile(const std::vector<u8>& file, Icon* icon) {
    // An icon file is a 6-byte directory, then 16-byte entries, each pointing to an image that
    // begins with a bitmap header of at least 40 bytes.
    constexpr std::size_t kDirectoryBytes = 6;
    constexpr std::size_t kEntryBytes = 16;
    constexpr std::size_t kInfoHeaderBytes = 40;
    // The first word must be 0 and the second 1, the type for icons; cursor files carry 2 there.
    // The size test comes first because the reads below it need the six bytes.
    if (file.size() < kDirectoryBytes || readLe16(&file[0]) != 0 || readLe16(&file[2]) != 1) return false;
    const std::size_t count = readLe16(&file[4]);
    // The whole entry table must fit before any entry is read: two entries need 6 + 2 * 16 = 38
    // bytes.
    if (count == 0 || file.size() < kDirectoryBytes + count * kEntryBytes) return false;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const u8* entry = &file[kDirectoryBytes + i * kEntryBytes];
        const u32 bytes = readLe32(entry + 8);
        const u32 offset = readLe32(entry + 12);
        // The offset is checked first so that the subtraction cannot wrap; adding offset and bytes
        // as 32-bit values could. An unusable entry is skipped and the others still get their
        // chance.
        if (offset > file.size() || bytes > file.size() - offset || bytes < kInfoHeaderBytes) continue;
        const u8* info = &file[offset];
        const u32 headerBytes = readLe32(info);
        const s32 width = static_cast<s32>(readLe32(info + 4));
        // The header counts the colour and mask rows together, so a 32 by 32 icon states a height
        // of 64. Negative heights, which mark top-down bitmaps, fail the range check below.
        const s32 height = static_cast<s32>(readLe32(info + 8)) / 2;  // colour rows, then mask rows
        // A header may be longer than 40 bytes, and the pixels start after its stated length. It
        // must stay within the image, or the subtraction in the pixel check would wrap.
        if (headerBytes < kInfoHeaderBytes || headerBytes > bytes) continue;
        if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide) continue;
        // Only 32 bits per pixel with compression 0 passes. Entries with a palette, and embedded
        // PNG images, are passed over.
        if (readLe16(info + 14) != 32 || readLe32(info + 16) != 0) continue;
        const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        if (pixelBytes > bytes - headerBytes) continue;
        // Strictly larger wins, so of two images with the same area the first in the file is kept.
        if (found && width * height <= icon->width * icon->height) continue;
        icon->width = width;
        icon->height = height;
        icon->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const u8* pixels = info + headerBytes;
        for (s32 row = 0; row < height; ++row) {
            // Bitmap rows are stored bottom first: output row 0 is read from file row height - 1.
            // Rows of 32-bit pixels are always a multiple of four bytes, so there is no padding to
            // step over.
            const u8* line = pixels + static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(width) * 4;
            for (s32 x = 0; x < width; ++x) {
                icon->pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    readLe32(line + static_cast<std::size_t>(x) * 4);
            }
        }
        found = true;
    }
    return found;
}

// State of one window. Position is that of the outer rectangle while size is that of the client
// area; the outer size is not stored but worked out from the style by frameFor. The client size is
// kept while the window is minimized, so that restoring can report it again.
struct Window {
    WindowHandle handle = kNoWindow;
    std::string className;
    WNDPROC procedure = nullptr;
    u32 style = 0;
    std::u16string caption;
    // Outer rectangle's top-left corner in screen coordinates.
    s32 x = 0;
    s32 y = 0;
    s32 clientWidth = 0;
    s32 clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool topmost = false;
    // Set by DestroyWindow after WM_DESTROY has been handled. From then on the lookups treat the
    // window as gone, although it is still in the map until it is erased.
    bool destroying = false;
    // Null for a headless window. Owned by this record: DestroyWindow and resetWindowSystem are
    // where it is destroyed.
    SDL_Window* sdl = nullptr;
    // The SDL id its events carry (the handle itself when headless).
    u32 eventId = 0;
};

// A message as the caller will see it, plus what must happen to the keyboard state at the moment
// it is taken. For messages other than translated key events the extra fields keep their defaults
// and have no effect.
struct QueuedMessage {
    MSG msg;
    // Key messages carry the modifier state of their moment; the state
    // table takes it when the message is taken from the queue.
    bool keyMessage = false;
    u32 virtualKey = 0;
    bool keyDown = false;
    u16 modifiers = 0;
    // What the system typed with a key press (its text event), or 0.
    char16_t typed = 0;
};

// All state of the layer, reached through ws(). There is no lock, so windows, queue and key tables
// belong to one thread.
struct WindowSystem {
    bool headless = false;
    // Keyed by the exact class name, upper and lower case being different.
    std::map<std::string, WindowClass> classes;
    std::map<WindowHandle, Window> windows;
    // Only counts up, and resetWindowSystem leaves it alone, so a handle kept from before a reset
    // does not name a window made after it.
    WindowHandle nextHandle = kFirstWindowHandle;
    std::deque<QueuedMessage> queue;
    // Injected events, handled before the system's.
    std::deque<SDL_Event> pendingEvents;
    WindowHandle capture = kNoWindow;
    WindowHandle foreground = kNoWindow;
    // Whether the program has been told it is active. It keeps WM_ACTIVATEAPP to real changes,
    // while WM_ACTIVATE also goes out when the focus moves between two windows.
    bool applicationActive = false;
    // The keyboard as of the last key message taken from the queue: 0x80 down, 0x01 toggled. Mouse
    // buttons are the exception; setButtonState writes them as soon as the event is translated.
    u8 keyState[256] = {};
    // The keys as the layer last heard of them, ahead of the messages:
    // 0x80 down, 0x01 went down since GetAsyncKeyState last asked.
    u8 asyncKeys[256] = {};
    // Called by GetMessageA when no message fits, before it sleeps or gives up; the hook may
    // inject input to keep the loop going.
    std::function<void()> idleHook;
    // Tests sharing one X server: the system's focus-loss events are dropped.
    bool ignoreSystemFocusLoss = false;
    u32 idleWaits = 0;
    u32 raises = 0;
    // Loaded icons stay here for good, also across resetWindowSystem, so their handles remain
    // usable for classes registered later.
    std::map<IconHandle, Icon> icons;
    IconHandle nextIcon = 1;
    // The last known mouse position, in client coordinates of the window
    // that reported it.
    s32 mouseX = 0;
    s32 mouseY = 0;
};

// Built on first use, so a call made while other files' globals are still being constructed finds
// it ready.
WindowSystem& ws() {
    static WindowSystem instance;
    return instance;
}

// The pointer leads into the map: adding or removing other windows leaves it valid, but destroying
// this one ends it. Any call into a window procedure may do that, so code that needs the window
// afterwards looks it up again by handle.
Window* findWindow(WindowHandle handle) {
    auto it = ws().windows.find(handle);
    return it == ws().windows.end() || it->second.destroying ? nullptr : &it->second;
}

// SDL's window ids and the layer's handles are both nonzero, so an event with id 0, as
// windowEventFor makes for an unknown window, matches nothing here.
Window* findByEventId(u32 eventId) {
    for (auto& [handle, window] : ws().windows) {
        if (window.eventId == eventId && !window.destroying) return &window;
    }
    return nullptr;
}

// The client origin in screen coordinates, told to the cursor code too.
void publishOrigin(const Window& w) {
    // With a caption, an outer corner at (100, 50) publishes (101, 74). This has to run after
    // every change of position or style, since both move the client area.
    const Frame f = frameFor(w.style);
    platform::setWindowClientOrigin(w.handle, w.x + f.left, w.y + f.top);
}

// Runs the window's procedure directly on the caller's stack, the way all sent messages travel. An
// unknown window gives 0 and sets the last error, so a handle that went stale during an earlier
// call does no harm.
LRESULT callProcedure(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam) {
    Window* w = findWindow(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Nothing of the window is read once the procedure has been entered, because it may destroy
    // the window. A class without a procedure gets the default handling.
    WNDPROC procedure = w->procedure;
    return procedure ? procedure(handle, message, wParam, lParam) : DefWindowProcA(handle, message, wParam, lParam);
}

// Appends without checking the handle; PostMessageA does that for callers outside. keyMessage
// stays false, so a WM_KEYDOWN posted by the program does not change the key state.
void postMessage(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam) {
    QueuedMessage q;
    q.msg.hwnd = handle;
    q.msg.message = message;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    q.msg.time = GetTickCount();
    ws().queue.push_back(q);
}

// Builds the key flags of a mouse message: the left button with either Shift held gives MK_LBUTTON
// and MK_SHIFT, 0x0001 | 0x0004 = 0x0005.
u32 mouseKeyFlags(u32 sdlButtons, u16 modifiers) {
    u32 flags = 0;
    if (sdlButtons & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (sdlButtons & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (sdlButtons & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    if (modifiers & KMOD_SHIFT) flags |= MK_SHIFT;
    if (modifiers & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

// Without SDL's video there is no system pointer to ask, so the buttons are read back from the key
// table. That makes setButtonState a precondition for correct flags in the message of the same
// click.
u32 currentButtons() {
    if (ws().headless || !platform::detail::videoRunning()) {
        u32 buttons = 0;
        if (ws().keyState[VK_LBUTTON] & 0x80) buttons |= SDL_BUTTON_LMASK;
        if (ws().keyState[VK_RBUTTON] & 0x80) buttons |= SDL_BUTTON_RMASK;
        if (ws().keyState[VK_MBUTTON] & 0x80) buttons |= SDL_BUTTON_MMASK;
        return buttons;
    }
    return SDL_GetMouseState(nullptr, nullptr);
}

// Brings the key table up to a key message as it leaves the queue. GetKeyboardState therefore
// matches the message being handled, even when later key events are already waiting.
void applyKeyState(const QueuedMessage& q) {
    u8* state = ws().keyState;
    // Passed on for each key-down, also with 0 when no text event followed the key.
    if (q.keyDown) platform::setTypedCharacter(q.virtualKey, q.typed);
    if (q.virtualKey < 256) {
        if (q.keyDown) {
            // The toggle bit flips only when the key goes from up to down, so auto-repeat leaves
            // it alone. From 0x00 a press gives 0x81, repeats keep 0x81, the release gives 0x01
            // and the next press 0x80.
            if (!(state[q.virtualKey] & 0x80)) state[q.virtualKey] ^= 0x01;
            state[q.virtualKey] |= 0x80;
        } else {
            state[q.virtualKey] &= static_cast<u8>(~0x80);
        }
    }
    auto setDown = [state](u32 key, bool down) {
        state[key] = static_cast<u8>(down ? (state[key] | 0x80) : (state[key] & ~0x80));
    };
    // The modifiers are taken from the event's own bits and overwrite what the key itself just
    // wrote. Letting go of the right Shift while the left is held thus leaves VK_SHIFT down. The
    // toggle bit in each entry is kept.
    setDown(VK_SHIFT, (q.modifiers & KMOD_SHIFT) != 0);
    setDown(VK_LSHIFT, (q.modifiers & KMOD_LSHIFT) != 0);
    setDown(VK_RSHIFT, (q.modifiers & KMOD_RSHIFT) != 0);
    setDown(VK_CONTROL, (q.modifiers & KMOD_CTRL) != 0);
    setDown(VK_LCONTROL, (q.modifiers & KMOD_LCTRL) != 0);
    setDown(VK_RCONTROL, (q.modifiers & KMOD_RCTRL) != 0);
    setDown(VK_MENU, (q.modifiers & KMOD_ALT) != 0);
    setDown(VK_LMENU, (q.modifiers & KMOD_LALT) != 0);
    setDown(VK_RMENU, (q.modifiers & KMOD_RALT) != 0);
    // For the lock keys the toggle bit is replaced by the lock state the event reported,
    // overriding the flip above, so the table follows the system even if a press was missed.
    state[VK_CAPITAL] = static_cast<u8>((state[VK_CAPITAL] & 0x80) | ((q.modifiers & KMOD_CAPS) ? 1 : 0));
    state[VK_NUMLOCK] = static_cast<u8>((state[VK_NUMLOCK] & 0x80) | ((q.modifiers & KMOD_NUM) ? 1 : 0));
}

// Sets the latch bit only on the way from up to down and keeps it on release, so a tap that starts
// and ends between two polls is still seen: 0x00, then 0x81, then 0x01. GetAsyncKeyState clears
// it.
void recordAsyncKey(u32 virtualKey, bool down) {
    if (virtualKey >= 256) return;
    u8& state = ws().asyncKeys[virtualKey];
    if (down) {
        if (!(state & 0x80)) state |= 0x01;
        state |= 0x80;
    } else {
        state &= static_cast<u8>(~0x80);
    }
}

// A key event as the asynchronous state sees it: the key itself, each
// side's modifier from the event's modifier bits (the key's own side from
// the event), and each modifier as either of its sides.
void recordAsyncKeyEvent(s32 sdlKey, u32 virtualKey, bool down, u16 modifiers) {
    recordAsyncKey(virtualKey, down);
    struct Side {
        s32 sdlKey;
        u32 virtualKey;
        u16 modifier;
    };
    const Side sides[] = {
        {SDLK_LSHIFT, VK_LSHIFT, KMOD_LSHIFT}, {SDLK_RSHIFT, VK_RSHIFT, KMOD_RSHIFT},
        {SDLK_LCTRL, VK_LCONTROL, KMOD_LCTRL}, {SDLK_RCTRL, VK_RCONTROL, KMOD_RCTRL},
        {SDLK_LALT, VK_LMENU, KMOD_LALT},      {SDLK_RALT, VK_RMENU, KMOD_RALT},
    };
    for (const Side& side : sides) {
        // When the left Ctrl is released while the right is held, the left entry is cleared by the
        // event itself and the right one stays down through KMOD_RCTRL, so VK_CONTROL below stays
        // down as well.
        recordAsyncKey(side.virtualKey, side.sdlKey == sdlKey ? down : (modifiers & side.modifier) != 0);
    }
    // Reads the side entries the loop has just written, so the three combined keys must come after
    // it.
    const auto either = [](u32 left, u32 right) {
        return ((ws().asyncKeys[left] | ws().asyncKeys[right]) & 0x80) != 0;
    };
    recordAsyncKey(VK_SHIFT, either(VK_LSHIFT, VK_RSHIFT));
    recordAsyncKey(VK_CONTROL, either(VK_LCONTROL, VK_RCONTROL));
    recordAsyncKey(VK_MENU, either(VK_LMENU, VK_RMENU));
}

void translateKey(Window& w, const SDL_KeyboardEvent& key) {
    const platform::KeyCode code = platform::translateKey(key.keysym.sym, key.keysym.scancode);
    // A key without a virtual-key code is dropped before any state is touched.
    if (code.virtualKey == 0) return;
    const bool down = key.state == SDL_PRESSED;
    const u16 modifiers = key.keysym.mod;
    // The asynchronous table changes now, when the event is seen; the ordinary table waits until
    // the message is taken.
    recordAsyncKeyEvent(key.keysym.sym, code.virtualKey, down, modifiers);
    const bool alt = (modifiers & KMOD_ALT) != 0;
    // The low word is a repeat count of 1 and the scan code starts at bit 16: scan code 0x1E
    // begins as 0x001E0001 before the flag bits are added.
    u32 lParam = 1u | (static_cast<u32>(code.scanCode) << 16);
    if (code.extended) lParam |= KF_EXTENDED_BIT;
    if (alt) lParam |= KF_ALTDOWN_BIT;
    // This bit says that the key was already down before the message, which is so for auto-repeat
    // and for every release.
    if (!down || key.repeat) lParam |= KF_REPEAT_BIT;
    if (!down) lParam |= KF_UP_BIT;
    // Keys with Alt held, Alt itself and F10 are system keys.
    const bool system = alt || code.virtualKey == VK_MENU || code.virtualKey == VK_F1 + 9;
    QueuedMessage q;
    q.msg.hwnd = w.handle;
    q.msg.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    q.msg.wParam = code.virtualKey;
    q.msg.lParam = static_cast<LPARAM>(lParam);
    q.msg.time = GetTickCount();
    q.keyMessage = true;
    q.virtualKey = code.virtualKey;
    q.keyDown = down;
    q.modifiers = modifiers;
    ws().queue.push_back(q);
}

// The system's text for a key press follows the key event: it belongs to
// the last key-down of the window still queued. Only a single 16-bit unit
// makes a character message; longer text (an input method's) is left out.
void attachTypedText(Window& w, const char* utf8) {
    const stringw text = fromUtf8(utf8);
    // The count is in 16-bit units, not bytes: an accented letter of two UTF-8 bytes is one unit
    // and passes, while an emoji takes two and is left out.
    if (text.size() != 1) return;
    auto& queue = ws().queue;
    // Searches from the newest message back and decides at the first key message of this window.
    // If that is a release, or already has its character, the text is dropped rather than given to
    // an older press.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        if (it->msg.hwnd != w.handle || !it->keyMessage) continue;
        if (it->keyDown && it->typed == 0) it->typed = text[0];
        return;
    }
}

// Updates both key tables at once, unlike keyboard keys, whose ordinary state waits for the
// message to be taken. Buttons other than these three are ignored.
void setButtonState(u8 button, bool down) {
    u32 key = 0;
    switch (button) {
        case SDL_BUTTON_LEFT: key = VK_LBUTTON; break;
        case SDL_BUTTON_RIGHT: key = VK_RBUTTON; break;
        case SDL_BUTTON_MIDDLE: key = VK_MBUTTON; break;
        default: return;
    }
    u8& state = ws().keyState[key];
    state = static_cast<u8>(down ? (state | 0x80) : (state & ~0x80));
    recordAsyncKey(key, down);
}

// Sends WM_SIZE with the stored client size, or 0 by 0 for a minimized window. The procedure may
// destroy the window, so callers must not touch the reference afterwards; this is why it comes
// last in them.
void sendSize(Window& w, u32 kind) {
    const LPARAM size = kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(w.clientWidth, w.clientHeight);
    callProcedure(w.handle, WM_SIZE, kind, size);
}

void activate(Window& w, bool active) {
    WindowSystem& s = ws();
    // Copied because the reference may be dead after the first call below.
    const WindowHandle handle = w.handle;
    if (active) {
        if (s.foreground == handle && s.applicationActive) return;
        // The foreground is recorded before the procedure runs, so a handler that asks for it gets
        // the new window, and a repeated activation from inside the handler finds less left to do.
        s.foreground = handle;
        callProcedure(handle, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, w.minimized ? 1 : 0), 0);
        if (!s.applicationActive) {
            s.applicationActive = true;
            callProcedure(handle, WM_ACTIVATEAPP, 1, 0);
        }
    } else {
        // A loss reported for a window that is not in front is ignored. When SDL moves the focus
        // from A to B, A hears WM_ACTIVATE and WM_ACTIVATEAPP with 0, then B hears both with
        // activation.
        if (s.foreground != handle) return;
        s.foreground = kNoWindow;
        callProcedure(handle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, w.minimized ? 1 : 0), 0);
        // The WM_ACTIVATE handler may have destroyed the window, so it is looked up again before
        // the second message.
        if (findWindow(handle) && s.applicationActive) {
            s.applicationActive = false;
            callProcedure(handle, WM_ACTIVATEAPP, 0, 0);
        }
    }
}

// Window events reach the procedure at once, as sent messages do; input
// is queued.
void translateWindowEvent(Window& w, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN: w.visible = true; break;
        case SDL_WINDOWEVENT_HIDDEN: w.visible = false; break;
        case SDL_WINDOWEVENT_EXPOSED: {
            // At most one WM_PAINT raised by expose events waits per window, so a burst of them
            // does not fill the queue.
            const bool queued = std::any_of(ws().queue.begin(), ws().queue.end(), [&](const QueuedMessage& q) {
                return q.msg.hwnd == w.handle && q.msg.message == WM_PAINT;
            });
            if (!queued) postMessage(w.handle, WM_PAINT, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT_MOVED: {
            // SDL reports the corner of the client area while the window stores its outer corner:
            // for a captioned window (101, 74) becomes (100, 50), the reverse of publishOrigin.
            const Frame f = frameFor(w.style);
            w.x = e.data1 - f.left;
            w.y = e.data2 - f.top;
            publishOrigin(w);
            break;
        }
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // SDL may report one resize with both event kinds; the second finds the size already
            // stored and sends nothing. Sizes set through placeWindow are stored before SDL is
            // asked, so their echo is quiet too.
            if (e.data1 != w.clientWidth || e.data2 != w.clientHeight) {
                w.clientWidth = e.data1;
                w.clientHeight = e.data2;
                sendSize(w, w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // ShowWindow sets the flag before it calls SDL, so only a change made by the user or
            // the system gets through here. The two cases below work the same way.
            if (!w.minimized) {
                w.minimized = true;
                sendSize(w, SIZE_MINIMIZED);
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // A maximized window that was minimized keeps its maximized flag, so coming back must
            // count as a change too.
            if (!w.maximized || w.minimized) {
                w.maximized = true;
                w.minimized = false;
                sendSize(w, SIZE_MAXIMIZED);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (w.minimized || w.maximized) {
                w.minimized = false;
                w.maximized = false;
                sendSize(w, SIZE_RESTORED);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: activate(w, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: activate(w, false); break;
        // Enters as the system menu's close command. DefWindowProcA turns it into WM_CLOSE and
        // then DestroyWindow, so the procedure can step in at any of the stages.
        case SDL_WINDOWEVENT_CLOSE: callProcedure(w.handle, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        default: break;
    }
}

// injected: from the layer's test input rather than the system's queue.
void translateEvent(const SDL_Event& e, bool injected) {
    WindowSystem& s = ws();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (Window* w = findByEventId(e.key.windowID)) translateKey(*w, e.key);
            break;
        case SDL_TEXTINPUT:
            if (Window* w = findByEventId(e.text.windowID)) attachTypedText(*w, e.text.text);
            break;
        case SDL_MOUSEMOTION:
            if (Window* w = findByEventId(e.motion.windowID)) {
                s.mouseX = e.motion.x;
                s.mouseY = e.motion.y;
                // Injected motion is where the cursor is, for a real window
                // too (the pointer of a virtual display never moves by
                // itself). The system's own motion is clamped to the window,
                // so the cursor follows the system pointer instead, read
                // wherever it is.
                if (injected || s.headless) {
                    const Frame f = frameFor(w->style);
                    platform::moveCursorTo(w->x + f.left + e.motion.x, w->y + f.top + e.motion.y);
                }
                postMessage(w->handle, WM_MOUSEMOVE, mouseKeyFlags(currentButtons(), SDL_GetModState()),
                            MAKELPARAM(e.motion.x, e.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Window* w = findByEventId(e.button.windowID);
            // Under capture the release belongs to the capturing window,
            // wherever it happened.
            if (!w && s.capture != kNoWindow) w = findWindow(s.capture);
            if (!w) break;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            u32 message = 0;
            switch (e.button.button) {
                case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
                case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
                case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
                default: break;
            }
            if (message == 0) break;
            // Must come before the message is built: headless, currentButtons reads what this
            // writes. A press then carries its own button flag and the release lacks it.
            setButtonState(e.button.button, down);
            s.mouseX = e.button.x;
            s.mouseY = e.button.y;
            postMessage(w->handle, message, mouseKeyFlags(currentButtons(), SDL_GetModState()),
                        MAKELPARAM(e.button.x, e.button.y));
            break;
        }
        case SDL_MOUSEWHEEL: {
            Window* w = findByEventId(e.wheel.windowID);
            if (!w) break;
            s32 notches = e.wheel.y;
            // With a flipped direction SDL gives the opposite sign; turning it back keeps positive
            // as away from the user.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            if (notches == 0) break;
            // The wheel message carries screen coordinates.
            const Frame f = frameFor(w->style);
            // Wheel position (10, 10) in the client area of a captioned window at (100, 50)
            // becomes (111, 84) on the screen.
            const s32 screenX = w->x + f.left + e.wheel.mouseX;
            const s32 screenY = w->y + f.top + e.wheel.mouseY;
            const u32 keys = mouseKeyFlags(currentButtons(), SDL_GetModState());
            // The high word holds the distance, 120 for each notch, and is negative towards the
            // user; the low word holds the button and modifier flags.
            postMessage(w->handle, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<s32>(keys), notches * WHEEL_DELTA),
                        MAKELPARAM(screenX, screenY));
            break;
        }
        case SDL_WINDOWEVENT:
            if (Window* w = findByEventId(e.window.windowID)) translateWindowEvent(*w, e.window);
            break;
        case SDL_DISPLAYEVENT: {
            // Whatever the display event was, every window is sent the mode that is current now.
            // The message goes straight to the procedures and does not pass through the queue.
            const platform::DisplayMode mode = platform::currentDisplayMode();
            platform::detail::broadcastMessage(WM_DISPLAYCHANGE, static_cast<WPARAM>(mode.bits),
                                               MAKELPARAM(mode.width, mode.height));
            break;
        }
        default: break;
    }
}

// Moves all waiting events into the layer: input ends up in the message queue, window events reach
// the procedures from in here. Any call that pumps can therefore run window procedures, and
// windows may be gone when it returns.
void pumpEvents() {
    WindowSystem& s = ws();
    while (!s.pendingEvents.empty()) {
        const SDL_Event e = s.pendingEvents.front();
        // Removed before it is translated, because a procedure called from there may pump again
        // and would otherwise meet the same event twice.
        s.pendingEvents.pop_front();
        translateEvent(e, true);
    }
    if (!s.headless && platform::detail::videoRunning()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Only losses from the system are dropped; an injected one has gone through the loop
            // above and takes effect.
            if (s.ignoreSystemFocusLoss && e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) continue;
            translateEvent(e, false);
        }
    }
    const WindowHandle raise = platform::detail::takeRaiseRequest();
    // The request may name a window that no longer exists, in which case it is used up without
    // effect. The raise is counted before any procedure runs.
    if (raise != kNoWindow && findWindow(raise)) {
        ++s.raises;
        SetForegroundWindow(raise);
        if (IsIconic(raise)) ShowWindow(raise, SW_RESTORE);
    }
}

// Both ends of the range are included, and 0 to 0 means no filter by message. kNoWindow as the
// window accepts messages for all windows.
bool matches(const MSG& msg, WindowHandle window, u32 filterMin, u32 filterMax) {
    if (window != kNoWindow && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Finds the oldest message that fits. Without remove it stays queued and the key state is
// untouched, so looking at a key message first and taking it later applies its state once.
bool takeMessage(MSG* msg, WindowHandle window, u32 filterMin, u32 filterMax, bool remove) {
    auto& queue = ws().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(it->msg, window, filterMin, filterMax)) continue;
        if (msg) *msg = it->msg;
        if (remove) {
            // Before the erase, since the reference leads into the queue.
            if (it->keyMessage) applyKeyState(*it);
            queue.erase(it);
        }
        return true;
    }
    return false;
}

// Uses the same tests as CreateWindowExA, so a restyled window and a newly made one with the same
// style look alike. Headless windows have nothing to change.
void applyStyleToSdl(Window& w) {
    if (!w.sdl) return;
    SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Puts the window's outer rectangle at (x, y, width, height); WM_SIZE
// follows when the client size changed.
void placeWindow(Window& w, s32 x, s32 y, s32 width, s32 height, bool move, bool size) {
    const Frame f = frameFor(w.style);
    // The move comes before the size so that a WM_SIZE handler already finds the new position and
    // client origin. SDL places the client area, hence the frame is added to the outer corner.
    if (move) {
        w.x = x;
        w.y = y;
        if (w.sdl) SDL_SetWindowPosition(w.sdl, x + f.left, y + f.top);
        publishOrigin(w);
    }
    if (size) {
        // An outer size smaller than the frame gives an empty client area instead of a negative
        // one: width 6 with 5 pixels on either side becomes 0.
        const s32 clientWidth = std::max(0, width - f.left - f.right);
        const s32 clientHeight = std::max(0, height - f.top - f.bottom);
        if (clientWidth != w.clientWidth || clientHeight != w.clientHeight) {
            w.clientWidth = clientWidth;
            w.clientHeight = clientHeight;
            // SDL does not take a size below 1, so an empty client area is asked for as one pixel
            // while the layer goes on recording 0.
            if (w.sdl) SDL_SetWindowSize(w.sdl, std::max(1, clientWidth), std::max(1, clientHeight));
            // A minimized window keeps the new size without a message; the WM_SIZE sent on
            // restoring carries it. The window may be gone after this call.
            if (!w.minimized) sendSize(w, w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
        }
    }
}

// The start of each injected event: cleared, stamped with the time and addressed. An unknown
// window gives id 0, and the event is later dropped, except that a mouse button event still goes
// to a capturing window.
SDL_Event windowEventFor(WindowHandle window) {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    const Window* w = findWindow(window);
    e.common.timestamp = GetTickCount();
    e.window.windowID = w ? w->eventId : 0;
    return e;
}

}  // namespace

// ---- Classes and windows ----

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    s64 code = 0;
    // Tests can order this call to fail with a chosen error code; that is looked at before the
    // arguments are.
    if (platform::takeFailure(platform::PlatformCall::RegisterClass, &code)) {
        SetLastError(static_cast<u32>(code));
        return 0;
    }
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpszClassName[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& classes = ws().classes;
    if (classes.count(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.style = windowClass->style;
    c.procedure = windowClass->lpfnWndProc;
    c.icon = windowClass->hIcon;
    c.cursor = windowClass->hCursor;
    classes[windowClass->lpszClassName] = c;
    // The first class gets 0xC001, a nonzero value, since 0 is how callers recognise failure.
    return static_cast<ATOM>(0xC000 + classes.size());
}

bool UnregisterClassA(const c8* className, u32) {
    if (!className) return false;
    // Windows of the class keep their own copy of the procedure and are not affected.
    return ws().classes.erase(className) > 0;
}

WindowHandle CreateWindowExA(u32, const c8* className, const c8* caption, u32 style, s32 x, s32 y, s32 width,
                             s32 height, WindowHandle, u32, u32, void*) {
    WindowSystem& s = ws();
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::CreateWindow, &code)) {
        SetLastError(static_cast<u32>(code));
        return kNoWindow;
    }
    // An unknown class, or a null name, fails before a handle is used up.
    auto cls = className ? s.classes.find(className) : s.classes.end();
    if (cls == s.classes.end()) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return kNoWindow;
    }
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    // Built as a local and moved into the map only once its SDL window exists, so a failure on the
    // way leaves no half-made window to be found.
    Window w;
    w.handle = s.nextHandle++;
    w.className = className;
    w.procedure = cls->second.procedure;
    w.style = style;
    if (caption) {
        const stringw text = fromUtf8(caption);
        w.caption.assign(text.c_str(), std::min<std::size_t>(text.size(), kMaxCaptionUnits));
    }
    const Frame f = frameFor(style);
    w.x = x;
    w.y = y;
    // The width and height passed in are those of the outer rectangle, as AdjustWindowRect yields
    // them; the client area is what the frame leaves.
    w.clientWidth = std::max(0, width - f.left - f.right);
    w.clientHeight = std::max(0, height - f.top - f.bottom);
    w.visible = (style & WS_VISIBLE) != 0;
    // For headless windows the handle serves as event id; a real window gets SDL's id further
    // down.
    w.eventId = w.handle;
    if (!s.headless) {
        if (!platform::detail::ensureVideo()) {
            getLogger()->writeString(stringc("Window system unavailable: ") + SDL_GetError(), 2);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return kNoWindow;
        }
        Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
        if (!w.visible) flags |= SDL_WINDOW_HIDDEN;
        if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        const std::string title = toUtf8(stringw(w.caption.c_str()));
        const int cw = std::max(1, w.clientWidth);
        const int ch = std::max(1, w.clientHeight);
        // OpenGL-capable where the system offers it, so a GL driver can
        // render into the window later.
        w.sdl = SDL_CreateWindow(title.c_str(), x + f.left, y + f.top, cw, ch, flags | SDL_WINDOW_OPENGL);
        // Where no window with OpenGL can be made, a plain one is better than none, so the
        // creation is tried again without it.
        if (!w.sdl) w.sdl = SDL_CreateWindow(title.c_str(), x + f.left, y + f.top, cw, ch, flags);
        if (!w.sdl) {
            getLogger()->writeString(stringc("Window creation failed: ") + SDL_GetError(), 2);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return kNoWindow;
        }
        w.eventId = SDL_GetWindowID(w.sdl);
    }
    const WindowHandle handle = w.handle;
    s.windows[handle] = std::move(w);
    publishOrigin(s.windows[handle]);
    if (cls->second.cursor != kNoCursor) SetClassLongPtrW(handle, GCL_HCURSOR, cls->second.cursor);
    auto icon = s.icons.find(cls->second.icon);
    if (icon != s.icons.end() && s.windows[handle].sdl) {
        // The surface borrows the icon's pixels without copying them, so freeing it leaves the
        // icon intact for the next window. The format matches the 0xAARRGGBB values readIconFile
        // makes.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->second.pixels.data(), icon->second.width,
                                                                  icon->second.height, 32, icon->second.width * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        if (surface) {
            SDL_SetWindowIcon(s.windows[handle].sdl, surface);
            SDL_FreeSurface(surface);
        }
    }
    SetLastError(ERROR_SUCCESS);
    // Sent when the window is in the map and its origin known, so the handler can already use the
    // handle. lParam is 0: there is no creation structure to read.
    callProcedure(handle, WM_CREATE, 0, 0);
    return handle;
}

// The order matters: capture is given up and WM_DESTROY sent while the window can still be found,
// then it is hidden from lookups, and only then are its SDL window, its record and its messages
// removed.
bool DestroyWindow(WindowHandle handle) {
    WindowSystem& s = ws();
    Window* w = findWindow(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (s.capture == handle) ReleaseCapture();
    callProcedure(handle, WM_DESTROY, 0, 0);
    // The handler may itself have called DestroyWindow; the window is then already gone and the
    // job counts as done.
    w = findWindow(handle);
    if (!w) return true;
    w->destroying = true;
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    // The window is past receiving messages, so the activation state is cleared without
    // WM_ACTIVATE or WM_ACTIVATEAPP.
    if (s.foreground == handle) {
        s.foreground = kNoWindow;
        s.applicationActive = false;
    }
    s.windows.erase(handle);
    // Messages for the window go with it. A WM_QUIT posted from the WM_DESTROY handler belongs to
    // no window and therefore survives.
    std::erase_if(s.queue, [handle](const QueuedMessage& q) { return q.msg.hwnd == handle; });
    platform::forgetWindow(handle);
    return true;
}

bool IsWindow(WindowHandle handle) { return findWindow(handle) != nullptr; }

// Turns a client rectangle into the outer one: (0, 0, 800, 600) with a caption becomes (-1, -24,
// 801, 601). The menu argument adds no height.
bool AdjustWindowRect(RECT* rect, u32 style, bool) {
    if (!rect) return false;
    const Frame f = frameFor(style);
    rect->left -= f.left;
    rect->top -= f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return true;
}

// A minimized window reports an empty rectangle although its stored size is kept. The origin is
// always (0, 0).
bool GetClientRect(WindowHandle handle, RECT* rect) {
    const Window* w = findWindow(handle);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *rect = {0, 0, w->minimized ? 0 : w->clientWidth, w->minimized ? 0 : w->clientHeight};
    return true;
}

// Rebuilds the outer rectangle from corner, frame and client size: a captioned 800 by 600 client
// at (100, 50) gives (100, 50, 902, 675).
bool GetWindowRect(WindowHandle handle, RECT* rect) {
    const Window* w = findWindow(handle);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const Frame f = frameFor(w->style);
    *rect = {w->x, w->y, w->x + f.left + w->clientWidth + f.right, w->y + f.top + w->clientHeight + f.bottom};
    return true;
}

bool MoveWindow(WindowHandle handle, s32 x, s32 y, s32 width, s32 height, bool) {
    Window* w = findWindow(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    placeWindow(*w, x, y, width, height, true, true);
    return true;
}

bool SetWindowPos(WindowHandle handle, WindowHandle insertAfter, s32 x, s32 y, s32 width, s32 height, u32 flags) {
    Window* w = findWindow(handle);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (flags & SWP_FRAMECHANGED) applyStyleToSdl(*w);
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            w->topmost = insertAfter == HWND_TOPMOST;
            if (w->sdl) SDL_SetWindowAlwaysOnTop(w->sdl, w->topmost ? SDL_TRUE : SDL_FALSE);
        } else if (insertAfter == HWND_TOP && w->sdl && !(flags & SWP_NOACTIVATE)) {
            SDL_RaiseWindow(w->sdl);
        }
    }
    placeWindow(*w, x, y, width, height, !(flags & SWP_NOMOVE), !(flags & SWP_NOSIZE));
    // WM_SIZE may have led the procedure to destroy the window. The placing itself was done, so
    // the answer is still true.
    w = findWindow(handle);
    if (!w) return true;
    if (flags & SWP_SHOWWINDOW) ShowWindow(handle, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(handle, SW_HIDE);
    return true;
}

s32 SetWindowLongA(WindowHandle handle, s32 index, s32 value) {
    Window* w = findWindow(handle);
    if (!w || index != GWL_STYLE) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const s32 previous = static_cast<s32>(w->style);
    w->style = static_cast<u32>(value);
    applyStyleToSdl(*w);
    // A new style keeps the outer corner and the client size, so the client origin moves: taking
    // the caption off a window at y 50 shifts it from 74 to 50.
    publishOrigin(*w);
    // The previous style may itself be 0, the value that also reports failure; only the last error
    // tells the two apart.
    return previous;
}

s32 GetWindowLongA(WindowHandle handle, s32 index) {
    const Window* w = findWindow(handle);
    if (!w || index != GWL_STYLE) return 0;
    return static_cast<s32>(w->style);
}

// Changes the flags first and calls SDL second, so the event SDL reports afterwards finds nothing
// new and WM_SIZE is not sent twice. Returns whether the window was visible before, not whether
// the command worked.
bool ShowWindow(WindowHandle handle, s32 command) {
    Window* w = findWindow(handle);
    if (!w) return false;
    const bool wasVisible = w->visible;
    switch (command) {
        case SW_HIDE:
            w->visible = false;
            if (w->sdl) SDL_HideWindow(w->sdl);
            break;
        case SW_SHOWNORMAL:
        case SW_SHOW:
        case SW_SHOWNOACTIVATE:
            w->visible = true;
            if (w->sdl) SDL_ShowWindow(w->sdl);
            // Only SW_SHOWNORMAL undoes minimizing or maximizing; the other two commands make the
            // window visible in the state it has.
            if (command == SW_SHOWNORMAL && (w->minimized || w->maximized)) {
                w->minimized = w->maximized = false;
                if (w->sdl) SDL_RestoreWindow(w->sdl);
                sendSize(*w, SIZE_RESTORED);
            }
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            w->visible = true;
            if (!w->minimized) {
                w->minimized = true;
                if (w->sdl) SDL_MinimizeWindow(w->sdl);
                sendSize(*w, SIZE_MINIMIZED);
            }
            break;
        case SW_MAXIMIZE:
            w->visible = true;
            if (!w->maximized || w->minimized) {
                w->maximized = true;
                w->minimized = false;
                if (w->sdl) SDL_MaximizeWindow(w->sdl);
                sendSize(*w, SIZE_MAXIMIZED);
            }
            break;
        case SW_RESTORE:
            w->visible = true;
            if (w->sdl) SDL_ShowWindow(w->sdl);
            // Both flags are cleared, so a window that was maximized and then minimized comes back
            // at normal size, not maximized.
            if (w->minimized || w->maximized) {
                w->minimized = w->maximized = false;
                if (w->sdl) SDL_RestoreWindow(w->sdl);
                sendSize(*w, SIZE_RESTORED);
            }
            break;
        default: break;
    }
    return wasVisible;
}

bool IsIconic(WindowHandle handle) {
    const Window* w = findWindow(handle);
    return w && w->minimized;
}

bool GetWindowPlacement(WindowHandle handle, WINDOWPLACEMENT* placement) {
    s64 code = 0;
    if (platform::takeFailure(platform::PlatformCall::GetWindowPlacement, &code)) {
        SetLastError(static_cast<u32>(code));
        return false;
    }
    const Window* w = findWindow(handle);
    if (!w || !placement) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    placement->flags = 0;
    // Minimized is asked first because both flags can be set: minimizing leaves the maximized flag
    // as it was.
    placement->showCmd = static_cast<u32>(w->minimized   ? SW_SHOWMINIMIZED
                                          : w->maximized ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNORMAL);
    GetWindowRect(handle, &placement->rcNormalPosition);
    return true;
}

bool SetForegroundWindow(WindowHandle handle) {
    Window* w = findWindow(handle);
    if (!w) return false;
    // With a real window the activation arrives later, when the focus event is pumped. A headless
    // window has been told by the time this returns.
    if (w->sdl) {
        // The system's focus event carries the activation.
        SDL_RaiseWindow(w->sdl);
    } else {
        if (ws().foreground != kNoWindow && ws().foreground != handle) {
            if (Window* previous = findWindow(ws().foreground)) {
                const WindowHandle previousHandle = previous->handle;
                // Cleared before the old window hears of it. No WM_ACTIVATEAPP is sent, as the
                // focus stays within the program.
                ws().foreground = kNoWindow;
                callProcedure(previousHandle, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
            }
        }
        // Looked up again, since the old window's handler may have destroyed this one.
        if (Window* again = findWindow(handle)) activate(*again, true);
    }
    return true;
}

WindowHandle SetActiveWindow(WindowHandle handle) {
    const WindowHandle previous = ws().foreground;
    if (Window* w = findWindow(handle)) {
        if (w->sdl) SDL_RaiseWindow(w->sdl);
    }
    return previous;
}

WindowHandle GetForegroundWindow() { return ws().foreground; }

// Sends WM_PAINT right away whether or not one is waiting; a queued one is left in place.
bool UpdateWindow(WindowHandle handle) {
    if (!findWindow(handle)) return false;
    callProcedure(handle, WM_PAINT, 0, 0);
    return true;
}

s32 GetSystemMetrics(s32 index) {
    const platform::DisplayMode mode = platform::currentDisplayMode();
    switch (index) {
        case SM_CXSCREEN: return mode.width;
        case SM_CYSCREEN: return mode.height;
        default: return 0;
    }
}

// ---- Messages ----

bool PostMessageA(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam) {
    // kNoWindow is allowed: the message is then queued without a window, for the loop itself to
    // read, and DispatchMessageA passes it by.
    if (handle != kNoWindow && !findWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    postMessage(handle, message, wParam, lParam);
    return true;
}

LRESULT SendMessageA(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam) {
    return callProcedure(handle, message, wParam, lParam);
}

LRESULT SendMessageTimeoutW(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam, u32, u32,
                            u64* result) {
    // Checked here because callProcedure gives 0 both for a missing window and for a procedure
    // that answered 0; the return value must tell success apart from the answer in result.
    if (!findWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Every window is this thread's, so the call never waits on another.
    const LRESULT value = callProcedure(handle, message, wParam, lParam);
    if (result) *result = static_cast<u64>(value);
    return 1;
}

// Queued behind what is already waiting, so earlier messages are still handled before the loop
// sees the quit.
void PostQuitMessage(s32 exitCode) { postMessage(kNoWindow, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

bool PeekMessageA(MSG* msg, WindowHandle window, u32 filterMin, u32 filterMax, u32 removeFlags) {
    pumpEvents();
    return takeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

// Returns 0 for WM_QUIT and 1 for any other message. Each round pumps, looks, lets the idle hook
// run, looks again and only then sleeps.
s32 GetMessageA(MSG* msg, WindowHandle window, u32 filterMin, u32 filterMax) {
    WindowSystem& s = ws();
    MSG local;
    // The message is read below to recognise WM_QUIT, so there must be one even if the caller does
    // not want it.
    if (!msg) msg = &local;
    for (;;) {
        pumpEvents();
        if (takeMessage(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        ++s.idleWaits;
        if (s.idleHook) {
            // A copy: the hook may replace itself.
            auto hook = s.idleHook;
            hook();
            // The hook may have injected events; they only become messages by being pumped.
            pumpEvents();
            if (takeMessage(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        }
        if (s.headless || !platform::detail::videoRunning()) {
            // Nothing can arrive here but injected input; report a quit
            // rather than wait for ever.
            *msg = MSG{};
            msg->message = WM_QUIT;
            return 0;
        }
        // With a null event SDL leaves what it finds in its own queue for pumpEvents. The short
        // limit brings the loop round about 50 times a second, so raise requests and the idle hook
        // are not held up by a quiet system.
        SDL_WaitEventTimeout(nullptr, kWaitSliceMs);
    }
}

// Makes no WM_CHAR messages. Text is had through ToUnicode, from the character stored when the key
// message was taken.
bool TranslateMessage(const MSG* msg) { return msg != nullptr; }

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || msg->hwnd == kNoWindow) return 0;
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(WindowHandle handle, u32 message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command are for the system's own use and must be masked
            // off: 0xF062 still means SC_CLOSE, 0xF060.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(handle, WM_CLOSE, 0, 0); return 0;
                case SC_MINIMIZE: ShowWindow(handle, SW_MINIMIZE); return 0;
                case SC_MAXIMIZE: ShowWindow(handle, SW_MAXIMIZE); return 0;
                case SC_RESTORE: ShowWindow(handle, SW_RESTORE); return 0;
                default: return 0;
            }
        case WM_SYSKEYDOWN:
            // VK_F1 + 3 is F4, so this is Alt+F4, and it takes the same way as the window's close
            // button.
            if (wParam == VK_F1 + 3 && (static_cast<u64>(lParam) & KF_ALTDOWN_BIT)) {
                SendMessageA(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
            }
            return 0;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            Window* w = findWindow(handle);
            if (!w) return 0;
            // lParam must point to zero-terminated UTF-16 text that is alive while this runs, so
            // the message is meant to be sent rather than posted. Null empties the caption.
            const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
            w->caption.clear();
            if (text) {
                for (std::size_t i = 0; text[i] && i < kMaxCaptionUnits; ++i) w->caption.push_back(text[i]);
            }
            if (w->sdl) SDL_SetWindowTitle(w->sdl, toUtf8(stringw(w->caption.c_str())).c_str());
            return 1;
        }
        default: return 0;
    }
}

s32 GetWindowTextW(WindowHandle handle, char16_t* buffer, s32 capacity) {
    const Window* w = findWindow(handle);
    if (!buffer || capacity <= 0) return 0;
    // Ended before the window is checked, so the caller has a valid empty string even for an
    // unknown handle.
    buffer[0] = 0;
    if (!w) return 0;
    // One unit is kept for the terminator: a caption of 10 units in a buffer of 6 gives 5 units
    // and returns 5.
    const s32 count = std::min<s32>(capacity - 1, static_cast<s32>(w->caption.size()));
    std::copy_n(w->caption.begin(), count, buffer);
    buffer[count] = 0;
    return count;
}

// ---- Capture and keyboard ----

WindowHandle SetCapture(WindowHandle handle) {
    WindowSystem& s = ws();
    const WindowHandle previous = s.capture;
    Window* w = findWindow(handle);
    // An unknown handle leaves the present capture as it is.
    if (!w) return previous;
    s.capture = handle;
    // Lets SDL go on reporting the mouse while it is outside the window, so that a drag gets its
    // release.
    if (w->sdl) SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

bool ReleaseCapture() {
    WindowSystem& s = ws();
    if (s.capture == kNoWindow) return true;
    const WindowHandle previous = s.capture;
    // Cleared before WM_CAPTURECHANGED is sent, so a handler that releases the capture again
    // returns at once.
    s.capture = kNoWindow;
    if (!s.headless && platform::detail::videoRunning()) SDL_CaptureMouse(SDL_FALSE);
    if (findWindow(previous)) callProcedure(previous, WM_CAPTURECHANGED, 0, 0);
    return true;
}

WindowHandle GetCapture() { return ws().capture; }

// Asking uses up the latch bit: a key pressed and still held answers 0x8001 the first time and
// 0x8000 after that. It does not pump events, so the answer is as fresh as the last pump.
s16 GetAsyncKeyState(s32 virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256) return 0;
    u8& state = ws().asyncKeys[virtualKey];
    const u16 answer = static_cast<u16>(((state & 0x80) ? 0x8000u : 0u) | ((state & 0x01) ? 0x0001u : 0u));
    state &= static_cast<u8>(~0x01);
    return static_cast<s16>(answer);
}

// The buffer must have room for all 256 entries.
bool GetKeyboardState(u8* state) {
    if (!state) return false;
    std::memcpy(state, ws().keyState, sizeof(ws().keyState));
    return true;
}

// Works from the key table the caller passes in, usually one filled by GetKeyboardState. It writes
// a single unit without a terminator and returns how many it wrote.
s32 ToUnicode(u32 virtualKey, u32, const u8* keyState, char16_t* buffer, s32 capacity, u32) {
    if (!keyState || !buffer || capacity < 1) return 0;
    const char16_t c = platform::characterForKey(virtualKey, keyState);
    if (c == 0) return 0;
    buffer[0] = c;
    return 1;
}

IconHandle LoadIconA(u32, u32) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return kNoIcon;
}

// Only icons from files are served, and the requested size is ignored: the largest usable image in
// the file is taken.
IconHandle LoadImageA(u32, const c8* name, u32 type, s32, s32, u32 flags) {
    if (!name || type != IMAGE_ICON || !(flags & LR_LOADFROMFILE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kNoIcon;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return kNoIcon;
    }
    std::vector<u8> file;
    char chunk[4096];
    // The last, partly filled read counts as failed, so gcount keeps its bytes from being lost:
    // 5000 bytes arrive as 4096 and then 904.
    while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
        file.insert(file.end(), chunk, chunk + in.gcount());
        // Checked after each chunk, so at most 4096 bytes beyond the limit are ever held in
        // memory.
        if (file.size() > kMaxIconFileBytes) {
            getLogger()->writeString(stringc("Icon file too large: ") + name, 2);
            SetLastError(ERROR_INVALID_PARAMETER);
            return kNoIcon;
        }
    }
    Icon icon;
    if (!readIconFile(file, &icon)) {
        getLogger()->writeString(stringc("Icon file not usable: ") + name, 2);
        SetLastError(ERROR_INVALID_PARAMETER);
        return kNoIcon;
    }
    WindowSystem& s = ws();
    const IconHandle handle = s.nextIcon++;
    s.icons[handle] = std::move(icon);
    return handle;
}

namespace platform {

// Null for unknown and for headless windows. The layer still owns the SDL window, so the caller
// must not destroy it.
void* getSdlWindow(WindowHandle window) { return detail::sdlWindowOf(window); }

namespace detail {

// Asks SDL itself instead of keeping a flag, so video started elsewhere in the program counts too.
bool videoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool ensureVideo() {
    if (ws().headless) return false;
    // A window's procedure gets every button press, also the first after it
    // gained the focus (SDL would otherwise swallow that one). SDL reads
    // this at each press, so it holds whoever started the video.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (videoRunning()) return true;
    // The game handles its signals itself, and a full-screen window stays
    // where it is when the focus goes elsewhere.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A window's pictures (the software Direct3D devices' presents among
    // them) go into the system's own framebuffer of the window: on X11 SDL
    // would otherwise put an OpenGL texture and renderer between, which
    // costs more than the copy itself. Set before any window surface is
    // made; the environment's setting of it still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// A copy of the handles, which lets callers run window procedures that add or remove windows
// without disturbing an iteration over the map.
std::vector<WindowHandle> windowHandles() {
    std::vector<WindowHandle> handles;
    for (const auto& [handle, window] : ws().windows) {
        if (!window.destroying) handles.push_back(handle);
    }
    return handles;
}

SDL_Window* sdlWindowOf(WindowHandle window) {
    const Window* w = findWindow(window);
    return w ? w->sdl : nullptr;
}

u32 windowStyleOf(WindowHandle window) {
    const Window* w = findWindow(window);
    return w ? w->style : 0;
}

void broadcastMessage(u32 message, WPARAM wParam, LPARAM lParam) {
    // A window destroyed by an earlier receiver is still in the list; callProcedure finds it
    // missing and passes on.
    for (WindowHandle handle : windowHandles()) callProcedure(handle, message, wParam, lParam);
}

}  // namespace detail

// ---- Control interface ----

void setHeadlessWindows(bool on) {
    // Decides for windows created from now on and whether SDL is pumped; windows that already
    // exist keep the kind they have.
    ws().headless = on;
    recordShellOpens(on);
}

bool headlessWindows() { return ws().headless; }

// Drops the windows without sending WM_DESTROY or any other message. The headless setting, the
// ignored focus loss, loaded icons and the handle counter outlive a reset.
void resetWindowSystem() {
    WindowSystem& s = ws();
    for (auto& [handle, window] : s.windows) {
        if (window.sdl) SDL_DestroyWindow(window.sdl);
        platform::forgetWindow(handle);
    }
    s.windows.clear();
    s.classes.clear();
    s.queue.clear();
    s.pendingEvents.clear();
    s.capture = kNoWindow;
    s.foreground = kNoWindow;
    s.applicationActive = false;
    std::memset(s.keyState, 0, sizeof(s.keyState));
    std::memset(s.asyncKeys, 0, sizeof(s.asyncKeys));
    s.idleHook = nullptr;
    s.idleWaits = 0;
    s.raises = 0;
}

namespace {

// Where a key of a US board sits, without asking SDL's keymap (which is only
// there once its video part runs).
SDL_Scancode usScancodeOf(s32 sdlKey) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (sdlKey - SDLK_a));
    // Digits 1 to 9 run in step in both tables, but 0 follows 9 among the scancodes and precedes 1
    // among the key codes, so it has its own case below.
    if (sdlKey >= SDLK_1 && sdlKey <= SDLK_9) return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (sdlKey - SDLK_1));
    switch (sdlKey) {
        case SDLK_0: return SDL_SCANCODE_0;
        case SDLK_MINUS: return SDL_SCANCODE_MINUS;
        case SDLK_EQUALS: return SDL_SCANCODE_EQUALS;
        case SDLK_LEFTBRACKET: return SDL_SCANCODE_LEFTBRACKET;
        case SDLK_RIGHTBRACKET: return SDL_SCANCODE_RIGHTBRACKET;
        case SDLK_BACKSLASH: return SDL_SCANCODE_BACKSLASH;
        case SDLK_SEMICOLON: return SDL_SCANCODE_SEMICOLON;
        case SDLK_QUOTE: return SDL_SCANCODE_APOSTROPHE;
        case SDLK_BACKQUOTE: return SDL_SCANCODE_GRAVE;
        case SDLK_COMMA: return SDL_SCANCODE_COMMA;
        case SDLK_PERIOD: return SDL_SCANCODE_PERIOD;
        case SDLK_SLASH: return SDL_SCANCODE_SLASH;
        default: return SDL_GetScancodeFromKey(sdlKey);
    }
}

}  // namespace

void setAsyncKeyState(u32 virtualKey, bool down) { recordAsyncKey(virtualKey, down); }

void injectKey(WindowHandle window, s32 sdlKey, bool down, u16 modifiers, bool repeat) {
    // Character 0 means that the key code itself is reported, as on a US layout.
    injectKey(window, sdlKey, 0, down, modifiers, repeat);
}

void injectKey(WindowHandle window, s32 sdlKey, char16_t character, bool down, u16 modifiers, bool repeat) {
    SDL_Event e = windowEventFor(window);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = e.window.windowID;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    // As the system reports a key of another layout: its place, and the
    // layout's character as its key code.
    e.key.keysym.sym = character != 0 ? static_cast<SDL_Keycode>(character) : sdlKey;
    // The place comes from the US key even when a character is given: SDLK_y with the character z
    // is the key a German board has there.
    e.key.keysym.scancode = usScancodeOf(sdlKey);
    e.key.keysym.mod = modifiers;
    // Only put in line; nothing happens until the next pump, so a test has to peek or get messages
    // before it looks for the effect.
    ws().pendingEvents.push_back(e);
}

void injectText(WindowHandle window, const char16_t* text) {
    SDL_Event e = windowEventFor(window);
    const u32 id = e.window.windowID;
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    const std::string utf8 = text ? toUtf8(stringw(text)) : std::string();
    std::memset(e.text.text, 0, sizeof(e.text.text));
    // One byte of the event's fixed buffer is left for the terminator and longer text is cut. To
    // have an effect the text must follow an injected key-down of the same window, since
    // attachTypedText gives it to that message.
    std::memcpy(e.text.text, utf8.data(), std::min(utf8.size(), sizeof(e.text.text) - 1));
    ws().pendingEvents.push_back(e);
}

void injectLayoutKey(WindowHandle window, s32 sdlKey, s32 sdlScancode, bool down, u16 modifiers) {
    injectKey(window, sdlKey, down, modifiers, false);
    // Replaces the scancode in the event that injectKey has just put at the end of the line, so
    // nothing may be pushed between the two.
    ws().pendingEvents.back().key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
}

void injectMouseMove(WindowHandle window, s32 x, s32 y) {
    SDL_Event e = windowEventFor(window);
    const u32 id = e.window.windowID;
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    // Client coordinates; translateEvent adds the window's frame and corner when it moves the
    // cursor.
    e.motion.x = x;
    e.motion.y = y;
    ws().pendingEvents.push_back(e);
}

void injectMouseButton(WindowHandle window, u8 button, bool down, s32 x, s32 y) {
    SDL_Event e = windowEventFor(window);
    const u32 id = e.window.windowID;
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ws().pendingEvents.push_back(e);
}

void injectMouseWheel(WindowHandle window, s32 notches, s32 x, s32 y) {
    SDL_Event e = windowEventFor(window);
    const u32 id = e.window.windowID;
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    // Positive notches are away from the user. The position is in client coordinates and is turned
    // into screen coordinates on translation.
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    ws().pendingEvents.push_back(e);
}

// Takes one of SDL's window event codes. It reaches the window procedure during the next pump, not
// through the message queue.
void injectWindowEvent(WindowHandle window, u8 windowEvent, s32 data1, s32 data2) {
    SDL_Event e = windowEventFor(window);
    e.type = SDL_WINDOWEVENT;
    e.window.event = windowEvent;
    e.window.data1 = data1;
    e.window.data2 = data2;
    ws().pendingEvents.push_back(e);
}

// An empty function switches the hook off.
void setIdleHook(std::function<void()> hook) { ws().idleHook = std::move(hook); }

void setSystemFocusLossIgnored(bool ignored) { ws().ignoreSystemFocusLoss = ignored; }

// Counts the rounds in which GetMessageA found nothing to return, since the start or the last
// resetWindowSystem.
u32 getIdleWaitCount() { return ws().idleWaits; }

u32 getRaiseCount() { return ws().raises; }

}  // namespace platform
}  // namespace kyr
