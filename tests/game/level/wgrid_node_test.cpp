// The walk grid: sizing from "Bounds" and "CellSize", the skew property and
// its file form, marking the cells under visible road splines with their
// offsets, and the hostile sizes that leave no grid.
#include "game/level/wgrid_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "game/level/path_grid.h"
#include "game/nodes/spline_node.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace game {
namespace {

// A map node with the grid and, if asked for, the spline root "SplineRoads" below it as siblings.
// Marking is left to the tests, so that they can add splines and move nodes first; markRoadCells
// has to be called after those changes.
struct Roads {
    RefHandle<BaseNode> map = makeRef<BaseNode>(ResourceKey());
    RefHandle<GWGridNode> grid = makeRef<GWGridNode>(ResourceKey(), map.get());
    // Stays null when withRoads is false. addSpline needs it as the parent, so it is for fixtures
    // built with roads.
    RefHandle<BaseNode> roads;

    explicit Roads(vector3d bounds, vector2d cell = {32, 32}, bool withRoads = true) {
        grid->setName(NameId("WGrid"));
        grid->setBounds(bounds);
        grid->setCellSize(cell);
        // Comes after the bounds and the cell size, since the columns, rows and arrays are worked
        // out from them.
        grid->afterLoad();
        if (withRoads) {
            roads = makeRef<BaseNode>(ResourceKey(), map.get());
            roads->setName(NameId("SplineRoads"));
        }
    }

    // Adds a spline node below the road root. The returned pointer stays valid because the parent
    // holds the node after the local handle is gone; it must not outlive the fixture.
    GSplineNode* addSpline(std::initializer_list<vector2d> points, bool visible = true) {
        RefHandle<GSplineNode> spline = makeRef<GSplineNode>(ResourceKey(), roads.get());
        for (const vector2d& p : points) spline->spline().addPoint(p);
        spline->setVisible(visible);
        return spline.get();
    }

    u8 mask(s32 column, s32 row) const {
        // The mask is stored row by row: on a grid of 4 columns, column 1 of row 2 is entry 9.
        // There is no range check, and a negative index would turn into a huge u32, so the cell
        // must lie inside the grid.
        return grid->roadMask()[static_cast<u32>(row * grid->columns() + column)];
    }
    s32 roadCells() const {
        s32 n = 0;
        for (u8 m : grid->roadMask()) n += m == GWGridNode::kRoadCell ? 1 : 0;
        return n;
    }
};

TEST(WGridNodeTest, BoundsAndCellSizeGiveColumnsAndRows) {
    Roads r({100, 70, 0});
    // A started cell counts as a whole one: 100 / 32 = 3.1 gives 4 columns and 70 / 32 = 2.2 gives
    // 3 rows, so both arrays hold 12 entries.
    EXPECT_EQ(r.grid->columns(), 4);
    EXPECT_EQ(r.grid->rows(), 3);
    EXPECT_EQ(r.grid->roadMask().size(), 12u);
    EXPECT_EQ(r.grid->cellOffsets().size(), 12u);
    for (u8 m : r.grid->roadMask()) EXPECT_EQ(m, GWGridNode::kOffRoadCell);
}

TEST(WGridNodeTest, WithoutSplineRoadsNothingIsMarked) {
    Roads r({128, 96, 0}, {32, 32}, false);
    r.grid->markRoadCells();
    EXPECT_EQ(r.roadCells(), 0);
}

TEST(WGridNodeTest, HiddenSplinesAndOtherChildrenMarkNothing) {
    Roads r({128, 96, 0});
    // If it were visible, this line would mark all four cells of row 1.
    r.addSpline({{0, 48}, {128, 48}}, false);
    // A plain node below the road root has no spline to sample and must be passed over by its
    // kind.
    RefHandle<BaseNode> other = makeRef<BaseNode>(ResourceKey(), r.roads.get());
    r.grid->markRoadCells();
    EXPECT_EQ(r.roadCells(), 0);
}

TEST(WGridNodeTest, StraightSplineMarksOneRowWithCentredOffsets) {
    Roads r({100, 70, 0});
    // Row 1 spans y = 32 to 64, so y = 48 is its centre line. The line ends at 128, the right edge
    // of the four columns, which reach past the bounds of 100.
    r.addSpline({{0, 48}, {128, 48}});
    r.grid->markRoadCells();
    for (s32 c = 0; c < 4; ++c) {
        EXPECT_EQ(r.mask(c, 0), GWGridNode::kOffRoadCell);
        EXPECT_EQ(r.mask(c, 1), GWGridNode::kRoadCell) << c;
        EXPECT_EQ(r.mask(c, 2), GWGridNode::kOffRoadCell);
        const CellOffset o = r.grid->offsetAt(c, 1);
        // The y offset is exactly 0 because the whole line runs through the cell centres. Along x
        // the spline is met at separate samples, so the nearest one may miss the centre by a
        // pixel.
        EXPECT_LE(std::abs(o.x), 1) << c;
        EXPECT_EQ(o.y, 0) << c;
    }
}

TEST(WGridNodeTest, SplineBelowTheCentreLineGivesItsDistanceAsOffset) {
    Roads r({128, 96, 0});
    r.addSpline({{0, 53}, {128, 53}});
    r.grid->markRoadCells();
    for (s32 c = 0; c < 4; ++c) {
        ASSERT_EQ(r.mask(c, 1), GWGridNode::kRoadCell);
        const CellOffset o = r.grid->offsetAt(c, 1);
        // The offset is measured from the cell's centre and grows downwards: 53 - 48 = 5. Along x
        // it can be at most half a cell, 16.
        EXPECT_EQ(o.y, 5) << c;
        EXPECT_LE(std::abs(o.x), 16) << c;
    }
}

TEST(WGridNodeTest, PositionsOfRoadsSplineAndGridShiftTheSamples) {
    Roads r({128, 96, 0});
    r.grid->setPosition(vector3d(10, 20, 0));
    r.roads->setPosition(vector3d(5, 0, 0));
    GSplineNode* spline = r.addSpline({{0, 0}, {128, 0}});
    // In x the shifts cancel out: 5 from the roads and 5 from the spline, less 10 for the grid. In
    // y the pivot is subtracted, so 0 + 100 - 20 = 80, which lies in row 2 (64 to 96).
    spline->setPosition(vector3d(5, 0, 0));
    spline->setPivotPoint(vector2d(0, -100));  // 100 lower: row 2 in grid space (y = 80)
    r.grid->markRoadCells();
    EXPECT_EQ(r.mask(1, 2), GWGridNode::kRoadCell);
    EXPECT_EQ(r.mask(1, 1), GWGridNode::kOffRoadCell);
}

TEST(WGridNodeTest, SamplesJustLeftOfTheGridCountAsColumnZero) {
    Roads r({96, 32, 0});
    // Samples left of 0 must not be used as column -1, since in row 0 that would index before the
    // start of the mask. The line ends at x = 10, well inside column 0, so column 1 stays off
    // road.
    r.addSpline({{-20, 16}, {10, 16}});
    r.grid->markRoadCells();
    EXPECT_EQ(r.mask(0, 0), GWGridNode::kRoadCell);
    EXPECT_EQ(r.mask(1, 0), GWGridNode::kOffRoadCell);
}

TEST(WGridNodeTest, SkewByPropertyIsClampedButFromAFileItIsNot) {
    RefHandle<GWGridNode> grid = makeRef<GWGridNode>(ResourceKey());
    grid->setProperty("Skew", CPropertyDataFloat::create(12.0f));
    // Set as a property, the skew is held within -10 to 10 and takes effect at once.
    EXPECT_FLOAT_EQ(grid->getSkewValue(), 10.0f);
    EXPECT_FLOAT_EQ(grid->effectiveSkew(), 10.0f);
    grid->setProperty("Skew", CPropertyDataFloat::create(-30.0f));
    EXPECT_FLOAT_EQ(grid->getSkewValue(), -10.0f);
    // A vector value is the node's own skew.
    grid->setProperty("Skew", CPropertyDataVector2d::create(vector2d(0.5f, 0.0f)));
    // The type of the value decides which skew "Skew" means: a float is the grid's, a vector the
    // base node's. Setting one leaves the other as it was.
    EXPECT_EQ(grid->getSkew(), vector2d(0.5f, 0.0f));
    EXPECT_FLOAT_EQ(grid->getSkewValue(), -10.0f);

    RefHandle<GWGridNode> read = makeRef<GWGridNode>(ResourceKey());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->add("Bounds", CPropertyDataVector3d::create(vector3d(100, 70, 0)));
    set->add("Skew", CPropertyDataFloat::create(12.0f));
    set->add("CellSize", CPropertyDataVector2d::create(vector2d(20, 10)));
    set->add("ShowGrid", CPropertyDataBool::create(false));
    kyr::test::LogCapture log;
    read->readProperties(*set);
    EXPECT_TRUE(log.lines().empty());
    // The file's 12 is kept although it is beyond the limit of 10, and without a warning. Until
    // afterLoad it is stored but not yet effective.
    EXPECT_FLOAT_EQ(read->getSkewValue(), 12.0f);
    EXPECT_FLOAT_EQ(read->effectiveSkew(), 0.0f);
    EXPECT_EQ(read->getSkew(), vector2d(0, 0));
    read->afterLoad();
    EXPECT_FLOAT_EQ(read->effectiveSkew(), 12.0f);
    // The file's cell size of 20 by 10 is the one used: 100 / 20 = 5 columns and 70 / 10 = 7 rows.
    EXPECT_EQ(read->columns(), 5);
    EXPECT_EQ(read->rows(), 7);
    EXPECT_FALSE(read->getShowGrid());

    RefHandle<PropertySet> written = makeRef<PropertySet>();
    read->writeProperties(*written);
    // Writing gives back the unclamped 12, so a scene file survives loading and saving with its
    // skew unchanged.
    EXPECT_FLOAT_EQ(propertyToFloat(written->get("Skew"), "t", "Skew"), 12.0f);
    EXPECT_EQ(propertyToVector2d(written->get("CellSize"), "t", "CellSize"), vector2d(20, 10));
    EXPECT_EQ(written->indexOf("ShowGrid") >= 0, true);
    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    grid->setSkewValue(0.0000005f);
    // A node with default values writes none of these three properties; above, ShowGrid was
    // written because false is not its default.
    makeRef<GWGridNode>(ResourceKey())->writeProperties(*defaults);
    EXPECT_LT(defaults->indexOf("Skew"), 0);
    EXPECT_LT(defaults->indexOf("CellSize"), 0);
    EXPECT_LT(defaults->indexOf("ShowGrid"), 0);
}

TEST(WGridNodeTest, SkewShiftsRowsOfCells) {
    Roads r({128, 96, 0});
    r.grid->setSkewValue(10.0f);
    s32 column = 0;
    s32 row = 0;
    // Each row is shifted by the skew times its index, so column 0 of row 1 covers x = 10 to 42.
    // 41 is still in it and 43 is not; without the skew both would be in column 1.
    r.grid->cellOf(vector2d(41, 40), column, row);  // row 1 starts at x = 10
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    r.grid->cellOf(vector2d(43, 40), column, row);
    EXPECT_EQ(column, 1);
}

// A point placed on a cell edge reaches the grid through transforms that
// leave it a rounding error short (160 arrives as 159.99998): it stays in
// the cell beyond the edge, where it was placed, and not in the cell beside
// it. A point really short of the edge stays in its own cell.
TEST(WGridNodeTest, PointsOnACellEdgeWithARoundingErrorKeepTheirCell) {
    struct Case {
        vector2d point;
        f32 skew;
        s32 column;
        s32 row;
    };
    // The tolerance must cover an error of 0.00002 but not a gap of 0.01: 159.99998 counts as 160
    // and gives column 5, while 31.99 stays in column 0. On the skewed grid row 1 is shifted by
    // 10, so 169.9 stands for 159.9 and gives column 4, not 5.
    const Case cases[] = {
        {{160.0f, 64.0f}, 0.0f, 5, 2},
        {{159.99998f, 63.99999f}, 0.0f, 5, 2},
        {{160.00002f, 64.00001f}, 0.0f, 5, 2},
        {{159.9f, 63.9f}, 0.0f, 4, 1},
        {{31.99f, 0.0f}, 0.0f, 0, 0},
        {{-0.00001f, -0.00001f}, 0.0f, 0, 0},
        // On a skewed grid the column edge moves with the row.
        {{169.99998f, 31.99999f}, 10.0f, 5, 1},
        {{169.9f, 32.0f}, 10.0f, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.X << ", " << c.point.Y << " skew " << c.skew);
        Roads r({320, 128, 0});
        r.grid->setSkewValue(c.skew);
        // No case expects -7, so an output that cellOf failed to write would show.
        s32 column = -7;
        s32 row = -7;
        r.grid->cellOf(c.point, column, row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
}

// A road that ends on a cell edge, where a place's arrival point often is,
// makes the cell beyond the edge road too: the end point maps there.
TEST(WGridNodeTest, ARoadEndingOnACellEdgeMarksTheCellItsEndLiesIn) {
    struct Case {
        std::vector<vector2d> points;
    };
    // The ends lie on a column edge, a corner, a column edge again and a corner: 64 / 32 = 2
    // exactly, 640 / 32 = 20, and 192 and 704 give column 6 and row 22. Samples that stop just
    // short of the end would leave the cell beyond the edge unmarked.
    const Case cases[] = {
        {{{8, 40}, {64, 48}}},
        {{{8, 40}, {64, 64}}},
        // A branch climbing to a place whose arrival point is its end.
        {{{540, 580}, {580, 440}, {640, 300}}},
        {{{300, 520}, {250, 640}, {192, 704}}},
    };
    for (const Case& c : cases) {
        const vector2d end = c.points.back();
        SCOPED_TRACE(testing::Message() << end.X << ", " << end.Y);
        Roads r({1024, 768, 0});
        // addSpline takes an initializer list and the case holds a vector, so the spline starts
        // empty and gets its points one by one before the marking.
        GSplineNode* spline = r.addSpline({});
        for (const vector2d& p : c.points) spline->spline().addPoint(p);
        r.grid->markRoadCells();
        s32 column = -1;
        s32 row = -1;
        // The end's cell comes from cellOf itself, so the test holds marking and lookup to the
        // same edge rule.
        r.grid->cellOf(end, column, row);
        EXPECT_EQ(r.mask(column, row), GWGridNode::kRoadCell) << column << ", " << row;
    }
}

TEST(WGridNodeTest, HostileSizesLeaveNoGridWithAWarning) {
    struct Case {
        vector3d bounds;
        vector2d cell;
        bool grid;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    // Refused are cells that are zero, negative, not a number or below one pixel, and bounds that
    // are negative, not finite or give too many cells: 1e9 / 32 is about 31 million per side. A
    // huge cell is fine, as it makes a grid of one cell, and so are 1024 by 1024 cells of one
    // pixel.
    const Case cases[] = {
        {{100, 70, 0}, {0, 0}, false},       {{100, 70, 0}, {-5, -5}, false}, {{100, 70, 0}, {0.5f, 32}, false},
        {{100, 70, 0}, {nan, 32}, false},    {{1e9f, 1e9f, 0}, {32, 32}, false}, {{-10, 70, 0}, {32, 32}, false},
        {{inf, 70, 0}, {32, 32}, false},     {{nan, 70, 0}, {32, 32}, false},    {{100, 70, 0}, {1e30f, 1e30f}, true},
        {{1024, 1024, 0}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        // Created before the fixture, whose constructor already sizes the grid and may warn.
        kyr::test::LogCapture log;
        Roads r(c.bounds, c.cell);
        r.addSpline({{0, 0}, {100, 60}});
        // Marking must also get through without a grid, when the arrays have no cell to write to.
        r.grid->markRoadCells();
        EXPECT_EQ(r.grid->columns() > 0 && r.grid->rows() > 0, c.grid) << c.bounds.X << " " << c.cell.X;
        EXPECT_LE(r.grid->roadMask().size(), static_cast<u32>(PathGrid::kMaxCells));
        EXPECT_EQ(log.lines().empty(), c.grid) << c.bounds.X << " " << c.cell.X;
    }
}

TEST(WGridNodeTest, CloneKeepsTheGeometryAndResizesTheArrays) {
    Roads r({100, 70, 0}, {25, 35});
    r.grid->setSkewValue(4.0f);
    // The copy never gets an afterLoad call, so clone itself must size the arrays, 100 / 25 = 4 by
    // 70 / 35 = 2, and make the skew effective.
    RefHandle<BaseNode> copy = r.grid->clone(nullptr);
    auto* grid = static_cast<GWGridNode*>(copy.get());
    EXPECT_TRUE(copy->isKindOf(GameTypeId::WGridNode));
    EXPECT_EQ(grid->getCellSize(), vector2d(25, 35));
    EXPECT_EQ(grid->columns(), 4);
    EXPECT_EQ(grid->rows(), 2);
    EXPECT_FLOAT_EQ(grid->effectiveSkew(), 4.0f);
    EXPECT_EQ(grid->roadMask().size(), 8u);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A road whose points lie far off the grid (or are no numbers) marks only
// the cells it crosses inside the grid, and a point's cell saturates to one
// outside the grid instead of casting past the integer range.
TEST(WGridNodeTest, RoadPointsFarOffTheGridMarkNoCellOutside) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // Casting a float outside the integer range, or one that is no number, is undefined in C++.
    // 3.0e9 already exceeds the s32 maximum of 2147483647 as a pixel position, though 3.0e9 / 32
    // would fit as a cell index.
    const vector2d farPoints[] = {{1.0e20f, 48.0f}, {-1.0e20f, 48.0f}, {48.0f, 3.0e9f}, {48.0f, -3.0e9f},
                                  {nan, 48.0f},     {48.0f, nan}};
    for (const vector2d& far : farPoints) {
        SCOPED_TRACE(testing::Message() << far.X << ", " << far.Y);
        Roads r({128, 96, 0});
        r.addSpline({{0, 48}, far});
        r.grid->markRoadCells();
        // However far the road runs, the mask keeps its 4 by 3 cells.
        EXPECT_EQ(r.grid->roadMask().size(), 12u);

        // Starts at 0, 0, a cell inside the grid, so the check fails if cellOf returns without
        // writing its outputs.
        s32 column = 0;
        s32 row = 0;
        r.grid->cellOf(far, column, row);
        const bool inside = column >= 0 && row >= 0 && column < r.grid->columns() && row < r.grid->rows();
        EXPECT_FALSE(inside) << column << ", " << row;
    }
    // Past the integer range the cell is the range's end on that side.
    Roads r({128, 96, 0});
    s32 column = 0;
    s32 row = 0;
    // 1.0e20 / 32 is still far above the s32 range, so the row ends at the maximum instead of
    // wrapping to a cell that might look valid.
    r.grid->cellOf({1.0e20f, 1.0e20f}, column, row);
    EXPECT_EQ(row, std::numeric_limits<s32>::max());
    r.grid->cellOf({-1.0e20f, 10.0f}, column, row);
    EXPECT_EQ(column, std::numeric_limits<s32>::min());
}

}  // namespace
}  // namespace game
