// The game-play scene's tutorial slots and its reactions to the game events:
// which slot a script goes to and what it replaces, where a group tutorial
// is looked for, the objective tutorial request, the names refused outside
// the content, the press-click prompt, the stage checkpoint, the cues and
// the next-stage button, and the player's arrival at the stagecoach.
#include "engine/nodes/text_node.h"
#include "engine/scene/node_state.h"
#include "game/level/objects/dilizhans_node.h"
#include "game/level/objects/worker_node.h"
#include "game/rules/objective_kinds.h"
#include "tests/game/play/play_rig.h"
#include "tests/support/log_capture.h"

#include <string>

namespace game::test {
namespace {

// An empty name comes back for a missing node and for a node without a current state. A comparison
// with a state name then fails instead of crashing, but a "not equal" check passes for a node that
// does not exist.
NameId stateOf(const BaseNode* node) {
    const NodeState* state = node ? node->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

// Compares addresses only, after converting the controller to the base type the handler list
// holds. It is therefore also used on a controller that its slot has already let go.
bool hookedInto(const EventReceiver* receiver, const TutorialController* controller) {
    for (EventReceiver* handler : receiver->getPreHandlers()) {
        if (handler == static_cast<const EventReceiver*>(controller)) return true;
    }
    return false;
}

// Counts the events of one id that reach a receiver's pre-handlers.
class EventCounter : public EventReceiver {
public:
    explicit EventCounter(u32 id) : EventReceiver(EventCategory::Game), id_(id) {}
    // False reports the event as not handled, so counting does not claim the event for itself.
    bool handleEvent(CEvent* event) override {
        if (event->typeId() == id_) ++count;
        return false;
    }
    s32 count = 0;

protected:
    // With a protected destructor the counter cannot be a local variable; it has to be made with
    // makeRef and held in a RefHandle.
    ~EventCounter() override = default;

private:
    u32 id_;
};

// The limit is the same 60000 ms for every caller, and the expected times below build on it.
// Entering the stage is not enough to run its clock: a test that needs it also unpauses the level
// and calls setRandomEventsSuspended(false).
void enterStage(PlayRig& rig, s32 index, bool withoutTime = false) {
    (void)rig.post<GEventStageGroupStarted>(NameId("S"), nullptr, index, 60000, withoutTime, NameId(), array<NameId>());
}

TEST(TutorialSlotsTest, AGroupTutorialEndsTheLevelTutorial) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    GGamePlayScene* scene = rig.scene.get();
    // The slot drops the controller when the group tutorial replaces it. This handle keeps the
    // object alive so that its stopped flag can still be read afterwards.
    RefHandle<TutorialController> level = RefHandle<TutorialController>::share(scene->tutorials().slot(1));
    ASSERT_TRUE(level);

    EXPECT_TRUE(scene->tutorials().playGroupTutorial(stringw(u"GroupTutorial.xml"), false));
    EXPECT_EQ(scene->tutorials().slot(1), nullptr);
    EXPECT_TRUE(level->isStopped());
    EXPECT_FALSE(hookedInto(scene, level.get()));
    EXPECT_FALSE(hookedInto(rig.level.get(), level.get()));
    TutorialController* group = scene->tutorials().slot(2);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(hookedInto(scene, group));
    EXPECT_TRUE(hookedInto(rig.level.get(), group));
    // Slot 2's skip button is a click-to-continue button.
    EXPECT_TRUE(group->skipButtonVisible);
    // Stopping slot 2 marks the objective tutorial as finished.
    rig.level->clock().setTutorialStopped(false);
    scene->tutorials().stop(2, false);
    // The flag was lowered just before the stop, so finding it raised shows that stopping the slot
    // raised it.
    EXPECT_TRUE(rig.level->clock().isTutorialStopped());
    EXPECT_FALSE(hookedInto(scene, group));

    // A location tutorial goes to slot 3 and ends the others too; without a
    // subject nothing plays.
    ASSERT_TRUE(scene->tutorials().playGroupTutorial(stringw(u"GroupTutorial.xml"), false));
    scene->playLevelTutorial(stringw(u"SiteTutorial.xml"), NameId());
    // The refused call must also leave the running tutorial alone, so the subject has to be
    // checked before the other slots are ended.
    EXPECT_NE(scene->tutorials().slot(2), nullptr);
    scene->playLevelTutorial(stringw(u"SiteTutorial.xml"), NameId("Site"));
    EXPECT_EQ(scene->tutorials().slot(2), nullptr);
    ASSERT_NE(scene->tutorials().slot(3), nullptr);
    // The subject's name is handed to the script as its default character state.
    EXPECT_EQ(scene->tutorials().slot(3)->defaultCharacterState, NameId("Site"));
    EXPECT_TRUE(scene->tutorials().slot(3)->isStarted());
}

// The first stage with common set searches both folders, later stages with common set only the
// common one, and a lookup without common only the level folder. So stage 1 misses
// "GroupTutorial.xml" with common set and finds it without.
TEST(TutorialSlotsTest, AGroupTutorialIsLookedForByStage) {
    struct Case {
        s32 stage;
        bool common;
        const c16* file;
        bool found;
    };
    // "GroupTutorial.xml" lies in the level folder only,
    // "StageCompleteTutorial.xml" in "levels/common/" only.
    const Case cases[] = {
        {0, true, u"GroupTutorial.xml", true},
        {0, true, u"StageCompleteTutorial.xml", true},
        {1, true, u"GroupTutorial.xml", false},
        {1, true, u"StageCompleteTutorial.xml", true},
        {0, false, u"StageCompleteTutorial.xml", false},
        {1, false, u"GroupTutorial.xml", true},
    };
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stage << " " << c.common << " " << toUtf8(stringw(c.file)));
        enterStage(rig, c.stage);
        // The lookup depends on the clock's stage index, so the posted event must have moved it
        // before the tutorial is asked for.
        ASSERT_EQ(rig.level->clock().stageIndex(), c.stage);
        EXPECT_EQ(rig.scene->tutorials().playGroupTutorial(stringw(c.file), c.common), c.found);
        // Some failing cases follow one that filled slot 2. The third expects it empty right after
        // the second put a tutorial there, so an old tutorial must not outlive a new stage whose
        // lookup fails.
        EXPECT_EQ(rig.scene->tutorials().slot(2) != nullptr, c.found);
    }
}

TEST(TutorialSlotsTest, AnObjectiveTutorialThatCannotPlayCountsAsPlayed) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    struct Case {
        const c16* file;
        bool finished;
    };
    // A file that can play leaves the tutorial unfinished until it stops; a missing file and an
    // empty name count as finished at once.
    const Case cases[] = {{u"GroupTutorial.xml", false}, {u"Missing.xml", true}, {u"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(stringw(c.file)));
        // The flag starts as the opposite of the expected value, so every case has to change it:
        // the playable file must lower it and the other two must raise it.
        rig.level->clock().setTutorialStopped(!c.finished);
        // The request counts as handled even when nothing can be played.
        EXPECT_TRUE(rig.post<GEventObjectiveTutorialRequest>(stringw(c.file)));
        EXPECT_EQ(rig.level->clock().isTutorialStopped(), c.finished);
    }
}

TEST(TutorialSlotsTest, TutorialNamesOutsideTheContentAreRefused) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    // The file really exists and holds a tutorial script, so a failure below cannot be blamed on a
    // missing file.
    rig.dir().write("outside.xml", "<Tutorial><Hint><Text Value=\"x\"/></Hint></Tutorial>");
    ASSERT_TRUE(rig.loadAll());
    const std::string absolute = rig.dir().file("outside.xml");
    // Two ways out of the content are tried: a relative name that climbs above the level folder,
    // and an absolute path.
    for (const stringw& name : {stringw(u"../../../outside.xml"), fromUtf8(absolute.c_str())}) {
        SCOPED_TRACE(toUtf8(name));
        // A new capture for each name, so the message of the first refusal cannot satisfy the
        // check for the second.
        kyr::test::LogCapture log;
        EXPECT_FALSE(rig.scene->tutorials().playGroupTutorial(name, false));
        EXPECT_TRUE(log.contains("ERR: Tutorial file refused, outside the content: "));
        EXPECT_EQ(rig.scene->tutorials().slot(2), nullptr);
    }
}

TEST(TutorialSlotsTest, ThePressClickPromptComesAtTheStartOfLaterStages) {
    // The level index counts from zero, as the stage index does: level 6 and stage 2 appear in the
    // prompt as "7.3".
    PlayRig rig(6);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    BaseNode* prompt = rig.scene->tutorials().pressClickPrompt();
    ASSERT_NE(prompt, nullptr);
    // The first stage has the title plate instead.
    enterStage(rig, 0);
    EXPECT_FALSE(prompt->isVisible());

    // Level 7, third stage: "7.3", with a clock.
    rig.level->setPaused(false);
    enterStage(rig, 2);
    EXPECT_TRUE(prompt->isVisible());
    BaseNode* text = prompt->findChild(NameId("TextLevel"), -1);
    EXPECT_EQ(static_cast<TextNode*>(text)->getText(), stringw(u"Level 7.3"));
    EXPECT_EQ(stateOf(prompt->findChild(NameId("Clock"), 1)), NameId("TimeOn"));

    // The next click closes it and lets the places work (4107).
    RefHandle<EventCounter> closed = makeRef<EventCounter>(GameEventId::PressClickClosed);
    // The counter is hooked in before the click, because closing the prompt sends its event during
    // the click.
    rig.level->addPreHandler(closed.get());
    rig.level->setRandomEventsSuspended(false);
    rig.click(prompt);
    EXPECT_FALSE(prompt->isVisible());
    EXPECT_EQ(closed->count, 1);

    // A stage that starts while a tutorial pauses the level shows it when
    // that tutorial finishes.
    rig.level->setPaused(true);
    enterStage(rig, 1, true);
    EXPECT_FALSE(prompt->isVisible());
    // The prompt is held back, not dropped: the pending flag remembers it, and showing the prompt
    // clears the flag.
    EXPECT_TRUE(rig.scene->tutorials().isPressClickPending());
    EXPECT_TRUE(rig.post<GEventTutorialFinished>());
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(rig.scene->tutorials().isPressClickPending());
    // This stage was entered without time, and the prompt still knows it after the wait.
    EXPECT_EQ(stateOf(prompt->findChild(NameId("Clock"), 1)), NameId("TimeOff"));
}

TEST(TutorialSlotsTest, TheStageCompleteGroupPassesOrFailsTheStageCheckpoint) {
    struct Case {
        s32 elapsedMs;
        bool passed;
        s32 progressMs;
    };
    // Finishing with 20 s left adds them to the progress; past the limit the
    // checkpoint fails and the progress stays where the limit stopped it.
    const Case cases[] = {{40000, true, 60000}, {61000, false, 59980}};
    // With a limit of 60000 ms, 40000 elapsed leaves 20000, and 40000 + 20000 gives a progress of
    // 60000. In the late case progress ends at 59980, one 20 ms step short of the limit, because
    // the step that reaches the limit is no longer added.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsedMs);
        // Each case needs a fresh rig, since the first one closes the checkpoint and moves the
        // progress.
        PlayRig rig;
        ASSERT_TRUE(rig.ready());
        ASSERT_TRUE(rig.start());
        rig.level->setPaused(false);
        enterStage(rig, 0);
        rig.level->setRandomEventsSuspended(false);
        // Only the level's timer is stepped, not the scene's tick, so the time bar gives no
        // warnings on the way. The loop makes 2000 steps for 40000 ms and 3050 for 61000 ms.
        for (s32 t = 0; t < c.elapsedMs; t += 20) (void)rig.level->onTimer(20);
        // The elapsed time goes on counting past the limit, unlike the progress checked below.
        ASSERT_EQ(rig.level->clock().stageElapsed(), c.elapsedMs);
        (void)rig.post<GEventGroupActivated>(NameId("Closing"), 1, stringw(), stringw(), stringw(), nullptr, stringw(),
                                             false, true);
        GProgressBarWithCheckpointsNode* bar = rig.scene->timeBar().bar();
        // Passed here only means that the checkpoint is closed, which holds in both cases; the
        // status tells success from failure.
        EXPECT_TRUE(bar->isCheckpointPassed(0));
        EXPECT_EQ(bar->checkpoints()[0].status, c.passed ? CheckpointStatus::PassedOk : CheckpointStatus::PassedFail);
        EXPECT_EQ(rig.level->clock().stageInTime(), c.progressMs);
        EXPECT_FALSE(rig.scene->timeBar().isTimeOverPlayed());
    }
}

TEST(TutorialSlotsTest, ObjectiveEventsPlayTheirCuesAndMoveTheNextStageButton) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    rig.enter();
    kyr::test::ScriptedSound* newTask = rig.countCue("NewTask");
    kyr::test::ScriptedSound* endTask = rig.countCue("EndTask");
    kyr::test::ScriptedSound* taskComplete = rig.countCue("TaskComplete");
    // Three kinds of objective take different paths: an ordinary goal, the one that asks the
    // player to end the stage, and the compressed one whose completion hides the button again.
    RefHandle<GObjective> goal = makeRef<GWorkersLevelObjective>();
    RefHandle<GObjective> closing = makeRef<GUserStageCompleteObjective>();
    RefHandle<GObjective> compressed = makeRef<GMajorCompressedObjective>();
    BaseNode* next = rig.scene->nextStageButton();

    (void)rig.post<GEventObjectiveActivated>(goal.get(), goal->name);
    EXPECT_EQ(newTask->plays, 1);
    (void)rig.post<GEventObjectiveActivated>(closing.get(), closing->name);
    EXPECT_EQ(endTask->plays, 1);
    // The closing objective has its own cue in place of the ordinary one, so the first count must
    // not move.
    EXPECT_EQ(newTask->plays, 1);
    EXPECT_EQ(stateOf(next), NameId("Show"));

    auto complete = [&rig](GObjective* objective) {
        (void)rig.post<GEventObjectiveComplete>(objective, objective->name, stringw(), stringw(), stringw(), stringw(),
                                                false, stringc(), false);
    };
    complete(goal.get());
    EXPECT_EQ(taskComplete->plays, 1);
    complete(compressed.get());
    // The compressed objective completes without a sound: the count is still the one from the
    // ordinary goal.
    EXPECT_EQ(taskComplete->plays, 1);
    EXPECT_EQ(stateOf(next), NameId("Hide"));
}

// Two conditions must hold together: the one arriving is the player, and the place is the coach's
// target. The first two arrivals each meet just one of them and must not send the event.
TEST(TutorialSlotsTest, ThePlayerArrivingAtTheStagecoachsDestinationLetsItGo) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    GDilizhansNode* coach = rig.level->stagecoach();
    ASSERT_NE(coach, nullptr);
    // Without a destination the comparisons below would prove nothing.
    ASSERT_NE(coach->target(), nullptr);
    RefHandle<EventCounter> arrived = makeRef<EventCounter>(GameEventId::PlayerArrived);
    rig.level->addPreHandler(arrived.get());
    // The two nodes are set up alike except for their kind, so the kind alone decides between
    // them.
    RefHandle<GWorkerNode> player = makeRef<GWorkerNode>(ResourceKey());
    player->setKind(NameId("Player1"));
    RefHandle<GWorkerNode> worker = makeRef<GWorkerNode>(ResourceKey());
    worker->setKind(NameId("Worker1"));

    EXPECT_TRUE(rig.post<GEventWorkerArrived>(coach->target(), worker.get()));
    EXPECT_EQ(arrived->count, 0);
    GBuildingNode* elsewhere = nullptr;
    for (GBuildingNode* place : rig.level->layout().places()) {
        // Any place but the target will do; the loop keeps the last one it meets, and the
        // assertion after it fails if the target is the only place.
        if (place != coach->target()) elsewhere = place;
    }
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_TRUE(rig.post<GEventWorkerArrived>(elsewhere, player.get()));
    EXPECT_EQ(arrived->count, 0);
    EXPECT_TRUE(rig.post<GEventWorkerArrived>(coach->target(), player.get()));
    EXPECT_EQ(arrived->count, 1);
}

TEST(TutorialSlotsTest, TheHudFollowsTheLevelsEvents) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.start());
    GGamePlayScene* scene = rig.scene.get();

    // The office's workers leave: the bottom panel's buttons look unpressed.
    BaseNode* bottom = scene->gameMenu()->findChild(NameId("BottomPanel"), 1);
    ASSERT_NE(bottom, nullptr);
    (void)rig.post<GEventWorkersDispatched>(NameId("Player1"));
    // The player leaving must not change the buttons. A missing slot would pass this check too,
    // but the equality check on the same slot below would then fail.
    EXPECT_NE(stateOf(bottom->findChild(NameId("Slot1"), 1)), NameId("NotPress"));
    (void)rig.post<GEventWorkersDispatched>(NameId("Worker1"));
    EXPECT_EQ(stateOf(bottom->findChild(NameId("Slot1"), 1)), NameId("NotPress"));
    EXPECT_EQ(stateOf(bottom->findChild(NameId("Slot2"), 1)), NameId("NotPress"));

    // A completed location no longer hears the tutorials.
    TutorialController* tutorial = scene->tutorials().slot(1);
    ASSERT_NE(tutorial, nullptr);
    // The cast keeps a null result null, so the assertion that follows still catches a missing
    // location.
    auto* site = static_cast<GOnRoadLocationNode*>(rig.level->layout().findLocationByName(NameId("Site")));
    ASSERT_NE(site, nullptr);
    ASSERT_TRUE(hookedInto(site, tutorial));
    RefHandle<CEvent> completed = makeRef<GEventOnRoadLocationCompleted>(site, nullptr, map<NameId, s32>());
    // The event goes straight to the scene instead of through the rig, so the result is the
    // scene's own: it reacts but leaves the event unhandled.
    EXPECT_FALSE(scene->handleEvent(completed.get()));
    EXPECT_FALSE(hookedInto(site, tutorial));
    // Only the completed location is unhooked; the tutorial itself keeps running and still hears
    // the level.
    EXPECT_TRUE(hookedInto(rig.level.get(), tutorial));

    // Nothing to craft: the common tutorial, only while no tutorial runs.
    EXPECT_TRUE(rig.post<GEventNoItemsToCraft>());
    // The level tutorial still holds slot 1, so the event is handled but starts nothing.
    EXPECT_EQ(scene->tutorials().slot(2), nullptr);
    scene->tutorials().stop(1, true);
    EXPECT_TRUE(rig.post<GEventNoItemsToCraft>());
    EXPECT_NE(scene->tutorials().slot(2), nullptr);

    // The stagecoach has brought the workers: the office takes orders again.
    GMajorOfficeNode* office = rig.level->currentMajorOffice();
    ASSERT_NE(office, nullptr);
    // Set by hand, so that the cleared flag below can only come from the arrival event.
    office->setArrivalPending(true);
    EXPECT_TRUE(rig.post<GEventDilizhansArrived>());
    EXPECT_FALSE(office->isArrivalPending());
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

TEST(TutorialSlotsTest, SlotNumbersOutsideOneToThreeAreIgnored) {
    PlayRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.loadAll());
    GTutorialSlots& slots = rig.scene->tutorials();
    ASSERT_NE(slots.slot(1), nullptr);
    // Zero and 4 lie right beside the valid range, and the last value is the largest a u32 can
    // hold. Numbering starts at one, so a careless "n - 1" would wrap around for zero.
    for (const u32 n : {0u, 4u, 100u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(slots.slot(n), nullptr);
        slots.stop(n, false);
        // Stopping a slot that does not exist must not fall through to a real one.
        EXPECT_NE(slots.slot(1), nullptr);
    }
    EXPECT_FALSE(slots.isEmpty());
    slots.stop(1, true);
    EXPECT_TRUE(slots.isEmpty());
    EXPECT_FALSE(slots.isBusy());
}

// A reminder waits while any slot is taken; in slot 2 it starts only once
// the level has started.
TEST(TutorialSlotsTest, AReminderTakesSlotTwoOnlyWhenAllSlotsAreFree) {
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        PlayRig rig;
        ASSERT_TRUE(rig.ready());
        // A rig that is only loaded has its tutorials in place, but its level has not started.
        ASSERT_TRUE(started ? rig.start() : rig.loadAll());
        GTutorialSlots& slots = rig.scene->tutorials();
        ASSERT_TRUE(slots.playGroupTutorial(stringw(u"GroupTutorial.xml"), false));
        TutorialController* group = slots.slot(2);
        ASSERT_NE(group, nullptr);
        slots.showReminderHint(stringw(u"Keep going"));
        // The same controller must still be there: the reminder neither replaces nor restarts the
        // running tutorial.
        EXPECT_EQ(slots.slot(2), group);

        slots.stop(2, true);
        // The group tutorial has already ended the one in slot 1, so this stop may find the slot
        // empty.
        slots.stop(1, true);
        // The refused reminder was not kept for later: freeing the slots does not bring it back,
        // and it has to be asked for again.
        ASSERT_TRUE(slots.isEmpty());
        slots.showReminderHint(stringw(u"Keep going"));
        ASSERT_NE(slots.slot(2), nullptr);
        EXPECT_EQ(slots.slot(2)->isStarted(), started);
        // The hooks are made when the slot is filled, whether or not the hint has started.
        EXPECT_TRUE(hookedInto(rig.scene.get(), slots.slot(2)));
        EXPECT_TRUE(hookedInto(rig.level.get(), slots.slot(2)));
    }
}

}  // namespace
}  // namespace game::test
