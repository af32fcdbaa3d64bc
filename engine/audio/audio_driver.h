// The audio driver interface: it turns sound files into playable sources and
// takes the update events that streamed sounds may be refilled on. Header
// only, so that code below the audio folder can hold a driver.
#pragma once

#include "engine/audio/sound_source.h"
#include "engine/core/engine_events.h"
#include "engine/core/file_objects.h"

namespace kyr {

// Sounds whose decoded size is above this many bytes stream by default.
inline constexpr u32 kDefaultStreamingThreshold = 0x40000;

class IAudioDriver : public EventReceiver {
public:
    virtual void setActive(bool active) = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // Decoded sizes above this many bytes stream; the rest load whole.
    virtual void setStreamingThreshold(u32 bytes) = 0;
    [[nodiscard]] virtual u32 getStreamingThreshold() const = 0;
    [[nodiscard]] virtual RefHandle<SoundSource> createSound(IInputFile* file, const ResourceKey& key) = 0;
    [[nodiscard]] virtual RefHandle<SoundSource> createSoundFromFile(const stringw& path,
                                                                     const ResourceKey& key) = 0;
    [[nodiscard]] virtual stringc getName() const = 0;
    // Always false, so that the event goes on to other listeners.
    virtual bool onUpdateEvent(CEventSystemFlowUpdate* event) = 0;

protected:
    IAudioDriver() : EventReceiver(EventCategory::Device | EventCategory::System) {}
    ~IAudioDriver() override = default;
};

}  // namespace kyr
