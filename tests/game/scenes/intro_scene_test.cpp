// The loading scene: which step table a job runs, one step per tick, the
// bar's fill after each, and what happens when the level cannot be loaded.
#include "game/scenes/intro_scene.h"

#include "engine/device/timer_manager.h"
#include "engine/nodes/sprite_node.h"
#include "engine/scene/image_texture.h"
#include "engine/scene/profile_manager.h"
#include "game/config/global_config.h"
#include "tests/support/scene_fixture.h"
#include "tests/support/image_files.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <vector>

namespace game {
namespace {

// A loading scene that records its steps and the bar's fill when each
// step runs, running only the steps it is told to run for real.
class RecordingIntro : public GIntroScene {
public:
    using GIntroScene::GIntroScene;

    // The step and the fill are recorded before the step runs, so each entry in fills is the width
    // left by the steps done earlier. Without a bar, -1 is recorded, which no real width can be.
    // Steps other than runForReal are only noted, so a whole job can run with no content files.
    void runStep(LoadingStep step) override {
        steps.push_back(step);
        fills.push_back(fill ? fill->getBounds().X : -1.0f);
        if (step == runForReal) GIntroScene::runStep(step);
    }

    // Gives the scene a bar 400 wide under "Scene" and binds it.
    void addBar() {
        // The nodes are built under the names the scene looks for. The background's width of 400
        // is what a full bar measures, and the fill starts at width 0.
        RefHandle<BaseNode> scene = makeRef<BaseNode>(ResourceKey(), this);
        scene->setName(NameId("Scene"));
        RefHandle<BaseNode> area = makeRef<BaseNode>(ResourceKey(), scene.get());
        area->setName(NameId("ProgressBg"));
        area->setBounds(vector3d(400.0f, 20.0f, 0.0f));
        RefHandle<BaseNode> progress = makeRef<BaseNode>(ResourceKey(), scene.get());
        progress->setName(NameId("Progress"));
        progress->setBounds(vector3d(0.0f, 20.0f, 0.0f));
        // A plain pointer that does not own the node: it holds good only while the scene keeps the
        // node in its tree.
        fill = progress.get();
        // Comes last, because binding can find the bar only once its nodes are there and named.
        afterLoad();
    }

    std::vector<LoadingStep> steps;
    std::vector<f32> fills;
    BaseNode* fill = nullptr;
    // A number meant to match no named step, so by default every step is recorded and none is run
    // for real.
    LoadingStep runForReal = static_cast<LoadingStep>(1000);

protected:
    // Protected, so that a scene can't be put on the stack or deleted directly. It is made with
    // makeRef and goes away with its handles.
    ~RecordingIntro() override = default;
};

// Copies the steps of a table, without their weights, into a vector that can be compared with the
// recorded steps in one check. The table's length comes back through the count argument.
std::vector<LoadingStep> stepsOf(LoadingTable table) {
    u32 count = 0;
    const LoadingStepEntry* entries = loadingTableSteps(table, &count);
    std::vector<LoadingStep> steps;
    for (u32 i = 0; i < count; ++i) steps.push_back(entries[i].step);
    return steps;
}

TEST(IntroSceneTest, TablesKeepTheirOrderAndWeights) {
    struct Case {
        LoadingTable table;
        u32 count;
        f32 total;
    };
    // The totals are what the bar's fill is divided by, so a changed weight moves every later
    // position of the bar. For the first menu job the sum is 495 + 10 + 384 + 117 + 56 = 1062.
    for (const Case& c : {Case{LoadingTable::FirstMenu, 5, 1062}, Case{LoadingTable::Menu, 3, 617},
                          Case{LoadingTable::Map, 4, 541}, Case{LoadingTable::Level, 13, 1495},
                          Case{LoadingTable::LevelRestart, 4, 434}, Case{LoadingTable::GivenScene, 2, 60}}) {
        u32 count = 0;
        const LoadingStepEntry* entries = loadingTableSteps(c.table, &count);
        f32 total = 0.0f;
        for (u32 i = 0; i < count; ++i) total += entries[i].weight;
        EXPECT_EQ(count, c.count);
        // Compared exactly: whole numbers of this size add up in f32 without rounding.
        EXPECT_EQ(total, c.total);
    }
    EXPECT_EQ(stepsOf(LoadingTable::FirstMenu).front(), LoadingStep::LoadSoundPack);
    EXPECT_EQ(stepsOf(LoadingTable::Level).back(), LoadingStep::StartLevel);
}

// Runs a job from a fresh entry until every step has run.
RefHandle<RecordingIntro> runJob(test::SceneFixture& fixture, s32 mode, u32 ms = 1000) {
    // The bar and the job are set before the scene becomes the root, so both are in place when the
    // first step runs. The handle is returned because the caller reads the recorded steps after
    // the job is over.
    RefHandle<RecordingIntro> intro = makeRef<RecordingIntro>(ResourceKey());
    intro->addBar();
    intro->setMode(mode, stringw(), false);
    EXPECT_TRUE(fixture.ui()->setRootScene(intro.get(), NameId("NavToFirst")));
    fixture.run(ms);
    return intro;
}

TEST(IntroSceneTest, ChoosesTheTableByJobAndEntry) {
    // One fixture serves all the cases on purpose. The second main menu job gets the shorter table
    // only because the first one has already run in the same fixture, so neither the order of the
    // cases nor the shared fixture can be changed freely.
    test::SceneFixture fixture;
    fixture.start();
    struct Case {
        s32 mode;
        LoadingTable table;
    };
    // The first menu job of a run loads the sound pack and the common atlas;
    // later ones do not.
    for (const Case& c : {Case{LoadingMode::MainMenu, LoadingTable::FirstMenu}, Case{LoadingMode::MainMenu, LoadingTable::Menu},
                          Case{LoadingMode::Map, LoadingTable::Map}, Case{LoadingMode::Level, LoadingTable::Level},
                          Case{LoadingMode::GivenScene, LoadingTable::GivenScene}}) {
        SCOPED_TRACE(static_cast<int>(c.table));
        RefHandle<RecordingIntro> intro = runJob(fixture, c.mode);
        EXPECT_EQ(intro->table(), c.table);
        EXPECT_EQ(intro->steps, stepsOf(c.table));
        // The next step equal to the count means that the job ran to its end and did not stop
        // partway.
        EXPECT_EQ(intro->nextStep(), intro->stepCount());
    }
}

TEST(IntroSceneTest, GoingBackToALevelJobRunsTheRestartTable) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<RecordingIntro> intro = runJob(fixture, LoadingMode::Level);
    // An empty scene stands in for the level: going back from it enters the same loading scene a
    // second time, which is what selects the restart table.
    RefHandle<GBaseSceneNode> above = makeRef<GBaseSceneNode>(ResourceKey());
    ASSERT_TRUE(intro->navigate(above.get(), false));
    fixture.run(100);
    // Drops the 13 steps of the first entry, so that the final comparison sees only those of the
    // second.
    intro->steps.clear();
    ASSERT_TRUE(above->back(0));
    fixture.run(1000);
    EXPECT_EQ(intro->table(), LoadingTable::LevelRestart);
    EXPECT_EQ(intro->steps, stepsOf(LoadingTable::LevelRestart));
}

// The menu and the map cover the whole screen: the loading scene under
// them is neither drawn nor ticking, and stays in the chain holding what it
// loaded.
TEST(IntroSceneTest, TheSceneItOpensHidesItAndStopsItsTimers) {
    struct Case {
        s32 mode;
        LoadingStep opener;
        const char* file;
    };
    // Each job runs just its opening step for real, and that step needs only the one scene file
    // written below.
    for (const Case& c : {Case{LoadingMode::MainMenu, LoadingStep::OpenMainMenu, "scenes/MainMenuScene.kscn"},
                          Case{LoadingMode::Map, LoadingStep::OpenMap, "scenes/MapNewScene.kscn"}}) {
        SCOPED_TRACE(c.file);
        test::SceneFixture fixture;
        // An empty scene is enough, since the test looks at what opening it does to the loading
        // scene and not at its content.
        fixture.write(c.file, R"(<SceneNode Type="SceneNode"></SceneNode>)");
        fixture.start();
        // A key of the fixture's content, against which the file is found.
        RefHandle<RecordingIntro> intro = makeRef<RecordingIntro>(fixture.key());
        intro->addBar();
        intro->runForReal = c.opener;
        intro->setMode(c.mode, stringw(), false);
        ASSERT_TRUE(fixture.ui()->setRootScene(intro.get(), NameId("NavToFirst")));
        fixture.run(1000);
        SceneNode* opened = fixture.ui()->getActiveScene();
        ASSERT_NE(opened, intro.get());
        ASSERT_NE(opened, nullptr);
        // The loading scene is still the one before the opened scene, so going back could reach it
        // even though it is hidden and its timers stand still.
        EXPECT_EQ(opened->getPreviousScene(), intro.get());
        EXPECT_FALSE(intro->isVisible());
        ASSERT_NE(intro->getTimerManager(), nullptr);
        EXPECT_FALSE(intro->getTimerManager()->isRunning());
        EXPECT_TRUE(opened->isVisible());
    }
}

TEST(IntroSceneTest, TheBarFillsByTheShareOfWeightDone) {
    test::SceneFixture fixture;
    fixture.start();
    RefHandle<RecordingIntro> intro = runJob(fixture, LoadingMode::MainMenu);
    // Fills seen as each step starts: the weights done before it, of 1062.
    const f32 weights[] = {495, 10, 384, 117, 56};
    ASSERT_EQ(intro->fills.size(), 5u);
    f32 done = 0.0f;
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(intro->fills[i], 400.0f * done / 1062.0f) << i;
        // Added after the check, because a step sees only the weights of the steps before it.
        done += weights[i];
    }
    // The last step's weight shows only after the job, when the bar is full. The height must stay
    // at 20, since filling changes the width alone.
    EXPECT_FLOAT_EQ(intro->fill->getBounds().X, 400.0f);
    EXPECT_FLOAT_EQ(intro->fill->getBounds().Y, 20.0f);
}

TEST(IntroSceneTest, ADeadLevelGoesToTheMapAfterTheStepAndRunsNoMore) {
    test::SceneFixture fixture;
    fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
    fixture.start();
    ASSERT_TRUE(fixture.context().device()->getProfileManager()->addProfile(stringw(u"Ann")));
    ASSERT_TRUE(fixture.context().device()->getProfileManager()->selectProfile(0));
    // Index 2 counts from zero, so the folder and file names below carry the number 3.
    fixture.context().device()->getProfileManager()->activeProfile->setInt("LevelIndex", 2);
    // Set up before the scene runs, so that the lines logged by the failing steps are caught.
    kyr::test::LogCapture log;
    RefHandle<RecordingIntro> intro = makeRef<RecordingIntro>(ResourceKey());
    intro->addBar();
    // The one step run for real is the one that must fail: no Level.kscn has been written for
    // level 3.
    intro->runForReal = LoadingStep::LoadLevelScene;
    intro->setMode(LoadingMode::Level, stringw(), false);
    // The paths are ready as soon as the job is set, before the scene is entered.
    EXPECT_EQ(toUtf8(intro->levelFolder()), "levels/level3/");
    EXPECT_EQ(toUtf8(intro->levelAtlasPath()), "atlases/Level3.xml");
    EXPECT_EQ(toUtf8(intro->levelTemplatesPath()), "levels/level3/Templates.kscn");
    EXPECT_EQ(toUtf8(intro->levelSoundPackPath()), "sounds/SoundPackLevel3.xml");
    ASSERT_TRUE(fixture.ui()->setRootScene(intro.get(), NameId("NavToFirst")));
    // Long enough for two jobs: the level job up to its failing step, and then the map job of the
    // loading scene that takes its place.
    fixture.run(1500);
    EXPECT_TRUE(log.hasLine("ERR: Unable to load level scene: levels/level3/Level.kscn"));
    ASSERT_FALSE(intro->steps.empty());
    // The failing step is the last one recorded, so none of the steps after it in the table was
    // started.
    EXPECT_EQ(intro->steps.back(), LoadingStep::LoadLevelScene);
    const std::vector<BaseNode*> live = fixture.liveScenes();
    // Only the new loading scene is left. It comes from IntroScene.kscn and is a plain
    // GIntroScene, so its steps all run for real, which is how the map's opening step comes to log
    // its own failure.
    ASSERT_EQ(live.size(), 1u);
    ASSERT_TRUE(live[0]->isKindOf(GameTypeId::IntroScene));
    EXPECT_NE(live[0], intro.get());
    EXPECT_EQ(static_cast<GIntroScene*>(live[0])->mode(), LoadingMode::Map);
    // The map's scene is not there yet: its navigation fails with a line.
    EXPECT_TRUE(log.hasLine("ERR: Unable to open scene: scenes/MapNewScene.kscn"));
}

TEST(IntroSceneTest, ThePlayersLevelPicksTheBackground) {
    test::SceneFixture fixture;
    // The size of the picture does not matter here, as only the path of the chosen texture is
    // compared.
    RefHandle<Image> small = kyr::test::makeGreyImage(8, 8, 100, false);
    fixture.write("scenes/Loading/Load_BG.jpg", kyr::test::encodeJpeg(small.get(), 90));
    fixture.write("scenes/Loading/Load_BG2.jpg", kyr::test::encodeJpeg(small.get(), 90));
    fixture.start();
    ProfileManager* profiles = fixture.context().device()->getProfileManager();
    ASSERT_TRUE(profiles->addProfile(stringw(u"Ann")));
    ASSERT_TRUE(profiles->selectProfile(0));
    SettingEntry entry;
    entry.index = 2;
    // The pair covers LevelIndex 4 but not 6. The entry's index 2 is the number in Load_BG2.jpg.
    entry.levels.push_back({3, 6});
    fixture.app()->globalConfig()->settings.push_back(entry);

    struct Case {
        s32 levelIndex;
        const char* picture;  // "" keeps the scene file's
    };
    // Level index -1 gets the plain picture, 4 falls under the entry above, and 6 matches no
    // entry, so the sprite is left alone.
    for (const Case& c : {Case{-1, "scenes/Loading/Load_BG.jpg"}, Case{4, "scenes/Loading/Load_BG2.jpg"},
                          Case{6, ""}}) {
        SCOPED_TRACE(c.levelIndex);
        profiles->activeProfile->setInt("LevelIndex", c.levelIndex);
        RefHandle<RecordingIntro> intro = makeRef<RecordingIntro>(ResourceKey());
        RefHandle<BaseNode> scene = makeRef<BaseNode>(ResourceKey(), intro.get());
        scene->setName(NameId("Scene"));
        // The sprite starts without a texture, so a null texture at the end shows that the scene
        // did not touch it.
        RefHandle<SpriteNode> bg = makeRef<SpriteNode>(ResourceKey(), scene.get());
        bg->setName(NameId("Bg"));
        intro->afterLoad();
        intro->setMode(LoadingMode::Map, stringw(), false);
        // No time is run after this: the background is already chosen when the scene has been made
        // the root.
        ASSERT_TRUE(fixture.ui()->setRootScene(intro.get(), NameId("NavToFirst")));
        AtlasTexture* picture = bg->getAtlasTexture();
        if (c.picture[0]) {
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(toUtf8(picture->getResourceKey().name()), c.picture);
        } else {
            EXPECT_EQ(picture, nullptr);
        }
    }
}

}  // namespace
}  // namespace game
