// Pixel-run conversion between the colour formats.
#include "engine/video/image/color_converter.h"

#include <cstring>

namespace kyr {

namespace {

using namespace pixel;

// One loop per pair keeps the per-pixel work free of dispatch.
template <class Fn>
void each16to16(const u8* s, u8* d, s32 n, Fn fn) {
    // load16 and store16 work byte by byte, so neither run has to be aligned to the pixel size.
    for (s32 i = 0; i < n; ++i, s += 2, d += 2) store16(d, fn(load16(s)));
}

// store32 puts blue first in memory and alpha last, so fn must return the whole 0xAARRGGBB word,
// alpha included.
template <class Fn>
void each16to32(const u8* s, u8* d, s32 n, Fn fn) {
    for (s32 i = 0; i < n; ++i, s += 2, d += 4) store32(d, fn(load16(s)));
}

// toArgb gives 0xAARRGGBB. The alpha byte is dropped and red is written first, the reverse of the
// byte order store32 produces.
template <class Fn>
void each16to24(const u8* s, u8* d, s32 n, Fn toArgb) {
    for (s32 i = 0; i < n; ++i, s += 2, d += 3) {
        const u32 c = toArgb(load16(s));
        d[0] = static_cast<u8>(c >> 16);
        d[1] = static_cast<u8>(c >> 8);
        d[2] = static_cast<u8>(c);
    }
}

// The A1R5G5B5 -> R8G8B8 run widens by shifting alone: v << 3.
void a1r5g5b5To24(const u8* s, u8* d, s32 n) {
    for (s32 i = 0; i < n; ++i, s += 2, d += 3) {
        const u16 p = load16(s);
        // A full channel of 31 becomes 248 here, while a1r5g5b5ToArgb repeats the top bits and
        // reaches 255, so white differs between the 24-bit and 32-bit results.
        d[0] = static_cast<u8>(((p >> 10) & 0x1F) << 3);
        d[1] = static_cast<u8>(((p >> 5) & 0x1F) << 3);
        d[2] = static_cast<u8>((p & 0x1F) << 3);
    }
}

}  // namespace

void CColorConverter::convert(const void* source, ColorFormat sourceFormat, s32 count,
                              void* destination, ColorFormat destinationFormat) {
    if (!source || !destination || count <= 0) return;
    const u8* s = static_cast<const u8*>(source);
    u8* d = static_cast<u8*>(destination);
    const s32 n = count;

    // Equal formats may overlap because of memmove. The loops below run front to back, so widening
    // a run in place would overwrite pixels not yet read.
    if (sourceFormat == destinationFormat) {
        const u32 bytes = getBytesPerPixelFromFormat(sourceFormat);
        // bytes is 0 for an unknown format, which then copies nothing. The cast widens the count
        // before the multiplication.
        if (bytes) std::memmove(d, s, static_cast<size_t>(n) * bytes);
        return;
    }

    switch (sourceFormat) {
        case ColorFormat::A1R5G5B5:
            switch (destinationFormat) {
                case ColorFormat::R5G6B5: each16to16(s, d, n, a1r5g5b5ToR5g6b5); return;
                case ColorFormat::R8G8B8: a1r5g5b5To24(s, d, n); return;
                case ColorFormat::A8R8G8B8: each16to32(s, d, n, a1r5g5b5ToArgb); return;
                default: return;
            }
        case ColorFormat::R5G6B5:
            switch (destinationFormat) {
                case ColorFormat::A1R5G5B5: each16to16(s, d, n, r5g6b5ToA1r5g5b5); return;
                case ColorFormat::R8G8B8: each16to24(s, d, n, r5g6b5ToArgb); return;
                // r5g6b5ToArgb only shifts, so white 0xFFFF comes out as 0xFFF8FCF8, with opaque
                // alpha.
                case ColorFormat::A8R8G8B8: each16to32(s, d, n, r5g6b5ToArgb); return;
                default: return;
            }
        case ColorFormat::R8G8B8:
            for (s32 i = 0; i < n; ++i, s += 3) {
                // The source has no alpha, so the pixel is made opaque: bytes 10 20 30 in hex
                // become 0xFF102030, and an A1R5G5B5 target gets its alpha bit set.
                const u32 c = 0xFF000000u | (static_cast<u32>(s[0]) << 16) |
                              (static_cast<u32>(s[1]) << 8) | s[2];
                // The target format decides how far d moves. A target without a case returns at
                // the first pixel, before anything is written.
                switch (destinationFormat) {
                    case ColorFormat::A1R5G5B5: store16(d, argbToA1r5g5b5(c)); d += 2; break;
                    case ColorFormat::R5G6B5: store16(d, argbToR5g6b5(c)); d += 2; break;
                    case ColorFormat::A8R8G8B8: store32(d, c); d += 4; break;
                    default: return;
                }
            }
            return;
        case ColorFormat::A8R8G8B8:
            for (s32 i = 0; i < n; ++i, s += 4) {
                const u32 c = load32(s);
                switch (destinationFormat) {
                    // Channels are cut, not rounded, and the alpha bit is the top bit of the alpha
                    // byte, so alpha 128 and up counts as opaque: 0x80FF0000 gives 0xFC00.
                    case ColorFormat::A1R5G5B5: store16(d, argbToA1r5g5b5(c)); d += 2; break;
                    case ColorFormat::A4R4G4B4: store16(d, argbToA4r4g4b4(c)); d += 2; break;
                    case ColorFormat::R5G6B5: store16(d, argbToR5g6b5(c)); d += 2; break;
                    case ColorFormat::R8G8B8:
                        d[0] = static_cast<u8>(c >> 16);
                        d[1] = static_cast<u8>(c >> 8);
                        d[2] = static_cast<u8>(c);
                        d += 3;
                        break;
                    default: return;
                }
            }
            return;
        default:
            // A4R4G4B4 and unknown formats convert nothing.
            return;
    }
}

}  // namespace kyr
