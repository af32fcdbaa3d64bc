// The walk grid: its properties (its float "Skew" shares the name of the
// node's vector skew: a float value is the grid's, a vector value the
// node's), its sizing and the marking of road cells along the road splines.
#include "game/level/wgrid_node.h"

#include "engine/core/logger.h"
#include "engine/core/property_set.h"
#include "engine/core/scalar.h"
#include "game/base/game_limits.h"
#include "game/level/path_grid.h"
#include "game/nodes/spline_node.h"

#include <cmath>

namespace game {

namespace {

constexpr const c8* kClassName = "GWGridNode";
constexpr f32 kSkewTolerance = 0.000001f;

// The index of the cell an offset along one axis falls in, an offset a
// rounding error short of an edge counted on the edge.
s32 cellIndex(f32 offset, f32 size) {
    const f32 cells = offset / size;
    const f32 edge = std::round(cells);
    if (std::fabs(offset - edge * size) < GWGridNode::kEdgeTolerance) return limits::toInt32(edge, -1);
    return limits::toInt32(cells, -1);
}
// Samples of a road lie about this fraction of a cell diagonal apart.
constexpr f32 kSamplesPerDiagonal = 15.0f;

// Built on the first call and reused by later ones, so repeated marking does not construct the
// name again.
NameId splineRoadsName() {
    static const NameId id("SplineRoads");
    return id;
}

// An empty handle is not a float, so readProperties then passes the whole set to the node.
bool holdsFloat(const RefHandle<CPropertyData>& value) {
    return value && value->typeId() == kPropertyTypeFloat;
}

// The node's "Skew" entry, taking a float for the grid and a vector for the
// node's own skew.
void setSkewEntry(Reflected& object, const RefHandle<CPropertyData>& value) {
    // The cast holds only because this entry is put in the table of GWGridNode by
    // declareProperties; it must not be used for another node type.
    auto& grid = static_cast<GWGridNode&>(object);
    if (value && value->typeId() == kPropertyTypeVector2d) {
        grid.setSkew(propertyToVector2d(value, kClassName, "Skew"));
    } else {
        grid.setSkewValue(propertyToFloat(value, kClassName, "Skew"));
    }
}

// Answers the grid's float, not the node's vector, so a value read here and set again goes back to
// the grid's skew.
RefHandle<CPropertyData> getSkewEntry(const Reflected& object) {
    return CPropertyDataFloat::create(static_cast<const GWGridNode&>(object).getSkewValue());
}

// The negated comparison also lets a NaN into the first branch, which turns it into 0. For
// example, -25 gives -10, 25 gives 10 and 3 stays 3.
f32 clampSkew(f32 skew) {
    if (!(skew >= -GWGridNode::kMaxSkew)) return skew != skew ? 0.0f : -GWGridNode::kMaxSkew;
    return skew > GWGridNode::kMaxSkew ? GWGridNode::kMaxSkew : skew;
}

f32 length(const vector2d& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }

}  // namespace

GWGridNode::GWGridNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, parent, sceneManager) {}

void GWGridNode::declareProperties(PropertyTable& table) {
    // The node's "Skew" entry would shadow the grid's: it becomes one entry
    // for both.
    PropertyTable rebuilt;
    // The table is copied entry by entry so that the shared entry takes the place of the node's
    // own and the order of the others is kept.
    for (u32 i = 0; i < table.size(); ++i) {
        if (table[i].name == "Skew") {
            rebuilt.add("Skew", &setSkewEntry, &getSkewEntry);
        } else {
            rebuilt.add(table[i]);
        }
    }
    table = rebuilt;
    addProperty<"CellSize", &GWGridNode::setCellSize, &GWGridNode::getCellSize>(table);
    addProperty<"Skew", &GWGridNode::setSkewValue, &GWGridNode::getSkewValue>(table);
    addProperty<"ShowGrid", &GWGridNode::setShowGrid, &GWGridNode::getShowGrid>(table);
}

void GWGridNode::setSkewValue(f32 skew) {
    skew_ = clampSkew(skew);
    effectiveSkew_ = skew_;
}

// Values equal to the defaults are left out: a 32 by 32 cell is not written, a 32 by 16 cell is.
// The defaults here must therefore match the member initialisers in the header.
void GWGridNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    if (cellSize_.X != 32.0f || cellSize_.Y != 32.0f) set.add("CellSize", CPropertyDataVector2d::create(cellSize_));
    if (absf(skew_) > kSkewTolerance) set.add("Skew", CPropertyDataFloat::create(skew_));
    if (!showGrid_) set.add("ShowGrid", CPropertyDataBool::create(false));
}

// A property absent from the set leaves its member unchanged. A float "Skew" is withheld from the
// node, which would otherwise be handed the grid's value under the name of its own vector.
void GWGridNode::readProperties(const PropertySet& set) {
    const RefHandle<CPropertyData> skew = set.get("Skew");
    if (holdsFloat(skew)) {
        // The node reads every value but the grid's own skew.
        RefHandle<PropertySet> nodeValues = makeRef<PropertySet>(set.getOwner());
        for (u32 i = 0; i < set.getCount(); ++i) {
            if (set.getName(i) != "Skew") nodeValues->add(set.getName(i), set.valueAt(i));
        }
        BaseNode::readProperties(*nodeValues);
    } else {
        BaseNode::readProperties(set);
    }
    if (set.indexOf("CellSize") >= 0) cellSize_ = propertyToVector2d(set.get("CellSize"), kClassName, "CellSize");
    if (holdsFloat(skew)) skew_ = propertyToFloat(skew, kClassName, "Skew");
    if (set.indexOf("ShowGrid") >= 0) showGrid_ = propertyToBool(set.get("ShowGrid"), kClassName, "ShowGrid");
}

void GWGridNode::copyOwnFields(const GWGridNode& source) {
    cellSize_ = source.cellSize_;
    columns_ = source.columns_;
    rows_ = source.rows_;
    skew_ = source.skew_;
    effectiveSkew_ = source.effectiveSkew_;
    showGrid_ = source.showGrid_;
    roadMask_ = source.roadMask_;
}

void GWGridNode::collectRenderItems(array<RenderItem>& list) {
    // An invisible grid hides its children too, while a fully transparent one drops only its own
    // overlay and still collects them.
    if (!visible_) return;
    updateIfDirty();
    if (worldColor_.getAlpha() != 0) list.push_back(RenderItem{this, 0, kOverlayDepth});
    for (const RefHandle<BaseNode>& child : snapshotChildren()) child->collectRenderItems(list);
}

// The dimensions and both arrays are emptied together, so that offsetAt answers zero and
// markRoadCells returns early.
void GWGridNode::clearGrid() {
    columns_ = 0;
    rows_ = 0;
    roadMask_.clear();
    cellOffsets_.clear();
}

void GWGridNode::afterLoad() {
    // readProperties stores a float skew in skew_ alone; the cells take it over here.
    effectiveSkew_ = skew_;
    const f32 width = bounds_.X;
    const f32 height = bounds_.Y;
    // Written as negated comparisons so that a NaN size is refused as well. This must precede the
    // divisions below.
    if (!(cellSize_.X >= 1.0f) || !(cellSize_.Y >= 1.0f)) {
        getLogger()->writeString(stringc("Walk grid cell size below one pixel: the level has no walk grid"), 2);
        clearGrid();
        return;
    }
    if (!(width >= 0.0f) || !(height >= 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        getLogger()->writeString(stringc("Walk grid bounds are negative or not finite: the level has no walk grid"), 2);
        clearGrid();
        return;
    }
    // Rounding up gives a partly covered edge its own cell: bounds of 800 by 600 with 32 pixel
    // cells give 25 columns and 19 rows, 475 cells.
    const f32 columns = std::ceil(width / cellSize_.X);
    const f32 rows = std::ceil(height / cellSize_.Y);
    // The product is taken in f64 and checked before the s32 product below, so that an excessive
    // count is refused instead of overflowing.
    if (static_cast<f64>(columns) * static_cast<f64>(rows) > static_cast<f64>(PathGrid::kMaxCells)) {
        getLogger()->writeString(stringc("Walk grid has more cells than a level may have: the level has no walk grid"),
                                 2);
        clearGrid();
        return;
    }
    columns_ = static_cast<s32>(columns);
    rows_ = static_cast<s32>(rows);
    const u32 cells = static_cast<u32>(columns_ * rows_);
    roadMask_.clear();
    cellOffsets_.clear();
    roadMask_.reallocate(cells);
    cellOffsets_.reallocate(cells);
    // Each cell starts off the road with a zero offset, which discards the marks of an earlier
    // load.
    for (u32 i = 0; i < cells; ++i) {
        roadMask_.push_back(kOffRoadCell);
        cellOffsets_.push_back(CellOffset{});
    }
}

CellOffset GWGridNode::offsetAt(s32 column, s32 row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return CellOffset{};
    // Cells are stored row by row: with 25 columns, column 3 of row 2 is index 53. walkRoad uses
    // the same formula.
    const u32 index = static_cast<u32>(row * columns_ + column);
    return index < cellOffsets_.size() ? cellOffsets_[index] : CellOffset{};
}

void GWGridNode::cellOf(const vector2d& local, s32& column, s32& row) const {
    // A point of any size (a road far off the grid, a NaN) saturates to a
    // cell outside the grid rather than casting out of the integer range.
    if (!(cellSize_.X >= 1.0f) || !(cellSize_.Y >= 1.0f)) {
        column = row = -1;
        return;
    }
    row = cellIndex(local.Y, cellSize_.Y);
    column = cellIndex(local.X - static_cast<f32>(row) * effectiveSkew_, cellSize_.X);
}

CellOffset GWGridNode::clampedOffset(const vector2d& offset) const {
    const f32 hx = cellSize_.X / 2.0f;
    const f32 hy = cellSize_.Y / 2.0f;
    // A cell wider than a byte can reach keeps its offset within the byte.
    auto component = [](f32 v, f32 h) {
        f32 c = clampf(v, -h, h);
        c = clampf(c, -127.0f, 127.0f);
        return static_cast<s8>(static_cast<s32>(c));
    };
    return CellOffset{component(offset.X, hx), component(offset.Y, hy)};
}

// Ends one pass of a road through a cell. The caller must have checked that the cell is inside the
// grid, since the index is not checked here.
void GWGridNode::closeCell(s32 cell, const vector2d& bestOffset, array<u8>& visits) {
    const u32 index = static_cast<u32>(cell);
    const CellOffset v = clampedOffset(bestOffset);
    if (visits[index] == 0) {
        cellOffsets_[index] = v;
    } else {
        // Repeated passes average; the sum is kept wide so that it cannot wrap.
        CellOffset& stored = cellOffsets_[index];
        // Each new pass weighs as much as all earlier ones together: offsets of 8, 4 and 0 give 8,
        // then 6, then 3.
        stored.x = static_cast<s8>((static_cast<s32>(stored.x) + v.x) / 2);
        stored.y = static_cast<s8>((static_cast<s32>(stored.y) + v.y) / 2);
    }
    roadMask_[index] = kRoadCell;
    // The count stops at 255, because wrapping to 0 would make the next pass look like the first.
    if (visits[index] < 255) ++visits[index];
}

void GWGridNode::walkRoad(GSplineNode& node, const vector2d& offset, array<u8>& visits) {
    HermiteSpline& spline = node.spline();
    const f32 target = std::sqrt(cellSize_.X * cellSize_.X + cellSize_.Y * cellSize_.Y) / kSamplesPerDiagonal;
    f32 u = 0.0f;
    f32 du = kFirstRoadStep;
    vector2d cur = spline.pointAt(0.0f);
    s32 current = -1;
    f32 best = -1.0f;
    vector2d bestOffset;
    while (u <= 1.0f) {
        const vector2d prev = cur;
        for (s32 pass = 0; pass < 2; ++pass) du = target * du / length(spline.pointAt(u + du) - prev);
        // Also catches the NaN of a curve that does not move.
        if (!(du >= kMinRoadStep)) du = kMinRoadStep;
        if (du > kMaxRoadStep) du = kMaxRoadStep;
        u += du;
        cur = spline.pointAt(u);

        const vector2d local = prev + offset;
        s32 column = 0;
        s32 row = 0;
        cellOf(local, column, row);
        if (column < 0 || row < 0 || column >= columns_ || row >= rows_) continue;
        const s32 cell = row * columns_ + column;
        const vector2d centre(static_cast<f32>(column) * cellSize_.X + static_cast<f32>(row) * effectiveSkew_ +
                                  cellSize_.X / 2.0f,
                              static_cast<f32>(row) * cellSize_.Y + cellSize_.Y / 2.0f);
        const vector2d d = local - centre;
        const f32 d2 = d.X * d.X + d.Y * d.Y;
        if (cell == current) {
            if (d2 < best) {
                best = d2;
                bestOffset = d;
            }
        } else {
            if (current >= 0) closeCell(current, bestOffset, visits);
            current = cell;
            best = d2;
            bestOffset = d;
        }
    }
    // A road's end is often a place's arrival point: the cell it lies in is
    // road even when the walk's last step stopped short of it (an end on a
    // cell edge lies in the cell beyond the edge).
    const vector2d end = spline.pointAt(1.0f) + offset;
    s32 column = 0;
    s32 row = 0;
    cellOf(end, column, row);
    if (column >= 0 && row >= 0 && column < columns_ && row < rows_ && row * columns_ + column != current) {
        if (current >= 0) closeCell(current, bestOffset, visits);
        current = row * columns_ + column;
        bestOffset = end - vector2d(static_cast<f32>(column) * cellSize_.X + static_cast<f32>(row) * effectiveSkew_ +
                                        cellSize_.X / 2.0f,
                                    static_cast<f32>(row) * cellSize_.Y + cellSize_.Y / 2.0f);
    }
    if (current >= 0) {
        cellOffsets_[static_cast<u32>(current)] = clampedOffset(bestOffset);
        roadMask_[static_cast<u32>(current)] = kRoadCell;
    }
}

// Needs the arrays that afterLoad sizes. It only adds road marks; cells marked earlier stay marked
// until afterLoad runs again.
void GWGridNode::markRoadCells() {
    BaseNode* roads = parent_ ? parent_->findChild(splineRoadsName(), 1) : nullptr;
    if (!roads) return;
    const u32 cells = roadMask_.size();
    if (cells == 0 || cellOffsets_.size() != cells) return;
    // Shared by all the roads of this call, so that a cell crossed by two of them averages their
    // offsets.
    array<u8> visits;
    visits.reallocate(cells);
    for (u32 i = 0; i < cells; ++i) visits.push_back(0);
    const vector2d roadsOrigin(roads->getPosition().X - roads->getPivotPoint().X,
                               roads->getPosition().Y - roads->getPivotPoint().Y);
    // The walk changes no node, so the children need not be held.
    for (BaseNode* child : roads->getChildren()) {
        // The kind must be checked before the cast below.
        if (!child->isKindOf(GameTypeId::SplineNode) || !child->isVisible()) continue;
        auto& spline = static_cast<GSplineNode&>(*child);
        // Moves the spline's points into the grid's space by translation alone. With zero pivots,
        // roads at (10, 0), a spline at (100, 50) and the grid at (10, 10) give (100, 40).
        const vector2d offset(roadsOrigin.X + spline.getPosition().X - spline.getPivotPoint().X - position_.X,
                              roadsOrigin.Y + spline.getPosition().Y - spline.getPivotPoint().Y - position_.Y);
        walkRoad(spline, offset, visits);
    }
}

}  // namespace game
