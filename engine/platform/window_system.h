// The window side of the platform layer, shaped as the device calls it:
// window classes and windows, the message queue fed from the system's input
// and window events, the default window procedure, mouse capture, the
// keyboard state with its character translation, window placement and the
// frame metrics.
//
// Implements: top-level windows over SDL2 (the handle is the layer's own
// 32-bit id); without SDL2's video (unit tests, or a test asking for it)
// the same windows exist in the layer only and get their input from the
// control interface. Keys arrive as virtual-key numbers with the key
// message lParam layout; characters as UTF-16 units of a US layout for the
// keys it shares with the user's layout, the layout's own character for the
// others. The default procedure closes on WM_CLOSE, turns SC_CLOSE into
// WM_CLOSE, Alt+F4 into SC_CLOSE, and carries out SC_MINIMIZE, SC_MAXIMIZE
// and SC_RESTORE. Does not: child windows, menus, double-click messages,
// WM_CHAR (TranslateMessage does nothing), messages between processes.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/win_messages.h"
#include "engine/platform/window_handle.h"

namespace kyr {

using IconHandle = u32;
inline constexpr IconHandle kNoIcon = 0;

struct WNDCLASSA {
    u32 style = 0;
    WNDPROC lpfnWndProc = nullptr;
    s32 cbClsExtra = 0;
    s32 cbWndExtra = 0;
    u32 hInstance = 0;
    IconHandle hIcon = kNoIcon;
    CursorHandle hCursor = kNoCursor;
    u32 hbrBackground = 0;
    const c8* lpszMenuName = nullptr;
    const c8* lpszClassName = nullptr;
};

// 0 on failure (a class of that name exists, or no name).
ATOM RegisterClassA(const WNDCLASSA* windowClass);
bool UnregisterClassA(const c8* className, u32 instance);

// x, y, width and height are the outer rectangle in screen coordinates, as
// AdjustWindowRect gives it for the style. WS_VISIBLE shows the window at
// once. kNoWindow on failure.
[[nodiscard]] WindowHandle CreateWindowExA(u32 exStyle, const c8* className, const c8* caption, u32 style, s32 x,
                                           s32 y, s32 width, s32 height, WindowHandle parent, u32 menu,
                                           u32 instance, void* param);
// Sends WM_DESTROY, then the window is gone.
bool DestroyWindow(WindowHandle window);
[[nodiscard]] bool IsWindow(WindowHandle window);

// Grows a client rectangle by the frame the style draws.
bool AdjustWindowRect(RECT* rect, u32 style, bool menu);
bool GetClientRect(WindowHandle window, RECT* rect);
bool GetWindowRect(WindowHandle window, RECT* rect);
bool MoveWindow(WindowHandle window, s32 x, s32 y, s32 width, s32 height, bool repaint);
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, s32 x, s32 y, s32 width, s32 height, u32 flags);
// Only GWL_STYLE; returns the previous value.
s32 SetWindowLongA(WindowHandle window, s32 index, s32 value);
[[nodiscard]] s32 GetWindowLongA(WindowHandle window, s32 index);
bool ShowWindow(WindowHandle window, s32 command);
[[nodiscard]] bool IsIconic(WindowHandle window);
bool GetWindowPlacement(WindowHandle window, WINDOWPLACEMENT* placement);
bool SetForegroundWindow(WindowHandle window);
WindowHandle SetActiveWindow(WindowHandle window);
[[nodiscard]] WindowHandle GetForegroundWindow();
bool UpdateWindow(WindowHandle window);
[[nodiscard]] s32 GetSystemMetrics(s32 index);

// Messages. A window handle of kNoWindow in Peek/Get means any window.
bool PostMessageA(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam);
// WM_SETTEXT takes a UTF-16 text (const char16_t*) in lParam.
LRESULT SendMessageTimeoutW(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam, u32 flags,
                            u32 timeoutMs, u64* result);
void PostQuitMessage(s32 exitCode);
bool PeekMessageA(MSG* msg, WindowHandle window, u32 filterMin, u32 filterMax, u32 removeFlags);
// Waits for a message; 0 for WM_QUIT, else non-zero.
s32 GetMessageA(MSG* msg, WindowHandle window, u32 filterMin, u32 filterMax);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam);
// The caption as UTF-16; empty for an unknown window.
s32 GetWindowTextW(WindowHandle window, char16_t* buffer, s32 capacity);

// Mouse capture.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
[[nodiscard]] WindowHandle GetCapture();

// Keyboard: the state table (bit 0x80 down, bit 0x01 toggled) and the
// translation of a key into UTF-16 units; returns the number of units
// written (0 when the key gives no character).
bool GetKeyboardState(u8* state);
// The key as the layer last read it from the system's queue, ahead of the
// messages taken so far (which GetKeyboardState follows):
// bit 0x8000 while it is down, bit 0x0001 when it went down since the last
// query of it (which clears that bit). 0 for a number outside 0 to 255.
[[nodiscard]] s16 GetAsyncKeyState(s32 virtualKey);
s32 ToUnicode(u32 virtualKey, u32 scanCode, const u8* keyState, char16_t* buffer, s32 capacity, u32 flags);

// Icons: the program has no icon resources; a file is an .ico with
// uncompressed 32-bit images.
[[nodiscard]] IconHandle LoadIconA(u32 instance, u32 resourceId);
inline constexpr u32 IMAGE_ICON = 1;
[[nodiscard]] IconHandle LoadImageA(u32 instance, const c8* name, u32 type, s32 width, s32 height, u32 flags);

namespace platform {

// The layer's own SDL window behind a handle, or null; for the video
// drivers, which make their contexts on it.
[[nodiscard]] void* getSdlWindow(WindowHandle window);

}  // namespace platform
}  // namespace kyr
