// The nine-grid sprite: the grid layout from the frame, its trimmed margins
// and the two border deltas, batched drawing and the reflected properties.
#include "engine/nodes/nine_grid_sprite_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/driver_texture.h"
#include "engine/video/graphics_driver.h"

namespace kyr {

namespace {

// Turns one atlas frame into nine textured quads and hands them to the driver's batch. Setters,
// property reads, copies and transform updates only raise a shared dirty flag; the next render
// call rebuilds positions and texture coordinates, then queues the quads. Colour changes skip that
// path and are written straight into the vertices. Quad positions are stored in world space, so a
// move needs a rebuild just as a resize does.
constexpr u32 kHitAlphaThreshold = 20;
const vector2d kDefaultDelta{10.0f, 10.0f};

// An action kept for scene files that name it: setting it does nothing.
void setReset(Reflected&, const RefHandle<CPropertyData>&) {}
RefHandle<CPropertyData> getReset(const Reflected&) { return CPropertyDataBool::create(false); }

// Shrinks two border sizes in proportion to their deltas when the node is
// narrower than the two deltas together.
void shrinkBorders(f32 size, f32 leadDelta, f32 trailDelta, f32& lead, f32& trail) {
    const f32 sum = leadDelta + trailDelta;
    // The second test keeps the divisions below from a zero sum. With size 15 and deltas 10 and
    // 10, the excess is 5 and each border loses 2.5, so the two inner boundaries meet and the
    // middle cell has no width.
    if (!(size < sum) || !(sum > 0.0f)) return;
    const f32 excess = sum - size;
    lead -= leadDelta / sum * excess;
    trail -= trailDelta / sum * excess;
}

}  // namespace

NineGridSpriteNode::NineGridSpriteNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager), material_(makeSpriteMaterial(TextureWrapMode::Clamp)) {
    for (QuadRecord& quad : quads_) {
        // The quads point at this node's own material, so a later change of texture or blending
        // reaches all nine without touching them. The pointers refer to this object, so quads
        // copied into another node would still name this one's material.
        quad.material = &material_;
        for (QuadVertex& v : quad.vertices) {
            v.pos = vector3d(0.0f, 0.0f, 1.0f);
            v.colour = worldColor_;
            v.tcoords = vector2d(0.0f, 0.0f);
        }
    }
}

NineGridSpriteNode::~NineGridSpriteNode() {
    // Cleared before the atlas handle, because the layer's raw pointer relies on the atlas texture
    // to keep its image alive.
    material_.layers[0].texture = nullptr;
    atlas_ = nullptr;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties): the setters mark
// the layout for rebuilding.
const SceneKeyList& NineGridSpriteNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"AdditiveBlending", inPart<&NineGridSpriteNode::material_, &Material::additiveBlend>>(),
        sceneKey<"AtlasTexture", &NineGridSpriteNode::atlas_, &NineGridSpriteNode::setAtlasTexture>(),
        sceneKey<"TopLeftDelta", &NineGridSpriteNode::topLeftDelta_, &NineGridSpriteNode::setTopLeftDelta>(
            kDefaultDelta),
        sceneKey<"BottomRightDelta", &NineGridSpriteNode::bottomRightDelta_,
                 &NineGridSpriteNode::setBottomRightDelta>(kDefaultDelta),
    };
    return keys;
}

void NineGridSpriteNode::declareProperties(PropertyTable& table) {
    addSceneKeyProperties(table, sceneKeys());
    // Added to the table alone: it is not among the scene keys that writeProperties and
    // copyOwnFields work from.
    table.add("Reset", &setReset, &getReset);
}

void NineGridSpriteNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void NineGridSpriteNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
    layoutDirty_ = true;
}

// ---- Copies ----

void NineGridSpriteNode::copyOwnFields(const BaseNode& source, BaseNode*) {
    if (source.isKindOf(NodeTypeId::NineGridSprite)) {
        copySceneKeys(*this, sceneKeys(), source);
        // The material's layer follows the atlas texture.
        setAtlasTexture(atlas_.get());
    }
    layoutDirty_ = true;
}

// ---- Setters ----

void NineGridSpriteNode::setAtlasTexture(AtlasTexture* texture) {
    atlas_ = RefHandle<AtlasTexture>::share(texture);
    // The layer holds no reference, so it never outlives the atlas texture
    // that keeps its image texture.
    material_.layers[0].texture = texture ? texture->getImageTexture() : nullptr;
    // Without a texture there is nothing to lay out, so the flag stays as it was; setting a
    // texture later raises it.
    if (!texture) return;
    layoutDirty_ = true;
}

void NineGridSpriteNode::setTopLeftDelta(const vector2d& delta) {
    topLeftDelta_ = delta;
    layoutDirty_ = true;
}

void NineGridSpriteNode::setBottomRightDelta(const vector2d& delta) {
    bottomRightDelta_ = delta;
    layoutDirty_ = true;
}

void NineGridSpriteNode::onGridLayout(vector2d&, vector2d&, vector2d&, vector2d&) {}

// ---- Layout ----

bool NineGridSpriteNode::hasDrawableTexture() const {
    return atlas_ && atlas_->getImageTexture() && atlas_->getImageTexture()->getDriverTexture();
}

void NineGridSpriteNode::layoutGrid() {
    if (!hasDrawableTexture()) return;
    const Dimension2D& size = atlas_->getImageTexture()->getDriverTexture()->getSize();
    const f32 texW = static_cast<f32>(size.width);
    const f32 texH = static_cast<f32>(size.height);
    const rect& frame = atlas_->getTextureRectangle();
    const f32 left = atlas_->getMarginBefore().X;
    const f32 top = atlas_->getMarginBefore().Y;
    const f32 right = atlas_->getMarginAfter().X;
    const f32 bottom = atlas_->getMarginAfter().Y;
    const f32 w = bounds_.X;
    const f32 h = bounds_.Y;

    const f32 iw = w - (left + right);
    const f32 ih = h - (top + bottom);
    // The deltas count from the node's edges, the borders from the trimmed picture's edge. With
    // width 100, margins 2 and 3 and deltas of 10, a is 8 and b is 7, which puts the column
    // boundaries at 2, 10, 90 and 97.
    f32 a = topLeftDelta_.X - left;
    f32 b = bottomRightDelta_.X - right;
    f32 c = topLeftDelta_.Y - top;
    f32 d = bottomRightDelta_.Y - bottom;
    shrinkBorders(w, topLeftDelta_.X, bottomRightDelta_.X, a, b);
    shrinkBorders(h, topLeftDelta_.Y, bottomRightDelta_.Y, c, d);

    vector2d points[4] = {{left, top}, {left + a, top + c}, {left + iw - b, top + ih - d}, {left + iw, top + ih}};
    onGridLayout(points[0], points[1], points[2], points[3]);
    // Each point gives one column and one row boundary, so a hook that moves a point shifts that
    // boundary for all three cells along it and neighbours stay joined.
    const f32 xs[4] = {points[0].X, points[1].X, points[2].X, points[3].X};
    const f32 ys[4] = {points[0].Y, points[1].Y, points[2].Y, points[3].Y};

    // Uses the same a and b as the positions, divided by the texture size. A shrunken border
    // therefore shows less of the picture instead of squeezing it.
    const f32 ss[4] = {frame.x1, frame.x1 + a / texW, frame.x2 - b / texW, frame.x2};
    const f32 ts[4] = {frame.y1, frame.y1 + c / texH, frame.y2 - d / texH, frame.y2};
    const f32* m = worldMatrix_.M;
    for (u32 r = 0; r < 3; ++r) {
        for (u32 k = 0; k < 3; ++k) {
            QuadRecord& quad = quads_[3 * r + k];
            // Corners run top-left, top-right, bottom-right, bottom-left. For r = 1 and k = 2,
            // quad 5 takes columns 2, 3, 3, 2 and rows 1, 1, 2, 2.
            const u32 cols[4] = {k, k + 1, k + 1, k};
            const u32 rows[4] = {r, r, r + 1, r + 1};
            for (u32 i = 0; i < 4; ++i) {
                const f32 x = xs[cols[i]];
                const f32 y = ys[rows[i]];
                QuadVertex& v = quad.vertices[i];
                v.pos = vector3d(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13], 1.0f);
                v.tcoords = vector2d(ss[cols[i]], ts[rows[i]]);
                v.colour = worldColor_;
            }
        }
    }
}

void NineGridSpriteNode::updateWorldTransform() {
    BaseNode::updateWorldTransform();
    layoutDirty_ = true;
}

void NineGridSpriteNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    for (QuadRecord& quad : quads_) {
        for (QuadVertex& v : quad.vertices) v.colour = worldColor_;
    }
}

// ---- Drawing and hit testing ----

void NineGridSpriteNode::collectRenderItems(array<RenderItem>& list) {
    // An invisible node drops its children as well, while one that is merely transparent or
    // untextured skips only itself.
    if (!visible_) return;
    updateIfDirty();
    if (hasDrawableTexture() && worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void NineGridSpriteNode::render(IGraphicsDriver* driver) {
    if (!driver || !hasDrawableTexture()) return;
    // Reached only with a drawable texture, so the flag survives until the texture's size can be
    // read.
    if (layoutDirty_) {
        layoutGrid();
        layoutDirty_ = false;
    }
    QuadBatch* batch = driver->getQuadBatch();
    if (!batch) return;
    for (const QuadRecord& quad : quads_) batch->addQuad(quad);
}

bool NineGridSpriteNode::hitSelf(const vector2d& point) const {
    // Tests the node's own tint, not the world colour used for drawing: alpha 20 misses, 21 can
    // hit. The texture plays no part.
    return canBeHit_ && visible_ && tintColor_.getAlpha() > kHitAlphaThreshold && isPointInBounds(point);
}

}  // namespace kyr
