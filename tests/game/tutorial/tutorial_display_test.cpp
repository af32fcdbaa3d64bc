// A tutorial hint drawn for real by the OpenGL driver in a window and
// compared with the picture kept beside this test: the hint's window with
// its hero, text and skip button, the darkening with a round hole over the
// marked place, the guideline under it and an arrow pointing at it.
#include "engine/core/file_objects.h"
#include "engine/video/image/png_codec.h"
#include "game/nodes/nine_grid_hole_node.h"
#include "tests/game/tutorial/tutorial_rig.h"
#include "tests/support/engine_start.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace game::test {
namespace {

using kyr::test::EngineRig;

const color kClearColour(0xFF203040u);
// llvmpipe's blending and filtering may differ from the kept picture by a
// rounding step or two per channel.
constexpr u32 kChannelTolerance = 3;

DeviceCreationRecord frameRecord() {
    DeviceCreationRecord record;
    record.driverType = static_cast<s32>(VideoDriverType::OpenGL);
    record.width = static_cast<s32>(TutorialRig::kScreen.width);
    record.height = static_cast<s32>(TutorialRig::kScreen.height);
    record.bits = 32;
    record.audioType = AudioDriverType::Null;
    return record;
}

RefHandle<Image> loadPng(const std::string& path) {
    RefHandle<DiskReadFile> file = makeRef<DiskReadFile>(fromUtf8(path.c_str()));
    return loadPngImage(file.get(), ResourceKey());
}

void savePng(const Image* image, const std::string& path) {
    RefHandle<DiskWriteFile> file = makeRef<DiskWriteFile>(fromUtf8(path.c_str()), false);
    (void)writePngImage(file.get(), image);
}

template <class T>
RefHandle<T> loadNode(EngineRig& rig, const c16* path) {
    RefHandle<Resource> loaded = rig.content()->get(kContentSceneNode, stringw(path), false);
    return RefHandle<T>::share(dynamic_cast<T*>(loaded.get()));
}

TEST(TutorialPictureTest, AHintWithItsHoleGuidelineAndArrowMatchesTheKeptPicture) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "No display to open the engine's window on: " << SDL_GetError();
    }
    TempDir content;
    writeTutorialContent(content);
    EngineRig rig;
    if (!rig.start(frameRecord(), content.path().string(), kClearColour)) {
        if (!rig.device() || !rig.driver()) GTEST_SKIP() << "No OpenGL context for the engine's window";
        FAIL() << "The engine's managers could not be made";
    }
    ASSERT_EQ(rig.driver()->getDriverType(), VideoDriverType::OpenGL);
    registerTutorialTestClasses();
    RefHandle<TemplateCollectionNode> templates = loadNode<TemplateCollectionNode>(rig, u"TutorialTemplates.kscn");
    ASSERT_TRUE(templates);
    rig.scenes()->setTemplateCollection(templates.get());
    RefHandle<SceneNode> scene = loadNode<SceneNode>(rig, u"GamePlay.kscn");
    ASSERT_TRUE(scene);
    ASSERT_TRUE(rig.scenes()->setRootScene(scene.get()));
    scene->updateWorldTransform();
    BaseNode* uiParent = scene->findChild(NameId("Scene"), 1);
    ASSERT_NE(uiParent, nullptr);

    RefHandle<TutorialController> c = makeRef<TutorialController>(uiParent, templates.get(), nullptr, nullptr, nullptr);
    RefHandle<XmlReader> script =
        rig.device()->getFileSystem()->createXmlReader(stringw(u"scripts/Picture.xml"));
    ASSERT_TRUE(script);
    c->load(script.get(), nullptr);
    map<NameId, BaseNode*> markers;
    markers.insert(NameId("Place"), scene->findChild(NameId("Place"), -1));
    c->setMarkers(markers);
    c->start(0);
    ASSERT_TRUE(c->isHoleShown());
    // The hole's easing, run to its end at once.
    while (c->highlight()->onTimer(100)) {
    }
    ASSERT_TRUE(c->highlight()->guideline()->isVisible());
    ASSERT_EQ(c->arrowLayer()->getChildren().size(), 1u);

    ASSERT_TRUE(rig.runFrames(2)) << "The device's loop drew no frame";
    Image* actual = rig.drawer()->picture();
    ASSERT_NE(actual, nullptr);
    const std::string reference = std::string(KYR_TEST_DIR) + "/tutorial_hint.png";
    RefHandle<Image> expected = loadPng(reference);
    const u32 difference = expected ? kyr::test::maxChannelDifference(actual, expected.get(), false) : 256u;
    if (difference > kChannelTolerance) {
        const std::string written = std::string(KYR_BINARY_DIR) + "/tutorial_hint_actual.png";
        savePng(actual, written);
        ADD_FAILURE() << "The frame differs from " << reference << " by " << difference
                      << " per channel; the actual picture is in " << written;
    }
    c->stop();
    c = nullptr;
}

}  // namespace
}  // namespace game::test
