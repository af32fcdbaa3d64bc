// A small sprite scene drawn through the quad batch and the OpenGL driver,
// compared with the picture kept beside this test; the same scene through
// the recording driver must ask for the same draws.
#include "opengl_fixture.h"

#include "engine/video/quad_batch.h"
#include "tests/support/kept_pictures.h"
#include "tests/support/recording_driver.h"

namespace kyr::test {
namespace {

constexpr Dimension2D kSceneSize{96, 64};

// Two 16 x 16 sprites side by side: a disc fading out towards its rim, and
// an opaque four-square check.
RefHandle<Image> makeAtlas() {
    RefHandle<Image> atlas = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{32, 16});
    for (u32 y = 0; y < 16; ++y) {
        for (u32 x = 0; x < 16; ++x) {
            const s32 dx = static_cast<s32>(x) * 2 - 15, dy = static_cast<s32>(y) * 2 - 15;
            const s32 d2 = dx * dx + dy * dy;
            const u32 alpha = d2 >= 225 ? 0u : static_cast<u32>(255 - d2 * 255 / 225);
            atlas->setPixel(x, y, color(alpha, 255, 220, 40));
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            atlas->setPixel(16 + x, y, light ? color(0xFFE0E0E0u) : color(0xFF4060A0u));
        }
    }
    return atlas;
}

struct SceneQuad {
    s32 type;
    bool additive;
    bool textured;
    f32 u0;  // left texture coordinate of the sprite in the atlas
    f32 x, y, w, h;
    u32 colour;
};

// Draws the scene with the driver's batch: a background, blended sprites in
// the four blend modes the sprite materials have, and a clipped group.
void drawScene(IGraphicsDriver* driver, ImageTexture* atlas) {
    const SceneQuad quads[] = {
        {24, false, false, 0.0f, 0, 0, 96, 64, 0xFF203040u},
        {24, false, true, 0.5f, 4, 4, 32, 32, 0xFFFFFFFFu},
        {24, false, true, 0.0f, 20, 12, 32, 32, 0xFFFFFFFFu},
        {24, true, true, 0.0f, 44, 4, 24, 24, 0xFFFFFFFFu},
        {24, false, true, 0.5f, 60, 20, 16, 16, 0x80FF8040u},
        {25, false, true, 0.5f, 76, 4, 16, 16, 0xFF402000u},
        {25, true, true, 0.0f, 70, 30, 20, 20, 0xFF0040FFu},
    };
    QuadBatch* batch = driver->getQuadBatch();
    driver->beginScene(true, true, color(0xFF000000u));
    driver->apply2DRenderStates();
    batch->begin();
    Material materials[8];
    u32 used = 0;
    auto add = [&](const SceneQuad& q) {
        Material& m = materials[used++ % 8];
        m = Material();
        m.materialType = q.type;
        m.additiveBlend = q.additive;
        m.lighting = false;
        m.layerCount = 1;
        m.layers[0].texture = q.textured ? atlas : nullptr;
        m.layers[0].bilinearFilter = false;
        const vector2d corners[4] = {{q.x, q.y}, {q.x + q.w, q.y}, {q.x + q.w, q.y + q.h}, {q.x, q.y + q.h}};
        const vector2d tcoords[4] = {{q.u0, 0}, {q.u0 + 0.5f, 0}, {q.u0 + 0.5f, 1}, {q.u0, 1}};
        batch->addQuad(&m, corners, tcoords, 0.0f, color(q.colour));
    };
    for (const SceneQuad& q : quads) add(q);
    // A clipping group: its children are cut to the rectangle.
    batch->flush();
    driver->setScissorRect(IntRect{8, 40, 40, 60});
    driver->enableScissor(true);
    add({24, false, true, 0.5f, 0, 36, 48, 28, 0xFFFFFFFFu});
    add({24, true, true, 0.0f, 24, 44, 24, 24, 0xFFFF00FFu});
    batch->flush();
    driver->enableScissor(false);
    batch->end();
}

using OpenGLPictureTest = OpenGLTest;

TEST_F(OpenGLPictureTest, SpriteSceneMatchesTheKeptPicture) {
    KYR_START_GL(GLWindowOptions{kSceneSize});
    RefHandle<Image> atlasImage = makeAtlas();
    RefHandle<IDriverTexture> texture = RefHandle<IDriverTexture>::adopt(driver_->createTexture(atlasImage.get()));
    ASSERT_TRUE(texture);
    RefHandle<ImageTexture> atlas = wrap(texture.get());
    drawScene(driver_, atlas.get());
    RefHandle<Image> actual = screenshot();
    ASSERT_TRUE(actual);
    driver_->endScene();
    const u32 drawnPrimitives = driver_->getDrawnPrimitiveCount(kPrimitivesLastFrame);

    expectKeptPicture(actual.get(), "opengl_sprite_scene");

    // The recording driver gets the same draws from the same scene.
    RefHandle<RecordingDriver> recording = makeRef<RecordingDriver>(kSceneSize);
    RefHandle<IDriverTexture> memoryTexture = RefHandle<IDriverTexture>::adopt(recording->createTexture(atlasImage.get()));
    RefHandle<ImageTexture> memoryAtlas = wrap(memoryTexture.get());
    drawScene(recording.get(), memoryAtlas.get());
    recording->endScene();
    u32 recordedPrimitives = 0;
    std::vector<std::pair<s32, bool>> runs;
    for (const RecordedDraw& draw : recording->draws()) {
        recordedPrimitives += draw.primitiveCount;
        runs.push_back({draw.material.materialType, draw.scissorEnabled});
        EXPECT_EQ(draw.primitiveType, PrimitiveType::Triangles);
        EXPECT_EQ(draw.vertexType, VertexType::Standard);
    }
    EXPECT_EQ(recordedPrimitives, drawnPrimitives);
    EXPECT_EQ(recordedPrimitives, 18u);
    // Every change of material or of clipping starts a new draw.
    const std::vector<std::pair<s32, bool>> expectedRuns = {
        {24, false}, {24, false}, {24, false}, {24, false}, {25, false}, {25, false}, {24, true}, {24, true}};
    EXPECT_EQ(runs, expectedRuns);
}

}  // namespace
}  // namespace kyr::test
