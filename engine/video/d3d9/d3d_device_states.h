// Device steps both Direct3D drivers take alike: clip planes, fog, lights
// and the stencil-shadow states. Each is a template over the device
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
