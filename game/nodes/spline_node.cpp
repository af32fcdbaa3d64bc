// The spline node: its properties, scene-file form, copy and drawing.
#include "game/nodes/spline_node.h"

#include "engine/core/matrix4.h"
#include "engine/core/property_set.h"
#include "engine/core/scalar.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/node_materials.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

namespace game {

namespace {

constexpr const c8* kClassName = "GSplineNode";
// Factors closer to 1 than this count as the default and are not saved.
constexpr f32 kRoundingTolerance = 0.000001f;

// The last point repeats the first, which closes the loop: nine entries, eight distinct places.
const vector2d kDefaultLoop[] = {{59, 68}, {19, 54}, {0, 33}, {18, 11}, {57, 0},
                                 {89, 11}, {111, 33}, {96, 52}, {59, 68}};

}  // namespace

GSplineNode::GSplineNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {
    material_.materialType = kMaterialTransVertexAlpha;
    material_.layerCount = 1;
    material_.layers[0].texture = nullptr;
    material_.layers[0].bilinearFilter = true;
    material_.lighting = false;
    material_.gouraudShading = false;
    // Without depth test or depth writes, the line's place among other drawings follows from the
    // order of drawing.
    material_.depthTest = 0;
    material_.depthWrite = false;
}

void GSplineNode::declareProperties(PropertyTable& table) {
    // Vertices and RoundingFactor are not in this table; they are exchanged in writeProperties and
    // readProperties alone, so a new saved value has to be added there too.
    addProperty<"VisibleInGame", &GSplineNode::setVisibleInGame, &GSplineNode::getVisibleInGame>(table);
    addProperty<"ShowVertices", &GSplineNode::setShowVertices, &GSplineNode::getShowVertices>(table);
    addProperty<"ResetVertices", &GSplineNode::setResetVertices, &GSplineNode::getResetVertices>(table);
    addProperty<"AutoAdjust", &GSplineNode::setAutoAdjust, &GSplineNode::getAutoAdjust>(table);
    addProperty<"AdjustToVertices", &GSplineNode::setAdjustToVertices, &GSplineNode::getAdjustToVertices>(table);
}

void GSplineNode::setResetVertices(bool reset) {
    // Works as a trigger: true replaces the current vertices, false leaves them alone.
    if (reset) resetVertices();
}

void GSplineNode::setRoundingFactor(f32 factor) {
    roundingFactor_ = factor;
    // The factor is kept twice, here and as the spline's tension, so changes should go through
    // this setter to keep the two equal.
    spline_.setTension(factor);
}

void GSplineNode::resetVertices() {
    spline_.clear();
    for (const vector2d& p : kDefaultLoop) spline_.addPoint(p);
}

stringc GSplineNode::verticesText() const {
    stringc text;
    const array<vector2d>& points = spline_.points();
    for (u32 i = 0; i < points.size(); ++i) {
        if (i > 0) text.append(",");
        // Saving drops fractions: a vertex at (59.4, 68) is written as "59;68" and loads at x 59.
        text.appendInt(roundToNearest(points[i].X));
        text.append(";");
        text.appendInt(roundToNearest(points[i].Y));
    }
    return text;
}

void GSplineNode::readVerticesText(const stringc& text) {
    spline_.clear();
    // Every piece between commas is a point, an empty one included.
    const c8* s = text.c_str();
    u32 start = 0;
    const u32 n = text.size();
    // Runs one step past the last character so that the final piece, which no comma follows, is
    // added too. For "59;68,19;54" the pieces start at 0 and 6, each 5 long. Testing i == n first
    // ends the piece before any character is compared.
    for (u32 i = 0; i <= n; ++i) {
        if (i == n || s[i] == ',') {
            spline_.addPoint(vector2d::fromStringc(text.subString(start, static_cast<s32>(i - start))));
            start = i + 1;
        }
    }
}

void GSplineNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (visibleInGame_) set.add("VisibleInGame", CPropertyDataBool::create(true));
    if (showVertices_) set.add("ShowVertices", CPropertyDataBool::create(true));
    // An empty spline writes no key at all, because empty text would be read back as one point.
    if (spline_.pointCount() > 0) set.add("Vertices", CPropertyDataString::create(verticesText()));
    if (absf(roundingFactor_ - 1.0f) > kRoundingTolerance) {
        set.add("RoundingFactor", CPropertyDataFloat::create(roundingFactor_));
    }
    if (!autoAdjust_) set.add("AutoAdjust", CPropertyDataBool::create(false));
}

void GSplineNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    // Keys that are absent leave the current values, the vertices included, untouched.
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    if (has("VisibleInGame")) visibleInGame_ = propertyToBool(set.get("VisibleInGame"), kClassName, "VisibleInGame");
    if (has("ShowVertices")) showVertices_ = propertyToBool(set.get("ShowVertices"), kClassName, "ShowVertices");
    if (has("Vertices")) readVerticesText(propertyValueToStringc(set.get("Vertices")));
    if (has("RoundingFactor")) {
        // Goes through the setter so that the spline's tension follows the loaded factor.
        setRoundingFactor(propertyToFloat(set.get("RoundingFactor"), kClassName, "RoundingFactor"));
    }
    if (has("AutoAdjust")) autoAdjust_ = propertyToBool(set.get("AutoAdjust"), kClassName, "AutoAdjust");
}

void GSplineNode::copyOwnFields(const GSplineNode& source) {
    visibleInGame_ = source.visibleInGame_;
    showVertices_ = source.showVertices_;
    roundingFactor_ = source.roundingFactor_;
    autoAdjust_ = source.autoAdjust_;
    // Copies the curve as a whole. The vertex colour is not among the copied fields, so a copy
    // keeps the one it has.
    spline_ = source.spline_;
}

void GSplineNode::collectRenderItems(array<RenderItem>& list) {
    // A hidden node hides its whole subtree, as the children are collected further down.
    if (!visible_) return;
    // Must come before the world colour and depth are read, or the item could be listed with
    // values from before the last change.
    updateIfDirty();
    // A fully transparent node lists no item of its own, yet its children are still asked for
    // theirs.
    if (worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void GSplineNode::render(IGraphicsDriver* driver) {
    if (!driver || !visible_ || !visibleInGame_ || spline_.pointCount() == 0) return;
    // Quads gathered so far have to be drawn before the lines, or they would come out later and
    // cover them.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    matrix4 world = worldMatrix_;
    // Changes the local copy, leaving worldMatrix_ intact; the line is drawn without the node's z
    // offset.
    world.M[14] = 0.0f;
    driver->setTransform(TransformState::World, world);
    driver->setMaterial(material_);
    driver->apply2DRenderStates();
    const u32 n = spline_.pointCount();
    if (n >= 2) {
        // Nine vertices give 135 segments, spread evenly over the curve parameter and not over its
        // length. The last step divides equal numbers, so the line ends exactly at t = 1.
        const s32 segments = kSegmentsPerVertex * static_cast<s32>(n);
        vector2d from = spline_.point(0);
        for (s32 i = 1; i <= segments; ++i) {
            const vector2d to = spline_.pointAt(static_cast<f32>(i) / static_cast<f32>(segments));
            driver->drawLine(from, to, tintColor_);
            from = to;
        }
    }
    // Reset before the early return below, so the node's transform does not stay set for what is
    // drawn next, and before the markers, whose centres are already in world space.
    driver->setTransform(TransformState::World, identityMatrix());
    if (!showVertices_) return;
    for (const vector2d& p : spline_.points()) {
        const f32* m = worldMatrix_.M;
        // Transforming the centre by hand keeps the radii at 3 and 5 whatever the node's scale.
        // With scale 2 and an offset of (100, 50), the vertex (10, 0) is marked at (120, 50).
        const vector2d centre(m[0] * p.X + m[4] * p.Y + m[12], m[1] * p.X + m[5] * p.Y + m[13]);
        driver->drawCircle(centre, kInnerMarkerRadius, vertexColor_, kMarkerSegments);
        driver->drawCircle(centre, kOuterMarkerRadius, vertexColor_, kMarkerSegments);
    }
}

}  // namespace game
