// The sprite: quad layout per stretch mode, flips and pivot, drawing direct
// or batched, the per-pixel hit test and the reflected properties.
#include "engine/nodes/sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"

#include <cmath>

namespace kyr {

namespace {

// Pixels at or below this alpha, and sprites tinted this transparent, are
// not hit.
constexpr u32 kHitAlphaThreshold = 20;
constexpr u32 kWrapModeCount = 5;

// The edges and texture span of one axis. lead and trail are the trimmed
// margins before and after the frame along the axis (already swapped for a
// flip), frame the frame's pixel size, bounds the node's size, pivot the
// image pivot; t0 and t1 come in as the frame's texture span and go out as
// the span the quad shows. Returns the full image size.
f32 layoutAxis(s32 mode, f32 lead, f32 trail, f32 frame, f32 bounds, f32 pivot, bool repeat, f32& nearEdge,
               f32& farEdge, f32& t0, f32& t1) {
    const f32 full = lead + frame + trail;
    nearEdge = lead - pivot;
    farEdge = lead + frame - pivot;
    switch (mode) {
        case ImageStretch::Stretch: {
            const f32 s = bounds / full;
            nearEdge = s * lead - pivot;
            // The far edge moves with the pivot as the near one does, so a
            // pivot shifts the stretched image instead of squeezing it.
            farEdge = bounds - s * trail - pivot;
            if (repeat && t0 == 0.0f && t1 == 1.0f) t1 = bounds / frame;
            break;
        }
        case ImageStretch::Crop: {
            const f32 span = t1 - t0;
            if (nearEdge < 0.0f) {
                t0 = t0 - span * nearEdge / frame;
                nearEdge = 0.0f;
            }
            if (bounds < farEdge) {
                t1 = t1 + span * (bounds - farEdge) / frame;
                farEdge = bounds;
            }
            break;
        }
        default:
            break;
    }
    return full;
}

s32 effectiveMode(u8 stored) {
    const s32 mode = stored;
    if (mode == ImageStretch::Stretch || mode == ImageStretch::FitNodeToImage || mode == ImageStretch::Crop) return mode;
    return ImageStretch::Natural;
}

// A texture coordinate brought into [0, 1) as the wrap mode samples it;
// the clamping modes leave it as it is.
f32 wrappedCoordinate(f32 t, s32 wrap) {
    if (!std::isfinite(t)) return t;
    if (wrap == static_cast<s32>(TextureWrapMode::Repeat)) return t - std::floor(t);
    if (wrap == static_cast<s32>(TextureWrapMode::MirroredRepeat)) {
        const f32 period = t - 2.0f * std::floor(t / 2.0f);
        if (period < 1.0f) return period;
        // The mirrored tile runs back from its far edge, which belongs to it.
        const f32 mirrored = 2.0f - period;
        return mirrored < 1.0f ? mirrored : std::nextafter(1.0f, 0.0f);
    }
    return t;
}

// The texel a texture coordinate falls on, or -1 outside [0, size).
s64 texelIndex(f32 t, u32 size) {
    const f32 scaled = t * static_cast<f32>(size);
    if (!(scaled >= 0.0f) || scaled >= static_cast<f32>(size)) return -1;
    return static_cast<s64>(scaled);
}

}  // namespace

SpriteNode::SpriteNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), material_(makeSpriteMaterial(TextureWrapMode::Clamp)) {
    quad_.material = &material_;
    for (QuadVertex& v : quad_.vertices) {
        v.pos = vector3d(0.0f, 0.0f, 1.0f);
        v.colour = worldColor_;
        v.tcoords = vector2d(0.0f, 0.0f);
    }
}

SpriteNode::~SpriteNode() {
    material_.layers[0].texture = nullptr;
    atlas_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties), so every key goes
// through its setter: each rebuilds the quad or the material.
const SceneKeyList& SpriteNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"ImageStretchX", &SpriteNode::stretchX_, &SpriteNode::setImageStretchX>(ImageStretch::FitNodeToImage),
        sceneKey<"ImageStretchY", &SpriteNode::stretchY_, &SpriteNode::setImageStretchY>(ImageStretch::FitNodeToImage),
        sceneKey<"ImagePivotPoint", &SpriteNode::imagePivot_, &SpriteNode::setImagePivotPoint>(),
        // kSceneKeysAfterWrap: the wrap mode (in the material's layer) sits here.
        sceneKey<"FlipX", &SpriteNode::flipX_, &SpriteNode::setFlipX>(),
        sceneKey<"FlipY", &SpriteNode::flipY_, &SpriteNode::setFlipY>(),
        sceneKey<"BlendType", &SpriteNode::blendType_, &SpriteNode::setBlendType>(),
        sceneKey<"AdditiveBlending", inPart<&SpriteNode::material_, &Material::additiveBlend>>(),
        sceneKey<"AtlasTexture", &SpriteNode::atlas_, &SpriteNode::setAtlasTexture>(),
    };
    return keys;
}

void SpriteNode::declareProperties(PropertyTable& table) {
    addSceneKeyProperties(table, {sceneKeys(), 0, kSceneKeysAfterWrap});
    addProperty<"WrapType", &SpriteNode::setWrapType, &SpriteNode::getWrapType>(table);
    addSceneKeyProperties(table, {sceneKeys(), kSceneKeysAfterWrap, sceneKeys().size()});
}

void SpriteNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, {sceneKeys(), 0, kSceneKeysAfterWrap}, set);
    if (getWrapType() != static_cast<s32>(TextureWrapMode::Clamp)) set.add("WrapType", CPropertyDataInt::create(getWrapType()));
    writeSceneKeys(*this, {sceneKeys(), kSceneKeysAfterWrap, sceneKeys().size()}, set);
}

void SpriteNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

// ---- Copies ----

void SpriteNode::copyOwnFields(const SpriteNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
    material_.layers[0].wrapMode = source.material_.layers[0].wrapMode;
    // The material follows the blend type and the atlas texture.
    setBlendType(blendType_);
    setAtlasTexture(atlas_.get());
    rebuildQuad();
}

// ---- Setters ----

void SpriteNode::setAtlasTexture(AtlasTexture* texture) {
    atlas_ = RefHandle<AtlasTexture>::share(texture);
    // The layer holds no reference, so it never outlives the atlas texture
    // that keeps its image texture.
    material_.layers[0].texture = texture ? texture->getImageTexture() : nullptr;
    if (!texture) return;
    rebuildQuad();
}

void SpriteNode::setImageStretchX(s32 mode) {
    stretchX_ = static_cast<u8>(mode & 0xF);
    rebuildQuad();
}

void SpriteNode::setImageStretchY(s32 mode) {
    stretchY_ = static_cast<u8>(mode & 0xF);
    rebuildQuad();
}

void SpriteNode::setFlipX(bool flip) {
    flipX_ = flip;
    rebuildQuad();
}

void SpriteNode::setFlipY(bool flip) {
    flipY_ = flip;
    rebuildQuad();
}

void SpriteNode::setImagePivotPoint(const vector2d& pivot) {
    imagePivot_ = pivot;
    transformDirty_ = true;
}

void SpriteNode::setWrapType(s32 wrap) {
    if (wrap < 0 || static_cast<u32>(wrap) >= kWrapModeCount) return;
    material_.layers[0].wrapMode = static_cast<u8>(wrap);
}

void SpriteNode::setBlendType(s32 type) {
    blendType_ = static_cast<u32>(type) > 1 ? 0 : type;
    material_.materialType = blendType_ == 1 ? kMaterialSpriteColorAdd : kMaterialSpriteColorModulate;
}

// ---- Layout ----

bool SpriteNode::hasDrawableTexture() const {
    return atlas_ && atlas_->getImageTexture() && atlas_->getImageTexture()->getDriverTexture();
}

void SpriteNode::rebuildQuad() {
    if (!hasDrawableTexture()) return;
    const Dimension2D& size = atlas_->getImageTexture()->getDriverTexture()->getSize();
    const f32 texW = static_cast<f32>(size.width);
    const f32 texH = static_cast<f32>(size.height);
    const rect& frame = atlas_->getTextureRectangle();
    const vector2d& before = atlas_->getMarginBefore();
    const vector2d& after = atlas_->getMarginAfter();
    const bool repeat = getWrapType() == static_cast<s32>(TextureWrapMode::Repeat);

    f32 u0 = frame.x1, u1 = frame.x2, v0 = frame.y1, v1 = frame.y2;
    f32 nearX = 0.0f, farX = 0.0f, nearY = 0.0f, farY = 0.0f;
    const s32 modeX = effectiveMode(stretchX_);
    const s32 modeY = effectiveMode(stretchY_);
    const f32 fullW = layoutAxis(modeX, flipX_ ? after.X : before.X, flipX_ ? before.X : after.X, (u1 - u0) * texW,
                                 bounds_.X, imagePivot_.X, repeat, nearX, farX, u0, u1);
    if (modeX == ImageStretch::FitNodeToImage) bounds_.X = fullW;
    const f32 fullH = layoutAxis(modeY, flipY_ ? after.Y : before.Y, flipY_ ? before.Y : after.Y, (v1 - v0) * texH,
                                 bounds_.Y, imagePivot_.Y, repeat, nearY, farY, v0, v1);
    if (modeY == ImageStretch::FitNodeToImage) bounds_.Y = fullH;

    layoutX_ = {nearX, farX, flipX_ ? u1 : u0, flipX_ ? u0 : u1};
    layoutY_ = {nearY, farY, flipY_ ? v1 : v0, flipY_ ? v0 : v1};

    const f32* m = worldMatrix_.M;
    const vector2d corners[4] = {{nearX, nearY}, {farX, nearY}, {farX, farY}, {nearX, farY}};
    const vector2d tcoords[4] = {{layoutX_.nearT, layoutY_.nearT},
                                 {layoutX_.farT, layoutY_.nearT},
                                 {layoutX_.farT, layoutY_.farT},
                                 {layoutX_.nearT, layoutY_.farT}};
    for (u32 i = 0; i < 4; ++i) {
        const vector2d& c = corners[i];
        quad_.vertices[i].pos = vector3d(c.X * m[0] + c.Y * m[4] + m[12], c.X * m[1] + c.Y * m[5] + m[13], 1.0f);
        quad_.vertices[i].tcoords = tcoords[i];
    }
}

void SpriteNode::updateWorldTransform() {
    BaseNode::updateWorldTransform();
    rebuildQuad();
}

void SpriteNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    for (QuadVertex& v : quad_.vertices) v.colour = worldColor_;
}

// ---- Drawing and hit testing ----

void SpriteNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    if (hasDrawableTexture() && worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void SpriteNode::render(IGraphicsDriver* driver) {
    if (!driver || !hasDrawableTexture()) return;
    QuadBatch* batch = driver->getQuadBatch();
    if (batched_ && batch) {
        batch->addQuad(quad_);
        return;
    }
    if (batch) batch->flush();
    driver->setMaterial(material_);
    driver->drawPrimitives(quad_.vertices, 4, nullptr, 2, VertexType::Standard, IndexType::Bits16,
                           PrimitiveType::TriangleFan);
}

bool SpriteNode::hitSelf(const vector2d& point) const {
    if (!canBeHit_ || !visible_ || tintColor_.getAlpha() <= kHitAlphaThreshold || !hasDrawableTexture()) return false;
    matrix4 inverse;
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);

    auto toTexture = [](const AxisLayout& axis, f32 x, f32& t) {
        if (!(x >= axis.nearEdge && x < axis.farEdge)) return false;
        t = axis.nearT + (x - axis.nearEdge) / (axis.farEdge - axis.nearEdge) * (axis.farT - axis.nearT);
        return true;
    };
    f32 u = 0.0f, v = 0.0f;
    if (!toTexture(layoutX_, local.X, u) || !toTexture(layoutY_, local.Y, v)) return false;
    // A repeated texture spans more than one tile: the texel is the one the
    // driver samples there, so every tile is hit as the first one is.
    u = wrappedCoordinate(u, getWrapType());
    v = wrappedCoordinate(v, getWrapType());

    const Image* image = atlas_->getImage();
    if (!image) return true;
    const Dimension2D& size = atlas_->getImageTexture()->getDriverTexture()->getSize();
    const s64 x = texelIndex(u, size.width);
    const s64 y = texelIndex(v, size.height);
    if (x < 0 || y < 0) return false;
    return image->getPixel(static_cast<u32>(x), static_cast<u32>(y)).getAlpha() > kHitAlphaThreshold;
}

}  // namespace kyr
