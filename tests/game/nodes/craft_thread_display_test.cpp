// The craft window of the game's own game-play screen, drawn by the OpenGL
// driver in a window: the spider and its link point sit in a holder that
// the screen moves away from the window's corner, and the white thread must
// run between them where they are drawn, not where they would be without
// the holder. The frame is written beside the test's binary
// (craft_thread.png) to be looked at.
#include "engine/core/text_convert.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/image/image.h"
#include "game/app/game_node_classes.h"
#include "game/nodes/craft_window_node.h"
#include "tests/support/engine_window.h"
#include "tests/support/game_harness.h"
#include "tests/support/kept_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace game::test {
namespace {

using kyr::test::displayAvailable;
using kyr::test::EngineRig;
using kyr::test::windowRecord;

constexpr s32 kFrameWidth = 1024;
constexpr s32 kFrameHeight = 768;

std::string contentAssets() {
#ifdef KYR_CONTENT_DIR
    return std::string(KYR_CONTENT_DIR) + "/assets";
#else
    return std::string();
#endif
}

// The white thread, or half of it where a line on a pixel edge is shared
// between two pixels: a light grey or white.
bool threadColoured(color c) {
    const s32 r = static_cast<s32>(c.getRed()), g = static_cast<s32>(c.getGreen()), b = static_cast<s32>(c.getBlue());
    return r > 100 && g > 100 && b > 100 && std::abs(r - g) < 24 && std::abs(g - b) < 24;
}

// How many of the points at 10 % steps between `from` and `to` (the ends
// left out) have a thread-coloured pixel within a pixel of them.
u32 whiteAlong(const Image* frame, vector2d from, vector2d to) {
    u32 hits = 0;
    for (u32 k = 1; k < 10; ++k) {
        const f32 t = static_cast<f32>(k) / 10.0f;
        const s32 cx = static_cast<s32>(from.X + (to.X - from.X) * t + 0.5f);
        const s32 cy = static_cast<s32>(from.Y + (to.Y - from.Y) * t + 0.5f);
        bool hit = false;
        for (s32 dy = -1; dy <= 1 && !hit; ++dy) {
            for (s32 dx = -1; dx <= 1 && !hit; ++dx) {
                const s32 x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= kFrameWidth || y >= kFrameHeight) continue;
                hit = threadColoured(frame->getPixel(static_cast<u32>(x), static_cast<u32>(y)));
            }
        }
        hits += hit ? 1 : 0;
    }
    return hits;
}

// Where the node's position lies on the screen (its pivot aside).
vector2d screenPlace(BaseNode* node) {
    vector2d place(node->getPosition().X, node->getPosition().Y);
    node->getParent()->getWorldMatrix().transformVect2D(place);
    return place;
}

TEST(CraftThreadPictureTest, TheThreadJoinsTheSpiderToItsLinkPointOnTheGamesOwnScreen) {
    std::string why;
    if (!displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    const std::string assets = contentAssets();
    if (assets.empty() || !std::filesystem::exists(assets + "/scenes/GamePlayScene.kscn")) {
        GTEST_SKIP() << "The content tree is not built: " << assets;
    }
    EngineRig rig;
    KYR_START_ENGINE_WINDOW(rig, windowRecord(kFrameWidth, kFrameHeight), assets, color(0xFF000000u));
    registerGameTestClasses();
    // What the game holds while the screen is up: its pictures and the
    // controls' templates.
    std::vector<RefHandle<Resource>> held;
    for (const c16* atlas : {u"atlases/Common.xml", u"atlases/GameMenu.xml"}) {
        held.push_back(rig.content()->get(kContentAtlasTextureCollection, stringw(atlas), false));
        ASSERT_TRUE(held.back()) << "no " << toUtf8(stringw(atlas));
    }
    RefHandle<Resource> templates = rig.content()->get(kContentSceneNode, stringw(u"scenes/TemplateCollection.kscn"), false);
    auto* collection = dynamic_cast<TemplateCollectionNode*>(templates.get());
    ASSERT_TRUE(collection);
    rig.scenes()->setTemplateCollection(collection);
    RefHandle<SceneNode> scene = kyr::test::enterSceneFile(rig, "scenes/GamePlayScene.kscn");
    ASSERT_TRUE(scene);
    auto* window = dynamic_cast<GCraftWindowNode*>(scene->findChild(NameId("CraftWindow"), -1));
    ASSERT_TRUE(window);
    BaseNode* holder = window->findChild(NameId("PaukHolder"), 1);
    BaseNode* link = holder ? holder->findChild(NameId("PaukLinkPoint"), -1) : nullptr;
    BaseNode* spider = window->spiderNode();
    ASSERT_TRUE(holder && link && spider);
    // The screen moves the holder away from the window's corner.
    ASSERT_NE(holder->getPosition().X, 0.0f);

    // Shown as its opening state leaves it, the spider at rest where the
    // file puts it.
    window->setVisible(true);
    window->setTintColor(color(0xFFFFFFFFu));
    RefHandle<Image> frame;
    for (u32 i = 0; i < 3 && !frame; ++i) {
        rig.drawer()->retakePicture();
        if (rig.runFrames(rig.drawer()->frames() + 1)) frame = RefHandle<Image>::share(rig.drawer()->picture());
    }
    ASSERT_TRUE(frame);
    const std::string path = std::string(KYR_BINARY_DIR) + "/craft_thread.png";
    EXPECT_TRUE(kyr::test::savePngFile(frame.get(), path)) << path;

    const vector2d top = screenPlace(link);
    const vector2d bottom = screenPlace(spider);
    EXPECT_GE(whiteAlong(frame.get(), top, bottom), 8u) << "no thread between the link point and the spider; see " << path;
    // Where the thread would hang if it were drawn in the window's own
    // space: shifted by the holder's place.
    const vector2d shift(holder->getPosition().X, holder->getPosition().Y);
    EXPECT_LE(whiteAlong(frame.get(), vector2d(top.X - shift.X, top.Y - shift.Y),
                         vector2d(bottom.X - shift.X, bottom.Y - shift.Y)),
              2u)
        << "a thread away from the spider; see " << path;
}

}  // namespace
}  // namespace game::test
