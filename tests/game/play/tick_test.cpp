// The game-play scene's tick on a hand-stepped clock: the time warnings of
// a stage, the pause indicator, the reminder interval and the speech
// ducking.
#include "engine/scene/node_state.h"
#include "tests/game/play/play_rig.h"

namespace game::test {
namespace {

NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

// A started level whose first stage runs its clock with the given limit.
struct RunningStage {
    PlayRig rig;
    kyr::test::ScriptedSound* almostEnd = nullptr;
    kyr::test::ScriptedSound* timeOver = nullptr;

    explicit RunningStage(s32 limitMs, bool withoutTime = false) {
        EXPECT_TRUE(rig.ready());
        almostEnd = rig.countCue("AlmostEnd", 2);
        timeOver = rig.countCue("TimeOver", 2);
        EXPECT_TRUE(rig.start());
        rig.level->setPaused(false);
        (void)rig.post<GEventStageGroupStarted>(NameId("Stage1"), nullptr, 0, limitMs, withoutTime, NameId(),
                                                array<NameId>());
        // The clock waits for the first click on a place; this one is given.
        rig.level->setRandomEventsSuspended(false);
    }
};

TEST(GamePlayTickTest, ANinetySecondStageFlashesFromEightySecondsAndTimesOutOnce) {
    RunningStage s(90000);
    ASSERT_TRUE(s.almostEnd && s.timeOver);
    s32 flashedAt = -1;
    s32 timedOutAt = -1;
    for (s32 t = 0; t < 100000; t += 20) {
        s.rig.tick(20);
        const s32 elapsed = s.rig.level->clock().stageElapsed();
        if (flashedAt < 0 && s.almostEnd->plays > 0) flashedAt = elapsed;
        if (timedOutAt < 0 && s.timeOver->plays > 0) timedOutAt = elapsed;
    }
    EXPECT_EQ(flashedAt, 80020);
    EXPECT_EQ(s.almostEnd->plays, 1);
    EXPECT_EQ(timedOutAt, 90000);
    EXPECT_EQ(s.timeOver->plays, 1);
    // The stage goes on.
    EXPECT_TRUE(s.rig.scene->timeBar().isTimeOverPlayed());
    EXPECT_EQ(s.rig.level->clock().stageIndex(), 0);
    // The bar stopped at the stage's limit.
    EXPECT_FLOAT_EQ(s.rig.scene->timeBar().bar()->getValue(), 89.98f);
}

TEST(GamePlayTickTest, AStageWithoutTimeGivesNoWarnings) {
    RunningStage s(0, true);
    ASSERT_TRUE(s.almostEnd && s.timeOver);
    for (s32 t = 0; t < 2000; t += 20) s.rig.tick(20);
    EXPECT_EQ(s.almostEnd->plays, 0);
    EXPECT_EQ(s.timeOver->plays, 0);
}

TEST(GamePlayTickTest, APauseRequestShowsThePauseTextAtOnceUnlessTheStageHasNoTime) {
    for (const bool withoutTime : {false, true}) {
        SCOPED_TRACE(withoutTime);
        RunningStage s(60000, withoutTime);
        BaseNode* text = s.rig.scene->timeBar().pauseText();
        ASSERT_NE(text, nullptr);
        s.rig.tick(20);
        EXPECT_TRUE(s.rig.post<GEventPauseRequest>(true));
        EXPECT_EQ(stateOf(text) == NameId("Appear"), !withoutTime);
        if (!withoutTime) {
            EXPECT_TRUE(s.rig.scene->timeBar().bar()->isCheckpointPaused(0));
        }
        EXPECT_TRUE(s.rig.post<GEventPauseRequest>(false));
        EXPECT_EQ(stateOf(text), NameId("Disappear"));
        EXPECT_FALSE(s.rig.scene->timeBar().bar()->isCheckpointPaused(0));
    }
}

TEST(GamePlayTickTest, RemindersComeAtTheIntervalOnlyWhileTheStageWaitsForItsEnd) {
    RunningStage s(60000);
    GGamePlayScene* scene = s.rig.scene.get();
    // A running group: no reminder time counts.
    for (s32 t = 0; t < 1000; t += 20) s.rig.tick(20);
    EXPECT_EQ(scene->tutorials().reminderTime(), 0);

    (void)s.rig.post<GEventGroupActivated>(NameId("Closing"), 1, stringw(), stringw(), stringw(), nullptr, stringw(),
                                           false, true);
    ASSERT_TRUE(s.rig.level->clock().isCompletionPhase());
    for (s32 t = 20; t < 3000; t += 20) s.rig.tick(20);
    EXPECT_EQ(scene->tutorials().reminderTime(), 2980);
    // The "StageComplete" time of 3000 ms is reached: a reminder, and the
    // count starts again.
    s.rig.tick(20);
    EXPECT_EQ(scene->tutorials().reminderTime(), 0);
    s.rig.tick(20);
    EXPECT_EQ(scene->tutorials().reminderTime(), 20);

    // Once the player asked for the next stage, no more reminders count.
    s.rig.level->endStage(true);
    s.rig.tick(20);
    EXPECT_EQ(scene->tutorials().reminderTime(), 20);
}

TEST(GamePlayTickTest, TheMusicIsAskedForAgainAfterTwoSecondsInTheScene) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    kyr::test::ScriptedSound* music = rig.countCue("GameMusicSetting2", 1);
    ASSERT_TRUE(rig.start());
    EXPECT_FALSE(rig.scene->music().isReplayed());
    rig.context().run(1900);
    EXPECT_FALSE(rig.scene->music().isReplayed());
    rig.context().run(200);
    EXPECT_TRUE(rig.scene->music().isReplayed());
    // Still playing: not restarted.
    EXPECT_EQ(music->plays, 1);
}

TEST(GamePlayTickTest, SpeechLowersTheOtherSoundsWhileItPlays) {
    RunningStage s(60000);
    kyr::test::ScriptedSound* voice = s.rig.countCue("Voice", 3);
    ASSERT_NE(voice, nullptr);
    SoundManager* sounds = s.rig.context().device()->getSoundManager();
    ASSERT_NE(sounds->playCue(NameId("Voice"), false, 0), nullptr);
    for (s32 t = 0; t < 260; t += 20) s.rig.tick(20);
    EXPECT_TRUE(GPlayMusic::isSpeechPlaying());
    sounds->stopGroup(3);
    // The sound manager lets the stopped cue go on its next update.
    s.rig.context().step(20);
    ASSERT_FALSE(sounds->isGroupPlaying(3));
    for (s32 t = 0; t < 260; t += 20) s.rig.tick(20);
    EXPECT_FALSE(GPlayMusic::isSpeechPlaying());
}

}  // namespace
}  // namespace game::test
