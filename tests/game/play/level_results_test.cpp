// The level results in the player's profile (first completion, replays,
// modes, a clockless level, a profile index no list can hold) and the way
// out: the level-completed screen, or the final video after the last level.
#include "game/base/game_events.h"
#include "tests/game/play/play_rig.h"
#include "tests/support/log_capture.h"

#include <string>

namespace game::test {
namespace {

struct ResultsCase {
    const char* name;
    const c16* folder;
    s32 levelIndex;
    s32 maxUnlocked;
    bool heroic;
    const char* inTime;  // per completed stage: 'y' in time, 'n' late
    const char* adventureBefore;
    const char* heroicBefore;
    const char* stagesBefore;
    // Expected afterwards.
    s32 maxUnlockedAfter;
    s32 levelIndexAfter;
    s32 firstPassedAfter;
    const char* adventureAfter;
    const char* heroicAfter;
    const char* stagesAfter;
};

class LevelResultsTest : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(LevelResultsTest, StoresTheResultsInTheProfile) {
    const ResultsCase& c = GetParam();
    PlayRig rig(c.levelIndex);
    ASSERT_TRUE(rig.ready());
    ParameterSet* player = rig.player();
    player->setInt(ProfileKey::MaxUnlockedLevelIndex, c.maxUnlocked);
    player->setBool(ProfileKey::HeroicMode, c.heroic);
    player->setText(ProfileKey::LevelsRanksAdventure, stringc(c.adventureBefore));
    player->setText(ProfileKey::LevelsRanksHeroic, stringc(c.heroicBefore));
    player->setText(ProfileKey::LevelsStages, stringc(c.stagesBefore));
    rig.scene = rig.loadScene();
    rig.level = rig.loadLevelScene();
    ASSERT_TRUE(rig.scene && rig.level);
    ASSERT_TRUE(rig.scene->loadLevel(stringw(c.folder), rig.level.get()));
    // The level records a stage in time when its time covers what it took.
    s32 index = 0;
    for (const char* stage = c.inTime; *stage; ++stage) {
        RefHandle<CEvent> complete = makeRef<GEventStageComplete>(NameId("S"), index++, *stage == 'y' ? 60000 : -1);
        (void)rig.level->handleEvent(complete.get());
    }

    rig.scene->storeLevelResults();
    EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), c.maxUnlockedAfter);
    EXPECT_EQ(player->getInt(ProfileKey::LevelIndex), c.levelIndexAfter);
    EXPECT_EQ(player->getInt(ProfileKey::FirstPassedLevelNum), c.firstPassedAfter);
    EXPECT_STREQ(player->getText(ProfileKey::LevelsRanksAdventure).c_str(), c.adventureAfter);
    EXPECT_STREQ(player->getText(ProfileKey::LevelsRanksHeroic).c_str(), c.heroicAfter);
    EXPECT_STREQ(player->getText(ProfileKey::LevelsStages).c_str(), c.stagesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelResultsTest,
    ::testing::Values(
        // Completed for the first time, stages 0 and 2 in time: rank 1, mask 5.
        ResultsCase{"FirstCompletion", u"levels/threestages/", 4, 3, false, "yny", "", "", "",
                    4, 5, 4, "0;0;0;0;1", "0;0;0;0;0", "0;0;0;0;5"},
        // Replayed worse: the better rank stays, the new stage joins the mask,
        // the campaign does not move.
        ResultsCase{"ReplayKeepsTheBest", u"levels/threestages/", 2, 5, false, "nyn", "2;1;2",
                    "0;0;1", "7;0;4", 5, 2, 0, "2;1;2", "0;0;1", "7;0;6"},
        // Every stage in time in heroic mode: the heroic rank 2.
        ResultsCase{"HeroicAllInTime", u"levels/threestages/", 1, 3, true, "yyy", "1", "", "",
                    3, 1, 0, "1;0", "0;2", "0;7"},
        // Without a clock the adventure rank is 2 whatever the mode.
        ResultsCase{"ClocklessHeroic", u"levels/clockless/", 0, 3, true, "nnn", "", "", "",
                    3, 0, 0, "2", "0", "7"}),
    [](const ::testing::TestParamInfo<ResultsCase>& info) { return std::string(info.param.name); });

TEST(LevelResultsIndexTest, AProfileIndexNoListCanHoldIsRefusedAndTheRestRuns) {
    for (const s32 index : {-3, 2147483647}) {
        SCOPED_TRACE(index);
        PlayRig rig(index);
        ASSERT_TRUE(rig.ready());
        ParameterSet* player = rig.player();
        player->setInt(ProfileKey::MaxUnlockedLevelIndex, 3);
        player->setText(ProfileKey::LevelsRanksAdventure, stringc("1;2"));
        ASSERT_TRUE(rig.loadAll());
        rig.enter();
        kyr::test::ScriptedSound* complete = rig.countCue("LevelComplete");

        kyr::test::LogCapture log;
        rig.scene->storeLevelResults();
        EXPECT_TRUE(log.contains("ERR: Level results not stored: the profile's LevelIndex " + std::to_string(index) +
                                 " is outside 0..1000"));
        EXPECT_EQ(player->getInt(ProfileKey::MaxUnlockedLevelIndex), 3);
        EXPECT_EQ(player->getInt(ProfileKey::LevelIndex), index);
        EXPECT_STREQ(player->getText(ProfileKey::LevelsRanksAdventure).c_str(), "1;2");
        EXPECT_STREQ(player->getText(ProfileKey::LevelsStages).c_str(), "");
        // The sounds and the way out still come.
        EXPECT_EQ(complete->plays, 1);
        rig.context().step(20);
        SceneNode* top = rig.ui()->getActiveScene();
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->isKindOf(GameTypeId::LevelCompletedScene));
    }
}

TEST(LevelFinishTest, LevelCompleteGoesToTheLevelCompletedSceneWithTheLevel) {
    PlayRig rig(2);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    RefHandle<CEvent> complete = makeRef<GEventLevelComplete>();
    EXPECT_TRUE(rig.scene->handleEvent(complete.get()));
    rig.context().step(20);
    SceneNode* top = rig.ui()->getActiveScene();
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(top->isKindOf(GameTypeId::LevelCompletedScene));
    EXPECT_EQ(static_cast<GLevelCompletedScene*>(top)->level(), rig.level.get());
    // The game-play scene stays behind it, visible.
    EXPECT_TRUE(rig.scene->isVisible());
    EXPECT_EQ(rig.player()->getInt(ProfileKey::LevelIndex), 3);
    EXPECT_FALSE(rig.player()->getBool(ProfileKey::ShowFinalCredits));
}

TEST(LevelFinishTest, TheLastLevelSetsTheFinalCreditsAndGoesToTheVideo) {
    // "MaxLevelIndex" is 5: completing level index 5 is the last level.
    PlayRig rig(5);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    rig.scene->storeLevelResults();
    rig.context().step(20);
    EXPECT_TRUE(rig.player()->getBool(ProfileKey::ShowFinalCredits));
    // The final video plays when the video scene prepares its clip; else the
    // player stays on the finished level.
    RefHandle<Resource> probe = rig.app()->content()->get(kContentSceneNode, stringw(u"scenes/VideoScene.kscn"), false);
    auto* video = dynamic_cast<GVideoScene*>(probe.get());
    ASSERT_NE(video, nullptr);
    SceneNode* top = rig.ui()->getActiveScene();
    ASSERT_NE(top, nullptr);
    if (video->prepareClip2()) {
        EXPECT_TRUE(top->isKindOf(GameTypeId::VideoScene));
    } else {
        EXPECT_EQ(top, rig.scene.get());
    }
}

}  // namespace
}  // namespace game::test
