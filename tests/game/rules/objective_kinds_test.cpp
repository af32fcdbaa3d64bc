// The objective kinds: made by type name, their completion conditions over
// the level's state, the following and craft rules, the tutorial variant,
// forced completion and the texts the goals panel shows.
#include "engine/device/engine_services.h"
#include "engine/scene/dictionary.h"
#include "game/app/game_app.h"
#include "game/rules/objective_kinds.h"
#include "tests/game/rules/objective_test_support.h"
#include "tests/support/game_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace game {
namespace {

using Texts = std::vector<std::string>;

// Fixture for testing a single objective without a level tree. An XML element goes through the
// factory and readXml(), the objective is tied to a fake owner whose fields stand for the level's
// state, and posted events are read back from that owner's sink.
class ObjectiveKindsTest : public ::testing::Test {
protected:
    // The delimiter is a global that one test sets. Resetting it in the destructor also covers a
    // test that leaves early through a failed ASSERT, so later tests see plain numbers.
    ~ObjectiveKindsTest() override { thousandsDelimiter = 0; }

    // An objective read from one "Objective" element, owned by the fake.
    RefHandle<GObjective> make(const std::string& element) {
        // The reader has to stand on the element before its Type can be read, and the same
        // position then serves readXml(). EXPECT is used because ASSERT cannot return from a
        // function that has a return value.
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(element);
        EXPECT_TRUE(test::readTo(*reader, u"Objective"));
        RefHandle<GObjective> objective = createObjective(reader->getAttributeValue(u"Type"));
        EXPECT_TRUE(objective) << element;
        // An unknown Type yields a null handle after the failure is recorded, so table-driven
        // callers assert the result before using it.
        if (!objective) return objective;
        objective->readXml(reader.get());
        objective->setOwner(&owner);
        return objective;
    }

    // Counts completions in the fixture's own sink since the last clear. Events sent to another
    // owner, such as the one made for each row in ConditionsPerKind, are not included.
    u32 completions() const { return static_cast<u32>(owner.sink->all<GEventObjectiveComplete>().size()); }

    // Declared before owner, so the context is set up first and torn down last.
    test::GameTestContext context;
    test::FakeOwner owner;
};

TEST_F(ObjectiveKindsTest, FactoryNamesEachKind) {
    struct Row {
        const char* type;
        const char* kindName;
    };
    // For the first three types the kind name differs from the type written in the XML; for the
    // rest the two are equal.
    const Row rows[] = {
        {"Workers", "GWorkersLevelObjective"},
        {"CraftItem", "GCraftItemObjective"},
        {"TypedHistoryActionsCount", "GTypedHistoryActionsCountLevelObjective"},
        {"TypedHistoryActionsCountWithTutorial", "TypedHistoryActionsCountWithTutorial"},
        {"UserStageCompleteObjective", "UserStageCompleteObjective"},
        {"FirstPhantomObjective", "FirstPhantomObjective"},
        {"MajorCompressedObjectiveName", "MajorCompressedObjectiveName"},
        {"LeaveDilizhansObjectiveName", "LeaveDilizhansObjectiveName"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        RefHandle<GObjective> objective = createObjective(stringc(row.type));
        ASSERT_TRUE(objective);
        EXPECT_EQ(objective->kindName, NameId(row.kindName));
        // Before readXml() has run, an objective's name is its kind name.
        EXPECT_EQ(objective->name, NameId(row.kindName));
        EXPECT_EQ(objective->isCraftItem(), std::string(row.type) == "CraftItem");
        // The factory takes both narrow and wide strings, and both must know the same types.
        EXPECT_TRUE(createObjective(stringw(row.type)));
    }
    // Matching is exact: wrong case, a trailing space, an empty string, a kind name in place of
    // the type and a plural are all refused with a null handle.
    for (const char* unknown : {"workers", "Workers ", "", "GWorkersLevelObjective", "CraftItems"}) {
        EXPECT_FALSE(createObjective(stringc(unknown))) << unknown;
    }
    // A wide character that would narrow onto a known name is not one.
    stringw disguised(u"Workers");
    // 0x100 + 'W' is 0x157. Cutting it to one byte gives 0x57, which is 'W' again, so a lookup
    // that narrowed first would wrongly find "Workers".
    disguised[0] = static_cast<c16>(0x100 + 'W');
    EXPECT_FALSE(createObjective(disguised));
}

// Names are matched exactly, and anything unknown gives -1. In the conditions table, an objective
// with the unknown action "TakeGold" and no Value or Amount completes on an empty history.
TEST_F(ObjectiveKindsTest, HistoryActionNames) {
    struct Row {
        const c16* text;
        s32 action;
    };
    const Row rows[] = {{u"Build", 0},  {u"Repair", 1}, {u"PutOutFire", 2}, {u"TakeOnRoadMaterials", 3},
                        {u"build", -1}, {u"", -1},      {u"TakeGold", -1},  {u"Build ", -1}};
    for (const Row& row : rows) EXPECT_EQ(historyActionFromName(stringw(row.text)), row.action);
}

TEST_F(ObjectiveKindsTest, ConditionsPerKind) {
    using Setup = std::function<void(test::FakeOwner&)>;
    // Each row is one element, a change to the owner's state and the outcome of a single unforced
    // check.
    struct Row {
        const char* element;
        Setup setup;
        bool complete;
    };
    const Setup none = [](test::FakeOwner&) {};
    const Row rows[] = {
        // Workers: the office's level workers against "Value".
        {R"(<Objective Type="Workers" Value="3"/>)", [](test::FakeOwner& o) { o.workers = 3; }, true},
        {R"(<Objective Type="Workers" Value="3"/>)", [](test::FakeOwner& o) { o.workers = 2; }, false},
        {R"(<Objective Type="Workers"/>)", none, true},
        {R"(<Objective Type="Workers"/>)", [](test::FakeOwner& o) { o.office = false; }, false},
        {R"(<Objective Type="Workers" Enabled="false" Value="1"/>)", [](test::FakeOwner& o) { o.workers = 5; }, false},
        // Crafted items of the group against "Value" (0 or less needs one).
        {R"(<Objective Type="CraftItem" CollectedName="Bread" Value="2"/>)",
         [](test::FakeOwner& o) { o.crafted[NameId("Bread")] = 2; }, true},
        {R"(<Objective Type="CraftItem" CollectedName="Bread" Value="2"/>)",
         [](test::FakeOwner& o) { o.crafted[NameId("Bread")] = 1; }, false},
        {R"(<Objective Type="CraftItem" CollectedName="Bread" Value="0"/>)",
         [](test::FakeOwner& o) { o.crafted[NameId("Bread")] = 1; }, true},
        {R"(<Objective Type="CraftItem" CollectedName="Bread" Value="-4"/>)", none, false},
        {R"(<Objective Type="CraftItem" CollectedName="Bread"/>)",
         [](test::FakeOwner& o) { o.crafted[NameId("Cake")] = 9; }, false},
        {R"(<Objective Type="CraftItem" CollectedName="Bread" Enabled="false"/>)",
         [](test::FakeOwner& o) { o.crafted[NameId("Bread")] = 9; }, false},
        // Counted history records: action, building types, places, count and amount.
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Build" Value="1"/>)",
         [](test::FakeOwner& o) { o.addHistory(HistoryAction::Build, "Mill", "Mill1", 0); }, true},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Repair" Value="1"/>)",
         [](test::FakeOwner& o) { o.addHistory(HistoryAction::Build, "Mill", "Mill1", 0); }, false},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Build" BuildingTypes="Farm;Mill" Value="2"/>)",
         [](test::FakeOwner& o) {
             // Both building types are in the list "Farm;Mill", so the two records count and reach
             // Value 2.
             o.addHistory(HistoryAction::Build, "Mill", "Mill1", 0);
             o.addHistory(HistoryAction::Build, "Farm", "Farm1", 0);
         },
         true},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Build" BuildingTypes="Farm" Value="2"/>)",
         [](test::FakeOwner& o) {
             // With "Farm" alone in the list the Mill record is passed over, leaving 1 of the 2
             // required.
             o.addHistory(HistoryAction::Build, "Mill", "Mill1", 0);
             o.addHistory(HistoryAction::Build, "Farm", "Farm1", 0);
         },
         false},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Build" PlaceNames="Mill2" Value="1"/>)",
         [](test::FakeOwner& o) { o.addHistory(HistoryAction::Build, "Mill", "Mill1", 0); }, false},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="TakeOnRoadMaterials" Amount="1500"/>)",
         [](test::FakeOwner& o) {
             // Amounts are summed over the matching records: 1000 + 500 reaches 1500, and without
             // a Value the number of records does not hold it back.
             o.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q1", 1000);
             o.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q2", 500);
         },
         true},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="TakeOnRoadMaterials" Amount="1500" Value="3"/>)",
         [](test::FakeOwner& o) {
             // The sum is again 1500, but two records fall short of Value 3. Count and amount must
             // both be met.
             o.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q1", 1000);
             o.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q2", 500);
         },
         false},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="TakeGold"/>)", none, true},
        {R"(<Objective Type="TypedHistoryActionsCount" Action="Build" Enabled="false"/>)", none, false},
        // The hidden kinds: the level's flags.
        {R"(<Objective Type="UserStageCompleteObjective"/>)", [](test::FakeOwner& o) { o.stageEnded = true; }, true},
        {R"(<Objective Type="UserStageCompleteObjective"/>)", none, false},
        {R"(<Objective Type="UserStageCompleteObjective"/>)",
         [](test::FakeOwner& o) {
             // Ending the stage is not enough on its own. This row and the next two each break one
             // further condition: workers away, a build running, no office.
             o.stageEnded = true;
             o.workersHome = false;
         },
         false},
        {R"(<Objective Type="UserStageCompleteObjective"/>)",
         [](test::FakeOwner& o) {
             o.stageEnded = true;
             o.buildingInProgress = true;
         },
         false},
        {R"(<Objective Type="UserStageCompleteObjective"/>)",
         [](test::FakeOwner& o) {
             o.stageEnded = true;
             o.office = false;
         },
         false},
        {R"(<Objective Type="FirstPhantomObjective"/>)", [](test::FakeOwner& o) { o.stagecoachArrived = true; }, true},
        {R"(<Objective Type="FirstPhantomObjective"/>)", [](test::FakeOwner& o) { o.stagecoachLeft = true; }, false},
        {R"(<Objective Type="FirstPhantomObjective" Enabled="false"/>)",
         [](test::FakeOwner& o) { o.stagecoachArrived = true; }, false},
        {R"(<Objective Type="MajorCompressedObjectiveName"/>)", [](test::FakeOwner& o) { o.officeCompressed = true; },
         true},
        {R"(<Objective Type="MajorCompressedObjectiveName"/>)", none, false},
        {R"(<Objective Type="LeaveDilizhansObjectiveName"/>)", [](test::FakeOwner& o) { o.stagecoachLeft = true; }, true},
        {R"(<Objective Type="LeaveDilizhansObjectiveName"/>)", [](test::FakeOwner& o) { o.stagecoachArrived = true; },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        // A new owner per row keeps one row's state and events from leaking into the next. It is
        // declared before the objective, so it outlives the object that points to it.
        test::FakeOwner fresh;
        RefHandle<GObjective> objective = make(row.element);
        ASSERT_TRUE(objective);
        // Replaces the fixture's owner set by make(), so the check reads the state that setup is
        // about to change.
        objective->setOwner(&fresh);
        row.setup(fresh);
        objective->activate();
        EXPECT_EQ(objective->check(false), row.complete);
        EXPECT_EQ(objective->complete, row.complete);
        // The return value, the complete flag and the event must agree: exactly one event on
        // completion and none otherwise.
        EXPECT_EQ(fresh.sink->all<GEventObjectiveComplete>().size(), row.complete ? 1u : 0u);
        if (row.complete) {
            // Completion also ends the active state that activate() began.
            EXPECT_FALSE(objective->active);
        }
    }
}

// The three condition fields are rewritten at each check instead of being latched, so they
// describe the latest check, even when it fails.
TEST_F(ObjectiveKindsTest, UserStageCompleteKeepsTheConditionsItSaw) {
    RefHandle<GObjective> objective = make(R"(<Objective Type="UserStageCompleteObjective"/>)");
    // The cast is unchecked and relies on the factory making this class for the Type above.
    auto* user = static_cast<GUserStageCompleteObjective*>(objective.get());
    owner.stageEnded = true;
    owner.buildingInProgress = true;
    user->check(false);
    EXPECT_TRUE(user->stageEndRequested);
    EXPECT_TRUE(user->allWorkersHome);
    EXPECT_FALSE(user->noBuildRunning);
    // Without an office the workers do not count as home, although the owner's workersHome flag
    // was not touched. Meanwhile the build has ended, so the two conditions swap places and the
    // objective still cannot complete.
    owner.office = false;
    owner.buildingInProgress = false;
    user->check(false);
    EXPECT_FALSE(user->allWorkersHome);
    EXPECT_TRUE(user->noBuildRunning);
    EXPECT_FALSE(user->complete);
}

// A Workers objective follows the current count both ways. With Value 3, the counts 3, 2 and 4
// give complete, not complete, and complete again.
TEST_F(ObjectiveKindsTest, FollowingKindLosesCompleteAgain) {
    RefHandle<GObjective> workers = make(R"(<Objective Type="Workers" Value="3"/>)");
    workers->activate();
    owner.workers = 3;
    EXPECT_TRUE(workers->check(false));
    owner.workers = 2;
    EXPECT_FALSE(workers->check(false));
    // The flag itself is taken back, not just the return value, which is what lets the later check
    // announce completion again.
    EXPECT_FALSE(workers->complete);
    owner.workers = 4;
    EXPECT_TRUE(workers->check(false));
    // Each completion is announced; losing it is not.
    EXPECT_EQ(completions(), 2u);
}

// Unlike Workers, a CraftItem objective latches once its count is reached.
TEST_F(ObjectiveKindsTest, CraftItemStaysCompleteOnceReached) {
    RefHandle<GObjective> objective = make(R"(<Objective Type="CraftItem" CollectedName="Bread" Value="2"/>)");
    auto* craft = static_cast<GCraftItemObjective*>(objective.get());
    owner.crafted[NameId("Bread")] = 1;
    EXPECT_FALSE(craft->check(false));
    owner.crafted[NameId("Bread")] = 2;
    EXPECT_TRUE(craft->check(false));
    EXPECT_TRUE(craft->reached);
    // The count is now gone, so from here the answer comes from the latch. Disabling the objective
    // next does not undo it either, though a disabled one that never reached its count stays
    // incomplete.
    owner.crafted.clear();
    EXPECT_TRUE(craft->check(false));
    craft->enabled = false;
    EXPECT_TRUE(craft->check(false));
    // Repeated checks of a completed objective return true without posting again.
    EXPECT_EQ(completions(), 1u);
}

// Meeting the condition leads first to a tutorial request. The objective completes in a later
// check, once the owner reports the tutorial finished.
TEST_F(ObjectiveKindsTest, TutorialVariantCompletesInTheCheckAfterItsTutorialEnds) {
    RefHandle<GObjective> objective = make(
        R"(<Objective Type="TypedHistoryActionsCountWithTutorial" Action="Repair" Value="1" CompleteTutorial="Repaired.xml"/>)");
    auto* tutorial = static_cast<GTypedHistoryActionsCountWithTutorialObjective*>(objective.get());
    // The game-play scene clears the flag when it starts the tutorial.
    owner.sink->onEvent = [this](CEvent* event) {
        if (event->typeId() == GameEventId::ObjectiveTutorialRequest) owner.tutorialFinished = false;
    };
    owner.tutorialFinished = true;  // left over from an earlier tutorial

    // The leftover flag alone must neither complete the objective nor trigger a request while the
    // history is empty.
    EXPECT_FALSE(tutorial->check(false));
    EXPECT_TRUE(owner.sink->events.empty());

    owner.addHistory(HistoryAction::Repair, "Mill", "Mill1", 0);
    // The Repair record meets the condition, but this check just posts the request and still
    // reports false.
    EXPECT_FALSE(tutorial->check(false));
    const auto requests = owner.sink->all<GEventObjectiveTutorialRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]->completeTutorial == u"Repaired.xml");
    EXPECT_TRUE(tutorial->tutorialRequested);

    // The request is made once; the history no longer matters.
    owner.history.clear();
    // A recount would now find nothing. The objective keeps waiting because tutorialRequested is
    // set, and it does not ask a second time.
    EXPECT_FALSE(tutorial->check(false));
    EXPECT_EQ(owner.sink->all<GEventObjectiveTutorialRequest>().size(), 1u);

    owner.tutorialFinished = true;
    // The finished flag completes it even though the history is still empty.
    EXPECT_TRUE(tutorial->check(false));
    EXPECT_EQ(completions(), 1u);
}

// A forced check skips the enabled flag, the owner's state and, for the tutorial variant, the wait
// for a tutorial.
TEST_F(ObjectiveKindsTest, ForcedCheckCompletesEveryKindAtOnceEvenDisabled) {
    for (const char* type : {"Workers", "CraftItem", "TypedHistoryActionsCount", "TypedHistoryActionsCountWithTutorial",
                             "UserStageCompleteObjective", "FirstPhantomObjective", "MajorCompressedObjectiveName",
                             "LeaveDilizhansObjectiveName"}) {
        SCOPED_TRACE(type);
        // Emptying the sink for each type lets the count below be exactly 1 instead of growing
        // with the loop.
        owner.sink->clear();
        // One element serves every kind. Being disabled, with a Value of 99 and no office, it
        // gives the kinds reasons to refuse an ordinary check.
        RefHandle<GObjective> objective = make(std::string("<Objective Type=\"") + type +
                                               "\" Enabled=\"false\" Value=\"99\" Action=\"Build\"/>");
        ASSERT_TRUE(objective);
        owner.office = false;
        EXPECT_TRUE(objective->check(true));
        EXPECT_TRUE(objective->complete);
        // Forcing a completed objective again still returns true but adds no second event.
        EXPECT_TRUE(objective->check(true));
        EXPECT_EQ(completions(), 1u);
        owner.office = true;
    }
}

// Covers the strings and numbers behind a goal's display: the info text, the current and target
// values and the progress text, for visible and hidden kinds.
TEST_F(ObjectiveKindsTest, TextsAndCounters) {
    thousandsDelimiter = u',';
    ASSERT_NE(getServices().getDictionary(), nullptr);
    // The Workers element below has no InfoStr, so its text is found under this key. The #p mark
    // is where the required count goes.
    getServices().getDictionary()->setText("Obj_Workers", u"Gather #p workers");

    RefHandle<GObjective> workers = make(R"(<Objective Type="Workers" Value="1500"/>)");
    owner.workers = 1234;
    // The required count is the text's argument, in plain decimal.
    EXPECT_TRUE(workers->infoText() == u"Gather 1500 workers");
    EXPECT_EQ(workers->currentValue(), 1234);
    EXPECT_EQ(workers->targetValue(), 1500);
    // The delimiter is set, yet a worker count is shown without it: 1234, not 1,234.
    EXPECT_TRUE(workers->progressText() == u"1234/1500");
    owner.office = false;
    // Without an office the current value reads 0, whatever the worker count, while the target
    // stays 1500.
    EXPECT_EQ(workers->currentValue(), 0);
    EXPECT_TRUE(workers->progressText() == u"0/1500");
    owner.office = true;

    RefHandle<GObjective> craft =
        make(R"(<Objective Type="CraftItem" CollectedName="Bread" Value="2" InfoStr="Obj_Bread"/>)");
    // No text was set for this key, so the key itself comes back instead of an empty string.
    EXPECT_TRUE(craft->infoText() == u"Obj_Bread");
    EXPECT_TRUE(craft->progressText() == u"0/2");
    owner.crafted[NameId("Bread")] = 5;
    // The value is capped at the target: five loaves crafted against Value 2 read as 2, so
    // progress never shows 5/2.
    EXPECT_EQ(craft->currentValue(), 2);
    EXPECT_TRUE(craft->progressText() == u"2/2");
    // A null pointer means the objective has no place filter, so callers must test it before
    // reading names.
    EXPECT_EQ(craft->placeNameFilter(), nullptr);

    RefHandle<GObjective> amount = make(
        R"(<Objective Type="TypedHistoryActionsCount" Action="TakeOnRoadMaterials" Amount="2000" PlaceNames="Q1;Q2" InfoStr="Obj_Stone"/>)");
    owner.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q1", 1000);
    owner.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q2", 500);
    // Q3 is not in PlaceNames, so its 700 is left out: the value is 1000 + 500 = 1500, not 2200.
    owner.addHistory(HistoryAction::TakeOnRoadMaterials, "Quarry", "Q3", 700);
    // Only the current value carries the thousands separator.
    EXPECT_EQ(amount->currentValue(), 1500);
    // With an Amount and no Value, progress is measured in amount and not in number of records.
    EXPECT_EQ(amount->targetValue(), 2000);
    EXPECT_TRUE(amount->progressText() == u"1,500/2000");
    EXPECT_TRUE(amount->infoText() == u"Obj_Stone");
    ASSERT_NE(amount->placeNameFilter(), nullptr);
    EXPECT_EQ(test::namesOf(*amount->placeNameFilter()), (Texts{"Q1", "Q2"}));

    RefHandle<GObjective> count = make(R"(<Objective Type="TypedHistoryActionsCount" Action="Build" Value="3"/>)");
    owner.addHistory(HistoryAction::Build, "Mill", "Mill1", 0);
    // The history still holds the three TakeOnRoadMaterials records from above. The action filter
    // leaves the one Build record, giving 1 of 3.
    EXPECT_EQ(count->currentValue(), 1);
    EXPECT_EQ(count->targetValue(), 3);
    EXPECT_TRUE(count->progressText() == u"1/3");

    // A hidden kind has no texts and a target of 0, so callers must cope with empty strings and
    // not divide by the target.
    RefHandle<GObjective> hidden = make(R"(<Objective Type="FirstPhantomObjective"/>)");
    EXPECT_TRUE(hidden->infoText().empty());
    EXPECT_TRUE(hidden->progressText().empty());
    EXPECT_EQ(hidden->targetValue(), 0);
}

}  // namespace
}  // namespace game
