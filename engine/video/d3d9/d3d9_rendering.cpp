// The rendering side of the Direct3D 9 driver: render modes, material
// application, vertex formats, primitives, 2D drawing, render targets,
// viewport, transforms, texture stages, scissor, clip planes, lights, fog
// and stencil shadows.
#include "engine/core/logger.h"
#include "engine/scene/image_texture.h"
#include "engine/video/d3d9/d3d9_driver.h"
#include "engine/video/d3d9/d3d9_formats.h"
#include "engine/video/d3d9/d3d9_texture.h"
#include "engine/video/d3d9/d3d_device_states.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kyr {

namespace {

// Turns engine draw calls into Direct3D 9 device calls while keeping a record of what the device
// holds. setMaterial and setTransform store what is wanted; drawPrimitives then runs
// apply3DRenderStates or apply2DRenderStates, which let the material's renderer act when the
// material differs from the last one. Images go round the materials through setFixed2DStates, and
// stencil shadows use states of their own. These paths share renderMode_, transformChanged_,
// resetRenderStates_, fixed2DOnDevice_ and lastVertexType_, so code that changes the device must
// keep them true, or a later draw runs with stale states.
constexpr DWORD kVertexFormats[5] = {
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2,
    D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE2(0) |
        D3DFVF_TEXCOORDSIZE3(1) | D3DFVF_TEXCOORDSIZE3(2),
};

// Two triangles over four corners, sharing the diagonal from corner 0 to corner 2. Callers of
// drawQuad list the corners clockwise from the top left, because the image states cull
// anticlockwise triangles and would drop a quad given the other way round.
constexpr u16 kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A vertex in the device's order for the formats with a normal.
struct NormalVertex {
    f32 x, y, z;
    f32 nx, ny, nz;
    // The colour sits between the normal and the texture coordinates because Direct3D's flexible
    // vertex formats fix that order.
    u32 colour;
    f32 u, v;
};
// Six floats, one 32-bit colour and two floats make 9 * 4 = 36 bytes. Vertex format 2 is read with
// this size as the stride, so padding would put the fields out of step with the format.
static_assert(sizeof(NormalVertex) == 36);

D3DMATRIX toD3D(const matrix4& m) {
    D3DMATRIX out;
    std::memcpy(out.m, m.M, sizeof out.m);
    return out;
}

// The matrix a device call reads; the temporary lives through the call.
const D3DMATRIX* ptrTo(const D3DMATRIX& m) { return &m; }

IDriverTexture* layerTexture(const MaterialLayer& layer) {
    return layer.texture ? layer.texture->getDriverTexture() : nullptr;
}

D3DMATRIX pixelProjection(const Dimension2D& size) {
    const f32 w = static_cast<f32>(size.width ? size.width : 1);
    const f32 h = static_cast<f32>(size.height ? size.height : 1);
    // Depths from -20000 to 20000, those OpenGL's pixel projection keeps,
    // fill Direct3D's clip range of 0 to 1. Mapped to -0.5 to 0.5 instead,
    // whatever lies at a negative world depth (a text, drawn under its
    // world transform) would fall before the near plane and vanish.
    const f32 zn = -20000.0f;
    const f32 zf = 20000.0f;
    D3DMATRIX m;
    // For a target 800 wide, x 0 maps to -1.00125 and x 800 to 0.99875: the usual range moved left
    // by half a pixel, which is 1/800 in clip units. Direct3D 9 has pixel centres at whole
    // coordinates, so the shift makes a rectangle's edges fall between pixels.
    m.m[0][0] = 2.0f / w;
    m.m[1][1] = 2.0f / -h;
    m.m[2][2] = 1.0f / (zf - zn);
    m.m[3][0] = -1.0f - 1.0f / w;
    m.m[3][1] = 1.0f + 1.0f / h;
    // World depth 0 becomes 20000 / 40000 = 0.5, the middle of the range.
    m.m[3][2] = -zn / (zf - zn);
    m.m[3][3] = 1.0f;
    return m;
}

}  // namespace

// ---- State sink ----

void CD3D9Driver::setRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (device_) (void)device_->SetRenderState(state, value);
}

void CD3D9Driver::setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (device_) (void)device_->SetTextureStageState(stage, type, value);
}

void CD3D9Driver::setSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (device_) (void)device_->SetSamplerState(sampler, type, value);
}

void CD3D9Driver::setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    // Writes to the device alone. transforms_ and transformChanged_ stay as they are, unlike in
    // the overload taking a TransformState, so a later mode change can restore the stored view,
    // world and projection.
    if (device_) (void)device_->SetTransform(state, &matrix);
}

void CD3D9Driver::setMaterial(const D3DMATERIAL& material) {
    if (device_) (void)device_->SetMaterial(&material);
}

// ---- Renderers and services ----

void CD3D9Driver::installRenderers() {
    for (s32 type : d3d::kFixedRendererTypes) {
        auto renderer = makeRef<d3d::FixedFunctionRenderer>(type, this, false);
        (void)addMaterialRenderer(type, renderer.get());
        fixedRenderers_.push_back(renderer);
    }
}

MaterialRenderer* CD3D9Driver::currentRenderer() const {
    // Goes by the material last set, not the one last drawn. Callers test the result for null
    // before they use it.
    return getMaterialRenderer(material_.materialType);
}

d3d::BasicStateOptions CD3D9Driver::basicStateOptions() const {
    d3d::BasicStateOptions options;
    options.textureFilterCaps = caps_.TextureFilterCaps;
    options.maxAnisotropy = caps_.MaxAnisotropy;
    options.colorMaskAvailable = isFeatureAvailable(DriverFeature::ColorMask);
    options.applyAntiAliasing = true;
    options.alphaToCoverage = alphaToCoverage_;
    options.vendorId = vendorId_;
    options.multisampling = antiAlias_ > 0;
    return options;
}

void CD3D9Driver::setBasicRenderStates(const Material& material, const Material& lastMaterial,
                                       bool resetAllRenderStates) {
    d3d::applyBasicRenderStates(*this, material, lastMaterial, resetAllRenderStates, basicStateOptions());
}

void CD3D9Driver::setVertexShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    // constantCount counts registers of four floats, so 3 registers read 12 floats from data.
    if (data && device_)
        (void)device_->SetVertexShaderConstantF(static_cast<UINT>(startRegister), data,
                                                static_cast<UINT>(constantCount));
}

bool CD3D9Driver::setVertexShaderConstant(const c8* name, const f32* floats, s32 count) {
    MaterialRenderer* renderer = currentRenderer();
    return renderer && d3d::setRendererVariable(renderer, true, name, floats, count);
}

void CD3D9Driver::setPixelShaderConstant(const f32* data, s32 startRegister, s32 constantCount) {
    if (data && device_)
        (void)device_->SetPixelShaderConstantF(static_cast<UINT>(startRegister), data,
                                               static_cast<UINT>(constantCount));
}

bool CD3D9Driver::setPixelShaderConstant(const c8* name, const f32* floats, s32 count) {
    MaterialRenderer* renderer = currentRenderer();
    return renderer && d3d::setRendererVariable(renderer, false, name, floats, count);
}

// ---- Vertex formats and texture stages ----

bool CD3D9Driver::setVertexType(s32 type) {
    // Repeated types cost no device call. Code that sets a vertex format behind this record, as
    // enterShadowMode does, has to put lastVertexType_ to -1 afterwards, or the next draw could
    // keep the foreign format.
    if (type == lastVertexType_) return true;
    lastVertexType_ = type;
    if (type < 0 || type > 4 || !device_) return true;
    if (FAILED(device_->SetFVF(kVertexFormats[type]))) {
        getLogger()->writeText("Could not set vertex Shader.", 3);
        return false;
    }
    return true;
}

bool CD3D9Driver::setTexture(u32 stage, IDriverTexture* texture) {
    if (stage >= kMaxTextureStages) return false;
    if (currentTextures_[stage].get() == texture) return true;
    // Checked before the cast to CD3D9Texture further down, which would be undefined for another
    // driver's texture. Null passes and empties the stage.
    if (texture && texture->getDriverType() != VideoDriverType::Direct3D9) {
        getLogger()->writeText("Fatal Error: Tried to set a texture not owned by this driver.", 3);
        return false;
    }
    currentTextures_[stage] = RefHandle<IDriverTexture>::share(texture);
    if (!device_) return true;
    if (!texture) {
        (void)device_->SetTexture(stage, nullptr);
        (void)device_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    } else {
        (void)device_->SetTexture(stage, static_cast<CD3D9Texture*>(texture)->getD3DTexture());
    }
    return true;
}

void CD3D9Driver::setMaterial(const Material& material) {
    material_ = material;
    const u32 layers = material.getUsedLayerCount();
    // Textures are bound at once, while render states wait for the next draw. Stages above the
    // used layers keep what they held.
    for (u32 i = 0; i < layers; ++i) (void)setTexture(i, layerTexture(material.layers[i]));
}

IDriverTexture* CD3D9Driver::createDeviceTexture(Image* image) {
    if (!image) return nullptr;
    return new CD3D9Texture(image, this);
}

IDriverTexture* CD3D9Driver::createRenderTargetTexture(const Dimension2D& size, ColorFormat format) {
    return new CD3D9Texture(this, size, static_cast<s32>(format));
}

// ---- Render modes ----

bool CD3D9Driver::apply3DRenderStates() {
    if (!device_) return false;
    // Coming from another mode, the device may hold the pixel projection or the unit matrices of
    // 2D work, so the three stored matrices are sent again. resetRenderStates_ then tells the
    // renderer that lastMaterial_ no longer describes the device.
    if (renderMode_ != kMode3D) {
        (void)device_->SetTransform(D3DTS_VIEW, ptrTo(toD3D(transforms_[0])));
        (void)device_->SetTransform(D3DTS_WORLD, ptrTo(toD3D(transforms_[1])));
        (void)device_->SetTransform(D3DTS_PROJECTION, ptrTo(toD3D(transforms_[2])));
        (void)device_->SetRenderState(D3DRS_STENCILENABLE, 0);
        resetRenderStates_ = true;
    }
    MaterialRenderer* current = currentRenderer();
    if (resetRenderStates_ || material_ != lastMaterial_) {
        // Here the old renderer is unset only on a change of type inside 3D mode. setFixed2DStates
        // and enterShadowMode call onUnsetMaterial themselves when they leave that mode.
        if (renderMode_ == kMode3D && lastMaterial_.materialType != material_.materialType) {
            if (MaterialRenderer* last = getMaterialRenderer(lastMaterial_.materialType))
                last->onUnsetMaterial();
        }
        if (current) current->onSetMaterial(material_, lastMaterial_, resetRenderStates_, this);
    }
    // Runs on each draw even with an unchanged material, and takes the vertex type from
    // lastVertexType_, so setVertexType has to come first. A false result makes drawPrimitives
    // skip the draw.
    const bool result = current ? current->onRender(this, static_cast<VertexType>(lastVertexType_)) : true;
    lastMaterial_ = material_;
    resetRenderStates_ = false;
    renderMode_ = kMode3D;
    // The 3D states replace those of the image operations, so setFixed2DStates has to send its
    // full set again next time.
    fixed2DOnDevice_ = false;
    return result;
}

bool CD3D9Driver::apply2DRenderStates() {
    if (!device_) return false;
    if (renderMode_ != kMode2D) {
        (void)device_->SetRenderState(D3DRS_STENCILENABLE, 0);
        resetRenderStates_ = true;
        transformChanged_ = true;
        renderMode_ = kMode2D;
    }
    if (fixed2DOnDevice_) {
        // The image operations left identity transforms and their own
        // stage and blend states behind.
        (void)device_->SetTransform(D3DTS_WORLD, ptrTo(toD3D(transforms_[1])));
        resetRenderStates_ = true;
        transformChanged_ = true;
        fixed2DOnDevice_ = false;
    }
    // The projection is rebuilt when a transform was set or the render target changed. The world
    // matrix is not reset here, so 2D primitives still move with the world transform.
    if (transformChanged_) {
        (void)device_->SetTransform(D3DTS_VIEW, &d3d::unitMatrix());
        const D3DMATRIX projection = pixelProjection(getRenderTargetSize());
        (void)device_->SetTransform(D3DTS_PROJECTION, &projection);
        transformChanged_ = false;
    }
    MaterialRenderer* current = currentRenderer();
    if (resetRenderStates_ || material_ != lastMaterial_) {
        if (current) current->onSetMaterial(material_, lastMaterial_, resetRenderStates_, this);
        lastMaterial_ = material_;
        resetRenderStates_ = false;
    }
    return current ? current->onRender(this, static_cast<VertexType>(lastVertexType_)) : true;
}

void CD3D9Driver::setFixed2DStates(bool alpha, bool texture, bool alphaChannel) {
    if (!device_) return;
    IDirect3DDevice9* d = device_;
    // A run of images needs this block once. It is repeated when the mode differs, when a
    // transform was set since, or when other drawing has cleared fixed2DOnDevice_.
    if (renderMode_ != kMode2D || transformChanged_ || !fixed2DOnDevice_) {
        (void)d->SetTransform(D3DTS_WORLD, &d3d::unitMatrix());
        (void)d->SetTransform(D3DTS_VIEW, &d3d::unitMatrix());
        (void)d->SetTransform(D3DTS_PROJECTION, &d3d::unitMatrix());
        (void)d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        (void)d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        (void)d->SetRenderState(D3DRS_LIGHTING, 0);
        (void)d->SetRenderState(D3DRS_FOGENABLE, 0);
        (void)d->SetRenderState(D3DRS_SPECULARENABLE, 0);
        // Stage 0 alone does the combining; stages 1 to 3 are turned off because a material with
        // several layers may have left them on.
        for (DWORD s = 1; s < 4; ++s) {
            (void)d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
            (void)d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        }
        (void)d->SetRenderState(D3DRS_STENCILENABLE, 0);
        (void)d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        (void)d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        (void)d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        (void)d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        (void)d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        (void)d->SetTransform(D3DTS_TEXTURE0, &d3d::unitMatrix());
        transformChanged_ = false;
        // Must come before renderMode_ changes, since its old value is what tells that a 3D
        // material may still be active.
        if (renderMode_ == kMode3D) {
            if (MaterialRenderer* current = currentRenderer()) current->onUnsetMaterial();
        }
        renderMode_ = kMode2D;
        fixed2DOnDevice_ = true;
    }
    if (texture) {
        (void)d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        (void)d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        (void)d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    d3d::applyFixed2DCombine(d, alpha, texture, alphaChannel);
}

// ---- Primitives ----

void CD3D9Driver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices,
                                 u32 primitiveCount, VertexType vertexType, IndexType indexType,
                                 PrimitiveType primitiveType) {
    if (primitiveCount > getMaxPrimitiveCount()) {
        char line[128];
        std::snprintf(line, sizeof line, "Could not draw triangles, too many primitives(%u), maxium is %u.",
                      primitiveCount, getMaxPrimitiveCount());
        getLogger()->writeText(line, 3);
        return;
    }
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, indexType,
                                primitiveType);
    if (!vertices || primitiveCount == 0 || !device_) return;
    const s32 type = static_cast<s32>(vertexType);
    (void)setVertexType(type);
    u32 stride = getVertexSize(vertexType);
    // 24 bytes is the size of vertex format 0: 12 for the position, 4 for the colour and 8 for one
    // pair of texture coordinates.
    if (stride == 0) stride = 24;
    const D3DFORMAT indexFormat = indexType == IndexType::Bits16 ? D3DFMT_INDEX16 : D3DFMT_INDEX32;

    // ready stays false in the shadow and overlay modes, so nothing is drawn until 2D or 3D mode
    // has been chosen.
    bool ready = false;
    if (renderMode_ == kMode2D)
        ready = apply2DRenderStates();
    else if (renderMode_ == kMode3D)
        ready = apply3DRenderStates();
    if (!ready) return;

    // Flexible vertex formats want the colour after the normal, so what is drawn is the pointer
    // deviceVertexOrder returns and not the caller's own.
    const void* data = d3d::deviceVertexOrder(vertices, vertexCount, stride, type, reordered_);
    d3d::drawUserPrimitives(device_, data, vertexCount, stride, indices, indexFormat, primitiveCount,
                            primitiveType, material_.thickness);
}

// The stride has to match the vertex format set before: 36 goes with format 2 and 24 with format
// 0. The device reads the vertices during the call, so they may live on the caller's stack.
// device_ is not tested here; the callers have done so.
void CD3D9Driver::drawQuad(const void* vertices, u32 stride) {
    (void)device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, kQuadIndices, D3DFMT_INDEX16, vertices,
                                          stride);
}

// ---- 2D drawing ----

void CD3D9Driver::drawImage(IDriverTexture* texture, const IntRect& destination, const IntRect& source,
                            const IntRect* clip, const color* colours, bool useAlpha) {
    if (!texture || !device_) return;
    const Dimension2D& original = texture->getOriginalSize();
    const f32 ow = static_cast<f32>(original.width ? original.width : 1);
    const f32 oh = static_cast<f32>(original.height ? original.height : 1);
    const f32 u0 = static_cast<f32>(source.x0) / ow, u1 = static_cast<f32>(source.x1) / ow;
    const f32 v0 = static_cast<f32>(source.y0) / oh, v1 = static_cast<f32>(source.y1) / oh;
    const Dimension2D& target = getRenderTargetSize();
    const f32 sx = 2.0f / static_cast<f32>(target.width ? target.width : 1);
    const f32 sy = 2.0f / static_cast<f32>(target.height ? target.height : 1);
    // Half a pixel up and left, as the pixel projection has it: the
    // pixels' centres then meet the texels' centres, so that an image drawn
    // at its own size is not blurred by the filter nor takes texels from
    // its opposite edge.
    const f32 x0 = (static_cast<f32>(destination.x0) - 0.5f) * sx - 1.0f;
    const f32 x1 = (static_cast<f32>(destination.x1) - 0.5f) * sx - 1.0f;
    const f32 y0 = 1.0f - (static_cast<f32>(destination.y0) - 0.5f) * sy;
    const f32 y1 = 1.0f - (static_cast<f32>(destination.y1) - 0.5f) * sy;
    const color white(0xFFFFFFFFu);
    const color c[4] = {colours ? colours[0] : white, colours ? colours[1] : white,
                        colours ? colours[2] : white, colours ? colours[3] : white};
    const NormalVertex quad[4] = {
        {x0, y0, 0, 0, 0, 0, c[0].value, u0, v0},
        {x1, y0, 0, 0, 0, 0, c[3].value, u1, v0},
        {x1, y1, 0, 0, 0, 0, c[2].value, u1, v1},
        {x0, y1, 0, 0, 0, 0, c[1].value, u0, v1},
    };
    const bool alpha = c[0].getAlpha() < 255 || c[1].getAlpha() < 255 || c[2].getAlpha() < 255 ||
                       c[3].getAlpha() < 255;
    setFixed2DStates(alpha, true, useAlpha);
    // A refused texture ends the draw here, before the scissor test is switched on.
    if (!setTexture(0, texture)) return;
    (void)setVertexType(2);
    if (clip) {
        (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 1);
        const RECT area{clip->x0, clip->y0, clip->x1, clip->y1};
        (void)device_->SetScissorRect(&area);
    }
    drawQuad(quad, sizeof(NormalVertex));
    if (clip) (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

void CD3D9Driver::drawImage(IDriverTexture* texture, const IntPoint& pos, const IntRect& source,
                            const IntRect* clip, color colour, bool useAlpha) {
    if (!texture || !device_) return;
    if (source.x1 < source.x0 || source.y1 < source.y0) return;
    if (!setTexture(0, texture)) return;
    IntPoint at = pos;
    IntPoint from{source.x0, source.y0};
    s32 width = source.width();
    s32 height = source.height();
    if (clip) {
        // Clipping is done on the numbers, so this overload needs no scissor test. With at.x 10, a
        // clip from 16 to 40 and a width of 32, 6 columns are cut: the width becomes 26, from.x
        // moves on by 6 and at.x becomes 16. The right edge 42 then passes 40, and the width ends
        // at 24.
        if (at.x < clip->x0) {
            const s32 cut = clip->x0 - at.x;
            width -= cut;
            if (width < 1) return;
            from.x += cut;
            at.x = clip->x0;
        }
        if (at.x + width > clip->x1) {
            width -= at.x + width - clip->x1;
            if (width < 1) return;
        }
        if (at.y < clip->y0) {
            const s32 cut = clip->y0 - at.y;
            height -= cut;
            if (height < 1) return;
            from.y += cut;
            at.y = clip->y0;
        }
        if (at.y + height > clip->y1) {
            height -= at.y + height - clip->y1;
            if (height < 1) return;
        }
    }
    const Dimension2D& target = getRenderTargetSize();
    const s32 W = static_cast<s32>(target.width);
    const s32 H = static_cast<s32>(target.height);
    // The same cut against the target itself, with or without a clip. at.x is negative here, so -8
    // with a width of 32 leaves 24, moves from.x on by 8 and starts at 0.
    if (at.x < 0) {
        width += at.x;
        if (width < 1) return;
        from.x -= at.x;
        at.x = 0;
    }
    if (at.x + width > W) {
        width -= at.x + width - W;
        if (width < 1) return;
    }
    if (at.y < 0) {
        height += at.y;
        if (height < 1) return;
        from.y -= at.y;
        at.y = 0;
    }
    if (at.y + height > H) {
        height -= at.y + height - H;
        if (height < 1) return;
    }
    const Dimension2D& original = texture->getOriginalSize();
    const f32 ow = static_cast<f32>(original.width ? original.width : 1);
    const f32 oh = static_cast<f32>(original.height ? original.height : 1);
    // The half texel stands in for the half-pixel shift of the other overload: the corners lie on
    // whole coordinates, which are pixel centres in Direct3D 9, and so have to meet texel centres.
    // In a texture 64 wide, 32 columns from 0 run from 0.5 / 64 to 32.5 / 64.
    const f32 u0 = (static_cast<f32>(from.x) + 0.5f) / ow;
    const f32 u1 = (static_cast<f32>(from.x) + 0.5f + static_cast<f32>(width)) / ow;
    const f32 v0 = (static_cast<f32>(from.y) + 0.5f) / oh;
    const f32 v1 = (static_cast<f32>(from.y) + 0.5f + static_cast<f32>(height)) / oh;
    const f32 sx = 2.0f / static_cast<f32>(W ? W : 1);
    const f32 sy = 2.0f / static_cast<f32>(H ? H : 1);
    // Positions count from the middle of the target: x 100 on a width of 800 gives (100 - 400) *
    // 0.0025 = -0.75.
    const f32 x0 = static_cast<f32>(at.x - W / 2) * sx;
    const f32 x1 = static_cast<f32>(at.x + width - W / 2) * sx;
    const f32 y0 = static_cast<f32>(H / 2 - at.y) * sy;
    const f32 y1 = static_cast<f32>(H / 2 - (at.y + height)) * sy;
    const NormalVertex quad[4] = {
        {x0, y0, 0, 0, 0, 0, colour.value, u0, v0},
        {x1, y0, 0, 0, 0, 0, colour.value, u1, v0},
        {x1, y1, 0, 0, 0, 0, colour.value, u1, v1},
        {x0, y1, 0, 0, 0, 0, colour.value, u0, v1},
    };
    setFixed2DStates(colour.getAlpha() < 255, true, useAlpha);
    (void)setVertexType(2);
    drawQuad(quad, sizeof(NormalVertex));
}

void CD3D9Driver::drawRectangle(const IntRect& area, color topLeft, color topRight, color bottomLeft,
                                color bottomRight, const IntRect* clip) {
    if (!device_) return;
    IntRect r = area;
    if (clip) {
        // A rectangle outside the clip collapses instead of turning inside out: 0 to 10 against 20
        // to 30 gives x1 10 and x0 20, and x0 is set back to 10, leaving no width to fill.
        r.x1 = std::min(r.x1, clip->x1);
        r.y1 = std::min(r.y1, clip->y1);
        r.x0 = std::max(r.x0, clip->x0);
        r.y0 = std::max(r.y0, clip->y0);
        if (r.x0 > r.x1) r.x0 = r.x1;
        if (r.y0 > r.y1) r.y0 = r.y1;
    } else if (r.x1 < r.x0) {
        return;
    }
    if (r.y1 < r.y0) return;
    const f32 l = static_cast<f32>(r.x0), t = static_cast<f32>(r.y0);
    const f32 rt = static_cast<f32>(r.x1), b = static_cast<f32>(r.y1);
    // Corners are in pixels here, not in clip units, because apply2DRenderStates puts the pixel
    // projection on the device.
    const DriverVertex quad[4] = {
        {vector3d(l, t, 0), topLeft, vector2d(0, 0)},
        {vector3d(rt, t, 0), topRight, vector2d(0, 0)},
        {vector3d(rt, b, 0), bottomRight, vector2d(0, 0)},
        {vector3d(l, b, 0), bottomLeft, vector2d(0, 0)},
    };
    (void)apply2DRenderStates();
    // The texture coordinates are all zero, so a texture left from earlier could tint the shape
    // with one texel. Going through setTexture keeps currentTextures_ true.
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    drawQuad(quad, sizeof(DriverVertex));
}

void CD3D9Driver::drawLine(const vector2d& start, const vector2d& end, color colour) {
    if (!device_) return;
    const DriverVertex line[2] = {
        {vector3d(start.X, start.Y, 0), colour, vector2d(0, 0)},
        {vector3d(end.X, end.Y, 0), colour, vector2d(0, 0)},
    };
    (void)apply2DRenderStates();
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    (void)device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(DriverVertex));
}

void CD3D9Driver::drawPixel(u32 x, u32 y, color colour) {
    if (!device_) return;
    const Dimension2D& target = getRenderTargetSize();
    if (x > target.width || y > target.height) return;
    const DriverVertex point{vector3d(static_cast<f32>(x), static_cast<f32>(y), 0), colour, vector2d(0, 0)};
    (void)apply2DRenderStates();
    if (currentTextures_[0]) (void)setTexture(0, nullptr);
    (void)setVertexType(0);
    (void)device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(DriverVertex));
}

void CD3D9Driver::draw3DLine(const vector3d& start, const vector3d& end, color colour) {
    // The vertex type is set before apply3DRenderStates because the renderer is told it. The
    // result is dropped, so unlike in drawPrimitives the line is drawn whatever the renderer
    // answers.
    if (!device_) return;
    (void)setVertexType(2);
    (void)apply3DRenderStates();
    const NormalVertex line[2] = {
        {start.X, start.Y, start.Z, 0, 0, 0, colour.value, 0, 0},
        {end.X, end.Y, end.Z, 0, 0, 0, colour.value, 0, 0},
    };
    (void)device_->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(NormalVertex));
}

// ---- Render targets and viewport ----

bool CD3D9Driver::setRenderTarget(IDriverTexture* texture, bool clearBackBuffer, bool clearZBuffer,
                                  color clearColor) {
    if (!device_) return false;
    bool result = true;
    if (texture) {
        // These checks return before the clear at the end, so a refused texture does not wipe the
        // target still in use.
        if (texture->getDriverType() != VideoDriverType::Direct3D9) {
            getLogger()->writeText("Fatal Error: Tried to set a texture not owned by this driver.", 3);
            return false;
        }
        if (!texture->isRenderTarget()) {
            getLogger()->writeText("Fatal Error: Tried to set a non render target texture as render target.", 3);
            return false;
        }
        const Dimension2D& size = texture->getSize();
        // The depth buffer made with the device has the creation size, and Direct3D wants it at
        // least as large as the colour target.
        if (size.width > creationSize_.width || size.height > creationSize_.height) {
            getLogger()->writeText("Error: Tried to set a render target texture which is bigger than the screen.",
                                   3);
            return false;
        }
        // Saved on the first step away from the back buffer. Going from one texture to another
        // keeps the saved surface, so a null texture leads back to the start and not to the
        // texture before.
        if (!previousRenderTarget_) {
            if (FAILED(device_->GetRenderTarget(0, &previousRenderTarget_)) || !previousRenderTarget_) {
                previousRenderTarget_ = nullptr;
                getLogger()->writeText("Could not get previous render target.", 3);
                return false;
            }
        }
        auto* target = static_cast<CD3D9Texture*>(texture);
        IDirect3DSurface9* surface = target->getRenderTargetSurface();
        if (!surface || FAILED(device_->SetRenderTarget(0, surface))) {
            getLogger()->writeText("Error: Could not set render target.", 3);
            return false;
        }
        target->markContentDrawn();
        renderTargetSize_ = size;
    } else {
        if (previousRenderTarget_) {
            if (FAILED(device_->SetRenderTarget(0, previousRenderTarget_))) {
                getLogger()->writeText("Error: Could not set back to previous render target.", 3);
                result = false;
            }
            // GetRenderTarget added a reference when the surface was saved; it is given back here
            // even if the switch failed, and the null lets the next call save afresh.
            previousRenderTarget_->Release();
            previousRenderTarget_ = nullptr;
        }
        renderTargetSize_ = {0, 0};
    }
    // The pixel projection follows the size of the target drawn to.
    transformChanged_ = true;
    // Clear works within the viewport, and a successful SetRenderTarget has just reset that to the
    // full size of the new target. With a null texture and no saved surface there is no switch,
    // and the viewport in force limits the clear.
    if (clearBackBuffer || clearZBuffer) {
        DWORD flags = 0;
        if (clearBackBuffer) flags |= D3DCLEAR_TARGET;
        if (clearZBuffer) flags |= D3DCLEAR_ZBUFFER;
        (void)device_->Clear(0, nullptr, flags, clearColor.value, 1.0f, 0);
    }
    return result;
}

const Dimension2D& CD3D9Driver::getRenderTargetSize() const {
    return renderTargetSize_.width != 0 ? renderTargetSize_ : screenSize_;
}

void CD3D9Driver::setViewport(const IntRect& area) {
    IntRect vp = area;
    const s32 w = static_cast<s32>(screenSize_.width);
    const s32 h = static_cast<s32>(screenSize_.height);
    // Cut to the screen, then collapsed if reversed: 900 to 1000 on a screen 800 wide gives x1 800
    // and x0 900, and x0 falls to 800. The empty result is logged and not sent.
    if (vp.x1 > w) vp.x1 = w;
    if (vp.y1 > h) vp.y1 = h;
    if (vp.x0 < 0) vp.x0 = 0;
    if (vp.y0 < 0) vp.y0 = 0;
    if (vp.y0 > vp.y1) vp.y0 = vp.y1;
    if (vp.x0 > vp.x1) vp.x0 = vp.x1;
    bool ok = false;
    if (vp.width() > 0 && vp.height() > 0 && device_) {
        D3DVIEWPORT9 viewport;
        viewport.X = static_cast<DWORD>(vp.x0);
        viewport.Y = static_cast<DWORD>(vp.y0);
        viewport.Width = static_cast<DWORD>(vp.width());
        viewport.Height = static_cast<DWORD>(vp.height());
        viewport.MinZ = 0.0f;
        viewport.MaxZ = 1.0f;
        ok = SUCCEEDED(device_->SetViewport(&viewport));
    }
    if (!ok) getLogger()->writeText("Failed setting the viewport.", 2);
    viewport_ = vp;
}

// ---- Transforms ----

void CD3D9Driver::setTransform(TransformState state, const matrix4& mat) {
    const u32 index = static_cast<u32>(state);
    if (index >= kTransformCount) return;
    // The matrix goes to the device even in 2D mode, where it can replace the view or projection
    // in use; the flag makes the 2D code send its own again before drawing.
    transformChanged_ = true;
    if (device_) {
        const D3DMATRIX m = toD3D(mat);
        switch (index) {
            case 0: (void)device_->SetTransform(D3DTS_VIEW, &m); break;
            case 1: (void)device_->SetTransform(D3DTS_WORLD, &m); break;
            case 2: (void)device_->SetTransform(D3DTS_PROJECTION, &m); break;
            default: {
                // Indices from 3 on are texture stages, so 5 is stage 2. The flag set below passes
                // two transformed coordinates on, as a 2D texture needs.
                const DWORD stage = index - 3;
                (void)device_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                const D3DMATRIX& given = mat == identityMatrix() ? d3d::unitMatrix() : m;
                (void)device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &given);
                break;
            }
        }
    }
    transforms_[index] = mat;
}

// ---- Scissor, clip planes ----

void CD3D9Driver::setScissorRect(const IntRect& area) {
    CNullDriver::setScissorRect(area);
    if (!device_) return;
    const RECT r{std::max(area.x0, 0), std::max(area.y0, 0), std::max(area.x1, 0), std::max(area.y1, 0)};
    (void)device_->SetScissorRect(&r);
}

void CD3D9Driver::enableScissor(bool on) {
    CNullDriver::enableScissor(on);
    if (device_) (void)device_->SetRenderState(D3DRS_SCISSORTESTENABLE, on ? 1u : 0u);
}

bool CD3D9Driver::setClipPlane(u32 index, const ClipPlane& plane, bool enable) {
    if (index >= userClipPlanes_ || !device_) return false;
    // The world matrix is read at this moment, so the world transform has to be set before the
    // plane; later changes to it do not move the plane.
    if (enable)
        d3d::setWorldClipPlane(device_, index, plane,
                               transforms_[static_cast<u32>(TransformState::World)]);
    enableClipPlane(index, enable);
    return true;
}

void CD3D9Driver::enableClipPlane(u32 index, bool enable) {
    if (index >= userClipPlanes_ || !device_) return;
    d3d::setClipPlaneBit(device_, index, enable);
}

// ---- Fog, ambient, lights, depth ----

void CD3D9Driver::setFog(color colour, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                         bool rangeFog) {
    CNullDriver::setFog(colour, linear, start, end, density, pixelFog, rangeFog);
    if (!device_) return;
    d3d::applyFog(device_, colour, linear, start, end, density, pixelFog, rangeFog);
}

void CD3D9Driver::setAmbientColor(const colorf& colour) {
    if (!device_) return;
    ambientColor_ = colour;
    (void)device_->SetRenderState(D3DRS_AMBIENT, colour.toColor().value);
}

void CD3D9Driver::clearLights() {
    // lastLight_ is the highest index in use, or -1 for none, so the loop includes it and does not
    // run on an empty list.
    if (device_)
        for (s32 i = 0; i <= lastLight_; ++i) (void)device_->LightEnable(static_cast<DWORD>(i), 0);
    lastLight_ = -1;
    CNullDriver::clearLights();
}

s32 CD3D9Driver::addLight(const DriverLight& light) {
    (void)CNullDriver::addLight(light);
    if (!device_) return -1;
    const D3DLIGHT9 l = d3d::toDeviceLight(light, maxLightDistance_);
    // Raised before use: from -1 the first light gets index 0.
    ++lastLight_;
    if (FAILED(device_->SetLight(static_cast<DWORD>(lastLight_), &l))) return -1;
    (void)device_->LightEnable(static_cast<DWORD>(lastLight_), 1);
    return lastLight_;
}

void CD3D9Driver::setLightEnabled(s32 index, bool on) {
    if (device_ && index >= 0 && index <= lastLight_)
        (void)device_->LightEnable(static_cast<DWORD>(index), on ? 1 : 0);
}

void CD3D9Driver::clearZBuffer() {
    if (!device_) return;
    // Depth 1.0 is the far end of the range, so geometry drawn next passes a less-or-equal depth
    // test.
    if (FAILED(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0)))
        getLogger()->writeText("CD3D9Driver clearZBuffer() failed.", 2);
}

// ---- Stencil shadows ----

void CD3D9Driver::enterShadowMode(u32 mode) {
    IDirect3DDevice9* d = device_;
    const bool inShadowMode = renderMode_ == kModeShadowDepthFail || renderMode_ == kModeShadowDepthPass;
    // Volumes drawn in a row under the same transforms share one setup; a new world matrix calls
    // for another. The caller has checked the device.
    if (!inShadowMode || transformChanged_) {
        (void)d->SetTransform(D3DTS_VIEW, ptrTo(toD3D(transforms_[0])));
        (void)d->SetTransform(D3DTS_WORLD, ptrTo(toD3D(transforms_[1])));
        (void)d->SetTransform(D3DTS_PROJECTION, ptrTo(toD3D(transforms_[2])));
        transformChanged_ = false;
        for (u32 s = 0; s < kMaxTextureStages; ++s) (void)setTexture(s, nullptr);
        (void)d->SetFVF(D3DFVF_XYZ);
        // The position-only format is not in kVertexFormats, so -1 makes the next setVertexType
        // send a listed one.
        lastVertexType_ = -1;
        d3d::applyShadowVolumeStates(d);
        // renderMode_ still holds the old mode here, which is how the code knows that a 3D
        // material has to be unset.
        if (renderMode_ == kMode3D) {
            if (MaterialRenderer* current = currentRenderer()) current->onUnsetMaterial();
        }
    }
    if (renderMode_ != mode) {
        // Switching between depth fail and depth pass changes just the stencil operations; the
        // shared states stay.
        d3d::applyShadowStencilOps(d, mode == kModeShadowDepthPass);
        renderMode_ = mode;
    }
    fixed2DOnDevice_ = false;
}

void CD3D9Driver::drawShadowVolume(const vector3d* triangles, s32 count, bool depthFail) {
    if (!stencilBuffer_ || !triangles || count <= 0 || !device_) return;
    enterShadowMode(depthFail ? kModeShadowDepthFail : kModeShadowDepthPass);
    d3d::drawShadowVolumePasses(device_, triangles, count, depthFail);
}

void CD3D9Driver::drawShadowOverlay(bool clearStencil, color topLeft, color topRight, color bottomLeft,
                                    color bottomRight) {
    if (!stencilBuffer_ || !device_) return;
    IDirect3DDevice9* d = device_;
    if (renderMode_ != kModeStencilOverlay) {
        d3d::applyStencilOverlayStates(d);
        renderMode_ = kModeStencilOverlay;
        fixed2DOnDevice_ = false;
    }
    d3d::applyStencilOverlayBlend(d, topLeft.getAlpha() < 255 || topRight.getAlpha() < 255 ||
                                         bottomLeft.getAlpha() < 255 ||
                                         bottomRight.getAlpha() < 255);
    (void)setTexture(0, nullptr);
    (void)setVertexType(2);
    // Corners from -1 to 1 cover the whole viewport when the transforms are unit matrices; 0.9
    // lies inside the depth range of 0 to 1.
    const NormalVertex quad[4] = {
        {-1.0f, 1.0f, 0.9f, 0, 0, 1, topLeft.value, 0, 0},
        {1.0f, 1.0f, 0.9f, 0, 0, 1, topRight.value, 0, 0},
        {1.0f, -1.0f, 0.9f, 0, 0, 1, bottomRight.value, 0, 0},
        {-1.0f, -1.0f, 0.9f, 0, 0, 1, bottomLeft.value, 0, 0},
    };
    drawQuad(quad, sizeof(NormalVertex));
    // Done after the quad, so that the stencil values are still there while it is drawn and the
    // next volumes start counting from 0. Depth is not in the flags and survives.
    if (clearStencil) (void)d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

}  // namespace kyr
