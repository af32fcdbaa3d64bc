// The display side of the platform layer, shaped as the device calls it:
// display-mode enumeration and changes, device contexts of the screen and of
// windows with their capabilities, gamma ramps, and drawing a bitmap into a
// window.
//
// Implements: the primary display's modes over SDL2 (or the list a test
// set); a full-screen mode change applies to the layer's borderless windows
// and a change the system refuses is logged as a warning, not a failure;
// gamma ramps are kept by the layer and handed to the windows (a system
// that cannot take them, such as a virtual X server, leaves a warning);
// StretchDIBits of 16, 24 and 32-bit top-down bitmaps with BI_BITFIELDS
// masks. Does not: other displays, printer contexts, palette modes.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/window_handle.h"

namespace kyr {

using DeviceContext = u32;
inline constexpr DeviceContext kNoDeviceContext = 0;

struct DEVMODEA {
    u32 dmSize = sizeof(DEVMODEA);
    u32 dmFields = 0;
    u32 dmBitsPerPel = 0;
    u32 dmPelsWidth = 0;
    u32 dmPelsHeight = 0;
    u32 dmDisplayFrequency = 0;
};

inline constexpr u32 ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
inline constexpr u32 DM_BITSPERPEL = 0x00040000u;
inline constexpr u32 DM_PELSWIDTH = 0x00080000u;
inline constexpr u32 DM_PELSHEIGHT = 0x00100000u;
inline constexpr u32 DM_DISPLAYFREQUENCY = 0x00400000u;
inline constexpr u32 CDS_FULLSCREEN = 0x00000004u;

inline constexpr s32 DISP_CHANGE_SUCCESSFUL = 0;
inline constexpr s32 DISP_CHANGE_RESTART = 1;
inline constexpr s32 DISP_CHANGE_FAILED = -1;
inline constexpr s32 DISP_CHANGE_BADMODE = -2;
inline constexpr s32 DISP_CHANGE_NOTUPDATED = -3;
inline constexpr s32 DISP_CHANGE_BADFLAGS = -4;
inline constexpr s32 DISP_CHANGE_BADPARAM = -5;

// Only the primary display (deviceName null or "DISPLAY"). False past the
// last mode.
bool EnumDisplaySettingsA(const c8* deviceName, u32 modeIndex, DEVMODEA* mode);
// mode null restores the desktop mode. A mode that the list lacks is
// DISP_CHANGE_BADMODE; fields not named in dmFields keep their current
// value.
s32 ChangeDisplaySettingsA(const DEVMODEA* mode, u32 flags);

// The screen's context (window kNoWindow) or a window's; kNoDeviceContext
// for an unknown window.
[[nodiscard]] DeviceContext GetDC(WindowHandle window);
s32 ReleaseDC(WindowHandle window, DeviceContext context);
// Only "DISPLAY".
[[nodiscard]] DeviceContext CreateDCA(const c8* driver, const c8* device, const c8* output, const void* initData);
bool DeleteDC(DeviceContext context);

inline constexpr s32 HORZRES = 8;
inline constexpr s32 VERTRES = 10;
inline constexpr s32 BITSPIXEL = 12;
[[nodiscard]] s32 GetDeviceCaps(DeviceContext context, s32 index);

// 3 × 256 entries: red, green, blue.
bool SetDeviceGammaRamp(DeviceContext context, const u16* ramp);
bool GetDeviceGammaRamp(DeviceContext context, u16* ramp);

struct BITMAPINFOHEADER {
    u32 biSize = sizeof(BITMAPINFOHEADER);
    s32 biWidth = 0;
    s32 biHeight = 0;  // negative: rows top first
    u16 biPlanes = 1;
    u16 biBitCount = 0;
    u32 biCompression = 0;
    u32 biSizeImage = 0;
    s32 biXPelsPerMeter = 0;
    s32 biYPelsPerMeter = 0;
    u32 biClrUsed = 0;
    u32 biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The header followed by the red, green and blue masks.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    u32 bmiColors[3] = {0, 0, 0};
};

inline constexpr u32 BI_RGB = 0;
inline constexpr u32 BI_BITFIELDS = 3;
inline constexpr u32 DIB_RGB_COLORS = 0;
inline constexpr u32 SRCCOPY = 0x00CC0020u;

// Rows of the bitmap are padded to 4 bytes. Returns the number of rows
// drawn, 0 on failure.
s32 StretchDIBits(DeviceContext context, s32 x, s32 y, s32 width, s32 height, s32 sourceX, s32 sourceY,
                  s32 sourceWidth, s32 sourceHeight, const void* bits, const BITMAPINFO* info, u32 usage, u32 rop);

namespace platform {

struct DisplayMode {
    s32 width = 0;
    s32 height = 0;
    s32 bits = 0;
    s32 refreshRate = 0;
};

// The primary display's current mode.
[[nodiscard]] DisplayMode currentDisplayMode();

}  // namespace platform
}  // namespace kyr
