// A mono 16-bit sound held in memory, for the tests that hand a decoder to
// the engine (its WAV writer, the OpenAL driver's sounds) without a file.
// Header only: it stands on the audio library, which only the programs that
// include it link.
#pragma once

#include "engine/audio/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kyr::test {

class MonoSamplesDecoder : public SoundDecoder {
public:
    MonoSamplesDecoder(std::vector<s16> samples, s32 rate) : samples_(std::move(samples)) {
        channels_ = 1;
        sampleRate_ = rate;
        sampleType_ = SoundSampleType::Mono16;
        frames_ = static_cast<s32>(samples_.size());
    }
    bool rewind() override {
        next_ = 0;
        return true;
    }
    s32 read(void* destination, s32 frames) override {
        const s32 n = std::min(frames, frames_ - next_);
        std::memcpy(destination, samples_.data() + next_, static_cast<size_t>(n) * 2);
        next_ += n;
        return n;
    }
    [[nodiscard]] const std::vector<s16>& samples() const { return samples_; }

private:
    std::vector<s16> samples_;
    s32 next_ = 0;
};

}  // namespace kyr::test
