// Colour conversions and per-channel arithmetic.
#include "engine/core/color.h"

#include <cmath>

namespace kyr {

namespace {

// 1/255 as the channel scale factor, rounded to float.
constexpr f32 kChannelScale = 0.003921569f;

// The low 8 bits of the value truncated toward zero. Interpolation with t far
// outside [0, 1] can leave the range of any integer type, so the reduction is
// done in floating point, where it is exact; non-finite values give 0.
u32 lowByteOfTruncated(f32 value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const f64 reduced = std::fmod(std::trunc(static_cast<f64>(value)), 256.0);
    return static_cast<u32>(static_cast<s32>(reduced)) & 0xFFu;
}

u32 interpolateChannel(u32 self, u32 other, f32 t, f32 inverse) {
    return lowByteOfTruncated(static_cast<f32>(self) * t + static_cast<f32>(other) * inverse);
}

u32 modulateChannel(u32 a, u32 b) {
    return static_cast<u32>(static_cast<f32>(a * b) * kChannelScale);
}

u32 saturatedChannel(f32 channel) {
    const f32 scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) {
        return 0;  // also NaN
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<u32>(scaled);
}

}  // namespace

color color::getInterpolated(const color& other, f32 t) const {
    const f32 inverse = 1.0f - t;
    return color(interpolateChannel(getAlpha(), other.getAlpha(), t, inverse),
                 interpolateChannel(getRed(), other.getRed(), t, inverse),
                 interpolateChannel(getGreen(), other.getGreen(), t, inverse),
                 interpolateChannel(getBlue(), other.getBlue(), t, inverse));
}

color color::modulate(const color& other) const {
    return color(modulateChannel(getAlpha(), other.getAlpha()),
                 modulateChannel(getRed(), other.getRed()),
                 modulateChannel(getGreen(), other.getGreen()),
                 modulateChannel(getBlue(), other.getBlue()));
}

colorf::colorf(const color& c)
    : R(static_cast<f32>(c.getRed()) * kChannelScale),
      G(static_cast<f32>(c.getGreen()) * kChannelScale),
      B(static_cast<f32>(c.getBlue()) * kChannelScale),
      A(static_cast<f32>(c.getAlpha()) * kChannelScale) {}

color colorf::toColor() const {
    return color(saturatedChannel(A), saturatedChannel(R), saturatedChannel(G),
                 saturatedChannel(B));
}

}  // namespace kyr
