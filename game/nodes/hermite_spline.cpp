// Evaluation, arc length and even resampling of the Hermite spline, each step
// in single precision.
#include "game/nodes/hermite_spline.h"

#include "engine/core/scalar.h"

#include <cmath>

namespace game {

namespace {

constexpr f32 kParameterEpsilon = 0.000001f;
constexpr f32 kParameterNearOne = 0.999999f;
// The largest difference between a table step and the wanted length that
// needs no correction of the parameter step.
constexpr f32 kStepTolerance = 0.3f;
constexpr f32 kFirstParameterStep = 0.01f;
// Resampled points stop short of the end by more than this.
constexpr f32 kEndMargin = 0.1f;
// The arc table of a resampling is built this much finer than the spacing.
constexpr f32 kTableRefinement = 1.6f;

const vector2d& zeroPoint() {
    static const vector2d zero(0.0f, 0.0f);
    return zero;
}

f32 distance(const vector2d& a, const vector2d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void HermiteSpline::setTension(f32 tension) {
    f32 clamped = tension;
    if (!(clamped >= 1.0f)) clamped = 1.0f;  // also NaN
    if (clamped > 10.0f) clamped = 10.0f;
    // Tension 1 gives a scale of 1 and tension 10 gives 0.1, so a higher tension shortens the
    // tangents and draws the curve closer to straight segments.
    tangentScale_ = 1.0f / clamped;
    dirty_ = true;
}

void HermiteSpline::addPoint(const vector2d& point) {
    points_.push_back(point);
    dirty_ = true;
}

const vector2d& HermiteSpline::point(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= points_.size()) return zeroPoint();
    return points_[static_cast<u32>(index)];
}

void HermiteSpline::clear() {
    points_.clear();
    tangents_.clear();
    arcTable_.clear();
}

void HermiteSpline::computeTangents() {
    const u32 n = points_.size();
    if (n < 2) {
        closed_ = false;
        return;
    }
    const array<vector2d>& p = points_;
    const f32 s = tangentScale_;
    // Closed means that the first and last points are exactly equal, without tolerance. The end
    // tangents then come from p[1] and p[n - 2], the neighbours on both sides of the shared point,
    // so the curve passes through it without a corner.
    closed_ = p[0].X == p[n - 1].X && p[0].Y == p[n - 1].Y;
    tangents_.clear();
    tangents_.reallocate(n);
    for (u32 i = 0; i < n; ++i) tangents_.push_back(vector2d());
    auto half = [s](const vector2d& a, const vector2d& b) { return vector2d(s * 0.5f * (a.X - b.X), s * 0.5f * (a.Y - b.Y)); };
    tangents_[0] = closed_ ? half(p[1], p[n - 2]) : half(p[1], p[0]);
    // With a scale of 1, neighbours at x 0 and 40 give the point between them a tangent of 20.
    for (u32 i = 1; i + 1 < n; ++i) tangents_[i] = half(p[i + 1], p[i - 1]);
    tangents_[n - 1] = closed_ ? tangents_[0] : half(p[n - 1], p[n - 2]);
}

void HermiteSpline::ensureTangents() {
    if (dirty_ || tangents_.size() != points_.size()) {
        computeTangents();
        dirty_ = false;
    }
}

// Index i + 1 must exist in both arrays and the tangents must be up to date; segmentPoint sees to
// both before it calls.
vector2d HermiteSpline::evaluate(u32 i, f32 t) const {
    const f32 t2 = t * t;
    const f32 t3 = t2 * t;
    const f32 h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const f32 h01 = 3.0f * t2 - 2.0f * t3;
    const f32 h10 = t3 - 2.0f * t2 + t;
    const f32 h11 = t3 - t2;
    const vector2d& p0 = points_[i];
    const vector2d& p1 = points_[i + 1];
    const vector2d& m0 = tangents_[i];
    const vector2d& m1 = tangents_[i + 1];
    return vector2d(h00 * p0.X + h01 * p1.X + h10 * m0.X + h11 * m1.X,
                    h00 * p0.Y + h01 * p1.Y + h10 * m0.Y + h11 * m1.Y);
}

vector2d HermiteSpline::segmentPoint(s32 segment, f32 t) {
    const s32 n = static_cast<s32>(points_.size());
    if (segment < 0 || segment >= n - 1 || t != t) return vector2d();
    ensureTangents();
    const u32 i = static_cast<u32>(segment);
    // Close to either end the control point itself is returned, so neighbouring segments meet in
    // exactly the same value, without rounding from the polynomials.
    if (t <= kParameterEpsilon) return points_[i];
    if (t >= kParameterNearOne) return points_[i + 1];
    return evaluate(i, t);
}

vector2d HermiteSpline::pointAt(f32 u) {
    const u32 n = points_.size();
    if (n < 2 || u != u) return vector2d();
    if (u <= kParameterEpsilon) return points_[0];
    if (u >= kParameterNearOne) return points_[n - 1];
    // With five points, u = 0.6 gives x = 2.4, which is segment 2 at local parameter 0.4.
    const f32 x = u * static_cast<f32>(n - 1);
    const s32 i = static_cast<s32>(x);
    return segmentPoint(i, x - static_cast<f32>(i));
}

vector2d HermiteSpline::derivativeAt(f32 u) {
    const u32 n = points_.size();
    if (n < 2 || u != u) return vector2d();
    ensureTangents();
    u32 i = 0;
    f32 t = 0.0f;
    if (u <= kParameterEpsilon) {
        i = 0;
        t = 0.0f;
    } else if (u >= kParameterNearOne) {
        // The end belongs to the last segment at t = 1; an index taken from u = 1 would be n - 1,
        // which has no following point. The weights there are 0, 0, 0 and 1, so the result is the
        // last tangent.
        i = n - 2;
        t = 1.0f;
    } else {
        const f32 x = u * static_cast<f32>(n - 1);
        i = static_cast<u32>(x);
        t = x - static_cast<f32>(i);
    }
    const f32 t2 = t * t;
    const f32 a = 6.0f * t2 - 6.0f * t;
    const f32 b = 6.0f * t - 6.0f * t2;
    const f32 c = 3.0f * t2 - 4.0f * t + 1.0f;
    const f32 d = 3.0f * t2 - 2.0f * t;
    const vector2d& p0 = points_[i];
    const vector2d& p1 = points_[i + 1];
    const vector2d& m0 = tangents_[i];
    const vector2d& m1 = tangents_[i + 1];
    return vector2d(a * p0.X + b * p1.X + c * m0.X + d * m1.X, a * p0.Y + b * p1.Y + c * m0.Y + d * m1.Y);
}

void HermiteSpline::buildArcLengthTable(f32 step) {
    if (points_.size() < 2) return;
    arcTable_.clear();
    arcTable_.push_back(vector2d(0.0f, 0.0f));
    // A step that is not above 0 would never advance the parameter.
    if (!(step > 0.0f)) {
        arcTable_.push_back(vector2d(distance(points_[0], points_[points_.size() - 1]), 1.0f));
        return;
    }
    vector2d prev = points_[0];
    f32 u = 0.0f;
    f32 du = kFirstParameterStep;
    f32 sum = 0.0f;
    while (arcTable_.size() < kMaxArcTableEntries) {
        f32 next = u + du;
        vector2d q = pointAt(next);
        f32 d = distance(q, prev);
        // One correction scales the parameter step by wanted over measured length and is not
        // repeated. For a straight 100 with tension 1 and step 18.75, du = 0.01 covers about 0.51,
        // so du becomes 0.36, which covers about 33.3. A distance of 0 makes du infinite, and the
        // test below ends the walk.
        if (absf(d - step) > kStepTolerance) {
            du = du * step / d;
            next = u + du;
            q = pointAt(next);
            d = distance(q, prev);
        }
        // A parameter that no longer moves forward (NaN included) ends the walk.
        if (!(next < 1.0f) || !(next > u)) break;
        sum += d;
        arcTable_.push_back(vector2d(sum, next));
        du = du * step / d;
        prev = q;
        u = next;
    }
    // The walk stops short of the end. This closing entry adds the straight distance that is left
    // and sets u to exactly 1, so its X is the total length.
    const f32 last = arcTable_[arcTable_.size() - 1].X;
    arcTable_.push_back(vector2d(last + distance(prev, points_[points_.size() - 1]), 1.0f));
}

void HermiteSpline::resampleEvenly(f32 spacing) {
    if (points_.size() < 2 || !(spacing > 0.0f)) return;
    // The curve is sampled from a copy, because this object's own points are replaced while
    // samples are still being taken.
    HermiteSpline copy = *this;
    copy.computeTangents();
    copy.dirty_ = false;
    copy.buildArcLengthTable(spacing / kTableRefinement);
    const array<vector2d>& table = copy.arcTable_;
    if (table.size() < 2) return;
    points_.clear();
    tangents_.clear();
    arcTable_.clear();
    points_.push_back(copy.points_[0]);
    const f32 total = table[table.size() - 1].X;
    // For a straight 100 at spacing 30 this is floor(99.9 / 30) = 3, giving points at lengths 0,
    // 30, 60 and 90. At spacing 25 it is 3 again, so the end point itself is left out.
    const f32 wanted = std::floor((total - kEndMargin) / spacing);
    const u32 count = wanted > 0.0f ? (wanted < static_cast<f32>(kMaxResampledPoints)
                                           ? static_cast<u32>(wanted)
                                           : kMaxResampledPoints)
                                    : 0u;
    u32 i = 0;
    for (u32 k = 1; k <= count; ++k) {
        const f32 target = static_cast<f32>(k) * spacing;
        while (i < table.size() && table[i].X < target) ++i;
        // The final stretch of the table is used too: the table's first
        // step overshoots on a curve that starts slowly, and without that
        // stretch a straight 100 resampled by 30 would lose its point at 90.
        if (i == 0 || i >= table.size()) break;
        const vector2d& a = table[i - 1];
        const vector2d& b = table[i];
        // Here a.X < target <= b.X, so the divisor is above 0. Interpolating u linearly makes the
        // spacing approximate: between (0, 0) and (33.3, 0.36), target 30 gives u = 0.33, which on
        // that straight line lies near 29.
        const f32 u = a.Y + (b.Y - a.Y) * (target - a.X) / (b.X - a.X);
        points_.push_back(copy.pointAt(u));
        dirty_ = true;
    }
    computeTangents();
}

}  // namespace game
