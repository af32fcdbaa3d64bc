// The objects configuration's three documents, the worker records and the
// building records.
#include "game/config/objects_configuration.h"

#include "engine/core/text_convert.h"
#include "game/config/level_description.h"
#include "tests/support/game_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

// Loads XML into an ObjectsConfiguration and looks up what it stored: state times by action and
// postfix, workers and buildings by name, and work descriptions by text. The helper returns what
// load returned, which tells whether the root element was closed. Single building records are also
// read directly, without the surrounding configuration. Two tests need a running game context, one
// for the files that reload opens and one because a building's action name is looked up in the
// application's own configuration.
bool loadInto(ObjectsConfiguration& objects, const std::string& body) {
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(body);
    return objects.load(*reader);
}

// Supplies the closing root tag as well, without which load returns false.
std::string inRoot(const std::string& body) { return "<ObjectsConfiguration>" + body + "</ObjectsConfiguration>"; }

TEST(ObjectsConfigurationTest, ReadsWorkerStateTimes) {
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    // "Dig" appears twice for Worker1, and the first one counts: its times stay 100, 200, 300 and
    // the 999 is ignored.
    EXPECT_TRUE(loadInto(*objects, inRoot(R"(
        <WorkerAction Name="Worker1">
            <State Postfix="Build"/>
            <State Postfix="Dig" AnimTime="100 200  300"/>
            <State Postfix="Odd" AnimTime="-5,x7" ActionTime="40"/>
            <State Postfix="Dig" AnimTime="999"/>
            <Other Postfix="Ignored"/>
        </WorkerAction>
        <WorkerAction Name="Empty"/>
        <WorkerAction Name="Player1"><State Postfix="Build" ActionTime="1;2"/></WorkerAction>)")));
    // Covers how one list fills in for the other. With neither given, both are {300}. With
    // AnimTime alone, ActionTime copies it, as for "Dig". The reverse does not happen: Player1's
    // "Build" gives just ActionTime, and its animation time is still {300}.
    struct Case {
        const char* action;
        const char* postfix;
        std::vector<s32> action_times;
        std::vector<s32> anim_times;
    };
    const Case cases[] = {
        {"Worker1", "Build", {300}, {300}},
        {"Worker1", "Dig", {100, 200, 300}, {100, 200, 300}},
        {"Worker1", "Odd", {40}, {-5, 7}},
        {"Player1", "Build", {1, 2}, {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + "/" + c.postfix);
        const WorkerStateTimes* times = objects->workerStateTimes(NameId(c.action), c.postfix);
        // Stops the test here if the entry is missing, as the next lines go through the pointer.
        ASSERT_NE(times, nullptr);
        EXPECT_EQ(std::vector<s32>(times->actionTime.begin(), times->actionTime.end()), c.action_times);
        EXPECT_EQ(std::vector<s32>(times->animTime.begin(), times->animTime.end()), c.anim_times);
    }
    const WorkerStateTimes* odd = objects->workerStateTimes(NameId("Worker1"), "Odd");
    // The two lists differ past their end. The action times are {40}, and index 5 gives 0; the
    // animation times are {-5, 7}, and the same index gives the last entry, 7.
    EXPECT_EQ(odd->actionTimeAt(5), 0);
    EXPECT_EQ(odd->animTimeAt(5), 7);
    // An <Other> element makes no entry even though it has a postfix, and an unknown action gives
    // null as well.
    EXPECT_EQ(objects->workerStateTimes(NameId("Worker1"), "Ignored"), nullptr);
    EXPECT_EQ(objects->workerStateTimes(NameId("Nobody"), "Build"), nullptr);
}

TEST(ObjectsConfigurationTest, ReadsWorkersAndKeepsTheFirstOfAName) {
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    // The second "Worker1" has a velocity of 1, so a lookup that returned 1 would show that the
    // later record had replaced the first.
    EXPECT_TRUE(loadInto(*objects, inRoot(R"(
        <Worker>
            <Name Value="Worker1"/><TemplateID Value="WorkerTemplate"/>
            <Velocity/><MaximumVelocity Value="320"/>
            <AvailableDirections AnimationName="Move" SoundCueName="Steps">
                <Up Value="true"/><Down Value="false"/><left Value="false"/><Note/>
            </AvailableDirections>
            <AvailableDirections AnimationName="Work"/>
        </Worker>
        <Worker><Name Value="Worker1"/><Velocity Value="1"/></Worker>
        <Worker><Name Value="Player1"/></Worker>
        <Worker/>)")));
    WorkerConfig* worker = objects->findWorker(NameId("Worker1"));
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->templateId(), NameId("WorkerTemplate"));
    EXPECT_EQ(worker->velocity(), 0);  // the element without "Value"
    // No element is given for this one, so the default of 100 stays, whereas <Velocity/> above
    // stores 0.
    EXPECT_EQ(worker->minimumVelocity(), 100);
    EXPECT_EQ(worker->maximumVelocity(), 320);
    // Directions are on unless switched off, so Down is the one that changes. The lowercase <left>
    // matches no direction name, and Left stays on.
    EXPECT_TRUE(worker->hasDirection(NameId("Move"), Direction::Up));
    EXPECT_FALSE(worker->hasDirection(NameId("Move"), Direction::Down));
    EXPECT_TRUE(worker->hasDirection(NameId("Move"), Direction::Left));
    // An animation listed without directions has all of them open, and so does one that the file
    // does not mention.
    EXPECT_TRUE(worker->hasDirection(NameId("Work"), Direction::Down));
    EXPECT_TRUE(worker->hasDirection(NameId("Unlisted"), Direction::Down));
    EXPECT_EQ(worker->soundCues().find(NameId("Move"))->value, NameId("Steps"));
    // The animation has an entry although it names no sound; the entry holds an empty name, so the
    // find can be followed without a test.
    EXPECT_TRUE(worker->soundCues().find(NameId("Work"))->value.empty());
    EXPECT_EQ(objects->findWorker(NameId("Player1"))->velocity(), 260);
    // The empty-element record has no name.
    EXPECT_NE(objects->findWorker(NameId()), nullptr);
    // Worker1, Player1 and the unnamed record make three; the repeated Worker1 adds nothing.
    EXPECT_EQ(objects->workers().size(), 3u);
}

TEST(ObjectsConfigurationTest, ClearKeepsWorkDescriptions) {
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    // clear drops the building but leaves the descriptions, and a later load writes over them key
    // by key. "Build" takes the new text, while "Upgrade", absent from the second text, keeps the
    // old one.
    EXPECT_TRUE(loadInto(*objects, inRoot(R"(
        <WorkDescriptions><Build Value="Build it"/><Upgrade Value="Make it better"/><Repair/></WorkDescriptions>
        <Building><Name Value="Mill"/></Building>)")));
    objects->clear();
    EXPECT_EQ(objects->findBuilding(NameId("Mill")), nullptr);
    EXPECT_TRUE(loadInto(*objects, inRoot(R"(<WorkDescriptions><Build Value="Build again"/></WorkDescriptions>)")));
    EXPECT_EQ(toUtf8(objects->workDescriptionText(stringw(u"Build"))), "Build again");
    EXPECT_EQ(toUtf8(objects->workDescriptionText(stringw(u"Upgrade"))), "Make it better");
    EXPECT_TRUE(objects->workDescriptionText(stringw(u"Repair")).empty());
    // Looking up an unknown work must not add an entry, unlike collectedItem of the level
    // description, so the size is compared before and after.
    const u32 before = objects->workDescriptions().size();
    EXPECT_TRUE(objects->workDescriptionText(stringw(u"Nothing")).empty());
    EXPECT_EQ(objects->workDescriptions().size(), before);
}

// Containers written as empty elements do not swallow what follows them.
TEST(ObjectsConfigurationTest, EmptyContainersEndAtOnce) {
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    // Each empty container is followed by something that has to be read: the velocity after the
    // directions, the level after five empty parts of the building, and then a whole second
    // building.
    EXPECT_TRUE(loadInto(*objects, inRoot(R"(
        <WorkDescriptions/>
        <WorkerAction Name="A"/>
        <Worker><Name Value="W"/><AvailableDirections AnimationName="Move"/><Velocity Value="5"/></Worker>
        <Building><Name Value="B"/><Upgrades/><Build/><LevelModifiers/><CustomSounds/><RandomResource/><Level Value="3"/></Building>
        <Building><Name Value="C"/></Building>)")));
    ASSERT_NE(objects->findWorker(NameId("W")), nullptr);
    EXPECT_EQ(objects->findWorker(NameId("W"))->velocity(), 5);
    ASSERT_NE(objects->findBuilding(NameId("B")), nullptr);
    EXPECT_EQ(objects->findBuilding(NameId("B"))->level(), 3);
    EXPECT_NE(objects->findBuilding(NameId("C")), nullptr);
}

TEST(ObjectsConfigurationTest, LoadIsFalseWithoutTheRootEnd) {
    RefHandle<ObjectsConfiguration> objects = makeRef<ObjectsConfiguration>();
    // The text ends before the root is closed. load reports this, but the worker that was complete
    // by then stays stored: a failed load is not rolled back.
    EXPECT_FALSE(loadInto(*objects, "<ObjectsConfiguration><Worker><Name Value=\"W\"/></Worker>"));
    EXPECT_NE(objects->findWorker(NameId("W")), nullptr);
}

TEST(ObjectsConfigurationTest, ReloadReadsTheThreeFilesAfresh) {
    kyr::test::TempDir folder;
    // Writes two of the three files that reload reads and leaves out the one for workers. All of
    // this happens before the context starts on the folder.
    folder.write("levels/common/BuildingsConfiguration.xml", inRoot(R"(<Building><Name Value="Mill"/></Building>)"));
    folder.write("levels/common/WorkersStateTimes.xml",
                 inRoot(R"(<WorkerAction Name="Worker1"><State Postfix="Build" AnimTime="5"/></WorkerAction>)"));
    test::GameTestContext context(folder.path().string());
    ASSERT_TRUE(context.ready());
    ObjectsConfiguration& objects = *theApp()->objectsConfig();
    // Puts in a worker that no file holds. It can disappear only if reload empties the
    // configuration before reading.
    EXPECT_TRUE(loadInto(objects, inRoot(R"(<Worker><Name Value="Stale"/></Worker>)")));
    objects.reload(*context.device()->getFileSystem());
    EXPECT_NE(objects.findBuilding(NameId("Mill")), nullptr);
    EXPECT_NE(objects.workerStateTimes(NameId("Worker1"), "Build"), nullptr);
    // The missing workers file is skipped; what was there before is gone.
    EXPECT_EQ(objects.findWorker(NameId("Stale")), nullptr);
}

// Reads one record with the reader already standing on <Building>. The checks are EXPECT and not
// ASSERT because an ASSERT returns without a value and so cannot be used in a function that
// returns one.
RefHandle<GBuildingConfig> readBuilding(const std::string& body) {
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor("<Building>" + body + "</Building>");
    EXPECT_TRUE(reader->read());
    RefHandle<GBuildingConfig> record = makeRef<GBuildingConfig>();
    EXPECT_TRUE(record->readXml(*reader));
    return record;
}

TEST(BuildingConfigTest, KindIsThePrefixWord) {
    struct Case {
        const char* type;
        BuildingKind kind;
    };
    // The kind comes from the start of the type name, and case matters. "ProduceBakery" begins
    // with the whole word "Produce" and matches; "Produ" is just a part of that word and does not.
    const Case cases[] = {
        {"OnRoad", BuildingKinds::OnRoad},      {"onroad", BuildingKinds::None},
        {"ProduceBakery", BuildingKinds::Produce}, {"Produ", BuildingKinds::None},
        {"MajorOffice", BuildingKinds::MajorOffice}, {"", BuildingKinds::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RefHandle<GBuildingConfig> record = readBuilding(std::string("<Type Value=\"") + c.type + "\"/>");
        EXPECT_EQ(record->kind(), c.kind);
        // The full text is kept as the type name, so types of one kind can still be told apart,
        // and a type without a kind keeps its name.
        EXPECT_EQ(record->typeName(), NameId(c.type));
    }
}

TEST(BuildingConfigTest, DefaultsWithoutChildren) {
    RefHandle<GBuildingConfig> record = readBuilding("");
    EXPECT_EQ(record->kind(), BuildingKinds::None);
    EXPECT_EQ(record->level(), 0);
    EXPECT_EQ(record->allowedFromLevel(), 1);
    // Each work carries its own name even if the file has no element for it.
    EXPECT_EQ(toUtf8(record->buildWork().name), "Build");
    EXPECT_EQ(toUtf8(record->captureWork().name), "Capture");
    EXPECT_EQ(record->buildWork().time, 5000);
    EXPECT_EQ(record->buildWork().workers, 1);
    EXPECT_EQ(record->containerCount(), 1);
    EXPECT_EQ(record->dropCount(), 1);
    EXPECT_TRUE(record->hideAfterBuilt());
    EXPECT_TRUE(record->amountVisible());
    EXPECT_TRUE(record->fightCloud());
    // Without a <LevelModifiers> element there is no list at all, so callers must test for null
    // before using it. The random resource is an object that is always there, and its empty
    // template name shows that nothing was set.
    EXPECT_EQ(record->levelModifiers(), nullptr);
    EXPECT_TRUE(record->randomResource().templateName.empty());
}

TEST(BuildingConfigTest, ReadsWorksFlagsAndLists) {
    // One record with most of the elements, where several values are out of range, repeated or
    // badly formed on purpose: a build time of 50, 0 workers, Gold twice, an empty ContainerCount
    // and a sound without a state.
    RefHandle<GBuildingConfig> record = readBuilding(R"(
        <Name Value="Mill2"/><Level Value="2"/><AllowedFromLevel Value="4"/>
        <Upgrades><NextLevelName Value="Mill3"/></Upgrades>
        <DisplayName Value="Mill"/>
        <Build><Time Value="50"/><Workers Value="0"/><Materials Value="30"/><Gold Value="5"/><Gold Value="7"/></Build>
        <Repair><Time Value="2500"/><Workers Value="2"/></Repair>
        <Produce ContainerCount="" DropCount="3" RewindTime="700"><Time Value="8000"/><Food Value="2"/></Produce>
        <HideAfterBuilt Value="no"/><AmountVisible Value="True"/><FightCloud Value="false"/>
        <WorkerWorkStates Value="Build"/><BuildWorkerName Value="Player1"/><Workers Value="2"/>
        <PersonagesBuild><PersonageName Value="CharacterTroll1"/><DropCount Value="3" AltValue="1"/>
            <AnimationName Value="Hit" AltValue="Kick"/></PersonagesBuild>
        <PersonagesBuild><PersonageName Value="CharacterWizard1"/></PersonagesBuild>
        <RandomResource><TimeRange Value="3000;5000"/><GoldRange Value="5"/><Template Value="Pile"/></RandomResource>
        <LevelModifiers><Modifier Type="GoldM" Value="2"/></LevelModifiers>
        <CustomSounds><Sound State="Work" SoundName="Saw"/><Sound State="Work" SoundName="Hammer"/>
            <Sound State="" SoundName="X"/></CustomSounds>)");
    EXPECT_EQ(record->name(), NameId("Mill2"));
    EXPECT_EQ(record->nextLevelName(), NameId("Mill3"));
    // The time of 50 is raised to 100 and the 0 workers to 1. The repair work below has 2500 and
    // 2, which are within bounds and stay.
    EXPECT_EQ(record->buildWork().time, 100);
    EXPECT_EQ(record->buildWork().workers, 1);
    // The cost holds one amount per resource, and the later Gold of 7 replaces the 5.
    EXPECT_EQ(record->buildWork().cost.find(NameId("Gold"))->value, 7);
    EXPECT_EQ(record->buildWork().cost.find(NameId("Materials"))->value, 30);
    EXPECT_EQ(record->repairWork().time, 2500);
    EXPECT_EQ(record->repairWork().workers, 2);
    EXPECT_EQ(toUtf8(record->repairWork().name), "Repair");
    // An empty ContainerCount gives 1, the same as a missing one, while DropCount on the same
    // element is read as 3.
    EXPECT_EQ(record->containerCount(), 1);
    EXPECT_EQ(record->dropCount(), 3);
    EXPECT_EQ(record->rewindTime(), 700);
    EXPECT_EQ(record->produceWork().time, 8000);
    // The flags do not treat odd text alike: "no" leaves HideAfterBuilt on, but "True" with a
    // capital turns AmountVisible off.
    EXPECT_TRUE(record->hideAfterBuilt());
    EXPECT_FALSE(record->amountVisible());
    EXPECT_FALSE(record->fightCloud());
    EXPECT_EQ(record->workerWorkStates(), "Build");
    // This is the <Workers> directly under the building. The elements of the same name inside
    // <Build> and <Repair> belong to those works and do not mix with it.
    EXPECT_EQ(record->workers(), 2);
    ASSERT_EQ(record->personagesBuild().size(), 2u);
    EXPECT_EQ(record->personagesBuild()[0].dropCount, 3);
    EXPECT_EQ(record->personagesBuild()[0].altDropCount, 1);
    EXPECT_EQ(record->personagesBuild()[0].altAnimationName, "Kick");
    // The second personage gives no DropCount and gets 5.
    EXPECT_EQ(record->personagesBuild()[1].dropCount, 5);
    EXPECT_EQ(record->randomResource().timeRange, (IntRange{3000, 5000}));
    // A single number fills the minimum and leaves the maximum at 0, as with any range text, so a
    // maximum below the minimum is a normal result.
    EXPECT_EQ(record->randomResource().goldRange, (IntRange{5, 0}));
    EXPECT_EQ(record->randomResource().templateName, NameId("Pile"));
    ASSERT_NE(record->levelModifiers(), nullptr);
    EXPECT_EQ(record->levelModifiers()->modifiers().size(), 1u);
    // Two sounds for "Work" make one entry holding the first, "Saw". This is the opposite of the
    // cost map, where the last wins. The sound with the empty state is skipped.
    ASSERT_EQ(record->customSounds().size(), 1u);
    EXPECT_EQ(record->customSounds().find(NameId("Work"))->value, NameId("Saw"));
}

TEST(BuildingConfigTest, ProduceCountsFromText) {
    // An attribute that is present does not affect the one that is missing: DropCount still falls
    // back to 1.
    RefHandle<GBuildingConfig> record = readBuilding(R"(<Produce ContainerCount="6"/>)");
    EXPECT_EQ(record->containerCount(), 6);
    EXPECT_EQ(record->dropCount(), 1);
}

TEST(BuildingConfigTest, ActionNameUsesTheApplicationsDescriptions) {
    // actionName takes its texts from the configuration of the running application, so the
    // descriptions are loaded into that one and not into a separate object.
    test::GameTestContext context;
    ASSERT_TRUE(context.ready());
    ObjectsConfiguration& objects = *theApp()->objectsConfig();
    EXPECT_TRUE(loadInto(objects, inRoot(R"(
        <WorkDescriptions><Build Value="Build"/><Upgrade Value="Upgrade"/><Repair Value="Repair"/></WorkDescriptions>
        <Building><Name Value="L1"/><Level Value="1"/></Building>
        <Building><Name Value="L2"/><Level Value="2"/></Building>)")));
    GBuildingConfig* first = objects.findBuilding(NameId("L1"));
    GBuildingConfig* second = objects.findBuilding(NameId("L2"));
    // Both pointers are used without further tests below, so a failed lookup has to end the test
    // here.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(toUtf8(first->actionName(stringw(u"Build"))), "Build");
    // For a record of level 2 the work "Build" is shown as an upgrade, while "Repair" keeps its
    // own text. The first record, at level 1, still says "Build".
    EXPECT_EQ(toUtf8(second->actionName(stringw(u"Build"))), "Upgrade");
    EXPECT_EQ(toUtf8(second->actionName(stringw(u"Repair"))), "Repair");
    // No description for "Capture" was loaded, so the result is empty and does not fall back to
    // the work's own name.
    EXPECT_TRUE(second->actionName(stringw(u"Capture")).empty());
    // A second record of a name leaves the first in place.
    EXPECT_TRUE(loadInto(objects, inRoot(R"(<Building><Name Value="L1"/><Level Value="9"/></Building>)")));
    // Nothing was cleared between the two loads, so the record from the first one is still there
    // with level 1 and the later 9 is dropped.
    EXPECT_EQ(objects.findBuilding(NameId("L1"))->level(), 1);
}

}  // namespace
}  // namespace game
