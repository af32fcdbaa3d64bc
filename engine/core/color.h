// Colours: `color` packs 8-bit A, R, G, B into one u32 (A in the top byte);
// `colorf` holds four float channels, nominally 0 to 1.
#pragma once

#include "engine/core/types.h"

namespace kyr {

class color {
public:
    u32 value = 0;

    constexpr color() = default;
    constexpr explicit color(u32 argb) : value(argb) {}
    // Only the low 8 bits of each argument are kept.
    constexpr color(u32 a, u32 r, u32 g, u32 b)
        : value(((a & 0xFFu) << 24) | ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu)) {}

    constexpr u32 getAlpha() const { return value >> 24; }
    constexpr u32 getRed() const { return (value >> 16) & 0xFFu; }
    constexpr u32 getGreen() const { return (value >> 8) & 0xFFu; }
    constexpr u32 getBlue() const { return value & 0xFFu; }

    constexpr bool operator==(const color& other) const { return value == other.value; }

    // Per channel this * t + other * (1 - t), truncated toward zero and
    // reduced to its low 8 bits. t is not clamped: t = 1 gives this, t = 0
    // gives other, and values beyond wrap.
    [[nodiscard]] color getInterpolated(const color& other, f32 t) const;

    // Per channel this * other / 255, truncated; 255 is neutral.
    [[nodiscard]] color modulate(const color& other) const;
};

class colorf {
public:
    f32 R = 0.0f;
    f32 G = 0.0f;
    f32 B = 0.0f;
    f32 A = 0.0f;

    constexpr colorf() = default;
    constexpr colorf(f32 r, f32 g, f32 b, f32 a) : R(r), G(g), B(b), A(a) {}
    explicit colorf(const color& c);

    bool operator==(const colorf& other) const {
        return R == other.R && G == other.G && B == other.B && A == other.A;
    }

    // Each channel times 255, truncated toward zero. Channels outside [0, 1]
    // saturate at 0 and 255 rather than wrapping into an unrelated value.
    [[nodiscard]] color toColor() const;
};

}  // namespace kyr
