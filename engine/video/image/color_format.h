// The five pixel layouts of software images and driver textures, with the
// facts every pixel routine needs about them.
#pragma once

#include "engine/core/types.h"

namespace kyr {

// Words are little-endian. R8G8B8 is three bytes red, green, blue in that
// order; A8R8G8B8 is the word 0xAARRGGBB.
enum class ColorFormat : s32 {
    A1R5G5B5 = 0,
    A4R4G4B4 = 1,
    R5G6B5 = 2,
    R8G8B8 = 3,
    A8R8G8B8 = 4,
};

constexpr s32 kColorFormatCount = 5;

// 16 for the 16-bit formats, 24 for R8G8B8, 32 for A8R8G8B8, else 0.
constexpr u32 getBitsPerPixelFromFormat(ColorFormat format) {
    switch (format) {
        case ColorFormat::A1R5G5B5:
        case ColorFormat::A4R4G4B4:
        case ColorFormat::R5G6B5: return 16;
        case ColorFormat::R8G8B8: return 24;
        case ColorFormat::A8R8G8B8: return 32;
    }
    return 0;
}

constexpr u32 getBytesPerPixelFromFormat(ColorFormat format) {
    return getBitsPerPixelFromFormat(format) / 8;
}

constexpr bool colorFormatHasAlpha(ColorFormat format) {
    return format == ColorFormat::A1R5G5B5 || format == ColorFormat::A4R4G4B4 ||
           format == ColorFormat::A8R8G8B8;
}

// Channel masks of one pixel, by format.
struct ColorMasks {
    u32 red = 0;
    u32 green = 0;
    u32 blue = 0;
    u32 alpha = 0;
};

constexpr ColorMasks getColorMasks(ColorFormat format) {
    switch (format) {
        case ColorFormat::A1R5G5B5: return {0x7C00, 0x03E0, 0x001F, 0x8000};
        case ColorFormat::A4R4G4B4: return {0x0F00, 0x00F0, 0x000F, 0xF000};
        case ColorFormat::R5G6B5: return {0xF800, 0x07E0, 0x001F, 0};
        case ColorFormat::R8G8B8: return {0xFF0000, 0x00FF00, 0x0000FF, 0};
        case ColorFormat::A8R8G8B8: return {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000};
    }
    return {};
}

// Per-pixel conversions shared by the image, the converter and the blitter.
namespace pixel {

constexpr u32 a1r5g5b5ToArgb(u16 p) {
    const u32 r = (p >> 10) & 0x1F;
    const u32 g = (p >> 5) & 0x1F;
    const u32 b = p & 0x1F;
    const u32 a = (p & 0x8000) ? 0xFFu : 0u;
    return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
           ((b << 3) | (b >> 2));
}

constexpr u32 a4r4g4b4ToArgb(u16 p) {
    return ((static_cast<u32>(p) & 0xF000) << 16) | ((static_cast<u32>(p) & 0x0F00) << 12) |
           ((static_cast<u32>(p) & 0x00F0) << 8) | ((static_cast<u32>(p) & 0x000F) << 4);
}

constexpr u32 r5g6b5ToArgb(u16 p) {
    return 0xFF000000u | ((static_cast<u32>(p) & 0xF800) << 8) |
           ((static_cast<u32>(p) & 0x07E0) << 5) | ((static_cast<u32>(p) & 0x001F) << 3);
}

constexpr u16 argbToA1r5g5b5(u32 c) {
    return static_cast<u16>(((c >> 16) & 0x8000) | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) |
                            ((c >> 3) & 0x001F));
}

constexpr u16 argbToA4r4g4b4(u32 c) {
    return static_cast<u16>(((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) |
                            ((c >> 4) & 0x000F));
}

constexpr u16 argbToR5g6b5(u32 c) {
    return static_cast<u16>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

// R5G6B5 to A1R5G5B5: alpha bit set, green's lowest bit dropped.
constexpr u16 r5g6b5ToA1r5g5b5(u16 p) {
    return static_cast<u16>(0x8000 | ((p & 0xF800) >> 1) | ((p & 0x07C0) >> 1) | (p & 0x001F));
}

// A1R5G5B5 to R5G6B5: red and green one bit up, blue kept, alpha dropped.
constexpr u16 a1r5g5b5ToR5g6b5(u16 p) {
    return static_cast<u16>(((p & 0x7C00) << 1) | ((p & 0x03E0) << 1) | (p & 0x001F));
}

inline u16 load16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline void store16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline u32 load32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) |
           (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24);
}
inline void store32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

}  // namespace pixel
}  // namespace kyr
