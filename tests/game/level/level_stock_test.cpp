// The level's stock: counts and tests, the events every change posts, the
// inventory, the produce plates on screen and the deficit highlighting with
// its ranks and timing.
#include "tests/game/level/level_rig.h"

#include "game/app/game_app.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/global_config.h"

#include <string>
#include <vector>

namespace game::test {
namespace {

// A node that records the game events that reach it.
class Recorder : public BaseNode {
public:
    // The log is borrowed, not owned, so the vector must outlive the recorder that points at it.
    explicit Recorder(std::vector<u32>* log) : BaseNode(ResourceKey()), log_(log) {}
    // Game events are logged by type in arrival order, and other events leave no trace. Returning
    // false reports the event as not handled, so recording it does not claim it.
    bool handleEvent(CEvent* event) override {
        if (event->isKindOf(GameEventId::Game)) log_->push_back(event->typeId());
        if (auto* stock = dynamic_cast<GEventStockChanged*>(event)) lastChange = stock->changes;
        return false;
    }
    // Replaced as a whole by each stock event, never merged, so it shows the last change alone.
    map<NameId, s32> lastChange;

private:
    std::vector<u32>* log_;
};

// Names Worker1, Player1 and CharacterWizard1, the three kinds the tests below expect to be
// treated as characters. It gives no starting gold.
const char* kDescription =
    "<Level><Workers Name=\"Worker1\" Value=\"3\"/><Player Name=\"Player1\"/>"
    "<InitPersonages><CharacterWizard1 Value=\"1\"/></InitPersonages></Level>";

TEST(LevelStockTest, StockCountsAndTests) {
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    // A resource that was never added counts as 0: a demand for 0 is met and a demand for 1 is
    // not.
    EXPECT_TRUE(level->stock().has(names::Gold(), 0));
    EXPECT_FALSE(level->stock().has(names::Gold(), 1));
    EXPECT_EQ(level->getStock(names::Gold()), 0);
    level->addResource(names::Gold(), 5);
    EXPECT_EQ(level->getStock(names::Gold()), 5);
    EXPECT_TRUE(level->stock().has(names::Gold(), 5));
    EXPECT_FALSE(level->stock().has(names::Gold(), 6));
    EXPECT_TRUE(level->stock().hasResources(map<NameId, s32>()));
    map<NameId, s32> cost;
    cost[names::Gold()] = 5;
    // A zero entry asks for nothing, so the cost is met with no stone in stock. Raising it to 1
    // below makes the whole cost fail although the gold still suffices.
    cost[names::Stone()] = 0;
    EXPECT_TRUE(level->stock().hasResources(cost));
    cost[names::Stone()] = 1;
    EXPECT_FALSE(level->stock().hasResources(cost));
    EXPECT_TRUE(level->layout().isChanged());
}

TEST(LevelStockTest, CharacterKindsAreCountedAtTheOfficeNotInTheStock) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    level->validateBuildingPlaces(rig.description(kDescription).get());
    EXPECT_TRUE(level->stock().isCharacterResource(names::Worker1()));
    EXPECT_TRUE(level->stock().isCharacterResource(names::Player1()));
    EXPECT_TRUE(level->stock().isCharacterResource(names::level::CharacterWizard1()));
    EXPECT_FALSE(level->stock().isCharacterResource(names::Gold()));
    EXPECT_FALSE(level->stock().isCharacterResource(NameId()));

    // Without an office a character entry is passed over.
    map<NameId, s32> cost;
    cost[names::Worker1()] = 2;
    EXPECT_TRUE(level->stock().hasResources(cost));
    // Asking for workers directly is stricter than a cost check: with no office the answer is no,
    // while the same kind inside a cost is skipped.
    EXPECT_FALSE(level->stock().hasWorkers(names::Worker1(), 1));

    RefHandle<GMajorOfficeNode> office = makeRef<GMajorOfficeNode>(ResourceKey());
    level->layout().setCurrentMajorOffice(office.get());
    // The same cost now fails, because with a current office the entry is tested against its
    // workers, and none are there yet.
    EXPECT_FALSE(level->stock().hasResources(cost));
    RefHandle<GWorkerNode> a = makeRef<GWorkerNode>(ResourceKey());
    RefHandle<GWorkerNode> b = makeRef<GWorkerNode>(ResourceKey());
    a->setKind(names::Worker1());
    b->setKind(names::Worker1());
    office->adoptWorker(a.get());
    office->adoptWorker(b.get());
    // Owned but not yet home: not counted.
    EXPECT_FALSE(level->stock().hasWorkers(names::Worker1(), 1));
    for (GWorkerNode* w : {a.get(), b.get()}) {
        // Each worker goes through assign and then workerArrived, and is counted as available at
        // the office after both.
        office->crew().assign(w);
        office->workerArrived(w);
    }
    EXPECT_TRUE(level->stock().hasResources(cost));
    EXPECT_TRUE(level->stock().hasWorkers(names::Worker1(), 2));
    // One busy worker leaves one of the two free, so a demand for 2 fails although both are still
    // at the office.
    b->setBusy(true);
    EXPECT_FALSE(level->stock().hasWorkers(names::Worker1(), 2));
    // The office handle was declared after the level and is released first, so the level is made
    // to let go of the office before that.
    level->layout().setCurrentMajorOffice(nullptr);
}

TEST(LevelStockTest, EveryChangePostsTheChangeThenAvailabilityUpAndDown) {
    std::vector<u32> above;
    std::vector<u32> below;
    RefHandle<Recorder> parent = makeRef<Recorder>(&above);
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    // The level sits between two recorders: the parent logs what travels up, the child what
    // travels down. Both logs are declared before the recorders that write to them.
    parent->addChild(level.get());
    RefHandle<Recorder> child = makeRef<Recorder>(&below);
    level->addChild(child.get());

    map<NameId, s32> taken;
    taken[names::Stone()] = 4;
    level->removeResources(taken);
    // Removal does not stop at zero: taking 4 from an empty stock leaves -4. Callers that must not
    // overdraw have to test the stock first.
    EXPECT_EQ(level->getStock(names::Stone()), -4);
    EXPECT_EQ(above, (std::vector<u32>{GameEventId::StockChanged, GameEventId::AvailabilityChanged}));
    // The stock change itself goes up alone; the level's children hear just that availability may
    // have changed.
    EXPECT_EQ(below, (std::vector<u32>{GameEventId::AvailabilityChanged}));
    // The event carries the amount as given to the call, so a removal of 4 is reported as 4 and
    // not as -4.
    EXPECT_EQ(parent->lastChange.find(names::Stone())->value, 4);

    above.clear();
    level->addResource(names::Food(), 3);
    EXPECT_EQ(above.size(), 2u);
    // A size of 1 shows that the stone entry of the earlier removal is not carried into this
    // event.
    EXPECT_EQ(parent->lastChange.size(), 1u);
    EXPECT_EQ(parent->lastChange.find(names::Food())->value, 3);
    level->removeChild(child.get());
    parent->removeChild(level.get());
}

TEST(LevelStockTest, InventoryLeavesOutBasicResourcesAndCharacters) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    level->validateBuildingPlaces(rig.description(kDescription).get());
    const NameId amulet("Amulet");
    const NameId empty("EmptyItem");
    level->stock().setAmount(names::Gold(), 10);
    level->stock().setAmount(names::Workers(), 2);
    level->stock().setAmount(amulet, 2);
    level->stock().setAmount(empty, 0);
    level->stock().setAmount(names::level::CharacterWizard1(), 1);
    map<NameId, s32> out;
    level->stock().getInventory(out, false);
    // Of the five amounts set, Gold and Workers drop out as basic resources, EmptyItem for its
    // zero amount and CharacterWizard1 as a character, which leaves Amulet.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.find(amulet)->value, 2);
    map<NameId, s32> all;
    // Passing true lets characters in, so Amulet and CharacterWizard1 are listed; basic resources
    // and zero amounts stay out.
    level->stock().getInventory(all, true);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_FALSE(all.find(names::level::CharacterWizard1()).atEnd());
}

TEST(LevelStockTest, ShownProducePlatesKeepTheNewestWithinTheLimit) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.context().app()->globalConfig()->limitShownPlatesCount = 2;
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    RefHandle<GBuildingNode> a = makeRef<GBuildingNode>(ResourceKey());
    RefHandle<GBuildingNode> b = makeRef<GBuildingNode>(ResourceKey());
    RefHandle<GBuildingNode> c = makeRef<GBuildingNode>(ResourceKey());
    for (GBuildingNode* building : {a.get(), b.get(), c.get()}) building->setLevelScene(level.get());
    level->stock().addShownProducePlate(a.get());
    // Adding a building that is already listed makes no second entry, so it uses up no part of the
    // limit.
    level->stock().addShownProducePlate(a.get());
    EXPECT_EQ(level->stock().shownProducePlates().size(), 1u);
    level->stock().addShownProducePlate(b.get());
    // With a limit of 2, the third building pushes out the oldest: the list goes from a, b to b,
    // c. The first element is the oldest one kept.
    level->stock().addShownProducePlate(c.get());
    ASSERT_EQ(level->stock().shownProducePlates().size(), 2u);
    EXPECT_EQ(level->stock().shownProducePlates().getFirst()->element, b.get());
    level->stock().removeShownProducePlate(b.get());
    EXPECT_EQ(level->stock().shownProducePlates().getFirst()->element, c.get());
}

// ---- Deficit highlighting ----

// A road of 41 cells of 32 pixels (y 16), the office in cell 20 and six
// on-road locations holding gold in the cells 31, 22, 18, 1, 26 and 28: paths
// of 12, 3, 3, 20, 7 and 9 points from the office.
struct HighlightFixture {
    // Declared before the level, so the game context is built first and is still alive when the
    // level's handle is released.
    LevelRig rig;
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    GMajorOfficeNode* office = nullptr;
    std::vector<GOnRoadLocationNode*> locations;

    // Path lengths count the cells at both ends: column 31 is 11 steps from the office in column
    // 20, which gives 12 points, and column 18 is 2 steps away, which gives 3.
    static constexpr s32 kColumns[6] = {31, 22, 18, 1, 26, 28};

    HighlightFixture() {
        EXPECT_TRUE(rig.ready());
        rig.context().app()->globalConfig()->limitHighlightObjectCount = 3;
        rig.context().app()->globalConfig()->feedbackFactorForTime = 300;
        RefHandle<BaseNode> scene = child<BaseNode>(level.get(), "Scene");
        RefHandle<GWGridNode> grid = child<GWGridNode>(scene.get(), "WGrid");
        // One row of 41 cells. No cell size is set here, so the column arithmetic of this fixture
        // relies on the grid node's default of 32 pixels.
        grid->setBounds(vector3d(41 * 32, 32, 0));
        grid->afterLoad();
        RefHandle<BaseNode> roads = child<BaseNode>(scene.get(), "SplineRoads");
        RefHandle<GSplineNode> road = child<GSplineNode>(roads.get(), "Road");
        road->spline().addPoint(vector2d(0, 16));
        road->spline().addPoint(vector2d(41 * 32, 16));
        RefHandle<ControlNode> buildings = child<ControlNode>(scene.get(), "Buildings");
        RefHandle<BaseNode> group = child<BaseNode>(buildings.get(), "OfficeGroup");
        RefHandle<GMajorOfficeNode> theOffice = child<GMajorOfficeNode>(group.get(), "Office");
        arrivalAt(theOffice.get(), 20);
        // A plain pointer outlives the local handle because the node stays in the level's tree;
        // the same holds for the locations, so all of them are valid as long as the level is.
        office = theOffice.get();
        RefHandle<ControlNode> onRoad = child<ControlNode>(scene.get(), "OnRoadLocations");
        for (s32 i = 0; i < 6; ++i) {
            RefHandle<GOnRoadLocationNode> location =
                child<GOnRoadLocationNode>(onRoad.get(), ("L" + std::to_string(i)).c_str());
            arrivalAt(location.get(), kColumns[i]);
            location->resources()[names::Gold()] = 1;
            locations.push_back(location.get());
        }
        // Runs after the whole tree is built, since the layout's places are read from it right
        // below.
        level->afterLoad();
        level->layout().setCurrentMajorOffice(office);
        for (GBuildingNode* place : level->layout().places()) {
            place->setLevelScene(level.get());
            place->applyTemplate();
        }
        // Same order as settle() in the shared world fixture: templates first, then the grid, then
        // the markers, which are moved against the rebuilt grid.
        level->paths().rebuild();
        for (GBuildingNode* place : level->layout().places()) place->moveMarkers(level->layout().walkGrid(), level->worldRoot());
    }

    template <class T>
    static RefHandle<T> child(BaseNode* parent, const char* text) {
        RefHandle<T> node = makeRef<T>(ResourceKey(), parent);
        node->setName(NameId(text));
        return node;
    }
    // Puts the marker in the centre of a road cell: column 20 gives x 20 * 32 + 16 = 656. The
    // places get no position of their own, so the column is also the world column.
    static void arrivalAt(BaseNode* place, s32 column) {
        RefHandle<BaseNode> marker = child<BaseNode>(place, "WorkerArrivalPosition");
        marker->setPosition(vector3d(static_cast<f32>(column * 32 + 16), 16, 0));
    }

    std::vector<s32> ranks() const {
        std::vector<s32> out;
        for (const HighlightEntry& e : level->stock().highlightQueue()) out.push_back(e.rank);
        return out;
    }
    // Gives -1 for a place that is not one of the six locations, so a comparison with a real index
    // then fails.
    s32 indexOf(GBuildingNode* place) const {
        for (u32 i = 0; i < locations.size(); ++i) {
            if (locations[i] == place) return static_cast<s32>(i);
        }
        return -1;
    }
};

map<NameId, s32> goldCost() {
    map<NameId, s32> cost;
    cost[names::Gold()] = 5;
    return cost;
}

TEST(LevelStockTest, HighlightKeepsTheNearestWithinTheLimitRankedFromTheNearest) {
    HighlightFixture f;
    for (GOnRoadLocationNode* location : f.locations) EXPECT_TRUE(location->isReachable());
    // The stock holds no gold, so a cost of 5 is a deficit. Of the lengths 3, 3, 7, 9, 12 and 20
    // the limit keeps 3, 3 and 7, and each rank is the distance beyond the nearest: 0, 0 and 4.
    f.level->stock().highlightDeficitSources(goldCost());
    EXPECT_TRUE(f.level->stock().highlightRunning());
    EXPECT_TRUE(f.level->stock().highlightSetsState());
    // Largest rank first; the tick consumes from the end.
    EXPECT_EQ(f.ranks(), (std::vector<s32>{4, 0, 0}));
    const array<HighlightEntry>& queue = f.level->stock().highlightQueue();
    EXPECT_EQ(f.indexOf(queue[0].place), 4);  // 7 points
    const s32 first = f.indexOf(queue[2].place);
    EXPECT_TRUE(first == 1 || first == 2);  // one of the two 3-point places

    // Shown one per tick as its time comes: rank 0 twice at once, rank 4
    // after 4 x 300 ms.
    (void)f.level->onTimer(20);
    EXPECT_EQ(f.level->stock().highlightQueue().size(), 2u);
    (void)f.level->onTimer(20);
    EXPECT_EQ(f.level->stock().highlightQueue().size(), 1u);
    // Two ticks have passed, so 57 more make 59 * 20 = 1180 ms. The tick after them reaches 1200
    // ms, shows the last entry, stops the run and sets the elapsed time back to 0.
    for (s32 t = 0; t < 57; ++t) (void)f.level->onTimer(20);
    EXPECT_EQ(f.level->stock().highlightQueue().size(), 1u);  // 1180 ms of 1200
    (void)f.level->onTimer(20);
    EXPECT_TRUE(f.level->stock().highlightQueue().empty());
    EXPECT_FALSE(f.level->stock().highlightRunning());
    EXPECT_EQ(f.level->stock().highlightElapsed(), 0);
}

TEST(LevelStockTest, AffordableOrderWithoutMissingCharacterHighlightsNothing) {
    HighlightFixture f;
    // Exactly the cost, so nothing is missing; one gold less would be a deficit.
    f.level->stock().setAmount(names::Gold(), 5);
    f.level->stock().highlightDeficitSources(goldCost());
    EXPECT_TRUE(f.level->stock().highlightQueue().empty());
    EXPECT_FALSE(f.level->stock().highlightRunning());
}

TEST(LevelStockTest, WhenNoCandidateIsReachableAllAreQueuedThoseWithoutPathFirst) {
    HighlightFixture f;
    // Disabled places are never reachable but still offer their gold.
    for (GOnRoadLocationNode* location : f.locations) location->setEnabled(false);
    // One of them lies where no road leads.
    f.locations[1]->findChild(NameId("WorkerArrivalPosition"), 1)->setPosition(vector3d(22 * 32 + 16, 80, 0));
    // The marker was moved after the fixture had settled, so the template and the markers are
    // applied again for this place. Its y of 80 lies below the single 32-pixel row of the grid.
    f.locations[1]->applyTemplate();
    f.locations[1]->moveMarkers(f.level->layout().walkGrid(), f.level->worldRoot());
    // Raised above the six candidates so that the limit cuts none of them off.
    f.rig.context().app()->globalConfig()->limitHighlightObjectCount = 10;
    f.level->stock().highlightDeficitSources(goldCost());
    // False here, unlike in the run with reachable places, where the highlight does set their
    // state.
    EXPECT_FALSE(f.level->stock().highlightSetsState());
    const array<HighlightEntry>& queue = f.level->stock().highlightQueue();
    ASSERT_EQ(queue.size(), 6u);
    // The pathless place comes last in the queue, so it is shown first.
    EXPECT_EQ(queue[5].place, f.locations[1]);
    EXPECT_EQ(queue[5].rank, 0);
    for (u32 i = 1; i < queue.size(); ++i) EXPECT_GE(queue[i - 1].rank, queue[i].rank);
}

TEST(LevelStockTest, TheHighlightTickShowsRanksAtTheirTimeOnePerTick) {
    LevelRig rig;
    ASSERT_TRUE(rig.ready());
    rig.context().app()->globalConfig()->feedbackFactorForTime = 300;
    rig.context().app()->globalConfig()->limitHighlightObjectCount = 3;
    RefHandle<GGameLevelScene> level = makeRef<GGameLevelScene>(ResourceKey());
    RefHandle<GOnRoadLocationNode> a = makeRef<GOnRoadLocationNode>(ResourceKey());
    RefHandle<GOnRoadLocationNode> b = makeRef<GOnRoadLocationNode>(ResourceKey());
    RefHandle<GOnRoadLocationNode> c = makeRef<GOnRoadLocationNode>(ResourceKey());
    // Out of order: the queue sorts itself, the nearest (rank 0) shown first.
    array<HighlightEntry> ranked;
    ranked.push_back(HighlightEntry{a.get(), 0});
    ranked.push_back(HighlightEntry{c.get(), 2});
    ranked.push_back(HighlightEntry{b.get(), 1});
    // Ranks are handed in directly, so no office, road or path search is needed. The queue is
    // consumed from its end, which is why sorting has to put rank 0 last.
    level->stock().startHighlights(ranked);
    EXPECT_TRUE(level->stock().highlightRunning());
    std::vector<s32> shownAt;
    for (s32 t = 20; t <= 700; t += 20) {
        const u32 before = level->stock().highlightQueue().size();
        (void)level->onTimer(20);
        // A shrinking queue is the sign that an entry was shown. Rank 1 is due at 1 * 300 ms and
        // rank 2 at 2 * 300 ms, and a tick that lands exactly on the due time counts.
        if (level->stock().highlightQueue().size() < before) shownAt.push_back(t);
    }
    // Elapsed time counts from the first tick: 20, then 300 and 600 after it.
    EXPECT_EQ(shownAt, (std::vector<s32>{20, 300, 600}));

    // Paused, nothing is shown.
    array<HighlightEntry> one;
    one.push_back(HighlightEntry{a.get(), 0});
    level->stock().startHighlights(one);
    // A rank 0 entry would be shown on the very first tick, so the entry still being queued after
    // it is due to the pause alone.
    level->setPaused(true);
    (void)level->onTimer(20);
    EXPECT_EQ(level->stock().highlightQueue().size(), 1u);
}

}  // namespace
}  // namespace game::test
