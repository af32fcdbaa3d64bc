// The spline node: its properties, scene-file form, copy and drawing.
#include "game/nodes/spline_node.h"

#include "engine/core/matrix4.h"
#include "engine/core/property_set.h"
#include "engine/core/scalar.h"
#include "engine/core/text_convert.h"
#include "engine/nodes/node_materials.h"
#include "engine/scene/scene_keys.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

namespace game {

namespace {

// Keeps a Hermite spline in step with its property and scene-file forms and draws it as straight
// segments. Saving and loading run the shared key list in two slices, with the vertices handled as
// text between them, while copying takes the spline object whole. For drawing, collectRenderItems
// queues the node and then its children, and render later samples the curve in the node's own
// space and places the markers in world space.
constexpr const c8* kClassName = "GSplineNode";
constexpr f32 kRoundingTolerance = 0.000001f;

// The first and last points are both (59, 68), which closes the loop; change them together.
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
    material_.depthTest = 0;
    material_.depthWrite = false;
}

// The vertices stay by hand (a text parsed into the spline), as do the
// reflected commands. The rounding factor is read through its setter (it
// rebuilds the curve) and has no reflected entry.
const SceneKeyList& GSplineNode::sceneKeys() {
    // Positions in this list matter: entries 0 and 1 go before the vertices and the rest after. A
    // key added ahead of RoundingFactor needs kSceneKeysAfterVertices raised with it.
    static const SceneKeyList keys = {
        sceneKey<"VisibleInGame", &GSplineNode::visibleInGame_, &GSplineNode::setVisibleInGame>(),
        sceneKey<"ShowVertices", &GSplineNode::showVertices_, &GSplineNode::setShowVertices>(),
        // kSceneKeysAfterVertices: the vertices sit here in a file.
        sceneKey<"RoundingFactor", &GSplineNode::roundingFactor_, &GSplineNode::setRoundingFactor>(1.0f)
            .writtenBeyond(kRoundingTolerance)
            .unreflected()
            .readThroughSetter(),
        sceneKey<"AutoAdjust", &GSplineNode::autoAdjust_, &GSplineNode::setAutoAdjust>(true),
    };
    return keys;
}

void GSplineNode::declareProperties(PropertyTable& table) {
    addSceneKeyProperties(table, {sceneKeys(), 0, kSceneKeysAfterVertices});
    addProperty<"ResetVertices", &GSplineNode::setResetVertices, &GSplineNode::getResetVertices>(table);
    addSceneKeyProperties(table, {sceneKeys(), kSceneKeysAfterVertices, sceneKeys().size()});
    addProperty<"AdjustToVertices", &GSplineNode::setAdjustToVertices, &GSplineNode::getAdjustToVertices>(table);
}

void GSplineNode::setResetVertices(bool reset) {
    if (reset) resetVertices();
}

// The factor is held twice, here for saving and in the spline as its tension, so changes must come
// through this setter.
void GSplineNode::setRoundingFactor(f32 factor) {
    roundingFactor_ = factor;
    spline_.setTension(factor);
}

void GSplineNode::resetVertices() {
    spline_.clear();
    for (const vector2d& p : kDefaultLoop) spline_.addPoint(p);
}

// Fractions are lost in the text: a vertex at (18.4, 11) is saved as "18;11". No points give an
// empty text.
stringc GSplineNode::verticesText() const {
    stringc text;
    const array<vector2d>& points = spline_.points();
    for (u32 i = 0; i < points.size(); ++i) {
        if (i > 0) text.append(",");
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
    // The loop runs one step past the last character so that the final piece, which no comma ends,
    // is added too. For "59;68,19;54" the comma at 5 closes the piece 0 to 4, and i = 11 closes
    // the piece from 6.
    for (u32 i = 0; i <= n; ++i) {
        if (i == n || s[i] == ',') {
            spline_.addPoint(vector2d::fromStringc(text.subString(start, static_cast<s32>(i - start))));
            start = i + 1;
        }
    }
}

void GSplineNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, {sceneKeys(), 0, kSceneKeysAfterVertices}, set);
    // The key is left out for an empty spline, because reading an empty text back would add one
    // point.
    if (spline_.pointCount() > 0) set.add("Vertices", CPropertyDataString::create(verticesText()));
    writeSceneKeys(*this, {sceneKeys(), kSceneKeysAfterVertices, sceneKeys().size()}, set);
}

void GSplineNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    readSceneKeys(*this, {sceneKeys(), 0, kSceneKeysAfterVertices}, set);
    // Without the key the present vertices stay.
    if (set.indexOf("Vertices") >= 0) readVerticesText(propertyValueToStringc(set.get("Vertices")));
    readSceneKeys(*this, {sceneKeys(), kSceneKeysAfterVertices, sceneKeys().size()}, set);
}

void GSplineNode::copyOwnFields(const GSplineNode& source) {
    copySceneKeys(*this, sceneKeys(), source);
    // Copying the spline itself keeps fractional coordinates, which the text form would round.
    spline_ = source.spline_;
}

// An invisible node drops its whole subtree, but a fully transparent one skips only itself. The
// update comes first because the world colour and depth are read after it.
void GSplineNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    if (worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, getWorldDepth()});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

void GSplineNode::render(IGraphicsDriver* driver) {
    if (!driver || !visible_ || !visibleInGame_ || spline_.pointCount() == 0) return;
    // Quads still waiting in the batch go out first, so they end up beneath the line.
    if (QuadBatch* batch = driver->getQuadBatch()) batch->flush();
    matrix4 world = worldMatrix_;
    world.M[14] = 0.0f;
    driver->setTransform(TransformState::World, world);
    driver->setMaterial(material_);
    driver->apply2DRenderStates();
    const u32 n = spline_.pointCount();
    if (n >= 2) {
        // Nine vertices give 135 segments, sampled at i / 135 up to exactly 1. A single vertex
        // draws no line but can still get its markers.
        const s32 segments = kSegmentsPerVertex * static_cast<s32>(n);
        vector2d from = spline_.point(0);
        for (s32 i = 1; i <= segments; ++i) {
            const vector2d to = spline_.pointAt(static_cast<f32>(i) / static_cast<f32>(segments));
            driver->drawLine(from, to, tintColor_);
            from = to;
        }
    }
    // Marker centres are transformed by hand below, so the node's scale moves them without
    // changing their radii. With scale 2 and offset (100, 50), vertex (59, 68) lands at (218,
    // 186).
    driver->setTransform(TransformState::World, identityMatrix());
    if (!showVertices_) return;
    for (const vector2d& p : spline_.points()) {
        const f32* m = worldMatrix_.M;
        const vector2d centre(m[0] * p.X + m[4] * p.Y + m[12], m[1] * p.X + m[5] * p.Y + m[13]);
        driver->drawCircle(centre, kInnerMarkerRadius, vertexColor_, kMarkerSegments);
        driver->drawCircle(centre, kOuterMarkerRadius, vertexColor_, kMarkerSegments);
    }
}

}  // namespace game
