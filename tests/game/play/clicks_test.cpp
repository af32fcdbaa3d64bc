// The game-play scene's clicks: the first click starting the level and
// acting, clicks ignored while the workers are on their way to the next
// office, the next-stage button, the misclicks that bring the
// micro-tutorial, and the decision table of orders on places (which needs
// the office and the on-road locations of the level world).
#include "engine/scene/node_state.h"
#include "game/config/building_config.h"
#include "game/nodes/hint_node.h"
#include "game/rules/objective.h"
#include "tests/game/play/play_rig.h"

#include <functional>
#include <string>

namespace game::test {
namespace {

// Gives the empty NameId both for a null node and for a node with no current state, so a
// comparison with a named state simply fails and callers need no null check first.
NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

// Counts the events of one id that it is offered and leaves them unhandled, so it can sit in a
// node's pre-handlers without taking an event away from the receiver it listens in on.
class EventCounter : public EventReceiver {
public:
    explicit EventCounter(u32 id) : EventReceiver(EventCategory::Game), id_(id) {}
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == id_) ++count;
        return false;
    }
    s32 count = 0;

protected:
    // The protected destructor rules out a counter on the stack: make it with makeRef and let the
    // handle release it.
    ~EventCounter() override = default;

private:
    u32 id_;
};

// A goal whose answer is set by hand: check() ignores its argument and returns the complete flag
// as it stands.
class TestGoal : public GObjective {
public:
    explicit TestGoal(const char* name) : GObjective(NameId(name)) {}
    bool check(bool) override { return complete; }
    stringw infoText() const override { return stringw(u"Abc"); }

protected:
    ~TestGoal() override = default;
};

// The name must match exactly and the first match wins. An unknown name gives null, so tests check
// the result before they read the place's state.
GBuildingNode* place(PlayRig& rig, const char* name) {
    for (GBuildingNode* p : rig.level->layout().places()) {
        if (p->getName() == NameId(name)) return p;
    }
    return nullptr;
}

// A started level that takes clicks on its places at once, its mill out
// of the workers' reach.
struct ClickFixture {
    PlayRig rig;
    GBuildingNode* mill = nullptr;

    // With start true the level is started by a click on its button and a tick of 0 ms, which
    // takes up the request without letting time pass. With false the scene is left waiting for its
    // first click. The checks are EXPECTs because GoogleTest's fatal assertions cannot be used in
    // a constructor; the tests therefore still test mill for null.
    explicit ClickFixture(bool start = true) {
        EXPECT_TRUE(rig.ready());
        EXPECT_TRUE(rig.loadAll());
        rig.enter();
        if (start) {
            rig.click(rig.scene->startLevelButton());
            (void)rig.scene->updateGamePlay(0);
        }
        rig.level->setPaused(false);
        // Input is switched on by hand, so these tests need not step the level until it opens by
        // itself, as the order tests below do.
        rig.level->clock().setInputEnabled(true);
        mill = place(rig, "Mill");
        // Out of reach, the mill refuses each click taken as an order, and the tests read that
        // refusal from the misclick count.
        if (mill) mill->setReachable(false);
    }
};

TEST(GamePlayClicksTest, TheFirstClickStartsTheLevelAndActs) {
    ClickFixture f(false);
    ASSERT_NE(f.mill, nullptr);
    ASSERT_EQ(f.rig.scene->startState(), LevelStartState::WaitingForClick);
    f.rig.click(f.mill);
    // The click only files the request; the tick below turns Requested into Running.
    EXPECT_EQ(f.rig.scene->startState(), LevelStartState::Requested);
    EXPECT_FALSE(f.rig.scene->startLevelButton()->isVisible());
    // The click was also taken as an order: refused, the mill being out of
    // reach.
    EXPECT_EQ(f.rig.scene->orders().misclickCount(), 1);
    (void)f.rig.scene->updateGamePlay(20);
    EXPECT_TRUE(f.rig.scene->isLevelStarted());
    EXPECT_EQ(f.rig.scene->startState(), LevelStartState::Running);
    // The level tutorial starts with the level.
    EXPECT_TRUE(f.rig.scene->tutorials().isLevelTutorialStarted());
}

TEST(GamePlayClicksTest, PlacesIgnoreClicksWhileTheWorkersMoveToTheNextOffice) {
    ClickFixture f;
    ASSERT_NE(f.mill, nullptr);
    kyr::test::ScriptedSound* inaccessible = f.rig.countCue("ObjectInaccessible");
    GMajorOfficeNode* office = f.rig.level->currentMajorOffice();
    ASSERT_NE(office, nullptr);
    office->setArrivalPending(true);
    f.rig.click(f.mill);
    f.rig.click(place(f.rig, "Site"));
    // Neither an order nor a refusal: no misclick is counted and the cue stays silent, for the
    // mill and for the site alike.
    EXPECT_EQ(f.rig.scene->orders().misclickCount(), 0);
    EXPECT_EQ(inaccessible->plays, 0);
    office->setArrivalPending(false);
    // The same click on the same mill now counts, which shows that the pending arrival alone held
    // the earlier ones back.
    f.rig.click(f.mill);
    EXPECT_EQ(f.rig.scene->orders().misclickCount(), 1);
}

TEST(GamePlayClicksTest, TheNextStageButtonEndsTheStageOnce) {
    ClickFixture f;
    RefHandle<EventCounter> requested = makeRef<EventCounter>(GameEventId::StageEndRequested);
    f.rig.level->addPreHandler(requested.get());
    f.rig.click(f.rig.scene->nextStageButton());
    EXPECT_TRUE(f.rig.level->clock().isStageEnded());
    // How often one click is heard is left open. What counts is that the second click adds nothing
    // to the number kept here.
    const s32 heard = requested->count;
    EXPECT_GT(heard, 0);
    f.rig.click(f.rig.scene->nextStageButton());
    EXPECT_EQ(requested->count, heard);
}

TEST(GamePlayClicksTest, TheSixthRefusedClickShowsTheFirstGoalsMicroTutorial) {
    ClickFixture f;
    ASSERT_NE(f.mill, nullptr);
    // The goal's name is also the id under which the micro-tutorial is looked for further down, so
    // the two must stay the same.
    RefHandle<TestGoal> goal = makeRef<TestGoal>("UpgradeMill");
    RefHandle<CEvent> shown = makeRef<GEventObjectiveShown>(goal.get(), goal->name);
    (void)f.rig.scene->handleEvent(shown.get());
    ASSERT_EQ(f.rig.scene->goalsPanel()->firstGoalObjectiveName(), NameId("UpgradeMill"));
    for (s32 i = 1; i <= 5; ++i) {
        f.rig.click(f.mill);
        EXPECT_EQ(f.rig.scene->orders().misclickCount(), i);
    }
    // Five refusals in a row, counted 1 to 5, do not yet start anything.
    EXPECT_EQ(f.rig.level->hints().showCountdown(), 0);
    f.rig.click(f.mill);
    // The sixth refusal does not leave the count at 6: it goes back to 0 as the tutorial is
    // queued.
    EXPECT_EQ(f.rig.scene->orders().misclickCount(), 0);
    EXPECT_EQ(f.rig.level->hints().pendingId(), NameId("UpgradeMill"));
    // Not at once: on the level's next tick.
    EXPECT_EQ(f.rig.level->hints().shownId(), NameId());
    (void)f.rig.level->onTimer(20);
    EXPECT_EQ(f.rig.level->hints().shownId(), NameId("UpgradeMill"));
}

// ---- The decision table ----

struct OrderCase {
    // Names the test as well as the row, so it must be unique and made of letters and digits only.
    const char* name;
    const char* place;
    // Puts the level into the row's state.
    std::function<void(PlayRig&, GBuildingNode*)> setup;
    bool order;
    // Whether the game hint must stand in its "Appear" state after the click.
    bool hint;
    s32 inaccessibleCues;
    s32 misclicks;
};

// Sets an absolute amount by adding the difference: with 10 in stock and 40 asked for it adds 30,
// and with 0 asked for it adds -10.
void setStock(PlayRig& rig, const char* resource, s32 amount) {
    rig.level->addResource(NameId(resource), amount - rig.level->getStock(NameId(resource)));
}

class GamePlayOrdersTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(GamePlayOrdersTest, AClickOnAPlaceOrdersOrRefuses) {
    if (!PlayRig::levelWorldPlayable()) GTEST_SKIP() << "the office and the on-road locations are not built yet";
    const OrderCase& c = GetParam();
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    kyr::test::ScriptedSound* inaccessible = rig.countCue("ObjectInaccessible");
    GMajorOfficeNode* office = rig.level->currentMajorOffice();
    ASSERT_NE(office, nullptr);
    // The stagecoach brings the player; the office's workers are at home.
    for (s32 t = 0; t < 60000 && !(rig.level->clock().isInputEnabled() && office->availableWorkers(NameId("Worker1")) >= 3);
         t += 20) {
        // Steps of 20 ms up to 60000 ms allow at most 3000 rounds; the loop leaves earlier once
        // input is open and three workers are free.
        rig.context().step(20);
    }
    ASSERT_GE(office->availableWorkers(NameId("Worker1")), 3);
    GBuildingNode* target = place(rig, c.place);
    ASSERT_NE(target, nullptr);
    // The stock is emptied before the row's setup runs, so a row lists just what it grants and the
    // "Without" rows are short by default. After the setup these lines would wipe out its grants.
    setStock(rig, "Gold", 0);
    setStock(rig, "Materials", 0);
    setStock(rig, "Food", 0);
    c.setup(rig, target);
    // Read after the setup, which may itself change the state. The row "Busy" starts out busy and
    // stays so, and must not pass for a new order.
    const s32 stateBefore = target->state();
    const s32 onRoadBefore =
        target->isKindOf(GameTypeId::OnRoadLocationNode) ? static_cast<GOnRoadLocationNode*>(target)->onRoadState() : 0;

    RefHandle<CEventSceneControlClicked> clicked = makeRef<CEventSceneControlClicked>(target);
    // The handler is called directly and returns false whether the click orders or is refused.
    // Nothing is stepped afterwards, so the checks below see what the call itself did.
    EXPECT_FALSE(rig.scene->onControlClicked(clicked.get()));

    bool ordered = false;
    if (target->isKindOf(GameTypeId::OnRoadLocationNode)) {
        // An on-road location keeps a state of its own, and any change of it counts as an order;
        // other places must have newly become Busy.
        ordered = static_cast<GOnRoadLocationNode*>(target)->onRoadState() != onRoadBefore;
    } else {
        ordered = target->state() == BuildingState::Busy && stateBefore != BuildingState::Busy;
    }
    EXPECT_EQ(ordered, c.order);
    EXPECT_EQ(stateOf(rig.scene->hints().gameHint()) == NameId("Appear"), c.hint);
    EXPECT_EQ(inaccessible->plays, c.inaccessibleCues);
    EXPECT_EQ(rig.scene->orders().misclickCount(), c.misclicks);
}

auto state(s32 s) {
    // The number is captured by value because the table is built long before its rows run, when
    // state()'s parameter is gone.
    return [s](PlayRig&, GBuildingNode* place) { place->setState(s, nullptr); };
}

INSTANTIATE_TEST_SUITE_P(
    Table, GamePlayOrdersTest,
    ::testing::Values(
        OrderCase{"UpgradeIdle", "Mill",
                  [](PlayRig& rig, GBuildingNode* p) {
                      p->setState(BuildingState::Idle, nullptr);
                      setStock(rig, "Materials", 40);
                  },
                  true, false, 0, 0},
        OrderCase{"UpgradeWithoutMaterials", "Mill", state(BuildingState::Idle), false, true, 0, 1},
        OrderCase{"UpgradeOutOfReach", "Mill",
                  [](PlayRig& rig, GBuildingNode* p) {
                      p->setState(BuildingState::Idle, nullptr);
                      setStock(rig, "Materials", 40);
                      // The materials suffice here, so reach alone refuses: a misclick but no
                      // hint, whereas a row short of materials expects both.
                      p->setReachable(false);
                  },
                  false, false, 0, 1},
        OrderCase{"RepairBroken", "Mill",
                  [](PlayRig& rig, GBuildingNode* p) {
                      p->setState(BuildingState::Broken, nullptr);
                      setStock(rig, "Gold", 15);
                  },
                  true, false, 0, 0},
        OrderCase{"RepairWithoutGold", "Mill", state(BuildingState::Broken), false, true, 0, 1},
        OrderCase{"PutOutFire", "Mill",
                  [](PlayRig& rig, GBuildingNode* p) {
                      p->setState(BuildingState::Burning, nullptr);
                      setStock(rig, "Food", 2);
                  },
                  true, false, 0, 0},
        OrderCase{"Capture", "Mill", [](PlayRig& rig, GBuildingNode*) { setStock(rig, "Gold", 15); }, true, false, 0,
                  0},
        OrderCase{"CaptureWithoutGold", "Mill", state(BuildingState::Foreign), false, true, 0, 1},
        OrderCase{"Busy", "Mill", state(BuildingState::Busy), false, false, 0, 0},
        OrderCase{"ArrivalPending", "Mill",
                  [](PlayRig& rig, GBuildingNode* p) {
                      p->setState(BuildingState::Idle, nullptr);
                      setStock(rig, "Materials", 40);
                      // Reach and materials are those of "UpgradeIdle", yet nothing is ordered.
                      // Unlike a refusal, a click ignored for the pending arrival costs no
                      // misclick.
                      rig.level->currentMajorOffice()->setArrivalPending(true);
                  },
                  false, false, 0, 0},
        OrderCase{"SiteWork", "Site", [](PlayRig& rig, GBuildingNode*) { setStock(rig, "Gold", 15); }, true, false, 0,
                  0},
        OrderCase{"SiteWithoutGold", "Site", [](PlayRig&, GBuildingNode*) {}, false, true, 1, 1},
        // Refused twice over (out of reach, short of gold): one misclick, and
        // the cue, asked for twice, plays once.
        OrderCase{"SiteOutOfReachWithoutGold", "Site", [](PlayRig&, GBuildingNode* p) { p->setReachable(false); },
                  false, true, 1, 1}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Collecting is immediate: the gold is checked right after the handler returns, with no step for a
// worker to walk there.
TEST(GamePlayOrdersPickUpTest, APickUpPlaceIsCollectedByAClick) {
    if (!PlayRig::levelWorldPlayable()) GTEST_SKIP() << "the office and the on-road locations are not built yet";
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    kyr::test::ScriptedSound* hide = rig.countCue("HideObject");
    auto* site = static_cast<GOnRoadLocationNode*>(place(rig, "Site"));
    ASSERT_NE(site, nullptr);
    site->yield().pickUp = true;
    // Whatever the level file gave the site is dropped first, so the 4 gold set next are its whole
    // content.
    site->resources().clear();
    site->resources()[NameId("Gold")] = 4;
    // The level may already hold gold, so the gain is measured from here: gold + 4 after the
    // click.
    const s32 gold = rig.level->getStock(NameId("Gold"));
    RefHandle<CEventSceneControlClicked> clicked = makeRef<CEventSceneControlClicked>(site);
    EXPECT_FALSE(rig.scene->onControlClicked(clicked.get()));
    EXPECT_EQ(rig.level->getStock(NameId("Gold")), gold + 4);
    EXPECT_EQ(hide->plays, 1);
    EXPECT_EQ(site->resources()[NameId("Gold")], 0);
}

}  // namespace
}  // namespace game::test
