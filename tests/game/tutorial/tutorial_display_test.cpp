// A tutorial hint drawn for real by the OpenGL driver in a window and
// compared with the picture kept beside this test: the hint's window with
// its hero, text and skip button, the darkening with a round hole over the
// marked place, the guideline under it and an arrow pointing at it.
#include "game/nodes/nine_grid_hole_node.h"
#include "tests/game/tutorial/tutorial_rig.h"
#include "tests/support/engine_window.h"
#include "tests/support/kept_pictures.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

using kyr::test::EngineRig;

const color kClearColour(0xFF203040u);

DeviceCreationRecord frameRecord() {
    return kyr::test::windowRecord(static_cast<s32>(TutorialRig::kScreen.width),
                                   static_cast<s32>(TutorialRig::kScreen.height));
}

template <class T>
RefHandle<T> loadNode(EngineRig& rig, const c16* path) {
    RefHandle<Resource> loaded = rig.content()->get(kContentSceneNode, stringw(path), false);
    return RefHandle<T>::share(dynamic_cast<T*>(loaded.get()));
}

TEST(TutorialPictureTest, AHintWithItsHoleGuidelineAndArrowMatchesTheKeptPicture) {
    std::string why;
    if (!kyr::test::displayAvailable(&why)) GTEST_SKIP() << "No display to open the engine's window on: " << why;
    TempDir content;
    writeTutorialContent(content);
    EngineRig rig;
    KYR_START_ENGINE_WINDOW(rig, frameRecord(), content.path().string(), kClearColour);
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
    // The window's own button as "Go on", as the game's hint slots show it
    // beside the script's skip button (with the skip caption it would give
    // way to that one).
    c->setSkipButtonText(stringw(u"%GamePlay_TutorialClickToContinue%"));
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
    kyr::test::expectKeptPicture(actual, "tutorial_hint");
    c->stop();
    c = nullptr;
}

}  // namespace
}  // namespace game::test
