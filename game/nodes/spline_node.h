// A node holding a smooth curve through its vertices (a Hermite spline in
// the node's own space), drawn as a thin line with vertex markers when asked
// to. Road splines under "SplineRoads" are these nodes; the walk grid reads
// their curves, and buildings spread their drops along one.
#pragma once

#include "engine/core/color.h"
#include "engine/core/string_types.h"
#include "engine/scene/node_class.h"
#include "engine/video/material.h"
#include "game/base/game_ids.h"
#include "game/nodes/hermite_spline.h"

namespace game {

using namespace ::kyr;

class GSplineNode : public BaseNode {
    KYR_NODE_CLASS(GSplineNode, BaseNode, GameTypeId::SplineNode, "GSplineNode")

public:
    // Line segments drawn per vertex, and the marker circles.
    static constexpr s32 kSegmentsPerVertex = 15;
    static constexpr f32 kInnerMarkerRadius = 3.0f;
    static constexpr f32 kOuterMarkerRadius = 5.0f;
    static constexpr s32 kMarkerSegments = 10;

    GSplineNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void afterLoad() override {}
    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;

    [[nodiscard]] HermiteSpline& spline() { return spline_; }
    [[nodiscard]] const HermiteSpline& spline() const { return spline_; }

    void setVisibleInGame(bool on) { visibleInGame_ = on; }
    [[nodiscard]] bool getVisibleInGame() const { return visibleInGame_; }
    void setShowVertices(bool on) { showVertices_ = on; }
    [[nodiscard]] bool getShowVertices() const { return showVertices_; }
    void setAutoAdjust(bool on) { autoAdjust_ = on; }
    [[nodiscard]] bool getAutoAdjust() const { return autoAdjust_; }
    // The property "ResetVertices": true replaces the vertices by the
    // default loop; reading it always gives false.
    void setResetVertices(bool reset);
    [[nodiscard]] bool getResetVertices() const { return false; }
    // "AdjustToVertices" carries no behaviour.
    void setAdjustToVertices(bool) {}
    [[nodiscard]] bool getAdjustToVertices() const { return false; }
    void setRoundingFactor(f32 factor);
    [[nodiscard]] f32 getRoundingFactor() const { return roundingFactor_; }
    void setVertexColor(color c) { vertexColor_ = c; }
    [[nodiscard]] color getVertexColor() const { return vertexColor_; }

    // The nine-point closed loop a new spline is laid out from.
    void resetVertices();
    // "x;y,x;y" with coordinates rounded half up.
    [[nodiscard]] stringc verticesText() const;
    void readVerticesText(const stringc& text);

protected:
    ~GSplineNode() override = default;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    static constexpr u32 kSceneKeysAfterVertices = 2;
    void copyOwnFields(const GSplineNode& source);

private:
    bool visibleInGame_ = false;
    bool showVertices_ = false;
    bool autoAdjust_ = true;
    Material material_;
    color vertexColor_{0xFFFFFF00u};
    f32 roundingFactor_ = 1.0f;
    HermiteSpline spline_;
};

}  // namespace game
