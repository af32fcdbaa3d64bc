// The game scene base: aspect-ratio choice, going back on keys, the jump to
// the loading scene, the developer overlay and the scene timer.
#include "game/nodes/base_scene_node.h"

#include "engine/device/engine_services.h"
#include "engine/scene/node_factory.h"
#include "game/scenes/debug_stats_scene.h"
#include "game/scenes/intro_scene.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

namespace game {
namespace {

// Puts GBaseSceneNode objects into a running SceneFixture and checks the outcome through the ui's
// active scene and the fixture's list of live scenes. A scene test starts the fixture, sets a root
// scene, then navigates or hands over events, with run() letting time pass in between. Tests that
// need a scene file write it before start(). The shared developerMode flag is set just before the
// scene change that should bring the overlay. The aspect-ratio and build-text checks call plain
// functions and need no fixture.
TEST(AspectRatioTest, NearestLayoutForTheScreenShape) {
    struct Case {
        s32 width;
        s32 height;
        const char* state;
    };
    // The expected name is that of the nearest ratio, not an exact match: 1300x900 is 1.44, which
    // lies 0.06 from 3/2 but 0.11 from 4/3. Shapes outside the range take the end values, so
    // 1280x1024 (1.25) gives 4/3 and 2560x1080 (2.37) gives 16/9. A screen of 0x0 must not divide
    // by zero and falls to 4/3.
    const Case cases[] = {
        {1280, 1024, "Ratio_4/3"}, {1024, 768, "Ratio_4/3"},  {1152, 768, "Ratio_3/2"},
        {1440, 900, "Ratio_16/10"}, {1920, 1080, "Ratio_16/9"}, {2560, 1080, "Ratio_16/9"},
        {1366, 768, "Ratio_16/9"},  {1300, 900, "Ratio_3/2"},   {0, 0, "Ratio_4/3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aspectRatioStateNameFor(c.width, c.height), NameId(c.state)) << c.width << "x" << c.height;
    }
}

// Returns a new event that the caller owns; each use below passes it straight to RefHandle::adopt,
// which takes over that first reference.
CEventInputKeyUp* keyUp(u32 key) { return new CEventInputKeyUp(0, key, false, false, false, false); }

TEST(BaseSceneTest, EscOrEnterGoBackOnlyWhenAsked) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<GBaseSceneNode> first = makeRef<GBaseSceneNode>(ResourceKey());
    RefHandle<GBaseSceneNode> second = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(first.get()));
    fixture.run(50);
    RefHandle<CEventInputKeyUp> esc = RefHandle<CEventInputKeyUp>::adopt(keyUp(27));
    RefHandle<CEventInputKeyUp> enter = RefHandle<CEventInputKeyUp>::adopt(keyUp(13));
    RefHandle<CEventInputKeyUp> other = RefHandle<CEventInputKeyUp>::adopt(keyUp(65));

    // Until backOnKey is set, even Esc is left unhandled, so a scene has to opt in to this way
    // back.
    EXPECT_FALSE(first->handleEvent(esc.get()));
    first->backOnKey = true;
    // Without a previous scene: handled all the same, nothing changes.
    EXPECT_TRUE(first->handleEvent(enter.get()));
    EXPECT_EQ(fixture.ui()->getActiveScene(), first.get());

    // The navigation makes the first scene the previous one of the second, which gives Esc
    // somewhere to go. The flag is set per scene, so the second needs its own.
    ASSERT_TRUE(first->navigate(second.get(), true));
    fixture.run(50);
    second->backOnKey = true;
    EXPECT_FALSE(second->handleEvent(other.get()));
    EXPECT_TRUE(second->handleEvent(esc.get()));
    EXPECT_EQ(fixture.ui()->getActiveScene(), first.get());
}

TEST(BaseSceneTest, TimeInSceneCountsFromTheEntryWhileFocused) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<GBaseSceneNode> scene = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(scene.get()));
    fixture.run(20);
    ASSERT_TRUE(scene->isFocused());
    const s32 before = scene->timeInScene;
    fixture.run(300);
    // The bound is 30 below the 300 that were run, leaving slack for frame steps that do not add
    // up exactly.
    EXPECT_GE(scene->timeInScene - before, 270);
    scene->setFocus(false);
    const s32 unfocused = scene->timeInScene;
    fixture.run(300);
    // Equality can be exact here because an unfocused scene must add nothing at all, however long
    // it runs.
    EXPECT_EQ(scene->timeInScene, unfocused);
}

const char* const kIntroScene = R"(<SceneNode Type="GIntroScene"></SceneNode>)";

TEST(BaseSceneTest, GoToLoadingSceneReplacesOrNavigates) {
    test::SceneFixture fixture;
    fixture.write("scenes/IntroScene.kscn", kIntroScene);
    fixture.start();
    RefHandle<GBaseSceneNode> first = makeRef<GBaseSceneNode>(ResourceKey());
    RefHandle<GBaseSceneNode> second = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(first.get()));
    ASSERT_TRUE(first->navigate(second.get(), true));
    fixture.run(50);

    // Mode 3: the caller navigates to the loading scene.
    ASSERT_TRUE(second->goToLoadingScene(LoadingMode::GivenScene, stringw(u"scenes/Other.kscn"), true));
    SceneNode* active = fixture.ui()->getActiveScene();
    ASSERT_TRUE(active && active->isKindOf(GameTypeId::IntroScene));
    EXPECT_EQ(static_cast<GIntroScene*>(active)->mode(), LoadingMode::GivenScene);
    EXPECT_EQ(active->getPreviousScene(), second.get());
    // Navigating keeps the callers alive: first, second and the loading scene make three.
    EXPECT_EQ(fixture.liveScenes().size(), 3u);
    fixture.run(50);

    // Modes 0-2: the loading scene is the only scene.
    for (s32 mode : {LoadingMode::MainMenu, LoadingMode::Map, LoadingMode::Level}) {
        SCOPED_TRACE(mode);
        // The caller is fetched anew on each pass because the previous call replaced all the
        // scenes. On the first pass it is the loading scene opened above, so this also covers a
        // loading scene that starts another.
        SceneNode* caller = fixture.ui()->getActiveScene();
        ASSERT_TRUE(static_cast<GBaseSceneNode*>(caller)->goToLoadingScene(mode, stringw(), false));
        // Asserted rather than expected, since the next line indexes the first element of the
        // list.
        ASSERT_EQ(fixture.liveScenes().size(), 1u);
        BaseNode* only = fixture.liveScenes()[0];
        ASSERT_TRUE(only->isKindOf(GameTypeId::IntroScene));
        EXPECT_EQ(static_cast<GIntroScene*>(only)->mode(), mode);
        fixture.run(30);
    }
}

TEST(BaseSceneTest, GoToLoadingSceneWithoutTheFileChangesNothing) {
    test::SceneFixture fixture;
    // The file is present, but its root is a GLogosScene and not a GIntroScene. The call must then
    // return false and leave the current scene active and alone in the list.
    fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GLogosScene"></SceneNode>)");
    fixture.start();
    RefHandle<GBaseSceneNode> scene = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(scene.get()));
    EXPECT_FALSE(scene->goToLoadingScene(LoadingMode::MainMenu, stringw(), false));
    EXPECT_EQ(fixture.ui()->getActiveScene(), scene.get());
    EXPECT_EQ(fixture.liveScenes().size(), 1u);
}

// Counts the live scenes that are developer overlays, so that a duplicate shows up as 2 and not
// merely as present.
u32 overlays(const test::SceneFixture& fixture) {
    u32 count = 0;
    for (BaseNode* scene : fixture.liveScenes()) count += scene->isKindOf(GameTypeId::DebugStatsScene) ? 1 : 0;
    return count;
}

TEST(BaseSceneTest, TheDeveloperOverlayComesOnceAndOnlyInDeveloperMode) {
    test::SceneFixture fixture;
    fixture.write("scenes/IntroScene.kscn", kIntroScene);
    fixture.start();
    RefHandle<GBaseSceneNode> first = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(first.get()));
    EXPECT_EQ(overlays(fixture), 0u);

    // Turned on only after the first scene was entered without an overlay, so the one counted next
    // must come from the navigation.
    developerMode = true;
    RefHandle<GBaseSceneNode> second = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(first->navigate(second.get(), true));
    EXPECT_EQ(overlays(fixture), 1u);
    fixture.run(50);
    // Going back enters the first scene again while developer mode is on; the count has to stay at
    // 1 because an overlay is already there.
    ASSERT_TRUE(second->back(0));
    fixture.run(50);
    EXPECT_EQ(overlays(fixture), 1u);
    // The overlay lies above everything and does not take the input.
    for (BaseNode* scene : fixture.liveScenes()) {
        if (scene->isKindOf(GameTypeId::DebugStatsScene)) {
            EXPECT_EQ(scene->getPosition().Z, 10000.0f);
            EXPECT_EQ(scene->getName(), NameId("GDebugStatsScene"));
        }
    }
    EXPECT_FALSE(fixture.ui()->getActiveScene()->isKindOf(GameTypeId::DebugStatsScene));

    // The loading scene replaces every scene, overlay included, and a new
    // overlay comes with it.
    ASSERT_TRUE(first->goToLoadingScene(LoadingMode::MainMenu, stringw(), false));
    EXPECT_EQ(overlays(fixture), 1u);
    // Two scenes remain, the loading scene and its overlay; first is still held by the test's
    // handle but is no longer live.
    EXPECT_EQ(fixture.liveScenes().size(), 2u);
}

TEST(DebugStatsSceneTest, ShowsTheBuildAndTheFrameRate) {
    // The time is given in seconds since 1970 and shown in UTC, so 0 gives midnight on Jan 1 1970.
    // The day carries no padding ("Mar 7"), and 951782400 is exactly 11016 days, which lands on
    // the leap day of 2000.
    EXPECT_EQ(toUtf8(buildInfoTextFor(8306, 1362655475)), "Build: 8306 Date: Thu, Mar 7 11:24:35 2013");
    EXPECT_EQ(toUtf8(buildInfoTextFor(1, 0)), "Build: 1 Date: Thu, Jan 1 00:00:00 1970");
    EXPECT_EQ(toUtf8(buildInfoTextFor(12, 951782400)), "Build: 12 Date: Tue, Feb 29 00:00:00 2000");

    test::SceneFixture fixture;
    fixture.start();
    // Must come before setRootScene, as the overlay is looked for right after the root scene is
    // set.
    developerMode = true;
    RefHandle<GBaseSceneNode> scene = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(fixture.ui()->setRootScene(scene.get()));
    GDebugStatsScene* overlay = nullptr;
    for (BaseNode* node : fixture.liveScenes()) {
        if (node->isKindOf(GameTypeId::DebugStatsScene)) overlay = static_cast<GDebugStatsScene*>(node);
    }
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(overlay->statsText(), nullptr);
    EXPECT_EQ(overlay->getChildren().size(), 1u);
    // Runs for more than a second before the text is read, so the frame rate has frames to count.
    fixture.run(1100, 50);
    const std::string text = toUtf8(overlay->statsText()->getText());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("Build: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nfps: "), std::string::npos) << text;
}

}  // namespace
}  // namespace game
