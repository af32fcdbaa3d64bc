// The software rasterizer behind the layer's Direct3D devices: the
// fixed-function state both devices keep, and clearing and drawing with it
// into the current render target and depth-stencil surface.
//
// Conventions: pixel centres at integer screen coordinates; triangles cover
// the centres inside them with the top-left rule, on positions snapped to
// 1/256 pixel; lines take the pixel nearest their path in each column (or
// row) from start to end, without the last one unless D3DRS_LASTPIXEL;
// points of size s cover the centres p with c − s/2 < p ≤ c + s/2 on each
// axis. Colours are 8-bit between the steps: vertex colours, texels and
// each stage's result are rounded to the nearest k / 255, and a blend
// rounds once. Filtering weighs texels in steps of 1/256. On affine
// triangles (one w at every corner, as all 2D drawing is) colours and
// texture coordinates are interpolated exactly from the snapped corners.
//
// Draws of the kind 2D drawing sends take the span paths of
// d3d_soft_span.h, which give the same pixels; the rest take the general
// path here.
//
// Does not: specular lighting, spot-light cones (spot lights light as
// point lights), multisampling, shader programs; fog reads the eye
// distance of the vertices for table fog too.
#pragma once

#include "engine/core/types.h"
#include "engine/platform/d3d_common.h"
#include "engine/platform/d3d_soft_surface.h"

#include <array>
#include <vector>

namespace kyr::softd3d {

struct TextureData {
    std::vector<SurfacePtr> levels;
};
using TexturePtr = std::shared_ptr<TextureData>;

struct LightSlot {
    D3DLIGHT light;
    bool set = false;
    bool enabled = false;
};

struct PipelineState {
    std::array<DWORD, kD3DRenderStateCount> render{};
    std::array<std::array<DWORD, kD3DTextureStageStateCount>, kD3DMaxTextureStages> stage{};
    std::array<std::array<DWORD, kD3DSamplerStateCount>, kD3DMaxTextureStages> sampler{};
    D3DMATRIX world, view, projection;
    std::array<D3DMATRIX, kD3DMaxTextureStages> textureMatrix;
    D3DVIEWPORT viewport;
    RECT scissor;
    std::array<std::array<f32, 4>, kD3DMaxUserClipPlanes> clipPlanes{};
    D3DMATERIAL material;
    std::vector<LightSlot> lights;
    DWORD fvf = 0;
    std::array<TexturePtr, kD3DMaxTextureStages> textures;
    SurfacePtr renderTarget;
    SurfacePtr depthStencil;
};

// The state a device starts (and is reset) with, for a render target of
// the given size; depth on when it has a depth-stencil surface.
void setDefaultState(PipelineState& state, u32 width, u32 height, bool depth);

[[nodiscard]] f32 dwordToFloat(DWORD value);
[[nodiscard]] DWORD floatToDword(f32 value);

// Size in bytes of one vertex of a vertex format, 0 when the format is not
// drawable (no position).
[[nodiscard]] u32 vertexFormatSize(DWORD fvf);

// Clears the render target, depth and stencil, within the viewport and
// the rectangles (all of the viewport when there are none), and within the
// scissor rectangle while the scissor test is on.
void clear(PipelineState& state, DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, f32 z,
           DWORD stencil);

// Draws primitives from user memory; indices null draws the vertices in
// order. False when a vertex stride or index falls outside what was given.
[[nodiscard]] bool draw(PipelineState& state, D3DPRIMITIVETYPE type, u32 primitiveCount, const void* vertices,
                        u32 stride, u32 vertexCount, const void* indices, bool indices32);

// Whether a depth clear that waits on the depth-stencil surface may go on
// waiting through a draw in the current state: the draw writes neither
// depth nor stencil, and the surface covers the render target.
[[nodiscard]] bool depthClearCanWait(const PipelineState& state);

// Vertices a primitive count of a type uses.
[[nodiscard]] u32 verticesForPrimitives(D3DPRIMITIVETYPE type, u32 primitiveCount);

}  // namespace kyr::softd3d
