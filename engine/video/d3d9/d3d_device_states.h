// Device steps both Direct3D drivers take alike: clip planes, fog, lights,
// the 2D colour combine, primitives from user memory and the stencil-shadow
// states. Each is a template over the device
// interface, so one body serves the older and the newer device; the drivers
// keep their own render-mode bookkeeping around these calls.
#pragma once

#include "engine/core/color.h"
#include "engine/core/matrix4.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"
#include "engine/platform/d3d_common.h"
#include "engine/video/d3d9/d3d_fixed_renderers.h"
#include "engine/video/driver_types.h"
#include "engine/video/graphics_driver.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kyr::d3d {

// Writes a plane given in object space to the device in world space.
template <class Device>
void setWorldClipPlane(Device* device, u32 index, const ClipPlane& plane, const matrix4& world) {
    vector3d point(-plane.d * plane.a, -plane.d * plane.b, -plane.d * plane.c);
    world.transformVect(point);
    const matrix4 normalMatrix(world, MatrixInverseTransposed);
    const f32* T = normalMatrix.M;
    const vector3d n(T[0] * plane.a + T[4] * plane.b + T[8] * plane.c,
                     T[1] * plane.a + T[5] * plane.b + T[9] * plane.c,
                     T[2] * plane.a + T[6] * plane.b + T[10] * plane.c);
    const f32 d = -(n.X * point.X + n.Y * point.Y + n.Z * point.Z);
    const f32 transformed[4] = {n.X, n.Y, n.Z, d};
    (void)device->SetClipPlane(index, transformed);
}

// Switches one clip plane's bit, leaving the other planes as they are.
template <class Device>
void setClipPlaneBit(Device* device, u32 index, bool enable) {
    DWORD bits = 0;
    (void)device->GetRenderState(D3DRS_CLIPPLANEENABLE, &bits);
    if (enable)
        bits |= (1u << index);
    else
        bits &= ~(1u << index);
    (void)device->SetRenderState(D3DRS_CLIPPLANEENABLE, bits);
}

template <class Device>
void applyFog(Device* device, color colour, bool linear, f32 start, f32 end, f32 density,
              bool pixelFog, bool rangeFog) {
    (void)device->SetRenderState(D3DRS_FOGCOLOR, colour.value);
    (void)device->SetRenderState(pixelFog ? D3DRS_FOGTABLEMODE : D3DRS_FOGVERTEXMODE,
                                 linear ? D3DFOG_LINEAR : D3DFOG_EXP);
    if (linear) {
        (void)device->SetRenderState(D3DRS_FOGSTART, floatBits(start));
        (void)device->SetRenderState(D3DRS_FOGEND, floatBits(end));
    } else {
        (void)device->SetRenderState(D3DRS_FOGDENSITY, floatBits(density));
    }
    if (!pixelFog) (void)device->SetRenderState(D3DRS_RANGEFOGENABLE, rangeFog ? 1u : 0u);
}

// The device's light for an engine light; the range is held to maxDistance.
[[nodiscard]] inline D3DLIGHT toDeviceLight(const DriverLight& light, f32 maxDistance) {
    const auto colourValue = [](const colorf& c) { return D3DCOLORVALUE{c.R, c.G, c.B, c.A}; };
    D3DLIGHT l;
    l.Type = light.type == LightType::Spot          ? D3DLIGHT_SPOT
             : light.type == LightType::Directional ? D3DLIGHT_DIRECTIONAL
                                                    : D3DLIGHT_POINT;
    l.Diffuse = colourValue(light.diffuseColor);
    l.Specular = colourValue(light.specularColor);
    l.Ambient = colourValue(light.ambientColor);
    l.Position = {light.position.X, light.position.Y, light.position.Z};
    l.Direction = {light.direction.X, light.direction.Y, light.direction.Z};
    l.Range = std::min(light.radius, maxDistance);
    l.Falloff = light.falloff;
    l.Attenuation0 = light.attenuation.X;
    l.Attenuation1 = light.attenuation.Y;
    l.Attenuation2 = light.attenuation.Z;
    constexpr f32 kDegrees = 3.14159265358979f / 180.0f;
    l.Theta = light.innerCone * 2.0f * kDegrees;
    l.Phi = light.outerCone * 2.0f * kDegrees;
    return l;
}

// How stage 0 combines the texture and the vertex colour in 2D drawing,
// and whether the result is blended. The texture filters come first, from
// the driver, since the two devices set them differently.
template <class Device>
void applyFixed2DCombine(Device* d, bool alpha, bool texture, bool alphaChannel) {
    auto colourModulate = [d]() {
        (void)d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        (void)d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        (void)d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    };
    auto blend = [d](bool on) {
        (void)d->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? 1u : 0u);
        if (on) {
            (void)d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            (void)d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
    };
    if (texture) {
        if (alphaChannel) {
            colourModulate();
            if (alpha) {
                (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            } else {
                (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            }
            blend(true);
        } else if (alpha) {
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
            blend(true);
        } else {
            colourModulate();
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            blend(false);
        }
    } else {
        colourModulate();
        if (alpha) {
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        } else {
            (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        blend(alpha);
    }
}

// The engine's vertices with a normal keep the colour and first texture
// coordinates at bytes 12 to 24 and the normal after them; the device reads
// the normal first. Returns the vertices in the device's order: a copy in
// buffer for those types, the vertices themselves otherwise.
[[nodiscard]] inline const void* deviceVertexOrder(const void* vertices, u32 vertexCount, u32 stride,
                                                   s32 type, std::vector<u8>& buffer) {
    if (type < 2 || type > 4) return vertices;
    buffer.resize(static_cast<size_t>(vertexCount) * stride);
    const u8* from = static_cast<const u8*>(vertices);
    u8* to = buffer.data();
    for (u32 i = 0; i < vertexCount; ++i, from += stride, to += stride) {
        std::memcpy(to, from, 12);
        std::memcpy(to + 12, from + 24, 12);
        std::memcpy(to + 24, from + 12, 12);
        std::memcpy(to + 36, from + 36, stride - 36);
    }
    return buffer.data();
}

// Draws primitives from user memory (vertices in the device's order);
// points take their size from thickness.
template <class Device>
void drawUserPrimitives(Device* d, const void* data, u32 vertexCount, u32 stride, const void* indices,
                        D3DFORMAT indexFormat, u32 primitiveCount, PrimitiveType primitiveType,
                        f32 thickness) {
    auto draw = [&](D3DPRIMITIVETYPE kind, u32 count) {
        if (indices)
            (void)d->DrawIndexedPrimitiveUP(kind, 0, vertexCount, count, indices, indexFormat, data, stride);
        else
            (void)d->DrawPrimitiveUP(kind, count, data, stride);
    };
    switch (primitiveType) {
        case PrimitiveType::Points:
        case PrimitiveType::PointSprites: {
            const bool sprites = primitiveType == PrimitiveType::PointSprites;
            if (sprites) (void)d->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
            (void)d->SetRenderState(D3DRS_POINTSCALEENABLE, 1);
            (void)d->SetRenderState(D3DRS_POINTSIZE, floatBits(thickness));
            (void)d->SetRenderState(D3DRS_POINTSCALE_C, floatBits(1.0f));
            (void)d->SetRenderState(D3DRS_POINTSIZE_MIN, floatBits(0.0f));
            (void)d->SetRenderState(D3DRS_POINTSCALE_A, floatBits(0.0f));
            (void)d->SetRenderState(D3DRS_POINTSCALE_B, floatBits(0.0f));
            // Points without indices are drawn as they come rather than
            // through a missing index list.
            draw(D3DPT_POINTLIST, primitiveCount);
            (void)d->SetRenderState(D3DRS_POINTSCALEENABLE, 0);
            if (sprites) (void)d->SetRenderState(D3DRS_POINTSPRITEENABLE, 0);
            break;
        }
        case PrimitiveType::LineStrip: draw(D3DPT_LINESTRIP, primitiveCount); break;
        case PrimitiveType::LineLoop: {
            if (primitiveCount > 1) draw(D3DPT_LINESTRIP, primitiveCount - 1);
            const u16 closing[2] = {static_cast<u16>(primitiveCount - 1), 0};
            (void)d->DrawIndexedPrimitiveUP(D3DPT_LINELIST, 0, vertexCount, 1, closing, D3DFMT_INDEX16, data,
                                            stride);
            break;
        }
        case PrimitiveType::Lines: draw(D3DPT_LINELIST, primitiveCount); break;
        case PrimitiveType::TriangleStrip: draw(D3DPT_TRIANGLESTRIP, primitiveCount); break;
        case PrimitiveType::TriangleFan: draw(D3DPT_TRIANGLEFAN, primitiveCount); break;
        case PrimitiveType::Triangles: draw(D3DPT_TRIANGLELIST, primitiveCount); break;
        default: break;
    }
}

// The states a shadow volume is drawn with: no colour, no depth writes,
// the stencil on and flat shading.
template <class Device>
void applyShadowVolumeStates(Device* d) {
    for (DWORD s = 0; s < 4; ++s) {
        (void)d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        (void)d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    (void)d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    (void)d->SetRenderState(D3DRS_STENCILENABLE, 1);
    (void)d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
}

// The stencil operations of the depth-pass or the depth-fail method and
// the blend that keeps the colour buffer as it is.
template <class Device>
void applyShadowStencilOps(Device* d, bool depthPass) {
    (void)d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    if (depthPass) {
        (void)d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        (void)d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        (void)d->SetRenderState(D3DRS_STENCILREF, 1);
    } else {
        (void)d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        (void)d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        (void)d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        (void)d->SetRenderState(D3DRS_STENCILREF, 0);
    }
    (void)d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    (void)d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    (void)d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    (void)d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    (void)d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

// Both passes of a shadow volume: the faces of one side count up, the
// others count down.
template <class Device>
void drawShadowVolumePasses(Device* d, const vector3d* triangles, s32 count, bool depthFail) {
    const UINT triangleCount = static_cast<UINT>(count / 3);
    const D3DRENDERSTATETYPE op = depthFail ? D3DRS_STENCILZFAIL : D3DRS_STENCILPASS;
    (void)d->SetRenderState(D3DRS_CULLMODE, depthFail ? D3DCULL_CW : D3DCULL_CCW);
    (void)d->SetRenderState(op, D3DSTENCILOP_INCRSAT);
    (void)d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangleCount, triangles, sizeof(vector3d));
    (void)d->SetRenderState(D3DRS_CULLMODE, depthFail ? D3DCULL_CCW : D3DCULL_CW);
    (void)d->SetRenderState(op, D3DSTENCILOP_DECRSAT);
    (void)d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, triangleCount, triangles, sizeof(vector3d));
}

// The states of the overlay that darkens where the stencil was counted up:
// unit transforms, no depth test, lighting or fog.
template <class Device>
void applyStencilOverlayStates(Device* d) {
    (void)d->SetTransform(D3DTS_WORLD, &unitMatrix());
    (void)d->SetTransform(D3DTS_VIEW, &unitMatrix());
    (void)d->SetTransform(D3DTS_PROJECTION, &unitMatrix());
    (void)d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    (void)d->SetRenderState(D3DRS_LIGHTING, 0);
    (void)d->SetRenderState(D3DRS_FOGENABLE, 0);
    for (DWORD s = 1; s < 4; ++s) {
        (void)d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        (void)d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    (void)d->SetRenderState(D3DRS_STENCILENABLE, 1);
    (void)d->SetRenderState(D3DRS_STENCILREF, 1);
    (void)d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    (void)d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    (void)d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    (void)d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    (void)d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    (void)d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

// The overlay's colour from its vertices, blended when one is translucent.
template <class Device>
void applyStencilOverlayBlend(Device* d, bool alpha) {
    (void)d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    (void)d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    (void)d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    if (alpha) {
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        (void)d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        (void)d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        (void)d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        (void)d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        (void)d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
}

}  // namespace kyr::d3d
