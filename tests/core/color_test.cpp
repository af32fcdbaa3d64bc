// Packed and float colours: packing, interpolation, modulation and the
// conversions between the two forms.
#include "engine/core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kyr {
namespace {

TEST(Color, PacksLowEightBitsOfEachChannel) {
    EXPECT_EQ(color(255, 255, 0, 0).value, 0xFFFF0000u);
    EXPECT_EQ(color(0x1FF, 0x100, 0x12, 0x34).value, 0xFF001234u);
    const color c(0x80402010u);
    EXPECT_EQ(c.getAlpha(), 0x80u);
    EXPECT_EQ(c.getRed(), 0x40u);
    EXPECT_EQ(c.getGreen(), 0x20u);
    EXPECT_EQ(c.getBlue(), 0x10u);
}

TEST(Color, InterpolationTruncatesAndWraps) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        u32 self;
        u32 other;
        f32 t;
        u32 expected;
    } cases[] = {
        // Opaque red with transparent blue at the midpoint: 127.5 truncates.
        {0xFFFF0000u, 0x000000FFu, 0.5f, 0x7F7F007Fu},
        {0xFFFF0000u, 0x000000FFu, 1.0f, 0xFFFF0000u},  // t = 1 gives this
        {0xFFFF0000u, 0x000000FFu, 0.0f, 0x000000FFu},  // t = 0 gives other
        {0xFF000000u, 0x00000000u, 0.3f, 0x4C000000u},  // 76.5 -> 76
        // t is not clamped: 510 keeps its low byte, -255 truncates to -255 (0x01).
        {0xFFFF0000u, 0x000000FFu, 2.0f, 0xFEFE0001u},
        {0xFFFF0000u, 0x000000FFu, -1.0f, 0x010100FEu},
        // Far outside any integer range, and not a number: defined results.
        {0xFFFFFFFFu, 0x00000000u, 1e12f, 0x00000000u},
        {0xFFFFFFFFu, 0x00000000u, nan, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.self << " " << c.other << " t=" << c.t);
        EXPECT_EQ(color(c.self).getInterpolated(color(c.other), c.t).value, c.expected);
    }
}

TEST(Color, ModulateScalesByOtherOver255) {
    struct Case {
        u32 a;
        u32 b;
        u32 expected;
    } cases[] = {
        {0xFFFFFFFFu, 0x80402010u, 0x80402010u},  // 255 is neutral
        {0x80402010u, 0xFFFFFFFFu, 0x80402010u},
        {0x80808080u, 0x80808080u, 0x40404040u},  // 64.25 truncates
        {0x12345678u, 0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " * " << c.b);
        EXPECT_EQ(color(c.a).modulate(color(c.b)).value, c.expected);
    }
    // Neutrality holds for every channel value, not just the samples.
    for (u32 v = 0; v < 256; ++v) {
        ASSERT_EQ(color(v, v, v, v).modulate(color(0xFFFFFFFFu)).value, color(v, v, v, v).value);
    }
}

TEST(Colorf, ToColorTruncatesAndSaturates) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        colorf value;
        u32 expected;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},
        {{0.999f, 0.0039f, 0.004f, 0.5f}, 0x7FFE0001u},
        // Out of range saturates instead of wrapping (1.2 would wrap to 50).
        {{1.2f, -0.1f, 2.0f, 100.0f}, 0xFFFF00FFu},
        {{-1e30f, 1e30f, nan, 0.0f}, 0x0000FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value.R << " " << c.value.G << " " << c.value.B
                                        << " " << c.value.A);
        EXPECT_EQ(c.value.toColor().value, c.expected);
    }
}

TEST(Colorf, FromColorRoundTripsEveryChannelValue) {
    const colorf white{color(0xFFFFFFFFu)};
    EXPECT_EQ(white, colorf(1.0f, 1.0f, 1.0f, 1.0f));
    const colorf mixed{color(0x00FF8000u)};
    EXPECT_EQ(mixed.A, 0.0f);
    EXPECT_EQ(mixed.R, 1.0f);
    EXPECT_FLOAT_EQ(mixed.G, 128.0f / 255.0f);
    for (u32 v = 0; v < 256; ++v) {
        const color c(v, 255 - v, v / 2, v ^ 0x5A);
        ASSERT_EQ(colorf(c).toColor().value, c.value) << "channel value " << v;
    }
}

}  // namespace
}  // namespace kyr
