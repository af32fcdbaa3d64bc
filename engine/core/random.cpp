// Draws of the engine's random generator.
#include "engine/core/random.h"

namespace kyr {

namespace {

constexpr u32 kInitialLo = 0x29169588u;
constexpr u32 kInitialHi = 0x38D4B27Cu;
constexpr u32 kDefaultSeed = 5489u;

constexpr u32 kShiftWords = 397;
constexpr u32 kMatrixA = 0x9908B0DFu;
constexpr u32 kUpperMask = 0x80000000u;
constexpr u32 kLowerMask = 0x7FFFFFFFu;

constexpr f32 kBelowOne = 0x1.fffffep-1f;

}  // namespace

RandomGenerator::RandomGenerator() {
    seed(kDefaultSeed);
    lo = kInitialLo;
    hi = kInitialHi;
}

void RandomGenerator::seed(u32 s) {
    state[0] = s;
    for (u32 i = 1; i < kStateWords; ++i) {
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    }
    // Deliberately 0, not "used up": the first draws after seeding temper the
    // seeded words themselves, and other code depends on that sequence.
    index = 0;
    lo = s;
}

void RandomGenerator::regenerate() {
    for (u32 i = 0; i < kStateWords; ++i) {
        const u32 y = (state[i] & kUpperMask) | (state[(i + 1) % kStateWords] & kLowerMask);
        state[i] = state[(i + kShiftWords) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    }
    index = 0;
}

u32 RandomGenerator::next() {
    if (index >= kStateWords) {
        regenerate();
    }
    u32 y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

u32 RandomGenerator::stepPair() {
    hi = 36969u * (hi & 0xFFFFu) + (hi >> 16);
    lo = 18000u * (lo & 0xFFFFu) + (lo >> 16);
    return (hi << 16) + lo;
}

f32 RandomGenerator::fraction() {
    return static_cast<f32>(static_cast<f64>(stepPair()) * 0x1p-32);
}

u32 RandomGenerator::randRange(u32 a, u32 b) {
    if (a > b) {
        return a;
    }
    const u32 n = b - a + 1;
    if (n == 0) {
        // The whole 32-bit range: every draw is already in it.
        return stepPair();
    }
    return a + stepPair() % n;
}

f32 RandomGenerator::randFloat() {
    const f32 u = fraction();
    return u < 1.0f ? u : kBelowOne;
}

f32 RandomGenerator::randomRange(f32 a, f32 b) {
    const f32 d = b - a;
    if (d == 0.0f) {
        return a;
    }
    const f32 scaled = d * fraction();
    return a + scaled;
}

}  // namespace kyr
