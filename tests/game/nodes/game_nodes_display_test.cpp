// The game's drawing nodes in one scene file, drawn for real by the OpenGL
// driver in a window and compared with the picture kept beside this test:
// the distortion sprite in both mappings and on both sides, the two-layer
// sprite in each blend type cut by a clip rectangle, a moving spline with
// its curve, the darkening with a hole, and the micro-tutorial overlay with
// two overlapping holes. The same scene on the recording driver must ask
// for what each node's drawing promises.
#include "game/nodes/spline_movable_node.h"
#include "tests/game/nodes/nodes_rig.h"
#include "tests/support/engine_window.h"
#include "tests/support/kept_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

using kyr::test::displayAvailable;
using kyr::test::EngineRig;
using kyr::test::enterSceneFile;
using kyr::test::startRecording;
using kyr::test::windowRecord;

constexpr s32 kFrameWidth = 320;
constexpr s32 kFrameHeight = 240;
const color kClearColour(0xFF305070u);

// Draws its two-layer children cut to its own rectangle, as a clipping
// parent does; it adds one render item and no items of its children.
class ClippedGroup : public BaseNode {
    KYR_NODE_CLASS(ClippedGroup, BaseNode, NodeTypeId::GameFirst + 900, "TestClippedGroup")

public:
    using BaseNode::BaseNode;
    void collectRenderItems(array<RenderItem>& list) override {
        if (!visible_) return;
        updateIfDirty();
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
    void render(IGraphicsDriver* driver) override {
        const f32* m = worldMatrix_.M;
        const rect clip(m[12], m[13], m[12] + bounds_.X, m[13] + bounds_.Y);
        for (BaseNode* child : getChildren()) {
            if (child->isKindOf(GameTypeId::MultiTexturedSpriteNode)) {
                static_cast<GMultiTexturedSpriteNode*>(child)->render(driver, &clip);
            }
        }
    }

protected:
    ~ClippedGroup() override = default;
};

// A 144 x 32 page with clear gaps of 4 pixels, so that filtering never
// reaches a neighbour: a checker, translucent stripes, a disc, and the
// darkening's frame (a dark border around a clear centre, the hole).
RefHandle<Image> makePictures() {
    RefHandle<Image> page = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{144, 32});
    page->fill(color(0u));
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 32; ++x) {
            const bool light = ((x / 8) + (y / 8)) % 2 == 0;
            page->setPixel(x, y, light ? color(0xFFF0E0C0u) : color(0xFFD06020u));
            page->setPixel(36 + x, y, (x / 4) % 2 == 0 ? color(0xFF2060F0u) : color(0x8020F060u));
            const s32 dx = static_cast<s32>(x) * 2 - 31, dy = static_cast<s32>(y) * 2 - 31;
            const s32 d2 = dx * dx + dy * dy;
            page->setPixel(72 + x, y, d2 >= 961 ? color(0u) : color(255, 250, 230, 40));
            const bool border = x < 4 || y < 4 || x >= 28 || y >= 28;
            page->setPixel(108 + x, y, border ? color(0xC0101018u) : color(0u));
        }
    }
    return page;
}

void writeContent(const TempDir& dir) {
    RefHandle<Image> page = makePictures();
    dir.write("art/pictures.png", kyr::test::encodePng(page.get()));
    dir.write("art/pictures.xml",
              "<AtlasTextureCollection>\n <a f=\"pictures.png\"/>\n"
              " <t n=\"checker.png\" i=\"0\" r=\"0, 0, 32, 32\"/>\n"
              " <t n=\"stripes.png\" i=\"0\" r=\"36, 0, 68, 32\"/>\n"
              " <t n=\"disc.png\" i=\"0\" r=\"72, 0, 104, 32\"/>\n"
              " <t n=\"frame.png\" i=\"0\" r=\"108, 0, 140, 32\"/>\n"
              "</AtlasTextureCollection>\n");
    writeHoleImages(dir, "common/MicroTutorial/");

    auto name = [](const std::string& n) { return "<string Name=\"Name\" Value=\"" + n + "\"/>"; };
    auto distortion = [&](const std::string& n, const char* position, const char* corners, bool perspective,
                          bool back) {
        return " <SceneNode Type=\"GDistortionSpriteNode\"><Properties>" + name(n) +
               "<vector3d Name=\"Position\" Value=\"" + position + "\"/>"
               "<atlasTexture Name=\"AtlasTexture\" Value=\"../checker.png\"/>" +
               corners + (perspective ? "<bool Name=\"Perspective\" Value=\"true\"/>" : "") +
               (back ? "<bool Name=\"RenderBackSide\" Value=\"true\"/>" : "") + "</Properties></SceneNode>\n";
    };
    const char* trapezoid =
        "<vector2d Name=\"UpperLeftPoint\" Value=\"0, 0\"/><vector2d Name=\"UpperRightPoint\" Value=\"60, 0\"/>"
        "<vector2d Name=\"LowerLeftPoint\" Value=\"16, 52\"/><vector2d Name=\"LowerRightPoint\" Value=\"44, 52\"/>";
    const char* mirrored =
        "<vector2d Name=\"UpperLeftPoint\" Value=\"60, 0\"/><vector2d Name=\"UpperRightPoint\" Value=\"0, 0\"/>"
        "<vector2d Name=\"LowerLeftPoint\" Value=\"52, 52\"/><vector2d Name=\"LowerRightPoint\" Value=\"8, 52\"/>";
    auto twoLayer = [&](s32 blend, s32 x) {
        return "  <SceneNode Type=\"GMultiTexturedSpriteNode\"><Properties>" + name("Blend" + std::to_string(blend)) +
               "<vector3d Name=\"Position\" Value=\"" + std::to_string(x) + ", 0, 0\"/>"
               "<vector3d Name=\"Bounds\" Value=\"60, 48, 0\"/>"
               "<int Name=\"BlendType\" Value=\"" + std::to_string(blend) + "\"/>"
               "<int Name=\"MainImageStretchX\" Value=\"1\"/><int Name=\"MainImageStretchY\" Value=\"1\"/>"
               "<atlasTexture Name=\"MainImageTexture\" Value=\"../checker.png\"/>"
               "<atlasTexture Name=\"SecondaryImageTexture\" Value=\"../stripes.png\"/>"
               // The stripes span the page's height, so they repeat down
               // the taller quad at their own size.
               "<int Name=\"SecondaryImageWrapType\" Value=\"0\"/>"
               "</Properties></SceneNode>\n";
    };
    auto hole = [&](const std::string& n, const char* position) {
        return "  <SceneNode Type=\"GHoleNode\"><Properties>" + name(n) + "<vector3d Name=\"Position\" Value=\"" +
               position + "\"/><vector3d Name=\"Bounds\" Value=\"110, 110, 0\"/></Properties></SceneNode>\n";
    };
    const std::string scene =
        "<SceneNode Type=\"SceneNode\">\n <Uses><AtlasTextureCollection Value=\"../art/pictures.xml\"/></Uses>\n"
        " <Properties>" + name("Pictures") + "<vector3d Name=\"Bounds\" Value=\"320, 240, 0\"/></Properties>\n" +
        distortion("Bilinear", "8, 8, 0", trapezoid, false, false) +
        distortion("Perspective", "84, 8, 0", trapezoid, true, false) +
        distortion("BackSide", "160, 8, 0", mirrored, false, true) +
        distortion("Culled", "236, 8, 0", mirrored, false, false) +
        " <SceneNode Type=\"TestClippedGroup\"><Properties>" + name("Clip") +
        "<vector3d Name=\"Position\" Value=\"8, 72, 0\"/><vector3d Name=\"Bounds\" Value=\"200, 40, 0\"/>"
        "</Properties>\n" +
        twoLayer(0, 0) + twoLayer(1, 70) + twoLayer(2, 140) +
        " </SceneNode>\n"
        " <SceneNode Type=\"GSplineMovableNode\"><Properties>" + name("Cart") +
        "<vector3d Name=\"Position\" Value=\"8, 150, 0\"/><string Name=\"Vertices\" Value=\"0;0,50;40,90;0\"/>"
        "<bool Name=\"VisibleInGame\" Value=\"true\"/><bool Name=\"ShowVertices\" Value=\"true\"/>"
        "<color Name=\"TintColor\" Value=\"FFFFFFFF\"/><int Name=\"TimeShift\" Value=\"1200\"/>"
        "</Properties>\n"
        "  <SceneNode Type=\"SpriteNode\"><Properties>" + name("Rider") +
        "<vector2d Name=\"PivotPoint\" Value=\"16, 16\"/><atlasTexture Name=\"AtlasTexture\" Value=\"../disc.png\"/>"
        "</Properties></SceneNode>\n"
        " </SceneNode>\n"
        " <SceneNode Type=\"GNineGridHoleNode\"><Properties>" + name("Darkening") +
        "<vector3d Name=\"Position\" Value=\"220, 70, 0\"/><vector3d Name=\"Bounds\" Value=\"90, 60, 0\"/>"
        "<atlasTexture Name=\"AtlasTexture\" Value=\"../frame.png\"/>"
        "<vector2d Name=\"TopLeftDelta\" Value=\"4, 4\"/><vector2d Name=\"BottomRightDelta\" Value=\"4, 4\"/>"
        "<vector2d Name=\"HoleTopLeft\" Value=\"20, 15\"/><vector2d Name=\"HoleBottomRight\" Value=\"60, 45\"/>"
        "</Properties></SceneNode>\n"
        " <SceneNode Type=\"GMultipleHolesNode\"><Properties>" + name("Overlay") +
        "<vector3d Name=\"Position\" Value=\"100, 120, 0\"/><vector3d Name=\"Bounds\" Value=\"220, 120, 0\"/>"
        "</Properties>\n" +
        hole("Left", "0, 5, 0") + hole("Right", "70, 5, 0") +
        " </SceneNode>\n"
        "</SceneNode>\n";
    dir.write("scenes/pictures.kscn", scene);
}

void registerClasses() { registerGameTestClasses({testNodeClass<ClippedGroup>()}); }

// Loads the scene, makes it the root scene and puts the spline's rider at
// its start point (40 % along the curve), paused there.
RefHandle<SceneNode> enterScene(EngineRig& rig) {
    RefHandle<SceneNode> scene = enterSceneFile(rig, "scenes/pictures.kscn");
    if (!scene) return nullptr;
    auto* cart = static_cast<GSplineMovableNode*>(scene->findChild(NameId("Cart"), 1));
    EXPECT_NE(cart, nullptr);
    if (cart) {
        cart->beginMove(false);
        EXPECT_TRUE(cart->isMoving());
        (void)cart->onTimer(0);
        cart->setPaused(true);
    }
    return scene;
}

struct DrawRun {
    s32 materialType;
    VertexType vertexType;
    PrimitiveType primitiveType;
    u32 primitiveCount;
    bool operator==(const DrawRun&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DrawRun& run) {
    return out << "{" << run.materialType << " v" << static_cast<int>(run.vertexType) << " t"
               << static_cast<int>(run.primitiveType) << " x" << run.primitiveCount << "}";
}

TEST(GameNodesPictureTest, DrawingNodesMatchTheKeptPictureAndAskForTheirDraws) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    TempDir content;
    writeContent(content);

    u32 drawnPrimitives = 0;
    {
        EngineRig rig;
        KYR_START_ENGINE_WINDOW(rig, windowRecord(kFrameWidth, kFrameHeight), content.path().string(), kClearColour);
        ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::OpenGL);
        registerClasses();
        RefHandle<SceneNode> scene = enterScene(rig);
        ASSERT_TRUE(scene);
        auto* overlay = static_cast<GMultipleHolesNode*>(scene->findChild(NameId("Overlay"), 1));
        ASSERT_NE(overlay, nullptr);
        ASSERT_NE(overlay->getOverlayTexture(), nullptr);
        overlay->appear();

        ASSERT_TRUE(rig.runFrames(1)) << "The device's loop drew no frame";
        drawnPrimitives = rig.driver()->getDrawnPrimitiveCount(kPrimitivesLastFrame);
        Image* actual = rig.drawer()->picture();
        ASSERT_NE(actual, nullptr);
        kyr::test::expectKeptPicture(actual, "game_nodes_scene");
    }

    // The same scene with the recording driver in the OpenGL driver's place.
    RefHandle<RecordingDriver> recording;
    EngineRig rig;
    ASSERT_TRUE(
        startRecording(rig, windowRecord(kFrameWidth, kFrameHeight), content.path().string(), kClearColour, recording));
    ASSERT_EQ(rig.driver(), recording.get());
    registerClasses();
    RefHandle<SceneNode> scene = enterScene(rig);
    ASSERT_TRUE(scene);
    ASSERT_TRUE(rig.runFrames(1));

    std::vector<DrawRun> runs;
    u32 recordedPrimitives = 0;
    for (const kyr::test::RecordedDraw& draw : recording->draws()) {
        runs.push_back({draw.material.materialType, draw.vertexType, draw.primitiveType, draw.primitiveCount});
        recordedPrimitives += draw.primitiveCount;
        EXPECT_FALSE(draw.material.lighting);
    }
    EXPECT_EQ(recordedPrimitives, drawnPrimitives);
    // In tree order: three distortion strips of a 5 x 5 grid (the culled one
    // is drawn and left to the driver's culling); the two-layer quads as
    // triangle fans of vertex type 1 in materials 26, 27 and 28; the curve
    // of 45 lines and two circles of 10 segments per vertex (material 15 is
    // the curve's own); the rider, then the darkening's nine cells and the
    // overlay, batched.
    std::vector<DrawRun> expected = {
        {24, VertexType::Standard, PrimitiveType::TriangleStrip, 41},
        {24, VertexType::Standard, PrimitiveType::TriangleStrip, 41},
        {24, VertexType::Standard, PrimitiveType::TriangleStrip, 41},
        {24, VertexType::Standard, PrimitiveType::TriangleStrip, 41},
        {26, VertexType::TwoTCoords, PrimitiveType::TriangleFan, 2},
        {27, VertexType::TwoTCoords, PrimitiveType::TriangleFan, 2},
        {28, VertexType::TwoTCoords, PrimitiveType::TriangleFan, 2},
    };
    for (int i = 0; i < 6; ++i) expected.push_back({15, VertexType::Standard, PrimitiveType::LineStrip, 10});
    const std::vector<DrawRun> head(runs.begin(), runs.begin() + std::min<size_t>(runs.size(), expected.size()));
    EXPECT_EQ(head, expected);

    // Each node that draws by itself flushes the batch first, and leaves
    // the world transform at the identity; the clip planes go on around
    // each two-layer quad and off after it.
    const std::vector<std::string>& calls = recording->calls();
    u32 planesOn = 0, planesOff = 0;
    for (const std::string& call : calls) {
        if (call.rfind("setClipPlane", 0) == 0) ++planesOn;
        if (call.rfind("enableClipPlane", 0) == 0 && call.find("off") != std::string::npos) ++planesOff;
    }
    EXPECT_EQ(planesOn, 12u);
    EXPECT_EQ(planesOff, 12u);
    const std::vector<kyr::test::RecordedTransform>& transforms = recording->transforms();
    ASSERT_FALSE(transforms.empty());
    EXPECT_TRUE(transforms.back().matrix == identityMatrix());
    EXPECT_FALSE(recording->isClipPlaneEnabled(0));
    EXPECT_EQ(recording->circles().size(), 6u);
}

}  // namespace
}  // namespace game::test
