// The OpenGL driver's material renderers, shader materials, lights, fog,
// clip planes and stencil shadows, seen through the device state they leave
// and the pixels they draw.
#include "opengl_fixture.h"

#include "engine/video/quad_batch.h"
#include "tests/support/log_capture.h"

#include <GL/gl.h>

#include <functional>

namespace kyr::test {
namespace {

using OpenGLMaterialTest = OpenGLTest;

GLint integerState(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

f32 floatState(GLenum name) {
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

TEST_F(OpenGLMaterialTest, AlphaChannelTestFollowsTheTypeParameter) {
    KYR_START_GL();
    struct Case {
        f32 typeParam, reference;
    } cases[] = {{0.0f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.75f}};
    Material m;
    m.materialType = 13;
    m.lighting = false;
    for (const Case& c : cases) {
        // Only the parameter changes between the cases.
        m.typeParam = c.typeParam;
        driver_->setMaterial(m);
        driver_->apply3DRenderStates();
        EXPECT_FLOAT_EQ(floatState(GL_ALPHA_TEST_REF), c.reference);
        EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    // Another type undoes the alpha test.
    m.materialType = 0;
    driver_->setMaterial(m);
    driver_->apply3DRenderStates();
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(OpenGLMaterialTest, SpriteBlendFollowsAdditiveBetweenQuadsOfOneType) {
    KYR_START_GL();
    struct Case {
        s32 type;
        bool additive;
        GLint destination;
        GLint rgbCombine;
    } cases[] = {
        {24, false, GL_ONE_MINUS_SRC_ALPHA, GL_MODULATE},
        {24, true, GL_ONE, GL_MODULATE},
        {24, false, GL_ONE_MINUS_SRC_ALPHA, GL_MODULATE},
        {25, false, GL_ONE_MINUS_SRC_ALPHA, GL_ADD},
        {25, true, GL_ONE, GL_ADD},
    };
    for (const Case& c : cases) {
        Material m;
        m.materialType = c.type;
        m.lighting = false;
        m.additiveBlend = c.additive;
        driver_->setMaterial(m);
        driver_->apply2DRenderStates();
        EXPECT_EQ(integerState(GL_BLEND_SRC), GL_SRC_ALPHA);
        EXPECT_EQ(integerState(GL_BLEND_DST), c.destination);
        GLint combine = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, &combine);
        EXPECT_EQ(combine, c.rgbCombine);
        EXPECT_EQ(integerState(GL_DEPTH_WRITEMASK), GL_FALSE);
    }
}

TEST_F(OpenGLMaterialTest, OneTextureBlendUnpacksItsParameter) {
    KYR_START_GL();
    struct Case {
        u32 source, destination, scale;
        GLint glSource, glDestination;
        GLint alphaCombine;
    } cases[] = {
        {6, 7, 1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_REPLACE},
        {1, 1, 2, GL_ONE, GL_ONE, GL_MODULATE},
        {2, 0, 4, GL_DST_COLOR, GL_ZERO, GL_MODULATE},
        {99, 10, 1, GL_ZERO, GL_SRC_ALPHA_SATURATE, GL_REPLACE},
    };
    for (const Case& c : cases) {
        Material m;
        m.materialType = 23;
        m.lighting = false;
        m.typeParam = static_cast<f32>((c.scale << 16) | (c.source << 8) | c.destination);
        driver_->setMaterial(m);
        driver_->apply2DRenderStates();
        EXPECT_EQ(integerState(GL_BLEND_SRC), c.glSource);
        EXPECT_EQ(integerState(GL_BLEND_DST), c.glDestination);
        GLfloat scale = 0;
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &scale);
        EXPECT_FLOAT_EQ(scale, static_cast<f32>(c.scale));
        // Alpha factors take the alpha from the texture alone; the others
        // leave the alpha combiner as it was.
        if (c.alphaCombine == GL_REPLACE) {
            GLint alpha = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, &alpha);
            EXPECT_EQ(alpha, GL_REPLACE);
        }
        // The next quad resets what this one set.
        Material plain;
        plain.lighting = false;
        driver_->setMaterial(plain);
        driver_->apply2DRenderStates();
    }
}

TEST_F(OpenGLMaterialTest, SphereMapTwiceLeavesTheTextureTransform) {
    KYR_START_GL();
    matrix4 transform;
    transform.M[5] = 2.0f;
    transform.M[9] = 0.5f;
    driver_->setTransform(TransformState::Texture0, transform);
    Material m;
    m.materialType = 10;
    m.lighting = false;
    driver_->setMaterial(m);
    driver_->apply3DRenderStates();
    EXPECT_FLOAT_EQ(driver_->getTransform(TransformState::Texture0).M[5], -2.0f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    m.shininess = 1.0f;  // a change that re-applies the same type
    driver_->setMaterial(m);
    driver_->apply3DRenderStates();
    EXPECT_EQ(driver_->getTransform(TransformState::Texture0), transform);
    m.materialType = 0;
    driver_->setMaterial(m);
    driver_->apply3DRenderStates();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

TEST_F(OpenGLMaterialTest, RenderTargetTexturesAreFlippedByTheTextureMatrix) {
    KYR_START_GL();
    RefHandle<IDriverTexture> target = RefHandle<IDriverTexture>::adopt(
        driver_->createRenderTargetTexture(Dimension2D{16, 16}, ColorFormat::A8R8G8B8));
    ASSERT_TRUE(target);
    ASSERT_TRUE(driver_->setActiveTexture(0, target.get()));
    driver_->setTransform(TransformState::Texture0, identityMatrix());
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[5], -1.0f);
    EXPECT_FLOAT_EQ(m[13], 1.0f);
    driver_->disableTextures(0);
    driver_->setTransform(TransformState::Texture0, identityMatrix());
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[5], 1.0f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
}

// Sets a colour constant for the shader renderers.
class ColourConstants : public ShaderConstantCallback {
public:
    explicit ColourConstants(bool highLevel) : highLevel_(highLevel) {}
    void onSetMaterial(const Material&) override { ++materialsSet; }
    void onSetConstants(RendererServices* services, s32 userValue) override {
        lastUserValue = userValue;
        const f32 colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        if (highLevel_)
            found = services->setPixelShaderConstant("colour", colour, 4);
        else
            services->setPixelShaderConstant(colour, 0, 1);
    }
    int materialsSet = 0;
    s32 lastUserValue = 0;
    bool found = false;

private:
    bool highLevel_;
};

void drawFullQuad(IGraphicsDriver* driver, s32 type) {
    Material m;
    m.materialType = type;
    m.lighting = false;
    QuadBatch* batch = driver->getQuadBatch();
    batch->begin();
    const vector2d corners[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
    const vector2d tcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    batch->addQuad(&m, corners, tcoords, 0.0f, color(0xFFFF0000u));
    batch->end();
}

// An untextured quad of the given material type over [x0, x1) of the window
// at the given depth (greater is farther in the 2D projection).
void drawDepthQuad(IGraphicsDriver* driver, s32 type, f32 depth, u32 colour, f32 x0, f32 x1) {
    Material m;
    m.materialType = type;
    m.lighting = false;
    QuadBatch* batch = driver->getQuadBatch();
    batch->begin();
    const vector2d corners[4] = {{x0, 0}, {x1, 0}, {x1, 48}, {x0, 48}};
    const vector2d tcoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    batch->addQuad(&m, corners, tcoords, depth, color(colour));
    batch->end();
}

// 2D drawing does no depth work that cannot decide a pixel: sprites (depth
// writes held off, a less-or-equal test) run without the depth test while
// the depth buffer holds only its clear value, and the clear a frame asks
// for is done only once something tests depth. Where depth was written the
// test is back on, and what the pixels show is what full depth work gives.
TEST_F(OpenGLMaterialTest, DepthIsTestedAndClearedOnlyWhereItDecidesSomething) {
    KYR_START_GL();
    const u32 red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    driver_->beginScene(true, true, color(0xFF000000u));
    drawDepthQuad(driver_, 24, 0.0f, green, 0, 64);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integerState(GL_DEPTH_WRITEMASK), GL_FALSE);

    // A solid material writes depth, although the sprite before it left
    // depth writes off.
    drawDepthQuad(driver_, 0, 100.0f, red, 0, 32);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integerState(GL_DEPTH_WRITEMASK), GL_TRUE);
    // Now depth decides: a farther sprite stays behind the red half.
    drawDepthQuad(driver_, 24, 200.0f, blue, 0, 64);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integerState(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(pixelAt(10, 20), red);
    EXPECT_EQ(pixelAt(50, 20), blue);
    driver_->endScene();

    // The next frame's clear is owed through the sprites and done before the
    // solid quad: last frame's depth no longer hides anything, also where a
    // scissor box set since would have narrowed the clear.
    for (bool scissor : {false, true}) {
        SCOPED_TRACE(scissor);
        driver_->beginScene(true, true, color(0xFF000000u));
        drawDepthQuad(driver_, 24, 0.0f, green, 0, 64);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        if (scissor) {
            driver_->setScissorRect(IntRect{0, 0, 8, 8});
            driver_->enableScissor(true);
        }
        drawDepthQuad(driver_, 0, 100.0f, red, 0, 64);
        driver_->enableScissor(false);
        drawDepthQuad(driver_, 0, 200.0f, blue, 16, 64);
        EXPECT_EQ(pixelAt(4, 4), red);
        EXPECT_EQ(pixelAt(10, 20), scissor ? green : red);
        EXPECT_EQ(pixelAt(50, 20), scissor ? blue : red);
        driver_->endScene();
        // Leave depth written for the next round.
        driver_->beginScene(true, true, color(0xFF000000u));
        drawDepthQuad(driver_, 0, 100.0f, red, 0, 64);
        driver_->endScene();
    }

    // A clear asked for with the scissor test on clears only the box, at
    // once: the rest keeps its depth and the test stays on there.
    driver_->setScissorRect(IntRect{0, 0, 32, 48});
    driver_->enableScissor(true);
    driver_->clearZBuffer();
    driver_->enableScissor(false);
    driver_->beginScene(true, false, color(0xFF000000u));
    drawDepthQuad(driver_, 24, 200.0f, blue, 0, 64);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(pixelAt(10, 20), blue);
    EXPECT_EQ(pixelAt(50, 20), 0xFF000000u);
}

// Triangles of one colour each are drawn with flat shading, which gives
// the pixels smooth shading gives; colours that differ across a triangle
// are still interpolated, by the batch and by the shapes drawn after it.
TEST_F(OpenGLMaterialTest, OneColourTrianglesSkipColourInterpolation) {
    KYR_START_GL();
    driver_->beginScene(true, true, color(0xFF000000u));
    drawDepthQuad(driver_, 24, 0.0f, 0xFF00FF00u, 0, 64);
    EXPECT_EQ(integerState(GL_SHADE_MODEL), GL_FLAT);
    EXPECT_EQ(pixelAt(32, 24), 0xFF00FF00u);

    // A quad whose left corners are black and right corners white.
    Material m;
    m.materialType = 24;
    m.lighting = false;
    QuadRecord quad;
    quad.material = &m;
    const vector2d corners[4] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
    for (u32 c = 0; c < 4; ++c) {
        quad.vertices[c].pos = vector3d(corners[c].X, corners[c].Y, 0.0f);
        quad.vertices[c].colour = color(c == 1 || c == 2 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    QuadBatch* batch = driver_->getQuadBatch();
    batch->begin();
    batch->addQuad(quad);
    batch->end();
    EXPECT_EQ(integerState(GL_SHADE_MODEL), GL_SMOOTH);
    const u32 middle = pixelAt(32, 24) & 0xFFu;
    EXPECT_GT(middle, 0x60u);
    EXPECT_LT(middle, 0xA0u);

    // One colour again, then a rectangle of four corner colours.
    drawDepthQuad(driver_, 24, 0.0f, 0xFF00FF00u, 0, 64);
    EXPECT_EQ(integerState(GL_SHADE_MODEL), GL_FLAT);
    // Top left and bottom left black, top right and bottom right white.
    driver_->drawRectangle(IntRect{0, 0, 64, 48}, color(0xFF000000u), color(0xFFFFFFFFu), color(0xFF000000u),
                           color(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(integerState(GL_SHADE_MODEL), GL_SMOOTH);
    const u32 blue = pixelAt(32, 24) & 0xFFu;
    EXPECT_GT(blue, 0x40u);
    EXPECT_LT(blue, 0xC0u);
}

TEST_F(OpenGLMaterialTest, ShaderMaterialsRegisterAtTheEndAndDraw) {
    KYR_START_GL();
    struct Case {
        bool highLevel;
        const c8* vertex;
        const c8* pixel;
    } cases[] = {
        {true, "void main() { gl_Position = ftransform(); }",
         "uniform vec4 colour; void main() { gl_FragColor = colour; }"},
        {false, nullptr, "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highLevel);
        RefHandle<ColourConstants> constants = makeRef<ColourConstants>(c.highLevel);
        const u32 before = driver_->getMaterialRendererCount();
        const s32 type = c.highLevel
                             ? driver_->addHighLevelShaderMaterial(c.vertex, "main", 0, c.pixel, "main", 0,
                                                                   constants.get(), 0, 7)
                             : driver_->addShaderMaterial(c.vertex, c.pixel, constants.get(), 0, 7);
        EXPECT_EQ(type, static_cast<s32>(before));
        EXPECT_EQ(driver_->getMaterialRendererCount(), before + 1);
        ASSERT_NE(driver_->getMaterialRenderer(type), nullptr);

        driver_->beginScene(true, true, color(0xFF000000u));
        drawFullQuad(driver_, type);
        EXPECT_EQ(pixelAt(10, 10), 0xFF00FF00u);
        EXPECT_EQ(constants->lastUserValue, 7);
        EXPECT_GE(constants->materialsSet, 1);
        if (c.highLevel) {
            EXPECT_TRUE(constants->found);
        }
        // Back to a fixed-function material: the program is off again.
        drawFullQuad(driver_, 24);
        EXPECT_EQ(pixelAt(10, 10), 0xFFFF0000u);
    }
}

TEST_F(OpenGLMaterialTest, ShadersThatDoNotBuildAreNotRegistered) {
    KYR_START_GL();
    struct Case {
        bool highLevel;
        const c8* vertex;
        const c8* pixel;
        const c8* line;
    } cases[] = {
        {true, "void main() { this is not glsl }", nullptr, "GLSL shader failed to compile"},
        {true, nullptr, "void notMain() { gl_FragColor = vec4(1.0); }", "GLSL shader program failed to link"},
        {false, "!!ARBvp1.0\nNOT AN INSTRUCTION;\nEND\n", nullptr, "Vertex shader compilation failed at position"},
        {false, nullptr, "!!ARBfp1.0\nMOV result.color, nothing;\nEND\n", "Pixel shader compilation failed at position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        const u32 before = driver_->getMaterialRendererCount();
        const s32 type = c.highLevel
                             ? driver_->addHighLevelShaderMaterial(c.vertex, "main", 0, c.pixel, "main", 0,
                                                                   nullptr, 0, 0)
                             : driver_->addShaderMaterial(c.vertex, c.pixel, nullptr, 0, 0);
        EXPECT_EQ(type, -1);
        EXPECT_EQ(driver_->getMaterialRendererCount(), before);
        EXPECT_TRUE(log.contains(c.line));
    }
    LogCapture log;
    const f32 value[4] = {};
    EXPECT_FALSE(driver_->setPixelShaderConstant("colour", value, 4));
    EXPECT_TRUE(log.contains("Please call services->setPixelShaderConstant()"));
}

TEST_F(OpenGLMaterialTest, LightsTakeAndGiveBackHardwareLights) {
    KYR_START_GL();
    DriverLight spot;
    spot.type = LightType::Spot;
    spot.outerCone = 30.0f;
    spot.falloff = 2.0f;
    DriverLight point;
    EXPECT_EQ(driver_->addLight(spot), 0);
    EXPECT_EQ(driver_->addLight(point), 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    GLfloat cutoff = 0;
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 30.0f);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_FLOAT_EQ(cutoff, 180.0f);
    driver_->setLightEnabled(0, false);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    driver_->setLightEnabled(0, true);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(driver_->getMaxLightCount(), static_cast<u32>(integerState(GL_MAX_LIGHTS)));
    driver_->clearLights();
    EXPECT_EQ(driver_->getLightCount(), 0u);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(OpenGLMaterialTest, FogAndClipPlanesReachTheDevice) {
    KYR_START_GL();
    driver_->setFog(color(0xFF00FF00u), true, 5.0f, 50.0f, 0.1f, true, false);
    EXPECT_EQ(integerState(GL_FOG_MODE), GL_LINEAR);
    EXPECT_FLOAT_EQ(floatState(GL_FOG_START), 5.0f);
    EXPECT_FLOAT_EQ(floatState(GL_FOG_END), 50.0f);
    EXPECT_EQ(integerState(GL_FOG_HINT), GL_NICEST);
    driver_->setFog(color(0xFF00FF00u), false, 5.0f, 50.0f, 0.25f, false, false);
    EXPECT_EQ(integerState(GL_FOG_MODE), GL_EXP);
    EXPECT_FLOAT_EQ(floatState(GL_FOG_DENSITY), 0.25f);

    const u32 planes = static_cast<u32>(integerState(GL_MAX_CLIP_PLANES));
    EXPECT_FALSE(driver_->setClipPlane(planes, ClipPlane{1, 0, 0, 0}, true));
    EXPECT_TRUE(driver_->setClipPlane(0, ClipPlane{1, 2, 3, 4}, true));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    GLdouble equation[4] = {};
    glGetClipPlane(GL_CLIP_PLANE0, equation);
    EXPECT_DOUBLE_EQ(equation[2], 3.0);
    driver_->enableClipPlane(0, false);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(OpenGLMaterialTest, StencilShadowDarkensWhatTheVolumeCovers) {
    KYR_START_GL(GLWindowOptions{{64, 48}, 32, true});
    if (!driver_->isFeatureAvailable(DriverFeature::StencilBuffer))
        GTEST_SKIP() << "No stencil buffer in this window's format: display test skipped";
    driver_->beginScene(true, true, color(0xFFFFFFFFu));
    glClear(GL_STENCIL_BUFFER_BIT);
    // One face towards the viewer over the left part of the screen.
    const vector3d volume[3] = {{-1.0f, -1.0f, 0.5f}, {-1.0f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}};
    driver_->drawShadowVolume(volume, 3, false);
    const color shade(0xFF000000u);
    driver_->drawShadowOverlay(true, shade, shade, shade, shade);
    EXPECT_EQ(pixelAt(2, 2), 0xFF000000u);
    EXPECT_EQ(pixelAt(60, 40), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kyr::test
