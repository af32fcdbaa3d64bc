// A window with an OpenGL driver on it for the display tests, pixel reads
// of what was drawn, and a way to run one test again in a child process
// with other environment settings (Mesa reads its overrides once per
// process).
#pragma once

#include "engine/platform/test_control.h"
#include "engine/platform/wgl.h"
#include "engine/platform/window_system.h"
#include "engine/scene/image_texture.h"
#include "engine/video/image/image.h"
#include "engine/video/opengl/opengl_driver.h"
#include "engine/video/opengl/opengl_texture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kyr::test {

struct GLWindowOptions {
    Dimension2D size{64, 48};
    u32 bits = 32;
    bool stencil = false;
    u8 antiAlias = 0;
    bool vsync = false;
    // Samples the window's visual is made with.
    s32 windowSamples = 0;
};

// True when a display (X server or the offscreen video driver) is there.
inline bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && std::strcmp(driver, "offscreen") == 0) return true;
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

inline constexpr const c8* kTestWindowClass = "KyrOpenGLTestWindow";

// Makes the window; kNoWindow when there is no display.
inline WindowHandle makeGLWindow(const GLWindowOptions& options) {
    if (!displayAvailable()) return kNoWindow;
    platform::setHeadlessWindows(false);
    PIXELFORMATDESCRIPTOR pfd;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.cColorBits = static_cast<u8>(options.bits);
    pfd.cDepthBits = 24;
    pfd.cStencilBits = options.stencil ? 8 : 0;
    if (!platform::prepareWindowPixelFormat(pfd, options.windowSamples)) return kNoWindow;
    WNDCLASSA wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kTestWindowClass;
    (void)RegisterClassA(&wc);
    RECT r{0, 0, static_cast<s32>(options.size.width), static_cast<s32>(options.size.height)};
    const u32 style = WS_POPUP | WS_VISIBLE;
    AdjustWindowRect(&r, style, false);
    return CreateWindowExA(0, kTestWindowClass, "kyr gl test", style, 0, 0, r.right - r.left,
                           r.bottom - r.top, kNoWindow, 0, 0, nullptr);
}

class OpenGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the window and the driver; false (the test then skips) when no
    // display or no OpenGL context is there.
    bool start(const GLWindowOptions& options = {});
    // The window and parameters without the driver, for set-up tests.
    bool makeWindowOnly(const GLWindowOptions& options = {});
    [[nodiscard]] OpenGLDriverParameters parameters() const;

    // The colour of a pixel of the frame being drawn (0xAARRGGBB, alpha
    // 255), from the top left.
    [[nodiscard]] u32 pixelAt(s32 x, s32 y);
    [[nodiscard]] RefHandle<Image> screenshot();

    // A texture of the driver over an image, wrapped as the materials
    // hold it.
    [[nodiscard]] RefHandle<ImageTexture> wrap(IDriverTexture* texture);

    WindowHandle window_ = kNoWindow;
    GLWindowOptions options_;
    COpenGLDriver* driver_ = nullptr;
};

// Runs the named test of this program in a child with the extra
// environment and KYR_GL_CHILD=1; the child's exit code (0 passes).
inline int runTestInChild(const std::string& testName,
                          const std::vector<std::pair<std::string, std::string>>& env) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        setenv("KYR_GL_CHILD", "1", 1);
        const std::string filter = "--gtest_filter=" + testName;
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// True inside such a child.
inline bool inGLChild() {
    const char* value = std::getenv("KYR_GL_CHILD");
    return value && std::strcmp(value, "1") == 0;
}

inline void OpenGLTest::SetUp() { platform::resetWglControl(); }

inline void OpenGLTest::TearDown() {
    if (driver_) driver_->drop();
    driver_ = nullptr;
    if (window_ != kNoWindow) DestroyWindow(window_);
    window_ = kNoWindow;
    platform::resetWglControl();
}

inline bool OpenGLTest::makeWindowOnly(const GLWindowOptions& options) {
    options_ = options;
    window_ = makeGLWindow(options);
    return window_ != kNoWindow;
}

inline OpenGLDriverParameters OpenGLTest::parameters() const {
    OpenGLDriverParameters p;
    p.screenSize = options_.size;
    p.bits = options_.bits;
    p.stencilBuffer = options_.stencil;
    p.antiAlias = options_.antiAlias;
    p.vsync = options_.vsync;
    p.window = window_;
    return p;
}

inline bool OpenGLTest::start(const GLWindowOptions& options) {
    if (!makeWindowOnly(options)) return false;
    driver_ = createOpenGLDriver(parameters(), nullptr);
    return driver_ != nullptr;
}

inline RefHandle<Image> OpenGLTest::screenshot() {
    return RefHandle<Image>::adopt(driver_->takeScreenshot());
}

inline u32 OpenGLTest::pixelAt(s32 x, s32 y) {
    RefHandle<Image> shot = screenshot();
    if (!shot) return 0;
    return shot->getPixel(static_cast<u32>(x), static_cast<u32>(y)).value;
}

inline RefHandle<ImageTexture> OpenGLTest::wrap(IDriverTexture* texture) {
    return makeRef<ImageTexture>(ResourceKey(), stringw("test"), texture);
}

}  // namespace kyr::test

// Skips unless there is a display and a context.
#define KYR_START_GL(...)                                                         \
    do {                                                                          \
        if (!start(__VA_ARGS__))                                                  \
            GTEST_SKIP() << "No display or no OpenGL context: display test skipped"; \
    } while (0)
