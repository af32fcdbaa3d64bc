// The objective and request events: their kind tests, and payloads that
// keep the values they were posted with while the tree goes on changing.
#include "game/rules/group_objective.h"
#include "game/rules/level_objective.h"
#include "game/rules/stage_objective.h"
#include "tests/game/rules/objective_test_support.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game {
namespace {

using Texts = std::vector<std::string>;

// The ids are pinned as numbers, so renumbering an event class fails here. Each event answers to
// its own id, to the game kind and to 0. Payload arguments are mostly empty or null because only
// the kind is under test.
TEST(ObjectiveEventsTest, EachClassIsOfItsOwnKindTheGameKindAndZero) {
    const array<NameId> none;
    const map<NameId, IntRange> noRanges;
    // The row holds a counted handle, so its event stays alive until the table goes out of scope.
    struct Row {
        RefHandle<CEvent> event;
        u32 id;
        bool request;
    };
    const Row rows[] = {
        {makeRef<GEventLevelComplete>(true), 4096, false},
        {makeRef<GEventObjectivesChecked>(), 4097, false},
        {makeRef<GEventStageActivated>(NameId(), NameId(), true, true, true, none, NameId()), 4098, false},
        {makeRef<GEventStageGroupStarted>(NameId(), nullptr, 0, 0, false, NameId(), none), 4099, false},
        {makeRef<GEventStageComplete>(NameId(), 0, 0), 4100, false},
        {makeRef<GEventGroupActivated>(NameId(), 0, stringw(), stringw(), stringw(), nullptr, stringw(), false, false),
         4101, false},
        {makeRef<GEventGroupComplete>(NameId(), false), 4102, false},
        {makeRef<GEventObjectiveActivated>(nullptr, NameId()), 4103, false},
        {makeRef<GEventObjectiveComplete>(nullptr, NameId(), stringw(), stringw(), stringw(), stringw(), false,
                                          stringc(), false),
         4104, false},
        {makeRef<GEventObjectiveShown>(nullptr, NameId()), 4105, false},
        {makeRef<GEventObjectiveTutorialRequest>(stringw()), 4136, false},
        {makeRef<GEventBrokenBuildingRequest>(none, none), 4131, true},
        {makeRef<GEventResourcesRequest>(none, none, NameId(), noRanges, vector2d()), 4133, true},
        {makeRef<GEventFireBuildingRequest>(none, none), 4141, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.event->typeId(), row.id);
        EXPECT_EQ(row.event->category, static_cast<u32>(EventCategory::Game));
        EXPECT_TRUE(row.event->isKindOf(row.id));
        EXPECT_TRUE(row.event->isKindOf(GameEventId::Game));
        EXPECT_TRUE(row.event->isKindOf(0));
        // Equality is checked in both directions: 4131, 4133 and 4141 must be requests and the
        // other rows must not be. 4136 is not one, although its class name ends in Request.
        EXPECT_EQ(row.event->isKindOf(GameEventId::Request), row.request);
        // The list mixes ids from the table with four that no row has: 4134, 1, 67 and 77. Row
        // 4131 skips itself and must deny the other sixteen, while row 4096 is not in the list and
        // must deny all seventeen.
        for (u32 other : {4097u, 4098u, 4099u, 4100u, 4101u, 4102u, 4103u, 4104u, 4105u, 4131u, 4133u, 4136u, 4141u,
                          4134u, 1u, 67u, 77u}) {
            if (other != row.id) {
                EXPECT_FALSE(row.event->isKindOf(other)) << other;
            }
        }
        // Each class in the table returns this same literal text, so className() cannot tell these
        // events apart; typeId() can.
        EXPECT_TRUE(row.event->className() == u"#thisClassName");
    }
}

// The level is driven far enough to post its events, then the fields those events were filled from
// are overwritten, and at last the tree is released. An event that merely referred to the tree
// would show the new values.
TEST(ObjectiveEventsTest, PayloadsKeepTheirValuesWhenTheTreeChanges) {
    test::GameTestContext context;
    test::FakeOwner owner;
    RefHandle<GLevelObjective> level = makeRef<GLevelObjective>();
    level->setOwner(&owner);
    RefHandle<XmlReader> reader = test::fixtureReader("TwoStageLevel/LevelConfiguration.xml");
    level->readXml(reader.get());
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    level->check(false);
    // The worker count is raised between the two checks, so that the Hire objective can complete
    // and become the second completion recorded.
    owner.workers = 3;
    level->check(false);

    // These raw pointers are borrowed from the tree that level holds, so they are not used once
    // level is reset further down.
    GStageObjective* stage = level->stageAt(0);
    GGroupObjective* g1 = stage->groupAt(1);
    GObjective* hire = g1->children[0].get();
    // From here on each changed field has a matching assertion below. Texts and names become
    // "changed" and lists become empty, so a stale reference cannot pass by chance.
    hire->objectsToHide = u"changed";
    hire->name = NameId("changed");
    stage->preStartOnRoadLocations.clear();
    stage->notUpgradePlaces.clear();
    g1->tutorialFile = u"changed";
    g1->appearGroup = u"changed";

    const auto activated = owner.sink->all<GEventStageActivated>();
    // ASSERT_EQ leaves the test at once on a wrong count, which keeps the indexing that follows
    // within range.
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(test::namesOf(activated[0]->preStartOnRoadLocations), (Texts{"Rock1", "Rock2"}));
    const auto started = owner.sink->all<GEventStageGroupStarted>();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(test::namesOf(started[0]->notUpgradePlaces), (Texts{"Mill1", "Farm1"}));
    const auto groups = owner.sink->all<GEventGroupActivated>();
    ASSERT_EQ(groups.size(), 2u);
    // Index 1 is the activation of g1, the group whose texts were just overwritten; index 0
    // belongs to the group activated before it.
    EXPECT_TRUE(groups[1]->tutorialFile == u"G1Tutorial.xml");
    EXPECT_TRUE(groups[1]->appearGroup == u"Trees");
    const auto completed = owner.sink->all<GEventObjectiveComplete>();
    ASSERT_EQ(completed.size(), 2u);
    // The event still identifies the live objective, whose name is now "changed", while its own
    // name field below keeps "Hire".
    EXPECT_EQ(completed[1]->objective, hire);
    EXPECT_EQ(completed[1]->name, NameId("Hire"));
    // Hire had no objects to hide when it completed. The "changed" written to it afterwards must
    // not reach the event.
    EXPECT_TRUE(completed[1]->objectsToHide.empty());

    // Even with the tree gone, the recorded events hold their own copies.
    level = nullptr;
    EXPECT_EQ(completed[1]->name, NameId("Hire"));
    // This group text was not overwritten above, so here it is the release of the tree that puts
    // it to the test.
    EXPECT_TRUE(groups[1]->objectsToHide == u"Rock1");
    EXPECT_TRUE(groups[1]->tutorialFile == u"G1Tutorial.xml");
    EXPECT_EQ(test::namesOf(activated[0]->preStartOnRoadLocations), (Texts{"Rock1", "Rock2"}));
}

// One objective sets an attribute for each payload field, and the completion event must carry them
// all over.
TEST(ObjectiveEventsTest, ObjectiveCompleteCarriesTheObjectivesTexts) {
    test::GameTestContext context;
    test::FakeOwner owner;
    RefHandle<GLevelObjective> level = makeRef<GLevelObjective>();
    level->setOwner(&owner);
    // The text values all differ because the event's constructor takes several wide strings in a
    // row, and two swapped arguments would still compile. Value is left out, so the Workers
    // objective completes without a worker count being set.
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(R"(<Objectives><Stage Name="S"><ObjectivesGroup Name="G">
        <Objective Type="Workers" Name="W" ObjectsToHide="Rock" AppearGroup="Trees" CompleteTutorial="T.xml"
                   CollectedItems="Bread" LockHideCraftOnTimer="true" OnRoadsForBuiltState="Bridge"
                   BuiltToHistory="true"/>
      </ObjectivesGroup></Stage></Objectives>)");
    level->readXml(reader.get());
    level->activate();
    owner.endNodeState();
    owner.stagecoachArrived = true;
    level->check(false);
    level->check(false);

    const auto completed = owner.sink->all<GEventObjectiveComplete>();
    // The XML has one objective, yet two completions are recorded: the stage also has a group at
    // index 0, ahead of the one read from the file. W is therefore completion 1 and its group is
    // groupAt(1).
    ASSERT_EQ(completed.size(), 2u);
    const GEventObjectiveComplete* event = completed[1];
    EXPECT_EQ(event->name, NameId("W"));
    EXPECT_EQ(event->objective, level->stageAt(0)->groupAt(1)->children[0].get());
    EXPECT_TRUE(event->objectsToHide == u"Rock");
    EXPECT_TRUE(event->appearGroup == u"Trees");
    EXPECT_TRUE(event->completeTutorial == u"T.xml");
    EXPECT_TRUE(event->collectedItems == u"Bread");
    EXPECT_TRUE(event->lockHideCraftOnTimer);
    // This field is a narrow string, unlike the wide texts above it, hence the plain literal.
    EXPECT_TRUE(event->onRoadsForBuiltState == "Bridge");
    EXPECT_TRUE(event->builtToHistory);

    const auto stageDone = owner.sink->all<GEventStageComplete>();
    // Both groups are complete after the two checks, yet no stage completion has been posted.
    EXPECT_TRUE(stageDone.empty());
    const auto groupDone = owner.sink->all<GEventGroupComplete>();
    ASSERT_EQ(groupDone.size(), 2u);
    EXPECT_EQ(groupDone[1]->name, NameId("G"));
    // A group read from the XML is not flagged as the one that closes the stage.
    EXPECT_FALSE(groupDone[1]->isStageCompleteGroup);
}

}  // namespace
}  // namespace game
