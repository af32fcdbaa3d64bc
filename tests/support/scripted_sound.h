// A sound whose end the test decides: play starts it and tells the test,
// finish() ends it as a sound that ran out would. Copies tell the same
// test. Header only: it stands on the audio library, which only the
// programs that include it link.
#pragma once

#include "engine/audio/sound_source.h"

#include <functional>
#include <utility>

namespace kyr::test {

class ScriptedSound : public SoundSource {
public:
    // Called on each play that starts the sound.
    using Played = std::function<void()>;

    explicit ScriptedSound(Played played) : SoundSource(ResourceKey(), 0), played_(std::move(played)) {}

    RefHandle<Resource> clone() const override {
        RefHandle<ScriptedSound> copy = makeRef<ScriptedSound>(played_);
        copy->failPlay = failPlay;
        copy->volume_ = volume_;
        copy->looping_ = looping_;
        return copy;
    }
    s32 getState() override { return state_; }
    bool play() override {
        if (failPlay) return false;
        state_ = SoundState::Playing;
        if (played_) played_();
        return true;
    }
    void stop() override { state_ = SoundState::Stopped; }
    void setPaused(bool paused) override {
        if (state_ != SoundState::Stopped) state_ = paused ? SoundState::Paused : SoundState::Playing;
    }
    f32 getVolume() const override { return volume_; }
    void setVolume(f32 volume) override { volume_ = volume; }
    bool getLooping() const override { return looping_; }
    void setLooping(bool looping) override { looping_ = looping; }

    void finish() { state_ = SoundState::Stopped; }

    // Set, play fails and the sound stays stopped.
    bool failPlay = false;

protected:
    ~ScriptedSound() override = default;

private:
    Played played_;
    s32 state_ = SoundState::Stopped;
    f32 volume_ = 1.0f;
    bool looping_ = false;
};

}  // namespace kyr::test
