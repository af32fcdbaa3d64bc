// The level's paths: the A* grid made from the walk grid and the on-road
// locations that block it, paths and path lengths between world points, the
// closed location that blocks the way from the office to a place (the
// impending path), the path marks laid along a way, and the hover feedback
// of the places that a rebuilt grid refreshes.
#pragma once

#include "engine/core/array.h"
#include "engine/core/name_id.h"
#include "engine/core/vector.h"
#include "game/level/path_grid.h"

namespace kyr {
class BaseNode;
class PolygonNode;
class TemplateCollectionNode;
}

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GLevelLayout;
class GOnRoadLocationNode;

class GLevelPaths {
public:
    // The path marks lie this far above the ground they mark.
    static constexpr f32 kPathPointDepthOffset = 100.0f;

    explicit GLevelPaths(const GLevelLayout& layout) : layout_(layout) {}

    // A grid of the walk grid's size (released without a walk grid); the
    // path marks go into the layer.
    void bind(BaseNode* pointLayer);
    void release() { grid_.release(); }

    // ---- The grid ----
    // The road cells open, the locations that block the road closed, every
    // place's reachability and the hover glows refreshed; false (nothing
    // done) without a walk grid.
    bool rebuild();
    // The cell of a world point, and a cell's world point.
    void worldToCell(const vector2d& point, s32& column, s32& row) const;
    void gridLocalToCell(const vector2d& point, s32& column, s32& row) const;
    [[nodiscard]] vector2d cellToWorld(s32 column, s32 row) const;
    [[nodiscard]] const PathGrid& grid() const { return grid_; }
    [[nodiscard]] PathGrid& grid() { return grid_; }

    // ---- Paths ----
    // The world points of a path from start to goal, goal first.
    bool findPath(const vector2d& start, const vector2d& goal, array<vector2d>& out, bool smooth);
    // The cells of a path; -1 when there is none.
    [[nodiscard]] s32 pathLength(const vector2d& from, const vector2d& to);
    // The cells of the walk grid's path between the cells of two world
    // points; false when there is none.
    bool findCellPath(const vector2d& from, const vector2d& to, CellPath& cells, bool smooth);

    // ---- The impending path ----
    // The closed location nearest the place on the shortest way from the
    // office when every open location is taken as passable.
    GOnRoadLocationNode* findImpendingLocation(GBuildingNode* place);
    // The impending path's points from the blocker to the office and from
    // the place to the blocker.
    bool getImpendingPathPoints(array<vector2d>& fromBlocker, array<vector2d>& toBlocker);
    [[nodiscard]] GOnRoadLocationNode* impendingLocation() const { return impendingLocation_; }
    [[nodiscard]] const CellPath& impendingPath() const { return impendingPath_; }
    [[nodiscard]] s32 impendingIndex() const { return impendingIndex_; }

    // ---- Path marks ----
    // Marks along the points (cloned from the "PathPoint" template) in the
    // state, except where an occluder covers them.
    void showPoints(const array<vector2d>& points, NameId state, const array<BaseNode*>& occluders, bool reset,
                    TemplateCollectionNode* templates);
    void hidePoints();
    [[nodiscard]] BaseNode* pointLayer() const { return pointLayer_; }
    [[nodiscard]] const array<vector2d>& points() const { return points_; }

    // ---- Hover feedback ----
    // The place under the pointer, and the marks to hide once one is.
    void setHoveredBuilding(GBuildingNode* building) { hoveredBuilding_ = building; }
    [[nodiscard]] GBuildingNode* hoveredBuilding() const { return hoveredBuilding_; }
    void setHidePending(bool pending) { hidePending_ = pending; }
    [[nodiscard]] bool isHidePending() const { return hidePending_; }
    void updateHoverGlows();
    [[nodiscard]] static PolygonNode* findHoverGlowBorder(GBuildingNode* building);

private:
    // On-road locations get cost on their block points (not resource piles).
    void setBlockCost(GOnRoadLocationNode* location, u8 cost);

    const GLevelLayout& layout_;
    PathGrid grid_;
    BaseNode* pointLayer_ = nullptr;
    array<vector2d> points_;
    GOnRoadLocationNode* impendingLocation_ = nullptr;
    CellPath impendingPath_;
    s32 impendingIndex_ = -1;
    bool spacingWarned_ = false;
    GBuildingNode* hoveredBuilding_ = nullptr;
    bool hidePending_ = false;
};

}  // namespace game
