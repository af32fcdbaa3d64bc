// The OpenGL side of the platform layer, shaped as the OpenGL driver calls
// it: pixel-format choice and description on a window's device context,
// rendering contexts, entry-point lookup, the ARB pixel-format and context
// entry points, the swap interval and buffer swaps.
//
// Implements: contexts on the layer's SDL windows through SDL2's OpenGL
// support; a pixel format is the descriptor that was asked for, applied as
// SDL's OpenGL attributes (on X11 and EGL a window's visual is fixed when the
// window is made, so the attributes for the device's window are applied by
// prepareWindowPixelFormat before it exists); DescribePixelFormat reports
// what the current context really has. "wglChoosePixelFormatARB",
// "wglCreateContextAttribsARB" and "wglSwapIntervalEXT" are answered by the
// layer. Does not: overlay planes, palettes, layered contexts, shared
// contexts, attribute lists of context creation.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/display_services.h"
#include "engine/platform/window_handle.h"

#include <functional>
#include <string>
#include <vector>

namespace kyr {

using GLContextHandle = u32;
inline constexpr GLContextHandle kNoGLContext = 0;

struct PIXELFORMATDESCRIPTOR {
    u16 nSize = 40;
    u16 nVersion = 1;
    u32 dwFlags = 0;
    u8 iPixelType = 0;
    u8 cColorBits = 0;
    u8 cRedBits = 0;
    u8 cRedShift = 0;
    u8 cGreenBits = 0;
    u8 cGreenShift = 0;
    u8 cBlueBits = 0;
    u8 cBlueShift = 0;
    u8 cAlphaBits = 0;
    u8 cAlphaShift = 0;
    u8 cAccumBits = 0;
    u8 cAccumRedBits = 0;
    u8 cAccumGreenBits = 0;
    u8 cAccumBlueBits = 0;
    u8 cAccumAlphaBits = 0;
    u8 cDepthBits = 0;
    u8 cStencilBits = 0;
    u8 cAuxBuffers = 0;
    u8 iLayerType = 0;
    u8 bReserved = 0;
    u32 dwLayerMask = 0;
    u32 dwVisibleMask = 0;
    u32 dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

inline constexpr u32 PFD_DOUBLEBUFFER = 0x00000001u;
inline constexpr u32 PFD_STEREO = 0x00000002u;
inline constexpr u32 PFD_DRAW_TO_WINDOW = 0x00000004u;
inline constexpr u32 PFD_SUPPORT_OPENGL = 0x00000020u;
inline constexpr u8 PFD_TYPE_RGBA = 0;
inline constexpr u8 PFD_MAIN_PLANE = 0;

// Attributes of wglChoosePixelFormatARB.
inline constexpr s32 WGL_DRAW_TO_WINDOW_ARB = 0x2001;
inline constexpr s32 WGL_ACCELERATION_ARB = 0x2003;
inline constexpr s32 WGL_SUPPORT_OPENGL_ARB = 0x2010;
inline constexpr s32 WGL_DOUBLE_BUFFER_ARB = 0x2011;
inline constexpr s32 WGL_PIXEL_TYPE_ARB = 0x2013;
inline constexpr s32 WGL_COLOR_BITS_ARB = 0x2014;
inline constexpr s32 WGL_ALPHA_BITS_ARB = 0x201B;
inline constexpr s32 WGL_DEPTH_BITS_ARB = 0x2022;
inline constexpr s32 WGL_STENCIL_BITS_ARB = 0x2023;
inline constexpr s32 WGL_FULL_ACCELERATION_ARB = 0x2027;
inline constexpr s32 WGL_TYPE_RGBA_ARB = 0x202B;
inline constexpr s32 WGL_SAMPLE_BUFFERS_ARB = 0x2041;
inline constexpr s32 WGL_SAMPLES_ARB = 0x2042;

// The entry points the layer answers itself through wglGetProcAddress.
using PFNWGLCHOOSEPIXELFORMATARBPROC = s32 (*)(DeviceContext context, const s32* intAttributes,
                                               const f32* floatAttributes, u32 maxFormats,
                                               s32* formats, u32* formatCount);
using PFNWGLCREATECONTEXTATTRIBSARBPROC = GLContextHandle (*)(DeviceContext context,
                                                              GLContextHandle share,
                                                              const s32* attributes);
using PFNWGLSWAPINTERVALEXTPROC = s32 (*)(s32 interval);

// 0 when no format fits (or a test made it fail).
[[nodiscard]] s32 ChoosePixelFormat(DeviceContext context, const PIXELFORMATDESCRIPTOR* descriptor);
bool SetPixelFormat(DeviceContext context, s32 format, const PIXELFORMATDESCRIPTOR* descriptor);
// Fills the descriptor of the format (with the bits the current context on
// that window really has, when there is one); the highest format number,
// or 0 for an unknown format.
s32 DescribePixelFormat(DeviceContext context, s32 format, u32 bytes,
                        PIXELFORMATDESCRIPTOR* descriptor);
[[nodiscard]] GLContextHandle wglCreateContext(DeviceContext context);
// A context of kNoGLContext makes none current.
bool wglMakeCurrent(DeviceContext context, GLContextHandle glContext);
bool wglDeleteContext(GLContextHandle glContext);
// Null without a current context or for a name the system lacks.
[[nodiscard]] void* wglGetProcAddress(const c8* name);
bool SwapBuffers(DeviceContext context);

namespace platform {

// The window behind a device context from GetDC, for the functions above;
// the driver tells the layer once it has the context.
void attachGLWindow(DeviceContext context, WindowHandle window);
void detachGLWindow(DeviceContext context);

// Applies a pixel format to the windows made from now on (see the opening
// comment); samples 0 or 1 means no multisampling. False without a display.
bool prepareWindowPixelFormat(const PIXELFORMATDESCRIPTOR& descriptor, s32 samples);

// ---- Control for tests ----

// Decides which descriptors ChoosePixelFormat accepts; none accepts all.
void setPixelFormatFilter(std::function<bool(const PIXELFORMATDESCRIPTOR&)> filter);
// Every descriptor ChoosePixelFormat was asked for since the last reset.
[[nodiscard]] std::vector<PIXELFORMATDESCRIPTOR> getPixelFormatRequests();
// The largest sample count wglChoosePixelFormatARB answers with a format.
void setMaxSamples(s32 samples);
// Sample counts wglChoosePixelFormatARB was asked for since the last reset.
[[nodiscard]] std::vector<s32> getSampleRequests();
// wglGetProcAddress answers null for these names.
void hideProcAddresses(const std::vector<std::string>& names);
// Swap-interval calls make the system refuse, as some servers do.
void setSwapIntervalRefused(bool refused);
// Back to the defaults above; forgets the recorded requests.
void resetWglControl();

}  // namespace platform
}  // namespace kyr
