// The level-completed screen: the verdict and the rank by the stages passed
// (no stages, and stages without any time, included), the bar passing its
// checkpoints one per tick, the speed-up by a click, the commentary found
// through the content roots, and where OK, Esc and Enter lead.
#include "game/scenes/level_completed_scene.h"

#include "engine/audio/sound_manager.h"
#include "engine/device/engine_services.h"
#include "engine/scene/dictionary.h"
#include "game/base/profile_keys.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"
#include "game/nodes/progress_bar_with_checkpoints_node.h"
#include "game/rules/level_objective.h"
#include "game/scenes/intro_scene.h"
#include "game/tutorial/tutorial_controller.h"
#include "tests/game/scenes/front_end_rig.h"
#include "tests/support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace game {
namespace {

// Checks levelVerdict and rankText against one table, so the commentary file, the state and the
// rank text can't drift apart. The rows pin three outcomes: every stage passed gives Master, at
// least half (rounded up) gives Expert with the plain rank, and fewer gives Gamer with the state
// "Fail".
TEST(LevelVerdictTest, VerdictAndRankFollowTheStagesPassed) {
    struct Case {
        u32 stages, passed;
        const char* file;
        const char* state;
        const char* rank;
    };
    // The rows sit on the edges of the rule. For 3 stages half rounds up to 2, so 1 passed is
    // Gamer; for 2 stages half is 1, so 1 passed is Expert. With 1 of 1 both "half" and "all"
    // hold, and "all" wins.
    const Case cases[] = {
        {4, 4, "Master.xml", "Star", "%Rang_Master%"},
        {4, 1, "Gamer.xml", "Fail", "%Rang_Gamer%"},
        {4, 2, "Expert.xml", "Star", "%Rang%"},
        {5, 2, "Gamer.xml", "Fail", "%Rang_Gamer%"},  // half of 5 rounds up to 3
        {5, 3, "Expert.xml", "Star", "%Rang%"},
        {3, 1, "Gamer.xml", "Fail", "%Rang_Gamer%"},
        {2, 1, "Expert.xml", "Star", "%Rang%"},
        {1, 0, "Gamer.xml", "Fail", "%Rang_Gamer%"},
        {1, 1, "Master.xml", "Star", "%Rang_Master%"},
        {0, 0, "Master.xml", "Star", "%Rang_Master%"},  // a level without stages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.passed) + " of " + std::to_string(c.stages));
        const LevelVerdict verdict = levelVerdict(c.stages, c.passed);
        EXPECT_EQ(stringw(verdict.commentaryFile), stringw(kyr::fromUtf8(c.file)));
        EXPECT_EQ(verdict.state.str(), stringc(c.state));
        EXPECT_EQ(stringw(rankText(c.stages, c.passed)), stringw(kyr::fromUtf8(c.rank)));
    }
}

// stageFractions turns stage times into parts of the bar: 30, 30 and 60 of 120 seconds give 0.25,
// 0.25 and 0.5. A total of zero can't be divided by, so each of n stages gets 1/n, and an empty
// list gives an empty result.
TEST(LevelVerdictTest, StageSharesOfTheLevelsTime) {
    struct Case {
        std::vector<s32> seconds;
        s32 total;
        std::vector<f32> shares;
    };
    const Case cases[] = {
        {{30, 30, 60}, 120, {0.25f, 0.25f, 0.5f}},
        {{0, 0, 0}, 0, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}},  // no time at all: equal shares
        {{0}, 0, {1.0f}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        array<s32> seconds;
        for (s32 s : c.seconds) seconds.push_back(s);
        const array<f32> shares = stageFractions(seconds, c.total);
        // The sizes must agree before the loop, which indexes both lists by the same i.
        ASSERT_EQ(shares.size(), c.shares.size());
        for (u32 i = 0; i < shares.size(); ++i) {
            // A 0/0 share would be NaN; testing for it by itself makes that failure readable apart
            // from a merely wrong value.
            EXPECT_FALSE(std::isnan(shares[i]));
            EXPECT_FLOAT_EQ(shares[i], c.shares[i]);
        }
    }
}

// The smallest scene the tests need. Nodes are looked up by these exact names, odd spellings
// included, so a renamed node here must be renamed in the lookups too. "Elsewhere" is a button
// whose click the screen does not consume, which stands in for a click beside OK.
const char* const kCompletedScene = R"(<SceneNode Type="GLevelCompletedScene">
  <SceneNode Type="SceneNode"><Properties><string Name="Name" Value="Scene"/></Properties>
    <SceneNode Type="GProgressBarWithCheckpointsNode"><Properties><string Name="Name" Value="TimeProgressBar"/>
      <vector3d Name="Bounds" Value="400, 20, 0"/></Properties>
      <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="Checkpoint"/></Properties></SceneNode>
    </SceneNode>
    <SceneNode Type="TextNode"><Properties><string Name="Name" Value="TitleText"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="OkButton"/></Properties></SceneNode>
    <SceneNode Type="ButtonNode"><Properties><string Name="Name" Value="Elsewhere"/></Properties></SceneNode>
    <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="NumbersControl"/></Properties>
      <SceneNode Type="TextNode"><Properties><string Name="Name" Value="Nomber"/></Properties></SceneNode>
    </SceneNode>
    <SceneNode Type="BaseNode"><Properties><string Name="Name" Value="ArrowControl"/></Properties>
      <SceneNode Type="TextNode"><Properties><string Name="Name" Value="RangText"/></Properties></SceneNode>
    </SceneNode>
  </SceneNode>
</SceneNode>)";

// Sets up a played level and the completed screen opened over another scene. Use goes in two
// steps: the constructor writes the scene files, then enter starts the engine parts and opens the
// screen. A test that needs extra content files writes them between the two.
class CompletedRig {
public:
    CompletedRig() {
        fixture.write("scenes/LevelCompletedScene.kscn", kCompletedScene);
        fixture.write("scenes/IntroScene.kscn", R"(<SceneNode Type="GIntroScene"></SceneNode>)");
        fixture.write("user/.keep", "");
    }
    // The handles are dropped here while the fixture is still alive, since a destructor's body
    // runs before the members are destroyed.
    ~CompletedRig() {
        screen = nullptr;
        level = nullptr;
        below = nullptr;
    }

    // A level of number 7 with these stage times and results.
    void enter(const std::vector<s32>& seconds, const std::vector<bool>& results,
               const std::vector<bool>& withoutTime = {}) {
        // enter returns void because the ASSERT macros below can be used only in a void function.
        // A failed one leaves enter, not the calling test.
        fixture.start();
        test::useTutorialWindow(fixture.ui());
        // A bar of 1000 ms makes the run times in the tests easy to read: a checkpoint at 0.25 is
        // reached after about 250 ms.
        fixture.app()->globalConfig()->levelCompletedProgressBarTime = 1000;
        // Index 9 is the last level, which the test of the ways out relies on for its main menu
        // rows.
        fixture.app()->globalConfig()->maxLevelIndex = 9;
        CDictionary* dictionary = getServices().getDictionary();
        // "#p" is where the number goes: these texts come out as "Level 7 done" and "Stages 0/3".
        dictionary->setText("Level_End", stringw(u"Level #p done"));
        dictionary->setText("number_etaps", stringw(u"Stages #p"));
        player = test::activatePlayer("Ada");
        // The profile counts levels from zero, so index 6 is the level shown as 7 and whose
        // commentary lies in levels/level7.
        player->setInt(ProfileKey::LevelIndex, 6);
        player->setInt(ProfileKey::MaxUnlockedLevelIndex, 6);
        level = makeRef<GGameLevelScene>(fixture.key());
        level->afterLoad();
        RefHandle<GLevelObjective> objective = makeRef<GLevelObjective>();
        // The objective's lists run in parallel, one entry per stage, and the total must be the
        // sum of the times because the shares are taken of it. A withoutTime list shorter than
        // seconds counts as false for the rest.
        for (u32 i = 0; i < seconds.size(); ++i) {
            objective->stageTimesSeconds.push_back(seconds[i]);
            objective->totalTimeSeconds += seconds[i];
            objective->stageWithoutTime.push_back(i < withoutTime.size() && withoutTime[i]);
        }
        level->setLevelObjective(objective.get());
        // Results reach the level as stage events, the way its clock collects them, not by setting
        // fields. The last argument is 1000 for a passed stage and -1 for a failed one.
        for (u32 i = 0; i < results.size(); ++i) {
            RefHandle<GEventStageComplete> done =
                makeRef<GEventStageComplete>(NameId(), static_cast<s32>(i), results[i] ? 1000 : -1);
            (void)level->handleEvent(done.get());
        }
        // Confirms that each event was recorded; otherwise a later mismatch on the screen would be
        // hard to tell from a broken set-up.
        ASSERT_EQ(level->clock().stageResults().size(), results.size());
        below = makeRef<GBaseSceneNode>(fixture.key());
        screen = fixture.load<GLevelCompletedScene>("scenes/LevelCompletedScene.kscn");
        ASSERT_TRUE(screen);
        // The level is handed over before the screen opens, because tests read the title, the
        // counter and the checkpoints straight after enter, with no tick in between.
        screen->setLevel(level.get());
        ASSERT_TRUE(fixture.openOver(below.get(), screen.get()));
    }

    // Looks below the "Scene" node, not the screen's root. The result may be null for a name that
    // isn't there, so tests of nodes made at run time check it first.
    BaseNode* part(const char* name) const { return screen->findChild(NameId("Scene"), 1)->findChild(NameId(name), 1); }
    // Pass a null holder for a text directly under "Scene". The node found is cast unchecked, so
    // name must belong to an existing TextNode.
    std::string text(const char* holder, const char* name) const {
        BaseNode* node = holder ? part(holder)->findChild(NameId(name), 1) : part(name);
        return kyr::toUtf8(static_cast<TextNode*>(node)->getText());
    }
    // The bar's own records, in stage order; 0 means not judged yet. These stay after the run,
    // unlike the screen's checkpoints list, which is empty by then.
    std::vector<s32> statuses() const {
        std::vector<s32> found;
        for (const CheckpointRecord& record : screen->timeBar()->checkpoints()) found.push_back(record.status);
        return found;
    }
    // Hands the click event straight to the screen, with no mouse position and no look at whether
    // the button is enabled. Returns whether the screen consumed it.
    bool click(const char* name) {
        RefHandle<CEventSceneControlClicked> event = test::clicked(static_cast<ControlNode*>(part(name)));
        return screen->handleEvent(event.get());
    }

    // Declared first so that it is destroyed last, after the handles below it.
    test::SceneFixture fixture;
    // Not owned; set by enter, and null before it.
    ParameterSet* player = nullptr;
    RefHandle<GGameLevelScene> level;
    RefHandle<GBaseSceneNode> below;
    RefHandle<GLevelCompletedScene> screen;
};

// Follows one run from start to end. With 30, 30 and 60 of 120 seconds the checkpoints are the
// running sums of the shares: 0.25, 0.5 and 1.
TEST(LevelCompletedSceneTest, TheBarPassesOneCheckpointPerStageAndEndsWithTheRank) {
    CompletedRig rig;
    rig.enter({30, 30, 60}, {true, false, true});
    EXPECT_EQ(rig.text(nullptr, "TitleText"), "Level 7 done");
    EXPECT_EQ(rig.text("NumbersControl", "Nomber"), "Stages 0/3");
    EXPECT_FALSE(rig.screen->okButton()->isEnabled());
    EXPECT_EQ(rig.screen->duration(), 1000);
    ASSERT_EQ(rig.screen->checkpoints().size(), 3u);
    EXPECT_FLOAT_EQ(rig.screen->checkpoints()[0], 0.25f);
    EXPECT_FLOAT_EQ(rig.screen->checkpoints()[2], 1.0f);
    // The total of passed stages is known from the start, while the counter on the screen still
    // says 0 and climbs as the bar goes.
    EXPECT_EQ(rig.screen->passedTotal(), 2);
    ASSERT_EQ(rig.screen->timeBar()->checkpoints().size(), 3u);
    const std::vector<s32> none = {0, 0, 0};
    EXPECT_EQ(rig.statuses(), none);
    // A quarter of the way the first stage is judged, passed.
    rig.fixture.run(400);
    // 400 of 1000 ms lies between the checkpoints at 0.25 and 0.5, so exactly one stage has been
    // judged.
    EXPECT_EQ(rig.screen->stageIndex(), 1);
    EXPECT_EQ(rig.text("NumbersControl", "Nomber"), "Stages 1/3");
    const std::vector<s32> first = {CheckpointStatus::PassedOk, 0, 0};
    EXPECT_EQ(rig.statuses(), first);
    // The rank waits for the last stage; showing it now would give the result away.
    EXPECT_EQ(rig.text("ArrowControl", "RangText"), "");
    rig.fixture.run(1200);
    const std::vector<s32> all = {CheckpointStatus::PassedOk, CheckpointStatus::PassedFail, CheckpointStatus::PassedOk};
    EXPECT_EQ(rig.statuses(), all);
    EXPECT_EQ(rig.screen->passedSoFar(), 2);
    EXPECT_EQ(rig.text("NumbersControl", "Nomber"), "Stages 2/3");
    // Two of three: the verdict's rule gives the plain rank.
    EXPECT_EQ(rig.text("ArrowControl", "RangText"), "%Rang%");
    EXPECT_TRUE(rig.screen->okButton()->isEnabled());
    // An empty list here means that no stage is left to judge.
    EXPECT_TRUE(rig.screen->checkpoints().empty());
}

TEST(LevelCompletedSceneTest, TheRankFollowsTheVerdictOnTheStagesPassed) {
    struct Case {
        std::vector<bool> results;
        const char* rank;
    };
    // Of four stages, half is 2: one or none passed stays Gamer, two give the plain rank, and four
    // give Master.
    for (const Case& c : {Case{{true, false, false, false}, "%Rang_Gamer%"}, Case{{true, true, true, true}, "%Rang_Master%"},
                          Case{{false, false, false, false}, "%Rang_Gamer%"}, Case{{true, true, false, false}, "%Rang%"}}) {
        SCOPED_TRACE(c.rank);
        CompletedRig rig;
        rig.enter({10, 10, 10, 10}, c.results);
        // Twice the bar's duration, so the last checkpoint is surely behind and the rank is set.
        rig.fixture.run(2000);
        EXPECT_EQ(rig.text("ArrowControl", "RangText"), c.rank);
    }
}

TEST(LevelCompletedSceneTest, AClickSpeedsTheBarUpAndJudgesOneStagePerTick) {
    CompletedRig rig;
    rig.enter({10, 10, 10, 10}, {true, true, true, true});
    // 40 ms is far short of the first checkpoint at 250 ms, so the click comes before any stage is
    // judged.
    rig.fixture.run(40);
    // The click counts for the speed-up although the screen reports it as not handled. OK becomes
    // usable at once, without waiting for the bar's end.
    EXPECT_FALSE(rig.click("Elsewhere"));
    EXPECT_EQ(rig.screen->speed(), GLevelCompletedScene::kFastSpeed);
    EXPECT_TRUE(rig.screen->okButton()->isEnabled());
    // One tick of 30 ms at 20 times the speed runs past two checkpoints;
    // only one stage is judged in it.
    const s32 before = rig.screen->stageIndex();
    // Calling onTimer directly gives exact ticks. One covers 30 x 20 = 600 ms of the bar, beyond
    // 0.25 and 0.5, and the second runs past the end; still the index rises by one each time.
    rig.screen->onTimer(30);
    rig.screen->onTimer(30);
    EXPECT_EQ(rig.screen->stageIndex(), before + 2);
    rig.screen->onTimer(30);
    EXPECT_EQ(rig.screen->stageIndex(), before + 3);
}

// Two stages with a total of zero seconds: shares of 0.5 each put the checkpoints at 0.5 and 1,
// and the bar's value must stay a number.
TEST(LevelCompletedSceneTest, StagesWithoutTimeShareTheBarEqually) {
    CompletedRig rig;
    rig.enter({0, 0}, {true, false}, {true, true});
    ASSERT_EQ(rig.screen->timeBar()->fractions.size(), 2u);
    for (f32 share : rig.screen->timeBar()->fractions) EXPECT_FLOAT_EQ(share, 0.5f);
    EXPECT_FLOAT_EQ(rig.screen->checkpoints()[1], 1.0f);
    for (const CheckpointRecord& record : rig.screen->timeBar()->checkpoints()) EXPECT_TRUE(record.withoutTime);
    rig.fixture.run(1500);
    // One of two passed is half, hence the plain rank.
    EXPECT_EQ(rig.text("ArrowControl", "RangText"), "%Rang%");
    EXPECT_FALSE(std::isnan(rig.screen->timeBar()->getValue()));
}

TEST(LevelCompletedSceneTest, ALevelWithoutStagesShowsNoResultsButLeadsOn) {
    CompletedRig rig;
    rig.enter({}, {});
    rig.fixture.run(500);
    // levelVerdict would call 0 of 0 a Master, yet the screen shows no rank and leaves OK
    // disabled. Esc is then the way out that this test takes.
    EXPECT_TRUE(rig.screen->checkpoints().empty());
    EXPECT_EQ(rig.text("ArrowControl", "RangText"), "");
    EXPECT_FALSE(rig.screen->okButton()->isEnabled());
    RefHandle<CEventInputKeyUp> esc = test::keyUp(27);
    EXPECT_TRUE(rig.screen->handleEvent(esc.get()));
    SceneNode* active = rig.fixture.ui()->getActiveScene();
    ASSERT_TRUE(active && active->isKindOf(GameTypeId::IntroScene));
}

TEST(LevelCompletedSceneTest, TheCommentaryIsFoundThroughTheContentRootsThenBesideTheProgram) {
    struct Case {
        const char* where;
        bool found;
    };
    // Two of three stages passed asks for the Expert commentary. A Master file alone is therefore
    // not picked up, and the empty path writes no file at all.
    for (const Case& c : {Case{"levels/level7/TutorialExpert.xml", true}, Case{"levels/level7/TutorialMaster.xml", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.where);
        CompletedRig rig;
        // Must come before enter, which opens the screen and with it the search for the file.
        if (c.where[0] != 0) rig.fixture.write(c.where, "<Tutorial></Tutorial>");
        rig.enter({30, 30, 60}, {true, false, true});
        EXPECT_EQ(rig.screen->commentary() != nullptr, c.found);
        if (c.found) {
            EXPECT_TRUE(rig.screen->commentary()->isStarted());
            // While the commentary runs, the screen has a handler that sees events ahead of it; it
            // has to be gone once the commentary ends.
            EXPECT_NE(rig.screen->getPreHandlers().size(), 0u);
            // It finishes at once: the first tick ends it and gives the
            // effects their sound back.
            rig.fixture.run(100);
            EXPECT_EQ(rig.screen->commentary(), nullptr);
            EXPECT_EQ(rig.screen->getPreHandlers().size(), 0u);
        }
    }
}

TEST(LevelCompletedSceneTest, TheCommentaryLiesAboveTheScreensControls) {
    CompletedRig rig;
    rig.fixture.write("levels/level7/TutorialExpert.xml", "<Tutorial></Tutorial>");
    rig.enter({30, 30, 60}, {true, false, true});
    ASSERT_NE(rig.screen->commentary(), nullptr);
    BaseNode* holder = rig.part("TutorialHolder");
    ASSERT_NE(holder, nullptr);
    BaseNode* window = holder->findChild(NameId("TutorialWindow"), 1);
    ASSERT_NE(window, nullptr);
    // World depths are derived values, so they are brought up to date before being compared.
    rig.screen->updateIfDirty();
    // The advisor was drawn under the OK button when the windows were
    // children of "Scene" at their templates' depth.
    EXPECT_GT(window->getWorldDepth(), rig.part("OkButton")->getWorldDepth());
    // A second verdict uses the same holder.
    rig.screen->showVerdict();
    u32 holders = 0;
    // Counted among the siblings by name, since findChild would return one holder even if there
    // were two.
    for (BaseNode* child : rig.part("TutorialHolder")->getParent()->getChildren()) {
        if (child->getName() == NameId("TutorialHolder")) holders += 1;
    }
    EXPECT_EQ(holders, 1u);
}

TEST(LevelCompletedSceneTest, OkEscAndEnterLeadToTheMapOrAfterTheLastLevelToTheMainMenu) {
    struct Case {
        const char* what;
        s32 levelIndex, maxUnlocked;
        u32 key;
        s32 mode;
        bool finalCredits;
    };
    // The last index is 9. Below it the way leads to the map, whether or not the profile's index
    // has already moved past the unlocked one (5 against 4). At 9 or beyond it leads to the main
    // menu, with the final credits flagged in the profile. Key 0 stands for a click on OK.
    const Case cases[] = {
        {"a level in the middle, OK", 4, 4, 0, LoadingMode::Map, false},
        {"the next level unlocked, Esc", 5, 4, 27, LoadingMode::Map, false},
        {"the last level, Enter", 9, 9, 13, LoadingMode::MainMenu, true},
        {"the last level just unlocked past", 10, 9, 13, LoadingMode::MainMenu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompletedRig rig;
        rig.enter({30}, {true});
        // Changed after the screen has opened, so the way out must be decided from the profile at
        // the moment of leaving.
        rig.player->setInt(ProfileKey::LevelIndex, c.levelIndex);
        rig.player->setInt(ProfileKey::MaxUnlockedLevelIndex, c.maxUnlocked);
        if (c.key == 0) {
            EXPECT_TRUE(rig.click("OkButton"));
        } else {
            RefHandle<CEventInputKeyUp> key = test::keyUp(c.key);
            EXPECT_TRUE(rig.screen->handleEvent(key.get()));
        }
        SceneNode* active = rig.fixture.ui()->getActiveScene();
        ASSERT_TRUE(active && active->isKindOf(GameTypeId::IntroScene));
        // Each way out goes through the intro scene, whose mode says what comes next.
        EXPECT_EQ(static_cast<GIntroScene*>(active)->mode(), c.mode);
        EXPECT_EQ(rig.player->getBool(ProfileKey::ShowFinalCredits), c.finalCredits);
    }
    // Without a player nothing happens.
    CompletedRig rig;
    rig.enter({30}, {true});
    test::profiles()->activeProfile = nullptr;
    RefHandle<CEventInputKeyUp> enter = test::keyUp(13);
    // The key still counts as handled, but the screen stays the active scene.
    EXPECT_TRUE(rig.screen->handleEvent(enter.get()));
    EXPECT_EQ(rig.fixture.ui()->getActiveScene(), rig.screen.get());
}

}  // namespace
}  // namespace game
