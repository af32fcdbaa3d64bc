// The node library on screen: scene files drawn by the engine's own loop
// through the OpenGL driver into a window and read back, against pictures
// kept beside this test (a nine-grid at three sizes, the four stretch modes
// with a pivot, justified and wrapped text in a real bitmap font, a particle
// system after a fixed number of steps from a seeded generator); and the
// same scenes with the recording driver in the OpenGL driver's place, which
// must be asked for the same draws.
#include "engine/core/random.h"
#include "engine/device/engine_services.h"
#include "engine/nodes/nine_grid_sprite_node.h"
#include "engine/nodes/particles/base_emitter.h"
#include "engine/nodes/particles/particle_system_node.h"
#include "engine/nodes/sprite_node.h"
#include "engine/nodes/text_node.h"
#include "tests/nodes/window_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kyr::test {
namespace {

constexpr s32 kWidth = 192;
constexpr s32 kHeight = 128;
const color kClearColour(0xFF202838u);

std::string sceneFile(const std::string& children) {
    return "<SceneNode Type=\"SceneNode\">\n"
           " <Uses><AtlasTextureCollection Value=\"art/atlas.xml\"/></Uses>\n"
           " <Properties>\n"
           "  <string Name=\"Name\" Value=\"Pictures\"/>\n"
           "  <vector3d Name=\"Bounds\" Value=\"192, 128, 0\"/>\n"
           " </Properties>\n" +
           children + "</SceneNode>\n";
}

std::string node(const char* type, const char* name, const std::string& properties) {
    return std::string(" <SceneNode Type=\"") + type + "\">\n  <Properties>\n   <string Name=\"Name\" Value=\"" + name +
           "\"/>\n" + properties + "  </Properties>\n </SceneNode>\n";
}

std::string value(const char* type, const char* name, const std::string& text) {
    return std::string("   <") + type + " Name=\"" + name + "\" Value=\"" + text + "\"/>\n";
}

// A nine-grid with 6-unit borders, narrower than both borders, a little
// wider, and wide.
std::string nineGridScene() {
    std::string nodes;
    const struct {
        const char* name;
        const char* position;
        const char* bounds;
    } grids[] = {{"Small", "8, 8, 0", "10, 10, 0"}, {"Middle", "30, 8, 0", "40, 30, 0"},
                 {"Large", "8, 52, 0", "176, 68, 0"}};
    for (const auto& g : grids) {
        nodes += node("NineGridSpriteNode", g.name,
                      value("vector3d", "Position", g.position) + value("vector3d", "Bounds", g.bounds) +
                          value("atlasTexture", "AtlasTexture", "panel.png") +
                          value("vector2d", "TopLeftDelta", "6, 6") + value("vector2d", "BottomRightDelta", "6, 6"));
    }
    return sceneFile(nodes);
}

// The badge in each stretch mode on both axes, with its pivot at (4, 3):
// natural, stretched, fitted (the node takes the image's size) and cropped
// to a node smaller than the image.
std::string stretchScene() {
    std::string nodes;
    const struct {
        const char* name;
        const char* mode;
        const char* position;
        const char* bounds;
    } sprites[] = {{"Natural", "0", "20, 16, 0", "40, 36, 0"},
                   {"Stretched", "1", "70, 16, 0", "56, 44, 0"},
                   {"Fitted", "2", "140, 16, 0", "40, 36, 0"},
                   {"Cropped", "3", "20, 80, 0", "12, 10, 0"}};
    for (const auto& s : sprites) {
        nodes += node("SpriteNode", s.name,
                      value("vector3d", "Position", s.position) + value("vector3d", "Bounds", s.bounds) +
                          value("int", "ImageStretchX", s.mode) + value("int", "ImageStretchY", s.mode) +
                          value("vector2d", "ImagePivotPoint", "4, 3") +
                          value("atlasTexture", "AtlasTexture", "badge.png"));
    }
    return sceneFile(nodes);
}

// A justified paragraph wrapped at the node's width, ended by a line break,
// and a centred wrapped line below it.
std::string textScene() {
    return sceneFile(
        node("TextNode", "Justified",
             value("vector3d", "Position", "8, 4, 0") + value("vector3d", "Bounds", "176, 84, 0") +
                 value("font", "Font", "fonts/sans14.xml") + value("int", "TextHAlign", "4") +
                 value("bool", "WordWrap", "true") + value("color", "TintColor", "FFF0F0E0") +
                 value("stringw", "Text",
                       "Justified text spreads its spaces so that each wrapped line meets the edge.&#10;"
                       "A break ends it.")) +
        node("TextNode", "Centred",
             value("vector3d", "Position", "8, 92, 0") + value("vector3d", "Bounds", "176, 34, 0") +
                 value("font", "Font", "fonts/sans14.xml") + value("int", "TextHAlign", "2") +
                 value("bool", "WordWrap", "true") + value("color", "TintColor", "FF80E0FF") +
                 value("stringw", "Text", "Centred, wrapped, with Cyrillic: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")));
}

// Sparks whose timers the test steps by hand.
std::string particleScene() {
    return sceneFile(node("ParticleSystemNode", "Sparks",
                          value("vector3d", "Position", "96, 80, 0") + value("bool", "Enabled", "false") +
                              value("bool", "EmitterEnabled", "false") + value("bool", "AdditiveBlending", "true") +
                              value("stringw", "EmitterName", "sparks.xml")));
}

constexpr u32 kParticleSeed = 20261227;
constexpr u32 kParticleSteps = 40;
constexpr u32 kStepMs = 30;

// Runs the emitter and the node from a seeded generator, a tick at a time.
void stepParticles(SceneNode& scene) {
    auto* sparks = dynamic_cast<ParticleSystemNode*>(scene.findChild(NameId("Sparks")));
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(sparks->getEmitter(), nullptr) << "the emitter file did not load";
    getServices().getRandomGenerator()->seed(kParticleSeed);
    for (u32 i = 0; i < kParticleSteps; ++i) {
        (void)sparks->getEmitter()->onTimer(kStepMs);
        (void)sparks->onTimer(kStepMs);
    }
    ASSERT_GT(sparks->getParticles().size(), 0u);
}

struct PictureCase {
    const char* name;
    std::string (*scene)();
    void (*prepare)(SceneNode&);
};

// What a run of a scene left: the frame (OpenGL only), the primitives it
// drew and the particles' vertices.
struct SceneRun {
    RefHandle<Image> picture;
    u32 primitives = 0;
    std::vector<DrawRun> runs;
    std::vector<vector3d> particlePositions;
};

void keepParticles(SceneNode& scene, SceneRun& run) {
    if (auto* sparks = dynamic_cast<ParticleSystemNode*>(scene.findChild(NameId("Sparks")))) {
        const ParticleMeshBuffer* mesh = sparks->getMesh();
        for (u32 i = 0; i < mesh->primitiveCount * 2; ++i) run.particlePositions.push_back(mesh->vertices[i].pos);
    }
}

class NodePicturesTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(NodePicturesTest, DrawnThroughOpenGLMatchesTheKeptPictureAndTheRecordingDriverSeesTheSameDraws) {
    const PictureCase& c = GetParam();
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    TempDir content;
    writeNodeContent(content);
    content.write("scene.kscn", c.scene());
    const std::string name = std::string("node_pictures_") + c.name;

    SceneRun drawn;
    {
        EngineRig rig;
        KYR_START_ENGINE_WINDOW(rig, windowRecord(kWidth, kHeight), content.path().string(), kClearColour);
        ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::OpenGL);
        RefHandle<SceneNode> scene = enterSceneFile(rig, "scene.kscn");
        ASSERT_TRUE(scene);
        if (c.prepare) c.prepare(*scene);
        ASSERT_TRUE(rig.runFrames(1)) << "The device's loop drew no frame";
        drawn.primitives = rig.driver()->getDrawnPrimitiveCount(kPrimitivesLastFrame);
        keepParticles(*scene, drawn);
        expectKeptPicture(rig.drawer()->picture(), name);
    }
    EXPECT_GT(drawn.primitives, 0u);

    RefHandle<RecordingDriver> recording;
    EngineRig rig;
    ASSERT_TRUE(startRecording(rig, windowRecord(kWidth, kHeight), content.path().string(), kClearColour, recording));
    ASSERT_EQ(rig.driver(), recording.get());
    RefHandle<SceneNode> scene = enterSceneFile(rig, "scene.kscn");
    ASSERT_TRUE(scene);
    if (c.prepare) c.prepare(*scene);
    ASSERT_TRUE(rig.runFrames(1));
    SceneRun recorded;
    for (const RecordedDraw& draw : recording->draws()) {
        recorded.runs.push_back(DrawRun::of(draw));
        recorded.primitives += draw.primitiveCount;
        EXPECT_NE(draw.material.layers[0].texture, nullptr);
        EXPECT_FALSE(draw.material.lighting) << "lit 2D geometry without lights would come out black";
    }
    keepParticles(*scene, recorded);
    EXPECT_EQ(recorded.primitives, drawn.primitives);
    // The seeded steps give the same particles whichever driver draws them.
    EXPECT_EQ(recorded.particlePositions, drawn.particlePositions);

    std::vector<DrawRun> expected;
    const std::string which = c.name;
    if (which == "nine_grid") {
        // Nine quads each, all through the batch.
        u32 quads = 0;
        for (const DrawRun& run : recorded.runs) {
            EXPECT_EQ(run.primitiveType, PrimitiveType::Triangles);
            quads += run.primitiveCount / 2;
        }
        EXPECT_EQ(quads, 27u);
    } else if (which == "stretch") {
        expected.assign(4, {24, false, PrimitiveType::TriangleFan, 2});
        EXPECT_EQ(recorded.runs, expected);
    } else if (which == "text") {
        ASSERT_EQ(recorded.runs.size(), 2u);
        for (const DrawRun& run : recorded.runs) EXPECT_EQ(run.primitiveType, PrimitiveType::Triangles);
    } else if (which == "particles") {
        ASSERT_EQ(recorded.runs.size(), 1u);
        EXPECT_EQ(recorded.runs[0].primitiveType, PrimitiveType::Triangles);
        EXPECT_TRUE(recorded.runs[0].additive);
        EXPECT_EQ(recorded.runs[0].primitiveCount, recorded.particlePositions.size() / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, NodePicturesTest,
                         ::testing::Values(PictureCase{"nine_grid", &nineGridScene, nullptr},
                                           PictureCase{"stretch", &stretchScene, nullptr},
                                           PictureCase{"text", &textScene, nullptr},
                                           PictureCase{"particles", &particleScene, &stepParticles}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kyr::test
