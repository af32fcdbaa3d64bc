// A playable sound: the 'isnd' content that cues play. The audio driver makes
// them; cues hold them as their variants.
#pragma once

#include "engine/core/core_ids.h"
#include "engine/core/event.h"
#include "engine/core/resource.h"

namespace kyr {

namespace SoundState {
enum : s32 {
    Stopped = 0,
    Paused = 1,
    Playing = 2,
};
}  // namespace SoundState

class SoundSource : public Resource, public EventReceiver {
public:
    [[nodiscard]] u32 contentType() const override { return kContentSound; }

    // SoundState.
    [[nodiscard]] virtual s32 getState() = 0;
    // Milliseconds played, where the source can tell.
    [[nodiscard]] virtual f32 getPlayPosition() { return 0.0f; }
    // Starts from the beginning; false when nothing will sound.
    [[nodiscard]] virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void setPaused(bool paused) = 0;
    [[nodiscard]] virtual f32 getVolume() const = 0;
    virtual void setVolume(f32 volume) = 0;
    [[nodiscard]] virtual bool getLooping() const = 0;
    virtual void setLooping(bool looping) = 0;

protected:
    SoundSource(const ResourceKey& key, u32 contentFlags) : Resource(key, contentFlags) {}
    ~SoundSource() override = default;
};

}  // namespace kyr
