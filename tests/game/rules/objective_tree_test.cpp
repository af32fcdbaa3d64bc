// The objective tree driven as the level drives it, against a stand-in
// owner: the events a two-stage level posts from its first stage activation
// to its completion, and the group rules (forced checks, "Show" and
// "Activate", skippable objectives, the stage start signal, the group's
// generators, groups left without objectives).
#include "game/rules/group_objective.h"
#include "game/rules/level_objective.h"
#include "game/rules/stage_objective.h"
#include "tests/game/rules/objective_test_support.h"
#include "tests/support/game_context.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game {
namespace {

using Texts = std::vector<std::string>;

// Runs the objective tree against a FakeOwner and compares the events it posts, in order, as short
// texts. A test loads a level, activates it, sends the stage's start signal with endNodeState,
// then changes plain fields of the owner and calls check to let the tree react. The owner answers
// the tree's questions from those fields and resets some of them itself when certain events
// arrive, so a flag set for one stage may have to be set again for the next. posted returns and
// clears what has gathered in the owner's log, which splits the course into steps.
class ObjectiveTreeTest : public ::testing::Test {
protected:
    void loadFixture(const std::string& path) { load(test::fixtureReader(path)); }
    void loadText(const std::string& xml) { load(kyr::test::xmlReaderFor(xml)); }

    // The owner has to be set for the stages and groups to join its scene node; without that,
    // endNodeState, click and pauseRequest would reach nobody.
    void load(const RefHandle<XmlReader>& reader) {
        level = makeRef<GLevelObjective>();
        level->setOwner(&owner);
        level->readXml(reader.get());
    }

    // The events since the last call.
    Texts posted() {
        // The texts are copied into the running list before the log is cleared, so that list
        // covers only what was fetched through this method. Event pointers taken from the log must
        // be used before this call, since the log gives up its handles here.
        Texts texts = owner.sink->texts();
        all.insert(all.end(), texts.begin(), texts.end());
        owner.sink->clear();
        return texts;
    }

    // The result says whether the level is still running: true even while a stage waits for its
    // start signal, false once the level is complete or if it has no stages to run.
    bool check(bool force = false) { return level->check(force); }

    GStageObjective* stage(s32 index) const { return level->stageAt(index); }
    GGroupObjective* group(s32 stageIndex, s32 groupIndex) const { return stage(stageIndex)->groupAt(groupIndex); }

    test::GameTestContext context;
    test::FakeOwner owner;
    // Declared after the owner and so destroyed before it, while the scene node that its stages
    // and groups must leave still exists.
    RefHandle<GLevelObjective> level;
    Texts all;
};

// In the texts, 4098, 4099 and 4100 are a stage's activation, group start and completion; 4101 and
// 4102 a group's activation and completion; 4103, 4104 and 4105 an objective's activation,
// completion and showing. 4097 closes each pass over a running group, and 4096 ends the level.
TEST_F(ObjectiveTreeTest, TwoStageLevelPostsItsWholeCourse) {
    loadFixture("TwoStageLevel/LevelConfiguration.xml");
    ASSERT_EQ(level->stageCount(), 2u);

    level->activate();
    EXPECT_EQ(posted(), (Texts{"4098 Stage1"}));
    // Nothing runs before the stage's start signal.
    EXPECT_TRUE(check());
    EXPECT_EQ(posted(), Texts{});

    // The signal starts the opening group first and posts 4099 last. The opening objective is
    // hidden, so it is activated without a 4105.
    owner.endNodeState();
    EXPECT_EQ(posted(), (Texts{"4101 GGroupObjective", "4103 FirstPhantomObjective", "4099 Stage1"}));

    EXPECT_TRUE(check());
    EXPECT_EQ(posted(), (Texts{"4097"}));

    // A single check finishes the opening group and activates the next one. Hire is visible and
    // gets both 4103 and 4105; Build is hidden and gets only 4103 for now.
    owner.stagecoachArrived = true;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 FirstPhantomObjective", "4097", "4102 GGroupObjective", "4101 G1", "4103 Hire",
                               "4105 Hire", "4103 Build"}));

    // Meets the three workers Hire asks for. Its "Show" list then reveals Build, which was already
    // active and so gets a 4105 without another 4103.
    owner.workers = 3;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Hire", "4105 Build", "4097"}));

    // Counts for this group only: the owner empties its history on the 4102 that follows.
    owner.addHistory(HistoryAction::Build, "Mill", "Mill1", 0);
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Build", "4097", "4102 G1", "4101 G2", "4103 Bread", "4105 Bread"}));

    // Bread asks for two. Its "Activate" list then enables Gold, which had been passed over when
    // the group started.
    owner.crafted[NameId("Bread")] = 2;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Bread", "4103 Gold", "4105 Gold", "4097"}));

    // Neither record reaches the required 1500 alone; together they make 1600, so the amounts are
    // added up.
    owner.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Quarry1", 1000);
    owner.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Quarry2", 600);
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Gold", "4097", "4102 G2", "4101 GGroupObjective", "4103 UserStageCompleteObjective",
                               "4103 MajorCompressedObjectiveName"}));

    owner.stageEnded = true;
    check();
    // The office's compression is still to come.
    EXPECT_EQ(posted(), (Texts{"4104 UserStageCompleteObjective", "4097"}));
    // Finishing the last group ends the stage and activates the next one within the same check.
    // The new stage then waits for a start signal of its own.
    owner.officeCompressed = true;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 MajorCompressedObjectiveName", "4097", "4102 GGroupObjective", "4100 Stage1",
                               "4098 Stage2"}));
    EXPECT_EQ(level->currentStage, 1);

    owner.endNodeState();
    EXPECT_EQ(posted(), (Texts{"4101 GGroupObjective", "4103 FirstPhantomObjective", "4099 Stage2"}));

    // Has to be set again, because the owner cleared it when Stage2 was activated.
    owner.stagecoachArrived = true;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 FirstPhantomObjective", "4097", "4102 GGroupObjective", "4101 G3", "4103 Repair",
                               "4105 Repair"}));

    // Repair names a tutorial for its completion. Once its goal is met it posts 4136 a single time
    // and stays incomplete until the owner reports the tutorial finished, so the group is held
    // until then.
    owner.addHistory(HistoryAction::Repair, "Mill", "Mill1", 0);
    owner.tutorialFinished = false;
    check();
    EXPECT_EQ(posted(), (Texts{"4136", "4097"}));
    check();
    EXPECT_EQ(posted(), (Texts{"4097"}));
    owner.tutorialFinished = true;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Repair", "4097", "4102 G3", "4101 GGroupObjective",
                               "4103 UserStageCompleteObjective", "4103 MajorCompressedObjectiveName",
                               "4103 LeaveDilizhansObjectiveName"}));

    // The owner cleared the first two when the stage was activated and started. With all three
    // set, one check runs from the objectives through group and stage to the end of the level.
    owner.stageEnded = true;
    owner.officeCompressed = true;
    owner.stagecoachLeft = true;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 UserStageCompleteObjective", "4104 MajorCompressedObjectiveName",
                               "4104 LeaveDilizhansObjectiveName", "4097", "4102 GGroupObjective", "4100 Stage2",
                               "4096"}));
    EXPECT_TRUE(level->complete);
    EXPECT_FALSE(level->active);
    // A finished level does not even post the 4097 of a pass.
    EXPECT_FALSE(check());
    EXPECT_EQ(posted(), Texts{});

    EXPECT_EQ(all.front(), "4098 Stage1");
    EXPECT_EQ(all.back(), "4096");
    // The steps above add up to 38 events up to and including the activation of Stage2, and 26
    // after it.
    EXPECT_EQ(all.size(), 64u);
}

// posted is not called here, because the log must keep its events from the activation up to the
// start of G1 for the checks below.
TEST_F(ObjectiveTreeTest, StageEventsCarryTheStageFields) {
    loadFixture("TwoStageLevel/LevelConfiguration.xml");
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    check();

    const auto activated = owner.sink->all<GEventStageActivated>();
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0]->buildingsGroup, NameId("Office1"));
    EXPECT_TRUE(activated[0]->isFirstStage);
    EXPECT_TRUE(activated[0]->expandingMajorOffice);
    EXPECT_FALSE(activated[0]->compressMajorOffice);
    EXPECT_EQ(test::namesOf(activated[0]->preStartOnRoadLocations), (Texts{"Rock1", "Rock2"}));
    EXPECT_EQ(activated[0]->preStartState, NameId("Hidden"));

    const auto started = owner.sink->all<GEventStageGroupStarted>();
    ASSERT_EQ(started.size(), 1u);
    // Compares addresses: the event points at the stage's own map instead of carrying a copy, so
    // it is of use only while the stage lives. The generators of a group are passed in the same
    // way below.
    EXPECT_EQ(started[0]->initResources, &stage(0)->initResources);
    EXPECT_EQ(started[0]->stageIndex, 0);
    EXPECT_EQ(started[0]->timeMs, 300000);
    EXPECT_FALSE(started[0]->withoutTime);
    EXPECT_EQ(started[0]->craftGnome, NameId("Gnome"));
    EXPECT_EQ(test::namesOf(started[0]->notUpgradePlaces), (Texts{"Mill1", "Farm1"}));

    const auto groups = owner.sink->all<GEventGroupActivated>();
    // The opening group and G1, as the one check has already moved past the opening.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->groupIndex, 0);
    EXPECT_TRUE(groups[0]->tutorialFile == u"Stage1Intro.xml");
    EXPECT_EQ(groups[1]->groupIndex, 1);
    EXPECT_TRUE(groups[1]->tutorialFile == u"G1Tutorial.xml");
    EXPECT_TRUE(groups[1]->objectsToHide == u"Rock1");
    EXPECT_TRUE(groups[1]->appearGroup == u"Trees");
    EXPECT_EQ(groups[1]->randomEvents, group(0, 1)->randomEvents.get());
    EXPECT_FALSE(groups[1]->isStageCompleteGroup);
}

TEST_F(ObjectiveTreeTest, ForcedCheckCompletesTheGroupWithoutItsLists) {
    loadText(R"(<Objectives><Stage Name="S">
        <ObjectivesGroup Name="G">
          <Objective Type="Workers" Name="A" Value="10" Show="C" Activate="D"/>
          <Objective Type="CraftItem" Name="B" CollectedName="Bread"/>
          <Objective Type="Workers" Name="C" Hidden="true" Value="10"/>
          <Objective Type="Workers" Name="D" Enabled="false" Value="10"/>
        </ObjectivesGroup>
        <ObjectivesGroup Name="Next"><Objective Type="Workers" Name="E" Value="10"/></ObjectivesGroup>
      </Stage></Objectives>)");
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    check();
    posted();
    ASSERT_EQ(stage(0)->currentGroup, 1);

    // There are no workers and no bread, so none of the four goals is met; only the force
    // completes them.
    EXPECT_TRUE(check(true));
    // Every incomplete objective completes, the disabled one too; no "Show"
    // or "Activate" list runs; the stage moves on by exactly one group.
    EXPECT_EQ(posted(), (Texts{"4104 A", "4104 B", "4104 C", "4104 D", "4097", "4102 G", "4101 Next", "4103 E",
                               "4105 E"}));
    EXPECT_EQ(stage(0)->currentGroup, 2);
    // The following group is activated but not forced as well; its objective E stays open.
    EXPECT_TRUE(group(0, 2)->active);
    EXPECT_TRUE(group(0, 2)->children[0]->active);
    // C would have been revealed by A's "Show" list and D enabled by its "Activate" list. Both
    // keep their flags although they are now complete.
    EXPECT_TRUE(group(0, 1)->children[2]->hidden);
    EXPECT_FALSE(group(0, 1)->children[3]->enabled);
}

TEST_F(ObjectiveTreeTest, ShowAndActivateReachEverySiblingOfTheName) {
    loadText(R"(<Objectives><Stage Name="S">
        <ObjectivesGroup Name="G">
          <Objective Type="Workers" Name="A" Value="1" Show="B" Activate="C"/>
          <Objective Type="Workers" Name="B" Value="5"/>
          <Objective Type="Workers" Name="B" Hidden="true" Value="5"/>
          <Objective Type="Workers" Name="C" Value="5"/>
          <Objective Type="Workers" Name="C" Enabled="false" Value="5"/>
        </ObjectivesGroup>
      </Stage></Objectives>)");
    level->activate();
    owner.endNodeState();
    posted();
    owner.stagecoachArrived = true;
    check();
    // Before any list has run, the hidden B is active but not shown, and the disabled C does not
    // appear at all.
    EXPECT_EQ(posted(), (Texts{"4104 FirstPhantomObjective", "4097", "4102 GGroupObjective", "4101 G", "4103 A",
                               "4105 A", "4103 B", "4105 B", "4103 B", "4103 C", "4105 C"}));

    // One worker is enough for A but not for the others, which ask for five. A's "Show" list is
    // worked off before its "Activate" list.
    owner.workers = 1;
    check();
    // The visible B is shown again, the hidden one for the first time; the
    // C that was active stays as it was, the disabled one is activated.
    EXPECT_EQ(posted(), (Texts{"4104 A", "4105 B", "4105 B", "4103 C", "4105 C", "4097"}));
    const GGroupObjective* g = group(0, 1);
    EXPECT_FALSE(g->children[2]->hidden);
    EXPECT_TRUE(g->children[4]->enabled);
    EXPECT_TRUE(g->children[4]->active);
}

TEST_F(ObjectiveTreeTest, DisabledObjectiveHoldsItsGroupUnlessItCanBeSkipped) {
    loadText(R"(<Objectives><Stage Name="S">
        <ObjectivesGroup Name="Skippable">
          <Objective Type="Workers" Name="A"/>
          <Objective Type="Workers" Name="D" Enabled="false" CanBeSkipped="true"/>
        </ObjectivesGroup>
        <ObjectivesGroup Name="Held">
          <Objective Type="Workers" Name="B"/>
          <Objective Type="Workers" Name="E" Enabled="false"/>
        </ObjectivesGroup>
      </Stage></Objectives>)");
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    check();
    posted();

    // A has no "Value" and is met with no workers at all. The group can then finish because the
    // objective still open in it may be skipped.
    check();
    // The disabled objective was never activated and is not complete.
    EXPECT_EQ(posted(), (Texts{"4104 A", "4097", "4102 Skippable", "4101 Held", "4103 B", "4105 B"}));
    EXPECT_FALSE(group(0, 1)->children[1]->complete);

    // B completes in the first round. E is disabled, may not be skipped and is on nobody's
    // "Activate" list, so further checks post only 4097 and the group stays.
    for (int i = 0; i < 3; ++i) check();
    EXPECT_EQ(posted(), (Texts{"4104 B", "4097", "4097", "4097"}));
    EXPECT_EQ(stage(0)->currentGroup, 2);

    // Force is the one way past E here; it gets a 4104 without ever having had a 4103.
    check(true);
    EXPECT_EQ(posted(), (Texts{"4104 E", "4097", "4102 Held", "4101 GGroupObjective", "4103 UserStageCompleteObjective",
                               "4103 MajorCompressedObjectiveName", "4103 LeaveDilizhansObjectiveName"}));
}

TEST_F(ObjectiveTreeTest, EveryNodeStateEndRepeatsTheGroupStart) {
    loadFixture("TwoStageLevel/LevelConfiguration.xml");
    // The stage has been on the scene node since it was read, but it ignores the signal until it
    // is activated.
    owner.endNodeState();  // the stage is not active yet
    EXPECT_EQ(posted(), Texts{});

    level->activate();
    posted();
    owner.endNodeState();
    owner.endNodeState();
    owner.endNodeState();
    const auto started = owner.sink->all<GEventStageGroupStarted>();
    ASSERT_EQ(started.size(), 3u);
    for (const GEventStageGroupStarted* event : started) {
        EXPECT_EQ(event->stageIndex, 0);
        EXPECT_EQ(event->timeMs, 300000);
        EXPECT_EQ(event->craftGnome, NameId("Gnome"));
        EXPECT_EQ(test::namesOf(event->notUpgradePlaces), (Texts{"Mill1", "Farm1"}));
    }
    // Fetched only now, because clearing the log releases the events looked at in the loop above.
    EXPECT_EQ(posted(), (Texts{"4101 GGroupObjective", "4103 FirstPhantomObjective", "4099 Stage1", "4099 Stage1",
                               "4099 Stage1"}));

    // Later groups are not started by the signal: it only repeats 4099.
    owner.stagecoachArrived = true;
    check();
    posted();
    owner.endNodeState();
    EXPECT_EQ(posted(), (Texts{"4099 Stage1"}));
    EXPECT_EQ(stage(0)->currentGroup, 1);
}

TEST_F(ObjectiveTreeTest, GeneratorsFollowClicksAndPausesOnlyWhileTheirGroupIsActive) {
    loadFixture("TwoStageLevel/LevelConfiguration.xml");
    GGroupObjective* g1 = group(0, 1);
    ASSERT_EQ(g1->randomEvents->generators.size(), 1u);
    // Borrowed from the group, so it is good only while the level is held.
    RequestGenerator* generator = g1->randomEvents->generators[0].get();

    // The flag is set by hand against each signal, true before the click that would clear it and
    // false before the pause that would set it, so a reaction of the inactive group would show.
    // The generators are not started in this test; only their flag is watched.
    generator->suspended = true;
    owner.click();
    EXPECT_TRUE(generator->suspended);
    generator->suspended = false;
    owner.pauseRequest(true);
    EXPECT_FALSE(generator->suspended);

    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    check();
    ASSERT_TRUE(g1->active);

    owner.pauseRequest(true);
    EXPECT_TRUE(generator->suspended);
    // A click lifts the suspension just as the end of a pause does.
    owner.click();
    EXPECT_FALSE(generator->suspended);
    owner.pauseRequest(true);
    owner.pauseRequest(false);
    EXPECT_FALSE(generator->suspended);

    // Complete again, the group lets its generators be.
    owner.workers = 3;
    // With the three workers this meets both objectives of G1. The checks cannot run past the next
    // group, since its bread has not been crafted.
    owner.addHistory(HistoryAction::Build, "Mill", "Mill1", 0);
    check();
    check();
    ASSERT_TRUE(g1->complete);
    owner.pauseRequest(true);
    EXPECT_FALSE(generator->suspended);
}

TEST_F(ObjectiveTreeTest, GroupGeneratorsStartWithTheGroupAndPostTheirRequests) {
    // Its script stays empty, so each draw answers with its minimum. It must exist before the
    // group starts, because the generator draws its delay then, and it takes itself out again when
    // destroyed.
    test::ScriptedDraw draw;
    // Makes the owner start a group's generators when it receives the group's activation, so it
    // has to be set before the level runs.
    owner.startGroupGenerators = true;
    loadFixture("TwoStageLevel/LevelConfiguration.xml");
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    check();
    posted();

    // The one-time fire request of G1 draws its 5000 ms, of which the start
    // takes 300; the rest passes on the owner's timer manager.
    EXPECT_EQ(draw.asked, (std::vector<std::pair<u32, u32>>{{5000, 5000}}));
    // Of the 5000 ms, 4700 are left after the start. This tick leaves 200, and the next one of 500
    // passes them and posts the request.
    owner.timers->tick(4500);
    EXPECT_EQ(posted(), Texts{});
    owner.timers->tick(500);
    EXPECT_EQ(posted(), (Texts{"4141"}));
    // A one-time request takes its timer off the manager once it has fired.
    EXPECT_EQ(owner.timers->getClientCount(), 0u);
}

TEST_F(ObjectiveTreeTest, GroupWithOnlyUnknownTypesPassesItsTurn) {
    kyr::test::LogCapture log;
    loadFixture("UnknownTypesLevel/LevelConfiguration.xml");
    EXPECT_TRUE(log.contains("Objective of unknown type skipped: Vanished"));
    // Type names are matched with their capitals, so "workers" is as unknown as "Vanished".
    EXPECT_TRUE(log.contains("Objective of unknown type skipped: workers"));
    // The group whose objectives were all skipped still counts: opening, Nothing, After and stage
    // completion.
    ASSERT_EQ(stage(0)->groupCount(), 4);
    EXPECT_TRUE(group(0, 1)->children.empty());

    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    posted();
    check();
    // Nothing is activated and completed within the same check that ended the opening group, so
    // this one call posts 4097 twice.
    EXPECT_EQ(posted(), (Texts{"4104 FirstPhantomObjective", "4097", "4102 GGroupObjective", "4101 Nothing", "4097",
                               "4102 Nothing", "4101 After", "4103 Hire", "4105 Hire"}));
    EXPECT_EQ(stage(0)->currentGroup, 2);

    owner.workers = 1;
    check();
    EXPECT_EQ(posted(), (Texts{"4104 Hire", "4097", "4102 After", "4101 GGroupObjective",
                               "4103 UserStageCompleteObjective", "4103 MajorCompressedObjectiveName",
                               "4103 LeaveDilizhansObjectiveName"}));
}

TEST_F(ObjectiveTreeTest, TreeWithoutOwnerPostsNothingAndLevelWithoutStagesNeverRuns) {
    loadText("<Objectives></Objectives>");
    level->activate();
    EXPECT_FALSE(level->active);
    // Without stages the level does not become active, and force does not complete it either.
    EXPECT_FALSE(check(true));
    EXPECT_FALSE(level->complete);
    EXPECT_EQ(level->firstStageBuildingsGroup(), NameId());

    RefHandle<GLevelObjective> orphan = makeRef<GLevelObjective>();
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(R"(<Objectives><Stage Name="S"/></Objectives>)");
    orphan->readXml(reader.get());
    orphan->activate();
    EXPECT_TRUE(orphan->active);
    // With no owner there is no scene node to bring the start signal, so the level stays running
    // even under force.
    EXPECT_TRUE(orphan->check(true));
    EXPECT_EQ(posted(), Texts{});
}

}  // namespace
}  // namespace game
