// The tutorial's sounds go through the device's sound manager; without one
// (no device, no audio) nothing plays.
#pragma once

#include "engine/audio/sound_cue.h"
#include "engine/audio/sound_manager.h"
#include "engine/core/name_id.h"
#include "engine/device/engine_device.h"

namespace game {

using namespace ::kyr;

// The instance now playing, or null; the group's default fade-in.
inline SoundCue* playTutorialCue(NameId cue, bool noRestart) {
    EngineDevice* device = getDevice();
    SoundManager* sounds = device ? device->getSoundManager() : nullptr;
    return sounds ? sounds->playCue(cue, noRestart, 0) : nullptr;
}

}  // namespace game
