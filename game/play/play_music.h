// The sound of a running level that is no one cue's: the level's music
// (picked by the global configuration for the level's number, asked for
// again once the scene has been shown a while) and the ducking of the other
// sounds while speech plays, checked on the scene's tick.
#pragma once

#include "engine/core/name_id.h"
#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

class GGameLevelScene;

class GPlayMusic {
public:
    // The game music is asked for again once the scene has been shown this
    // long.
    static constexpr s32 kReplayMs = 2000;
    // The speech test runs at most this often.
    static constexpr s32 kDuckingIntervalMs = 250;

    GPlayMusic() = default;
    GPlayMusic(const GPlayMusic&) = delete;
    GPlayMusic& operator=(const GPlayMusic&) = delete;

    // Plays the level's music ("GameMusicSetting<index>", index 0 without a
    // level); a forward entry also arms the replay.
    void start(const GGameLevelScene* level, bool forward);
    // Asks for the music again once, when the scene has been shown long
    // enough (a music a menu stopped comes back).
    void replayAfter(s32 timeInSceneMs);
    // Counts down to the next speech test.
    void update(s32 elapsedMs);
    // The sound settings follow whether speech plays (group 3).
    static void checkSpeechDucking();

    [[nodiscard]] NameId cue() const { return cue_; }
    [[nodiscard]] bool isReplayed() const { return replayed_; }
    // Shared by every game-play scene.
    [[nodiscard]] static bool isSpeechPlaying() { return speechPlaying_; }
    static void resetSharedState() { speechPlaying_ = false; }

private:
    NameId cue_;
    bool replayed_ = false;
    s32 duckingCountdown_ = 1;

    static bool speechPlaying_;
};

}  // namespace game
