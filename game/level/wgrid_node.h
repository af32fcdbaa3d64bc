// The walk grid: a grid of cells laid over the level map that records which
// cells lie on a road, found by sampling the visible spline nodes under the
// "SplineRoads" sibling, with each road cell's offset from its centre to the
// road so that paths follow the middle of the drawn road.
#pragma once

#include "engine/core/array.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GSplineNode;

// From a cell's centre to the road, in whole pixels.
struct CellOffset {
    s8 x = 0;
    s8 y = 0;
};

class GWGridNode : public BaseNode {
    KYR_NODE_CLASS(GWGridNode, BaseNode, GameTypeId::WGridNode, "GWGridNode")

public:
    static constexpr u8 kRoadCell = 0;
    static constexpr u8 kOffRoadCell = 255;
    // The overlay's place in the drawing order.
    static constexpr f32 kOverlayDepth = 10000.0f;
    // The skew a property set may give.
    static constexpr f32 kMaxSkew = 10.0f;
    // Parameter steps of the road walk.
    static constexpr f32 kMinRoadStep = 0.0003f;
    static constexpr f32 kMaxRoadStep = 0.01f;
    static constexpr f32 kFirstRoadStep = 0.005f;

    GWGridNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;
    void collectRenderItems(array<RenderItem>& list) override;
    // Sizes the arrays from "Bounds" and "CellSize"; a cell below one pixel,
    // bounds that are negative or not finite, or more cells than a level may
    // have leave no grid, with a warning.
    void afterLoad() override;

    // Marks the cells under the visible road splines.
    void markRoadCells();

    void setCellSize(const vector2d& size) { cellSize_ = size; }
    [[nodiscard]] const vector2d& getCellSize() const { return cellSize_; }
    // Clamped to [-10, 10]; also sets the skew the cells use.
    void setSkewValue(f32 skew);
    [[nodiscard]] f32 getSkewValue() const { return skew_; }
    void setShowGrid(bool show) { showGrid_ = show; }
    [[nodiscard]] bool getShowGrid() const { return showGrid_; }

    [[nodiscard]] s32 columns() const { return columns_; }
    [[nodiscard]] s32 rows() const { return rows_; }
    [[nodiscard]] f32 effectiveSkew() const { return effectiveSkew_; }
    [[nodiscard]] const array<u8>& roadMask() const { return roadMask_; }
    [[nodiscard]] const array<CellOffset>& cellOffsets() const { return cellOffsets_; }
    // Zero outside the grid.
    [[nodiscard]] CellOffset offsetAt(s32 column, s32 row) const;
    // The cell of a grid-local point (truncating toward zero). A point
    // within kEdgeTolerance of a cell edge counts as on the edge, so that
    // a point placed on an edge and carried through a transform (160 as
    // 159.99998) stays in the cell it was placed in.
    void cellOf(const vector2d& local, s32& column, s32& row) const;
    static constexpr f32 kEdgeTolerance = 0.001f;

protected:
    ~GWGridNode() override = default;

    static void declareProperties(PropertyTable& table);
    void copyOwnFields(const GWGridNode& source);

private:
    struct RoadWalk;
    void walkRoad(GSplineNode& spline, const vector2d& offset, array<u8>& visits);
    void closeCell(s32 cell, const vector2d& bestOffset, array<u8>& visits);
    [[nodiscard]] CellOffset clampedOffset(const vector2d& offset) const;
    void clearGrid();

    vector2d cellSize_{32.0f, 32.0f};
    array<u8> roadMask_;
    array<CellOffset> cellOffsets_;
    bool showGrid_ = true;
    s32 columns_ = 0;
    s32 rows_ = 0;
    f32 skew_ = 0.0f;
    f32 effectiveSkew_ = 0.0f;
};

}  // namespace game
