// The major office through the fixture world: its template parts and door,
// the dispatch in its three passes with the carried cost, refusals that
// change nothing, arrivals home with the income plates, its counts, the
// stagecoach's arrival, and the transfer to another office.
#include "tests/game/level/office_rig.h"

#include "engine/nodes/text_node.h"
#include "game/base/game_limits.h"
#include "tests/support/log_capture.h"

#include <limits>
#include <string>

namespace game::test {
namespace {

std::string text(TextNode* node) { return node ? toUtf8(node->getText()) : std::string("<none>"); }

s32 carried(GWorkerNode* worker, NameId name) {
    auto it = worker->resources().find(name);
    return it.atEnd() ? 0 : it->value;
}

// The workers at home, in the office's list order.
std::vector<GWorkerNode*> homeList(const OfficeWorld& w, NameId kind = names::Worker1()) {
    std::vector<GWorkerNode*> out;
    auto it = w.office->crew().present().find(kind);
    if (!it.atEnd()) {
        for (GWorkerNode* worker : it->value) out.push_back(worker);
    }
    return out;
}

std::vector<GWorkerNode*> walkingHome(const OfficeWorld& w, NameId kind = names::Worker1()) {
    std::vector<GWorkerNode*> out;
    auto it = w.office->crew().assigned().find(kind);
    if (!it.atEnd()) {
        for (GWorkerNode* worker : it->value) out.push_back(worker);
    }
    return out;
}

// One worker sent to the mill, arrived there and released: it rests at the
// mill's door on its way home, available to be turned back.
GWorkerNode* walkerAtTheMill(OfficeWorld& w) {
    EXPECT_TRUE(w.office->dispatchWorkers(w.mill, map<NameId, s32>(), 1, false, true));
    GWorkerNode* walker = nullptr;
    for (GWorkerNode* worker : w.workers()) {
        if (worker->target() == w.mill) walker = worker;
    }
    EXPECT_NE(walker, nullptr);
    if (!walker) return nullptr;
    (void)w.tickUntil([&] { return walker->workerState() == WorkerState::Arrived; });
    EXPECT_EQ(walker->workerState(), WorkerState::Arrived);
    w.mill->releaseWorkers(false);
    EXPECT_EQ(walker->workerState(), WorkerState::Resting);
    return walker;
}

TEST(MajorOfficeTest, TemplatePartsDoorAndCounter) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    EXPECT_EQ(w.level->levelNumber(), 1);
    EXPECT_EQ(w.office->state(), BuildingState::Idle);
    EXPECT_TRUE(w.office->isReachable());
    EXPECT_EQ(w.office->arrivalPointFor(names::Worker1(), -1), vector2d(16, 48));
    // The player's marker stands apart from the workers' door.
    EXPECT_EQ(w.office->arrivalPointFor(names::Player1(), -1), vector2d(24, 48));
    ASSERT_TRUE(w.office->characterContainer());
    EXPECT_FALSE(w.office->getTemplateRoot()->findChild(names::office::GoldBurst(), 1));
    // The level's three workers are at home: available over owned.
    EXPECT_EQ(w.atHome(), 3);
    EXPECT_EQ(w.office->levelWorkerCount(), 3);
    EXPECT_EQ(text(w.office->workersText()), "3/3");
    EXPECT_EQ(text(w.office->workersAnimationText()), "3/3");
    EXPECT_TRUE(w.office->allWorkersHome());
    for (GWorkerNode* worker : w.workers()) {
        EXPECT_EQ(worker->home(), w.office);
        EXPECT_FALSE(worker->isVisible());
    }
    // An office without workers has all of them at home.
    RefHandle<GMajorOfficeNode> empty = makeRef<GMajorOfficeNode>(ResourceKey());
    EXPECT_TRUE(empty->allWorkersHome());
    EXPECT_EQ(empty->state(), BuildingState::Idle);
    EXPECT_EQ(empty->availableMainWorkers(), 0);
    EXPECT_EQ(empty->workerCount(NameId()), 0);
}

TEST(MajorOfficeTest, TheCostIsSharedEvenlyAndTheFirstWorkerTakesTheRest) {
    const struct {
        s32 gold;
        s32 count;
        std::vector<s32> shares;  // the workers in the order they leave
    } cases[] = {{5, 2, {3, 2}}, {1, 3, {1, 0, 0}}, {6, 3, {2, 2, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gold) + " over " + std::to_string(c.count));
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        w.setStock(names::Gold(), 10);
        const std::vector<GWorkerNode*> home = homeList(w);
        map<NameId, s32> cost;
        cost[names::Gold()] = c.gold;
        w.log->ids.clear();
        ASSERT_TRUE(w.office->dispatchWorkers(w.mill, cost, c.count, false, true));
        EXPECT_EQ(w.mill->crew().expectedWorkers(), c.count);
        EXPECT_EQ(w.stock(names::Gold()), 10 - c.gold);
        // The last to come home leaves first.
        for (u32 i = 0; i < c.shares.size(); ++i) {
            GWorkerNode* worker = home[home.size() - 1 - i];
            EXPECT_EQ(carried(worker, names::Gold()), c.shares[i]) << "worker " << i;
            EXPECT_TRUE(worker->isBusy());
            EXPECT_TRUE(worker->isEmptyHanded());
            EXPECT_EQ(worker->target(), w.mill);
        }
        EXPECT_EQ(w.atHome(), 3 - c.count);
        EXPECT_EQ(text(w.office->workersText()), std::to_string(3 - c.count) + "/3");
        // 4113 goes up through the world's queue.
        EXPECT_EQ(w.log->count(GameEventId::WorkersDispatched), 0);
        w.tick(10);
        EXPECT_EQ(w.log->count(GameEventId::WorkersDispatched), 1);
    }
}

TEST(MajorOfficeTest, AWorkerKindInTheCostIsNeitherCheckedNorCarried) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.setStock(names::Gold(), 4);
    map<NameId, s32> cost;
    cost[names::Worker1()] = 2;
    cost[names::Gold()] = 4;
    ASSERT_TRUE(w.office->dispatchWorkers(w.mill, cost, 2, false, true));
    EXPECT_EQ(w.stock(names::Gold()), 0);
    EXPECT_EQ(w.stock(names::Worker1()), 0);
    for (GWorkerNode* worker : w.workers()) EXPECT_EQ(carried(worker, names::Worker1()), 0);
}

TEST(MajorOfficeTest, MaterialsOnlyLeavesItemsWhoseAmountsDoNotShow) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.setStock(names::Gold(), 2);
    w.setStock(NameId("Sword"), 1);
    w.setStock(NameId("Amulet"), 1);
    map<NameId, s32> cost;
    cost[names::Gold()] = 2;
    cost[NameId("Sword")] = 1;
    cost[NameId("Amulet")] = 1;
    ASSERT_TRUE(w.office->dispatchWorkers(w.mill, cost, 1, true, true));
    EXPECT_EQ(w.stock(names::Gold()), 0);
    EXPECT_EQ(w.stock(NameId("Sword")), 0);
    // "AmountVisible" false: it stays in the stock.
    EXPECT_EQ(w.stock(NameId("Amulet")), 1);
}

TEST(MajorOfficeTest, ARefusedDispatchChangesNothing) {
    const struct {
        const char* what;
        bool noPlace;
        s32 count;
        s32 gold;
        bool unreachable;
    } cases[] = {
        {"no place", true, 1, 3, false},      {"no workers asked", false, 0, 3, false},
        {"too few workers", false, 4, 3, false}, {"no door", false, 1, 3, true},
        {"stock short of the cost", false, 2, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        w.setStock(names::Gold(), 20);
        if (c.unreachable) w.mill->setReachable(false);
        w.mill->crew().setExpectedWorkers(-7);
        w.log->ids.clear();
        map<NameId, s32> cost;
        cost[names::Gold()] = c.gold;
        EXPECT_FALSE(w.office->dispatchWorkers(c.noPlace ? nullptr : w.mill, cost, c.count, false, true));
        EXPECT_EQ(w.mill->crew().expectedWorkers(), -7);
        EXPECT_EQ(w.stock(names::Gold()), 20);
        EXPECT_EQ(w.atHome(), 3);
        for (GWorkerNode* worker : w.workers()) {
            EXPECT_FALSE(worker->isBusy());
            EXPECT_TRUE(worker->resources().empty());
        }
        w.tick(10);
        EXPECT_TRUE(w.log->ids.empty());
    }
}

TEST(MajorOfficeTest, AWalkerNoFartherThanTheOfficeIsTurnedBackFirstATieGoingToIt) {
    // The walker rests at the mill's door (column 8); the office's door is in
    // column 0. To the gold mine (column 6) it is nearer, to the rocks
    // (column 4) as near as the office: both turn it back.
    for (const char* to : {"GoldMine", "Rocks"}) {
        SCOPED_TRACE(to);
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        GWorkerNode* walker = walkerAtTheMill(w);
        ASSERT_TRUE(walker);
        ASSERT_EQ(walkingHome(w), std::vector<GWorkerNode*>{walker});
        GOnRoadLocationNode* place = w.location(to);
        const std::vector<GWorkerNode*> home = homeList(w);
        ASSERT_EQ(home.size(), 2u);
        ASSERT_TRUE(w.office->dispatchWorkers(place, map<NameId, s32>(), 2, false, true));
        EXPECT_EQ(walker->target(), place);
        EXPECT_TRUE(walker->walksFromOwnPosition());
        // The second goes from home: the last who came.
        EXPECT_EQ(home[1]->target(), place);
        EXPECT_EQ(home[0]->target(), w.office);
        EXPECT_EQ(homeList(w), std::vector<GWorkerNode*>{home[0]});
        EXPECT_TRUE(walkingHome(w).empty());
    }
}

TEST(MajorOfficeTest, AFartherWalkerWaitsForTheWorkersAtHomeAndWalksOnHome) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GWorkerNode* walker = walkerAtTheMill(w);
    ASSERT_TRUE(walker);
    // The pile's door is in column 2: the office is nearer than the walker.
    const std::vector<GWorkerNode*> home = homeList(w);
    ASSERT_TRUE(w.pile->isReachable());
    ASSERT_TRUE(w.office->dispatchWorkers(w.pile, map<NameId, s32>(), 1, false, true));
    EXPECT_EQ(home[1]->target(), w.pile);
    EXPECT_EQ(walker->target(), w.office);
    EXPECT_EQ(walkingHome(w), std::vector<GWorkerNode*>{walker});
    // Three wanted: the one left at home, then the walker turned back after all.
    ASSERT_TRUE(w.office->dispatchWorkers(w.rocks, map<NameId, s32>(), 2, false, true));
    EXPECT_EQ(home[0]->target(), w.rocks);
    EXPECT_EQ(walker->target(), w.rocks);
    EXPECT_TRUE(walkingHome(w).empty());
    EXPECT_TRUE(homeList(w).empty());
    EXPECT_FALSE(w.office->dispatchWorkers(w.mill, map<NameId, s32>(), 1, false, true));
}

TEST(MajorOfficeTest, ArrivalHomeEmptiesTheLoadIntoTheStockAndQueuesPlates) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // The gold pile stays where it lies meanwhile.
    w.description->modifiers().canAutoPickUpM = false;
    GWorkerNode* walker = walkerAtTheMill(w);
    ASSERT_TRUE(walker);
    const s32 gold = w.stock(names::Gold());
    // What an on-road location gave it: the plates come with it.
    walker->resources()[names::Gold()] = 1234;
    walker->resources()[NameId("Sword")] = 0;
    walker->setEmptyHanded(false);
    (void)w.tickUntil([&] { return walker->workerState() == WorkerState::Standing; });
    ASSERT_EQ(walker->target(), w.office);
    EXPECT_EQ(walker->workerState(), WorkerState::Standing);
    EXPECT_TRUE(walker->resources().empty());
    EXPECT_EQ(w.stock(names::Gold()), gold + 1234);
    EXPECT_EQ(w.atHome(), 3);
    EXPECT_FALSE(walker->isVisible());
    const array<IncomePlate>& plates = w.office->incomePlates();
    ASSERT_EQ(plates.size(), 2u);
    EXPECT_EQ(plates[0].kind, names::Gold());
    EXPECT_TRUE(plates[0].shown);
    EXPECT_FALSE(plates[0].quest);
    // An item makes a quest plate whatever its amount.
    EXPECT_EQ(plates[1].kind, NameId("Sword"));
    EXPECT_TRUE(plates[1].quest);
    EXPECT_FALSE(plates[1].shown);
    EXPECT_EQ(text(w.office->incomeText()), "1234");
    EXPECT_TRUE(w.office->isIncomeBurstPending());
    // The next tick plays the burst once.
    w.tick(50);
    EXPECT_FALSE(w.office->isIncomeBurstPending());
}

TEST(MajorOfficeTest, WaitingResourcePlatesMergeAndTheShownOneGoesWhenItsStateEnds) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    map<NameId, s32> gold;
    gold[names::Gold()] = 2;
    w.office->queueIncomePlates(gold);
    ASSERT_EQ(w.office->incomePlates().size(), 1u);
    ASSERT_TRUE(w.office->incomePlates()[0].shown);
    // The shown plate takes nothing more; the waiting one merges.
    w.office->queueIncomePlates(gold);
    gold[names::Gold()] = 4;
    w.office->queueIncomePlates(gold);
    map<NameId, s32> nothing;
    nothing[names::Food()] = 0;
    w.office->queueIncomePlates(nothing);
    ASSERT_EQ(w.office->incomePlates().size(), 2u);
    EXPECT_EQ(w.office->incomePlates()[0].amount, 2);
    EXPECT_EQ(w.office->incomePlates()[1].amount, 6);
    EXPECT_FALSE(w.office->incomePlates()[1].shown);

    RefHandle<CEventSceneChildrenStateFinished> other =
        makeRef<CEventSceneChildrenStateFinished>(w.office, NameId("SomethingElse"));
    EXPECT_FALSE(w.office->onChildrenStateFinished(other.get()));
    RefHandle<CEventSceneChildrenStateFinished> income =
        makeRef<CEventSceneChildrenStateFinished>(w.office, names::office::ObjectIncome());
    EXPECT_TRUE(w.office->onChildrenStateFinished(income.get()));
    ASSERT_EQ(w.office->incomePlates().size(), 1u);
    EXPECT_TRUE(w.office->incomePlates()[0].shown);
    EXPECT_EQ(text(w.office->incomeText()), "6");
    EXPECT_FALSE(w.office->onChildrenStateFinished(income.get()));
    EXPECT_TRUE(w.office->incomePlates().empty());
}

TEST(MajorOfficeTest, TheCounterShowsAvailableWorkersAtHomeNotThoseWalkingHome) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GWorkerNode* walker = walkerAtTheMill(w);
    ASSERT_TRUE(walker);
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 3);
    EXPECT_EQ(w.office->availableWalkingHome(names::Worker1()), 1);
    EXPECT_EQ(w.office->charactersAtHome(names::Worker1()), 2);
    EXPECT_EQ(text(w.office->workersText()), "2/3");
    EXPECT_FALSE(w.office->allWorkersHome());
    // A walker that carries something is not available.
    walker->resources()[names::Gold()] = 1;
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 2);
}

TEST(MajorOfficeTest, TheStagecoachsArrivalFreesEveryWorkerAtHomeAndWalkingHome) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GWorkerNode* walker = walkerAtTheMill(w);
    ASSERT_TRUE(walker);
    for (GWorkerNode* worker : w.workers()) worker->setBusy(true);
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 0);
    RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
    EXPECT_TRUE(w.office->handleEvent(arrived.get()));
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 3);
}

TEST(MajorOfficeTest, TransferHandsTheWorkersAtHomeToTheNextOffice) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    RefHandle<GMajorOfficeNode> next = makeRef<GMajorOfficeNode>(ResourceKey(), w.level->layout().buildingsRoot());
    next->setLevelScene(w.level.get());
    next->setPosition(vector3d(576, 0, 0));
    next->setBounds(vector3d(32, 32, 0));
    next->applyTemplate();
    next->moveMarkers(w.level->layout().walkGrid(), w.level->worldRoot());
    w.office->showCompressState(true);
    next->showCompressState(true);
    ASSERT_TRUE(next->charactersJoy());
    w.office->transferWorkers(next.get(), names::Worker1());
    EXPECT_FALSE(next->charactersJoy());
    EXPECT_EQ(w.office->workerCount(names::Worker1()), 0);
    EXPECT_FALSE(w.office->hasWorkerKind(names::Worker1()));
    EXPECT_EQ(w.atHome(), 0);
    EXPECT_EQ(next->workerCount(names::Worker1()), 3);
    for (GWorkerNode* worker : w.workers()) {
        EXPECT_EQ(worker->home(), next.get());
        EXPECT_EQ(worker->target(), next.get());
        EXPECT_TRUE(worker->savedWorkerConfig());  // the stagecoach's speeds
    }
    auto arrived = [&] {
        auto it = next->crew().present().find(names::Worker1());
        return it.atEnd() ? 0u : it->value.size();
    };
    (void)w.tickUntil([&] { return arrived() == 3u; });
    EXPECT_EQ(arrived(), 3u);
    // They wait for the stagecoach before they take orders.
    EXPECT_EQ(next->charactersAtHome(names::Worker1()), 0);
    RefHandle<CEvent> coach = makeRef<GEventDilizhansArrived>();
    EXPECT_TRUE(next->handleEvent(coach.get()));
    EXPECT_EQ(next->charactersAtHome(names::Worker1()), 3);
    next->restoreWorkerRecords();
    for (GWorkerNode* worker : w.workers()) EXPECT_FALSE(worker->savedWorkerConfig());
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

// Workers are a budget: a level asking for 2^31 of them (each new one
// checked against all the others) gets the limit, with one warning, and the
// start returns at once; asking again adds none.
TEST(MajorOfficeTest, WorkersPastTheLimitAreRefusedWithOneWarning) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    kyr::test::LogCapture log;
    w.office->addLevelWorkers(std::numeric_limits<s32>::max());
    EXPECT_EQ(w.office->levelWorkerCount(), limits::kMaxWorkers);
    w.office->addLevelWorkers(5);
    w.office->addLevelWorkers(std::numeric_limits<s32>::max());
    EXPECT_EQ(w.office->levelWorkerCount(), limits::kMaxWorkers);
    s32 warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.find("would pass the limit of") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace game::test
