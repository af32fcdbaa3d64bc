// The level's music and the speech ducking.
#include "game/play/play_music.h"

#include "engine/audio/sound_manager.h"
#include "engine/core/string_types.h"
#include "engine/device/engine_device.h"
#include "game/config/game_services.h"
#include "game/config/global_config.h"
#include "game/level/game_level_scene.h"

namespace game {

bool GPlayMusic::speechPlaying_ = false;

namespace {

SoundManager* soundManager() {
    EngineDevice* device = getDevice();
    return device ? device->getSoundManager() : nullptr;
}

}  // namespace

void GPlayMusic::start(const GGameLevelScene* level, bool forward) {
    GameServices* app = theApp();
    // The index falls back to 0 when the services, the configuration or the level is absent, so a
    // cue name is built in each case. An index of 3 gives "GameMusicSetting3".
    const s32 musicIndex =
        app && app->globalConfig() && level ? app->globalConfig()->musicSettingIndex(level->levelNumber()) : 0;
    stringc cueName("GameMusicSetting");
    cueName.appendInt(musicIndex);
    cue_ = NameId(cueName);
    if (SoundManager* sounds = soundManager()) (void)sounds->playCue(cue_, true, 0);
    if (forward) replayed_ = false;
}

void GPlayMusic::replayAfter(s32 timeInSceneMs) {
    // At 1999 ms nothing happens; at 2000 the cue is asked for, and the flag then blocks further
    // requests until a forward start.
    if (timeInSceneMs < kReplayMs || replayed_) return;
    if (SoundManager* sounds = soundManager()) (void)sounds->playCue(cue_, true, 0);
    replayed_ = true;
}

void GPlayMusic::update(s32 elapsedMs) {
    if (duckingCountdown_ <= 0) return;
    // The countdown begins at 1, so the first tick with time on it tests at once. Overshoot is
    // dropped: from 250, ticks of 100 give 150, 50, -50, then 250 again.
    duckingCountdown_ -= elapsedMs;
    if (duckingCountdown_ <= 0) {
        checkSpeechDucking();
        duckingCountdown_ = kDuckingIntervalMs;
    }
}

void GPlayMusic::checkSpeechDucking() {
    SoundManager* sounds = soundManager();
    // Without a sound manager speech counts as silent, so a flag left true still gets the settings
    // put back.
    const bool playing = sounds && sounds->isGroupPlaying(3);
    if (playing != speechPlaying_) {
        if (GameServices* app = theApp()) app->applySoundSettings(playing);
    }
    speechPlaying_ = playing;
}

}  // namespace game
