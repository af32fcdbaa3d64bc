// A sound whose end the test decides: play starts it and tells the test,
// finish() ends it as a sound that ran out would. Header only: it stands on
// the audio library, which only the programs that include it link.
#pragma once

#include "engine/audio/sound_source.h"

#include <functional>
#include <utility>

namespace kyr::test {

// The one sound-source fake of the tests. By default a clone is a new sound
// that tells the same test (a cue's instances are apart); with
// cloneIsSelf every clone is this sound, so that what a cue plays can be
// read on the source the test keeps (its plays, state and position).
class ScriptedSound : public SoundSource {
public:
    // Called on each play that starts the sound.
    using Played = std::function<void()>;

    explicit ScriptedSound(Played played = nullptr) : SoundSource(ResourceKey(), 0), played_(std::move(played)) {}

    RefHandle<Resource> clone() const override {
        if (cloneIsSelf) return RefHandle<Resource>::share(const_cast<ScriptedSound*>(this));
        RefHandle<ScriptedSound> copy = makeRef<ScriptedSound>(played_);
        copy->failPlay = failPlay;
        copy->volume = volume;
        copy->looping = looping;
        return copy;
    }
    s32 getState() override { return state; }
    f32 getPlayPosition() override { return position; }
    bool play() override {
        if (failPlay) return false;
        state = SoundState::Playing;
        ++plays;
        if (played_) played_();
        return true;
    }
    void stop() override { state = SoundState::Stopped; }
    void setPaused(bool paused) override {
        if (state != SoundState::Stopped) state = paused ? SoundState::Paused : SoundState::Playing;
    }
    f32 getVolume() const override { return volume; }
    void setVolume(f32 v) override { volume = v; }
    bool getLooping() const override { return looping; }
    void setLooping(bool l) override { looping = l; }

    // Ends the sound as a sound that ran out would.
    void finish() { state = SoundState::Stopped; }

    // Set, play fails and the sound stays stopped.
    bool failPlay = false;
    bool cloneIsSelf = false;
    s32 state = SoundState::Stopped;
    // What getPlayPosition answers; the fake never moves it by itself.
    f32 position = 0.0f;
    f32 volume = 1.0f;
    bool looping = false;
    // The plays that started the sound (this one, not its copies).
    s32 plays = 0;

protected:
    ~ScriptedSound() override = default;

private:
    Played played_;
};

// A sound that is its own clone and never ends by itself: the test reads
// what the cue did on it.
inline RefHandle<ScriptedSound> makeKeptSound() {
    RefHandle<ScriptedSound> sound = makeRef<ScriptedSound>();
    sound->cloneIsSelf = true;
    return sound;
}

}  // namespace kyr::test
