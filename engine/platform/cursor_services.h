// The mouse cursor of the platform layer, shaped as the engine calls it:
// the system display counter, the cursor position in screen coordinates,
// the client/screen conversion of a window, and cursor objects made from a
// bitmap, the standard arrow or a cursor file.
//
// Implements: all of it over SDL2 when its video subsystem is up; without
// it (unit tests, no display) the same calls keep their state in the layer,
// so what the engine did can still be read back. Does not: animated
// cursors, cursor files other than uncompressed 32-bit ones.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/window_handle.h"

#include <cstdint>

namespace kyr {

using CursorHandle = u32;
using BitmapHandle = u32;
inline constexpr CursorHandle kNoCursor = 0;

struct POINT {
    s32 x = 0;
    s32 y = 0;
};

struct ICONINFO {
    bool fIcon = false;
    u32 xHotspot = 0;
    u32 yHotspot = 0;
    BitmapHandle hbmMask = 0;
    BitmapHandle hbmColor = 0;
};

inline constexpr u32 IDC_ARROW = 32512;
inline constexpr s32 GCL_HCURSOR = -12;
inline constexpr u32 IMAGE_CURSOR = 2;
inline constexpr u32 LR_LOADFROMFILE = 0x10;

// Raises (show) or lowers the display counter; the cursor shows while it is
// 0 or above. Returns the new counter.
s32 ShowCursor(bool show);
bool SetCursorPos(s32 x, s32 y);
bool GetCursorPos(POINT* point);
// False for a window the layer does not know; the point is then unchanged.
bool ClientToScreen(WindowHandle window, POINT* point);
bool ScreenToClient(WindowHandle window, POINT* point);

// A bitmap of width × height pixels, copied from bits (rows top first,
// bitsPerPixel 16, 24 or 32); 0 on failure.
[[nodiscard]] BitmapHandle CreateBitmap(s32 width, s32 height, u32 planes, u32 bitsPerPixel, const void* bits);
bool DeleteObject(BitmapHandle bitmap);
// A cursor (fIcon false) from the colour bitmap, with its hot spot.
[[nodiscard]] CursorHandle CreateIconIndirect(const ICONINFO* info);
bool DestroyCursor(CursorHandle cursor);
// Only the standard arrow (IDC_ARROW) is known.
[[nodiscard]] CursorHandle LoadCursorW(u32 instance, u32 name);
// Only IMAGE_CURSOR with LR_LOADFROMFILE; name is a UTF-16 path.
[[nodiscard]] CursorHandle LoadImageW(u32 instance, const char16_t* name, u32 type, s32 width, s32 height,
                                      u32 flags);
// Makes the cursor current; returns the previous one.
CursorHandle SetCursor(CursorHandle cursor);
// Only GCL_HCURSOR: the cursor of the window's class; returns the previous.
std::uintptr_t SetClassLongPtrW(WindowHandle window, s32 index, std::uintptr_t value);

namespace platform {

// The control interface for tests and for the window code of the layer.
// Window geometry: the screen position of a window's client area.
void setWindowClientOrigin(WindowHandle window, s32 x, s32 y);
void forgetWindow(WindowHandle window);
// State the calls above left behind.
[[nodiscard]] s32 getCursorDisplayCount();
[[nodiscard]] CursorHandle getCurrentCursor();
[[nodiscard]] CursorHandle getClassCursor(WindowHandle window);
[[nodiscard]] bool isCursorAlive(CursorHandle cursor);
// Hot spot and size of a cursor object; false for an unknown handle.
bool getCursorInfo(CursorHandle cursor, s32* width, s32* height, s32* hotSpotX, s32* hotSpotY);
// Puts the cursor (as the user would move it) at a screen position.
void moveCursorTo(s32 x, s32 y);
// Back to a counter of 0, the arrow and no windows or objects.
void resetCursorState();

}  // namespace platform
}  // namespace kyr
