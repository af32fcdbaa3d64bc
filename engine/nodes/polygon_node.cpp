// The polygon node: point containment, vertex thinning, the outline drawing,
// the "x;y,x;y" vertex text and the reflected properties.
#include "engine/nodes/polygon_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <cmath>

namespace kyr {

namespace {

// Below this many vertices the thinning stops removing.
constexpr u32 kMinVerticesToThin = 4;

// The cast is unchecked, so the accessors built on it may only be registered in the property table
// of PolygonNode or of a class derived from it.
PolygonNode& self(Reflected& object) { return static_cast<PolygonNode&>(object); }

// An action: true thins the polygon with the current tolerance.
void setOptimize(Reflected& o, const RefHandle<CPropertyData>& v) {
    // A false value does nothing. A true one thins at once with the tolerance held at that moment,
    // so a new tolerance has to be set before this property.
    if (propertyToBool(v, PolygonNode::kNodeClassName, "OptimizePolygon")) {
        self(o).optimizePolygon(self(o).getOptimizationTolerance());
    }
}
// The action leaves no state behind to report, so it reads as false.
RefHandle<CPropertyData> getOptimize(const Reflected&) { return CPropertyDataBool::create(false); }

f32 distance(const vector3d& a, const vector3d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    const f32 dz = a.Z - b.Z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

PolygonNode::PolygonNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    // The single layer carries no texture, which leaves the outline's colour and transparency to
    // the vertex colours.
    material_.materialType = kMaterialTransVertexAlpha;
    material_.layerCount = 1;
    material_.layers[0].texture = nullptr;
}

PolygonNode::~PolygonNode() = default;

// ---- Reflection ----

const SceneKeyList& PolygonNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"VisibleInGame", &PolygonNode::visibleInGame_>(),
        sceneKey<"ShowVertices", &PolygonNode::showVertices_>(),
        sceneKey<"AutoAdjust", &PolygonNode::autoAdjust_>(),
    };
    return keys;
}

void PolygonNode::declareProperties(PropertyTable& table) {
    addSceneKeyProperties(table, sceneKeys());
    addProperty<"OptimizationTolerance", &PolygonNode::setOptimizationTolerance, &PolygonNode::getOptimizationTolerance>(
        table);
    table.add("OptimizePolygon", &setOptimize, &getOptimize);
}

void PolygonNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
    if (!vertices_.empty()) set.add("Vertices", CPropertyDataString::create(verticesText()));
}

void PolygonNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    readSceneKeys(*this, sceneKeys(), set);
    if (has("OptimizationTolerance")) {
        tolerance_ = propertyToFloat(set.get("OptimizationTolerance"), PolygonNode::kNodeClassName, "OptimizationTolerance");
    }
    if (has("Vertices")) readVerticesText(propertyValueToStringc(set.get("Vertices")));
}

// ---- Copies ----

void PolygonNode::copyOwnFields(const PolygonNode& source) {
    const PolygonNode* polygon = &source;
    vertices_ = polygon->vertices_;
    boundingRect_ = polygon->boundingRect_;
    copySceneKeys(*this, sceneKeys(), source);
}

// ---- Vertices ----

void PolygonNode::setVertices(const array<vector2d>& points) {
    vertices_.clear();
    for (const vector2d& p : points) {
        QuadVertex v;
        v.pos = vector3d(p.X, p.Y, 0.0f);
        // This is the plain outline colour; the world colour is mixed in by the next
        // updateWorldColor.
        v.colour = outlineColor_;
        v.tcoords = vector2d(0.0f, 0.0f);
        vertices_.push_back(v);
    }
    updateBoundingRect();
}

stringc PolygonNode::verticesText() const {
    stringc text;
    for (u32 i = 0; i < vertices_.size(); ++i) {
        if (i > 0) text.append(",");
        // Adding 0.5 before the floor rounds halves upwards on both sides of zero: 2.5 becomes 3
        // and -2.5 becomes -2.
        text.appendInt(static_cast<s32>(std::floor(vertices_[i].pos.X + 0.5f)));
        text.append(";");
        text.appendInt(static_cast<s32>(std::floor(vertices_[i].pos.Y + 0.5f)));
    }
    return text;
}

void PolygonNode::readVerticesText(const stringc& text) {
    array<vector2d> points;
    // Empty text leaves no points, so setVertices below clears the polygon. Otherwise
    // "0;0,10;0,10;5" splits at the commas into three points.
    if (!text.empty()) {
        for (const stringc& part : splitString(text, ',')) points.push_back(vector2d::fromStringc(part));
    }
    setVertices(points);
}

void PolygonNode::updateBoundingRect() {
    boundingRect_ = rect();
    for (u32 i = 0; i < vertices_.size(); ++i) {
        const vector3d& p = vertices_[i].pos;
        if (i == 0) {
            // The first vertex seeds the rectangle. Growing from the zero rectangle instead would
            // pull the origin in, giving a triangle between 10 and 20 a minimum of 0.
            boundingRect_ = rect(p.X, p.Y, p.X, p.Y);
            continue;
        }
        if (p.X < boundingRect_.x1) boundingRect_.x1 = p.X;
        if (p.Y < boundingRect_.y1) boundingRect_.y1 = p.Y;
        if (p.X > boundingRect_.x2) boundingRect_.x2 = p.X;
        if (p.Y > boundingRect_.y2) boundingRect_.y2 = p.Y;
    }
}

bool PolygonNode::isPointInside(const vector2d& point) const {
    const u32 n = vertices_.size();
    if (n < 3) return false;
    const f32 x = point.X;
    const f32 y = point.Y;
    if (x < boundingRect_.x1 || x > boundingRect_.x2 || y < boundingRect_.y1 || y > boundingRect_.y2) return false;
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (u32 i = 0, j = n - 1; i < n; j = i++) {
        const vector3d& pi = vertices_[i].pos;
        const vector3d& pj = vertices_[j].pos;
        // Counts the edges crossed by a ray going right from the point; an odd count means inside.
        // For the square 0..10 and the point (4, 5), only the side at x = 10 flips the flag. The
        // strict comparison on both ends counts a vertex lying exactly on the ray consistently for
        // its two edges, and it skips horizontal edges, so the division never meets a zero height.
        if ((y < pi.Y) != (y < pj.Y) && x < pi.X + (y - pi.Y) * (pj.X - pi.X) / (pj.Y - pi.Y)) inside = !inside;
    }
    return inside;
}

void PolygonNode::optimizePolygon(f32 tolerance) {
    // One pass round the ring, from vertex 1 through the last and back to
    // vertex 0; after a removal the walk steps back to test the predecessor
    // in its new neighbourhood.
    u32 step = 1;
    // Step equal to the vertex count stands for vertex 0, through the modulo below. The count is
    // read afresh each round because an erase shrinks it.
    while (vertices_.size() >= kMinVerticesToThin && step <= vertices_.size()) {
        const u32 n = vertices_.size();
        const u32 b = step % n;
        const u32 a = (b + n - 1) % n;
        const u32 c = (b + 1) % n;
        const vector3d& pa = vertices_[a].pos;
        const vector3d& pb = vertices_[b].pos;
        const vector3d& pc = vertices_[c].pos;
        // The detour through B is measured as a length. With A (0, 0), C (10, 0) and tolerance 1,
        // B at (5, 1) costs about 0.2 and goes, while B at (5, 3) costs about 1.7 and stays.
        if (distance(pa, pb) + distance(pb, pc) - distance(pa, pc) < tolerance) {
            // pa, pb and pc refer into the array, so they must not be used after this erase.
            vertices_.erase(b);
            if (b == 0) {
                // With vertex 0 gone the others move down one place, and its predecessor, the last
                // vertex, now sits at the new count minus one.
                step = vertices_.size() - 1;
            } else if (step > 1) {
                // At step 1 there is no stepping back: the predecessor is vertex 0, which the walk
                // reaches at its end anyway.
                --step;
            }
        } else {
            ++step;
        }
    }
}

// ---- Drawing and hit testing ----

void PolygonNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    // Computed from the outline colour each time, not from the vertices' present colour, so
    // repeated calls do not darken the outline further.
    const color c = outlineColor_.modulate(worldColor_);
    for (QuadVertex& v : vertices_) v.colour = c;
}

void PolygonNode::collectRenderItems(array<RenderItem>& list) {
    // Returning here leaves out the children as well, whereas a fully transparent node below drops
    // only its own item.
    if (!visible_) return;
    // Has to come before the world colour and the depth are read for the item.
    updateIfDirty();
    if (worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void PolygonNode::render(IGraphicsDriver* driver) {
    if (!driver || !visible_ || !visibleInGame_ || vertices_.empty()) return;
    const u32 n = vertices_.size();
    // Quads still waiting in the batch are drawn now, so that they keep their place beneath the
    // outline.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    driver->setTransform(TransformState::World, worldMatrix_);
    driver->setMaterial(material_);
    driver->apply2DRenderStates();
    // Without indices the vertices are taken in order, and the line loop itself joins the last one
    // to the first.
    driver->drawPrimitives(vertices_.begin(), n, nullptr, n, VertexType::Standard, IndexType::Bits16,
                           PrimitiveType::LineLoop);
    // An edge index outside the polygon selects nothing.
    if (selectedEdge_ >= 0 && static_cast<u32>(selectedEdge_) < n) {
        const vector3d& from = vertices_[static_cast<u32>(selectedEdge_)].pos;
        // The modulo closes the ring: in a polygon of four vertices, edge 3 runs from vertex 3 to
        // vertex 0.
        const vector3d& to = vertices_[(static_cast<u32>(selectedEdge_) + 1) % n].pos;
        driver->drawLine(vector2d(from.X, from.Y), vector2d(to.X, to.Y), selectedEdgeColor_);
    }
    // The marker centres are transformed by hand below, so the world matrix must not apply again.
    // This also keeps the marker radius independent of the node's scale.
    driver->setTransform(TransformState::World, identityMatrix());
    if (!showVertices_) return;
    for (u32 i = 0; i < n; ++i) {
        vector2d centre(vertices_[i].pos.X, vertices_[i].pos.Y);
        worldMatrix_.transformVect2D(centre);
        const bool selected = selectedVertex_ >= 0 && static_cast<u32>(selectedVertex_) == i;
        driver->drawCircle(centre, kMarkerRadius, selected ? selectedVertexColor_ : vertexColor_, kMarkerSegments);
    }
}

bool PolygonNode::hitSelf(const vector2d& point) const {
    // Only general visibility counts here; a polygon with visibleInGame_ off is not drawn but can
    // still be hit.
    if (!visible_) return false;
    matrix4 inverse;
    // A matrix without an inverse, such as one with zero scale, gives no local point to test and
    // so no hit.
    if (!worldMatrix_.getInverse2D(inverse)) return false;
    vector2d local = point;
    inverse.transformVect2D(local);
    return isPointInside(local);
}

}  // namespace kyr
