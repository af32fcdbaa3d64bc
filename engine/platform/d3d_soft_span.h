// The span paths of the software rasterizer: the triangles 2D drawing sends
// (screen-aligned, affine, unlit, unfogged, one texture stage at most)
// drawn row span by row span in integer arithmetic, with the stage, blend
// and sampling combination chosen once per draw, over bands of the target
// on several threads. A draw they cannot take entirely is left to the
// general path, which gives the same pixels where both can draw.
#pragma once

#include "engine/platform/d3d_soft_raster.h"

namespace kyr::softd3d {

// The rectangle a draw writes, [left, right) x [top, bottom).
struct DrawArea {
    s32 left = 0, top = 0, right = 0, bottom = 0;
};

// Draws the whole draw call when the state and every one of its triangles
// allow it; false, with nothing drawn, otherwise. The vertices and indices
// were checked by the caller.
[[nodiscard]] bool drawSpans(PipelineState& state, D3DPRIMITIVETYPE type, u32 primitiveCount, const u8* vertices,
                             u32 stride, const void* indices, bool indices32, const DrawArea& area);


}  // namespace kyr::softd3d
