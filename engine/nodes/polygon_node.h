// A closed polygon in the node's local space: an area that scenes test points
// against, hit exactly, optionally drawn as an outline with vertex markers,
// and thinned of nearly collinear vertices on request.
#pragma once

#include "engine/core/array.h"
#include "engine/core/color.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"
#include "engine/scene/base_node.h"
#include "engine/scene/node_class.h"
#include "engine/video/driver_types.h"
#include "engine/video/material.h"

namespace kyr {

class PolygonNode : public BaseNode {
    KYR_NODE_CLASS(PolygonNode, BaseNode, NodeTypeId::Polygon, "PolygonNode")

public:
    // Vertex markers: circles of this radius and segment count.
    static constexpr f32 kMarkerRadius = 4.0f;
    static constexpr s32 kMarkerSegments = 10;

    PolygonNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    void afterLoad() override {}

    void collectRenderItems(array<RenderItem>& list) override;
    void render(IGraphicsDriver* driver) override;
    [[nodiscard]] bool hitSelf(const vector2d& point) const override;
    void updateWorldColor() override;

    // Even-odd test of a local point; false below three vertices or outside
    // the bounding rectangle (its edges count as inside it).
    [[nodiscard]] bool isPointInside(const vector2d& point) const;
    // Removes every vertex B whose neighbours A and C satisfy
    // |AB| + |BC| - |AC| < tolerance, never going below three vertices.
    void optimizePolygon(f32 tolerance);

    // Replaces the vertices with local points, each coloured with the
    // outline colour, and recomputes the bounding rectangle.
    void setVertices(const array<vector2d>& points);
    [[nodiscard]] const array<QuadVertex>& getVertices() const { return vertices_; }
    // Min x, min y, max x, max y; all 0 for an empty polygon.
    [[nodiscard]] rect getBoundingRect() const { return boundingRect_; }
    // The "x;y,x;y" text form, coordinates rounded to integers.
    [[nodiscard]] stringc verticesText() const;
    void readVerticesText(const stringc& text);

    void setVisibleInGame(bool visible) { visibleInGame_ = visible; }
    [[nodiscard]] bool isVisibleInGame() const { return visibleInGame_; }
    void setShowVertices(bool show) { showVertices_ = show; }
    [[nodiscard]] bool getShowVertices() const { return showVertices_; }
    // Kept, copied and saved for the tools; the node itself ignores it.
    void setAutoAdjust(bool adjust) { autoAdjust_ = adjust; }
    [[nodiscard]] bool getAutoAdjust() const { return autoAdjust_; }
    void setOptimizationTolerance(f32 tolerance) { tolerance_ = tolerance; }
    [[nodiscard]] f32 getOptimizationTolerance() const { return tolerance_; }

    void setOutlineColor(color c) { outlineColor_ = c; }
    [[nodiscard]] color getOutlineColor() const { return outlineColor_; }
    void setVertexColor(color c) { vertexColor_ = c; }
    [[nodiscard]] color getVertexColor() const { return vertexColor_; }
    void setSelectedVertexColor(color c) { selectedVertexColor_ = c; }
    [[nodiscard]] color getSelectedVertexColor() const { return selectedVertexColor_; }
    void setSelectedEdgeColor(color c) { selectedEdgeColor_ = c; }
    [[nodiscard]] color getSelectedEdgeColor() const { return selectedEdgeColor_; }
    // -1 for none; edge i runs from vertex i to the next one.
    void setSelectedVertex(s32 index) { selectedVertex_ = index; }
    [[nodiscard]] s32 getSelectedVertex() const { return selectedVertex_; }
    void setSelectedEdge(s32 index) { selectedEdge_ = index; }
    [[nodiscard]] s32 getSelectedEdge() const { return selectedEdge_; }
    [[nodiscard]] const Material& getMaterial() const { return material_; }

protected:
    ~PolygonNode() override;

    static void declareProperties(PropertyTable& table);
    // The flags; the vertices and the tolerance are written by hand.
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const PolygonNode& source);

private:
    void updateBoundingRect();

    array<QuadVertex> vertices_;
    rect boundingRect_;
    bool visibleInGame_ = false;
    bool showVertices_ = false;
    bool autoAdjust_ = false;
    f32 tolerance_ = 1.0f;
    Material material_;
    color outlineColor_{255, 255, 255, 255};
    color vertexColor_{255, 0, 255, 0};
    color selectedVertexColor_{255, 255, 0, 0};
    color selectedEdgeColor_{255, 255, 0, 0};
    s32 selectedVertex_ = -1;
    s32 selectedEdge_ = -1;
};

}  // namespace kyr
