// The OpenGL driver's set-up: pixel-format fallbacks, multisampling, the
// swap interval, failures, and what a missing version or extension changes
// (Mesa's overrides, in a child process each).
#include "opengl_fixture.h"

#include "engine/core/text_convert.h"
#include "engine/platform/last_error.h"
#include "tests/support/log_capture.h"

#include <GL/gl.h>

#include <cstdlib>

namespace kyr::test {
namespace {

using OpenGLSetupTest = OpenGLTest;

// The filter set below refuses every format, so creating the driver has to walk its whole list of
// fallbacks. The recorded requests are then compared with the expected list, order and repeats
// included.
TEST_F(OpenGLSetupTest, PixelFormatFallbacksInOrder) {
    struct Attempt {
        u8 stencil, depth;
        // Lets EXPECT_EQ compare two whole vectors of attempts, length as well as order.
        bool operator==(const Attempt&) const = default;
    };
    // Asking for stencil puts one extra attempt in front of the list used without it, and 32-bit
    // colour adds a last try with a 16-bit depth buffer. So 32 bits with stencil expects (1, 24),
    // (0, 24), (0, 24), (0, 16).
    struct Case {
        u32 bits;
        bool stencil;
        std::vector<Attempt> attempts;
    } cases[] = {
        {16, false, {{0, 24}, {0, 24}}},
        {32, false, {{0, 24}, {0, 24}, {0, 16}}},
        {32, true, {{1, 24}, {0, 24}, {0, 24}, {0, 16}}},
        {16, true, {{1, 24}, {0, 24}, {0, 24}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Googletest sets the fixture up once per test, not per row, so each row renews it by
        // hand. The calls still pair up: the framework's SetUp comes before the first TearDown,
        // and its TearDown follows the last SetUp.
        TearDown();
        SetUp();
        if (!makeWindowOnly(GLWindowOptions{{64, 48}, c.bits, c.stencil}))
            GTEST_SKIP() << "No display: display test skipped";
        platform::setPixelFormatFilter([](const PIXELFORMATDESCRIPTOR&) { return false; });
        LogCapture log;
        COpenGLDriver* driver = createOpenGLDriver(parameters(), nullptr);
        EXPECT_EQ(driver, nullptr);
        std::vector<Attempt> seen;
        for (const PIXELFORMATDESCRIPTOR& d : platform::getPixelFormatRequests()) {
            seen.push_back({d.cStencilBits, d.cDepthBits});
            EXPECT_EQ(d.cColorBits, c.bits);
            // PIXELFORMATDESCRIPTOR is 40 bytes long, and Windows expects its size in this field.
            EXPECT_EQ(d.nSize, 40);
            EXPECT_EQ(d.dwFlags, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER);
        }
        EXPECT_EQ(seen, c.attempts);
        // Comparing with c.stencil also checks that the warning is absent when no stencil was
        // asked for.
        EXPECT_EQ(log.contains("Cannot create a GL device with stencil buffer, disabling stencil shadows."),
                  c.stencil);
        EXPECT_TRUE(log.contains("Cannot create a GL device context: No suitable format."));
    }
}

// With stencil asked for, the first request is refused and the second, without stencil, is taken.
// The list must then end at two entries instead of running on to the 16-bit depth attempt.
TEST_F(OpenGLSetupTest, StopsAtTheFirstFormatTheSystemTakes) {
    if (!makeWindowOnly(GLWindowOptions{{64, 48}, 32, true})) GTEST_SKIP() << "No display: display test skipped";
    // Only formats without stencil are offered.
    platform::setPixelFormatFilter([](const PIXELFORMATDESCRIPTOR& d) { return d.cStencilBits == 0; });
    driver_ = createOpenGLDriver(parameters(), nullptr);
    if (!driver_) GTEST_SKIP() << "No OpenGL context: display test skipped";
    EXPECT_EQ(platform::getPixelFormatRequests().size(), 2u);
    // The window was made with a stencil buffer, so the context has one and
    // stencil shadows are on.
    GLint stencil = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    // The expected answer comes from the live context, not from the format request, so it holds
    // whatever number of stencil bits the window really got.
    EXPECT_EQ(driver_->isFeatureAvailable(DriverFeature::StencilBuffer), stencil > 0);
}

TEST_F(OpenGLSetupTest, AntiAliasQueriesFallToWhatTheSystemOffers) {
    if (!makeWindowOnly(GLWindowOptions{{64, 48}, 32, false, 16})) GTEST_SKIP() << "No display: display test skipped";
    // Must be set before the driver is created, because the sample requests are made during
    // creation.
    platform::setMaxSamples(4);
    LogCapture log;
    driver_ = createOpenGLDriver(parameters(), nullptr);
    if (!driver_) GTEST_SKIP() << "No OpenGL context: display test skipped";
    // The driver goes down one sample at a time and stops at the first count offered: 16, 15 and
    // so on to 4, which makes 13 requests.
    std::vector<s32> expected;
    for (s32 s = 16; s >= 4; --s) expected.push_back(s);
    EXPECT_EQ(platform::getSampleRequests(), expected);
    // The format asked for four; a window whose visual has fewer keeps what
    // it has, with a warning rather than a failure.
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    if (samples >= 4) {
        // The accepted request sets the upper limit, so a window with 8 samples still reports 4.
        EXPECT_EQ(driver_->getAntiAlias(), 4);
    } else {
        EXPECT_EQ(driver_->getAntiAlias(), samples);
        EXPECT_TRUE(log.contains("Antialiasing with 4 samples is not offered here"));
    }
}

TEST_F(OpenGLSetupTest, AntiAliasWithoutTheArbQueryTurnsOff) {
    if (!makeWindowOnly(GLWindowOptions{{64, 48}, 32, false, 0})) GTEST_SKIP() << "No display: display test skipped";
    // Raised only after the window exists: the window is made without multisampling, while the
    // parameters built next ask for 8 samples.
    options_.antiAlias = 8;
    platform::hideProcAddresses({"wglChoosePixelFormatARB"});
    driver_ = createOpenGLDriver(parameters(), nullptr);
    if (!driver_) GTEST_SKIP() << "No OpenGL context: display test skipped";
    // Sample counts are asked for through the hidden function, so without it no request is made
    // and the setting drops straight to 0.
    EXPECT_TRUE(platform::getSampleRequests().empty());
    EXPECT_EQ(driver_->getAntiAlias(), 0);
}

TEST_F(OpenGLSetupTest, RefusedSwapIntervalIsOnlyAWarning) {
    if (!makeWindowOnly(GLWindowOptions{{64, 48}, 32, false, 0, true})) GTEST_SKIP() << "No display: display test skipped";
    // The refusal has to be in place before creation, which is when the driver sets the interval
    // and logs the warning.
    platform::setSwapIntervalRefused(true);
    LogCapture log;
    driver_ = createOpenGLDriver(parameters(), nullptr);
    if (!driver_) GTEST_SKIP() << "No OpenGL context: display test skipped";
    EXPECT_TRUE(log.contains("WRN: The swap interval cannot be set here"));
}

TEST_F(OpenGLSetupTest, MissingDeviceContextOrWindowFails) {
    if (!makeWindowOnly()) GTEST_SKIP() << "No display: display test skipped";
    LogCapture log;
    // The failure is armed right before the call, and creation must return null and log an error.
    platform::failNextCall(platform::PlatformCall::GetDC, ERROR_INVALID_HANDLE);
    EXPECT_EQ(createOpenGLDriver(parameters(), nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERR: Cannot create a GL device context."));

    OpenGLDriverParameters noWindow = parameters();
    noWindow.window = kNoWindow;
    // Without this, the message of the first failure would satisfy the second check, whose text is
    // a part of it.
    log.clear();
    EXPECT_EQ(createOpenGLDriver(noWindow, nullptr), nullptr);
    EXPECT_TRUE(log.contains("Cannot create a GL device context"));
}

TEST_F(OpenGLSetupTest, MissingMultitextureEntryPointRunsOnOneUnit) {
    if (!makeWindowOnly()) GTEST_SKIP() << "No display: display test skipped";
    platform::hideProcAddresses({"glActiveTextureARB"});
    LogCapture log;
    driver_ = createOpenGLDriver(parameters(), nullptr);
    if (!driver_) GTEST_SKIP() << "No OpenGL context: display test skipped";
    EXPECT_TRUE(log.contains("Failed to load OpenGL's multitexture extension, proceeding without."));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::MultiTexture));
    EXPECT_EQ(driver_->extensions().textureUnits, 1);

    // "solid_2layer" then binds its first layer only.
    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{2, 2});
    // Two textures are made from one image so that their pointers differ and the checks below can
    // tell which layer was bound.
    RefHandle<IDriverTexture> a = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    RefHandle<IDriverTexture> b = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    RefHandle<ImageTexture> wa = wrap(a.get()), wb = wrap(b.get());
    Material m;
    m.materialType = 1;
    m.layers[0].texture = wa.get();
    m.layers[1].texture = wb.get();
    driver_->setMaterial(m);
    // The textures are looked at after the render states are applied, since setting the material
    // alone need not bind them.
    driver_->apply3DRenderStates();
    EXPECT_EQ(driver_->getBoundTexture(0), a.get());
    // Layer 1 does have a texture in the material, so a null here shows that the second unit was
    // left alone.
    EXPECT_EQ(driver_->getBoundTexture(1), nullptr);
}

// Mesa reads its overrides once per process, so each case runs in a child.
TEST_F(OpenGLSetupTest, VersionFromTheSystemText) {
    // The version is stored as major times 100 plus minor, so 2.1 becomes 201.
    struct Case {
        // A legal name: override is a keyword only in certain places of a class declaration.
        const char* override;
        u16 version;
        const char* line;
    } cases[] = {
        {"1.1", 101, "WRN: OpenGL driver version is not 1.2 or better."},
        {"2.1", 201, "INF: OpenGL driver version is 1.2 or better."},
    };
    if (!inGLChild()) {
        if (!displayAvailable()) GTEST_SKIP() << "No display: display test skipped";
        for (const Case& c : cases)
            EXPECT_EQ(runTestInChild("OpenGLSetupTest.VersionFromTheSystemText",
                                     {{"MESA_GL_VERSION_OVERRIDE", c.override}}),
                      0)
                << c.override;
        // The parent stops here, since its own process runs without the override. The child skips
        // this block and does the real checks.
        return;
    }
    const char* override = std::getenv("MESA_GL_VERSION_OVERRIDE");
    // Stops the test before the null pointer could reach the string comparison below.
    ASSERT_NE(override, nullptr);
    LogCapture log;
    KYR_START_GL();
    for (const Case& c : cases) {
        // Each child handles just the row whose text matches its environment.
        if (std::string(c.override) != override) continue;
        EXPECT_EQ(driver_->extensions().version, c.version);
        EXPECT_TRUE(log.hasLine(c.line));
        // Ten characters cover "OpenGL " (7) and a version such as "2.1" (3); whatever follows in
        // the name may vary.
        EXPECT_EQ(toUtf8(driver_->getName()).substr(0, 10), std::string("OpenGL ") + c.override);
    }
}

TEST_F(OpenGLSetupTest, MissingExtensionsTurnTheirFeaturesOff) {
    if (!inGLChild()) {
        if (!displayAvailable()) GTEST_SKIP() << "No display: display test skipped";
        // One child is enough, because all three extensions can be taken away together.
        EXPECT_EQ(runTestInChild("OpenGLSetupTest.MissingExtensionsTurnTheirFeaturesOff",
                                 {{"MESA_EXTENSION_OVERRIDE",
                                   "-GL_ARB_texture_non_power_of_two -GL_EXT_framebuffer_object "
                                   "-GL_EXT_texture_filter_anisotropic"}}),
                  0);
        return;
    }
    // The window size matters: without frame buffer objects it limits the render target made
    // below.
    KYR_START_GL(GLWindowOptions{{1024, 768}});
    const COpenGLExtensionHandler& ext = driver_->extensions();
    EXPECT_FALSE(ext.hasExtension(GLExt::ARB_texture_non_power_of_two));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::NonPowerOfTwoTextures));
    EXPECT_FALSE(driver_->isFeatureAvailable(DriverFeature::FrameBufferObject));
    EXPECT_EQ(ext.maxAnisotropy, 1);

    RefHandle<Image> image = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{300, 200});
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(image.get()));
    // Each side is rounded up to a power of two: 300 to 512 and 200 to 256.
    EXPECT_EQ(texture->getSize(), (Dimension2D{512, 256}));
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{2048, 2048}, ColorFormat::A8R8G8B8));
    ASSERT_TRUE(target);
    // The target is cut to the largest powers of two that fit the 1024 x 768 window, so the height
    // becomes 512.
    EXPECT_EQ(target->getSize(), (Dimension2D{1024, 512}));
    EXPECT_FALSE(static_cast<COpenGLTexture*>(target.get())->isFrameBufferObject());

    // Drawing into a target of this kind copies the frame buffer into it.
    ASSERT_TRUE(driver_->setRenderTarget(target.get(), true, true, color(0xFF0000FFu)));
    // Going back to the window is what triggers the copy, so this must come before the lock that
    // reads the pixels.
    ASSERT_TRUE(driver_->setRenderTarget(static_cast<IDriverTexture*>(nullptr), false, false, color(0u)));
    const u8* data = static_cast<const u8*>(target->lock(true));
    ASSERT_NE(data, nullptr);
    // Alpha is forced to opaque on the read value, so only the colour channels are compared.
    EXPECT_EQ(pixel::load32(data) | 0xFF000000u, 0xFF0000FFu);
    target->unlock();
}

}  // namespace
}  // namespace kyr::test
