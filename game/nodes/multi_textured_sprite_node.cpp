// The two-layer sprite: laying out its quad from the main image's placement
// and the secondary image's repetition, drawing it with or without clip
// planes, the per-pixel hit test and the property exchange.
#include "game/nodes/multi_textured_sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/property_table.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/image/image.h"
#include "engine/video/quad_batch.h"
#include "game/nodes/atlas_values.h"

#include <cmath>

namespace game {

namespace {

// Placement modes of one axis of the main image, chosen separately for X and Y. Value 0 and
// anything from 4 to 15 have no name here, because placeAxis leaves the natural placement alone
// for them.
constexpr s32 kStretch = 1;
constexpr s32 kFitNodeToImage = 2;
constexpr s32 kCrop = 3;
constexpr u32 kWrapModeCount = 5;

// The cast is unchecked, so these accessors may only be registered in the property table of this
// class or of one derived from it.
GMultiTexturedSpriteNode& self(Reflected& o) { return static_cast<GMultiTexturedSpriteNode&>(o); }
const GMultiTexturedSpriteNode& self(const Reflected& o) { return static_cast<const GMultiTexturedSpriteNode&>(o); }

// Both directions go through setImage and getImage, so that an assignment by name also updates the
// material layer and the quad.
void setMainAtlas(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setImage(0, atlasFromValue(v)); }
RefHandle<CPropertyData> getMainAtlas(const Reflected& o) { return atlasValue(self(o).getImage(0)); }
void setSecondaryAtlas(Reflected& o, const RefHandle<CPropertyData>& v) { self(o).setImage(1, atlasFromValue(v)); }
RefHandle<CPropertyData> getSecondaryAtlas(const Reflected& o) { return atlasValue(self(o).getImage(1)); }

// One axis of the main image's placement (see updateQuad). near and far are
// the edges, t0 and t1 the texture span, size the region's pixel size.
void placeAxis(s32 mode, f32 farMargin, f32 size, bool repeat, f32& bounds, f32& nearEdge, f32& farEdge, f32& t0,
               f32& t1) {
    // On entry the edges describe the image at its natural size behind its near margin. A mode
    // that matches no case keeps them and the texture span unchanged.
    switch (mode) {
        case kStretch:
            // Only the far edge moves; the near margin keeps its pixel size. With bounds 200 and a
            // far margin of 10 the image ends at 190.
            farEdge = bounds - farMargin;
            // Repeating works only for a span that covers the whole texture, since the wrap mode
            // acts on the texture and not on a region of it. An image 64 pixels wide on bounds of
            // 256 gets t1 = 4, so four copies. The size test keeps the division from having a zero
            // divisor.
            if (repeat && t0 == 0.0f && t1 == 1.0f && size > 0.0f) t1 = bounds / size;
            break;
        case kFitNodeToImage:
            // bounds is a reference to the node's own Bounds, so this resizes the node itself and
            // not just the quad. The margins are not counted in.
            bounds = size;
            break;
        case kCrop:
            // A region of no size has nothing to cut.
            if (!(size > 0.0f)) break;
            // The part in front of the node's origin is cut from the texture span in the same
            // proportion as from the quad. With size 100, a near edge of -10 and a span of 0 to 1,
            // t0 becomes 0.1 and the edge 0.
            if (nearEdge < 0.0f) {
                t0 = t0 - (t1 - t0) * nearEdge / size;
                nearEdge = 0.0f;
            }
            // The same cut at the far side. With size 100, edges 0 and 100, bounds 60 and a span
            // of 0 to 1, t1 becomes 1 + (60 - 100) / 100 = 0.6 and the far edge 60.
            if (bounds < farEdge) {
                t1 = t1 + (t1 - t0) * (bounds - farEdge) / size;
                farEdge = bounds;
            }
            break;
        default:
            break;
    }
}

}  // namespace

GMultiTexturedSpriteNode::GMultiTexturedSpriteNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    // Has to agree with the initial blendType_ of 0, because setBlendType is not called here.
    material_.materialType = kMaterialTypes[0];
    material_.lighting = false;
    material_.gouraudShading = false;
    material_.depthTest = 0;
    material_.depthWrite = false;
    material_.layerCount = kImageCount;
    for (u32 i = 0; i < kImageCount; ++i) {
        MaterialLayer& layer = material_.layers[i];
        // Clamp is also the value writeProperties leaves out, so a new node that reads a set
        // without the wrap key ends up with the mode that was saved. Change both together.
        layer.wrapMode = static_cast<u8>(TextureWrapMode::Clamp);
        layer.bilinearFilter = true;
        layer.trilinearFilter = false;
        layer.anisotropy = 0;
    }
    // All four corners start on one point, so the quad covers no area until updateQuad has found
    // two loaded images.
    for (DriverVertex2TCoords& v : quad_) {
        v.pos = vector3d(0.0f, 0.0f, 1.0f);
        v.colour = worldColor_;
        v.tcoords = vector2d(0.0f, 0.0f);
        v.tcoords2 = vector2d(0.0f, 0.0f);
    }
}

GMultiTexturedSpriteNode::~GMultiTexturedSpriteNode() {
    for (u32 i = 0; i < kImageCount; ++i) {
        // The layer's pointer is cleared before the handle that keeps its texture alive is
        // released, so that the material does not refer to a released texture in between.
        material_.layers[i].texture = nullptr;
        layerTextures_[i] = nullptr;
        images_[i].texture = nullptr;
    }
}

// ---- Reflection ----

// The keys whose value is one member; the wrap modes, flips and textures sit
// in the per-image arrays and stay hand-written. Each setter settles what the
// value shapes (the material, the quad), so reading goes through it.
const SceneKeyList& GMultiTexturedSpriteNode::sceneKeys() {
    using N = GMultiTexturedSpriteNode;
    static const SceneKeyList keys = {
        sceneKey<"BlendType", &N::blendType_, &N::setBlendType>().readThroughSetter(),
        sceneKey<"MainImageStretchX", &N::stretchX_, &N::setMainImageStretchX>().readThroughSetter(),
        sceneKey<"MainImageStretchY", &N::stretchY_, &N::setMainImageStretchY>().readThroughSetter(),
    };
    return keys;
}

void GMultiTexturedSpriteNode::declareProperties(PropertyTable& table) {
    using N = GMultiTexturedSpriteNode;
    addSceneKeyProperties(table, sceneKeys());
    addProperty<"MainImageWrapType", &N::setMainImageWrapType, &N::getMainImageWrapType>(table);
    addProperty<"SecondaryImageWrapType", &N::setSecondaryImageWrapType, &N::getSecondaryImageWrapType>(table);
    addProperty<"MainImageFlipX", &N::setMainImageFlipX, &N::getMainImageFlipX>(table);
    addProperty<"MainImageFlipY", &N::setMainImageFlipY, &N::getMainImageFlipY>(table);
    addProperty<"SecondaryImageFlipX", &N::setSecondaryImageFlipX, &N::getSecondaryImageFlipX>(table);
    addProperty<"SecondaryImageFlipY", &N::setSecondaryImageFlipY, &N::getSecondaryImageFlipY>(table);
    table.add("MainAtlasTexture", &setMainAtlas, &getMainAtlas);
    table.add("SecondaryAtlasTexture", &setSecondaryAtlas, &getSecondaryAtlas);
}

// Writes only what differs from a new node's values. A missing key therefore means the default
// when a new node reads the set, but no change when a node already in use does.
void GMultiTexturedSpriteNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    const s32 clamp = static_cast<s32>(TextureWrapMode::Clamp);
    writeSceneKeys(*this, sceneKeys(), set);
    if (getMainImageWrapType() != clamp) set.add("MainImageWrapType", CPropertyDataInt::create(getMainImageWrapType()));
    if (getMainImageFlipX()) set.add("MainImageFlipX", CPropertyDataBool::create(true));
    if (getMainImageFlipY()) set.add("MainImageFlipY", CPropertyDataBool::create(true));
    if (images_[kMainImage].texture) set.add("MainImageTexture", atlasValue(images_[kMainImage].texture.get()));
    if (getSecondaryImageWrapType() != clamp) {
        set.add("SecondaryImageWrapType", CPropertyDataInt::create(getSecondaryImageWrapType()));
    }
    if (getSecondaryImageFlipX()) set.add("SecondaryImageFlipX", CPropertyDataBool::create(true));
    if (getSecondaryImageFlipY()) set.add("SecondaryImageFlipY", CPropertyDataBool::create(true));
    if (images_[kSecondaryImage].texture) {
        set.add("SecondaryImageTexture", atlasValue(images_[kSecondaryImage].texture.get()));
    }
}

// The order matters: wrap modes and flips only store their value, while setImage lays out the
// quad. Each image's texture is therefore read after its own wrap mode and flips, so that the
// layout already sees them.
void GMultiTexturedSpriteNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    // An absent key leaves the member as it is, instead of passing an empty value to the
    // converters.
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    auto intOf = [&set](const c8* name) { return propertyToInt(set.get(name), kNodeClassName, name); };
    auto boolOf = [&set](const c8* name) { return propertyToBool(set.get(name), kNodeClassName, name); };
    readSceneKeys(*this, sceneKeys(), set);
    if (has("MainImageWrapType")) setMainImageWrapType(intOf("MainImageWrapType"));
    if (has("MainImageFlipX")) setMainImageFlipX(boolOf("MainImageFlipX"));
    if (has("MainImageFlipY")) setMainImageFlipY(boolOf("MainImageFlipY"));
    if (has("MainImageTexture")) setImage(kMainImage, atlasFromValue(set.get("MainImageTexture")));
    if (has("SecondaryImageWrapType")) setSecondaryImageWrapType(intOf("SecondaryImageWrapType"));
    if (has("SecondaryImageFlipX")) setSecondaryImageFlipX(boolOf("SecondaryImageFlipX"));
    if (has("SecondaryImageFlipY")) setSecondaryImageFlipY(boolOf("SecondaryImageFlipY"));
    if (has("SecondaryImageTexture")) setImage(kSecondaryImage, atlasFromValue(set.get("SecondaryImageTexture")));
}

void GMultiTexturedSpriteNode::copyOwnFields(const GMultiTexturedSpriteNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
    setBlendType(blendType_);  // the material follows the copied blend type
    // Wrap modes and flips are copied before the images, because the setImage calls below lay out
    // the quad from them.
    for (u32 i = 0; i < kImageCount; ++i) material_.layers[i].wrapMode = source.material_.layers[i].wrapMode;
    for (u32 i = 0; i < kImageCount; ++i) {
        images_[i].flipX = source.images_[i].flipX;
        images_[i].flipY = source.images_[i].flipY;
    }
    for (u32 i = 0; i < kImageCount; ++i) setImage(i, source.images_[i].texture.get());
    updateQuad();
}

// ---- Setters ----

void GMultiTexturedSpriteNode::setBlendType(s32 type) {
    // The result indexes kMaterialTypes, so it has to stay within 0 to 2: both -1 and 3 become 0.
    blendType_ = type < 0 || type > 2 ? 0 : type;
    material_.materialType = kMaterialTypes[blendType_];
}

void GMultiTexturedSpriteNode::setMainImageStretchX(s32 mode) {
    // The mask also settles values out of range: 17 becomes 1 and so stretches, -1 becomes 15 and
    // so gives the natural size.
    stretchX_ = static_cast<u8>(mode & 0xF);
    updateQuad();
}

void GMultiTexturedSpriteNode::setMainImageStretchY(s32 mode) {
    stretchY_ = static_cast<u8>(mode & 0xF);
    updateQuad();
}

void GMultiTexturedSpriteNode::setWrap(u32 layer, s32 wrap) {
    // The sign is tested before the cast, as a negative number would turn into a large unsigned
    // one. The quad is not laid out here, so a change to or from Repeat shows in the main image's
    // span only after the next updateQuad.
    if (wrap < 0 || static_cast<u32>(wrap) >= kWrapModeCount) return;
    material_.layers[layer].wrapMode = static_cast<u8>(wrap);
}

void GMultiTexturedSpriteNode::setImage(u32 index, AtlasTexture* texture) {
    if (index >= kImageCount) return;
    images_[index].texture = RefHandle<AtlasTexture>::share(texture);
    if (!texture) return;
    // The handle is replaced first and the material's pointer taken from it. Keep the two lines
    // together: in between, the layer still has the address of the previous texture.
    layerTextures_[index] = RefHandle<ImageTexture>::share(texture->getImageTexture());
    material_.layers[index].texture = layerTextures_[index].get();
    updateQuad();
}

// ---- The quad ----

void GMultiTexturedSpriteNode::updateQuad() {
    const AtlasTexture* main = images_[kMainImage].texture.get();
    const AtlasTexture* second = images_[kSecondaryImage].texture.get();
    // Also the condition for following getImageTexture and getDriverTexture below without null
    // checks. On an early return the quad keeps its last corners and texture coordinates.
    if (!isAtlasLoaded(main) || !isAtlasLoaded(second)) return;

    const rect& region = main->getTextureRectangle();
    const Dimension2D& size = main->getImageTexture()->getDriverTexture()->getSize();
    f32 u0 = region.x1, vTop = region.y1, u1 = region.x2, vBottom = region.y2;
    // The region is given in fractions of the texture, so the size turns it into pixels: 0.25 to
    // 0.75 of a texture 256 wide is 128.
    const f32 w = (u1 - u0) * static_cast<f32>(size.width);
    const f32 h = (vBottom - vTop) * static_cast<f32>(size.height);
    const vector2d before = main->getMarginBefore(), after = main->getMarginAfter();
    const bool flipX = images_[kMainImage].flipX, flipY = images_[kMainImage].flipY;
    // A flip mirrors the margins along with the picture. With margins of 4 before and 10 after,
    // the flipped image starts at 10.
    f32 left = flipX ? after.X : before.X;
    f32 top = flipY ? after.Y : before.Y;
    f32 right = w + left;
    f32 bottom = h + top;
    const bool repeat = getMainImageWrapType() == static_cast<s32>(TextureWrapMode::Repeat);
    // Has to come before the secondary image's span below: fitting may change bounds_, and the
    // secondary image repeats over the changed size.
    placeAxis(stretchX_, after.X, w, repeat, bounds_.X, left, right, u0, u1);
    placeAxis(stretchY_, after.Y, h, repeat, bounds_.Y, top, bottom, vTop, vBottom);

    const f32* m = worldMatrix_.M;
    // The corners run round the outline from top left. The texture coordinates in assign use the
    // same order, and the triangle fan in render depends on it.
    const vector2d corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (u32 i = 0; i < 4; ++i) {
        const vector2d& c = corners[i];
        // The 2D part of the world matrix is applied here, with m[12] and m[13] as the
        // translation. The vertices are thus in world coordinates, and render must not transform
        // them again.
        quad_[i].pos = vector3d(m[0] * c.X + m[4] * c.Y + m[12], m[1] * c.X + m[5] * c.Y + m[13], 1.0f);
    }
    // A flip swaps the ends of the texture span and leaves the corners where they are: with a span
    // of 0 to 1 and fx set, the left corners get 1 and the right ones 0.
    auto assign = [this](bool second, f32 a0, f32 b0, f32 a1, f32 b1, bool fx, bool fy) {
        const f32 uNear = fx ? a1 : a0, uFar = fx ? a0 : a1;
        const f32 vNear = fy ? b1 : b0, vFar = fy ? b0 : b1;
        const vector2d coords[4] = {{uNear, vNear}, {uFar, vNear}, {uFar, vFar}, {uNear, vFar}};
        for (u32 i = 0; i < 4; ++i) (second ? quad_[i].tcoords2 : quad_[i].tcoords) = coords[i];
    };
    assign(false, u0, vTop, u1, vBottom, flipX, flipY);

    const rect& region2 = second->getTextureRectangle();
    const Dimension2D& size2 = second->getImageTexture()->getDriverTexture()->getSize();
    f32 s0 = region2.x1, t0 = region2.y1, s1 = region2.x2, t1 = region2.y2;
    // A whole texture repeats at its own pixel size across the node.
    if (s0 == 0.0f && s1 == 1.0f && size2.width > 0) s1 = bounds_.X / static_cast<f32>(size2.width);
    // For a node 300 high and a texture 100 high t1 is 3, so the image repeats three times if its
    // layer's wrap mode is Repeat. A region that is only part of a texture keeps its span and is
    // stretched over the quad.
    if (t0 == 0.0f && t1 == 1.0f && size2.height > 0) t1 = bounds_.Y / static_cast<f32>(size2.height);
    assign(true, s0, t0, s1, t1, images_[kSecondaryImage].flipX, images_[kSecondaryImage].flipY);
}

void GMultiTexturedSpriteNode::updateWorldTransform() {
    // The base call comes first, as updateQuad reads the world matrix it brings up to date.
    BaseNode::updateWorldTransform();
    updateQuad();
}

void GMultiTexturedSpriteNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    // Vertex colours are refreshed here and not in updateQuad, so a change of tint needs no new
    // layout.
    for (DriverVertex2TCoords& v : quad_) v.colour = worldColor_;
}

// ---- Drawing and hit testing ----

void GMultiTexturedSpriteNode::collectRenderItems(array<RenderItem>& list) {
    // An invisible node leaves out its children as well, whereas one with a world alpha of 0
    // leaves out only itself and still collects them.
    if (!visible_) return;
    // Has to precede the reads of the world colour and depth below, which may be out of date until
    // then.
    updateIfDirty();
    if (worldColor_.getAlpha() > 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void GMultiTexturedSpriteNode::render(IGraphicsDriver* driver) { render(driver, nullptr); }

void GMultiTexturedSpriteNode::render(IGraphicsDriver* driver, const rect* clip) {
    if (!driver) return;
    // Quads still waiting in the batch are sent before the transform and material change, which
    // keeps them beneath this one in drawing order.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    // The quad is in world coordinates already.
    driver->setTransform(TransformState::World, identityMatrix());
    if (clip) {
        // A plane keeps the points where a*x + b*y + c*z + d is not negative. With y1 = 10 the
        // first gives y - 10, which keeps everything from y = 10 downwards on the screen.
        const ClipPlane planes[4] = {
            {0.0f, 1.0f, 0.0f, -clip->y1},
            {0.0f, -1.0f, 0.0f, clip->y2},
            {1.0f, 0.0f, 0.0f, -clip->x1},
            {-1.0f, 0.0f, 0.0f, clip->x2},
        };
        for (u32 i = 0; i < 4; ++i) (void)driver->setClipPlane(i, planes[i], true);
    }
    driver->setMaterial(material_);
    // Four vertices without indices make two triangles that share the first corner: 0, 1, 2 and 0,
    // 2, 3.
    driver->drawPrimitives(quad_, 4, nullptr, 2, VertexType::TwoTCoords, IndexType::Bits16,
                           PrimitiveType::TriangleFan);
    if (clip) {
        // Clip planes are driver state and outlast the draw call, so they would cut whatever is
        // drawn next if left on.
        for (u32 i = 0; i < 4; ++i) driver->enableClipPlane(i, false);
    }
}

bool GMultiTexturedSpriteNode::hitSelf(const vector2d& point) const {
    const AtlasTexture* main = images_[kMainImage].texture.get();
    // Only the main image has to be loaded; the secondary one plays no part in hits. The alpha
    // tested is the node's own tint, not its world colour, and has to be at least 21.
    if (!canBeHit_ || !visible_ || tintColor_.getAlpha() <= kHitAlphaThreshold || !isAtlasLoaded(main)) return false;
    matrix4 inverse;
    // A matrix without an inverse, such as one scaled to zero, has no local point to test.
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);

    const rect& region = main->getTextureRectangle();
    const Dimension2D& size = main->getImageTexture()->getDriverTexture()->getSize();
    const f32 W = static_cast<f32>(size.width), H = static_cast<f32>(size.height);
    const f32 w = (region.x2 - region.x1) * W, h = (region.y2 - region.y1) * H;
    const vector2d before = main->getMarginBefore(), after = main->getMarginAfter();
    // The natural size with both margins, which is the space the point is brought into before it
    // is compared with the image.
    const f32 fullW = w + before.X + after.X, fullH = h + before.Y + after.Y;
    // A stretched node of no size shows nothing to hit.
    if (stretchX_ == kStretch) {
        if (!(bounds_.X != 0.0f)) return false;
        local.X *= fullW / bounds_.X;
    }
    if (stretchY_ == kStretch) {
        if (!(bounds_.Y != 0.0f)) return false;
        // Undoes the stretch: without margins, an image 50 high on a node 100 high turns a local Y
        // of 80 into 40.
        local.Y *= fullH / bounds_.Y;
    }
    local.X -= before.X;
    local.Y -= before.Y;
    if (images_[kMainImage].flipX) local.X = fullW - local.X;
    if (images_[kMainImage].flipY) local.Y = fullH - local.Y;
    // Accepts the half-open range from 0 up to but not including the size. Being a negated test,
    // it also rejects coordinates that are not numbers.
    if (!(local.X >= 0.0f && local.X < w && local.Y >= 0.0f && local.Y < h)) return false;

    const Image* image = main->getImage();
    // Without pixel data the whole rectangle of the image counts as hit.
    if (!image) return true;
    // Moves from the region to the whole image: a region that starts at 0.5 of a texture 256 wide
    // adds 128 to X.
    const f32 px = std::floor(local.X + W * region.x1), py = std::floor(local.Y + H * region.y1);
    // The range is checked on the floating-point values, because converting a negative or too
    // large one to u32 is undefined.
    if (!(px >= 0.0f && py >= 0.0f && px < static_cast<f32>(image->getWidth()) &&
          py < static_cast<f32>(image->getHeight()))) {
        return false;
    }
    return image->getPixel(static_cast<u32>(px), static_cast<u32>(py)).getAlpha() > kHitAlphaThreshold;
}

}  // namespace game
