// A 2D cubic Hermite curve through control points, with Catmull-Rom tangents
// scaled by a tension, evaluated by a global parameter 0..1 (each segment an
// equal share), and resampled at an even spacing through an arc-length
// table. Spline nodes, the walk grid, path marks and building drops use it.
#pragma once

#include "engine/core/array.h"
#include "engine/core/types.h"
#include "engine/core/vector.h"

namespace game {

using namespace ::kyr;

class HermiteSpline {
public:
    // Bounds on what a table or a resampling may hold, so that a tiny
    // spacing from content cannot exhaust memory.
    static constexpr u32 kMaxArcTableEntries = 65536;
    static constexpr u32 kMaxResampledPoints = 65536;

    HermiteSpline() = default;

    // tangentScale = 1 / (tension clamped to [1, 10]); NaN counts as 1.
    void setTension(f32 tension);
    [[nodiscard]] f32 tangentScale() const { return tangentScale_; }

    void addPoint(const vector2d& point);
    // Control point index, or a shared (0, 0) out of range.
    [[nodiscard]] const vector2d& point(s32 index) const;
    [[nodiscard]] u32 pointCount() const { return points_.size(); }
    [[nodiscard]] const array<vector2d>& points() const { return points_; }
    // Empties points, tangents and the arc table; dirty stays.
    void clear();

    void computeTangents();
    [[nodiscard]] const array<vector2d>& tangents() const { return tangents_; }
    [[nodiscard]] bool isClosed() const { return closed_; }
    [[nodiscard]] bool isDirty() const { return dirty_; }

    // The point at local parameter t of segment [segment, segment + 1];
    // (0, 0) for a segment outside the curve or a NaN t.
    [[nodiscard]] vector2d segmentPoint(s32 segment, f32 t);
    // The point at global parameter u; (0, 0) with fewer than two points or
    // a NaN u.
    [[nodiscard]] vector2d pointAt(f32 u);
    // The tangent at global parameter u (derivative by the local parameter).
    [[nodiscard]] vector2d derivativeAt(f32 u);

    // Samples about step apart along the curve: entries (length, u).
    void buildArcLengthTable(f32 step);
    [[nodiscard]] const array<vector2d>& arcTable() const { return arcTable_; }
    // Replaces the control points by points spacing apart along the curve;
    // a spacing that is not above 0 (or NaN) changes nothing.
    void resampleEvenly(f32 spacing);

private:
    void ensureTangents();
    [[nodiscard]] vector2d evaluate(u32 segment, f32 t) const;

    bool closed_ = false;
    bool dirty_ = false;
    array<vector2d> points_;
    array<vector2d> tangents_;
    array<vector2d> arcTable_;
    f32 tangentScale_ = 1.0f;
};

}  // namespace game
