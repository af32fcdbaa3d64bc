// Where the workers of a building stand: the arrival positions its template
// marks (close ones merged), the point they look at while working, the point
// chosen for the office's workers, and where produced resources appear. The
// template's own positions are kept so that moving the markers again starts
// from them.
#pragma once

#include "engine/core/array.h"
#include "engine/core/string_types.h"
#include "engine/core/vector.h"

namespace kyr {
class BaseNode;
class ControlNode;
}  // namespace kyr

namespace game {

using namespace ::kyr;

class GBuildingNode;

// The point from node's space into other's (through the world); a target
// without an inverse gives the origin. A null target leaves the point.
void toNodeSpace(const BaseNode& node, vector2d& point, const BaseNode* other);
void toNodeSpace(const BaseNode& node, vector3d& point, const BaseNode* other);
// The size of the node's template root, or of the node without one.
[[nodiscard]] vector3d templateRootSize(const ControlNode& node);

class BuildingMarkers {
public:
    // Arrival positions closer than this count as one.
    static constexpr f32 kMergeDistance = 3.0f;

    explicit BuildingMarkers(GBuildingNode& building);
    BuildingMarkers(const BuildingMarkers&) = delete;
    BuildingMarkers& operator=(const BuildingMarkers&) = delete;

    // The "WorkerArrivalPosition" children of the building and of root (the
    // bottom centre without any) and the "WorkerLookPosition".
    void collectArrivals(const ControlNode* root);
    // The "ResourceAppearPosition" and "ResourceWorkerArrivalPosition".
    void collectResourcePoints();
    // The template's positions mapped into target's space; the appear point
    // into the level's on-road layer.
    void moveTo(BaseNode* target);
    // The arrival position with the shortest path from the office's, else
    // one in the office's cell; false when there is none.
    bool chooseArrivalPoint(const vector2d& origin);
    // The position for the worker of an arrival index, the nearest first.
    [[nodiscard]] vector2d pointFor(s32 index, s32 reserved) const;

    [[nodiscard]] const vector2d& arrivalPoint() const { return arrivalPoint_; }
    void setArrivalPoint(const vector2d& point) { arrivalPoint_ = point; }
    [[nodiscard]] const vector2d& lookPoint() const { return lookPoint_; }
    [[nodiscard]] const array<vector2d>& arrivalPositions() const { return arrivalPositions_; }
    [[nodiscard]] const vector3d& resourceAppearPoint() const { return resourceAppearPoint_; }
    [[nodiscard]] const vector3d& resourceWorkerPoint() const { return resourceWorkerPoint_; }

private:
    GBuildingNode& building_;
    vector2d arrivalPoint_;
    vector2d lookPoint_;
    array<vector2d> arrivalPositions_;
    // The markers as the template places them, in the node's own space.
    array<vector2d> templateArrivalPositions_;
    vector2d templateLookPoint_;
    vector3d templateAppearPoint_;
    vector3d resourceAppearPoint_;
    vector3d resourceWorkerPoint_;
};

}  // namespace game
