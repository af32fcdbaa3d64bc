// One particle of a particle system node, the fixed pool size, and the
// whole-degree rotation both the emitters and the node use.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace kyr {

// A node never holds more live particles than this; emitters drop the rest.
inline constexpr u32 kParticlePoolCapacity = 500;

struct Particle {
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 velocityX = 0.0f;  // units per second
    f32 velocityY = 0.0f;
    f32 accelerationX = 0.0f;  // units per second squared
    f32 accelerationY = 0.0f;
    f32 angle = 0.0f;  // degrees
    f32 angularVelocity = 0.0f;
    f32 angularAcceleration = 0.0f;
    f32 size = 1.0f;  // scale of the texture frame
    f32 startSize = 1.0f;  // reached at the end of the fade-in
    f32 fadeInLeft = 0.0f;  // ms
    f32 fadeInTotal = 0.0f;
    f32 sizeRate = 0.0f;  // per second after the fade-in
    colorf colour;
    colorf colourChange;  // per second
    u32 age = 0;  // ms
    u32 lifetime = 0;
};

// Live particles are packed at the front; their order means nothing.
using ParticlePool = array<Particle>;

// sin(degrees) from a table of whole degrees; any integer is taken modulo 360.
[[nodiscard]] f32 sinDegrees(s32 degrees);
[[nodiscard]] f32 cosDegrees(s32 degrees);
// x' = x cos a - y sin a, y' = x sin a + y cos a, a in whole degrees.
[[nodiscard]] vector2d rotateByDegrees(const vector2d& v, s32 degrees);
// The whole degrees of an angle, truncated toward zero and brought into
// [0, 360); a non-finite angle counts as 0.
[[nodiscard]] s32 wholeDegrees(f32 angle);

}  // namespace kyr
