// The OpenGL driver: set-up on the device's window, render modes, transforms,
// drawing, render targets, lights, fog, clip planes and stencil shadows.
#include "engine/video/opengl/opengl_driver.h"

#include "engine/core/logger.h"
#include "engine/platform/window_system.h"
#include "engine/scene/image_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/opengl/opengl_material_renderers.h"
#include "engine/video/opengl/opengl_shader_renderers.h"
#include "engine/video/opengl/opengl_texture.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kyr {

namespace {

// Both the registration and the creation of the throwaway window in chooseAntiAliasFormat use this
// name, so the two calls have to keep sharing one string.
constexpr const c8* kTemporaryWindowClass = "GLCKYRDeviceWin32";
constexpr const c8* kForeignTextureText = "Fatal Error: Tried to set a texture not owned by this driver.";
// The highest sample count asked of the system.
constexpr u8 kMaxAntiAlias = 16;

// a x b for matrices that map column vectors (b is applied first).
matrix4 multiply(const matrix4& a, const matrix4& b) {
    // The result starts without usable contents, and the loops below write all sixteen elements.
    // Elements are stored column by column: M[c * 4 + row] is the entry in column c and row row,
    // so a translation sits in elements 12 to 14, the layout glLoadMatrixf takes directly.
    matrix4 r(a, MatrixNothing);
    for (u32 c = 0; c < 4; ++c)
        for (u32 row = 0; row < 4; ++row) {
            f32 sum = 0.0f;
            // Row row of a times column c of b. With a as a translation by 5 in x (a.M[12] = 5)
            // and b as one by 2 (b.M[12] = 2), element 12 becomes 1 * 2 + 5 * 1 = 7.
            for (u32 k = 0; k < 4; ++k) sum += a.M[k * 4 + row] * b.M[c * 4 + k];
            r.M[c * 4 + row] = sum;
        }
    return r;
}

bool isIdentity(const matrix4& m) { return m == identityMatrix(); }

// A 2D texture transform keeps its translation in elements 8 and 9; OpenGL
// takes it in 12 and 13.
matrix4 textureMatrixToGL(const matrix4& m) {
    matrix4 r(m);
    r.M[12] = m.M[8];
    r.M[13] = m.M[9];
    r.M[8] = 0.0f;
    r.M[9] = 0.0f;
    return r;
}

void setColour(color c) {
    glColor4ub(static_cast<GLubyte>(c.getRed()), static_cast<GLubyte>(c.getGreen()),
               static_cast<GLubyte>(c.getBlue()), static_cast<GLubyte>(c.getAlpha()));
}

void colourToFloats(const colorf& c, GLfloat out[4]) {
    out[0] = c.R;
    out[1] = c.G;
    out[2] = c.B;
    out[3] = c.A;
}

GLenum primitiveMode(PrimitiveType type) {
    switch (type) {
        // Both point kinds share one GL mode. What makes a sprite of a point is the extra state
        // drawPrimitives switches on around the draw call.
        case PrimitiveType::Points:
        case PrimitiveType::PointSprites: return GL_POINTS;
        case PrimitiveType::LineStrip: return GL_LINE_STRIP;
        case PrimitiveType::LineLoop: return GL_LINE_LOOP;
        case PrimitiveType::Lines: return GL_LINES;
        case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
        case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
        case PrimitiveType::Triangles: return GL_TRIANGLES;
        case PrimitiveType::QuadStrip: return GL_QUAD_STRIP;
        case PrimitiveType::Quads: return GL_QUADS;
        case PrimitiveType::Polygon: return GL_POLYGON;
    }
    return GL_TRIANGLES;
}

// Shrinks dest to the rectangle limit, taking source along.
void clipWithSource(IntRect& dest, IntRect& source, const IntRect& limit) {
    // Each edge cut from dest is cut from source by the same number of pixels, so the visible part
    // keeps its scale and shows the right texels. With dest.x0 = -10, a limit of 0 and source.x0 =
    // 32, dest starts at 0 and source at 42. A dest wholly outside the limit comes out with
    // crossed edges, which the caller has to test for.
    if (dest.x0 < limit.x0) {
        source.x0 += limit.x0 - dest.x0;
        dest.x0 = limit.x0;
    }
    if (dest.x1 > limit.x1) {
        source.x1 -= dest.x1 - limit.x1;
        dest.x1 = limit.x1;
    }
    if (dest.y0 < limit.y0) {
        source.y0 += limit.y0 - dest.y0;
        dest.y0 = limit.y0;
    }
    if (dest.y1 > limit.y1) {
        source.y1 -= dest.y1 - limit.y1;
        dest.y1 = limit.y1;
    }
}

bool isInverted(const IntRect& r) { return r.x1 < r.x0 || r.y1 < r.y0; }

}  // namespace

IDriverTexture* getLayerDriverTexture(const MaterialLayer& layer) {
    // A layer without a texture gives null, which setActiveTexture takes as a request to switch
    // the unit off.
    return layer.texture ? layer.texture->getDriverTexture() : nullptr;
}

COpenGLDriver::COpenGLDriver(const OpenGLDriverParameters& parameters, CFileSystem* fileSystem)
    : CNullDriver(fileSystem, parameters.screenSize, parameters.bits),
      parameters_(parameters),
      antiAlias_(parameters.antiAlias),
      window_(parameters.window) {
    // The flip is made at start-up as well; it does not need a context.
    renderTargetFlip_.M[5] = -1.0f;
    // Together the two elements map the texture coordinate v to 1 - v: 0.25 becomes 0.75. The
    // translation is kept in element 9, the 2D texture layout, and moves to element 13 when
    // textureMatrixToGL converts the flip. setTransform applies it to units that sample a render
    // target, whose rows OpenGL stores bottom up.
    renderTargetFlip_.M[9] = 1.0f;
}

COpenGLDriver::~COpenGLDriver() {
    // The order matters throughout: whatever may own GL objects goes first, while the context is
    // still current, then the context itself, and the device context last. Each handle is tested,
    // so this also cleans up after an initDriver that stopped half way.
    lightRecords_.clear();
    renderers_.clear();
    renderTarget_ = nullptr;
    // Textures still held elsewhere delete their GL objects now, while the
    // context is current, and stop reaching the driver.
    std::vector<COpenGLTexture*> live = textures_;
    // The loop runs over a copy because unregisterTexture erases from textures_, which would
    // invalidate the iteration if a texture called it on the way.
    for (COpenGLTexture* texture : live) texture->forgetDriver();
    textures_.clear();
    if (presentedFrame_ != 0 && rc_ != kNoGLContext) {
        const GLuint name = presentedFrame_;
        glDeleteTextures(1, &name);
        presentedFrame_ = 0;
    }
    if (rc_ != kNoGLContext) {
        // A context is released from the thread before it is deleted. A failure of either step is
        // logged as a warning and the teardown goes on, since nothing could be done with the
        // handle afterwards.
        if (!wglMakeCurrent(dc_, kNoGLContext))
            getLogger()->writeText("Release of dc and rc failed.", 2);
        if (!wglDeleteContext(rc_)) getLogger()->writeText("Release of rendering context failed.", 2);
        rc_ = kNoGLContext;
    }
    if (dc_ != kNoDeviceContext) {
        platform::detachGLWindow(dc_);
        ReleaseDC(window_, dc_);
        dc_ = kNoDeviceContext;
    }
}

void COpenGLDriver::registerTexture(COpenGLTexture* texture) { textures_.push_back(texture); }

void COpenGLDriver::unregisterTexture(COpenGLTexture* texture) {
    textures_.erase(std::remove(textures_.begin(), textures_.end(), texture), textures_.end());
    for (IDriverTexture*& bound : boundTextures_)
        if (bound == texture) bound = nullptr;
    for (COpenGLTexture*& bound : glBound_)
        if (bound == texture) bound = nullptr;
}

void COpenGLDriver::forgetSelectedUnitBinding() {
    const u32 unit = extensions_.activeUnit_ - GL_TEXTURE0_ARB;
    if (unit < kMaxTextureUnits) glBound_[unit] = nullptr;
}

COpenGLTexture* COpenGLDriver::parameterTarget(u32 unit) const {
    if (unit >= kMaxTextureUnits) return nullptr;
    if (boundTextures_[unit]) return static_cast<COpenGLTexture*>(boundTextures_[unit]);
    return glBound_[unit];
}

// ---- Set-up ----

s32 COpenGLDriver::choosePixelFormat(DeviceContext dc, PIXELFORMATDESCRIPTOR& pfd,
                                     const c8* failureText) {
    // The request is loosened step by step, and each change stays in pfd for the next try: first
    // without stencil, then with 24 depth bits, then with 16 unless the colour depth asked for is
    // 16. The caller sees the loosened descriptor through the reference, and losing the stencil is
    // also recorded in parameters_. A result of 0 means that every try failed.
    s32 format = ChoosePixelFormat(dc, &pfd);
    if (!format && pfd.cStencilBits) {
        getLogger()->writeText(
            "Cannot create a GL device with stencil buffer, disabling stencil shadows.", 2);
        parameters_.stencilBuffer = false;
        pfd.cStencilBits = 0;
        format = ChoosePixelFormat(dc, &pfd);
    }
    if (!format) {
        pfd.cDepthBits = 24;
        format = ChoosePixelFormat(dc, &pfd);
    }
    if (!format && parameters_.bits != 16) {
        pfd.cDepthBits = 16;
        format = ChoosePixelFormat(dc, &pfd);
    }
    if (!format) getLogger()->writeText(failureText, 3);
    return format;
}

bool COpenGLDriver::chooseAntiAliasFormat(const PIXELFORMATDESCRIPTOR& descriptor, s32* format) {
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hCursor = LoadCursorW(0, IDC_ARROW);
    wc.lpszClassName = kTemporaryWindowClass;
    // A class left from an earlier driver serves as well.
    (void)RegisterClassA(&wc);

    // The style decides how large the frame around the client area is, so AdjustWindowRect has to
    // be given the same style as the window that is then created.
    const u32 style = parameters_.fullscreen ? WS_POPUP : (WS_CAPTION | WS_SYSMENU);
    RECT r{0, 0, static_cast<s32>(parameters_.screenSize.width),
           static_cast<s32>(parameters_.screenSize.height)};
    AdjustWindowRect(&r, style, false);
    const s32 width = r.right - r.left;
    const s32 height = r.bottom - r.top;
    const s32 x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const s32 y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // A window's pixel format can be set just once, and wglChoosePixelFormatARB can be looked up
    // only while a context is current. The query therefore runs on a throwaway window with an
    // ordinary format, which leaves the real window free to receive the multisampled one.
    const WindowHandle temporary = CreateWindowExA(0, kTemporaryWindowClass, "", style, x, y, width,
                                                   height, kNoWindow, 0, 0, nullptr);
    if (temporary == kNoWindow) {
        getLogger()->writeText("Cannot create a temporary window.", 3);
        return false;
    }
    const DeviceContext dc = GetDC(temporary);
    platform::attachGLWindow(dc, temporary);
    // Every return after this point goes through finish, which undoes the set-up in reverse order.
    // Contexts are not covered: a path that created one deletes it before calling finish.
    auto finish = [&](bool result) {
        platform::detachGLWindow(dc);
        ReleaseDC(temporary, dc);
        DestroyWindow(temporary);
        return result;
    };
    // The copy keeps the caller's descriptor as it was when choosePixelFormat loosens the request.
    // The format found here also stays in *format as the fallback if no multisampled one turns up.
    PIXELFORMATDESCRIPTOR pfd = descriptor;
    *format = choosePixelFormat(
        dc, pfd, "Cannot create a GL device context: No suitable format for temporary window.");
    if (!*format) return finish(false);
    SetPixelFormat(dc, *format, &pfd);
    const GLContextHandle rc = wglCreateContext(dc);
    if (rc == kNoGLContext) {
        getLogger()->writeText("Cannot create a temporary GL rendering context.", 3);
        return finish(false);
    }
    if (!wglMakeCurrent(dc, rc)) {
        getLogger()->writeText("Cannot activate a temporary GL rendering context.", 3);
        wglDeleteContext(rc);
        return finish(false);
    }
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        wglGetProcAddress("wglChoosePixelFormatARB"));
    if (choose) {
        antiAlias_ = std::min(antiAlias_, kMaxAntiAlias);
        const bool bits32 = parameters_.bits == 32;
        // Counts down until the system offers a format. A request for 8 where 4 is the most on
        // offer asks for 8, 7, 6, 5 and 4 and stops with antiAlias_ at 4. If nothing matches,
        // antiAlias_ ends at 1 and the ordinary format chosen above stays in place.
        while (antiAlias_ > 1) {
            // Names and values alternate, and the pair of zeros ends the list. Depth and stencil
            // are taken from the descriptor that choosePixelFormat has already loosened, so this
            // does not ask again for a stencil buffer the system refused.
            const s32 attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1,
                                      WGL_SUPPORT_OPENGL_ARB, 1,
                                      WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
                                      WGL_COLOR_BITS_ARB, bits32 ? 24 : 15,
                                      WGL_ALPHA_BITS_ARB, bits32 ? 8 : 1,
                                      WGL_DEPTH_BITS_ARB, pfd.cDepthBits,
                                      WGL_STENCIL_BITS_ARB, pfd.cStencilBits ? 1 : 0,
                                      WGL_DOUBLE_BUFFER_ARB, 1,
                                      WGL_SAMPLE_BUFFERS_ARB, 1,
                                      WGL_SAMPLES_ARB, antiAlias_,
                                      WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB,
                                      0, 0};
            s32 found = 0;
            u32 count = 0;
            if (choose(dc, attributes, nullptr, 1, &found, &count) && count > 0) {
                *format = found;
                break;
            }
            --antiAlias_;
        }
    } else {
        // Without the extension no sample count can be asked for. Zero makes the later steps treat
        // the window as one without anti-aliasing, and the ordinary format is used.
        antiAlias_ = 0;
    }
    // The temporary context must be released from the thread and deleted while its device context
    // still exists, so both calls come before finish destroys the window.
    wglMakeCurrent(dc, kNoGLContext);
    wglDeleteContext(rc);
    return finish(true);
}

bool COpenGLDriver::initDriver() { return initWindowsContext(); }

bool COpenGLDriver::initWindowsContext() {
    PIXELFORMATDESCRIPTOR pfd;
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<u8>(parameters_.bits);
    pfd.cDepthBits = 24;
    pfd.cStencilBits = parameters_.stencilBuffer ? 1 : 0;
    pfd.iLayerType = PFD_MAIN_PLANE;

    s32 format = 0;
    // Without anti-aliasing the format can be chosen on the real window directly, because choosing
    // does not yet set anything on it. This device context is a short-lived one: it is given back,
    // and the one the driver keeps is fetched afterwards.
    if (antiAlias_ == 0) {
        const DeviceContext dc = GetDC(window_);
        if (dc == kNoDeviceContext) {
            getLogger()->writeText("Cannot create a GL device context.", 3);
            return false;
        }
        platform::attachGLWindow(dc, window_);
        format = choosePixelFormat(dc, pfd, "Cannot create a GL device context: No suitable format.");
        platform::detachGLWindow(dc);
        ReleaseDC(window_, dc);
        if (!format) return false;
    } else if (!chooseAntiAliasFormat(pfd, &format)) {
        return false;
    }

    // From here on dc_ and rc_ belong to the driver. The failure returns below leave dc_ set on
    // purpose of the teardown: the destructor detaches and releases it.
    dc_ = GetDC(window_);
    if (dc_ == kNoDeviceContext) {
        getLogger()->writeText("Cannot create a GL device context.", 3);
        return false;
    }
    platform::attachGLWindow(dc_, window_);
    if (!SetPixelFormat(dc_, format, &pfd)) {
        getLogger()->writeText("Cannot set the pixel format.", 3);
        return false;
    }
    auto createAttribs = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
        wglGetProcAddress("wglCreateContextAttribsARB"));
    // The newer creation call gets no attribute list and so asks for the default kind of context.
    // Where the entry point cannot be found, the classic call takes its place.
    rc_ = createAttribs ? createAttribs(dc_, kNoGLContext, nullptr) : wglCreateContext(dc_);
    if (rc_ == kNoGLContext) {
        getLogger()->writeText("Cannot create a GL rendering context.", 3);
        return false;
    }
    if (!wglMakeCurrent(dc_, rc_)) {
        getLogger()->writeText("Cannot activate GL rendering context", 3);
        // The handle is deleted and reset here, so the destructor does not try to release a
        // context that was never made current.
        wglDeleteContext(rc_);
        rc_ = kNoGLContext;
        return false;
    }

    PIXELFORMATDESCRIPTOR described;
    // The format is only the nearest match to the request, so what it really holds is read back.
    // Eight red bits with alpha bits give A8R8G8B8, eight without alpha R8G8B8; with another red
    // depth the choice is A1R5G5B5 or R5G6B5.
    DescribePixelFormat(dc_, format, sizeof(described), &described);
    if (described.cAlphaBits)
        colorFormat_ = described.cRedBits == 8 ? ColorFormat::A8R8G8B8 : ColorFormat::A1R5G5B5;
    else
        colorFormat_ = described.cRedBits == 8 ? ColorFormat::R8G8B8 : ColorFormat::R5G6B5;
    doubleBuffered_ = (described.dwFlags & PFD_DOUBLEBUFFER) != 0;
    stereo_ = (described.dwFlags & PFD_STEREO) != 0;

    // A system may give fewer samples than the format promised (a window's
    // visual can be fixed before the driver chose); what it gave counts.
    if (antiAlias_ > 1) {
        // This has to run before genericInit, which switches multisampling and smooth lines on by
        // the value of antiAlias_. If 8 samples were chosen and the context reports 4, the warning
        // names both numbers and antiAlias_ becomes 4.
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES_ARB, &samples);
        if (samples < antiAlias_) {
            c8 text[128];
            std::snprintf(text, sizeof(text),
                          "Antialiasing with %u samples is not offered here, using %d.",
                          static_cast<u32>(antiAlias_), samples);
            getLogger()->writeText(text, 2);
            antiAlias_ = static_cast<u8>(std::clamp<GLint>(samples, 0, kMaxAntiAlias));
        }
    }

    // Stencil support follows the bits the format really has, not the wish in the parameters. The
    // shadow methods return early where extensions_ was told there are none.
    genericInit(described.cStencilBits > 0);

    auto swapInterval =
        reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
    // The interval is 1 to wait for the vertical retrace and 0 to swap at once. A refusal costs no
    // more than a warning, and a missing entry point is passed over silently.
    if (swapInterval && !swapInterval(parameters_.vsync ? 1 : 0))
        getLogger()->writeText("The swap interval cannot be set here; vertical sync is left as it is.",
                               2);

    nativeHandles_.words[0] = reinterpret_cast<void*>(static_cast<uintptr_t>(dc_));
    nativeHandles_.words[1] = reinterpret_cast<void*>(static_cast<uintptr_t>(rc_));
    nativeHandles_.words[2] = reinterpret_cast<void*>(static_cast<uintptr_t>(window_));
    return true;
}

void COpenGLDriver::genericInit(bool stencilBuffer) {
    const c8* version = reinterpret_cast<const c8*>(glGetString(GL_VERSION));
    stringw versionWord;
    if (version) {
        const c8* space = std::strchr(version, ' ');
        versionWord.assign(version, space ? static_cast<u32>(space - version) : stringw::kUntilNul);
    }
    name_ = stringw("OpenGL ") + versionWord;
    getLogger()->write(stringw("Using renderer: ") + name_, 1);

    const c8* renderer = reinterpret_cast<const c8*>(glGetString(GL_RENDERER));
    const c8* vendor = reinterpret_cast<const c8*>(glGetString(GL_VENDOR));
    if (renderer && vendor) {
        getLogger()->writeString(stringc(renderer) + stringc(vendor), 1);
        vendor_ = stringc(vendor);
    }
    swapKeepsBackBuffer_ = renderer && (std::strncmp(renderer, "llvmpipe", 8) == 0 ||
                                        std::strncmp(renderer, "softpipe", 8) == 0);

    for (IDriverTexture*& bound : boundTextures_) bound = nullptr;
    for (COpenGLTexture*& bound : glBound_) bound = nullptr;
    extensions_.initExtensions(stencilBuffer);

    if (isFeatureAvailable(DriverFeature::OpenGLShadingLanguage)) {
        c8 text[64];
        std::snprintf(text, sizeof(text), "GLSL version: %u.%u",
                      static_cast<u32>(extensions_.shadingLanguageVersion / 100),
                      static_cast<u32>(extensions_.shadingLanguageVersion % 100));
        getLogger()->writeText(text, 1);
    } else {
        getLogger()->writeText("GLSL not available.", 1);
    }

    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glViewport(0, 0, static_cast<GLsizei>(screenSize_.width),
               static_cast<GLsizei>(screenSize_.height));
    setAmbientColor(colorf(0.0f, 0.0f, 0.0f, 0.0f));
    if (extensions_.hasExtension(GLExt::EXT_separate_specular_color))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glClearDepth(1.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDepthFunc(GL_LEQUAL);
    depthFunction_ = GL_LEQUAL;
    glFrontFace(GL_CW);
    if (antiAlias_ > 1) {
        if (extensions_.hasExtension(GLExt::ARB_multisample)) glEnable(GL_MULTISAMPLE_ARB);
        glEnable(GL_LINE_SMOOTH);
    }
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);

    clipPlanes_.clear();
    for (u32 i = 0; i < extensions_.clipPlaneCount; ++i) clipPlanes_.push_back(ClipPlaneRecord{});

    for (u32 i = 0; i < kTransformCount; ++i)
        setTransform(static_cast<TransformState>(i), identityMatrix());
    addOpenGLMaterialRenderers(this);

    resetRenderStates_ = true;
    renderMode_ = kMode3D;
    applyFog();
}

COpenGLDriver* createOpenGLDriver(const OpenGLDriverParameters& parameters,
                                  CFileSystem* fileSystem) {
    // A driver that fails to start is dropped, not deleted directly. Its destructor then frees
    // whatever handles initDriver had obtained, and the caller sees null.
    COpenGLDriver* driver = new COpenGLDriver(parameters, fileSystem);
    if (!driver->initDriver()) {
        driver->drop();
        return nullptr;
    }
    return driver;
}

// ---- Frames ----

bool COpenGLDriver::beginScene(bool clearBackBuffer, bool clearZBuffer, color clearColor, void* a,
                               void* b) {
    CNullDriver::beginScene(clearBackBuffer, clearZBuffer, clearColor, a, b);
    // A new frame is being drawn, so a screenshot taken from now on must read the buffer instead
    // of the copy of the last frame.
    framePresented_ = false;
    GLbitfield mask = 0;
    if (clearBackBuffer) {
        // Colour components run from 0 to 255 and OpenGL takes 0 to 1, so 51 becomes 0.2.
        glClearColor(clearColor.getRed() / 255.0f, clearColor.getGreen() / 255.0f,
                     clearColor.getBlue() / 255.0f, clearColor.getAlpha() / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    // 2D frames mostly draw nothing that tests depth: the clear waits for
    // the first draw that does.
    if (clearZBuffer) requestDepthClear();
    return true;
}

bool COpenGLDriver::endScene() {
    CNullDriver::endScene();
    // The copy has to be taken before SwapBuffers, because the contents of the back buffer are
    // undefined after a swap. The result of the swap is what the caller gets; a failed copy does
    // not make the frame fail.
    keepPresentedFrame();
    glFlush();
    return SwapBuffers(dc_);
}

void COpenGLDriver::keepPresentedFrame() {
    framePresented_ = false;
    // A single buffer still holds the frame after the present; a target is
    // no frame of the screen.
    if (!doubleBuffered_ || renderTarget_ || screenSize_.width == 0 || screenSize_.height == 0 ||
        swapKeepsBackBuffer_)
        return;
    // Errors left by earlier calls are drained first. Otherwise the check at the end could blame
    // the copy for an error that was raised before it.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint previousTexture = 0;
    GLint previousRead = GL_BACK;
    // Both bindings are read from OpenGL and put back at the end. The texture is bound here
    // without setActiveTexture, so boundTextures_ would no longer match if the old binding were
    // not restored.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    GLuint name = presentedFrame_;
    if (name == 0) glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Storage is made on the first present and again when the window size has changed. In between
    // the same texture is overwritten, which avoids a new allocation each frame. The nearest
    // filters also matter for completeness: the default minifying filter expects mipmaps, which
    // this texture does not have.
    if (presentedFrame_ == 0 || !(presentedFrameSize_ == screenSize_)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(screenSize_.width),
                     static_cast<GLsizei>(screenSize_.height), 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        presentedFrameSize_ = screenSize_;
    }
    presentedFrame_ = name;
    glReadBuffer(GL_BACK);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, static_cast<GLsizei>(screenSize_.width),
                        static_cast<GLsizei>(screenSize_.height));
    glReadBuffer(static_cast<GLenum>(previousRead));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    // Without the copy the screenshot falls back to reading the buffer.
    framePresented_ = glGetError() == GL_NO_ERROR;
}

void COpenGLDriver::readPresentedFrame(Image* image) {
    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, presentedFrame_);
    // Rows are packed without padding. At a width of 5 a row of three-byte pixels takes 15 bytes,
    // while the default alignment of 4 would write 16 and shift every following row of the image.
    // The rows arrive bottom first; the caller turns them over.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, image->getData());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
}

// ---- Render modes ----

void COpenGLDriver::applyMaterialStates() {
    // The material handed to setMaterial reaches OpenGL only here, and only if it differs from the
    // last one or a reset is due. The old renderer is told to undo its states before the new one
    // sets its own, and this happens only when the type changes.
    if (resetRenderStates_ || material_ != lastMaterial_) {
        MaterialRenderer* last = getMaterialRenderer(lastMaterial_.materialType);
        if (last && lastMaterial_.materialType != material_.materialType) last->onUnsetMaterial();
        depthWritesHeldOff_ = false;
        if (MaterialRenderer* current = getMaterialRenderer(material_.materialType))
            current->onSetMaterial(material_, lastMaterial_, resetRenderStates_, this);
        // Copied after onSetMaterial, which is given the previous material to compare against.
        // Copying earlier would show it two equal materials, and differences would go unnoticed.
        lastMaterial_ = material_;
        resetRenderStates_ = false;
    }
    // Runs for each application, even when the material is unchanged, so a renderer can refresh
    // what varies from draw to draw.
    if (MaterialRenderer* current = getMaterialRenderer(material_.materialType))
        current->onRender(this, VertexType::Normal);
    // What the depth buffer holds may have changed since the material was
    // applied (a clear asked for, a draw that wrote depth).
    applyDepthStates(false);
}

// ---- Depth ----

void COpenGLDriver::setDepthWrites(bool on) {
    // The recorded value replaces a query to OpenGL. Code that calls glDepthMask directly has to
    // restore it, as the shadow methods do with glPopAttrib, or this early return would skip a
    // change that is needed.
    if (on == depthWritesOn_) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    depthWritesOn_ = on;
}

void COpenGLDriver::setDepthTest(bool on, GLenum function) {
    if (on != depthTestOn_) {
        if (on)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        depthTestOn_ = on;
    }
    // The function matters only while the test is on, so it is not touched when the test goes off.
    // The recorded value still names what OpenGL holds, and the next switch-on compares against
    // that.
    if (on && function != depthFunction_) {
        glDepthFunc(function);
        depthFunction_ = function;
    }
}

void COpenGLDriver::setShadeModel(bool smooth) {
    if (smooth == smoothOn_) return;
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    smoothOn_ = smooth;
}

bool COpenGLDriver::trianglesHaveOneColourEach(const void* indices, IndexType indexType, u32 vertexCount,
                                               u32 triangleCount) const {
    // Works on the converted colours, so colourBufferFrom must have run for the same vertices. All
    // four bytes are compared, alpha included. When this returns true flat shading gives the same
    // picture as smooth shading, because all three corners carry the colour that flat shading
    // would pick.
    const u8* colours = colourBuffer_.data();
    const auto colourAt = [&](u32 vertex) {
        u32 c;
        // Copies the four bytes into an integer, so that one comparison covers all channels and no
        // assumption is made about the alignment of the byte buffer.
        std::memcpy(&c, colours + static_cast<size_t>(vertex) * 4, 4);
        return c;
    };
    for (u32 t = 0; t < triangleCount; ++t) {
        u32 v[3];
        for (u32 k = 0; k < 3; ++k) {
            const u32 at = t * 3 + k;
            // Without indices the vertices are taken in order: triangle 2 uses vertices 6, 7 and
            // 8. With indices the same positions are looked up in the index list, in the width the
            // caller named.
            v[k] = !indices ? at
                   : indexType == IndexType::Bits32 ? static_cast<const u32*>(indices)[at]
                                                    : static_cast<const u16*>(indices)[at];
            // An index past the vertices is the draw's own fault; it is not
            // read here.
            if (v[k] >= vertexCount) return false;
        }
        const u32 c = colourAt(v[0]);
        if (colourAt(v[1]) != c || colourAt(v[2]) != c) return false;
    }
    return true;
}

void COpenGLDriver::flushDepthClear() {
    // Does nothing unless a clear is owed, so it can be called before anything that reads or
    // leaves the depth buffer.
    if (depthContents_ != DepthContents::ClearOwed) return;
    // Owed only while the scissor test was off; a clip set since must not
    // narrow it.
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) glDisable(GL_SCISSOR_TEST);
    // glClear respects the depth mask: with writes off the buffer would keep its old contents. The
    // mask stays on afterwards, and applyDepthStates sets it as the material wants once the flush
    // is done.
    setDepthWrites(true);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    depthContents_ = DepthContents::Clear;
}

void COpenGLDriver::requestDepthClear() {
    if (glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE) {
        // Only the scissor box is cleared: what the rest holds stays unknown.
        setDepthWrites(true);
        glClear(GL_DEPTH_BUFFER_BIT);
        depthContents_ = DepthContents::Unknown;
        return;
    }
    // A second request before any depth draw changes nothing, so frames that test no depth pay for
    // no clear at all.
    depthContents_ = DepthContents::ClearOwed;
}

void COpenGLDriver::applyDepthStates(bool drawing) {
    // drawing tells whether a draw follows at once. With false only the states are set, and an
    // owed clear stays owed; with true the clear is carried out as soon as a test needs it, and
    // written depth is noted.
    bool test = wantedDepthTest_ != 0;
    // Less-or-equal and always pass every fragment against the clear value
    // (1.0, the far end of the depth range), so while nothing has been
    // written since a clear such a test that writes nothing decides nothing.
    const bool passesOnClear = wantedDepthTest_ == 1 || wantedDepthTest_ == 7;
    // Take a sprite with less-or-equal and no depth writes right after beginScene asked for a
    // clear: every fragment would pass, so the test is left off and the clear stays owed. Once a
    // draw has written depth the contents are Unknown, and the same sprite is tested normally.
    if (test && passesOnClear && !wantedDepthWrites_ && depthContents_ != DepthContents::Unknown)
        test = false;
    // The flush comes before the two calls below because it switches depth writes on. In the other
    // order a material without writes would be drawn with them enabled.
    if (test && drawing) flushDepthClear();
    setDepthTest(test, openGLDepthFunction(wantedDepthTest_));
    setDepthWrites(wantedDepthWrites_);
    // With the test off OpenGL writes no depth at all.
    if (test && wantedDepthWrites_ && drawing) depthContents_ = DepthContents::Unknown;
}

bool COpenGLDriver::apply3DRenderStates() {
    // Coming back from 2D, the model-view and projection matrices hold pixel values, so both are
    // loaded again from transforms_. The combiner, alpha test and blending are brought to known
    // settings, and the reset makes the material apply all its states on top.
    if (renderMode_ != kMode3D) {
        if (extensions_.hasExtension(GLExt::ARB_texture_env_combine))
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(multiply(transforms_[static_cast<u32>(TransformState::View)],
                               transforms_[static_cast<u32>(TransformState::World)])
                          .M);
        matrix4 projection(transforms_[static_cast<u32>(TransformState::Projection)]);
        // The same sign change as in setTransform. Both places must agree, or an off-centre
        // projection would jump sideways after the first 2D draw.
        projection.M[12] = -projection.M[12];
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.M);
        resetRenderStates_ = true;
    }
    applyMaterialStates();
    renderMode_ = kMode3D;
    return true;
}

void COpenGLDriver::loadPixelProjection() {
    const Dimension2D& size = getRenderTargetSize();
    matrix4 m(identityMatrix(), MatrixNothing);
    // Maps pixels with the origin at the top left to OpenGL's -1 to 1 range. On an 800 x 600
    // target x = 0 gives -1 and x = 800 gives 2 / 800 * 800 - 1 = 1, while y = 0 gives 1 and y =
    // 600 gives -1. An empty size counts as 1, which avoids dividing by zero.
    m.M[0] = 2.0f / static_cast<f32>(size.width ? size.width : 1);
    m.M[5] = -2.0f / static_cast<f32>(size.height ? size.height : 1);
    m.M[10] = 1.0f / 20000.0f;
    m.M[12] = -1.0f;
    m.M[13] = 1.0f;
    m.M[15] = 1.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m.M);
}

bool COpenGLDriver::apply2DRenderStates() {
    if (renderMode_ != kMode2D) {
        if (extensions_.hasExtension(GLExt::ARB_texture_env_combine))
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        renderMode_ = kMode2D;
        resetRenderStates_ = true;
        transformChanged_ = true;
    }
    if (transformChanged_) {
        loadPixelProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(transforms_[static_cast<u32>(TransformState::World)].M);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        transformChanged_ = false;
    }
    worldChanged2D_ = false;
    applyMaterialStates();
    // 2D geometry carries its final colours in its vertices and has no
    // normals: lighting it against no lights would turn it black. The
    // Direct3D drivers get the same from their pre-transformed vertices. The
    // switch stays recorded as the material asked, and entering 3D applies
    // every state again.
    if (lightingOn_) {
        glDisable(GL_LIGHTING);
        lightingOn_ = false;
    }
    return true;
}

void COpenGLDriver::setRenderStates2DMode(bool alpha, bool texture, bool alphaChannel) {
    if (renderMode_ != kMode2D || transformChanged_ || worldChanged2D_) {
        worldChanged2D_ = false;
        if (renderMode_ == kMode3D) {
            if (MaterialRenderer* current = getMaterialRenderer(lastMaterial_.materialType))
                current->onUnsetMaterial();
            Material plain;
            plain.depthTest = 0;
            plain.lighting = false;
            depthWritesHeldOff_ = false;
            setBasicRenderStates(plain, lastMaterial_, true);
            lastMaterial_ = plain;
        }
        loadPixelProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.375f, 0.375f, 0.0f);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        transformChanged_ = false;
        setDepthTest(false, depthFunction_);
        glDisable(GL_FOG);
        glDisable(GL_LIGHTING);
        lightingOn_ = false;
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_ALPHA_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glCullFace(GL_BACK);
    }
    renderMode_ = kMode2D;
    // Corner colours of an image are interpolated as the material says.
    setShadeModel(wantedSmooth_);
    // The states below are not the material's: the next material
    // application sets every state again.
    resetRenderStates_ = true;
    const bool combine = extensions_.hasExtension(GLExt::ARB_texture_env_combine);
    if (texture) {
        // The image's texture, bound to the first unit, which is active.
        IDriverTexture* bound = boundTextures_[0];
        textureParameter(bound, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        textureParameter(bound, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        textureParameter(bound, GL_TEXTURE_WRAP_S, GL_REPEAT);
        textureParameter(bound, GL_TEXTURE_WRAP_T, GL_REPEAT);
        if (alphaChannel) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
            if (combine) {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
                glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
                glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
                glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
                if (alpha) {
                    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_MODULATE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
                } else {
                    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
                }
            } else {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            }
        } else {
            if (alpha) {
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glEnable(GL_BLEND);
                if (combine) {
                    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
                    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
                    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
                    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PRIMARY_COLOR_ARB);
                } else {
                    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                }
            } else {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                glDisable(GL_BLEND);
            }
            glDisable(GL_ALPHA_TEST);
        }
    } else {
        if (alpha) {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_BLEND);
        } else {
            glDisable(GL_BLEND);
        }
        glDisable(GL_ALPHA_TEST);
    }
}

// ---- Transforms and material ----

void COpenGLDriver::loadModelView() {
    glMatrixMode(GL_MODELVIEW);
    // The product applies the world matrix first and the view second. renderMode_ picks the form,
    // so a world matrix set during 2D drawing does not bring the 3D view with it.
    if (renderMode_ == kMode2D)
        glLoadMatrixf(transforms_[static_cast<u32>(TransformState::World)].M);
    else
        glLoadMatrixf(multiply(transforms_[static_cast<u32>(TransformState::View)],
                               transforms_[static_cast<u32>(TransformState::World)])
                          .M);
}

void COpenGLDriver::setTransform(TransformState state, const matrix4& mat) {
    const u32 index = static_cast<u32>(state);
    if (index >= kTransformCount) return;
    transforms_[index] = mat;
    // In 2D mode with its states set up, a world or view transform is all
    // that changes: it is loaded here, and the projection and texture
    // matrices the set-up loaded stay as they are (text nodes set their
    // transform and back for every text).
    if (renderMode_ == kMode2D && !transformChanged_ &&
        (state == TransformState::View || state == TransformState::World)) {
        worldChanged2D_ = true;
    } else {
        transformChanged_ = true;
    }
    switch (state) {
        case TransformState::View:
        case TransformState::World:
            loadModelView();
            for (u32 i = 0; i < clipPlanes_.size(); ++i)
                if (clipPlanes_[i].enabled) uploadClipPlane(i);
            break;
        case TransformState::Projection: {
            matrix4 projection(mat);
            projection.M[12] = -projection.M[12];
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(projection.M);
            break;
        }
        default: {
            const u32 unit = index - static_cast<u32>(TransformState::Texture0);
            if (unit >= extensions_.textureUnits) break;
            extensions_.extGlActiveTexture(GL_TEXTURE0_ARB + unit);
            glMatrixMode(GL_TEXTURE);
            IDriverTexture* bound = boundTextures_[unit];
            if (bound && bound->isRenderTarget()) {
                const matrix4 flip = textureMatrixToGL(renderTargetFlip_);
                glLoadMatrixf(isIdentity(mat) ? flip.M : multiply(flip, textureMatrixToGL(mat)).M);
            } else if (isIdentity(mat)) {
                glLoadIdentity();
            } else {
                glLoadMatrixf(textureMatrixToGL(mat).M);
            }
            extensions_.extGlActiveTexture(GL_TEXTURE0_ARB);
            break;
        }
    }
}

// Only stores the material. The next draw compares it with lastMaterial_ and sends the
// differences, so several calls in a row cost no GL calls.
void COpenGLDriver::setMaterial(const Material& material) { material_ = material; }

// ---- Textures ----

bool COpenGLDriver::isOwnTexture(IDriverTexture* texture) const {
    // Null counts as not owned, which is why callers that allow null test for it first. The cast
    // after the type check ensures that the static casts elsewhere to COpenGLTexture hold.
    return texture && texture->getDriverType() == VideoDriverType::OpenGL &&
           dynamic_cast<COpenGLTexture*>(texture) != nullptr;
}

bool COpenGLDriver::setActiveTexture(u32 unit, IDriverTexture* texture) {
    if (unit >= extensions_.textureUnits) return false;
    if (boundTextures_[unit] == texture) return true;
    extensions_.extGlActiveTexture(GL_TEXTURE0_ARB + unit);
    if (texture && !isOwnTexture(texture)) {
        glDisable(GL_TEXTURE_2D);
        texturingOn_[unit] = 0;
        boundTextures_[unit] = nullptr;
        getLogger()->writeText(kForeignTextureText, 3);
        return false;
    }
    boundTextures_[unit] = texture;
    const s8 on = texture ? 1 : 0;
    if (texturingOn_[unit] != on) {
        if (on)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        texturingOn_[unit] = on;
    }
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, static_cast<COpenGLTexture*>(texture)->getGLName());
        glBound_[unit] = static_cast<COpenGLTexture*>(texture);
    }
    return true;
}

void COpenGLDriver::disableTextures(u32 fromUnit) {
    // Units with nothing bound are skipped. Calling it with 1 keeps unit 0 for an image; calling
    // it with 0 prepares an untextured draw.
    for (u32 i = fromUnit; i < kMaxTextureUnits; ++i)
        if (boundTextures_[i]) setActiveTexture(i, nullptr);
}

IDriverTexture* COpenGLDriver::createDeviceTexture(Image* image) {
    if (!image) return nullptr;
    return new COpenGLTexture(image, this);
}

IDriverTexture* COpenGLDriver::createRenderTargetTexture(const Dimension2D& size,
                                                          ColorFormat format) {
    // Mipmaps are held off while the target is created, and the caller's setting is put back at
    // the single exit below, whether or not the creation worked.
    const bool mipMaps = getTextureFlag(kTextureMipMaps);
    setTextureFlag(kTextureMipMaps, false);
    IDriverTexture* result = nullptr;
    if (isFeatureAvailable(DriverFeature::FrameBufferObject)) {
        COpenGLFBOTexture* target = new COpenGLFBOTexture(size, static_cast<s32>(format), this);
        COpenGLFBODepthTexture* depth = new COpenGLFBODepthTexture(size, false, this);
        const bool attached = target->attachDepth(depth);
        // Gives up the creating reference; a depth buffer that was attached lives on with its
        // target. If attaching failed, the target is dropped as well and the method returns null.
        depth->drop();
        if (attached) {
            result = target;
        } else {
            target->drop();
        }
    } else {
        // Without frame buffer objects the picture is drawn in the window's own buffer, so the
        // target cannot be larger than the window. The requested format is not used on this path.
        Dimension2D limited{std::min(size.width, screenSize_.width),
                            std::min(size.height, screenSize_.height)};
        auto isPowerOfTwo = [](u32 v) { return v != 0 && (v & (v - 1)) == 0; };
        if (isPowerOfTwo(size.width) && isPowerOfTwo(size.height)) {
            // The largest power of two not above v. The bound at 1u << 31 stops the loop before p
            // * 2 wraps to 0. For 1024 x 1024 asked on an 800 x 600 window the limit is 800 x 600
            // and the result 512 x 512, while a request for 1000 x 700 stays at 800 x 600.
            auto floorPower = [](u32 v) {
                u32 p = 1;
                while (p * 2 <= v && p < (1u << 31)) p *= 2;
                return p;
            };
            limited = {floorPower(limited.width), floorPower(limited.height)};
        }
        result = createEmptyTexture(limited, ColorFormat::A8R8G8B8);
        if (auto* texture = dynamic_cast<COpenGLTexture*>(result)) texture->setRenderTarget(true);
    }
    setTextureFlag(kTextureMipMaps, mipMaps);
    return result;
}

// ---- Render targets and viewport ----

const Dimension2D& COpenGLDriver::getRenderTargetSize() const {
    return renderTarget_ ? renderTargetSize_ : screenSize_;
}

bool COpenGLDriver::setRenderTarget(IDriverTexture* texture, bool clearBackBuffer,
                                    bool clearZBuffer, color clearColor) {
    // Tested before anything is changed, so a refused texture leaves the current target in use.
    if (texture && !isOwnTexture(texture)) {
        getLogger()->writeText(kForeignTextureText, 3);
        return false;
    }
    // Unit 0 is emptied so that the coming target is not still bound there for sampling while it
    // is drawn to.
    setActiveTexture(0, nullptr);
    resetRenderStates_ = true;
    // An owed clear belongs to the target being left; the next one's depth
    // buffer holds what it holds.
    flushDepthClear();
    depthContents_ = DepthContents::Unknown;
    // The old target is finished before the new one is bound, and it is still referenced at this
    // point. Assigning renderTarget_ further down may release the last reference to it.
    if (renderTarget_) static_cast<COpenGLTexture*>(renderTarget_.get())->unbindRenderTarget();
    if (texture) {
        const Dimension2D& size = texture->getSize();
        glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
        // The shared handle keeps the texture alive while it is the target, even if the caller
        // lets go of it.
        renderTarget_ = RefHandle<IDriverTexture>::share(texture);
        static_cast<COpenGLTexture*>(texture)->bindRenderTarget();
        renderTargetSize_ = size;
        renderTargetKind_ = 1;
    } else {
        glViewport(0, 0, static_cast<GLsizei>(screenSize_.width),
                   static_cast<GLsizei>(screenSize_.height));
        renderTarget_ = nullptr;
        renderTargetSize_ = {0, 0};
        renderTargetKind_ = 0;
    }
    // The pixel projection follows the target's size.
    transformChanged_ = true;
    GLbitfield mask = 0;
    if (clearBackBuffer) {
        glClearColor(clearColor.getRed() / 255.0f, clearColor.getGreen() / 255.0f,
                     clearColor.getBlue() / 255.0f, clearColor.getAlpha() / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    // Comes after the switch, so the clear applies to the new target. Its depth counts as Unknown
    // until then, which keeps applyDepthStates from leaving out a test.
    if (clearZBuffer) requestDepthClear();
    return true;
}

bool COpenGLDriver::setRenderTarget(RenderTargetKind target, bool clearBackBuffer,
                                    bool clearZBuffer, color clearColor) {
    const s32 kind = static_cast<s32>(target);
    // A change of kind first goes back to the plain window through the other overload, which
    // unbinds a texture target and settles its owed clear. Its clear flags are false, since the
    // clearing asked for here belongs to the buffer chosen below.
    if (kind != renderTargetKind_) setRenderTarget(static_cast<IDriverTexture*>(nullptr), false, false, color(0u));
    if (kind == 1) {
        getLogger()->writeText(
            "Fatal Error: For render textures call setRenderTarget with the actual texture as "
            "first parameter.",
            3);
        return false;
    }
    // Kind 3 draws to the right eye and 4 to both, as GL_BACK and GL_FRONT cover left and right
    // together. From 5 on the auxiliary buffers follow: 6 means GL_AUX0 + 1 and needs at least two
    // of them.
    if (stereo_ && kind == 3) {
        glDrawBuffer(doubleBuffered_ ? GL_BACK_RIGHT : GL_FRONT_RIGHT);
    } else if (stereo_ && kind == 4) {
        glDrawBuffer(doubleBuffered_ ? GL_BACK : GL_FRONT);
    } else if (kind >= 5 && kind - 5 < extensions_.auxBuffers) {
        glDrawBuffer(static_cast<GLenum>(GL_AUX0 + (kind - 5)));
    } else {
        // The main buffer is also where an unavailable kind ends up. Such a call returns false
        // without clearing, with drawing directed at the main buffer.
        glDrawBuffer(doubleBuffered_ ? GL_BACK_LEFT : GL_FRONT_LEFT);
        if (kind != 0) return false;
    }
    if (kind != renderTargetKind_) {
        // Another buffer of the window: its depth is shared, but an owed
        // clear is settled before the switch all the same.
        flushDepthClear();
    }
    renderTargetKind_ = kind;
    GLbitfield mask = 0;
    if (clearBackBuffer) {
        glClearColor(clearColor.getRed() / 255.0f, clearColor.getGreen() / 255.0f,
                     clearColor.getBlue() / 255.0f, clearColor.getAlpha() / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    if (clearZBuffer) requestDepthClear();
    return true;
}

void COpenGLDriver::setViewport(const IntRect& area) {
    const Dimension2D& size = getRenderTargetSize();
    // The area is cut to the target, and the two last limits keep the corners in order when it
    // lies outside. On an 800 x 600 target (100, 50) to (900, 300) becomes (100, 50) to (800,
    // 300).
    IntRect r = area;
    r.x1 = std::min(r.x1, static_cast<s32>(size.width));
    r.y1 = std::min(r.y1, static_cast<s32>(size.height));
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.y0 = std::min(r.y0, r.y1);
    r.x0 = std::min(r.x0, r.x1);
    // OpenGL counts y from the bottom. With a height of 600 and y1 = 300 the lower edge is 600 -
    // 300 = 300. An empty area leaves the GL viewport as it was, though viewport_ still records
    // it.
    if (r.width() > 0 && r.height() > 0)
        glViewport(r.x0, static_cast<s32>(size.height) - r.y1, r.width(), r.height());
    viewport_ = r;
}

void COpenGLDriver::handleResize(const Dimension2D& size) {
    CNullDriver::handleResize(size);
    glViewport(0, 0, static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height));
    // The pixel projection is built from the size, so the next 2D draw has to load it anew.
    transformChanged_ = true;
}

void COpenGLDriver::clearZBuffer() { requestDepthClear(); }

void COpenGLDriver::setScissorRect(const IntRect& area) {
    scissorRect_ = area;
    // Measured from the bottom of what is drawn to: the window, or the
    // render target while one is set.
    const s32 height = static_cast<s32>(getRenderTargetSize().height);
    // An area from y = 100 to 200 in a height of 600 starts at 600 - 200 = 400 from the bottom.
    // The conversion uses the height at this moment, so the rectangle has to be given again after
    // the target changes. Negative sizes become 0, because glScissor rejects them.
    glScissor(area.x0, height - area.y1, std::max(0, area.width()), std::max(0, area.height()));
}

void COpenGLDriver::enableScissor(bool on) {
    // Only switches the test; the box is whatever setScissorRect last sent. requestDepthClear asks
    // OpenGL about the test itself, so it also sees clips the image draws switch on.
    scissorEnabled_ = on;
    if (on)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

Image* COpenGLDriver::takeScreenshot() {
    // Once presented, the frame is the copy kept at the swap.
    const bool fromCopy = framePresented_ && presentedFrame_ != 0 && !renderTarget_;
    Image* image = new Image(ResourceKey(), ColorFormat::R8G8B8, fromCopy ? presentedFrameSize_ : screenSize_);
    // An image without pixel memory is given back and the caller receives null, before anything is
    // read into it.
    if (!image->getData()) {
        image->drop();
        return nullptr;
    }
    if (fromCopy) {
        readPresentedFrame(image);
        flipImageRows(image);
        return image;
    }
    // The frame being drawn is in the back buffer until the swap; after it
    // the front buffer's contents are the system's to keep or not (and the
    // back buffer still holds it where the swap copies).
    GLint previousRead = GL_FRONT;
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    // While a texture is the target, the read buffer is left alone and the pixels come from what
    // is bound. Otherwise the buffer is chosen here and the previous choice restored at the end.
    if (!renderTarget_) glReadBuffer(doubleBuffered_ ? GL_BACK : GL_FRONT);
    const bool invert = extensions_.hasExtension(GLExt::MESA_pack_invert);
    // Where the extension exists OpenGL delivers the rows top first and the separate flip is
    // spared. The setting must be undone, because it would also turn over later reads such as
    // readPresentedFrame, whose caller flips the rows itself.
    if (invert) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(screenSize_.width),
                 static_cast<GLsizei>(screenSize_.height), GL_RGB, GL_UNSIGNED_BYTE,
                 image->getData());
    if (invert) {
        glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        flipImageRows(image);
    }
    if (!renderTarget_) glReadBuffer(static_cast<GLenum>(previousRead));
    return image;
}

// ---- Primitives ----

void COpenGLDriver::colourBufferFrom(const void* vertices, u32 vertexCount, VertexType type) {
    const u32 stride = getVertexSize(type);
    colourBuffer_.resize(static_cast<size_t>(vertexCount) * 4);
    // The colour follows the three position floats, so it starts at byte 12 in each vertex type
    // drawn here. The step to the next vertex is the full vertex size, while the output is packed
    // at four bytes a colour.
    const u8* p = static_cast<const u8*>(vertices) + 12;
    u8* out = colourBuffer_.data();
    for (u32 i = 0; i < vertexCount; ++i, p += stride, out += 4) {
        u32 argb;
        std::memcpy(&argb, p, 4);
        // Turns a packed ARGB value into the byte order red, green, blue, alpha that
        // glColorPointer reads: 0xFF336699 becomes 33, 66, 99, FF. Shifting makes this independent
        // of the machine's byte order.
        out[0] = static_cast<u8>(argb >> 16);
        out[1] = static_cast<u8>(argb >> 8);
        out[2] = static_cast<u8>(argb);
        out[3] = static_cast<u8>(argb >> 24);
    }
}

void COpenGLDriver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                   u32 primitiveCount, VertexType vertexType, IndexType indexType,
                                   PrimitiveType primitiveType) {
    if (!vertices || vertexCount == 0 || primitiveCount == 0) return;
    if (primitiveCount > getMaxPrimitiveCount()) {
        c8 text[128];
        std::snprintf(text, sizeof(text),
                      "Could not draw triangles, too many primitives(%u), maxium is %u.",
                      primitiveCount, getMaxPrimitiveCount());
        getLogger()->writeText(text, 3);
        return;
    }
    const u32 stride = getVertexSize(vertexType);
    // A vertex type without a known size cannot be stepped through, so nothing is drawn.
    if (stride == 0) return;
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType,
                                indexType, primitiveType);
    // Converted before the states are applied, as the check for single-coloured triangles reads
    // this buffer and glColorPointer is pointed at it below.
    colourBufferFrom(vertices, vertexCount, vertexType);

    if (renderMode_ == kMode2D)
        apply2DRenderStates();
    else if (renderMode_ == kMode3D)
        apply3DRenderStates();
    // The material states were applied without a draw in view. This second call carries out an
    // owed depth clear if the test needs it and notes that depth may be written.
    applyDepthStates(true);
    // Sprites mostly have one colour a quad: their colours need no
    // interpolating, which is a good part of a software rasterizer's work.
    setShadeModel(wantedSmooth_ &&
                  !(primitiveType == PrimitiveType::Triangles &&
                    trianglesHaveOneColourEach(indices, indexType, vertexCount, primitiveCount)));

    const bool points =
        primitiveType == PrimitiveType::Points || primitiveType == PrimitiveType::PointSprites;
    const u8* base = static_cast<const u8*>(vertices);
    const bool normals = vertexType == VertexType::Normal ||
                         vertexType == VertexType::NormalTwoTCoords ||
                         vertexType == VertexType::Tangents;
    const u8* second = nullptr;
    if (extensions_.multiTexture) {
        switch (vertexType) {
            case VertexType::Standard:
            case VertexType::Normal:
                // These types have one set of coordinates, so a second texture reuses those at
                // byte 16. Types with a set of their own have it at byte 24, or at 36 when a
                // normal lies in between.
                if (boundTextures_[1]) second = base + 16;
                break;
            case VertexType::TwoTCoords: second = base + 24; break;
            case VertexType::NormalTwoTCoords: second = base + 36; break;
            case VertexType::Tangents: break;
        }
    }
    const bool tangents = extensions_.multiTexture && vertexType == VertexType::Tangents;
    // Switches on exactly the arrays this vertex type fills. An array left enabled from an earlier
    // draw would make OpenGL read through a stale pointer.
    setClientArrays(static_cast<u8>(kColourArray | kVertexArray | (points ? 0 : kTexCoord0Array) |
                                    (normals ? kNormalArray : 0) | (second || tangents ? kTexCoord1Array : 0) |
                                    (tangents ? kTexCoord2Array : 0)));

    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colourBuffer_.data());
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base);
    if (!points) glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(stride), base + 16);
    if (normals) glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), base + 24);
    if (second) {
        // The pointer calls for texture coordinates act on the selected client unit. It goes back
        // to 0 afterwards, because the next draw sets its first coordinates without selecting a
        // unit.
        extensions_.extGlClientActiveTexture(GL_TEXTURE1_ARB);
        glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(stride), second);
        extensions_.extGlClientActiveTexture(GL_TEXTURE0_ARB);
    } else if (tangents) {
        extensions_.extGlClientActiveTexture(GL_TEXTURE1_ARB);
        // The tangent and the binormal travel as three-component texture coordinates in units 1
        // and 2. Each takes 12 bytes, so they sit at bytes 36 and 48.
        glTexCoordPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base + 36);
        extensions_.extGlClientActiveTexture(GL_TEXTURE2_ARB);
        glTexCoordPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base + 48);
        extensions_.extGlClientActiveTexture(GL_TEXTURE0_ARB);
    }

    const GLsizei count = static_cast<GLsizei>(getPrimitiveVertexCount(primitiveType, primitiveCount));
    if (points) {
        // std::clamp needs a lower bound that is not above the upper one, which the inner max
        // guarantees even if the reported range is reversed or empty. With a range of 1 to 64 a
        // thickness of 100 is drawn as 64.
        const f32 size = std::clamp(material_.thickness, extensions_.aliasedPointSizeRange[0],
                                    std::max(extensions_.aliasedPointSizeRange[0],
                                             extensions_.aliasedPointSizeRange[1]));
        glPointSize(size);
        if (extensions_.pGlPointParameterfvARB && extensions_.pGlPointParameterfARB) {
            const GLfloat attenuation[3] = {1.0f, 1.0f, 0.0f};
            extensions_.pGlPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
            extensions_.pGlPointParameterfARB(GL_POINT_SIZE_MAX_ARB, size);
            extensions_.pGlPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 1.0f);
        }
        const bool sprites = primitiveType == PrimitiveType::PointSprites &&
                             extensions_.hasExtension(GLExt::ARB_point_sprite);
        if (sprites) {
            glEnable(GL_POINT_SPRITE_ARB);
            glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_TRUE);
        }
        // One vertex makes one point, so the count is limited to the vertices given. Indices are
        // not used for points.
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(std::min<u32>(primitiveCount, vertexCount)));
        if (sprites) {
            // Undone straight after the draw, as sprite state is not among the material states and
            // would otherwise affect later points.
            glTexEnvf(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, GL_FALSE);
            glDisable(GL_POINT_SPRITE_ARB);
        }
    } else if (indices) {
        glDrawElements(primitiveMode(primitiveType), count,
                       indexType == IndexType::Bits32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       indices);
    } else {
        glDrawArrays(primitiveMode(primitiveType), 0, count);
    }

}

void COpenGLDriver::setClientArrays(u8 wanted) {
    // The exclusive or leaves the bits that differ from the last draw. If colours, positions and
    // the first coordinates are on and normals are wanted in addition, only the normal array is
    // touched. Drawing many batches of one vertex type makes no calls here.
    const u8 changed = static_cast<u8>(clientArrays_ ^ wanted);
    if (!changed) return;
    auto set = [&](u8 bit, GLenum array) {
        if (!(changed & bit)) return;
        if (wanted & bit) {
            glEnableClientState(array);
        } else {
            glDisableClientState(array);
        }
    };
    set(kColourArray, GL_COLOR_ARRAY);
    set(kVertexArray, GL_VERTEX_ARRAY);
    set(kNormalArray, GL_NORMAL_ARRAY);
    set(kTexCoord0Array, GL_TEXTURE_COORD_ARRAY);
    if (extensions_.multiTexture && (changed & (kTexCoord1Array | kTexCoord2Array))) {
        // The same GL array name stands for a different array in each client unit, so the unit is
        // selected before each switch and set back to 0 at the end.
        extensions_.extGlClientActiveTexture(GL_TEXTURE1_ARB);
        set(kTexCoord1Array, GL_TEXTURE_COORD_ARRAY);
        extensions_.extGlClientActiveTexture(GL_TEXTURE2_ARB);
        set(kTexCoord2Array, GL_TEXTURE_COORD_ARRAY);
        extensions_.extGlClientActiveTexture(GL_TEXTURE0_ARB);
    }
    clientArrays_ = wanted;
}

// ---- Images, rectangles, lines, pixels ----

void COpenGLDriver::drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                              const IntRect* clip, color colour, bool useAlpha) {
    if (!texture || isInverted(source)) return;
    // The destination takes its size from the source, so this form draws without scaling.
    IntRect dest{pos.x, pos.y, pos.x + source.width(), pos.y + source.height()};
    IntRect src = source;
    if (clip) clipWithSource(dest, src, *clip);
    const Dimension2D& target = getRenderTargetSize();
    // Clipping is done on the numbers rather than with the scissor test, so a clip that
    // drawImageRun has set stays in force. The check that follows catches rectangles whose edges
    // have met or crossed.
    clipWithSource(dest, src, IntRect{0, 0, static_cast<s32>(target.width),
                                      static_cast<s32>(target.height)});
    if (dest.x1 <= dest.x0 || dest.y1 <= dest.y0) return;

    disableTextures(1);
    if (!setActiveTexture(0, texture)) return;
    // A texture already bound does not select its unit again.
    extensions_.extGlActiveTexture(GL_TEXTURE0_ARB);
    setRenderStates2DMode(colour.getAlpha() < 255, true, useAlpha);
    setColour(colour);

    // The original size is used because source rectangles are given in pixels of the image as it
    // was loaded. In an image 256 wide, x = 128 gives u = 0.5 whatever size the texture itself
    // has.
    const Dimension2D& size = texture->getOriginalSize();
    const f32 w = static_cast<f32>(size.width ? size.width : 1);
    const f32 h = static_cast<f32>(size.height ? size.height : 1);
    const f32 u0 = src.x0 / w, v0 = src.y0 / h, u1 = src.x1 / w, v1 = src.y1 / h;
    glBegin(GL_QUADS);
    glTexCoord2f(u0, v0);
    glVertex2f(static_cast<f32>(dest.x0), static_cast<f32>(dest.y0));
    glTexCoord2f(u1, v0);
    glVertex2f(static_cast<f32>(dest.x1), static_cast<f32>(dest.y0));
    glTexCoord2f(u1, v1);
    glVertex2f(static_cast<f32>(dest.x1), static_cast<f32>(dest.y1));
    glTexCoord2f(u0, v1);
    glVertex2f(static_cast<f32>(dest.x0), static_cast<f32>(dest.y1));
    glEnd();
}

void COpenGLDriver::drawImage(IDriverTexture* texture, const IntRect& destination,
                              const IntRect& source, const IntRect* clip, const color* colours,
                              bool useAlpha) {
    if (!texture) return;
    if (clip && isInverted(*clip)) return;
    const Dimension2D& size = texture->getOriginalSize();
    const f32 w = static_cast<f32>(size.width ? size.width : 1);
    const f32 h = static_cast<f32>(size.height ? size.height : 1);
    // The source is not tested for order here: one with x1 below x0 makes u0 larger than u1, and
    // the image is drawn mirrored.
    const f32 u0 = source.x0 / w, v0 = source.y0 / h, u1 = source.x1 / w, v1 = source.y1 / h;
    const color white(0xFFFFFFFFu);
    // White leaves the texture's colours as they are when multiplied. An array passed in must hold
    // four colours, in the order top left, bottom left, bottom right, top right.
    const color corners[4] = {colours ? colours[0] : white, colours ? colours[1] : white,
                              colours ? colours[2] : white, colours ? colours[3] : white};
    // One translucent corner is enough to need blending, as the alpha is interpolated across the
    // quad.
    const bool alpha = corners[0].getAlpha() < 255 || corners[1].getAlpha() < 255 ||
                       corners[2].getAlpha() < 255 || corners[3].getAlpha() < 255;

    disableTextures(1);
    if (!setActiveTexture(0, texture)) return;
    // A texture already bound does not select its unit again.
    extensions_.extGlActiveTexture(GL_TEXTURE0_ARB);
    setRenderStates2DMode(alpha, true, useAlpha);
    if (clip) {
        const s32 height = static_cast<s32>(getRenderTargetSize().height);
        glEnable(GL_SCISSOR_TEST);
        // This form may scale, so it clips with the scissor test and leaves the texture
        // coordinates alone. The lower edge is counted from the bottom, as in setScissorRect.
        glScissor(clip->x0, height - clip->y1, clip->width(), clip->height());
    }
    glBegin(GL_QUADS);
    setColour(corners[0]);
    glTexCoord2f(u0, v0);
    glVertex2f(static_cast<f32>(destination.x0), static_cast<f32>(destination.y0));
    // The quad is walked clockwise from the top left, while the colours are stored
    // counter-clockwise. Hence the order 0, 3, 2, 1.
    setColour(corners[3]);
    glTexCoord2f(u1, v0);
    glVertex2f(static_cast<f32>(destination.x1), static_cast<f32>(destination.y0));
    setColour(corners[2]);
    glTexCoord2f(u1, v1);
    glVertex2f(static_cast<f32>(destination.x1), static_cast<f32>(destination.y1));
    setColour(corners[1]);
    glTexCoord2f(u0, v1);
    glVertex2f(static_cast<f32>(destination.x0), static_cast<f32>(destination.y1));
    glEnd();
    if (clip) glDisable(GL_SCISSOR_TEST);
}

void COpenGLDriver::drawImageRun(IDriverTexture* texture, const IntPoint& pos,
                                 const array<IntRect>& sourceRects, const array<s32>& indices,
                                 const IntRect* clip, color colour, bool useAlpha) {
    if (!texture) return;
    if (clip && isInverted(*clip)) return;
    if (clip) {
        const s32 height = static_cast<s32>(getRenderTargetSize().height);
        // One scissor box serves the whole run, so the images are drawn without a clip of their
        // own. drawImage still cuts each one at the edges of the target.
        glEnable(GL_SCISSOR_TEST);
        glScissor(clip->x0, height - clip->y1, clip->width(), clip->height());
    }
    IntPoint at = pos;
    for (u32 i = 0; i < indices.size(); ++i) {
        const s32 index = indices[i];
        // An index naming no rectangle is skipped rather than read past.
        if (index < 0 || static_cast<u32>(index) >= sourceRects.size()) continue;
        const IntRect& source = sourceRects[static_cast<u32>(index)];
        // A rectangle with crossed corners ends the run, whereas an index out of range just leaves
        // out that one image and does not move the position.
        if (isInverted(source)) break;
        drawImage(texture, at, source, nullptr, colour, useAlpha);
        // Images are set side by side: from x = 100, widths of 8 and 10 put the second at 108 and
        // a third at 118.
        at.x += source.width();
    }
    if (clip) glDisable(GL_SCISSOR_TEST);
}

IntRect COpenGLDriver::clippedToTarget(const IntRect& area, const IntRect* clip) const {
    IntRect r = area;
    // The clip is optional, the target's bounds are not. An area outside either comes back empty,
    // which the rectangle draws test before touching any state.
    if (clip) r = intersect(r, *clip);
    const Dimension2D& size = getRenderTargetSize();
    return intersect(r, IntRect{0, 0, static_cast<s32>(size.width), static_cast<s32>(size.height)});
}

void COpenGLDriver::drawRectangle(color colour, const IntRect& area, const IntRect* clip) {
    const IntRect r = clippedToTarget(area, clip);
    if (r.isEmpty()) return;
    apply2DRenderStates();
    applyDepthStates(true);
    setShadeModel(wantedSmooth_);
    // Textures go off after the states, since applying a material may bind some. A rectangle drawn
    // with a texture still on would be tinted by it.
    disableTextures(0);
    setColour(colour);
    glRectf(static_cast<f32>(r.x0), static_cast<f32>(r.y0), static_cast<f32>(r.x1),
            static_cast<f32>(r.y1));
}

void COpenGLDriver::drawRectangle(const IntRect& area, color topLeft, color topRight,
                                  color bottomLeft, color bottomRight, const IntRect* clip) {
    const IntRect r = clippedToTarget(area, clip);
    if (r.isEmpty()) return;
    apply2DRenderStates();
    applyDepthStates(true);
    setShadeModel(wantedSmooth_);
    disableTextures(0);
    // The corners are given in order around the edge, bottom right before bottom left. The
    // parameters come in another order, and following it would make the quad cross itself.
    glBegin(GL_QUADS);
    setColour(topLeft);
    glVertex2f(static_cast<f32>(r.x0), static_cast<f32>(r.y0));
    setColour(topRight);
    glVertex2f(static_cast<f32>(r.x1), static_cast<f32>(r.y0));
    setColour(bottomRight);
    glVertex2f(static_cast<f32>(r.x1), static_cast<f32>(r.y1));
    setColour(bottomLeft);
    glVertex2f(static_cast<f32>(r.x0), static_cast<f32>(r.y1));
    glEnd();
}

void COpenGLDriver::drawLine(const vector2d& start, const vector2d& end, color colour) {
    // No clipping is done here; OpenGL cuts the line at the edge of the viewport. The line is
    // drawn in the pixel projection with the current material, so its blending and depth settings
    // apply.
    apply2DRenderStates();
    applyDepthStates(true);
    setShadeModel(wantedSmooth_);
    disableTextures(0);
    glBegin(GL_LINES);
    setColour(colour);
    glVertex2f(start.X, start.Y);
    glVertex2f(end.X, end.Y);
    glEnd();
}

void COpenGLDriver::drawPixel(u32 x, u32 y, color colour) {
    const Dimension2D& size = getRenderTargetSize();
    if (x > size.width || y > size.height) return;
    // A pixel is drawn as a GL point and not written to the buffer directly, so it obeys the same
    // material states and scissor box as the other 2D shapes.
    apply2DRenderStates();
    applyDepthStates(true);
    setShadeModel(wantedSmooth_);
    disableTextures(0);
    glBegin(GL_POINTS);
    setColour(colour);
    glVertex2i(static_cast<GLint>(x), static_cast<GLint>(y));
    glEnd();
}

// ---- Stencil shadows ----

void COpenGLDriver::drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) {
    // count is the number of vertices, three to a triangle: 12 draw four triangles. Without a
    // stencil buffer there is nothing to count in, and the call has no effect.
    if (!extensions_.stencilBuffer || !triangles || count <= 0) return;
    if (renderMode_ == kMode3D) {
        if (MaterialRenderer* current = getMaterialRenderer(material_.materialType))
            current->onUnsetMaterial();
        resetRenderStates_ = true;
    }
    // The volumes are tested against the depth the scene left.
    flushDepthClear();
    // The states below are set directly, past the recorded values in the driver. Popping them at
    // the end makes both agree again. flushDepthClear has to stay ahead of the push, because it
    // changes the recorded depth mask.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                 GL_STENCIL_BUFFER_BIT | GL_LIGHTING_BIT | GL_FOG_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // The volume itself must stay invisible: with colour and depth writes off it leaves its mark
    // in the stencil buffer alone.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 1.0f);
    // Client arrays are not covered by glPushAttrib, so they go through the recorded switch, which
    // lets the next draw turn its arrays back on.
    setClientArrays(kVertexArray);
    glVertexPointer(3, GL_FLOAT, sizeof(vector3d), triangles);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    // The two passes can take a count below zero for a moment. With wrapping, 0 - 1 gives 255 in
    // eight bits and a later + 1 returns to 0; the plain operations stop at 0 and at the maximum,
    // which loses such steps.
    const bool wrap = extensions_.hasExtension(GLExt::EXT_stencil_wrap);
    const GLenum increment = wrap ? GL_INCR_WRAP_EXT : GL_INCR;
    const GLenum decrement = wrap ? GL_DECR_WRAP_EXT : GL_DECR;
    glEnable(GL_CULL_FACE);
    // Counts volume faces hidden behind the scene: back faces add one, front faces take one away.
    // A surface inside the volume hides the back face only and ends at 1; one in front hides both
    // and ends at 0; one behind hides none. This also works with the camera inside the volume.
    if (depthFail) {
        glCullFace(GL_FRONT);
        glStencilOp(GL_KEEP, increment, GL_KEEP);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glCullFace(GL_BACK);
        glStencilOp(GL_KEEP, decrement, GL_KEEP);
        glDrawArrays(GL_TRIANGLES, 0, count);
    } else {
        // Counts the faces in front of the scene instead. A surface inside the volume lies behind
        // the front face alone and ends at 1, and one further back has both faces in front and
        // returns to 0.
        glCullFace(GL_BACK);
        glStencilOp(GL_KEEP, GL_KEEP, increment);
        glDrawArrays(GL_TRIANGLES, 0, count);
        glCullFace(GL_FRONT);
        glStencilOp(GL_KEEP, GL_KEEP, decrement);
        glDrawArrays(GL_TRIANGLES, 0, count);
    }
    glPopAttrib();
}

void COpenGLDriver::drawShadowOverlay(bool clearStencil, color topLeft, color topRight,
                                      color bottomLeft, color bottomRight) {
    if (!extensions_.stencilBuffer) return;
    // Done before the push: popping would otherwise switch texturing back on while boundTextures_
    // already said that nothing is bound.
    disableTextures(0);
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT |
                 GL_STENCIL_BUFFER_BIT | GL_LIGHTING_BIT | GL_FOG_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDepthMask(GL_FALSE);
    glShadeModel(GL_FLAT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_STENCIL_TEST);
    // Draws only where the volumes left a count other than 0, that is in shadow. The stencil
    // operations keep the values, so drawing the quad does not disturb the count.
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glMatrixMode(GL_MODELVIEW);
    // glPushAttrib does not save matrices, so the model-view matrix is kept on its own stack and
    // returned after the quad.
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    setColour(topLeft);
    glVertex3f(-1.1f, 1.1f, 0.9f);
    setColour(topRight);
    glVertex3f(1.1f, 1.1f, 0.9f);
    setColour(bottomRight);
    glVertex3f(1.1f, -1.1f, 0.9f);
    setColour(bottomLeft);
    glVertex3f(-1.1f, -1.1f, 0.9f);
    glEnd();
    // The clear has to follow the quad, which reads the stencil values. A caller that wants to add
    // further volumes to the same count passes false.
    if (clearStencil) glClear(GL_STENCIL_BUFFER_BIT);
    glPopMatrix();
    glPopAttrib();
}

// ---- Fog, lights, clip planes, ambient ----

void COpenGLDriver::setFog(color colour, bool linear, f32 start, f32 end, f32 density,
                           bool pixelFog, bool rangeFog) {
    // The base class takes the values first, as applyFog reads them from fog_. genericInit uses
    // the same path to send the initial settings.
    CNullDriver::setFog(colour, linear, start, end, density, pixelFog, rangeFog);
    applyFog();
}

void COpenGLDriver::applyFog() {
    // Linear fog uses start and end, exponential fog only the density. With start 50 and end 100,
    // a fragment at depth 75 keeps (100 - 75) / 50 = 0.5 of its own colour and takes the rest from
    // the fog.
    glFogi(GL_FOG_MODE, fog_.linear ? GL_LINEAR : GL_EXP);
    if (extensions_.hasExtension(GLExt::EXT_fog_coord))
        glFogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
    if (fog_.linear) {
        glFogf(GL_FOG_START, fog_.start);
        glFogf(GL_FOG_END, fog_.end);
    } else {
        glFogf(GL_FOG_DENSITY, fog_.density);
    }
    glHint(GL_FOG_HINT, fog_.pixelFog ? GL_NICEST : GL_FASTEST);
    const colorf c(fog_.colour);
    GLfloat data[4];
    colourToFloats(c, data);
    glFogfv(GL_FOG_COLOR, data);
}

void COpenGLDriver::assignHardwareLight(u32 index) {
    if (index >= lightRecords_.size()) return;
    LightRecord& record = lightRecords_[index];
    // OpenGL transforms a light's position and direction by the model-view matrix current at the
    // call, and a leftover object matrix would move the light. The stored world transform is
    // replaced as well, so the caller has to set its own again before drawing.
    setTransform(TransformState::World, identityMatrix());
    s32 free = -1;
    for (u32 l = 0; l < extensions_.maxLights; ++l) {
        // A GL light that is enabled counts as taken, so OpenGL's own state serves as the list of
        // free ones.
        if (!glIsEnabled(GL_LIGHT0 + l)) {
            free = static_cast<s32>(l);
            break;
        }
    }
    // With all lights in use the record keeps its negative hardwareLight and waits.
    // setLightEnabled hands it the next light that is freed.
    if (free < 0) return;
    record.hardwareLight = free;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(free);
    const DriverLight& d = record.light;
    GLfloat data[4];
    switch (d.type) {
        case LightType::Spot:
            data[0] = d.direction.X;
            data[1] = d.direction.Y;
            data[2] = d.direction.Z;
            data[3] = 0.0f;
            glLightfv(light, GL_SPOT_DIRECTION, data);
            data[0] = d.position.X;
            data[1] = d.position.Y;
            data[2] = d.position.Z;
            data[3] = 1.0f;
            glLightfv(light, GL_POSITION, data);
            glLightf(light, GL_SPOT_EXPONENT, d.falloff);
            glLightf(light, GL_SPOT_CUTOFF, d.outerCone);
            break;
        case LightType::Directional:
            // A position with a fourth component of 0 names the direction towards the light, the
            // reverse of the way it shines. A light shining down, (0, -1, 0), is given as (0, 1,
            // 0).
            data[0] = -d.direction.X;
            data[1] = -d.direction.Y;
            data[2] = -d.direction.Z;
            data[3] = 0.0f;
            glLightfv(light, GL_POSITION, data);
            glLightf(light, GL_SPOT_EXPONENT, 0.0f);
            // A cutoff of 180 degrees switches the cone off. It has to be set each time, because
            // this GL light may have served a spot light before.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            break;
        case LightType::Point:
        default:
            data[0] = d.position.X;
            data[1] = d.position.Y;
            data[2] = d.position.Z;
            data[3] = 1.0f;
            glLightfv(light, GL_POSITION, data);
            glLightf(light, GL_SPOT_EXPONENT, 0.0f);
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            break;
    }
    colourToFloats(d.diffuseColor, data);
    glLightfv(light, GL_DIFFUSE, data);
    colourToFloats(d.specularColor, data);
    glLightfv(light, GL_SPECULAR, data);
    colourToFloats(d.ambientColor, data);
    glLightfv(light, GL_AMBIENT, data);
    // The light is divided by X + Y * d + Z * d * d at distance d. With X = 0, Y = 0.01 and Z = 0,
    // an object 200 away receives 1 / 2 of it.
    glLightf(light, GL_CONSTANT_ATTENUATION, d.attenuation.X);
    glLightf(light, GL_LINEAR_ATTENUATION, d.attenuation.Y);
    glLightf(light, GL_QUADRATIC_ATTENUATION, d.attenuation.Z);
    // Enabled last, when all values are in place. This is also what marks the light as taken for
    // the next search.
    glEnable(light);
}

s32 COpenGLDriver::addLight(const DriverLight& light) {
    // The index from the base class is what callers later pass to setLightEnabled, which uses it
    // on lightRecords_. Both lists must therefore grow and be cleared together.
    const s32 index = CNullDriver::addLight(light);
    LightRecord record;
    record.light = light;
    lightRecords_.push_back(record);
    assignHardwareLight(lightRecords_.size() - 1);
    return index;
}

void COpenGLDriver::setLightEnabled(s32 index, bool on) {
    if (index < 0 || static_cast<u32>(index) >= lightRecords_.size()) return;
    LightRecord& record = lightRecords_[static_cast<u32>(index)];
    // Set before the search below, so a light that has just been switched off is not picked as the
    // one waiting and given its own place back.
    record.enabled = on;
    if (!on) {
        if (record.hardwareLight >= 0) {
            glDisable(GL_LIGHT0 + static_cast<GLenum>(record.hardwareLight));
            record.hardwareLight = -1;
            // The freed light goes to the first enabled light waiting for one.
            for (u32 i = 0; i < lightRecords_.size(); ++i) {
                if (lightRecords_[i].enabled && lightRecords_[i].hardwareLight < 0) {
                    assignHardwareLight(i);
                    break;
                }
            }
        }
    } else if (record.hardwareLight < 0) {
        assignHardwareLight(static_cast<u32>(index));
    }
}

void COpenGLDriver::clearLights() {
    // The GL lights are switched off while the records still say which ones were used. Afterwards
    // all of these count as free for assignHardwareLight.
    for (u32 i = 0; i < lightRecords_.size(); ++i)
        if (lightRecords_[i].hardwareLight >= 0)
            glDisable(GL_LIGHT0 + static_cast<GLenum>(lightRecords_[i].hardwareLight));
    lightRecords_.clear();
    CNullDriver::clearLights();
}

void COpenGLDriver::uploadClipPlane(u32 index) {
    const ClipPlane& p = clipPlanes_[index].plane;
    const GLdouble equation[4] = {p.a, p.b, p.c, p.d};
    glMatrixMode(GL_MODELVIEW);
    // The plane is converted by the matrix current right now, so the stored equation stays in the
    // caller's coordinates and can be sent again whenever setTransform changes the view or the
    // world.
    glClipPlane(GL_CLIP_PLANE0 + index, equation);
}

bool COpenGLDriver::setClipPlane(u32 index, const ClipPlane& plane, bool enable) {
    if (index >= clipPlanes_.size()) return false;
    clipPlanes_[index].plane = plane;
    // A plane that is stored but not enabled is not sent to OpenGL. Enabling it later uploads it
    // with the matrices of that moment.
    enableClipPlane(index, enable);
    return true;
}

void COpenGLDriver::enableClipPlane(u32 index, bool enable) {
    if (index >= clipPlanes_.size()) return;
    if (!enable) {
        glDisable(GL_CLIP_PLANE0 + index);
    } else {
        // Uploaded even if the plane is already enabled, because setClipPlane may just have given
        // it a new equation. The enable call itself is left out in that case.
        uploadClipPlane(index);
        if (!clipPlanes_[index].enabled) glEnable(GL_CLIP_PLANE0 + index);
    }
    clipPlanes_[index].enabled = enable;
}

void COpenGLDriver::setAmbientColor(const colorf& colour) {
    GLfloat data[4];
    colourToFloats(colour, data);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, data);
}

}  // namespace kyr
