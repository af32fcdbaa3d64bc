// The rectangle node's properties and drawing.
#include "game/nodes/rectangle_node.h"

#include "engine/core/matrix4.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/driver_types.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

namespace game {

namespace {

// "trans_vertex_alpha": plain shapes blended by their vertex alpha.
constexpr s32 kVertexAlphaMaterial = 15;

// The corner stays in the node's local space at depth 0; the world matrix set in render() places
// it on the screen.
QuadVertex vertexAt(f32 x, f32 y, color c) {
    QuadVertex v;
    v.pos = vector3d(x, y, 0.0f);
    v.colour = c;
    v.tcoords = vector2d(0.0f, 0.0f);
    return v;
}

}  // namespace

GRectangleNode::GRectangleNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    material_.materialType = kVertexAlphaMaterial;
    material_.layerCount = 1;
    material_.lighting = false;
    material_.gouraudShading = false;
    material_.depthTest = 0;
    // The rectangle leaves no depth behind, so it cannot hide by depth what is drawn after it.
    material_.depthWrite = false;
}

const SceneKeyList& GRectangleNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"BorderColor", &GRectangleNode::borderColor_, &GRectangleNode::setBorderColor>(),
        sceneKey<"FillColor", &GRectangleNode::fillColor_, &GRectangleNode::setFillColor>(),
    };
    return keys;
}

void GRectangleNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GRectangleNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GRectangleNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readOwnProperties(set);
}

// Only the two keyed colours need copying, since the constructor gives every instance the same
// material.
void GRectangleNode::copyOwnFields(const GRectangleNode& source) { copySceneKeys(*this, sceneKeys(), source); }

// A hidden node drops its whole subtree, while one whose world colour is fully transparent leaves
// out only its own item and still collects its children.
void GRectangleNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    // Has to precede the reads of the world colour and depth, which may be stale until then.
    updateIfDirty();
    if (worldColor_.getAlpha() > 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void GRectangleNode::render(IGraphicsDriver* driver) {
    if (!driver) return;
    const f32 w = bounds_.X;
    const f32 h = bounds_.Y;
    // Both colours start as 0, alpha included, so a part that was never given a colour fails its
    // alpha test below and is not drawn.
    const color fill = fillColor_.modulate(worldColor_);
    const color border = borderColor_.modulate(worldColor_);
    // Quads still waiting in the batch belong beneath this rectangle; they have to go out before
    // the direct draws and before the material and transform change.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    driver->setMaterial(material_);
    (void)driver->apply2DRenderStates();
    driver->setTransform(TransformState::World, worldMatrix_);
    if (fill.getAlpha() > 0) {
        // Four corners make the two triangles 0-1-2 and 0-2-3. With bounds of 100 by 50 the fill
        // covers 99 by 49 units, as it starts at (1, 1).
        const QuadVertex fan[4] = {vertexAt(1.0f, 1.0f, fill), vertexAt(w, 1.0f, fill), vertexAt(w, h, fill),
                                   vertexAt(1.0f, h, fill)};
        driver->drawPrimitives(fan, 4, nullptr, 2, VertexType::Standard, IndexType::Bits16, PrimitiveType::TriangleFan);
    }
    if (border.getAlpha() > 0) {
        // At full size the top line starts at 0, so the corner pixel is covered.
        const f32 start = worldMatrix_.getScale().X > 0.9f ? 0.0f : 1.0f;
        // The fifth vertex repeats the top left corner at x = 1 instead of reusing vertex 0, so
        // the left line stays upright when the top line starts at 0.
        const QuadVertex outline[5] = {vertexAt(start, 1.0f, border), vertexAt(w, 1.0f, border),
                                       vertexAt(w, h, border), vertexAt(1.0f, h, border),
                                       vertexAt(1.0f, 1.0f, border)};
        // Each pair of indices is one line: top, right, bottom, left.
        static const u16 kLineIndices[8] = {0, 1, 1, 2, 2, 3, 3, 4};
        driver->drawPrimitives(outline, 5, kLineIndices, 4, VertexType::Standard, IndexType::Bits16,
                               PrimitiveType::Lines);
    }
    // Puts the identity back, so that later drawing that sets no world transform does not inherit
    // this node's.
    driver->setTransform(TransformState::World, matrix4());
}

}  // namespace game
