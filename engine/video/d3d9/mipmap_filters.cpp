// Box filters for mip-map levels.
#include "engine/video/d3d9/mipmap_filters.h"

#include "engine/video/image/color_format.h"

namespace kyr::d3d {

namespace {

// A level below one row or one column high still reads a 2 x 2 block; the
// missing row or column repeats the last one rather than reading past the
// upper level.
struct Block {
    // Start of each of the two upper rows; both point to the same row when the second one was
    // clamped.
    const u8* rows[2];
    // Byte offsets within a row, already multiplied by the pixel size, so a filter adds them
    // straight to a row pointer.
    u32 columns[2];
};

// Lower pixel (x, y) covers upper columns 2x and 2x + 1 and rows 2y and 2y + 1. In an upper level
// 5 wide, x = 1 reads columns 2 and 3; in one 1 wide, x = 0 reads column 0 twice.
Block blockAt(const MipLevel& upper, u32 x, u32 y, u32 bytesPerPixel) {
    Block b{};
    // The test for zero keeps the unsigned subtraction from wrapping round to a huge last row.
    const u32 lastRow = upper.height > 0 ? upper.height - 1 : 0;
    const u32 lastColumn = upper.width > 0 ? upper.width - 1 : 0;
    for (u32 i = 0; i < 2; ++i) {
        u32 row = 2 * y + i;
        if (row > lastRow) row = lastRow;
        u32 column = 2 * x + i;
        if (column > lastColumn) column = lastColumn;
        b.rows[i] = upper.pixels + static_cast<size_t>(row) * upper.pitch;
        b.columns[i] = column * bytesPerPixel;
    }
    return b;
}

// An empty upper level must be turned away here because clamping would still yield row 0 and
// column 0, which do not exist. An empty lower level needs no test: the filter loops then run zero
// times.
bool usable(const MipLevel& upper, const MipLevel& lower) {
    return upper.pixels && lower.pixels && upper.width > 0 && upper.height > 0;
}

// Each channel is summed apart, so no carry reaches its neighbour. The sum is at most 1020, and a
// quarter of it fits in 8 bits again: 255, 255, 255 and 0 give 765 / 4 = 191.
u32 averageArgb(const u32 p[4]) {
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8) {
        u32 sum = 0;
        for (u32 i = 0; i < 4; ++i) sum += (p[i] >> shift) & 0xFFu;
        out |= (sum / 4) << shift;
    }
    return out;
}

}  // namespace

void boxFilter32(const MipLevel& upper, const MipLevel& lower) {
    if (!usable(upper, lower)) return;
    for (u32 y = 0; y < lower.height; ++y) {
        u8* out = lower.pixels + static_cast<size_t>(y) * lower.pitch;
        for (u32 x = 0; x < lower.width; ++x) {
            const Block b = blockAt(upper, x, y, 4);
            const u32 p[4] = {pixel::load32(b.rows[0] + b.columns[0]),
                              pixel::load32(b.rows[0] + b.columns[1]),
                              pixel::load32(b.rows[1] + b.columns[0]),
                              pixel::load32(b.rows[1] + b.columns[1])};
            pixel::store32(out + static_cast<size_t>(x) * 4, averageArgb(p));
        }
    }
}

// Widening both formats to 8-bit channels lets averageArgb serve them as it serves 32-bit pixels.
void boxFilter16(const MipLevel& upper, const MipLevel& lower, bool a1r5g5b5) {
    if (!usable(upper, lower)) return;
    auto widen = [a1r5g5b5](u16 v) {
        return a1r5g5b5 ? pixel::a1r5g5b5ToArgb(v) : pixel::r5g6b5ToArgb(v);
    };
    for (u32 y = 0; y < lower.height; ++y) {
        u8* out = lower.pixels + static_cast<size_t>(y) * lower.pitch;
        for (u32 x = 0; x < lower.width; ++x) {
            const Block b = blockAt(upper, x, y, 2);
            const u32 p[4] = {widen(pixel::load16(b.rows[0] + b.columns[0])),
                              widen(pixel::load16(b.rows[0] + b.columns[1])),
                              widen(pixel::load16(b.rows[1] + b.columns[0])),
                              widen(pixel::load16(b.rows[1] + b.columns[1]))};
            const u32 avg = averageArgb(p);
            // The alpha bit of the narrowed pixel is masked off and set anew, so the threshold is
            // decided here and not by argbToA1r5g5b5: an average alpha of 127 clears it, 128 sets
            // it.
            const u16 narrow = a1r5g5b5
                                   ? static_cast<u16>((pixel::argbToA1r5g5b5(avg) & 0x7FFF) |
                                                      ((avg >> 24) >= 128 ? 0x8000 : 0))
                                   : pixel::argbToR5g6b5(avg);
            pixel::store16(out + static_cast<size_t>(x) * 2, narrow);
        }
    }
}

void boxFilterA1R5G5B5Bits(const MipLevel& upper, const MipLevel& lower) {
    if (!usable(upper, lower)) return;
    for (u32 y = 0; y < lower.height; ++y) {
        u8* out = lower.pixels + static_cast<size_t>(y) * lower.pitch;
        for (u32 x = 0; x < lower.width; ++x) {
            const Block b = blockAt(upper, x, y, 2);
            const u16 p[4] = {pixel::load16(b.rows[0] + b.columns[0]),
                              pixel::load16(b.rows[0] + b.columns[1]),
                              pixel::load16(b.rows[1] + b.columns[0]),
                              pixel::load16(b.rows[1] + b.columns[1])};
            // Four 5-bit channels add up to at most 124, so each quotient is at most 31 and needs
            // no mask before it is shifted into place.
            u32 r = 0, g = 0, bl = 0;
            bool opaque = true;
            for (u16 v : p) {
                r += (v >> 10) & 0x1F;
                g += (v >> 5) & 0x1F;
                bl += v & 0x1F;
                // A single upper pixel without the alpha bit makes the lower pixel transparent,
                // unlike the averaged threshold in boxFilter16.
                opaque = opaque && (v & 0x8000) != 0;
            }
            const u16 result = static_cast<u16>((opaque ? 0x8000 : 0) | ((r / 4) << 10) |
                                                ((g / 4) << 5) | (bl / 4));
            pixel::store16(out + static_cast<size_t>(x) * 2, result);
        }
    }
}

// Follows the sizes down without touching a texture. A 16 x 2 texture gets 5 levels from Newer (16
// x 2, 8 x 1, 4 x 1, 2 x 1, 1 x 1) but 2 from Older, which stops because the height is under 3.
u32 filledLevelCount(u32 width, u32 height, MipChain chain) {
    u32 levels = 1;
    while (width > 1 || height > 1) {
        // The step into the next level fills it; whether another follows
        // depends on the level it was filled from.
        ++levels;
        const bool goesOn = chain == MipChain::Newer ? (width > 3 || height > 3) : (width >= 3 && height >= 3);
        if (!goesOn) break;
        // A side that has reached 1 stays there while the other goes on halving; plain division
        // would make it 0.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return levels;
}

}  // namespace kyr::d3d
