// The worker tasks through the fixture world: the serve task's phases and
// completion for a table of work-state times and build-time modifiers, the
// office's own upgrade, refused orders, a work state without times, repair
// and putting out a fire, capture, the office's compressing and expanding,
// and a task that ends inside its own timer call.
#include "tests/game/level/office_rig.h"

#include "engine/nodes/progress_bar_node.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace game::test {
namespace {

GGameTaskServe* serveTask(GBuildingNode* place) { return dynamic_cast<GGameTaskServe*>(place->currentTask()); }

// Ticks the world until the place's task works (its workers are there and it
// started); the task has had no working tick yet.
bool untilWorking(OfficeWorld& w, GBuildingNode* place) {
    (void)w.tickUntil([&] {
        GGameTaskServe* task = serveTask(place);
        return task && task->state() == GGameTaskServe::Working;
    });
    GGameTaskServe* task = serveTask(place);
    return task && task->state() == GGameTaskServe::Working;
}

TEST(GameTaskTest, PhasesAndCompletionFollowTheWorkStateTimesScaledByBuildTime) {
    // Working ticks of 30 ms at which each phase begins, and the tick at
    // which the work completes (500 ms of scaled work after its work time).
    struct Case {
        const char* config;  // its work state's times
        f32 buildTimeM;
        f32 workTime;
        std::vector<std::pair<s32, s32>> phases;  // (tick, phase)
        s32 completionTick;
    };
    const Case cases[] = {
        // ActionTime "100 200 300" padded with 300 to seven; AnimTime "400".
        {"CaseA", 1.0f, 1400.0f, {{4, 0}, {21, 1}, {37, 2}, {50, 4}, {64, 5}}, 64},
        {"CaseA", 2.0f, 1400.0f, {{2, 0}, {11, 1}, {19, 2}, {25, 4}, {32, 5}}, 32},
        // One action time of 30 over steps of 90: phase 3 repeats while
        // enough work is left.
        {"CaseB", 1.0f, 630.0f, {{1, 0}, {4, 1}, {7, 2}, {10, 3}, {13, 3}, {16, 3}, {19, 4}, {22, 5}, {25, 6}}, 38},
        {"CaseB", 0.5f, 630.0f, {{2, 0}, {8, 1}, {14, 2}, {20, 3}, {26, 3}, {32, 3}, {38, 4}, {44, 5}, {50, 6}}, 76},
        // No "ActionTime": the "AnimTime" list stands for it; too little work
        // for phase 3.
        {"CaseC", 1.0f, 4200.0f, {{20, 0}, {40, 1}, {60, 2}, {80, 4}, {100, 5}, {120, 6}}, 157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.config) + " x" + std::to_string(c.buildTimeM));
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        w.description->modifiers().buildTimeM = c.buildTimeM;
        w.mill->setConfig(w.record(c.config));
        ASSERT_TRUE(w.office->startUpgrade(w.mill, w.record(c.config)));
        RefHandle<GGameTask> held = RefHandle<GGameTask>::share(w.mill->currentTask());
        GGameTaskServe* task = serveTask(w.mill);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->phaseTimes().size(), 7u);
        EXPECT_EQ(task->workTime(), c.workTime);
        ASSERT_TRUE(untilWorking(w, w.mill));
        std::vector<std::pair<s32, s32>> seen;
        s32 last = task->phase();
        s32 tick = 0;
        while (task->state() == GGameTaskServe::Working && tick < 1000) {
            ++tick;
            (void)task->onTimer(30);
            if (task->phase() != last) {
                seen.emplace_back(tick, task->phase());
                last = task->phase();
            }
        }
        EXPECT_EQ(tick, c.completionTick);
        EXPECT_EQ(task->state(), GGameTaskServe::Done);
        EXPECT_EQ(w.mill->state(), BuildingState::Idle);
        EXPECT_EQ(w.mill->currentTask(), nullptr);
        EXPECT_EQ(w.mill->config(), w.record(c.config));
        EXPECT_EQ(w.log->count(GameEventId::BuildingCompleted), 1);
        ASSERT_EQ(w.log->builtConfigs.size(), 1u);
        EXPECT_EQ(w.log->builtConfigs[0], w.record(c.config));
        // Every phase but the repeats of 3 shows up once, in order.
        std::vector<std::pair<s32, s32>> expected;
        for (const auto& p : c.phases) {
            if (expected.empty() || expected.back().second != p.second) expected.push_back(p);
        }
        EXPECT_EQ(seen, expected);
    }
}

// The repeats of phase 3 are phase changes of their own: each plays the
// phase's look again.
TEST(GameTaskTest, PhaseThreeRepeatsWhileEnoughWorkIsLeft) {
    class Counting : public GGameTaskBuilding {
    public:
        using GGameTaskBuilding::GGameTaskBuilding;
        void playPhase() override {
            played.emplace_back(phase(), 0);
            GGameTaskBuilding::playPhase();
        }
        std::vector<std::pair<s32, s32>> played;
    };
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.mill->setConfig(w.record("CaseB"));
    RefHandle<Counting> task = makeRef<Counting>(w.level.get(), w.mill, w.record("CaseB"));
    ASSERT_TRUE(task->isDispatched());
    w.mill->setState(BuildingState::Busy, task.get());
    ASSERT_TRUE(untilWorking(w, w.mill));
    while (task->state() == GGameTaskServe::Working) (void)task->onTimer(30);
    std::vector<s32> phases;
    for (const auto& p : task->played) phases.push_back(p.first);
    EXPECT_EQ(phases, (std::vector<s32>{0, 1, 2, 3, 3, 3, 4, 5, 6}));
}

TEST(GameTaskTest, TheOfficeUpgradesItselfWithItsOwnWorkersAndGainsNewOnes) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    const s32 materials = w.stock(names::Materials());
    ASSERT_TRUE(w.office->canStartUpgrade(w.office, w.record("Office2")));
    ASSERT_TRUE(w.office->startUpgrade(w.office, w.record("Office2")));
    // The cost leaves the stock at once; the workers carry nothing.
    EXPECT_EQ(w.stock(names::Materials()), materials - 5);
    EXPECT_TRUE(w.level->clock().isBuildingInProgress());
    EXPECT_EQ(w.office->state(), BuildingState::Busy);
    for (GWorkerNode* worker : w.workers()) EXPECT_TRUE(worker->resources().empty());
    // Busy with its own upgrade, the office takes no other.
    EXPECT_FALSE(w.office->startUpgrade(w.mill, w.record("Mill2")));
    ASSERT_TRUE(untilWorking(w, w.office));
    // Two workers are held out of the office while the work runs.
    EXPECT_EQ(w.office->upgradeWorkers().size(), 2u);
    EXPECT_LE(w.atHome(), 1);
    (void)w.tickUntil([&] { return w.office->state() == BuildingState::Idle; });
    EXPECT_EQ(w.office->state(), BuildingState::Idle);
    EXPECT_EQ(w.office->config(), w.record("Office2"));
    EXPECT_TRUE(w.office->upgradeWorkers().empty());
    // Back home together with the new configuration's three new workers.
    EXPECT_EQ(w.atHome(), 6);
    EXPECT_EQ(w.office->workerCount(names::Worker1()), 6);
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 6);
    EXPECT_FALSE(w.level->clock().isBuildingInProgress());
    EXPECT_EQ(w.log->count(GameEventId::BuildingCompleted), 1);
}

TEST(GameTaskTest, ABuildingsUpgradeIsCarriedByItsWorkersAndShowsTheNewLevel) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    const s32 gold = w.stock(names::Gold());
    ASSERT_TRUE(w.office->canStartUpgrade(w.mill, w.record("Mill2")));
    ASSERT_TRUE(w.office->startUpgrade(w.mill, w.record("Mill2")));
    EXPECT_EQ(w.stock(names::Gold()), gold - 5);
    s32 carriedGold = 0;
    for (GWorkerNode* worker : w.workers()) {
        auto it = worker->resources().find(names::Gold());
        if (!it.atEnd()) carriedGold += it->value;
    }
    EXPECT_EQ(carriedGold, 5);
    (void)w.tickUntil([&] { return w.mill->state() == BuildingState::Idle; });
    EXPECT_EQ(w.mill->config(), w.record("Mill2"));
    EXPECT_EQ(w.log->count(GameEventId::BuildingCompleted), 1);
    // The cost stays at the building: the workers come home empty-handed.
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    EXPECT_EQ(w.stock(names::Gold()), gold - 5);
}

TEST(GameTaskTest, RefusedOrdersLeaveThePlaceTheStockAndTheWorkersAlone) {
    struct Case {
        const char* what;
        s32 state;
        s32 gold;
        s32 food;
    };
    const Case cases[] = {
        {"upgrade without the gold", BuildingState::Idle, 4, 4},
        {"repair without the gold", BuildingState::Broken, 3, 4},
        {"fire without the food", BuildingState::Burning, 20, 1},
        {"capture without the gold", BuildingState::Foreign, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        w.setStock(names::Gold(), c.gold);
        w.setStock(names::Food(), c.food);
        w.mill->setState(c.state, nullptr);
        bool started = true;
        switch (c.state) {
            case BuildingState::Idle:
                // The office's own test is skipped: the task's dispatch refuses.
                started = w.office->startUpgrade(w.mill, w.record("Mill2"));
                break;
            case BuildingState::Foreign:
                started = w.office->startCapture(w.mill);
                break;
            default:
                EXPECT_FALSE(w.office->canRepair(w.mill, w.mill->config()));
                started = w.office->startRepair(w.mill);
                break;
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(w.mill->state(), c.state);
        EXPECT_EQ(w.mill->currentTask(), nullptr);
        EXPECT_EQ(w.mill->config(), w.record("Mill"));
        EXPECT_FALSE(w.mill->getTemplateRoot()->findChild(names::office::ProgressBarOverBuilding(), 1));
        EXPECT_FALSE(w.mill->findChild(names::office::ProgressBarOverBuilding(), 1));
        EXPECT_EQ(w.stock(names::Gold()), c.gold);
        EXPECT_EQ(w.stock(names::Food()), c.food);
        EXPECT_EQ(w.atHome(), 3);
        for (GWorkerNode* worker : w.workers()) EXPECT_FALSE(worker->isBusy());
        EXPECT_FALSE(w.level->clock().isBuildingInProgress());
    }
}

TEST(GameTaskTest, UpgradeRulesOfTheOffice) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    GBuildingConfig* mill2 = w.record("Mill2");
    EXPECT_TRUE(w.office->isUpgradeAllowed(w.mill, mill2));
    EXPECT_FALSE(w.office->isUpgradeAllowed(w.mill, nullptr));
    // No next level named: no upgrade.
    w.mill->setConfig(mill2);
    EXPECT_FALSE(w.office->isUpgradeAllowed(w.mill, w.record("Mill2")));
    w.mill->setConfig(w.record("Mill"));
    // A level with too few workers cannot afford it.
    w.setStock(names::Gold(), 20);
    EXPECT_TRUE(w.office->canAffordUpgrade(w.mill, mill2));
    ASSERT_TRUE(w.office->dispatchWorkers(w.rocks, map<NameId, s32>(), 2, false, false));
    EXPECT_FALSE(w.office->canAffordUpgrade(w.mill, mill2));
    // A place that may not be upgraded, and an empty building place.
    EXPECT_FALSE(w.office->startUpgrade(w.mill, nullptr));
    w.mill->setConfig(w.record("BuildingPlace"));
    EXPECT_FALSE(w.office->startUpgrade(w.mill, mill2));
    EXPECT_FALSE(w.office->startRepair(w.mill));
}

// An empty building place (a record of "Level" 0) that offers a building
// is built as a building is upgraded: the order starts, the workers carry
// the cost and the place becomes the building it offered. Hidden, it takes
// no order, and an empty place is never repaired.
TEST(GameTaskTest, AnEmptyPlaceIsBuiltIntoTheBuildingItOffers) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.mill->setConfig(w.record("MillPlace"));
    GBuildingConfig* next = w.mill->nextLevelConfig();
    ASSERT_EQ(next, w.record("Mill2"));
    EXPECT_FALSE(w.office->startRepair(w.mill));
    w.mill->setVisible(false);
    EXPECT_FALSE(w.office->startUpgrade(w.mill, next));
    EXPECT_EQ(w.mill->state(), BuildingState::Idle);
    w.mill->setVisible(true);
    const s32 gold = w.stock(names::Gold());
    ASSERT_TRUE(w.office->canStartUpgrade(w.mill, next));
    ASSERT_TRUE(w.office->startUpgrade(w.mill, next));
    EXPECT_EQ(w.mill->state(), BuildingState::Busy);
    EXPECT_EQ(w.stock(names::Gold()), gold - 5);
    (void)w.tickUntil([&] { return w.mill->state() == BuildingState::Idle; });
    EXPECT_EQ(w.mill->state(), BuildingState::Idle);
    EXPECT_EQ(w.mill->config(), w.record("Mill2"));
    EXPECT_EQ(w.mill->getTemplateName(), NameId("Mill2"));
    EXPECT_EQ(w.log->count(GameEventId::BuildingCompleted), 1);
}

TEST(GameTaskTest, AWorkStateWithoutTimesEndsWithAFullBar) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.hut->setState(BuildingState::Idle, nullptr);
    ASSERT_TRUE(w.office->startUpgrade(w.hut, w.record("Hut2")));
    RefHandle<GGameTask> held = RefHandle<GGameTask>::share(w.hut->currentTask());
    GGameTaskServe* task = serveTask(w.hut);
    ASSERT_TRUE(task);
    // No times: seven zeros.
    ASSERT_EQ(task->phaseTimes().size(), 7u);
    for (s32 t : task->phaseTimes()) EXPECT_EQ(t, 0);
    ASSERT_TRUE(untilWorking(w, w.hut));
    EXPECT_EQ(task->workTime(), 0.0f);
    EXPECT_EQ(task->progress(), 1.0f);
    BaseProgressBarNode* bar = task->progressBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(task->isBarFromTemplate());
    EXPECT_EQ(bar->getParent(), w.hut);
    EXPECT_TRUE(bar->isVisible());
    (void)task->onTimer(30);
    EXPECT_EQ(bar->getValue(), 1.0f);
    EXPECT_FALSE(std::isnan(bar->getValue()));
    // 500 ms of work after a work time of 0.
    s32 ticks = 1;
    while (task->state() == GGameTaskServe::Working) {
        (void)task->onTimer(30);
        ++ticks;
    }
    EXPECT_EQ(ticks, 17);
    // The bar made for the task went with it.
    EXPECT_FALSE(w.hut->findChild(names::office::ProgressBarOverBuilding(), 1));
}

TEST(GameTaskTest, AFirePutOutLeavesTheBuildingBrokenARepairLeavesItIdle) {
    for (const bool fire : {true, false}) {
        SCOPED_TRACE(fire ? "fire" : "repair");
        OfficeWorld w;
        ASSERT_TRUE(w.ready());
        w.mill->setState(fire ? BuildingState::Burning : BuildingState::Broken, nullptr);
        const s32 food = w.stock(names::Food());
        const s32 gold = w.stock(names::Gold());
        ASSERT_TRUE(w.office->canRepair(w.mill, w.mill->config()));
        ASSERT_TRUE(w.office->startRepair(w.mill));
        GGameTaskServe* task = serveTask(w.mill);
        ASSERT_TRUE(task);
        auto* repair = static_cast<GGameTaskRepair*>(task);
        EXPECT_EQ(repair->putsOutFire(), fire);
        EXPECT_EQ(task->requiredWorkers(), fire ? 1 : 2);
        EXPECT_EQ(task->workTime(), fire ? 600.0f : 700.0f);
        EXPECT_EQ(w.stock(names::Food()), fire ? food - 2 : food);
        EXPECT_EQ(w.stock(names::Gold()), fire ? gold : gold - 4);
        (void)w.tickUntil([&] { return w.mill->currentTask() == nullptr; });
        EXPECT_EQ(w.mill->state(), fire ? BuildingState::Broken : BuildingState::Idle);
        EXPECT_EQ(w.log->count(GameEventId::FirePutOut), fire ? 1 : 0);
        EXPECT_EQ(w.log->count(GameEventId::BuildingRepaired), fire ? 0 : 1);
    }
}

TEST(GameTaskTest, ACaptureCompletesWhenTheFirstWorkerIsThere) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    ASSERT_EQ(w.hut->state(), BuildingState::Foreign);
    const s32 gold = w.stock(names::Gold());
    ASSERT_TRUE(w.office->startCapture(w.hut));
    EXPECT_EQ(w.stock(names::Gold()), gold - 3);
    auto* task = dynamic_cast<GGameTaskCapture*>(w.hut->currentTask());
    ASSERT_TRUE(task);
    EXPECT_EQ(task->progress(), 1.0f);
    (void)w.tickUntil([&] { return w.hut->state() == BuildingState::Idle; });
    EXPECT_EQ(w.hut->state(), BuildingState::Idle);
    EXPECT_EQ(w.hut->currentTask(), nullptr);
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    EXPECT_EQ(w.stock(names::Gold()), gold - 3);
}

TEST(GameTaskTest, CompressingPostsItsEventFirstAndKeepsTheOfficeBusy) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.log->ids.clear();
    RefHandle<GGameTaskCompressing> task = makeRef<GGameTaskCompressing>(w.level.get(), w.office, w.office->config());
    EXPECT_EQ(w.log->ids, std::vector<u32>{GameEventId::MajorOfficeCompressed});
    w.office->setState(BuildingState::Busy, task.get());
    ASSERT_TRUE(task->progressBar());
    (void)task->onTimer(30);
    EXPECT_EQ(task->state(), OfficeTaskState::Running);
    EXPECT_TRUE(task->progressBar()->isVisible());
    (void)task->onTimer(1000);
    EXPECT_EQ(task->progress(), 0.5f);
    EXPECT_TRUE(task->onTimer(1000));
    EXPECT_EQ(task->state(), OfficeTaskState::Done);
    EXPECT_FALSE(task->onTimer(30));
    EXPECT_EQ(w.office->state(), BuildingState::Busy);
    task->finish();
    EXPECT_EQ(w.office->state(), BuildingState::Busy);
}

TEST(GameTaskTest, ExpandingEndsWithTheStagecoachsArrivalAndFreeWorkers) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.globals().majorOfficeExpandingTime = 0;
    for (GWorkerNode* worker : w.workers()) worker->setBusy(true);
    RefHandle<GGameTaskExpanding> task = makeRef<GGameTaskExpanding>(w.level.get(), w.office, w.office->config());
    w.office->setState(BuildingState::Busy, task.get());
    // A duration of 0: a full bar, no division by it.
    EXPECT_EQ(task->progress(), 1.0f);
    (void)task->onTimer(30);
    EXPECT_TRUE(task->onTimer(30));
    EXPECT_EQ(w.office->state(), BuildingState::Idle);
    EXPECT_EQ(w.office->currentTask(), nullptr);
    EXPECT_EQ(w.log->count(GameEventId::DilizhansArrived), 1);
    EXPECT_TRUE(w.level->clock().isInputEnabled());
    EXPECT_EQ(w.office->availableWorkers(names::Worker1()), 3);
}

// The place holds the task's only reference but for the timer manager's:
// the completion releases it from inside the task's own call (under the
// sanitizers a use after that release would show).
TEST(GameTaskTest, ATaskThatCompletesInsideItsOwnTimerCallIsNotUsedAfterwards) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    w.hut->setState(BuildingState::Idle, nullptr);
    ASSERT_TRUE(w.office->startUpgrade(w.hut, w.record("Hut2")));
    (void)w.tickUntil([&] { return w.hut->state() == BuildingState::Idle; });
    EXPECT_EQ(w.hut->state(), BuildingState::Idle);
    EXPECT_EQ(w.hut->currentTask(), nullptr);
    // The timer manager lets go of it on its next tick.
    w.tick(30);
    EXPECT_EQ(w.log->count(GameEventId::BuildingCompleted), 1);
}

}  // namespace
}  // namespace game::test
