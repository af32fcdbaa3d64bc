// The ellipse progress bar: its pie, built on every render from the value,
// the node's world transform and colour.
#include "game/nodes/ellipse_progress_bar_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

// Sines of the whole degrees 0 to 359, single precision; cos(d) is
// sin(d + 90).
struct SineTable {
    // One entry per whole degree; at() brings other degrees into the range first.
    f32 values[360];
    SineTable() {
        for (s32 d = 0; d < 360; ++d) values[d] = static_cast<f32>(std::sin(static_cast<f64>(d) * 3.14159265358979323846 / 180.0));
    }
    // The remainder keeps the sign of the degree, so 360 is added before the second reduction: -30
    // becomes 330, and 450 becomes 90.
    [[nodiscard]] f32 at(s32 degree) const { return values[((degree % 360) + 360) % 360]; }
};

// The table is filled on the first call and shared by every bar after that.
const SineTable& sines() {
    static const SineTable table;
    return table;
}

// The whole-degree part of an angle in 0..360.
s32 wholeDegrees(f32 angle) {
    // Written as a negated test so that a NaN also gives 0 instead of reaching the integer cast.
    if (!(angle > 0.0f)) return 0;
    // 360 is kept rather than wrapped to 0; the table lookup reduces it, so a full sweep ends on
    // the point where it began.
    if (angle >= 360.0f) return 360;
    return static_cast<s32>(angle);
}

}  // namespace

GEllipseProgressBarNode::GEllipseProgressBarNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseProgressBarNode(key, parent, sceneManager) {
    material_.materialType = kMaterialTransVertexAlpha;
    material_.layerCount = 1;
    material_.layers[0].texture = nullptr;
    material_.lighting = false;
    material_.gouraudShading = false;
    material_.depthTest = 0;
    material_.depthWrite = false;
}

GEllipseProgressBarNode::~GEllipseProgressBarNode() = default;

// The vertex count is read through its setter (it is clamped) and has no
// reflected entry.
const SceneKeyList& GEllipseProgressBarNode::sceneKeys() {
    using N = GEllipseProgressBarNode;
    static const SceneKeyList keys = {
        sceneKey<"FillColor", &N::fillColor_, &N::setFillColor>(color(0xFFFFFFFFu)),
        sceneKey<"MaxVerticesCount", &N::maxVertices_, &N::setMaxVerticesCount>(kDefaultVertexSteps)
            .unreflected()
            .readThroughSetter(),
    };
    return keys;
}

void GEllipseProgressBarNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void GEllipseProgressBarNode::setMaxVerticesCount(s32 steps) {
    // render() divides 360 by this count, so the bounds also limit the angle between rim points.
    maxVertices_ = std::clamp(steps, kMinVertexSteps, kMaxVertexSteps);
}

void GEllipseProgressBarNode::writeProperties(PropertySet& set) const {
    BaseProgressBarNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void GEllipseProgressBarNode::readProperties(const PropertySet& set) {
    BaseProgressBarNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

void GEllipseProgressBarNode::copyOwnFields(const GEllipseProgressBarNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
}

void GEllipseProgressBarNode::collectRenderItems(array<RenderItem>& list) {
    // Leaves before the base call, so a hidden bar adds nothing to the list.
    if (!visible_) return;
    updateIfDirty();
    // A fully transparent bar skips only its own item; the base class still collects.
    if (worldColor_.getAlpha() > 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    BaseProgressBarNode::collectRenderItems(list);
}

void GEllipseProgressBarNode::render(IGraphicsDriver* driver) {
    // Cleared before the driver check, so a call without a driver leaves no vertices from an
    // earlier frame.
    vertices_.clear();
    if (!driver) return;
    const vector3d scale = worldMatrix_.getScale();
    const f32 rx = bounds_.X * scale.X * 0.5f;
    const f32 ry = bounds_.Y * scale.Y * 0.5f;
    // The node's origin is a corner of its bounds, so the centre lies half the scaled size away
    // from it.
    const f32 cx = worldMatrix_.M[12] + rx;
    const f32 cy = worldMatrix_.M[13] + ry;
    const color colour = fillColor_.modulate(worldColor_);
    auto push = [&](f32 x, f32 y) { vertices_.push_back(DriverVertex{vector3d(x, y, 0.0f), colour, vector2d(0.0f, 0.0f)}); };
    auto rim = [&](s32 degree) {
        const SineTable& table = sines();
        // Degree 0 gives (cx, cy - ry) and degree 90 gives (cx + rx, cy).
        push(cx + rx * table.at(degree), cy - ry * table.at(degree + 90));
    };
    push(cx, cy);
    const f32 step = 360.0f / static_cast<f32>(maxVertices_);
    // An empty range draws nothing rather than dividing by zero.
    const f32 sweep = fraction() * 360.0f;
    if (sweep > 0.0f) {
        // Stops short of the sweep, whose end point is added after the loop. With a step of 10 and
        // a sweep of 25 the rim gets 0, 10, 20 and then 25: five vertices with the centre, three
        // triangles.
        for (f32 a = 0.0f; a < sweep; a += step) rim(wholeDegrees(a));
    }
    rim(wholeDegrees(sweep));
    // A sweep of zero leaves just the centre and one rim point, which make no triangle.
    if (vertices_.size() < 3) return;
    // Quads batched earlier must reach the driver first, or they would be drawn over the pie.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    // The vertices already contain the node's scale and translation, so the world transform must
    // not apply them again.
    driver->setTransform(TransformState::World, identityMatrix());
    driver->setMaterial(material_);
    driver->apply2DRenderStates();
    driver->drawPrimitives(vertices_.pointer(), vertices_.size(), nullptr, vertices_.size() - 2, VertexType::Standard,
                           IndexType::Bits16, PrimitiveType::TriangleFan);
    driver->setTransform(TransformState::World, identityMatrix());
}

}  // namespace game
