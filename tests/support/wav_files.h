// WAV files made by the tests themselves, for the sound tests that read
// them through the engine's loaders: mono 16-bit PCM around given samples,
// or a sine.
#pragma once

#include "engine/core/types.h"

#include <string>

namespace kyr::test {

// A mono 16-bit PCM WAV file at `rate` around `samples`, the little-endian
// 16-bit sample bytes.
[[nodiscard]] std::string monoWav(const std::string& samples, u32 rate);

// `frames` frames of a 440 Hz sine at `amplitude` (1 is full scale).
[[nodiscard]] std::string sineWav(u32 frames, u32 rate, f64 amplitude);

}  // namespace kyr::test
