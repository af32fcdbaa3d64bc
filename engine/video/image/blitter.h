// The table-driven rectangle blitter: copies, converts, fills and blends
// rectangles between images, one row function per (operation, formats).
#pragma once

#include "engine/core/types.h"
#include "engine/video/image/color_format.h"
#include "engine/video/image/image_geometry.h"

namespace kyr {

class Image;

enum class BlitOperation : s32 {
    Fill = 1,
    BlendColor = 2,
    Copy = 3,
    CopyByAlpha = 4,
    CopyByAlphaColored = 5,
};

// What a row function works on: the clipped rectangle as pointers, pitches
// and pixel sizes.
struct BlitJob {
    IntRect destinationRect;
    IntRect sourceRect;
    u32 argb = 0;
    const u8* source = nullptr;
    u8* destination = nullptr;
    u32 width = 0;
    u32 height = 0;
    u32 sourcePitch = 0;
    u32 destinationPitch = 0;
    u32 sourceBytesPerPixel = 0;
    u32 destinationBytesPerPixel = 0;
};

// Blits source (or, for the fill and blend operations, only the colour) into
// destination. destinationClip, destinationPos and sourceRect may be null:
// the whole destination, (0, 0) and the whole source. The source rectangle
// is clipped to the source image and the clip to the destination image, so
// no rectangle reads or writes outside its image. False for an operation
// and format pair without a row function and for an empty result.
[[nodiscard]] bool blit(BlitOperation operation, Image* destination, const IntRect* destinationClip,
                        const IntPoint* destinationPos, const Image* source,
                        const IntRect* sourceRect, u32 argb);

// The colour blend of one 32-bit pixel: k = a + 1 from 128 up, else a; the
// result's alpha byte is 0.
u32 blendArgb(u32 destination, u32 colour, u32 alpha);

}  // namespace kyr
