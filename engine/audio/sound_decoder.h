// The decoder interface every sound file reaches the audio driver through: a
// sound's PCM format and its frames, handed out on demand.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/string_types.h"
#include "engine/core/types.h"

namespace kyr {

// PCM layouts of decoded sound. 16-bit samples are signed little-endian;
// 8-bit samples are as the file stores them.
namespace SoundSampleType {
enum : s32 {
    None = 0,
    Mono8 = 1,
    Stereo8 = 2,
    Mono16 = 3,
    Stereo16 = 4,
};
}  // namespace SoundSampleType

// 1 for the 8-bit types, 2 for the 16-bit ones, 0 for none.
[[nodiscard]] constexpr s32 bytesPerSample(s32 sampleType) {
    switch (sampleType) {
        case SoundSampleType::Mono8:
        case SoundSampleType::Stereo8:
            return 1;
        case SoundSampleType::Mono16:
        case SoundSampleType::Stereo16:
            return 2;
        default:
            return 0;
    }
}

// A source of PCM frames. A decoder with 0 frames cannot be used.
class SoundDecoder : public virtual RefCounted {
public:
    // Back to the first frame; false when the source cannot seek.
    [[nodiscard]] virtual bool rewind() { return true; }
    // Copies up to frames whole frames to destination and returns how many
    // came; 0 at the end or on an error.
    [[nodiscard]] virtual s32 read(void* destination, s32 frames) {
        (void)destination;
        (void)frames;
        return 0;
    }

    [[nodiscard]] const stringc& getName() const { return name_; }
    [[nodiscard]] s32 getChannels() const { return channels_; }
    [[nodiscard]] s32 getSampleRate() const { return sampleRate_; }
    [[nodiscard]] s32 getSampleType() const { return sampleType_; }
    [[nodiscard]] s32 getFrames() const { return frames_; }
    // Bytes of one frame: one sample per channel.
    [[nodiscard]] s32 getFrameBytes() const { return bytesPerSample(sampleType_) * channels_; }

protected:
    SoundDecoder() = default;
    ~SoundDecoder() override = default;

    stringc name_;
    s32 channels_ = 0;
    s32 sampleRate_ = 0;
    s32 sampleType_ = SoundSampleType::None;
    s32 frames_ = 0;
};

}  // namespace kyr
