// The video scene: the chosen clip, the end of a clip or Esc, and where the
// scene leads after each clip.
#include "game/scenes/video_scene.h"

#include "engine/device/cursor_control.h"
#include "game/nodes/video_node.h"
#include "game/scenes/intro_scene.h"
#include "game/scenes/map_scene.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Plays through the life of the video scene: preparing a clip, entering, ending by Esc, by finish
// or by a tick, and the scene that follows. VideoRig loads this layout, in which only Clip1 is a
// real video node, so Clip2 serves as the clip that cannot be found. A test calls prepare first,
// which loads the scene and picks the clip, and then enter, which places it over a plain scene, a
// map or nothing. The outcome is read from the active scene.
const char* const kVideoScene = R"(<SceneNode Type="GVideoScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="GVideoNode"><Properties><string Name="Name" Value="Clip1"/></Properties></SceneNode>
    <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="Clip2"/></Properties></SceneNode>
  </SceneNode>
</SceneNode>)";

// What lies under the video scene. With None the video is itself the root scene, so there is
// nothing to return to.
enum class Below { Plain, Map, None };

class VideoRig {
public:
    VideoRig() {
        fixture.write("scenes/VideoScene.kscn", kVideoScene);
        // Ending in the main menu leads through the intro scene, so its layout has to exist even
        // though it is empty.
        fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
        fixture.start();
    }
    ~VideoRig() {
        video = nullptr;
        below = nullptr;
    }
    // Loads the scene and prepares the clip; true when it has it.
    bool prepare(bool first) {
        // A fresh scene is loaded on each call, so a second prepare in one test starts without the
        // first one's clip.
        video = fixture.load<GVideoScene>("scenes/VideoScene.kscn");
        EXPECT_TRUE(video);
        return first ? video->prepareClip1() : video->prepareClip2();
    }
    // Needs prepare beforehand, because it enters the scene that prepare loaded.
    void enter(Below kind) {
        if (kind == Below::None) {
            ASSERT_TRUE(fixture.ui()->setRootScene(video.get()));
            return;
        }
        // The map handle is converted to the base handle type so that both branches of the
        // conditional have the same type.
        below = kind == Below::Map ? RefHandle<GBaseSceneNode>(makeRef<GMapScene>(fixture.key()))
                                   : makeRef<GBaseSceneNode>(fixture.key());
        ASSERT_TRUE(fixture.openOver(below.get(), video.get(), false));
    }
    [[nodiscard]] bool inLoadingScene() const {
        SceneNode* active = fixture.ui()->getActiveScene();
        // The active scene may be null, so it is tested before its type is asked for.
        return active && active->isKindOf(GameTypeId::IntroScene);
    }

    test::SceneFixture fixture;
    RefHandle<GVideoScene> video;
    RefHandle<GBaseSceneNode> below;
};

TEST(VideoSceneTest, ClipsAreFoundByNameOnlyAsVideoNodes) {
    VideoRig rig;
    EXPECT_TRUE(rig.prepare(true));
    EXPECT_TRUE(rig.video->isFirstClip());
    EXPECT_NE(rig.video->videoNode(), nullptr);
    // "Clip2" is not a video node here.
    EXPECT_FALSE(rig.prepare(false));
    // The choice of clip is kept even though the node was not found; where the scene leads later
    // depends on it.
    EXPECT_FALSE(rig.video->isFirstClip());
    EXPECT_EQ(rig.video->videoNode(), nullptr);
}

TEST(VideoSceneTest, EnteringStartsTheClipHidesTheCursorAndLeavingShowsIt) {
    VideoRig rig;
    ASSERT_TRUE(rig.prepare(true));
    // Looping, pause and cursor are first set to the opposite of what entering must produce, so a
    // scene that changes nothing would fail.
    rig.video->videoNode()->setLooped(true);
    rig.video->videoNode()->setPaused(true);
    CCursorControl* cursor = rig.fixture.context().device()->getCursorControl();
    cursor->setVisible(true);
    rig.enter(Below::Plain);
    EXPECT_FALSE(cursor->isVisible());
    EXPECT_FALSE(rig.video->videoNode()->getLooped());
    EXPECT_FALSE(rig.video->videoNode()->isPaused());
    RefHandle<CEventInputKeyUp> esc = test::keyUp(27);
    EXPECT_TRUE(rig.video->handleEvent(esc.get()));
    // No time has run since the key, so the cursor has to come back while the event is being
    // handled.
    EXPECT_TRUE(cursor->isVisible());
}

TEST(VideoSceneTest, WhereTheSceneLeadsAfterEachClip) {
    struct Case {
        const char* what;
        bool firstClip;
        Below below;
        bool toMainMenu;
    };
    // The first clip returns to whatever is below. The final clip returns only to a map; over a
    // plain scene or over nothing it goes to the main menu.
    const Case cases[] = {
        {"the intro returns to the level", true, Below::Plain, false},
        {"the intro shown from the map returns to it", true, Below::Map, false},
        {"the final clip after the last level ends in the main menu", false, Below::Plain, true},
        {"the final clip shown from the map returns to it", false, Below::Map, false},
        {"the final clip with nothing below ends in the main menu", false, Below::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoRig rig;
        (void)rig.prepare(c.firstClip);
        rig.enter(c.below);
        // Ends the scene directly, so the outcome does not depend on playback. Clip2 could not be
        // prepared in this layout, yet the destination still follows from the clip chosen.
        rig.video->finish();
        rig.fixture.run(50);
        EXPECT_EQ(rig.inLoadingScene(), c.toMainMenu);
        if (!c.toMainMenu) {
            EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.below.get());
        }
    }
}

TEST(VideoSceneTest, TheEndOfTheClipOrAMissingClipEndsTheSceneAtTheFirstTick) {
    for (bool first : {true, false}) {
        SCOPED_TRACE(first);
        VideoRig rig;
        // Clip1 has no file, so its stream is over at once; Clip2 is missing.
        (void)rig.prepare(first);
        // A map is the scene to which both clips return. Over a plain scene the second round would
        // end in the main menu instead.
        rig.enter(Below::Map);
        rig.fixture.run(200);
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.below.get());
    }
}

TEST(VideoSceneTest, OnlyEscSkipsAndNoKeyReachesTheScenesBelow) {
    VideoRig rig;
    ASSERT_TRUE(rig.prepare(true));
    rig.enter(Below::Plain);
    // Enter, Space and the letter A are each reported as handled, which keeps them from the scenes
    // below, and the video stays active.
    for (u32 key : {13u, 32u, 65u}) {
        RefHandle<CEventInputKeyUp> event = test::keyUp(key);
        EXPECT_TRUE(rig.video->handleEvent(event.get()));
        EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.video.get());
    }
}

}  // namespace
}  // namespace game
