// Reading the objectives of a "LevelConfiguration.xml": the values every
// element gives its objective, the stage times in both modes, the fixed
// stage layout, and where each reader leaves the shared reader.
#include "engine/device/engine_device.h"
#include "engine/scene/profile_manager.h"
#include "game/base/game_limits.h"
#include "game/base/game_names.h"
#include "game/base/profile_keys.h"
#include "game/rules/group_objective.h"
#include "game/rules/level_objective.h"
#include "game/rules/objective_kinds.h"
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

// Parses XML text into a GLevelObjective and compares the resulting tree of stages, groups and
// objectives with expected values, without ever activating it. Text goes through read, or through
// readFixture when it comes from a file; both hand back a level that has already been given the
// fixture's owner. The tests then walk down from the level with stageAt and groupAt and look at
// plain fields. Two things are shared and affect the result: the heroic flag in the active
// profile, which must be set before the level is read, and the owner's scene node, which stages
// and groups join.
class ObjectiveReadingTest : public ::testing::Test {
protected:
    // The owner is set before readXml, and the scene node test relies on the stages and groups
    // having joined it by the time this returns. The result of readXml is dropped, so a failed
    // read shows only in the tree. The level is given the address of the fixture's owner, which
    // outlives the locals of a test body.
    RefHandle<GLevelObjective> read(const std::string& xml) {
        RefHandle<GLevelObjective> level = makeRef<GLevelObjective>();
        level->setOwner(&owner);
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(xml);
        level->readXml(reader.get());
        return level;
    }
    RefHandle<GLevelObjective> readFixture(const std::string& path) { return read(test::fixtureText(path)); }

    // Must run before the read whose times it should affect. A profile is added only when there is
    // none, so calling this for row after row keeps using the same one. A failing ASSERT here
    // returns from this helper only, and the calling test carries on.
    void setHeroic(bool heroic) {
        ProfileManager* profiles = getDevice()->getProfileManager();
        ASSERT_NE(profiles, nullptr);
        if (profiles->getProfileCount() == 0) {
            ASSERT_TRUE(profiles->addProfile(u"Player"));
            ASSERT_TRUE(profiles->selectProfile(0));
        }
        profiles->activeProfile->setBool(ProfileKey::HeroicMode, heroic);
    }

    // The index counts the fixed groups too: 0 is the opening group, so the first
    // "ObjectivesGroup" of a stage is at 1. The pointer is borrowed from the level and is good
    // only while the caller holds its handle.
    static GGroupObjective* group(GLevelObjective* level, s32 stage, s32 index) {
        return level->stageAt(stage)->groupAt(index);
    }
    // Gives the class names of a group's objectives in reading order, not their "Name" attributes,
    // so one comparison covers number, order and type at once.
    static Texts kinds(const GObjective* group) {
        Texts out;
        for (const RefHandle<GObjective>& child : group->children) out.push_back(child->kindName.str().c_str());
        return out;
    }

    // Declared before the owner, so the context is set up before the owner's handles are made and
    // goes away after them.
    test::GameTestContext context;
    test::FakeOwner owner;
};

// The expected values mirror the fixture file, which the objective tree tests load as well; a
// change to that file has to be carried into both.
TEST_F(ObjectiveReadingTest, TwoStageFixtureGivesEveryField) {
    RefHandle<GLevelObjective> level = readFixture("TwoStageLevel/LevelConfiguration.xml");
    ASSERT_EQ(level->stageCount(), 2u);
    // The level keeps whole seconds while a stage keeps milliseconds: 300000 ms in the first stage
    // appears here as 300, and 300 + 400 gives the total of 700.
    EXPECT_EQ(std::vector<s32>(level->stageTimesSeconds.begin(), level->stageTimesSeconds.end()),
              (std::vector<s32>{300, 400}));
    EXPECT_EQ(level->totalTimeSeconds, 700);
    EXPECT_FALSE(level->isStageWithoutTime(0));
    EXPECT_TRUE(level->isStageWithoutTime(1));
    // Index 2 is one past the last stage and must answer false like a timed stage.
    EXPECT_FALSE(level->isStageWithoutTime(2));
    EXPECT_EQ(level->firstStageBuildingsGroup(), NameId("Office1"));
    array<NameId> groups;
    // A leftover entry shows that stageBuildingsGroups empties the array before filling it: only
    // the two offices may remain.
    groups.push_back(NameId("stale"));
    level->stageBuildingsGroups(groups);
    EXPECT_EQ(test::namesOf(groups), (Texts{"Office1", "Office2"}));

    const GStageObjective* first = level->stageAt(0);
    EXPECT_EQ(first->name, NameId("Stage1"));
    EXPECT_EQ(first->stageIndex, 0);
    EXPECT_EQ(first->timeMs, 300000);
    EXPECT_EQ(test::namesOf(first->notUpgradePlaces), (Texts{"Mill1", "Farm1"}));
    EXPECT_TRUE(first->expandingMajorOffice);
    EXPECT_FALSE(first->compressMajorOffice);
    EXPECT_EQ(first->craftGnome, NameId("Gnome"));
    EXPECT_EQ(test::namesOf(first->preStartOnRoadLocations), (Texts{"Rock1", "Rock2"}));
    EXPECT_EQ(first->preStartState, NameId("Hidden"));
    // A later entry of a resource replaces the earlier amount.
    EXPECT_EQ(first->initResources.size(), 2u);
    EXPECT_EQ(first->initResources.find(NameId("Gold")).getValue(), 120);
    EXPECT_EQ(first->initResources.find(NameId("Materials")).getValue(), 50);

    const GStageObjective* second = level->stageAt(1);
    EXPECT_EQ(second->stageIndex, 1);
    EXPECT_FALSE(second->expandingMajorOffice);
    EXPECT_TRUE(second->compressMajorOffice);
    EXPECT_EQ(second->craftGnome, NameId());

    // Opening group, one per "ObjectivesGroup", the stage-complete group.
    ASSERT_EQ(first->groupCount(), 4);
    // The numbering runs on through the fixed groups: 0 for the opening, 1 and 2 for the groups
    // from the file, 3 for stage completion.
    for (s32 i = 0; i < first->groupCount(); ++i) EXPECT_EQ(first->groupAt(i)->groupIndex, i);
    EXPECT_EQ(kinds(group(level.get(), 0, 0)), (Texts{"FirstPhantomObjective"}));
    EXPECT_TRUE(group(level.get(), 0, 0)->children[0]->hidden);
    EXPECT_TRUE(group(level.get(), 0, 0)->tutorialFile == u"Stage1Intro.xml");
    EXPECT_EQ(kinds(group(level.get(), 0, 1)), (Texts{"GWorkersLevelObjective", "GTypedHistoryActionsCountLevelObjective"}));
    EXPECT_EQ(kinds(group(level.get(), 0, 2)), (Texts{"GCraftItemObjective", "GTypedHistoryActionsCountLevelObjective"}));
    // Two objectives here against three in the second stage: the one about leaving is added only
    // to the last stage of the level.
    EXPECT_EQ(kinds(group(level.get(), 0, 3)), (Texts{"UserStageCompleteObjective", "MajorCompressedObjectiveName"}));
    EXPECT_TRUE(group(level.get(), 0, 3)->isStageCompleteGroup);
    EXPECT_TRUE(group(level.get(), 0, 3)->tutorialFile == u"StageCompleteTutorial.xml");
    ASSERT_EQ(second->groupCount(), 3);
    EXPECT_EQ(kinds(group(level.get(), 1, 1)), (Texts{"TypedHistoryActionsCountWithTutorial"}));
    EXPECT_EQ(kinds(group(level.get(), 1, 2)),
              (Texts{"UserStageCompleteObjective", "MajorCompressedObjectiveName", "LeaveDilizhansObjectiveName"}));
    // Being hidden, these are activated in play without being shown, so the tree tests expect a
    // 4103 but no 4105 for them.
    for (const RefHandle<GObjective>& hidden : group(level.get(), 1, 2)->children) EXPECT_TRUE(hidden->hidden);

    const GGroupObjective* g1 = group(level.get(), 0, 1);
    EXPECT_EQ(g1->name, NameId("G1"));
    EXPECT_TRUE(g1->tutorialFile == u"G1Tutorial.xml");
    EXPECT_TRUE(g1->objectsToHide == u"Rock1");
    EXPECT_TRUE(g1->appearGroup == u"Trees");
    EXPECT_EQ(g1->randomEvents->generators.size(), 1u);
    EXPECT_TRUE(group(level.get(), 0, 2)->collectedItems == u"Bread");
    // The unknown "Type" among G3's events makes no generator.
    EXPECT_EQ(group(level.get(), 1, 1)->randomEvents->generators.size(), 3u);

    // The casts from here on are unchecked and rest on the kinds compared above. If the order of
    // the objectives in the fixture changes, the indices and the cast types must change together.
    const auto* hire = static_cast<const GWorkersLevelObjective*>(g1->children[0].get());
    EXPECT_EQ(hire->name, NameId("Hire"));
    EXPECT_EQ(hire->requiredWorkers, 3);
    EXPECT_EQ(test::namesOf(hire->showList), (Texts{"Build"}));
    EXPECT_FALSE(hire->hidden);
    const auto* build = static_cast<const GTypedHistoryActionsCountLevelObjective*>(g1->children[1].get());
    EXPECT_TRUE(build->hidden);
    EXPECT_EQ(build->action, HistoryAction::Build);
    EXPECT_EQ(test::namesOf(build->buildingTypes), (Texts{"Mill"}));
    EXPECT_EQ(build->requiredCount, 1);
    EXPECT_TRUE(build->infoStr == u"Obj_BuildMill");
    const GGroupObjective* g2 = group(level.get(), 0, 2);
    const auto* bread = static_cast<const GCraftItemObjective*>(g2->children[0].get());
    EXPECT_EQ(bread->itemName, NameId("Bread"));
    EXPECT_EQ(bread->requiredCount, 2);
    EXPECT_EQ(test::namesOf(bread->activateList), (Texts{"Gold"}));
    const auto* gold = static_cast<const GTypedHistoryActionsCountLevelObjective*>(g2->children[1].get());
    EXPECT_FALSE(gold->enabled);
    EXPECT_EQ(gold->action, HistoryAction::TakeOnRoadMaterials);
    EXPECT_EQ(gold->requiredAmount, 1500);
    const GObjective* repair = group(level.get(), 1, 1)->children[0].get();
    EXPECT_TRUE(repair->completeTutorial == u"RepairDone.xml");
}

// The rows fix an order of fallbacks. "TimeHeroic" wins in heroic mode if it is above zero;
// otherwise "Time" is used if it is above zero; otherwise the stage gets 120000 ms. "WithoutTime"
// counts only outside heroic mode and only as the exact text "true", and it leaves the time itself
// unchanged.
TEST_F(ObjectiveReadingTest, StageTimesInBothModes) {
    struct Row {
        const char* attributes;
        bool heroic;
        s32 timeMs;
        bool withoutTime;
    };
    const Row rows[] = {
        {R"(Time="45")", false, 45000, false},
        {"", false, 120000, false},
        {R"(Time="0")", false, 120000, false},
        {R"(Time="-5")", false, 120000, false},
        {R"(Time="45" TimeHeroic="30")", false, 45000, false},
        {R"(Time="45" TimeHeroic="30")", true, 30000, false},
        {R"(Time="45" TimeHeroic="0")", true, 45000, false},
        {R"(Time="45" TimeHeroic="-1")", true, 45000, false},
        {R"(Time="0" TimeHeroic="0")", true, 120000, false},
        {R"(Time="45" WithoutTime="true")", false, 45000, true},
        {R"(Time="45" WithoutTime="true")", true, 45000, false},
        {R"(Time="45" WithoutTime="True")", false, 45000, false},
        // Seconds beyond what milliseconds can hold stop at the largest limit.
        {R"(Time="3000000")", false, 2147483000, false},
    };
    for (const Row& row : rows) {
        // Some rows share their attributes and differ only in mode, so the suffix is needed to
        // tell them apart in a failure message.
        SCOPED_TRACE(std::string(row.attributes) + (row.heroic ? " heroic" : ""));
        // Set for every row, including the normal ones, because the profile keeps the flag left by
        // the row before.
        setHeroic(row.heroic);
        RefHandle<GLevelObjective> level =
            read(std::string("<Objectives><Stage ") + row.attributes + "></Stage></Objectives>");
        ASSERT_EQ(level->stageCount(), 1u);
        EXPECT_EQ(level->stageAt(0)->timeMs, row.timeMs);
        EXPECT_EQ(level->stageAt(0)->withoutTime, row.withoutTime);
        // Also holds for the capped row: 3000000 s would be 3000000000 ms, above the 32-bit
        // maximum of 2147483647, so the time stops at the last whole second below it, 2147483000
        // ms, and the level lists 2147483 s.
        EXPECT_EQ(level->stageTimesSeconds[0], row.timeMs / 1000);
    }
}

// Only the first stage gets shorter, from 300 to 200 seconds, so the total falls from 700 to 600.
// The second stage counts as without time in normal mode but is timed here.
TEST_F(ObjectiveReadingTest, HeroicFixtureUsesTheHeroicTimes) {
    setHeroic(true);
    RefHandle<GLevelObjective> level = readFixture("TwoStageLevel/LevelConfiguration.xml");
    EXPECT_EQ(std::vector<s32>(level->stageTimesSeconds.begin(), level->stageTimesSeconds.end()),
              (std::vector<s32>{200, 400}));
    EXPECT_EQ(level->totalTimeSeconds, 600);
    EXPECT_FALSE(level->isStageWithoutTime(1));
}

// Each flag has a default and a single text that moves it away: "true" for "Hidden" and
// "CanBeSkipped", "false" for "Enabled". Other capitals, digits and surrounding blanks leave the
// default in place, so these texts are compared without trimming, unlike the names in a "Show"
// list.
TEST_F(ObjectiveReadingTest, FlagsChangeOnlyOnTheirExactTexts) {
    struct Row {
        const char* attributes;
        bool hidden;
        bool enabled;
        bool canBeSkipped;
    };
    const Row rows[] = {
        {"", false, true, false},
        {R"(Hidden="true" Enabled="false" CanBeSkipped="true")", true, false, true},
        {R"(Hidden="True" Enabled="FALSE" CanBeSkipped="TRUE")", false, true, false},
        {R"(Hidden="1" Enabled="0" CanBeSkipped="yes")", false, true, false},
        {R"(Hidden=" true" Enabled="false ")", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attributes);
        // The row's attributes are pasted in behind "Type", so each row must be valid attribute
        // text on its own. The objective then lies in group 1, behind the opening group.
        RefHandle<GLevelObjective> level = read(std::string(R"(<Objectives><Stage><ObjectivesGroup>)") +
                                                R"(<Objective Type="Workers" )" + row.attributes + "/>" +
                                                "</ObjectivesGroup></Stage></Objectives>");
        const GObjective* objective = group(level.get(), 0, 1)->children[0].get();
        EXPECT_EQ(objective->hidden, row.hidden);
        EXPECT_EQ(objective->enabled, row.enabled);
        EXPECT_EQ(objective->canBeSkipped, row.canBeSkipped);
    }
}

TEST_F(ObjectiveReadingTest, SharedAttributesOfAnObjective) {
    RefHandle<GLevelObjective> level = read(R"(<Objectives><Stage><ObjectivesGroup>
        <Objective Type="Workers" Name="W&#x141;1" Show=" A ;;B;" Activate="C" ObjectsToHide="Rock1;Rock2"
                   AppearGroup="Trees" CompleteTutorial="Done.xml" OnRoadsForBuiltState="Bridge&#x141;"
                   BuiltToHistory="true" CollectedItems="Bread;Cake" LockHideCraftOnTimer="true"/>
        <Objective Type="Workers" Name=""/>
      </ObjectivesGroup></Stage></Objectives>)");
    const GGroupObjective* g = group(level.get(), 0, 1);
    const GObjective* w = g->children[0].get();
    // Names keep the low byte of each character.
    EXPECT_EQ(w->name, NameId("WA1"));
    // Split at the semicolons, the text gives " A ", an empty piece, "B" and another empty piece.
    // Names are trimmed and empty pieces dropped, which leaves A and B.
    EXPECT_EQ(test::namesOf(w->showList), (Texts{"A", "B"}));
    EXPECT_EQ(test::namesOf(w->activateList), (Texts{"C"}));
    // Unlike "Show" and "Activate", this attribute is kept as one raw text with its semicolon, as
    // is "CollectedItems" below.
    EXPECT_TRUE(w->objectsToHide == u"Rock1;Rock2");
    EXPECT_TRUE(w->appearGroup == u"Trees");
    EXPECT_TRUE(w->completeTutorial == u"Done.xml");
    // The last character is U+0141, whose low byte 0x41 is "A". The name "WA1" above comes about
    // in the same way.
    EXPECT_TRUE(w->onRoadsForBuiltState == "BridgeA");
    EXPECT_TRUE(w->builtToHistory);
    EXPECT_TRUE(w->collectedItems == u"Bread;Cake");
    EXPECT_TRUE(w->lockHideCraftOnTimer);
    // An empty "Name" keeps the class's own name.
    EXPECT_EQ(g->children[1]->name, names::GWorkersLevelObjectiveName());
    // A group without "Name" also falls back to its class name, which is why the fixed groups show
    // up as "GGroupObjective" in the event texts of the tree tests.
    EXPECT_EQ(g->name, NameId("GGroupObjective"));
}

// Stages differ from groups and objectives here: they have no class name to fall back on, and
// their kind name stays empty too.
TEST_F(ObjectiveReadingTest, StageNameIsEmptyWithoutItsAttribute) {
    RefHandle<GLevelObjective> level = read("<Objectives><Stage></Stage></Objectives>");
    EXPECT_EQ(level->stageAt(0)->name, NameId());
    EXPECT_EQ(level->stageAt(0)->buildingsGroup, NameId());
    EXPECT_EQ(level->stageAt(0)->kindName, NameId());
}

// Depth and parent do not matter for finding a stage. What ends the search is the closing
// "Objectives" tag, so "After" is not read although it looks just like the stages that are.
TEST_F(ObjectiveReadingTest, StagesAreFoundWhereverTheyStandUntilTheObjectivesEnd) {
    RefHandle<GLevelObjective> level = read(R"(<Level>
        <Stage Name="Before"/>
        <Other><Stage Name="Nested"></Stage></Other>
        <Objectives><Stage Name="Inside"></Stage></Objectives>
        <Stage Name="After"></Stage>
      </Level>)");
    ASSERT_EQ(level->stageCount(), 3u);
    EXPECT_EQ(level->stageAt(0)->name, NameId("Before"));
    EXPECT_EQ(level->stageAt(1)->name, NameId("Nested"));
    EXPECT_EQ(level->stageAt(2)->name, NameId("Inside"));
    // Without "ObjectivesGroup" a stage has its opening and stage-complete
    // groups only; the last stage's stage-complete group also waits for the
    // stagecoach to leave.
    for (s32 i = 0; i < 3; ++i) EXPECT_EQ(level->stageAt(i)->groupCount(), 2);
    EXPECT_EQ(level->stageAt(0)->groupAt(0)->children.size(), 1u);
    EXPECT_EQ(level->stageAt(0)->groupAt(1)->children.size(), 2u);
    EXPECT_EQ(level->stageAt(1)->groupAt(1)->children.size(), 2u);
    // One more than in the two stages before it. "Inside" is the last stage that was read, even
    // though another "Stage" element follows in the text.
    EXPECT_EQ(level->stageAt(2)->groupAt(1)->children.size(), 3u);
}

// All readers pull from one XmlReader, so each must stop exactly behind its own element. Stopping
// early would let a parent take up children that are not its own, and stopping late would lose the
// next sibling. The text therefore mixes unknown, nested and empty elements at every level.
TEST_F(ObjectiveReadingTest, EachReaderLeavesTheReaderAfterItsOwnEnd) {
    RefHandle<GLevelObjective> level = read(R"(<Objectives>
        <Stage Name="S1">
          <InitResources><Gold Value="5"><Note/></Gold><Stone/></InitResources>
          <Decoration><CraftGnome Name="Deep"/></Decoration>
          <ObjectivesGroup Name="G1">
            <Objective Type="Workers" Name="A"><Extra><Deep Type="CraftItem"/></Extra></Objective>
            <Objective Type="CraftItem" Name="B"/>
            <RandomEvents><Event Type="OneTimeFireBuildingRequest"/><Skip/></RandomEvents>
            <Objective Type="Workers" Name="C"/>
          </ObjectivesGroup>
          <ObjectivesGroup Name="Empty"/>
          <ObjectivesGroup Name="G2"><Objective Type="Workers" Name="D"/></ObjectivesGroup>
        </Stage>
        <Stage Name="S2" Time="10"/>
        <Stage Name="S3"><ObjectivesGroup Name="G3"/></Stage>
      </Objectives>)");
    ASSERT_EQ(level->stageCount(), 3u);
    const GStageObjective* s1 = level->stageAt(0);
    // Every element inside counts as a resource, nested ones too.
    EXPECT_EQ(s1->initResources.size(), 3u);
    // "Note" and "Stone" have no "Value" and still get an entry, with the amount 0.
    EXPECT_EQ(s1->initResources.find(NameId("Gold")).getValue(), 5);
    EXPECT_EQ(s1->initResources.find(NameId("Note")).getValue(), 0);
    EXPECT_EQ(s1->initResources.find(NameId("Stone")).getValue(), 0);
    // An unknown element's children are met by the stage's own loop.
    EXPECT_EQ(s1->craftGnome, NameId("Deep"));
    // The opening group, G1, Empty, G2 and the stage-complete group, which puts G2 at index 3.
    ASSERT_EQ(s1->groupCount(), 5);
    Texts names;
    for (const RefHandle<GObjective>& child : s1->groupAt(1)->children) names.push_back(child->name.str().c_str());
    // "Deep" inside "Extra" has a valid "Type" but must not become an objective, and C must still
    // be found after the random events.
    EXPECT_EQ(names, (Texts{"A", "B", "C"}));
    // "Skip" stands among the events but makes no generator.
    EXPECT_EQ(s1->groupAt(1)->randomEvents->generators.size(), 1u);
    EXPECT_EQ(s1->groupAt(2)->name, NameId("Empty"));
    EXPECT_TRUE(s1->groupAt(2)->children.empty());
    EXPECT_EQ(s1->groupAt(3)->name, NameId("G2"));
    // A stage written as an empty element does not swallow the next one.
    EXPECT_EQ(level->stageAt(1)->timeMs, 10000);
    // S2 has only the two fixed groups; had it run on into S3, it would have picked up G3 as a
    // third.
    EXPECT_EQ(level->stageAt(1)->groupCount(), 2);
    EXPECT_EQ(level->stageAt(2)->name, NameId("S3"));
    EXPECT_EQ(level->stageAt(2)->groupCount(), 3);
}

// The text breaks off with a group, a stage and the objectives still open, so every reading loop
// has to end when the reader runs out, not only at its closing tag.
TEST_F(ObjectiveReadingTest, ReadersStopAtTheEndOfTheDocument) {
    RefHandle<GLevelObjective> level =
        read(R"(<Objectives><Stage Name="Cut"><ObjectivesGroup Name="G"><Objective Type="Workers" Name="A"/>)");
    ASSERT_EQ(level->stageCount(), 1u);
    const GStageObjective* stage = level->stageAt(0);
    // What was read up to the end remains, and the stage has its fixed groups.
    ASSERT_EQ(stage->groupCount(), 3);
    EXPECT_EQ(stage->groupAt(1)->children.size(), 1u);
    // Three, because the cut stage is the only one and therefore also the last of its level.
    EXPECT_EQ(stage->groupAt(2)->children.size(), 3u);

    RefHandle<GLevelObjective> none = read("");
    EXPECT_EQ(none->stageCount(), 0u);
    // A missing reader is reported through the return value; empty text above simply gives a level
    // without stages.
    EXPECT_FALSE(none->readXml(nullptr));
}

// The first read leaves two stages and 700 seconds. After the second read nothing of them may be
// left: one stage, 30 seconds and not 730, and a single entry in the general child list, which is
// checked besides the stage count.
TEST_F(ObjectiveReadingTest, ReadingAgainStartsFromAnEmptyTree) {
    RefHandle<GLevelObjective> level = readFixture("TwoStageLevel/LevelConfiguration.xml");
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(R"(<Objectives><Stage Time="30"/></Objectives>)");
    level->readXml(reader.get());
    EXPECT_EQ(level->stageCount(), 1u);
    EXPECT_EQ(level->totalTimeSeconds, 30);
    EXPECT_EQ(level->children.size(), 1u);
}

TEST_F(ObjectiveReadingTest, StagesAndGroupsJoinTheSceneNodeOnceAndLeaveWithTheTree) {
    RefHandle<GLevelObjective> level = readFixture("TwoStageLevel/LevelConfiguration.xml");
    // Two stages with four and three groups.
    EXPECT_EQ(owner.scene->getPreHandlers().size(), 2u + 4u + 3u);
    // Giving the tree the owner it already has must not enter its nodes a second time, or they
    // would get each scene event twice.
    level->stageAt(0)->setOwner(&owner);
    EXPECT_EQ(owner.scene->getPreHandlers().size(), 9u);
    // Drops the test's handle, and with it the tree. The scene node lives on in the owner, so the
    // nine entries have to be taken out by the tree itself as it goes.
    level = nullptr;
    EXPECT_TRUE(owner.scene->getPreHandlers().empty());
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// An objective's "Value" and a stage's start stock at the 32-bit ends are
// held to their limits as they are read.
TEST_F(ObjectiveReadingTest, ValuesAtTheEndsAreHeldToTheirLimits) {
    struct Row {
        const char* value;
        s32 workers;
        s32 gold;
    };
    // The same text goes into two fields with different ranges: workers run from 0 to their
    // maximum, while a stock amount may be negative down to the mirrored maximum. The value 12
    // lies inside both and comes through unchanged.
    const Row rows[] = {
        {"2147483647", limits::kMaxWorkers, limits::kMaxAmount},
        {"-2147483648", 0, -limits::kMaxAmount},
        {"12", 12, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string v = row.value;
        RefHandle<GLevelObjective> level =
            read("<Objectives><Stage><InitResources><Gold Value=\"" + v +
                 "\"/></InitResources><ObjectivesGroup><Objective Type=\"Workers\" Value=\"" + v +
                 "\"/></ObjectivesGroup></Stage></Objectives>");
        ASSERT_EQ(level->stageCount(), 1u);
        const GObjective* workers = nullptr;
        // The children of a stage are its groups, so the objective is looked up by kind two levels
        // down. The text holds just one of that kind.
        for (const RefHandle<GObjective>& child : level->stageAt(0)->children) {
            for (const RefHandle<GObjective>& goal : child->children) {
                if (goal->kindName == names::GWorkersLevelObjectiveName()) workers = goal.get();
            }
        }
        // Has to stop the test here, since the pointer is used on the next line.
        ASSERT_NE(workers, nullptr);
        EXPECT_EQ(workers->targetValue(), row.workers);
        EXPECT_EQ(level->stageAt(0)->initResources.find(NameId("Gold"))->value, row.gold);
    }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Repeated elements are counted against their limits: stages past the
// stage limit and objectives of a group past the objective limit are read
// (so that the reader leaves them behind) and refused, with one warning
// each, and whatever follows them is still read.
TEST_F(ObjectiveReadingTest, StagesAndObjectivesPastTheirLimitsAreRefused) {
    std::string group = "<ObjectivesGroup>";
    // Six more than a group may hold: with the limit of 64 named in the warning, 70 are written
    // and 6 refused.
    for (s32 i = 0; i < limits::kMaxObjectives + 6; ++i) group += "<Objective Type=\"Workers\" Value=\"1\"/>";
    group += "</ObjectivesGroup>";
    std::string xml = "<Objectives><Stage Time=\"7\">" + group + "</Stage>";
    // Starts at 1 because the stage with the long group is already the first. With the limit of 32
    // this makes 36 stages, of which 4 are refused.
    for (s32 i = 1; i < limits::kMaxStages + 5; ++i) xml += "<Stage Time=\"30\"></Stage>";
    xml += "</Objectives>";
    // Created before the read, so that the warnings logged during it are caught.
    kyr::test::LogCapture log;
    RefHandle<GLevelObjective> level = read(xml);
    EXPECT_EQ(level->stageCount(), static_cast<u32>(limits::kMaxStages));
    // The first stage alone has 7 seconds, so this shows that the earliest stages are the ones
    // kept.
    EXPECT_EQ(level->stageAt(0)->timeMs, 7000);
    u32 workers = 0;
    for (const RefHandle<GObjective>& child : level->stageAt(0)->children) {
        for (const RefHandle<GObjective>& goal : child->children) {
            if (goal->kindName == names::GWorkersLevelObjectiveName()) ++workers;
        }
    }
    EXPECT_EQ(workers, static_cast<u32>(limits::kMaxObjectives));
    s32 stageWarnings = 0;
    s32 objectiveWarnings = 0;
    for (const std::string& line : log.lines()) {
        // Each matching line adds 1. The limits are written out in the searched texts here and
        // below, so a change to either constant needs a change to its text.
        stageWarnings += line.find("stages 32 reached") != std::string::npos;
        objectiveWarnings += line.find("objectives in a group 64 reached") != std::string::npos;
    }
    EXPECT_EQ(stageWarnings, 1);
    EXPECT_EQ(objectiveWarnings, 1);
}

}  // namespace
}  // namespace game
