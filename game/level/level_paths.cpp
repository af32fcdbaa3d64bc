// The level's path grid and the queries on it: rebuilding it from the walk
// grid and the on-road locations, paths between world points, path lengths,
// the blocking location on the way from the office to a place, the path
// marks laid along that way, and the hover glows of the places.
#include "game/level/level_paths.h"

#include "engine/core/logger.h"
#include "engine/nodes/polygon_node.h"
#include "engine/scene/template_collection_node.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/level/level_globals.h"
#include "game/level/level_layout.h"
#include "game/level/objects/major_office_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/level/wgrid_node.h"
#include "game/nodes/hermite_spline.h"

namespace game {

namespace {

// The path marks a level lays at most, whatever the spacing.
constexpr u32 kMaxPathPoints = 1024;
// The first kept point of a path is compared with this one.
const vector2d kNoPoint(-1000.0f, -1000.0f);
// A route longer than this many cells is no route for the blocker search.
constexpr u32 kRouteCellBound = 10000;
// The office's way out, asked for a worker of this kind.
constexpr s32 kNoArrivalIndex = -1;

// The root is left out, so a result may only be compared with a squared length, as the spacings
// below are.
f32 squaredDistance(const vector2d& a, const vector2d& b) {
    const f32 dx = a.X - b.X;
    const f32 dy = a.Y - b.Y;
    return dx * dx + dy * dy;
}

}  // namespace

void GLevelPaths::bind(BaseNode* pointLayer) {
    pointLayer_ = pointLayer;
    if (GWGridNode* walk = layout_.walkGrid()) {
        walk->markRoadCells();
        (void)grid_.init(walk->columns(), walk->rows());
    } else {
        grid_.release();
    }
}

void GLevelPaths::worldToCell(const vector2d& p, s32& column, s32& row) const {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) {
        column = row = -1;
        return;
    }
    const vector3d& origin = grid->getPosition();
    grid->cellOf(vector2d(p.X - origin.X, p.Y - origin.Y), column, row);
}

void GLevelPaths::gridLocalToCell(const vector2d& p, s32& column, s32& row) const {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) {
        column = row = -1;
        return;
    }
    grid->cellOf(p, column, row);
}

vector2d GLevelPaths::cellToWorld(s32 column, s32 row) const {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) return vector2d();
    const vector2d cell = grid->getCellSize();
    const vector3d& origin = grid->getPosition();
    const CellOffset offset = grid->offsetAt(column, row);
    return vector2d((static_cast<f32>(column) + 0.5f) * cell.X + origin.X + grid->effectiveSkew() * static_cast<f32>(row) +
                        static_cast<f32>(offset.x),
                    (static_cast<f32>(row) + 0.5f) * cell.Y + origin.Y + static_cast<f32>(offset.y));
}

void GLevelPaths::setBlockCost(GOnRoadLocationNode* location, u8 cost) {
    for (const vector2d& point : location->appearance().blockPoints) {
        s32 column = 0;
        s32 row = 0;
        gridLocalToCell(point, column, row);
        grid_.setCost(column, row, cost);
    }
}

bool GLevelPaths::rebuild() {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) return false;
    grid_.fill(PathGrid::kBlocked);
    const s32 columns = grid->columns();
    const s32 rows = grid->rows();
    const array<u8>& mask = grid->roadMask();
    if (static_cast<s64>(mask.size()) < static_cast<s64>(columns) * rows) return true;
    for (s32 row = 0; row < rows; ++row) {
        for (s32 column = 0; column < columns; ++column) {
            if (mask[static_cast<u32>(row * columns + column)] == 0) grid_.setCost(column, row, 0);
        }
    }
    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        if (location->isResourcePile() || !location->isVisible() || !location->isEnabled()) continue;
        if (location->onRoadState() == OnRoadState::Finished && location->appearance().hideUnreachableAfterBuild) continue;
        setBlockCost(location, PathGrid::kBlocked);
    }
    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        location->updateArrivalPoint();
        location->showReachable(location->isReachable());
    }
    for (GBuildingNode* building : layout_.currentBuildings()) {
        building->updateArrivalPoint();
        for (GOnRoadLocationNode* pile : building->production().piles()) pile->showReachable(pile->isReachable());
    }
    // Piles no building keeps (the scene file's, those the locations drop)
    // are reached again too: a road opened by a cleared location reaches a
    // pile behind it.
    for (GOnRoadLocationNode* pile : layout_.resourcePiles()) {
        if (!pile->isEnabled() || pile->onRoadState() == OnRoadState::Finished) continue;
        pile->updateArrivalPoint();
        pile->showReachable(pile->isReachable());
    }
    updateHoverGlows();
    return true;
}

bool GLevelPaths::findPath(const vector2d& start, const vector2d& goal, array<vector2d>& out, bool smooth) {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) return false;
    const vector2d cell = grid->getCellSize();
    if (!(cell.X >= 1.0f) || !(cell.Y >= 1.0f)) {
        out.push_back(goal);
        out.push_back(start);
        return false;
    }
    CellPath cells;
    if (!findCellPath(start, goal, cells, smooth)) return false;
    out.clear();
    const f32 spacing = (cell.X * cell.X + cell.Y * cell.Y) / 5.0f;
    vector2d last = kNoPoint;
    for (const GridCell& c : cells) {
        const vector2d point = cellToWorld(c.x, c.y);
        if (squaredDistance(point, last) > spacing) {
            out.push_back(point);
            last = point;
        }
    }
    if (out.size() <= 1) return false;
    out[0] = goal;
    out[out.size() - 1] = start;
    return true;
}

s32 GLevelPaths::pathLength(const vector2d& from, const vector2d& to) {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid) return -1;
    // The same guard as findPath's: a cell under a pixel (0, NaN) has no
    // cells to count.
    const vector2d cell = grid->getCellSize();
    if (!(cell.X >= 1.0f) || !(cell.Y >= 1.0f)) return -1;
    CellPath cells;
    if (!findCellPath(from, to, cells, false)) return -1;
    return static_cast<s32>(cells.size());
}

bool GLevelPaths::findCellPath(const vector2d& from, const vector2d& to, CellPath& cells, bool smooth) {
    s32 x0 = 0;
    s32 y0 = 0;
    s32 x1 = 0;
    s32 y1 = 0;
    worldToCell(from, x0, y0);
    worldToCell(to, x1, y1);
    return grid_.FindPath(x0, y0, x1, y1, cells, smooth);
}

GOnRoadLocationNode* GLevelPaths::findImpendingLocation(GBuildingNode* place) {
    GWGridNode* grid = layout_.walkGrid();
    if (!place || !grid || !layout_.currentMajorOffice()) return nullptr;
    const vector2d exit = layout_.currentMajorOffice()->arrivalPointFor(names::Worker1(), kNoArrivalIndex);
    s32 officeColumn = 0;
    s32 officeRow = 0;
    worldToCell(exit, officeColumn, officeRow);

    auto openable = [place](GOnRoadLocationNode* location) {
        return location != place && location->isVisible() && location->isEnabled() &&
               location->onRoadState() != OnRoadState::Finished;
    };
    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        if (openable(location)) setBlockCost(location, 1);
    }
    for (GBuildingNode* building : layout_.currentBuildings()) {
        for (GOnRoadLocationNode* pile : building->production().piles()) pile->updateArrivalPoint();
    }

    CellPath best;
    bool found = false;
    auto searchFrom = [&](const vector2d& point) {
        s32 column = 0;
        s32 row = 0;
        worldToCell(point, column, row);
        CellPath cells;
        if (!grid_.FindPath(column, row, officeColumn, officeRow, cells, false)) return;
        const u32 bound = found ? best.size() : kRouteCellBound;
        if (cells.size() < bound) {
            best = cells;
            found = true;
        }
    };
    if (place->markers().arrivalPositions().size() < 2) {
        searchFrom(place->arrivalPointFor(names::Worker1(), kNoArrivalIndex));
    } else {
        for (const vector2d& point : place->markers().arrivalPositions()) searchFrom(point);
    }

    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        if (openable(location)) setBlockCost(location, PathGrid::kBlocked);
    }
    if (!found) return nullptr;

    // The search gives the office end first; the path is kept from the place.
    impendingPath_.clear();
    for (u32 i = best.size(); i-- > 0;) impendingPath_.push_back(best[i]);
    impendingLocation_ = nullptr;
    impendingIndex_ = -1;
    const vector2d cell = grid->getCellSize();
    const f32 skew = grid->effectiveSkew();
    for (u32 i = impendingPath_.size(); i-- > 0 && !impendingLocation_;) {
        const GridCell& c = impendingPath_[i];
        const f32 x0 = static_cast<f32>(c.x) * cell.X + static_cast<f32>(c.y) * skew;
        const f32 y0 = static_cast<f32>(c.y) * cell.Y;
        for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
            if (location->onRoadState() != OnRoadState::Closed || !location->isReachable()) continue;
            bool inside = false;
            for (const vector2d& p : location->appearance().blockPoints) {
                if (x0 < p.X && p.X < x0 + cell.X && y0 < p.Y && p.Y < y0 + cell.Y) {
                    inside = true;
                    break;
                }
            }
            if (inside) {
                impendingLocation_ = location;
                impendingIndex_ = static_cast<s32>(i);
                break;
            }
        }
    }
    return impendingLocation_;
}

bool GLevelPaths::getImpendingPathPoints(array<vector2d>& fromBlocker, array<vector2d>& toBlocker) {
    GWGridNode* grid = layout_.walkGrid();
    if (!grid || impendingPath_.empty() || impendingIndex_ == -1) return false;
    fromBlocker.clear();
    toBlocker.clear();
    const vector2d cell = grid->getCellSize();
    const f32 spacing = (cell.X * cell.X + cell.Y * cell.Y) / 5.0f;
    vector2d last = kNoPoint;
    for (u32 i = 0; i < impendingPath_.size(); ++i) {
        const vector2d point = cellToWorld(impendingPath_[i].x, impendingPath_[i].y);
        if (!(squaredDistance(point, last) > spacing)) continue;
        last = point;
        const s32 at = static_cast<s32>(i);
        if (at <= impendingIndex_) toBlocker.push_back(point);
        if (at >= impendingIndex_) fromBlocker.push_back(point);
    }
    return true;
}

void GLevelPaths::showPoints(const array<vector2d>& points, NameId state, const array<BaseNode*>& occluders, bool reset,
                             TemplateCollectionNode* templates) {
    if (reset) points_.clear();
    const u32 first = points_.size();
    HermiteSpline spline;
    for (u32 i = points.size(); i-- > 0;) spline.addPoint(points[i]);
    const f32 spacing = levelGlobals().distanceImpendingPointPath;
    if (!(spacing > 0.0f) && !spacingWarned_) {
        spacingWarned_ = true;
        getLogger()->writeString(stringc("DistanceImpendingPointPath is not above 0: the path marks lie at the path's own points"), 2);
    }
    spline.resampleEvenly(spacing);
    for (u32 i = spline.pointCount(); i-- > 0 && points_.size() < kMaxPathPoints;) {
        points_.push_back(spline.point(static_cast<s32>(i)));
    }
    const u32 n = points_.size();
    if (n == 0 || !pointLayer_) return;

    BaseNode* source = templates ? templates->findTemplate(names::level::PathPoint()) : nullptr;
    while (source && pointLayer_->getChildren().size() < n) {
        RefHandle<BaseNode> mark = source->clone(pointLayer_);
        mark->setVisible(false);
    }

    for (BaseNode* occluder : occluders) {
        if (occluder) occluder->setVisible(true);
    }
    pointLayer_->updateIfDirty();
    const array<BaseNode*>& marks = pointLayer_->getChildren();
    for (u32 i = first; i < marks.size() && i < n; ++i) {
        BaseNode* mark = marks[i];
        const vector2d& p = points_[i];
        const vector3d position(p.X, p.Y, p.X * 0.0001f + p.Y + kPathPointDepthOffset);
        vector2d onScreen = p;
        pointLayer_->getWorldMatrix().transformVect2D(onScreen);
        bool occluded = false;
        for (BaseNode* occluder : occluders) {
            if (occluder && occluder->hitSelf(onScreen)) {
                occluded = true;
                break;
            }
        }
        if (occluded) continue;
        mark->setVisible(true);
        mark->setChildrenState(state, nullptr, 1);
        mark->setPosition(position);
    }
    for (BaseNode* occluder : occluders) {
        if (occluder) occluder->setVisible(false);
    }
}

void GLevelPaths::hidePoints() {
    if (pointLayer_) {
        for (const RefHandle<BaseNode>& mark : heldChildren(pointLayer_)) {
            if (mark->isVisible()) mark->setChildrenState(names::level::Disappear(), nullptr, 1);
        }
    }
    if (impendingLocation_ && !impendingLocation_->isHovered()) {
        impendingLocation_->setChildrenState(names::level::ImpendingOff(), nullptr, 1);
    }
    impendingLocation_ = nullptr;
}

// ---- Hover feedback ----

void GLevelPaths::updateHoverGlows() {
    for (GOnRoadLocationNode* location : layout_.onRoadLocations()) {
        if (location->isVisible() && location->isEnabled() && location->isHovered()) location->showHoverState();
    }
    const array<GBuildingNode*> buildings = layout_.currentBuildings();
    for (GBuildingNode* building : buildings) {
        if (!building->isVisible() || !building->isEnabled()) continue;
        GBuildingConfig* config = building->config();
        ControlNode* root = building->getTemplateRoot();
        if (!(config && config->kind() == BuildingKinds::OnRoad) && root) {
            if (BaseNode* glow = root->findChild(names::level::HoverGlow(), -1)) {
                const NameId state = building->look().hoverStateName();
                if (!state.empty()) glow->setState(state, nullptr, NameId());
            }
        }
        if (hoveredBuilding_ && hidePending_) {
            hidePoints();
            hidePending_ = false;
        }
        for (GOnRoadLocationNode* pile : building->production().piles()) {
            if (pile->isHovered()) pile->showHoverState();
        }
    }
}

PolygonNode* GLevelPaths::findHoverGlowBorder(GBuildingNode* building) {
    if (!building) return nullptr;
    ControlNode* root = building->getTemplateRoot();
    if (!root) return nullptr;
    for (BaseNode* child : root->getChildren()) {
        if (!child->isKindOf(NodeTypeId::Control)) continue;
        auto* control = static_cast<ControlNode*>(child);
        const stringc& name = control->getTemplateName().str();
        if (control->getTemplateName().empty() || name.size() < 1) continue;
        if (!(name.subString(0, static_cast<s32>(name.size() - 1)) == "HoverGlow")) continue;
        ControlNode* glowRoot = control->getTemplateRoot();
        if (!glowRoot) continue;
        BaseNode* border = glowRoot->findChild(names::level::Border(), 1);
        return border && border->isKindOf(NodeTypeId::Polygon) ? static_cast<PolygonNode*>(border) : nullptr;
    }
    return nullptr;
}

}  // namespace game
