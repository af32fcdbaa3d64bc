// The game-play scene's keys, with and without the developer flag, and the
// window focus: the level's sound groups follow it, and losing it during a
// started level opens the in-game menu once.
#include "engine/audio/sound_manager.h"
#include "tests/game/play/play_rig.h"

namespace game::test {
namespace {

bool keyUp(GGamePlayScene* scene, u32 key) {
    RefHandle<CEventInputKeyUp> event = makeRef<CEventInputKeyUp>(0, key, false, false, false, false);
    return scene->onKeyUp(event.get());
}

bool focus(GGamePlayScene* scene, bool active) {
    RefHandle<CEventSystemWindowFocus> event = makeRef<CEventSystemWindowFocus>(active);
    return scene->onActivationChanged(event.get());
}

u32 liveScenes(SceneManager* ui) {
    u32 count = 0;
    for (BaseNode* scene : ui->getChildren()) {
        if (!ui->isRetired(scene)) ++count;
    }
    return count;
}

struct KeyCase {
    u32 key;
    bool developer;
    bool handled;
    const char* resource;  // what the key adds to the stock, if anything
    s32 amount;
};

class GamePlayKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GamePlayKeysTest, KeysActOnlyWithTheDeveloperFlag) {
    const KeyCase& c = GetParam();
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    developerMode = c.developer;
    const s32 before = c.resource ? rig.level->getStock(NameId(c.resource)) : 0;
    EXPECT_EQ(keyUp(rig.scene.get(), c.key), c.handled);
    if (c.resource) {
        EXPECT_EQ(rig.level->getStock(NameId(c.resource)) - before, c.amount);
    }
    developerMode = false;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GamePlayKeysTest,
    ::testing::Values(KeyCase{109, true, true, "Gold", 10}, KeyCase{106, true, true, "Materials", 1000},
                      KeyCase{105, true, true, "Stone", 10}, KeyCase{103, true, true, "Food", 10},
                      KeyCase{111, true, true, nullptr, 0}, KeyCase{75, true, true, nullptr, 0},
                      KeyCase{80, true, true, nullptr, 0}, KeyCase{68, true, true, nullptr, 0},
                      KeyCase{113, true, true, nullptr, 0}, KeyCase{114, true, true, nullptr, 0},
                      KeyCase{65, true, false, nullptr, 0}, KeyCase{109, false, false, "Gold", 0},
                      KeyCase{106, false, false, "Materials", 0}, KeyCase{69, false, false, nullptr, 0},
                      KeyCase{75, false, false, nullptr, 0}, KeyCase{79, false, false, nullptr, 0}));

TEST(GamePlayKeysEffectTest, EscapeOpensTheMenuEvenBeforeTheFirstClick) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    ASSERT_EQ(rig.scene->startState(), LevelStartState::WaitingForClick);
    EXPECT_TRUE(keyUp(rig.scene.get(), GGamePlayScene::kKeyEscape));
    rig.context().step(20);
    EXPECT_NE(rig.ui()->getActiveScene(), rig.scene.get());
}

TEST(GamePlayKeysEffectTest, TheFinishKeyStoresTheResultsAndLeaves) {
    PlayRig rig(2);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    developerMode = true;
    EXPECT_TRUE(keyUp(rig.scene.get(), GGamePlayScene::kKeyFinish));
    developerMode = false;
    rig.context().step(20);
    EXPECT_EQ(rig.player()->getInt(ProfileKey::MaxUnlockedLevelIndex), 2);
    ASSERT_NE(rig.ui()->getActiveScene(), nullptr);
    EXPECT_TRUE(rig.ui()->getActiveScene()->isKindOf(GameTypeId::LevelCompletedScene));
}

TEST(GamePlayKeysEffectTest, TheObjectivesKeyWaitsOnlyForAPauseRequest) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    developerMode = true;
    // Paused, but not by a request: not handled, the level tutorial stays.
    rig.level->setPaused(true);
    ASSERT_NE(rig.scene->tutorials().slot(1), nullptr);
    EXPECT_FALSE(keyUp(rig.scene.get(), GGamePlayScene::kKeyObjectives));
    // Paused by a request (as a tutorial hint pauses it): the tutorials stop
    // and the objectives are forced.
    (void)rig.post<GEventPauseRequest>(true);
    EXPECT_TRUE(keyUp(rig.scene.get(), GGamePlayScene::kKeyObjectives));
    EXPECT_EQ(rig.scene->tutorials().slot(1), nullptr);
    developerMode = false;
}

TEST(GamePlayFocusTest, LosingTheFocusOpensTheMenuOnlyOnTopEnteredAndStarted) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    SoundManager* sounds = rig.context().device()->getSoundManager();
    ASSERT_NE(sounds, nullptr);
    rig.enter();

    // Entered but not started: the sounds pause, no menu.
    EXPECT_FALSE(focus(rig.scene.get(), false));
    EXPECT_TRUE(sounds->getGroup(2).paused);
    EXPECT_TRUE(sounds->getGroup(3).paused);
    rig.context().step(20);
    EXPECT_EQ(rig.ui()->getActiveScene(), rig.scene.get());
    EXPECT_FALSE(focus(rig.scene.get(), true));
    EXPECT_FALSE(sounds->getGroup(2).paused);

    // Started: the menu opens.
    rig.click(rig.scene->startLevelButton());
    (void)rig.scene->updateGamePlay(0);
    ASSERT_TRUE(rig.scene->isLevelStarted());
    EXPECT_FALSE(focus(rig.scene.get(), false));
    rig.context().step(20);
    SceneNode* menu = rig.ui()->getActiveScene();
    ASSERT_NE(menu, rig.scene.get());
    const u32 scenes = liveScenes(rig.ui());

    // With the menu on top: no second menu, and regaining the focus leaves
    // the level's sounds paused.
    EXPECT_FALSE(focus(rig.scene.get(), false));
    rig.context().step(20);
    EXPECT_EQ(liveScenes(rig.ui()), scenes);
    EXPECT_EQ(rig.ui()->getActiveScene(), menu);
    EXPECT_FALSE(focus(rig.scene.get(), true));
    EXPECT_TRUE(sounds->getGroup(2).paused);
    EXPECT_TRUE(sounds->getGroup(3).paused);
}

}  // namespace
}  // namespace game::test
