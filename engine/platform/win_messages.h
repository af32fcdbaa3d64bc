// The vocabulary of the window layer: message numbers, their wParam and
// lParam layouts, window styles, show commands and virtual-key numbers, as
// the device's window procedure compares them. Declared here, by this layer;
// the numbers are the ones the window procedure was written against.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/cursor_services.h"
#include "engine/platform/window_handle.h"

namespace kyr {

using WPARAM = u64;
using LPARAM = s64;
using LRESULT = s64;
using ATOM = u16;

// Holds edges, not a size: the width is right - left, so left 10 and right 110 make 100.
struct RECT {
    s32 left = 0;
    s32 top = 0;
    s32 right = 0;
    s32 bottom = 0;
};

// One queued message: the four arguments a WNDPROC takes, plus the time and the pointer position
// that went with it.
struct MSG {
    WindowHandle hwnd = kNoWindow;
    u32 message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    u32 time = 0;
    POINT pt;
};

using WNDPROC = LRESULT (*)(WindowHandle window, u32 message, WPARAM wParam, LPARAM lParam);

// ---- lParam and wParam layouts ----

[[nodiscard]] constexpr u16 LOWORD(u64 value) { return static_cast<u16>(value & 0xFFFFu); }
// The mask drops anything above bit 31, so a negative LPARAM that was sign-extended to 64 bits
// still gives the right word.
[[nodiscard]] constexpr u16 HIWORD(u64 value) { return static_cast<u16>((value >> 16) & 0xFFFFu); }
// Both words of a packed pair, each truncated to 16 bits.
[[nodiscard]] constexpr LPARAM MAKELPARAM(s32 low, s32 high) {
    // The words are joined as unsigned values, so a negative low word cannot spill into the high
    // one and the result is never negative: (-5, 10) gives 0x000AFFFB.
    return static_cast<LPARAM>((static_cast<u32>(low) & 0xFFFFu) | ((static_cast<u32>(high) & 0xFFFFu) << 16));
}
// The same packing for a wParam: MK_LBUTTON with a wheel delta of 120 gives 0x00780001.
[[nodiscard]] constexpr WPARAM MAKEWPARAM(s32 low, s32 high) {
    return static_cast<WPARAM>(static_cast<u32>(MAKELPARAM(low, high)));
}
// Coordinates in a mouse message are signed 16-bit values.
[[nodiscard]] constexpr s32 GET_X_LPARAM(LPARAM value) { return static_cast<s16>(LOWORD(static_cast<u64>(value))); }
// The cast to s16 brings the sign back: 0x000AFFFB reads as x = -5 and y = 10, where LOWORD alone
// would give 65531 for x.
[[nodiscard]] constexpr s32 GET_Y_LPARAM(LPARAM value) { return static_cast<s16>(HIWORD(static_cast<u64>(value))); }
// Signed as well, since the wheel turns both ways: a high word of 0xFF88 is -120.
[[nodiscard]] constexpr s32 GET_WHEEL_DELTA_WPARAM(WPARAM value) { return static_cast<s16>(HIWORD(value)); }

// The delta of one wheel notch. Finer wheels may send smaller steps, so dividing a single delta by
// this can give 0.
inline constexpr s32 WHEEL_DELTA = 120;

// Key message lParam: repeat count in bits 0-15, scan code in 16-23, then
// the extended-key, context (Alt held), previous-state and transition bits.
inline constexpr u32 KF_EXTENDED_BIT = 1u << 24;
// These bits are tested on the whole lParam, not on its HIWORD, where they would sit 16 places
// lower.
inline constexpr u32 KF_ALTDOWN_BIT = 1u << 29;
// Set when the key was already down, so on a WM_KEYDOWN it marks auto-repeat.
inline constexpr u32 KF_REPEAT_BIT = 1u << 30;
// Set on release. A key going up carries the previous-state bit too, 0xC0000000 together. The
// constant has to be unsigned, as bit 31 is the sign bit of a 32-bit int.
inline constexpr u32 KF_UP_BIT = 1u << 31;

// ---- Messages ----

inline constexpr u32 WM_NULL = 0x0000;
inline constexpr u32 WM_CREATE = 0x0001;
inline constexpr u32 WM_DESTROY = 0x0002;
inline constexpr u32 WM_MOVE = 0x0003;
inline constexpr u32 WM_SIZE = 0x0005;
// Concerns one window, while WM_ACTIVATEAPP below is about the whole application gaining or losing
// the foreground.
inline constexpr u32 WM_ACTIVATE = 0x0006;
inline constexpr u32 WM_SETFOCUS = 0x0007;
inline constexpr u32 WM_KILLFOCUS = 0x0008;
inline constexpr u32 WM_SETTEXT = 0x000C;
inline constexpr u32 WM_PAINT = 0x000F;
inline constexpr u32 WM_CLOSE = 0x0010;
inline constexpr u32 WM_QUIT = 0x0012;
inline constexpr u32 WM_ERASEBKGND = 0x0014;
inline constexpr u32 WM_SHOWWINDOW = 0x0018;
inline constexpr u32 WM_ACTIVATEAPP = 0x001C;
inline constexpr u32 WM_DISPLAYCHANGE = 0x007E;
inline constexpr u32 WM_NCHITTEST = 0x0084;
// wParam is a virtual key here and in WM_KEYUP, but a character in WM_CHAR, so the two must not be
// compared with the same constants.
inline constexpr u32 WM_KEYDOWN = 0x0100;
inline constexpr u32 WM_KEYUP = 0x0101;
inline constexpr u32 WM_CHAR = 0x0102;
// Keys pressed while Alt is held come under the two WM_SYSKEY numbers, so code that tracks key
// state has to handle both pairs.
inline constexpr u32 WM_SYSKEYDOWN = 0x0104;
inline constexpr u32 WM_SYSKEYUP = 0x0105;
inline constexpr u32 WM_SYSCOMMAND = 0x0112;
inline constexpr u32 WM_MOUSEMOVE = 0x0200;
// The buttons follow each other in threes of down, up and double-click: left from 0x0201, right
// from 0x0204, middle from 0x0207.
inline constexpr u32 WM_LBUTTONDOWN = 0x0201;
inline constexpr u32 WM_LBUTTONUP = 0x0202;
inline constexpr u32 WM_LBUTTONDBLCLK = 0x0203;
inline constexpr u32 WM_RBUTTONDOWN = 0x0204;
inline constexpr u32 WM_RBUTTONUP = 0x0205;
inline constexpr u32 WM_RBUTTONDBLCLK = 0x0206;
inline constexpr u32 WM_MBUTTONDOWN = 0x0207;
inline constexpr u32 WM_MBUTTONUP = 0x0208;
inline constexpr u32 WM_MBUTTONDBLCLK = 0x0209;
// The delta is in the high word of wParam and the MK_ flags in the low word, so neither can be
// read from the whole value.
inline constexpr u32 WM_MOUSEWHEEL = 0x020A;
inline constexpr u32 WM_CAPTURECHANGED = 0x0215;

// WM_SIZE wParam.
inline constexpr u32 SIZE_RESTORED = 0;
inline constexpr u32 SIZE_MINIMIZED = 1;
inline constexpr u32 SIZE_MAXIMIZED = 2;
inline constexpr u32 SIZE_MAXSHOW = 3;
inline constexpr u32 SIZE_MAXHIDE = 4;

// WM_ACTIVATE low word.
inline constexpr u32 WA_INACTIVE = 0;
// Two values mean active, this one and WA_CLICKACTIVE, so a test for activation compares with
// WA_INACTIVE.
inline constexpr u32 WA_ACTIVE = 1;
inline constexpr u32 WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND wParam, masked with 0xFFF0.
inline constexpr u32 SC_SIZE = 0xF000;
// The mask matters because Win32 uses the low four bits itself: dragging by the caption sends
// 0xF012, which equals SC_MOVE only after masking.
inline constexpr u32 SC_MOVE = 0xF010;
inline constexpr u32 SC_MINIMIZE = 0xF020;
inline constexpr u32 SC_MAXIMIZE = 0xF030;
inline constexpr u32 SC_CLOSE = 0xF060;
inline constexpr u32 SC_KEYMENU = 0xF100;
inline constexpr u32 SC_RESTORE = 0xF120;
inline constexpr u32 SC_SCREENSAVE = 0xF140;
inline constexpr u32 SC_MONITORPOWER = 0xF170;

// WM_NCHITTEST results.
inline constexpr LRESULT HTCLIENT = 1;
// In Win32, answering this for a point makes dragging there move the window.
inline constexpr LRESULT HTCAPTION = 2;

// Mouse message wParam key flags.
inline constexpr u32 MK_LBUTTON = 0x0001;
// The flags combine: the left button with Shift held is 0x0005, so test single bits rather than
// the whole value.
inline constexpr u32 MK_RBUTTON = 0x0002;
inline constexpr u32 MK_SHIFT = 0x0004;
inline constexpr u32 MK_CONTROL = 0x0008;
inline constexpr u32 MK_MBUTTON = 0x0010;

// PeekMessage.
inline constexpr u32 PM_NOREMOVE = 0x0000;
// PM_NOREMOVE is 0, so this bit alone tells whether a message is taken off the queue.
inline constexpr u32 PM_REMOVE = 0x0001;

// SendMessageTimeout.
inline constexpr u32 SMTO_NORMAL = 0x0000;
inline constexpr u32 SMTO_ABORTIFHUNG = 0x0002;

// ---- Classes and windows ----

inline constexpr u32 CS_VREDRAW = 0x0001;
inline constexpr u32 CS_HREDRAW = 0x0002;
// In Win32 a window gets double-click messages only when its class has this style; otherwise the
// second press is another button-down.
inline constexpr u32 CS_DBLCLKS = 0x0008;

// A system colour index. Win32 expects such an index plus one where a class takes a brush, because
// 0 there means no brush.
inline constexpr u32 COLOR_WINDOW = 5;

// Being 0, this cannot be tested with a mask; a window is overlapped when neither WS_POPUP nor
// WS_CHILD is set.
inline constexpr u32 WS_OVERLAPPED = 0x00000000u;
inline constexpr u32 WS_POPUP = 0x80000000u;
inline constexpr u32 WS_CHILD = 0x40000000u;
inline constexpr u32 WS_MINIMIZE = 0x20000000u;
inline constexpr u32 WS_VISIBLE = 0x10000000u;
inline constexpr u32 WS_MAXIMIZE = 0x01000000u;
inline constexpr u32 WS_BORDER = 0x00800000u;
inline constexpr u32 WS_DLGFRAME = 0x00400000u;
// Two bits, 0x00C00000. Testing for a caption means comparing with both, since a window with
// WS_BORDER alone also gives a nonzero result.
inline constexpr u32 WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr u32 WS_SYSMENU = 0x00080000u;
inline constexpr u32 WS_THICKFRAME = 0x00040000u;
inline constexpr u32 WS_MINIMIZEBOX = 0x00020000u;
inline constexpr u32 WS_MAXIMIZEBOX = 0x00010000u;
// Works out to 0x00CF0000, an ordinary resizable window with a title bar. WS_VISIBLE is not part
// of it.
inline constexpr u32 WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Both indices are negative because Win32 uses those from 0 upwards as offsets into a window's own
// extra bytes.
inline constexpr s32 GWL_STYLE = -16;
inline constexpr s32 GWL_EXSTYLE = -20;

// The lowest s32, -2147483648, which no sensible position or size collides with. The cast is
// needed because the literal is unsigned.
inline constexpr s32 CW_USEDEFAULT = static_cast<s32>(0x80000000u);

// ShowWindow commands; a placement's show command is one of the SW_SHOW*.
inline constexpr s32 SW_HIDE = 0;
inline constexpr s32 SW_SHOWNORMAL = 1;
inline constexpr s32 SW_SHOWMINIMIZED = 2;
inline constexpr s32 SW_SHOWMAXIMIZED = 3;
// The same number as SW_SHOWMAXIMIZED, so a switch cannot have a case for each.
inline constexpr s32 SW_MAXIMIZE = 3;
inline constexpr s32 SW_SHOWNOACTIVATE = 4;
inline constexpr s32 SW_SHOW = 5;
inline constexpr s32 SW_MINIMIZE = 6;
inline constexpr s32 SW_RESTORE = 9;

// SetWindowPos: the insert-after window may be one of these.
inline constexpr WindowHandle HWND_TOP = 0;
inline constexpr WindowHandle HWND_BOTTOM = 1;
// Win32 defines this and the next as -1 and -2; written as unsigned 32-bit values they are the two
// largest.
inline constexpr WindowHandle HWND_TOPMOST = 0xFFFFFFFFu;
inline constexpr WindowHandle HWND_NOTOPMOST = 0xFFFFFFFEu;

// The NO flags name what to leave alone, so passing 0 moves, resizes and restacks the window. A
// pure frame update after a style change is 0x0027: no size, no move, no z-order, frame changed.
inline constexpr u32 SWP_NOSIZE = 0x0001;
inline constexpr u32 SWP_NOMOVE = 0x0002;
inline constexpr u32 SWP_NOZORDER = 0x0004;
inline constexpr u32 SWP_NOACTIVATE = 0x0010;
inline constexpr u32 SWP_FRAMECHANGED = 0x0020;
inline constexpr u32 SWP_SHOWWINDOW = 0x0040;
inline constexpr u32 SWP_HIDEWINDOW = 0x0080;

struct WINDOWPLACEMENT {
    // Win32 expects the structure's size here before a call, and the initializer fills it in.
    u32 length = sizeof(WINDOWPLACEMENT);
    u32 flags = 0;
    // Unsigned, while the SW_ constants are signed; a comparison needs a cast to avoid mixing the
    // two.
    u32 showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The rectangle of the restored window, which stays meaningful while the window is minimized
    // or maximized.
    RECT rcNormalPosition;
};

// GetSystemMetrics.
inline constexpr s32 SM_CXSCREEN = 0;
inline constexpr s32 SM_CYSCREEN = 1;

// ---- Virtual keys ----

inline constexpr u32 VK_LBUTTON = 0x01;
inline constexpr u32 VK_RBUTTON = 0x02;
inline constexpr u32 VK_MBUTTON = 0x04;
inline constexpr u32 VK_BACK = 0x08;
inline constexpr u32 VK_TAB = 0x09;
inline constexpr u32 VK_CLEAR = 0x0C;
inline constexpr u32 VK_RETURN = 0x0D;
inline constexpr u32 VK_SHIFT = 0x10;
inline constexpr u32 VK_CONTROL = 0x11;
// The Alt key; Win32 calls it the menu key, also in VK_LMENU and VK_RMENU.
inline constexpr u32 VK_MENU = 0x12;
inline constexpr u32 VK_PAUSE = 0x13;
inline constexpr u32 VK_CAPITAL = 0x14;
inline constexpr u32 VK_ESCAPE = 0x1B;
inline constexpr u32 VK_SPACE = 0x20;
inline constexpr u32 VK_PRIOR = 0x21;
inline constexpr u32 VK_NEXT = 0x22;
inline constexpr u32 VK_END = 0x23;
inline constexpr u32 VK_HOME = 0x24;
inline constexpr u32 VK_LEFT = 0x25;
inline constexpr u32 VK_UP = 0x26;
inline constexpr u32 VK_RIGHT = 0x27;
inline constexpr u32 VK_DOWN = 0x28;
inline constexpr u32 VK_SNAPSHOT = 0x2C;
inline constexpr u32 VK_INSERT = 0x2D;
inline constexpr u32 VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' 0x41..0x5A.
inline constexpr u32 VK_LWIN = 0x5B;
inline constexpr u32 VK_RWIN = 0x5C;
inline constexpr u32 VK_APPS = 0x5D;
// The keypad digits run on from here: digit n is VK_NUMPAD0 + n, so 5 is 0x65 and 9 is 0x69, just
// below VK_MULTIPLY.
inline constexpr u32 VK_NUMPAD0 = 0x60;
inline constexpr u32 VK_MULTIPLY = 0x6A;
inline constexpr u32 VK_ADD = 0x6B;
inline constexpr u32 VK_SEPARATOR = 0x6C;
inline constexpr u32 VK_SUBTRACT = 0x6D;
inline constexpr u32 VK_DECIMAL = 0x6E;
inline constexpr u32 VK_DIVIDE = 0x6F;
// Function key n is VK_F1 + n - 1: F5 is 0x74, and F24 is 0x87, as the next constant shows.
inline constexpr u32 VK_F1 = 0x70;
inline constexpr u32 VK_F24 = 0x87;
inline constexpr u32 VK_NUMLOCK = 0x90;
inline constexpr u32 VK_SCROLL = 0x91;
// The sided modifier keys. Win32 key messages carry the plain VK_SHIFT, VK_CONTROL and VK_MENU
// instead, so code comparing wParam must not expect these there.
inline constexpr u32 VK_LSHIFT = 0xA0;
inline constexpr u32 VK_RSHIFT = 0xA1;
inline constexpr u32 VK_LCONTROL = 0xA2;
inline constexpr u32 VK_RCONTROL = 0xA3;
inline constexpr u32 VK_LMENU = 0xA4;
inline constexpr u32 VK_RMENU = 0xA5;
// The characters noted for these keys are those of a US keyboard; other layouts can print
// different ones on the same number.
inline constexpr u32 VK_OEM_1 = 0xBA;       // ';:'
inline constexpr u32 VK_OEM_PLUS = 0xBB;    // '=+'
inline constexpr u32 VK_OEM_COMMA = 0xBC;   // ',<'
inline constexpr u32 VK_OEM_MINUS = 0xBD;   // '-_'
inline constexpr u32 VK_OEM_PERIOD = 0xBE;  // '.>'
inline constexpr u32 VK_OEM_2 = 0xBF;       // '/?'
inline constexpr u32 VK_OEM_3 = 0xC0;       // '`~'
inline constexpr u32 VK_OEM_4 = 0xDB;       // '[{'
inline constexpr u32 VK_OEM_5 = 0xDC;       // '\|'
inline constexpr u32 VK_OEM_6 = 0xDD;       // ']}'
inline constexpr u32 VK_OEM_7 = 0xDE;       // quote
inline constexpr u32 VK_OEM_102 = 0xE2;     // the extra key of 102-key boards

}  // namespace kyr
