// The level description's reader and the level modifiers.
#include "game/config/level_description.h"

#include "engine/core/name_id.h"
#include "engine/core/text_convert.h"
#include "game/base/game_limits.h"
#include "tests/support/xml_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace game {
namespace {

// Reads level texts into a LevelDescription and checks its fields, then creates level modifiers by
// name and applies them to a level's modifier block. The helper reads a whole document and can
// report whether readXml met the end of the level. The modifier tests build on the same object:
// each created modifier changes the block inside a LevelDescription, and the tests compare the
// block afterwards. Lists of modifiers read from XML are checked on their own.
RefHandle<LevelDescription> readLevel(const std::string& body, bool* ended = nullptr) {
    RefHandle<LevelDescription> level = makeRef<LevelDescription>();
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(body);
    const bool result = level->readXml(*reader);
    if (ended) *ended = result;
    return level;
}

TEST(LevelDescriptionTest, AnEmptyLevelKeepsTheDefaults) {
    // Both spellings must behave alike. The second has no end tag, so readXml has to finish at the
    // start element instead of waiting for an end that does not come.
    for (const char* document : {"<Level></Level>", "<Level/>"}) {
        SCOPED_TRACE(document);
        RefHandle<LevelDescription> level = makeRef<LevelDescription>();
        RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(document);
        // Moves the reader onto <Level> before readXml is called. The helper above passes a reader
        // that has not been advanced, so both starting positions are covered.
        ASSERT_TRUE(reader->read());
        EXPECT_TRUE(level->readXml(*reader));
        EXPECT_EQ(level->dayLength(), 60);
        EXPECT_EQ(level->initWorkersLimit(), 3);
        EXPECT_TRUE(level->workerKind().empty());
        EXPECT_TRUE(level->playerKind().empty());
        EXPECT_TRUE(level->isRatingOn());
        EXPECT_TRUE(level->isClockOn());
        EXPECT_TRUE(level->isBuildingLevelOn());
        EXPECT_FALSE(level->noBrokenBuildingsToCompleteLevel());
        EXPECT_TRUE(level->allowDestroy());
        EXPECT_NE(level->randomEvents(), nullptr);
        EXPECT_EQ(level->modifiers().buildTimeM, 1.0f);
        EXPECT_TRUE(level->modifiers().canAutoPickUpM);
        EXPECT_FALSE(level->modifiers().canReceiveMoneyLetters);
    }
}

TEST(LevelDescriptionTest, ReadsTheLevelFields) {
    bool ended = false;
    RefHandle<LevelDescription> level = readLevel(R"(<Level>
        <Description Value="A small town"/>
        <DayLength Value="90"/>
        <InitHappiness/>
        <Workers Name="Worker1" Value="4"/>
        <Player Name="Player1"/>
        <CommonBuildingGroup Value="Common"/>
        <IsClockOn Value="True"/>
        <AllowDestroy Value="false"/>
        <NoDirtyBuildingsToCompleteLevel Value="true"/>
        <ForbiddenBuildings Value="Mill; ; Forge"/>
        <InitResources><Gold Value="50"/><Food Value="10"/><Gold Value="70"/></InitResources>
        <InitPersonages><CharacterWizard1 Value="1"/><CharacterTroll1 Value="2"/></InitPersonages>
        <CollectedItem Name="Potion" Value="0"><Item Name="Herb" Value="-3"/><Other/><Item Name="Water" Value="2"/></CollectedItem>
        <CollectedItem Name="Bread" Time="4000" Value="5"/>
    </Level>)", &ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(toUtf8(level->description()), "A small town");
    EXPECT_EQ(level->dayLength(), 90);
    // <InitHappiness/> is present without "Value" and therefore reads as 0.
    EXPECT_EQ(level->initHappiness(), 0);
    EXPECT_EQ(level->workerKind(), NameId("Worker1"));
    EXPECT_EQ(level->workerCount(), 4);
    EXPECT_EQ(level->playerKind(), NameId("Player1"));
    EXPECT_EQ(level->commonBuildingGroup(), NameId("Common"));
    // Only the exact text "true" switches on.
    EXPECT_FALSE(level->isClockOn());
    EXPECT_FALSE(level->allowDestroy());
    EXPECT_TRUE(level->noDirtyBuildingsToCompleteLevel());
    // The blank part between the two semicolons is dropped, and the spaces around "Forge" do not
    // become part of the name.
    ASSERT_EQ(level->forbiddenBuildings().size(), 2u);
    EXPECT_EQ(level->forbiddenBuildings()[0], NameId("Mill"));
    EXPECT_EQ(level->forbiddenBuildings()[1], NameId("Forge"));
    // Gold is listed twice and stays one entry, with the later 70 replacing 50. Together with Food
    // that makes two.
    ASSERT_EQ(level->initResources().size(), 2u);
    EXPECT_EQ(level->initResources().find(NameId("Gold"))->value, 70);
    ASSERT_EQ(level->initPersonages().size(), 2u);
    // The personages are a list in file order, so the troll is at index 1.
    EXPECT_EQ(level->initPersonages()[1].kind, NameId("CharacterTroll1"));
    EXPECT_EQ(level->initPersonages()[1].count, 2);

    const CollectedItem& potion = level->collectedItem(NameId("Potion"));
    // A value of 0 is raised to 1, and so is the count of -3 on the first ingredient below.
    EXPECT_EQ(potion.value, 1);
    // An entry in the file without "Time" gets 0, unlike the 3000 of an entry made by a lookup
    // further down.
    EXPECT_EQ(potion.time, 0);
    // <Other/> stands between the two ingredients and is not counted as one.
    ASSERT_EQ(potion.items.size(), 2u);
    EXPECT_EQ(potion.items[0].count, 1);
    EXPECT_EQ(potion.items[1].kind, NameId("Water"));
    EXPECT_EQ(potion.items[1].count, 2);
    const CollectedItem& bread = level->collectedItem(NameId("Bread"));
    EXPECT_EQ(bread.time, 4000);
    EXPECT_EQ(bread.value, 5);
    // A lookup of an item the file lacks makes the default entry.
    const CollectedItem& unknown = level->collectedItem(NameId("Unknown"));
    EXPECT_EQ(unknown.time, 3000);
    EXPECT_EQ(unknown.value, 1);
    EXPECT_TRUE(unknown.items.empty());
}

// A stage's and an objective group's contents belong to game play. Written
// as empty elements they have no end tag, and the rest of the level is read
// all the same.
TEST(LevelDescriptionTest, SkipsStagesAndGroupsWholeInEitherForm) {
    // The skipped parts repeat element names that the level itself uses: Gold 999, DayLength 5 and
    // 7, Workers X and Y. If any of them were read as part of the level, a check below would see a
    // wrong value or a wrong name. The real Workers and DayLength come last, which shows that the
    // reader is back at level depth after both the empty and the filled forms.
    RefHandle<LevelDescription> level = readLevel(R"(<Level>
        <InitResources><Gold Value="10"/></InitResources>
        <Stage Time="60000"><InitResources><Gold Value="999"/></InitResources><DayLength Value="5"/></Stage>
        <Stage Time="30000"/>
        <ObjectivesGroup Name="G"/>
        <ObjectivesGroup><Stage><DayLength Value="7"/></Stage><Workers Name="X" Value="9"/></ObjectivesGroup>
        <RandomEvents/>
        <RandomEvents><Event Type="Fire"><Workers Name="Y" Value="8"/></Event></RandomEvents>
        <Workers Name="Worker1" Value="3"/>
        <DayLength Value="75"/>
    </Level>)");
    EXPECT_EQ(level->initResources().find(NameId("Gold"))->value, 10);
    EXPECT_EQ(level->dayLength(), 75);
    EXPECT_EQ(level->workerKind(), NameId("Worker1"));
    EXPECT_EQ(level->workerCount(), 3);
}

TEST(LevelDescriptionTest, EndsFalseWhenTheDocumentEndsFirst) {
    // Starts as true so that the false can come from nowhere but readXml.
    bool ended = true;
    (void)readLevel("<Level><DayLength Value=\"1\"/>", &ended);
    EXPECT_FALSE(ended);
}

TEST(LevelModifierTest, MakesEachKindByItsExactName) {
    // Goes from number to name and back through the factory. This relies on the enumerators
    // running from 0 to the count without gaps, and it fails for a new kind that has a name but
    // cannot be created.
    for (u32 i = 0; i < kLevelModifierTypeCount; ++i) {
        const LevelModifierType type = static_cast<LevelModifierType>(i);
        RefHandle<LevelModifier> modifier = createLevelModifier(stringw(levelModifierTypeName(type)));
        ASSERT_TRUE(modifier) << i;
        EXPECT_EQ(modifier->type(), type);
    }
    // The name has to match in case and in full length: "goldM" differs in its first letter, and
    // "GoldMX" has one letter too many. A name that does not match gives an empty handle, so
    // callers must test the result.
    EXPECT_FALSE(createLevelModifier(stringw(u"goldM")));
    EXPECT_FALSE(createLevelModifier(stringw(u"")));
    EXPECT_FALSE(createLevelModifier(stringw(u"GoldMX")));
}

// One modifier to create: its exact type name and the value it is given before it is applied.
struct Applied {
    const char16_t* type;
    f32 value;
};

// Applies the changes in the given order to a freshly reset block. The block is returned by value,
// so it outlives the level it was taken from. The factory's result is used without a test, so
// every type must be a known name.
LevelModifierBlock applyInOrder(std::initializer_list<Applied> changes) {
    RefHandle<LevelDescription> level = makeRef<LevelDescription>();
    level->modifiers().reset();
    for (const Applied& change : changes) {
        RefHandle<LevelModifier> modifier = createLevelModifier(stringw(change.type));
        modifier->value = change.value;
        modifier->apply(*level);
    }
    return level->modifiers();
}

TEST(LevelModifierTest, MultipliersMultiplyAddendsAddSwitchesTakeTheLast) {
    // Multipliers start at 1: 1 * 2 * 0.5 gives 1 again. Keeping just the last value would give
    // 0.5.
    EXPECT_EQ(applyInOrder({{u"GoldM", 2.0f}, {u"GoldM", 0.5f}}).goldM, 1.0f);
    // Addends start at 0, so two changes of 1 make 2.
    EXPECT_EQ(applyInOrder({{u"WorkersCostA", 1.0f}, {u"WorkersCostA", 1.0f}}).workersCostA, 2.0f);
    // The second change belongs to another field and must leave this one at 0.5.
    EXPECT_EQ(applyInOrder({{u"BuildTimeM", 0.5f}, {u"OnRoadTimeM", 3.0f}}).buildTimeM, 0.5f);
    EXPECT_FALSE(applyInOrder({{u"CanBuildingsFire", 1.0f}, {u"CanBuildingsFire", 0.0f}}).canBuildingsFire);
    // A switch is on for values above 0. -1 turns it off although it is not zero, and 0.5 further
    // down turns one on.
    EXPECT_FALSE(applyInOrder({{u"CanBuildingsFire", -1.0f}}).canBuildingsFire);
    EXPECT_TRUE(applyInOrder({{u"CanReceiveMoneyLetters", 0.5f}}).canReceiveMoneyLetters);
    // NaN is not greater than 0, so it switches off. The field is on after a reset, so the false
    // shows that the change took effect.
    EXPECT_FALSE(applyInOrder({{u"CanAutoPickUpM", std::numeric_limits<f32>::quiet_NaN()}}).canAutoPickUpM);
    const LevelModifierBlock untouched = applyInOrder({{u"GuestsCountM", 4.0f}});
    EXPECT_EQ(untouched.guestsCountM, 4.0f);
    EXPECT_EQ(untouched.goldM, 1.0f);
    EXPECT_TRUE(untouched.canBuildingsBroke);
}

TEST(LevelModifierListTest, ReadsKnownModifiersAndSkipsTheRest) {
    RefHandle<XmlReader> reader = kyr::test::xmlReaderFor(R"(<LevelModifiers>
        <Modifier Type="BuildTimeM" Value="0.5"/>
        <Modifier Type="Teleport" Value="3"/>
        <Note Type="GoldM" Value="9"/>
        <Modifier Type="CanBuildingsBroke"/>
    </LevelModifiers><After/>)");
    ASSERT_TRUE(reader->read());
    RefHandle<LevelModifierList> list = makeRef<LevelModifierList>();
    EXPECT_TRUE(list->readLevelModifiers(*reader));
    // "Teleport" is no known type, and <Note> is no <Modifier> although its type would be valid,
    // so two of the four are kept.
    ASSERT_EQ(list->modifiers().size(), 2u);
    EXPECT_EQ(list->modifiers()[0]->type(), LevelModifierType::BuildTimeM);
    EXPECT_EQ(list->modifiers()[0]->value, 0.5f);
    EXPECT_EQ(list->modifiers()[1]->type(), LevelModifierType::CanBuildingsBroke);
    // A missing "Value" is stored as 0 here, while the end-of-stage actions of the global
    // configuration take 1 in the same case. For this switch, 0 means off.
    EXPECT_EQ(list->modifiers()[1]->value, 0.0f);

    // An empty-element list ends at once and leaves the next element unread.
    RefHandle<XmlReader> empty = kyr::test::xmlReaderFor("<LevelModifiers/><After/>");
    ASSERT_TRUE(empty->read());
    // The list still holds the two modifiers from the first read. Reading again empties it first,
    // even if the new element has nothing inside.
    EXPECT_TRUE(list->readLevelModifiers(*empty));
    EXPECT_TRUE(list->modifiers().empty());
    ASSERT_TRUE(empty->read());
    EXPECT_EQ(toUtf8(empty->getNodeName()), "After");
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Counts and amounts at the 32-bit ends are held to their named ranges when
// the level is read: a start of 2^31 workers would hang the level's start,
// and a start stock of -2^31 overflows the first cost compared with it.
TEST(LevelDescriptionTest, CountsAndAmountsAtTheEndsAreHeldToTheirLimits) {
    // One number is written to four places. The workers column is the expected result for the
    // worker count, the workers limit and the personage count, which share a range starting at 0;
    // the gold column is for the stock.
    struct Case {
        const char* value;
        s32 workers;
        s32 gold;
    };
    // The row with -1 shows the difference between the two ranges: a count becomes 0, while a
    // stock may be negative and stays -1. The stock's range is the same size on both sides of 0.
    const Case cases[] = {
        {"2147483647", limits::kMaxWorkers, limits::kMaxAmount},
        {"-2147483648", 0, -limits::kMaxAmount},
        {"-1", 0, -1},
        {"7", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string v = c.value;
        RefHandle<LevelDescription> level = readLevel("<Level><Workers Name=\"Worker1\" Value=\"" + v +
                                                      "\"/><InitResources><Gold Value=\"" + v +
                                                      "\"/></InitResources><InitPersonages><Troll Value=\"" + v +
                                                      "\"/></InitPersonages><InitWorkersLimit Value=\"" + v +
                                                      "\"/></Level>");
        EXPECT_EQ(level->workerCount(), c.workers);
        EXPECT_EQ(level->initWorkersLimit(), c.workers);
        ASSERT_EQ(level->initPersonages().size(), 1u);
        EXPECT_EQ(level->initPersonages()[0].count, c.workers);
        EXPECT_EQ(level->initResources().find(NameId("Gold"))->value, c.gold);
    }
}

}  // namespace
}  // namespace game
