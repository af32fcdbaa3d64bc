// The box filters that make each mip-map level of a Direct3D texture from the
// level above it: every lower pixel is the channel-wise average of its 2 x 2
// block of upper pixels. Both Direct3D drivers use them.
#pragma once

#include "engine/core/types.h"

namespace kyr::d3d {

// One locked surface level: its pixels, bytes per row and size.
struct MipLevel {
    u8* pixels = nullptr;
    u32 pitch = 0;
    u32 width = 0;
    u32 height = 0;
};

// A8R8G8B8: each 8-bit channel the truncated average of the four.
void boxFilter32(const MipLevel& upper, const MipLevel& lower);

// 16-bit pixels widened to A8R8G8B8 (A1R5G5B5 when a1r5g5b5, else R5G6B5),
// averaged and narrowed back; an A1R5G5B5 pixel is opaque when the average
// alpha is 128 or more.
void boxFilter16(const MipLevel& upper, const MipLevel& lower, bool a1r5g5b5);

// A1R5G5B5 averaged on the 5-bit channels themselves; the alpha bit is set
// only when all four upper pixels have it.
void boxFilterA1R5G5B5Bits(const MipLevel& upper, const MipLevel& lower);

}  // namespace kyr::d3d
