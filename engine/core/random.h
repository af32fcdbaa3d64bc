// The engine's one source of random numbers: a Mersenne Twister for full
// 32-bit draws and a pair of 16-bit multiply-with-carry generators for ranged
// integer draws and fractions. Until it is seeded it runs from fixed seeds, so
// early draws repeat from run to run.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/core/types.h"

namespace kyr {

class RandomGenerator : public virtual RefCounted {
public:
    RandomGenerator();

    // Restarts the Twister from s and sets the low multiply-with-carry word to
    // s; the high word keeps running.
    void seed(u32 s);

    // A full-range draw from the Twister.
    u32 next();

    // Uniform in [a, b] from one multiply-with-carry step. A reversed range
    // (a > b) gives a without a step.
    u32 randRange(u32 a, u32 b);

    // Uniform in [0, 1) from one multiply-with-carry step: the rare draws
    // that would round to 1.0 give the largest float below 1 instead, so
    // that index = randFloat() * count stays below count.
    f32 randFloat();

    // a + (b - a) * u in single precision, u a fraction in [0, 1] from one
    // multiply-with-carry step; the result may equal b. An empty range
    // (a == b) gives a without a step.
    f32 randomRange(f32 a, f32 b);

    // The Twister's state update over all words; next() calls it when the
    // state is used up.
    void regenerate();

protected:
    ~RandomGenerator() override = default;

private:
    static constexpr u32 kStateWords = 624;

    // One step of both multiply-with-carry words, combined into 32 bits.
    u32 stepPair();
    // The fraction r * 2^-32 of one step, rounded to single precision (1.0
    // for draws within 128 of 2^32).
    f32 fraction();

    u32 state[kStateWords];
    u32 index = 0;
    u32 hi = 0;
    u32 lo = 0;
};

}  // namespace kyr
