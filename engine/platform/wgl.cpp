// Pixel formats, rendering contexts and entry points over SDL2's OpenGL
// support, shaped as the OpenGL driver calls them.
#include "engine/platform/wgl.h"

#include "engine/core/logger.h"
#include "engine/core/string_types.h"
#include "engine/platform/last_error.h"
#include "engine/platform/window_internal.h"
#include "engine/platform/window_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace kyr {

namespace {

// The most samples per pixel the emulated ARB query hands out.
constexpr s32 kMaxOfferedSamples = 16;
// Entries kept of the recorded requests, so a long run cannot grow them
// without bound.
constexpr size_t kMaxRecordedRequests = 4096;

// GL names DescribePixelFormat reads; declared here so the layer needs no
// OpenGL header.
constexpr u32 kGlRedBits = 0x0D52;
// glGetIntegerv names, listed in number order apart from the green and blue pair.
// DescribePixelFormat passes each to the current context.
constexpr u32 kGlAlphaBits = 0x0D55;
constexpr u32 kGlDepthBits = 0x0D56;
constexpr u32 kGlStencilBits = 0x0D57;
constexpr u32 kGlGreenBits = 0x0D53;
constexpr u32 kGlBlueBits = 0x0D54;
using GetIntegervProc = void (*)(u32, s32*);

// What a GLContextHandle stands for. The SDL context belongs to the table entry from
// wglCreateContext until wglDeleteContext destroys it.
struct ContextRecord {
    SDL_GLContext context = nullptr;
    WindowHandle window = kNoWindow;
};

// Everything the functions below share: which window a device context draws to, the contexts, the
// formats handed out, and the test controls. Nothing here takes a lock, so calls must not overlap
// between threads.
struct WglState {
    std::map<DeviceContext, WindowHandle> contextWindows;
    std::map<GLContextHandle, ContextRecord> contexts;
    // Counts up from 1 because 0 is kNoGLContext. Numbers are not reused after a deletion, so an
    // old handle is refused rather than reaching a newer context.
    GLContextHandle nextContext = 1;
    // Only ever appended to, so a format number stays valid for the rest of the run, also across
    // resetWglControl.
    std::vector<PIXELFORMATDESCRIPTOR> formats;  // format n is formats[n - 1]
    std::function<bool(const PIXELFORMATDESCRIPTOR&)> filter;
    std::vector<PIXELFORMATDESCRIPTOR> requests;
    std::vector<s32> sampleRequests;
    s32 maxSamples = kMaxOfferedSamples;
    std::vector<std::string> hidden;
    bool swapRefused = false;
};

WglState& wgl() {
    static WglState state;
    return state;
}

// The check the other functions start from: null when the device context was not attached through
// attachGLWindow, or was detached since.
SDL_Window* windowOfContext(DeviceContext context) {
    auto it = wgl().contextWindows.find(context);
    if (it == wgl().contextWindows.end()) return nullptr;
    return static_cast<SDL_Window*>(platform::getSdlWindow(it->second));
}

// Returns the 1-based number of an equal format, or appends a new one, so repeated requests do not
// grow the table. The sample count in bReserved is compared too: the same colour and depth with 0
// and with 4 samples get two numbers.
s32 addFormat(const PIXELFORMATDESCRIPTOR& descriptor) {
    WglState& s = wgl();
    for (size_t i = 0; i < s.formats.size(); ++i) {
        // Comparing bytes works because the descriptor has no padding: its fields add up to the 40
        // bytes the header asserts.
        if (std::memcmp(&s.formats[i], &descriptor, sizeof(descriptor)) == 0)
            return static_cast<s32>(i + 1);
    }
    s.formats.push_back(descriptor);
    return static_cast<s32>(s.formats.size());
}

// Sets SDL's attributes from a descriptor; samples above 1 ask for
// multisampling.
void applyAttributes(const PIXELFORMATDESCRIPTOR& d, s32 samples) {
    // Depths of 15 and 16 ask for 5 bits a channel; every other value, 0 included, asks for 8. A
    // request of 32 thus becomes 8-8-8, with alpha taken from cAlphaBits alone.
    const bool sixteen = d.cColorBits == 16 || d.cColorBits == 15;
    const int channel = sixteen ? 5 : 8;
    // SDL keeps these attributes globally and reads them when a window or context is created, so
    // they have to be set before that and hold until set again.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, sixteen ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, d.cAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, d.cDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, d.cStencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (d.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, (d.dwFlags & PFD_STEREO) ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    // With 4 samples this sets one buffer and 4 samples; with 0 or 1 both are set to 0, which also
    // clears what an earlier format left behind.
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
}

// Answers wglChoosePixelFormatARB with at most one format, whatever maxFormats allows. It returns
// 0 for unusable arguments, but 1 with a count of 0 when nothing fits, so callers must look at the
// count as well. The float attributes are ignored.
s32 chooseFormatArb(DeviceContext context, const s32* attributes, const f32*, u32 maxFormats,
                    s32* formats, u32* formatCount) {
    WglState& s = wgl();
    if (formatCount) *formatCount = 0;
    if (!attributes || !formats || maxFormats == 0 || !formatCount) return 0;
    PIXELFORMATDESCRIPTOR d;
    // Both flags are assumed whatever the list says; double buffering is added only when the list
    // asks for it.
    d.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    s32 samples = 0;
    // Attribute lists are pairs ending in 0; a bound keeps a list without
    // its end from running on.
    constexpr s32 kMaxAttributePairs = 64;
    for (s32 i = 0; i < kMaxAttributePairs && attributes[2 * i] != 0; ++i) {
        const s32 name = attributes[2 * i];
        const s32 value = attributes[2 * i + 1];
        switch (name) {
            case WGL_COLOR_BITS_ARB: d.cColorBits = static_cast<u8>(value); break;
            case WGL_ALPHA_BITS_ARB: d.cAlphaBits = static_cast<u8>(value); break;
            case WGL_DEPTH_BITS_ARB: d.cDepthBits = static_cast<u8>(value); break;
            case WGL_STENCIL_BITS_ARB: d.cStencilBits = static_cast<u8>(value); break;
            case WGL_DOUBLE_BUFFER_ARB:
                if (value) d.dwFlags |= PFD_DOUBLEBUFFER;
                break;
            case WGL_SAMPLES_ARB: samples = value; break;
            // Names not listed here, WGL_SAMPLE_BUFFERS_ARB among them, do not affect the choice;
            // WGL_SAMPLES_ARB alone decides multisampling.
            default: break;
        }
    }
    // Recorded before the checks below, so a refused count shows up in getSampleRequests too. A
    // list without WGL_SAMPLES_ARB records 0.
    if (s.sampleRequests.size() < kMaxRecordedRequests) s.sampleRequests.push_back(samples);
    // Too many samples is not an error but an empty answer: with the limit at 16, asking for 32
    // returns 1 and a count of 0, and the caller can try again with fewer.
    if (!windowOfContext(context) || samples > s.maxSamples) return 1;
    // The sample count travels in this byte from here to SetPixelFormat, the descriptor having no
    // field of its own for it; the clamp keeps it within a u8.
    d.bReserved = static_cast<u8>(std::clamp(samples, 0, 255));
    formats[0] = addFormat(d);
    *formatCount = 1;
    return 1;
}

// The shared context and the attribute list are ignored, so this gives the same context as
// wglCreateContext.
GLContextHandle createContextArb(DeviceContext context, GLContextHandle, const s32*) {
    return wglCreateContext(context);
}

// SDL reports success as 0 while the WGL entry point reports it as nonzero, hence the inversion.
// The interval applies to the current context.
s32 swapIntervalExt(s32 interval) {
    if (wgl().swapRefused) return 0;
    return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0;
}

}  // namespace

// Turns a request into a format number by storing it, not by searching what the hardware offers.
// The request is recorded before the window and the filter are checked, so refused ones are
// recorded as well.
s32 ChoosePixelFormat(DeviceContext context, const PIXELFORMATDESCRIPTOR* descriptor) {
    WglState& s = wgl();
    if (!descriptor) return 0;
    if (s.requests.size() < kMaxRecordedRequests) s.requests.push_back(*descriptor);
    if (!windowOfContext(context)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (s.filter && !s.filter(*descriptor)) return 0;
    PIXELFORMATDESCRIPTOR d = *descriptor;
    // Without this, a value the caller left in the byte would be taken for a sample count by
    // SetPixelFormat.
    d.bReserved = 0;  // the layer keeps a format's samples here
    return addFormat(d);
}

// Applies the stored format with that number; the descriptor passed in is not read. The attributes
// act on what SDL creates next, so this call belongs before wglCreateContext.
bool SetPixelFormat(DeviceContext context, s32 format, const PIXELFORMATDESCRIPTOR*) {
    WglState& s = wgl();
    if (!windowOfContext(context) || format < 1 || static_cast<size_t>(format) > s.formats.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const PIXELFORMATDESCRIPTOR& d = s.formats[static_cast<size_t>(format) - 1];
    applyAttributes(d, d.bReserved);
    return true;
}

s32 DescribePixelFormat(DeviceContext context, s32 format, u32 bytes,
                        PIXELFORMATDESCRIPTOR* descriptor) {
    WglState& s = wgl();
    if (format < 1 || static_cast<size_t>(format) > s.formats.size()) return 0;
    // With a null descriptor or too small a buffer nothing is written, and the caller still gets
    // the highest format number.
    if (descriptor && bytes >= sizeof(PIXELFORMATDESCRIPTOR)) {
        *descriptor = s.formats[static_cast<size_t>(format) - 1];
        SDL_Window* window = windowOfContext(context);
        // GL functions can only be called with a current context, so without one the lookup is
        // skipped and the descriptor keeps the bits that were asked for.
        auto getIntegerv = reinterpret_cast<GetIntegervProc>(
            SDL_GL_GetCurrentContext() ? SDL_GL_GetProcAddress("glGetIntegerv") : nullptr);
        // The queries describe whichever context is current, so they count only when it is current
        // on this very window.
        if (window && window == SDL_GL_GetCurrentWindow() && getIntegerv) {
            // They start at 0 because a query that GL rejects writes nothing.
            s32 red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
            getIntegerv(kGlRedBits, &red);
            getIntegerv(kGlGreenBits, &green);
            getIntegerv(kGlBlueBits, &blue);
            getIntegerv(kGlAlphaBits, &alpha);
            getIntegerv(kGlDepthBits, &depth);
            getIntegerv(kGlStencilBits, &stencil);
            descriptor->cRedBits = static_cast<u8>(red);
            descriptor->cGreenBits = static_cast<u8>(green);
            descriptor->cBlueBits = static_cast<u8>(blue);
            descriptor->cAlphaBits = static_cast<u8>(alpha);
            // Alpha is left out of the sum: 8-8-8 with 8 alpha bits reports 24, not 32.
            descriptor->cColorBits = static_cast<u8>(red + green + blue);
            descriptor->cDepthBits = static_cast<u8>(depth);
            descriptor->cStencilBits = static_cast<u8>(stencil);
        }
    }
    return static_cast<s32>(s.formats.size());
}

GLContextHandle wglCreateContext(DeviceContext context) {
    SDL_Window* window = windowOfContext(context);
    if (!window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return kNoGLContext;
    }
    // SDL makes the new context current; WGL does not, so the previous one
    // comes back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    // Both the window and the context are remembered, since SDL needs the pair to make a context
    // current again. Both are null for the first context, and then none is current afterwards.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext created = SDL_GL_CreateContext(window);
    if (!created) {
        getLogger()->writeString(stringc("OpenGL context creation failed: ") + SDL_GetError(), 2);
        SetLastError(ERROR_INVALID_PARAMETER);
        return kNoGLContext;
    }
    SDL_GL_MakeCurrent(previousWindow, previous);
    WglState& s = wgl();
    const GLContextHandle handle = s.nextContext++;
    s.contexts[handle] = {created, wgl().contextWindows[context]};
    return handle;
}

bool wglMakeCurrent(DeviceContext context, GLContextHandle glContext) {
    WglState& s = wgl();
    if (glContext == kNoGLContext) {
        // Releasing does not look at the device context, so it also works after that was detached.
        return SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) == 0;
    }
    auto it = s.contexts.find(glContext);
    SDL_Window* window = windowOfContext(context);
    if (it == s.contexts.end() || !window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return SDL_GL_MakeCurrent(window, it->second.context) == 0;
}

// Destroys the context and forgets its handle; a second call with the same handle fails with
// ERROR_INVALID_HANDLE.
bool wglDeleteContext(GLContextHandle glContext) {
    WglState& s = wgl();
    auto it = s.contexts.find(glContext);
    if (it == s.contexts.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A context that is still current is released first, so that SDL is not left with a destroyed
    // one as current.
    if (SDL_GL_GetCurrentContext() == it->second.context)
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    SDL_GL_DeleteContext(it->second.context);
    s.contexts.erase(it);
    return true;
}

void* wglGetProcAddress(const c8* name) {
    WglState& s = wgl();
    if (!name || !SDL_GL_GetCurrentContext()) return nullptr;
    // Checked before the layer's own names, so that tests can hide those three as well.
    if (std::find(s.hidden.begin(), s.hidden.end(), name) != s.hidden.end()) return nullptr;
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        return reinterpret_cast<void*>(&chooseFormatArb);
    if (std::strcmp(name, "wglCreateContextAttribsARB") == 0)
        return reinterpret_cast<void*>(&createContextArb);
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0)
        return reinterpret_cast<void*>(&swapIntervalExt);
    // Only GL names are resolved from the system; WGL ones it has none of.
    if (std::strncmp(name, "gl", 2) != 0) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

bool SwapBuffers(DeviceContext context) {
    SDL_Window* window = windowOfContext(context);
    if (!window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // SDL reports no result for a swap, so true from this function means only that the window was
    // found.
    SDL_GL_SwapWindow(window);
    return true;
}

namespace platform {

// Attaching a device context again replaces its window.
void attachGLWindow(DeviceContext context, WindowHandle window) {
    wgl().contextWindows[context] = window;
}

// Afterwards the functions above that need a window fail for this device context. Its rendering
// contexts stay until wglDeleteContext.
void detachGLWindow(DeviceContext context) { wgl().contextWindows.erase(context); }

bool prepareWindowPixelFormat(const PIXELFORMATDESCRIPTOR& descriptor, s32 samples) {
    // SDL accepts GL attributes only once its video part is running.
    if (!detail::ensureVideo()) return false;
    applyAttributes(descriptor, samples);
    return true;
}

// Consulted by ChoosePixelFormat only; wglChoosePixelFormatARB does not ask it.
void setPixelFormatFilter(std::function<bool(const PIXELFORMATDESCRIPTOR&)> filter) {
    wgl().filter = std::move(filter);
}

std::vector<PIXELFORMATDESCRIPTOR> getPixelFormatRequests() { return wgl().requests; }

void setMaxSamples(s32 samples) { wgl().maxSamples = samples; }

std::vector<s32> getSampleRequests() { return wgl().sampleRequests; }

// Replaces the earlier list rather than adding to it.
void hideProcAddresses(const std::vector<std::string>& names) { wgl().hidden = names; }

void setSwapIntervalRefused(bool refused) { wgl().swapRefused = refused; }

// Resets only the test controls and recordings. Attached windows, contexts and formats stay, so
// handles and format numbers the driver still holds keep working.
void resetWglControl() {
    WglState& s = wgl();
    s.filter = nullptr;
    s.requests.clear();
    s.sampleRequests.clear();
    s.maxSamples = kMaxOfferedSamples;
    s.hidden.clear();
    s.swapRefused = false;
}

}  // namespace platform
}  // namespace kyr
