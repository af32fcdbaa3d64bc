// The whole engine drawing one frame for real: content written to a folder
// (an atlas picture with its collection file, a bitmap font with its page,
// scene files), loaded through the device's content manager, made the root
// scene of a scene manager and drawn by the device's loop through the
// OpenGL driver into a window. The frame read back must match the picture
// kept beside this test; the same scene on the recording driver must ask
// for the same draws. The same again with the Direct3D modules on and the
// Direct3D 9 driver chosen, drawing through the platform layer's software
// device.
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "engine/platform/d3d_modules.h"
#include "engine/platform/d3d_test_control.h"
#include "engine/scene/scene_ids.h"
#include "engine/scene/scene_node.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "tests/support/engine_window.h"
#include "tests/support/image_files.h"
#include "tests/support/kept_pictures.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyr::test {
namespace {

constexpr s32 kFrameWidth = 128;
constexpr s32 kFrameHeight = 96;
const color kClearColour(0xFF203040u);

// A 128 x 32 atlas: a disc fading out towards its rim on the left, an
// opaque four-square check in the middle, clear texels between and after
// them, so that a filtered edge never picks up its neighbour.
RefHandle<Image> makeAtlasPicture() {
    RefHandle<Image> atlas = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{128, 32});
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 32; x < 128; ++x) atlas->setPixel(x, y, color(0x00000000u));
        for (u32 x = 0; x < 32; ++x) {
            const s32 dx = static_cast<s32>(x) * 2 - 31, dy = static_cast<s32>(y) * 2 - 31;
            const s32 d2 = dx * dx + dy * dy;
            const u32 alpha = d2 >= 961 ? 0u : static_cast<u32>(255 - d2 * 255 / 961);
            atlas->setPixel(x, y, color(alpha, 255, 200, 40));
            const bool light = ((x / 16) + (y / 16)) % 2 == 0;
            atlas->setPixel(64 + x, y, light ? color(0xFFE0E0E0u) : color(0xFF4060A0u));
        }
    }
    return atlas;
}

// Five-by-seven glyphs, one per 8-pixel cell of the font page.
struct GlyphPattern {
    char character;
    const char* rows[7];
};

const GlyphPattern kGlyphs[] = {
    {'H', {"X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
    {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
    {'O', {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// White glyphs on a clear page; the text nodes tint them.
RefHandle<Image> makeFontPage() {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{64, 8});
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 64; ++x) page->setPixel(x, y, color(0x00FFFFFFu));
    u32 cell = 0;
    for (const GlyphPattern& glyph : kGlyphs) {
        for (u32 row = 0; row < 7; ++row)
            for (u32 column = 0; column < 5; ++column)
                if (glyph.rows[row][column] == 'X') page->setPixel(cell * 8 + column, row, color(0xFFFFFFFFu));
        ++cell;
    }
    return page;
}

std::string fontXml() {
    std::string xml = "<Font Type=\"Bitmap\">\n <Texture Filename=\"small.png\"/>\n";
    u32 cell = 0;
    for (const GlyphPattern& glyph : kGlyphs) {
        const u32 x0 = cell++ * 8;
        xml += " <c c=\"" + std::string(1, glyph.character) + "\" r=\"" + std::to_string(x0) + ", 0, " +
               std::to_string(x0 + 5) + ", 7\" b=\"0, 0\" a=\"1, 0\"/>\n";
    }
    return xml + "</Font>\n";
}

// The scene: a check with a tinted disc as its child, an additive disc
// scaled up, a large text, and a right-aligned label read from a file of
// its own.
const char* const kSceneFile =
    "<SceneNode Type=\"SceneNode\">\n"
    " <Uses><AtlasTextureCollection Value=\"art/atlas.xml\"/></Uses>\n"
    " <Properties>\n"
    "  <string Name=\"Name\" Value=\"Frame\"/>\n"
    "  <vector3d Name=\"Bounds\" Value=\"128, 96, 0\"/>\n"
    " </Properties>\n"
    " <SceneNode Type=\"SpriteNode\">\n"
    "  <Properties>\n"
    "   <string Name=\"Name\" Value=\"Check\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"6, 6, 0\"/>\n"
    "   <atlasTexture Name=\"AtlasTexture\" Value=\"check.png\"/>\n"
    "  </Properties>\n"
    "  <SceneNode Type=\"SpriteNode\">\n"
    "   <Properties>\n"
    "    <string Name=\"Name\" Value=\"Disc\"/>\n"
    "    <vector3d Name=\"Position\" Value=\"18, 12, 0\"/>\n"
    "    <color Name=\"TintColor\" Value=\"FFFF80C0\"/>\n"
    "    <atlasTexture Name=\"AtlasTexture\" Value=\"disc.png\"/>\n"
    "   </Properties>\n"
    "  </SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode ClassOverride=\"SpriteNode\" Type=\"BaseNode\">\n"
    "  <Properties>\n"
    "   <string Name=\"Name\" Value=\"Glow\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"72, 4, 0\"/>\n"
    "   <vector3d Name=\"Scale\" Value=\"1.5, 1.5, 1\"/>\n"
    "   <color Name=\"TintColor\" Value=\"FF4080FF\"/>\n"
    "   <bool Name=\"AdditiveBlending\" Value=\"true\"/>\n"
    "   <atlasTexture Name=\"AtlasTexture\" Value=\"disc.png\"/>\n"
    "  </Properties>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"TextNode\">\n"
    "  <Properties>\n"
    "   <string Name=\"Name\" Value=\"Title\"/>\n"
    "   <vector3d Name=\"Position\" Value=\"6, 58, 0\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"116, 14, 0\"/>\n"
    "   <color Name=\"TintColor\" Value=\"FFFFE040\"/>\n"
    "   <float Name=\"FontScale\" Value=\"2\"/>\n"
    "   <font Name=\"Font\" Value=\"fonts/small.xml\"/>\n"
    "   <stringw Name=\"Text\" Value=\"HELLO\"/>\n"
    "  </Properties>\n"
    " </SceneNode>\n"
    " <SceneNode File=\"label.kscn\"/>\n"
    "</SceneNode>\n";

const char* const kLabelFile =
    "<SceneNode Type=\"TextNode\">\n"
    " <Properties>\n"
    "  <string Name=\"Name\" Value=\"Label\"/>\n"
    "  <vector3d Name=\"Position\" Value=\"6, 80, 0\"/>\n"
    "  <vector3d Name=\"Bounds\" Value=\"116, 8, 0\"/>\n"
    "  <color Name=\"TintColor\" Value=\"FF80FFFF\"/>\n"
    "  <int Name=\"TextHAlign\" Value=\"3\"/>\n"
    "  <font Name=\"Font\" Value=\"fonts/small.xml\"/>\n"
    "  <stringw Name=\"Text\" Value=\"HELL O\"/>\n"
    " </Properties>\n"
    "</SceneNode>\n";

void writeContent(const TempDir& dir) {
    RefHandle<Image> atlas = makeAtlasPicture();
    dir.write("art/atlas.png", encodePng(atlas.get()));
    dir.write("art/atlas.xml",
              "<AtlasTextureCollection>\n"
              " <a f=\"atlas.png\"/>\n"
              " <t n=\"disc.png\" i=\"0\" r=\"0, 0, 32, 32\"/>\n"
              " <t n=\"check.png\" i=\"0\" r=\"64, 0, 96, 32\"/>\n"
              "</AtlasTextureCollection>\n");
    RefHandle<Image> page = makeFontPage();
    dir.write("fonts/small.png", encodePng(page.get()));
    dir.write("fonts/small.xml", fontXml());
    dir.write("frame.kscn", kSceneFile);
    dir.write("label.kscn", kLabelFile);
}

DeviceCreationRecord frameRecord(VideoDriverType type = VideoDriverType::OpenGL) {
    return windowRecord(kFrameWidth, kFrameHeight, type);
}

RefHandle<SceneNode> enterScene(EngineRig& rig) { return enterSceneFile(rig, "frame.kscn"); }

TEST(EngineFrameTest, SceneFileDrawnThroughTheDeviceMatchesTheKeptPicture) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    TempDir content;
    writeContent(content);

    u32 drawnPrimitives = 0;
    {
        EngineRig rig;
        KYR_START_ENGINE_WINDOW(rig, frameRecord(), content.path().string(), kClearColour);
        ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::OpenGL);
        ASSERT_NE(rig.device()->getContentProcessorsManager(), nullptr);
        EXPECT_EQ(rig.content()->getProcessors(), rig.device()->getContentProcessorsManager());

        RefHandle<SceneNode> scene = enterScene(rig);
        ASSERT_TRUE(scene);
        // Every node found its class and its content.
        const struct {
            const char* name;
            u32 typeId;
        } nodes[] = {{"Check", NodeTypeId::Sprite}, {"Disc", NodeTypeId::Sprite}, {"Glow", NodeTypeId::Sprite},
                     {"Title", NodeTypeId::Text},   {"Label", NodeTypeId::Text}};
        for (const auto& n : nodes) {
            SCOPED_TRACE(n.name);
            BaseNode* node = scene->findChild(NameId(n.name));
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(node->typeId(), n.typeId);
            if (n.typeId == NodeTypeId::Sprite) {
                AtlasTexture* texture = static_cast<SpriteNode*>(node)->getAtlasTexture();
                ASSERT_NE(texture, nullptr);
                EXPECT_EQ(texture->getSize(), vector2d(32.0f, 32.0f));
            } else {
                EXPECT_NE(static_cast<TextNode*>(node)->getFont(), nullptr);
            }
        }

        ASSERT_TRUE(rig.runFrames(1)) << "The device's loop drew no frame";
        drawnPrimitives = rig.driver()->getDrawnPrimitiveCount(kPrimitivesLastFrame);
        Image* actual = rig.drawer()->picture();
        ASSERT_NE(actual, nullptr);
        expectKeptPicture(actual, "engine_frame_scene");
    }

    // The same start-up and scene with the recording driver in the OpenGL
    // driver's place.
    RefHandle<RecordingDriver> recording;
    EngineRig rig;
    ASSERT_TRUE(startRecording(rig, frameRecord(), content.path().string(), kClearColour, recording));
    ASSERT_EQ(rig.driver(), recording.get());
    ASSERT_TRUE(enterScene(rig));
    ASSERT_TRUE(rig.runFrames(1));

    std::vector<DrawRun> runs;
    u32 recordedPrimitives = 0;
    for (const RecordedDraw& draw : recording->draws()) {
        runs.push_back(DrawRun::of(draw));
        recordedPrimitives += draw.primitiveCount;
        EXPECT_EQ(draw.vertexType, VertexType::Standard);
        EXPECT_NE(draw.material.layers[0].texture, nullptr);
        // Lit 2D geometry without lights would come out black.
        EXPECT_FALSE(draw.material.lighting);
    }
    EXPECT_EQ(recordedPrimitives, drawnPrimitives);
    // Sprites draw one quad each, in tree order; each text is one batched
    // run of two triangles per glyph, its space included.
    const std::vector<DrawRun> expectedRuns = {
        {24, false, PrimitiveType::TriangleFan, 2}, {24, false, PrimitiveType::TriangleFan, 2},
        {24, true, PrimitiveType::TriangleFan, 2},  {24, false, PrimitiveType::Triangles, 10},
        {24, false, PrimitiveType::Triangles, 12},
    };
    EXPECT_EQ(runs, expectedRuns);
}

// The same scene file through the Direct3D 9 driver on the software
// device: its picture is held exactly to the one kept for it, and to the
// OpenGL one within llvmpipe's rounding; the device drew it by its span
// paths.
TEST(EngineFrameTest, SceneFileDrawnThroughDirect3D9MatchesTheKeptPictures) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    TempDir content;
    writeContent(content);
    platform::d3d::resetSoftDirect3D();
    platform::setDirect3DModulesPresent(true);
    struct ModulesOff {
        ~ModulesOff() {
            platform::setDirect3DModulesPresent(false);
            platform::d3d::resetSoftDirect3D();
        }
    } modulesOff;

    EngineRig rig;
    ASSERT_TRUE(rig.start(frameRecord(VideoDriverType::Direct3D9), content.path().string(), kClearColour,
                          [] { registerDirect3D9Factory(); }));
    ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::Direct3D9);
    RefHandle<SceneNode> scene = enterScene(rig);
    ASSERT_TRUE(scene);
    rig.drawer()->setPictureAfterPresent(true);
    (void)platform::d3d::takeSpanDrawCount();
    ASSERT_TRUE(rig.runFrames(1)) << "The device's loop drew no frame";
    EXPECT_GT(platform::d3d::takeSpanDrawCount(), 0u);
    // Sprites draw one quad each and each text one run, as on OpenGL.
    EXPECT_EQ(rig.driver()->getDrawnPrimitiveCount(kPrimitivesLastFrame), 28u);
    Image* actual = rig.drawer()->picture();
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(actual->getDimension(), (Dimension2D{kFrameWidth, kFrameHeight}));

    struct Kept {
        const char* name;
        u32 tolerance;
    };
    for (const Kept kept : {Kept{"engine_frame_scene_d3d9", 0}, Kept{"engine_frame_scene", kPictureTolerance}}) {
        SCOPED_TRACE(kept.name);
        expectMatchesPicture(actual, std::string(KYR_TEST_DIR) + "/" + kept.name + ".png",
                             std::string(KYR_BINARY_DIR) + "/engine_frame_scene_d3d9_actual.png", kept.tolerance);
    }
}

}  // namespace
}  // namespace kyr::test
