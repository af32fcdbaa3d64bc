// The stagecoach: who comes and when (20 ms steps), moving between offices
// after the wizard has left, and the three outcomes of the player's
// arrival.
#include "tests/game/level/level_rig.h"

#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/rules/level_objective.h"
#include "game/level/tasks/game_task.h"
#include "tests/support/xml_buffer.h"

#include <string>

namespace game::test {
namespace {

// Looks only at the direct children of the effects layer. The type check comes first because the
// cast to a worker is valid only after it.
s32 countKind(GGameLevelScene* level, NameId kind) {
    s32 n = 0;
    for (BaseNode* child : level->effectsLayer()->getChildren()) {
        if (child->isKindOf(GameTypeId::WorkerNode) && static_cast<GWorkerNode*>(child)->kind() == kind) ++n;
    }
    return n;
}

// The text is static so that the returned pointer outlives the call. The next call overwrites it,
// so a result has to be used before another one is asked for.
const char* levelWith(const char* personages) {
    static std::string text;
    text = std::string("<Level><Workers Name=\"Worker1\" Value=\"2\"/><Player Name=\"Player1\"/><InitPersonages>") +
           personages + "</InitPersonages></Level>";
    return text.c_str();
}

TEST(DilizhansNodeTest, TheWizardComesOnTheFortiethStepAndNoTrollFollows) {
    // The troll is listed with a count of 0, which must have the same effect as leaving him out:
    // hasTroll is false below.
    WorldFixture f(worldLevel(), levelWith("<CharacterWizard1 Value=\"1\"/><CharacterTroll1 Value=\"0\"/>"));
    ASSERT_TRUE(f.office);
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    coach->start(f.office, vector3d(600, 48, 0));
    EXPECT_EQ(countKind(f.level.get(), names::Player1()), 1);
    EXPECT_TRUE(f.office->isTickEnabled());
    EXPECT_TRUE(coach->hasWizard());
    EXPECT_FALSE(coach->hasTroll());
    EXPECT_TRUE(coach->wizardPending());
    GWorkerNode* player = nullptr;
    // Each pass overwrites the pointer, so the last child of the layer is kept. The checks below
    // hold only if that child is the player.
    for (BaseNode* child : f.level->effectsLayer()->getChildren()) player = static_cast<GWorkerNode*>(child);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->getPosition(), vector3d(600, 48, 0));
    EXPECT_EQ(player->home(), f.office);
    EXPECT_EQ(player->target(), f.office);
    EXPECT_EQ(player->workerState(), WorkerState::Waiting);
    EXPECT_EQ(player->speed(), 250);  // the stagecoach's speed
    EXPECT_FALSE(player->getCanBeHit());
    // The office counts the player from the start of the trip, although he is still Waiting at the
    // coach's position.
    EXPECT_EQ(f.office->workerCount(names::Player1()), 1);

    s32 step = 0;
    // The limit of 100 steps ends the loop if no wizard comes. The check on the step count then
    // fails instead of the test running on for good.
    while (countKind(f.level.get(), names::level::CharacterWizard1()) == 0 && step < 100) {
        (void)coach->step(20);
        ++step;
    }
    // Forty steps of 20 ms make a delay of 800 ms.
    EXPECT_EQ(step, 40);
    // The turn passes to the troll even though this level has none. Only when that turn comes up
    // is he found missing.
    EXPECT_TRUE(coach->trollPending());
    // A second delay of 800 ms passes for the troll's turn. A timer of -1 means that the coach has
    // stopped counting.
    for (s32 i = 0; i < 40; ++i) (void)coach->step(20);
    EXPECT_EQ(coach->timer(), -1);
    EXPECT_EQ(countKind(f.level.get(), names::level::CharacterTroll1()), 0);
}

TEST(DilizhansNodeTest, WithoutCompanionsTheTimerStopsAfterOneDelay) {
    WorldFixture f(worldLevel(), levelWith(""));
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    coach->start(f.office, vector3d(600, 48, 0));
    // With no wizard to wait for, the coach begins directly with the troll's turn, so there is one
    // delay here and not two.
    EXPECT_TRUE(coach->trollPending());
    // The timer is still running after 39 steps, at 780 ms. The fortieth reaches 800 and stops it,
    // which pins the delay to the exact step.
    for (s32 i = 0; i < 39; ++i) (void)coach->step(20);
    EXPECT_NE(coach->timer(), -1);
    (void)coach->step(20);
    EXPECT_EQ(coach->timer(), -1);
    // The player came, beside the level's two workers at the office.
    EXPECT_EQ(countKind(f.level.get(), names::Player1()), 1);
    EXPECT_EQ(countKind(f.level.get(), names::level::CharacterTroll1()), 0);
    EXPECT_EQ(countKind(f.level.get(), names::level::CharacterWizard1()), 0);
}

TEST(DilizhansNodeTest, MovingBetweenOfficesSendsTheTrollOnlyAfterTheWizardLeft) {
    WorldFixture f;
    // The office that is left is made by hand and is not part of the fixture's tree, so it has to
    // be given its level explicitly.
    RefHandle<GMajorOfficeNode> from = makeRef<GMajorOfficeNode>(ResourceKey());
    from->setLevelScene(f.level.get());
    RefHandle<GWorkerNode> wizard = f.worker(names::level::CharacterWizard1());
    RefHandle<GWorkerNode> troll = f.worker(names::level::CharacterTroll1());
    // Both companions belong to the old office before the transfer starts, and the coach then
    // reports both as travelling.
    from->adoptWorker(wizard.get());
    from->adoptWorker(troll.get());
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    // The office the party goes to comes first and the one it leaves second.
    coach->startTransfer(f.office, from.get());
    EXPECT_TRUE(coach->hasWizard());
    EXPECT_TRUE(coach->hasTroll());
    EXPECT_TRUE(coach->wizardPending());
    for (s32 i = 0; i < 7; ++i) (void)coach->step(20);  // 140 ms
    EXPECT_TRUE(coach->wizardPending());
    (void)coach->step(20);  // 160: the wizard's turn
    EXPECT_TRUE(coach->trollPending());
    // The timer starts again from 0 for the troll, so his delay is measured from the wizard's turn
    // and not from the start of the transfer.
    EXPECT_EQ(coach->timer(), 0);
    // These 400 ms are far more than the 160 the wizard's turn took, so the delay alone would long
    // have let the troll go.
    for (s32 i = 0; i < 20; ++i) (void)coach->step(20);
    EXPECT_NE(coach->timer(), -1);  // the troll waits for the wizard to leave
    // The old office is told that the wizard has gone. The very next step sends the troll and
    // stops the timer, with no fresh delay.
    from->workerLeft(wizard.get());
    (void)coach->step(20);
    EXPECT_EQ(coach->timer(), -1);
}

TEST(DilizhansNodeTest, ThePlayersArrivalInTheLastStageWithoutAnOfficeEndsTheTrip) {
    WorldFixture f;
    // With a single stage, stage 0 is also the last one, which is the case this test needs.
    f.level->setLevelObjective(f.objective(1).get());
    ASSERT_EQ(f.level->levelObjective()->stageCount(), 1u);
    // stageIndex -1 is not the last stage (0): a stage must run.
    RefHandle<GEventStageGroupStarted> started =
        makeRef<GEventStageGroupStarted>(NameId("S0"), nullptr, 0, 60000, false, NameId(), array<NameId>());
    (void)f.level->handleEvent(started.get());
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    // The mill stands in for the destination because it is a building but not an office, so there
    // is nothing to expand on arrival.
    coach->start(f.mill, vector3d(600, 48, 0));
    // The event is handed to the coach directly, so the player does not have to walk the way
    // first.
    RefHandle<CEvent> arrived = makeRef<GEventPlayerArrived>();
    EXPECT_TRUE(coach->handleEvent(arrived.get()));
    EXPECT_TRUE(f.level->clock().hasNoStagecoach());
    // Input stays off here, unlike in the two other outcomes, where it ends up enabled.
    EXPECT_FALSE(f.level->clock().isInputEnabled());
}

TEST(DilizhansNodeTest, InAnExpandingStageTheOfficeIsExpandedByATaskThatReportsTheArrival) {
    WorldFixture f;
    f.level->setLevelObjective(f.objective(2).get());
    // Entering the level must bring up a stage that shows the office. The next line asserts it,
    // since without it the arrival would take another branch.
    ASSERT_TRUE(f.rig.enter(f.level.get()));
    ASSERT_TRUE(f.level->clock().stageShowsOffice());
    // The office must not be expanded yet, or the arrival would do nothing, as the end of this
    // test shows.
    f.office->setExpanded(false);
    // Paused beforehand, so that the check further down can see the arrival release the pause.
    f.level->setPaused(true);
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    coach->start(f.office, vector3d(600, 48, 0));
    RefHandle<CEvent> arrived = makeRef<GEventPlayerArrived>();
    EXPECT_TRUE(coach->handleEvent(arrived.get()));
    EXPECT_TRUE(f.office->isExpanded());
    EXPECT_EQ(f.office->state(), BuildingState::Busy);
    EXPECT_TRUE(f.office->currentTask());
    EXPECT_FALSE(f.level->isPaused());
    // The pause ends at once, but input waits for the office's task, so the player cannot act on
    // an office that is still being expanded.
    EXPECT_FALSE(f.level->clock().isInputEnabled());
    // The task completes after "MajorOfficeExpandingTime" and posts 4128:
    // input is on.
    f.rig.context().run(1900);
    // The office is still Busy after 1900 ms and done after 2200 in all. The expanding time lies
    // between the two, and the test does not depend on its exact value.
    EXPECT_EQ(f.office->state(), BuildingState::Busy);
    EXPECT_FALSE(f.level->clock().isInputEnabled());
    f.rig.context().run(300);
    EXPECT_EQ(f.office->state(), BuildingState::Idle);
    // The finished task is dropped, which leaves the office free to take another.
    EXPECT_EQ(f.office->currentTask(), nullptr);
    EXPECT_TRUE(f.level->clock().isInputEnabled());

    // An office that is expanded already: nothing more happens.
    f.level->clock().setInputEnabled(false);
    (void)coach->handleEvent(arrived.get());
    EXPECT_EQ(f.office->state(), BuildingState::Idle);
    // Input was switched off just before the second arrival. That it stays off shows that no new
    // task was started, since its end would have enabled input.
    EXPECT_FALSE(f.level->clock().isInputEnabled());
}

TEST(DilizhansNodeTest, OtherwiseTheArrivalUnpausesAndEnablesInput) {
    WorldFixture f;
    f.level->setLevelObjective(f.objective(2).get());
    // The stage is announced by an event instead of by entering the level. The assertion after it
    // makes sure that this stage does not show the office.
    RefHandle<GEventStageActivated> activated = makeRef<GEventStageActivated>(
        NameId(), NameId(), true, false, true, array<NameId>(), NameId());
    (void)f.level->handleEvent(activated.get());
    ASSERT_FALSE(f.level->clock().stageShowsOffice());
    // The pause is set first so that its release can be seen. Here both the pause and the input
    // lock end within the one call, with no task in between.
    f.level->setPaused(true);
    RefHandle<GDilizhansNode> coach = makeRef<GDilizhansNode>(ResourceKey(), f.level.get(), nullptr, f.level.get());
    coach->start(f.office, vector3d(600, 48, 0));
    RefHandle<CEvent> arrived = makeRef<GEventPlayerArrived>();
    EXPECT_TRUE(coach->handleEvent(arrived.get()));
    EXPECT_FALSE(f.level->isPaused());
    EXPECT_TRUE(f.level->clock().isInputEnabled());
}

}  // namespace
}  // namespace game::test
