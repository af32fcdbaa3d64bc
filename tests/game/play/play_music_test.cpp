// The level's music on its own: the cue the level's number picks, the one
// replay a forward entry arms, and the speech test's interval.
#include "game/play/play_music.h"
#include "tests/game/play/play_rig.h"

namespace game::test {
namespace {

TEST(PlayMusicTest, TheMusicIsAskedForAgainOnceAfterAForwardEntry) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    kyr::test::ScriptedSound* levelMusic = rig.countCue("GameMusicSetting2", 1);
    ASSERT_NE(levelMusic, nullptr);
    GPlayMusic music;
    // Without a level the first setting plays.
    music.start(nullptr, true);
    EXPECT_EQ(music.cue(), NameId("GameMusicSetting0"));

    music.start(rig.level.get(), true);
    EXPECT_EQ(music.cue(), NameId("GameMusicSetting2"));
    EXPECT_EQ(levelMusic->plays, 1);
    struct Step {
        s32 timeInSceneMs;
        bool forwardEntryBefore;
        bool backEntryBefore;
        bool replayed;
    };
    // A return from a menu neither re-arms nor replays; a forward entry does.
    const Step steps[] = {{1980, false, false, false}, {2000, false, false, true}, {2500, false, true, true},
                          {100, true, false, false},   {2000, false, false, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.timeInSceneMs);
        if (step.forwardEntryBefore) music.start(rig.level.get(), true);
        if (step.backEntryBefore) music.start(rig.level.get(), false);
        music.replayAfter(step.timeInSceneMs);
        EXPECT_EQ(music.isReplayed(), step.replayed);
    }
}

TEST(PlayMusicTest, SpeechIsLookedForOnTheFirstTickThenEveryQuarterSecond) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    GPlayMusic::resetSharedState();
    kyr::test::ScriptedSound* voice = rig.countCue("Voice", 3);
    ASSERT_NE(voice, nullptr);
    SoundManager* sounds = rig.context().device()->getSoundManager();
    ASSERT_NE(sounds->playCue(NameId("Voice"), false, 0), nullptr);
    GPlayMusic music;
    music.update(20);
    EXPECT_TRUE(GPlayMusic::isSpeechPlaying());
    sounds->stopGroup(3);
    rig.context().step(20);
    ASSERT_FALSE(sounds->isGroupPlaying(3));
    // The next look comes 250 ms after the first.
    for (s32 t = 20; t < GPlayMusic::kDuckingIntervalMs; t += 20) music.update(20);
    EXPECT_TRUE(GPlayMusic::isSpeechPlaying());
    music.update(20);
    EXPECT_FALSE(GPlayMusic::isSpeechPlaying());
}

}  // namespace
}  // namespace game::test
