// The on-road locations through the fixture world and through their
// scene-file keys: the keys written and read at their boundaries, the
// reflected properties, the state path of a work order in two cycles with
// the on-road time modifier, the free demonstration build before the paid
// one, the yield's worked examples and spawn-mode drops, completion with
// its new workers, crafting, the automatic pick-up, the lock and the
// fade-out.
#include "tests/game/level/office_rig.h"

#include "engine/core/property_set.h"
#include "engine/scene/node_state.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace game::test {
namespace {

// A missing name and an entry of 0 both read as 0 here. A test that must tell them apart has to
// look the entry up itself.
s32 amountOf(const map<NameId, s32>& m, NameId name) {
    auto it = m.find(name);
    return it.atEnd() ? 0 : it->value;
}

// The piles of a kind lying on the road besides the ones of the scene file,
// their amounts in ascending order.
std::vector<s32> droppedPiles(const OfficeWorld& w, NameId resource) {
    std::vector<s32> amounts;
    for (GOnRoadLocationNode* pile : w.level->layout().resourcePiles()) {
        // The gold pile of the fixture's scene file is known by its pointer and skipped, so the
        // result holds just what was dropped during the test.
        if (pile == w.pile) continue;
        const s32 amount = amountOf(pile->resources(), resource);
        // A pile of another resource reads as 0 and drops out, so a query for Gold doesn't list a
        // Sword pile as an empty one.
        if (amount > 0) amounts.push_back(amount);
    }
    // Sorting makes the result independent of the order in which piles joined the layout, so tests
    // can compare it with a fixed list.
    std::sort(amounts.begin(), amounts.end());
    return amounts;
}

// ---- Scene-file keys ----

TEST(OnRoadLocationTest, IntegerKeysAreWrittenOnlyAwayFromTheirDefaultsAndReadBack) {
    // Each key's field on the part that holds it.
    using Field = s32& (*)(GOnRoadLocationNode&);
    struct Key {
        const char* name;
        Field field;
        s32 fallback;         // the value of a location that was never given one
        std::vector<s32> written;  // of -1, 0, 500, 3000, the values that are written
    };
    // The plus turns a captureless lambda into a plain function pointer, and auto& keeps the
    // reference, so one row serves to set the source and to read the copy. The rules differ by
    // key: Materials is written at 0, BuildWorkers is not, and QuestCharacterTime is skipped at -1
    // and 0 as well as at its default of 3000.
    const Key keys[] = {
        {"Materials", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().materials; }, -1, {0, 500, 3000}},
        {"BuildGold", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().buildGold; }, -1, {0, 500, 3000}},
        {"BuildWorkers", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().buildWorkers; }, -1, {500, 3000}},
        {"QuestCharacterTime", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().questCharacterTime; }, 3000, {500}},
        // No lock unless the file asks for one; every lock it asks for,
        // 500 as well, is written, so that it reads back.
        {"LockTimeOnAppear", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().lockTimeOnAppear; }, 0,
         {0, 500, 3000}},
        {"ContainerCount", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().containerCount; }, -1, {500, 3000}},
        {"DropCount", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().dropCount; }, -1, {500, 3000}},
        {"DifferentBuildTime", +[](GOnRoadLocationNode& n) -> auto& { return n.workCycle().differentBuildTime; },
         -1, {0, 500, 3000}},
    };
    for (const Key& key : keys) {
        for (const s32 value : {-1, 0, 500, 3000}) {
            SCOPED_TRACE(std::string(key.name) + " " + std::to_string(value));
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            // The default is checked on an untouched node first, since the last check of the loop
            // relies on it for values that were not written.
            EXPECT_EQ(key.field(*source), key.fallback);
            key.field(*source) = value;
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            const bool written = std::find(key.written.begin(), key.written.end(), value) != key.written.end();
            EXPECT_EQ(static_cast<bool>(set->get(key.name)), written);
            if (written) {
                EXPECT_EQ(set->getInt(key.name), value);
            }
            // A fresh node reads the set, so a key that was left out shows the constructor's value
            // and not a leftover of the source.
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            // A value that isn't written is lost on purpose: BuildWorkers 0 comes back as -1, and
            // a LockTimeOnAppear of -1 comes back as 0.
            EXPECT_EQ(key.field(*copy), written ? value : key.fallback);
        }
    }
}

TEST(OnRoadLocationTest, TextAndFlagKeysAreWrittenOnlyWhenSetAndReadBack) {
    using TextField = stringw& (*)(GOnRoadLocationNode&);
    const struct {
        const char* name;
        TextField field;
    } texts[] = {
        {"BuildWorkerName", +[](GOnRoadLocationNode& n) -> auto& { return n.workCycle().buildWorkerName; }},
        {"BuildQuest", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().buildQuestText; }},
        {"Workers", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().workersText; }},
        {"Quest", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().questText; }},
        {"FirstTutorialFileName", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().firstTutorialFileName; }},
        {"TutorialFileName", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().tutorialFileName; }},
        {"CommonTutorialFileName", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().commonTutorialFileName; }},
        {"HintReplica", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().hintReplica; }},
        {"DisplayName", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().displayName; }},
        {"AppearGroupName", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().appearGroupName; }},
        {"ObjectsToHide", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().objectsToHide; }},
        {"ManagedOnRoad", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().managedOnRoad; }},
    };
    for (const auto& key : texts) {
        // The second value holds a separator, which shows that the text makes the round trip as
        // one string, whatever lists are built from it.
        for (const c16* value : {u"", u"Gate;Tower"}) {
            SCOPED_TRACE(std::string(key.name) + " '" + toUtf8(stringw(value)) + "'");
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            key.field(*source) = stringw(value);
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            const bool written = value[0] != 0;
            EXPECT_EQ(static_cast<bool>(set->get(key.name)), written);
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            // An empty text is never written, yet the copy starts out empty too, so both values
            // can be compared directly without a separate fallback.
            EXPECT_EQ(key.field(*copy), stringw(value));
        }
    }
    using FlagField = bool& (*)(GOnRoadLocationNode&);
    // A flag is written just when it differs from its default. HideUnreachableAfterBuild starts
    // true and so appears in the file as false, while the others appear as true. Changing a
    // default in the node therefore changes the meaning of files that leave the key out.
    const struct {
        const char* key;
        FlagField field;
        bool fallback;
    } flags[] = {
        {"HideUnreachableAfterBuild", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().hideUnreachableAfterBuild; }, true},
        {"SpawnResource", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().spawnResource; }, false},
        {"IsPickUp", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().pickUp; }, false},
        {"LockRoadForManaged", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().lockRoadForManaged; }, false},
        {"DifferentWorkStates", +[](GOnRoadLocationNode& n) -> auto& { return n.workCycle().differentWorkStates; },
         false},
        {"OnlyShowTutorial", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().onlyShowTutorial; }, false},
        {"InfiniteMode", +[](GOnRoadLocationNode& n) -> auto& { return n.yield().infiniteMode; }, false},
        {"IsSendBuildStateOnLevel", +[](GOnRoadLocationNode& n) -> auto& { return n.appearance().sendBuildStateOnLevel; }, false},
        {"IsAltAnimAndDropValue", +[](GOnRoadLocationNode& n) -> auto& { return n.workCycle().altAnimAndDropValue; },
         false},
    };
    for (const auto& flag : flags) {
        for (const bool value : {false, true}) {
            SCOPED_TRACE(std::string(flag.key) + (value ? " true" : " false"));
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            EXPECT_EQ(flag.field(*source), flag.fallback);
            flag.field(*source) = value;
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            EXPECT_EQ(static_cast<bool>(set->get(flag.key)), value != flag.fallback);
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            EXPECT_EQ(flag.field(*copy), value);
        }
    }
}

TEST(OnRoadLocationTest, FlagsNamesAndListsOfTheSceneFile) {
    RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    source->writeProperties(*set);
    // The defaults write none of the location's keys.
    for (const char* key : {"HideUnreachableAfterBuild", "IsPickUp", "BuildingStateName", "BuiltStateName", "Workers",
                            "SpawnResource", "InfiniteMode", "IsAltAnimAndDropValue", "WorkStatePostfix"}) {
        EXPECT_FALSE(set->get(key)) << key;
    }
    EXPECT_TRUE(source->appearance().hideUnreachableAfterBuild);
    // A location that was given no state names still has one cycle, so a single work order can
    // finish it.
    EXPECT_EQ(source->workCycle().buildingStates.size(), 1u);
    EXPECT_EQ(source->workCycle().buildingStates[0], names::office::Building());

    source->appearance().hideUnreachableAfterBuild = false;
    source->yield().pickUp = true;
    source->workCycle().altAnimAndDropValue = true;
    source->workCycle().buildingStateName = "Dig1;Dig2;Dig3";
    source->workCycle().builtStateName = "Cleared";
    source->yield().workersText = stringw(u"Worker1;Worker1");
    source->workCycle().buildWorkerName = stringw(u"CharacterTroll1");
    // The same set is written a second time, now with values away from the defaults, so keys that
    // were absent above must appear.
    source->writeProperties(*set);
    EXPECT_TRUE(set->get("HideUnreachableAfterBuild"));
    // The key's presence is tested first, because a false value alone could also come from a key
    // that is missing.
    EXPECT_FALSE(set->getBool("HideUnreachableAfterBuild"));
    EXPECT_TRUE(set->getBool("IsPickUp"));
    EXPECT_TRUE(set->getBool("IsAltAnimAndDropValue"));
    EXPECT_EQ(set->getText("BuildingStateName"), stringc("Dig1;Dig2;Dig3"));

    RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
    copy->readProperties(*set);
    EXPECT_FALSE(copy->appearance().hideUnreachableAfterBuild);
    EXPECT_TRUE(copy->yield().pickUp);
    EXPECT_TRUE(copy->workCycle().altAnimAndDropValue);
    // The names are kept last first: the last entry is the first cycle's.
    ASSERT_EQ(copy->workCycle().buildingStates.size(), 3u);
    // The text "Dig1;Dig2;Dig3" is stored as Dig3, Dig2, Dig1. The current cycle sits at the end
    // of the list, so code that indexes it from the front gets the last cycle.
    EXPECT_EQ(copy->workCycle().buildingStates[2], NameId("Dig1"));
    EXPECT_EQ(copy->workCycle().buildingStates[0], NameId("Dig3"));
    EXPECT_EQ(copy->workCycle().builtStateName, stringc("Cleared"));
    // "Worker1;Worker1" is two names and counts 2.
    EXPECT_EQ(copy->yield().workerNames.size(), 2u);
    // Reading the list also fills the resource amounts: each repeated name adds one, so the names
    // and the count describe the same two workers.
    EXPECT_EQ(amountOf(copy->resources(), names::Worker1()), 2);
    // The worker's name is kept as text for writing and turned into a kind when the file is read.
    EXPECT_EQ(copy->workCycle().buildWorkerKind, names::level::CharacterTroll1());

    // Empty names fall back; a value of another type reads as 0.
    RefHandle<PropertySet> odd = makeRef<PropertySet>();
    odd->setText("BuildingStateName", stringc());
    odd->setText("BuiltStateName", stringc());
    odd->setText("DropCount", stringc("many"));
    odd->setText("InfiniteMode", stringc("yes"));
    RefHandle<GOnRoadLocationNode> third = makeRef<GOnRoadLocationNode>(ResourceKey());
    third->readProperties(*odd);
    EXPECT_EQ(third->workCycle().buildingStateName, stringc("Building"));
    ASSERT_EQ(third->workCycle().buildingStates.size(), 1u);
    EXPECT_EQ(third->workCycle().buildingStates[0], names::office::Building());
    EXPECT_EQ(third->workCycle().builtStateName, stringc("Built"));
    // A key of the wrong type is not the same as a missing key: the field becomes 0 here, where a
    // missing key would leave the default of -1.
    EXPECT_EQ(third->yield().dropCount, 0);
    EXPECT_FALSE(third->yield().infiniteMode);
}

TEST(OnRoadLocationTest, ReflectedPropertiesCarryTheSameValuesWithTwoOtherNames) {
    const PropertyTable& table = GOnRoadLocationNode::classPropertyTable();
    // The table starts with the entries of the building class, so the location's own entries begin
    // at this offset. Tests index from it and stay correct when the base class gains a property.
    const u32 base = GBuildingNode::classPropertyTable().size();
    ASSERT_EQ(table.size() - base, 38u);
    // The names are compared by position, so a property that is added, removed or moved needs the
    // same change here and in the count above.
    const char* const order[] = {"BuildMaterials", "BuildGold", "BuildStone", "BuildFood", "BuildWorkers",
                                 "BuildWorkerName", "BuildQuest", "Materials", "Gold", "Stone", "Food", "Workers",
                                 "Quest", "QuestCharacterTime", "BuildingStateName", "BuiltStateName",
                                 "LockTimeOnAppear", "FirstTutorialFileName", "TutorialFileName",
                                 "CommonTutorialFileName", "HintReplica", "DisplayName", "AppearGroupName",
                                 "ObjectsToHide", "HideUnreachableAfterBuild", "SpawnResource", "PickUp",
                                 "ContainerCount", "DropCount", "ManagedOnRoad", "LockRoadForManaged",
                                 "DifferentWorkStates", "WorkStatePostfix", "DifferentBuildTime", "OnlyShowTutorial",
                                 "InfiniteMode", "IsSendBuildStateOnLevel", "AltAnimAndDropValue"};
    for (u32 i = 0; i < 38; ++i) EXPECT_EQ(table[base + i].name, stringc(order[i])) << i;
    RefHandle<GOnRoadLocationNode> location = makeRef<GOnRoadLocationNode>(ResourceKey());
    location->setProperty("PickUp", CPropertyDataBool::create(true));
    EXPECT_TRUE(location->yield().pickUp);
    // Setting a list's text builds no list: only reading the scene file does.
    location->setProperty("Workers", makeStringWProperty(stringw(u"Worker1;Worker1")));
    // The text changes but the parsed names stay empty, so code that sets this property at run
    // time can't expect the workers to follow.
    EXPECT_EQ(location->yield().workersText, stringw(u"Worker1;Worker1"));
    EXPECT_TRUE(location->yield().workerNames.empty());
    location->setProperty("LockTimeOnAppear", CPropertyDataInt::create(0));
    EXPECT_EQ(location->appearance().lockTimeOnAppear, 0);
}

// Each reflected entry and the scene-file key of the same name reach one
// field: an entry moved away from its value changes that key, and only it,
// in what the location writes.
TEST(OnRoadLocationTest, EveryReflectedEntryReachesTheFieldItsSceneFileKeyWrites) {
    const PropertyTable& table = GOnRoadLocationNode::classPropertyTable();
    const u32 base = GBuildingNode::classPropertyTable().size();
    // Writes a location into a new set, so that two snapshots share no entries.
    auto written = [](const GOnRoadLocationNode& location) {
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        location.writeProperties(*set);
        return set;
    };
    // This snapshot of an untouched location isn't free of the location's keys: the lock time is
    // written even at its default of 0.
    const RefHandle<PropertySet> before = written(*makeRef<GOnRoadLocationNode>(ResourceKey()));
    for (u32 i = base; i < table.size(); ++i) {
        const PropertyDescriptor& entry = table[i];
        SCOPED_TRACE(entry.name.c_str());
        RefHandle<GOnRoadLocationNode> location = makeRef<GOnRoadLocationNode>(ResourceKey());
        const RefHandle<CPropertyData> value = entry.getter(*location);
        ASSERT_TRUE(value);
        RefHandle<CPropertyData> away;
        if (value->typeId() == kPropertyTypeInt) {
            // The new value has to differ from the default or no key would change. 7 is none of
            // the integer defaults of -1, 0 and 3000 checked earlier.
            away = CPropertyDataInt::create(7);
        } else if (value->typeId() == kPropertyTypeBool) {
            // The flags don't share one default, so the value is inverted rather than set to true.
            away = CPropertyDataBool::create(static_cast<const CPropertyDataBool&>(*value).value == 0);
        } else if (value->typeId() == kPropertyTypeStringW) {
            away = makeStringWProperty(stringw(u"Gate"));
        } else {
            // A property of a type not handled above stops the test here, so a new type needs its
            // own branch with a value to move to.
            ASSERT_EQ(value->typeId(), kPropertyTypeString);
            away = CPropertyDataString::create(stringc("Dig"));
        }
        entry.setter(*location, away);
        // Reading back through the getter shows that getter and setter share a field. The
        // comparison of the written keys then shows that it is the right one.
        EXPECT_TRUE(entry.getter(*location)->equals(*away));

        // Two keys of the file carry an "Is" the reflected names lack.
        std::string key = entry.name.c_str();
        if (key == "PickUp" || key == "AltAnimAndDropValue") key = "Is" + key;
        const RefHandle<PropertySet> after = written(*location);
        // The first pass finds keys that are new or hold another value, the second finds keys that
        // vanished. Both are needed: LockTimeOnAppear is in both snapshots and differs by value,
        // while most flags and texts are missing from the first.
        std::vector<std::string> changed;
        for (u32 k = 0; k < after->getCount(); ++k) {
            const stringc& name = after->getName(k);
            const RefHandle<CPropertyData> was = before->get(name);
            if (!was || !was->equals(*after->valueAt(k))) changed.push_back(name.c_str());
        }
        for (u32 k = 0; k < before->getCount(); ++k) {
            if (!after->get(before->getName(k))) changed.push_back(before->getName(k).c_str());
        }
        // Comparing the whole list catches an entry that also touches a second field, as well as
        // one that reaches the wrong field.
        EXPECT_EQ(changed, std::vector<std::string>{key});
    }
}

TEST(OnRoadLocationTest, TheLevelFileFillsTheLocations) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    EXPECT_TRUE(w.mine->yield().spawnResource);
    EXPECT_EQ(w.mine->containerCount(), 4);
    EXPECT_EQ(w.mine->dropCount(), 2);
    ASSERT_EQ(w.mine->workCycle().buildingStates.size(), 3u);
    // The mine's first cycle is the last element, in the reversed order in which reading the file
    // stores the names.
    EXPECT_EQ(w.mine->workCycle().buildingStates[2], NameId("Dig1"));
    // Gold 30 is the yield; "Materials" 0 makes no entry.
    EXPECT_EQ(amountOf(w.mine->resources(), names::Gold()), 30);
    // The entry is looked up directly because the amount helper would give 0 for an absent entry
    // and for a zero one alike.
    EXPECT_TRUE(w.mine->resources().find(names::Materials()).atEnd());
    // The configuration's produce stands in for a yield the file leaves out.
    EXPECT_EQ(amountOf(w.rocks->resources(), names::Materials()), 8);
    // The yield is also kept as a saved copy, from which an infinite location is filled again when
    // it respawns.
    EXPECT_EQ(amountOf(w.rocks->yield().savedResources, names::Materials()), 8);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
    EXPECT_TRUE(w.rocks->workCycle().progressBar());
    EXPECT_TRUE(w.rocks->appearance().respawnBar());
    EXPECT_TRUE(w.gnome->crafting().bar());
    EXPECT_TRUE(w.gnome->isCraftGnome());
    EXPECT_TRUE(w.pile->isResourcePile());
    EXPECT_EQ(amountOf(w.quest->buildCost(), names::Gold()), 5);
    EXPECT_TRUE(w.quest->hasBuildCost());
    EXPECT_TRUE(w.quest->yield().hasWorkerName(names::Worker1()));
}

// ---- Work and build orders ----

TEST(OnRoadLocationTest, AWorkOrderOfTwoCyclesRunsItsStatesAndTheModifierHalvesTheProgress) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    w.description->modifiers().onRoadTimeM = 0.5f;
    // The path starts with the state before the order, so the first change is measured against a
    // real state.
    std::vector<s32> path{w.rocks->onRoadState()};
    std::vector<s32> progressSteps;
    // -1 means that no progress has been read yet, so the first reading of an order sets the base
    // and records no step.
    s32 lastProgress = -1;
    // The watcher runs before each tick and once more when the wait ends. It adds a state when it
    // differs from the last one seen, so the path shows changes and not durations.
    auto watch = [&] {
        if (w.rocks->onRoadState() != path.back()) path.push_back(w.rocks->onRoadState());
        if (w.rocks->onRoadState() == OnRoadState::Working) {
            if (lastProgress >= 0 && w.rocks->workCycle().progress != lastProgress) {
                progressSteps.push_back(w.rocks->workCycle().progress - lastProgress);
            }
            lastProgress = w.rocks->workCycle().progress;
        }
    };
    ASSERT_TRUE(w.rocks->startWork());
    // The first arriving worker takes the yield home.
    watch();
    (void)w.tickUntil([&] {
        watch();
        return w.rocks->onRoadState() == OnRoadState::Available;
    });
    // The first order used up one of the two cycles, which is why the location went back to
    // Available and not on to Built.
    ASSERT_EQ(w.rocks->workCycle().buildingStates.size(), 1u);
    // The second order counts its progress anew. Without this reset the difference from the first
    // order's last reading would be recorded as a step.
    lastProgress = -1;
    ASSERT_TRUE(w.rocks->startWork());
    (void)w.tickUntil([&] {
        watch();
        return w.rocks->onRoadState() == OnRoadState::Built;
    });
    // The first order goes from Available (1) through the work and back to Available. The second
    // takes the same way, but with no cycle left it goes on through one more state to Built (7).
    EXPECT_EQ(path, (std::vector<s32>{1, 2, 3, 12, 1, 2, 3, 12, 5, 7}));
    ASSERT_FALSE(progressSteps.empty());
    // A timer step of 50 ms times the modifier of 0.5 adds 25, so the work takes twice as many
    // steps.
    for (s32 step : progressSteps) EXPECT_EQ(step, 25);
    EXPECT_TRUE(w.rocks->workCycle().buildingStates.empty());
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 1);
    // The yield went home with the first cycle's first worker.
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    // The stock starts at 10 and the configured yield of 8 arrives once, although two cycles were
    // worked.
    EXPECT_EQ(w.stock(names::Materials()), 10 + 8);
}

TEST(OnRoadLocationTest, AModifierWhoseProductTruncatesToNothingLeavesTheStepWhole) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // 50 ms times 0.01 is 0.5, which becomes 0 as an integer. A progress step of 0 would never
    // finish the work, so the full 50 is used instead.
    w.description->modifiers().onRoadTimeM = 0.01f;
    ASSERT_TRUE(w.rocks->startWork());
    (void)w.tickUntil([&] { return w.rocks->onRoadState() == OnRoadState::Working; });
    const s32 before = w.rocks->workCycle().progress;
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->workCycle().progress - before, 50);
}

TEST(OnRoadLocationTest, TheFreeDemonstrationBuildComesFirstThenThePaidOneWithItsNewWorkers) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    const s32 gold = w.stock(names::Gold());
    ASSERT_TRUE(w.level->stock().canStartWork(w.quest));
    ASSERT_TRUE(w.quest->startBuild());
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::BuildOrdered);
    EXPECT_EQ(w.stock(names::Gold()), gold);  // free
    (void)w.tickUntil([&] { return w.quest->onRoadState() == OnRoadState::Building; });
    // The first tutorial holds the build until it ends.
    w.tickUntil([] { return false; }, 1000);
    // The wait before this line has a test that never holds, so it simply lets 1000 ms pass, in
    // 100 ticks of 10 ms.
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Building);
    RefHandle<CEvent> finished = makeRef<GEventTutorialFinished>();
    // The location acts on the event but returns false, which leaves it unconsumed for other
    // receivers. The state has already changed when the call returns.
    EXPECT_FALSE(w.quest->handleEvent(finished.get()));
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::BuildDone);
    (void)w.quest->onTimer(50);
    // The demonstration ends in Available and not in Built, and reports no completion. The
    // location can therefore be ordered again, this time for its cost.
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Available);
    EXPECT_TRUE(w.quest->appearance().firstTutorialShown);
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 0);

    // Now it costs, and no tutorial holds it any more.
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    ASSERT_TRUE(w.quest->startBuild());
    // The cost of 5 Gold leaves the stock when the order is given, before any worker has reached
    // the site.
    EXPECT_EQ(w.stock(names::Gold()), gold - 5);
    (void)w.tickUntil([&] { return w.quest->onRoadState() == OnRoadState::Built; });
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Built);
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 1);
    // "Worker1;Worker1": two more workers, copies of the one who was there.
    EXPECT_EQ(w.office->workerCount(names::Worker1()), 5);
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    EXPECT_EQ(w.atHome(), 5);
}

TEST(OnRoadLocationTest, ACompletionWithNoWorkerPresentStillAddsItsWorkers) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // Completion is called directly, so no worker was ever sent here to be copied. The two named
    // workers still join, 3 + 2 = 5, and count as at home without a tick.
    w.quest->complete(true);
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Built);
    EXPECT_FALSE(w.quest->isEnabled());
    EXPECT_EQ(w.office->workerCount(names::Worker1()), 5);
    EXPECT_EQ(w.atHome(), 5);
    ASSERT_EQ(w.log->yields.size(), 1u);
}

// ---- Yield ----

TEST(OnRoadLocationTest, SpawnModeSharesTheOnePositiveEntryOverCyclesContainersAndDrops) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    // A "Materials" entry left at 0 by an earlier take sorts before "Gold".
    w.mine->resources()[names::Materials()] = 0;
    // The zero entry proves something just while it comes first in the map: code that took the
    // first entry instead of the first positive one would then share out 0 Materials. This check
    // fails if the order of the names ever changes.
    ASSERT_LT(names::Materials(), names::Gold());
    ASSERT_TRUE(w.mine->startWork());
    EXPECT_TRUE(w.mine->yield().spawnMode);
    // The numbers follow from whole divisions: 30 Gold over 3 cycles is 10 a cycle, 10 over 4
    // containers is 2 each, and 4 containers over 2 drops is 2 a drop.
    EXPECT_EQ(w.mine->yield().cycleAmount, 10);
    EXPECT_EQ(w.mine->yield().amountPerContainer, 2);
    EXPECT_EQ(w.mine->yield().containersPerDrop, 2);
    EXPECT_EQ(w.mine->yield().containersLeft, 4);
    // The cycle's 10 leave the location when the work starts. The drops then share out exactly
    // that amount: 1 + 1 in the first and the remaining 4 + 4 in the last, so the rounding loses
    // nothing.
    EXPECT_EQ(amountOf(w.mine->resources(), names::Gold()), 20);
    (void)w.tickUntil([&] { return w.mine->onRoadState() == OnRoadState::Available; });
    // The first drop two piles of 1, the last two of 4.
    EXPECT_EQ(droppedPiles(w, names::Gold()), (std::vector<s32>{1, 1, 4, 4}));
    EXPECT_EQ(w.mine->workCycle().buildingStates.size(), 2u);
}

TEST(OnRoadLocationTest, WorkedExamplesOfTheYield) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // Ten over three piles: 3, 3 and 4.
    s32 counter = 0;
    // 10 / 3 gives 3 a pile, and the last pile also takes the remainder, so the amounts add up to
    // 10 again.
    const array<GOnRoadLocationNode*> piles = w.mine->spawnPiles(names::Gold(), 3, 10, counter);
    ASSERT_EQ(piles.size(), 3u);
    EXPECT_EQ(amountOf(piles[0]->resources(), names::Gold()), 3);
    EXPECT_EQ(amountOf(piles[1]->resources(), names::Gold()), 3);
    EXPECT_EQ(amountOf(piles[2]->resources(), names::Gold()), 4);
    // The counter is passed by reference and goes up by one for each pile, so the caller can carry
    // it from one drop to the next.
    EXPECT_EQ(counter, 3);
    // No piles or no amount gives an empty result, so a count of 0 never reaches the division.
    EXPECT_TRUE(w.mine->spawnPiles(names::Gold(), 0, 10, counter).empty());
    EXPECT_TRUE(w.mine->spawnPiles(names::Gold(), 2, 0, counter).empty());

    // A cycle's yield with three cycles left.
    map<NameId, s32> yield;
    // With three cycles left, 30 gives 10, 7 gives 2, and 2 would give 0 but is raised to 1, so a
    // cycle never comes away empty while something remains. Nothing left gives 0.
    for (const auto& c : {std::pair<s32, s32>{30, 10}, {7, 2}, {2, 1}, {0, 0}}) {
        w.mine->resources()[names::Gold()] = c.first;
        // The same map is used in every pass. The last case expects 0 after a pass that gave 1, so
        // an earlier amount must not survive the call.
        w.mine->cycleYield(yield);
        EXPECT_EQ(amountOf(yield, names::Gold()), c.second) << c.first;
    }

    // Quest items are paid while the stock has them; a cost is paid only
    // when the stock exceeds it.
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    set->setStringW("BuildQuest", stringw(u"Sword;Sword;Amulet"));
    set->setInt("BuildGold", 5);
    w.quest->readProperties(*set);
    w.setStock(NameId("Sword"), 1);
    w.setStock(names::Gold(), 5);
    // The stock holds one Sword and the list asks for two. One is paid, a Sword and the Amulet are
    // still owed, and the answer is false.
    EXPECT_FALSE(w.quest->payQuestItems(NameId("Sword")));
    EXPECT_EQ(w.quest->yield().buildQuestItems.size(), 2u);
    EXPECT_EQ(w.stock(NameId("Sword")), 0);
    EXPECT_EQ(w.quest->yield().buildGold, 5);
    // 5 Gold against a cost of 5 is not enough, since the stock has to exceed the cost. Both the
    // cost and the stock stay as they are.
    EXPECT_EQ(w.stock(names::Gold()), 5);
    w.setStock(NameId("Sword"), 3);
    w.setStock(NameId("Amulet"), 1);
    w.setStock(names::Gold(), 6);
    // The call pays the named item and leaves the Amulet owed although it is in stock, so the
    // answer is still false. With 6 Gold the cost of 5 is now paid as well, and it drops to 0 so
    // that it can't be charged twice.
    EXPECT_FALSE(w.quest->payQuestItems(NameId("Sword")));
    EXPECT_EQ(w.stock(NameId("Sword")), 2);
    EXPECT_EQ(w.quest->yield().buildGold, 0);
    EXPECT_EQ(w.stock(names::Gold()), 1);
    // The answer becomes true when the last item is paid and no cost is left.
    EXPECT_TRUE(w.quest->payQuestItems(NameId("Amulet")));
}

// ---- Crafting ----

TEST(OnRoadLocationTest, CraftingDropsThePileOnTheSixtySecondTickAndRefusesASecondItem) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.gnome->startCraft(NameId("Sword"), 2));
    EXPECT_TRUE(w.gnome->crafting().bar()->isVisible());
    EXPECT_EQ(w.gnome->crafting().lastPlayedState, names::office::Craft());
    // The first item keeps its ingredients: the craft window, which asks
    // through its view of the location, takes none for a refused one.
    GCraftLocationView& view = *w.gnome;
    EXPECT_EQ(view.locationNode(), w.gnome);
    // The view hands out the location's own resources and not a copy, so amounts changed through
    // it change the location.
    EXPECT_EQ(&view.resources(), &w.gnome->resources());
    EXPECT_FALSE(view.startCraft(NameId("Amulet"), 1));
    EXPECT_EQ(w.gnome->crafting().item, NameId("Sword"));
    // "Craft" is not overridden meanwhile.
    w.gnome->playStateOnce(names::office::Idle(), false);
    EXPECT_EQ(w.gnome->crafting().lastPlayedState, names::office::Craft());
    // The bar is full on tick 61 while the crafting is still active, because the end is acted on
    // one tick after the time has run out. A craft time of 3000 ms fits this: 60 ticks bring it to
    // 0, the next takes it below 0, and the one after drops the pile.
    for (s32 tick = 1; tick <= 61; ++tick) {
        (void)w.gnome->onTimer(50);
        ASSERT_TRUE(droppedPiles(w, NameId("Sword")).empty()) << tick;
    }
    EXPECT_TRUE(w.gnome->crafting().active);
    EXPECT_EQ(w.gnome->crafting().bar()->getValue(), 1.0f);
    (void)w.gnome->onTimer(50);
    // Both Swords lie in a single pile: the amount goes into one pile and is not spread over
    // several.
    EXPECT_EQ(droppedPiles(w, NameId("Sword")), std::vector<s32>{2});
    EXPECT_FALSE(w.gnome->crafting().active);
    EXPECT_FALSE(w.gnome->crafting().bar()->isVisible());
    // The look returns to Idle although an unforced request can't replace "Craft", so the end of
    // the crafting has to force it.
    EXPECT_EQ(w.gnome->crafting().lastPlayedState, names::office::Idle());
    EXPECT_TRUE(w.gnome->startCraft(NameId("Amulet"), 0));
}

TEST(OnRoadLocationTest, ACraftTimeOfZeroGivesAFullBar) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // The time is changed before the start, because starting an item sets the timer from it.
    w.globals().craftTime = 0;
    ASSERT_TRUE(w.gnome->startCraft(NameId("Sword"), 1));
    (void)w.gnome->onTimer(50);
    // The bar's share of the time can't be computed with a time of 0, so it shows full at once.
    // The item still needs a second tick before it drops.
    EXPECT_EQ(w.gnome->crafting().bar()->getValue(), 1.0f);
    (void)w.gnome->onTimer(50);
    EXPECT_FALSE(w.gnome->crafting().active);
    EXPECT_EQ(droppedPiles(w, NameId("Sword")), std::vector<s32>{1});
}

// ---- Piles, lock and fade-out ----

TEST(OnRoadLocationTest, APilePicksItselfUpAfterItsTimeWithoutReportingCompletion) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    const s32 gold = w.stock(names::Gold());
    // The log is emptied so that the events counted below come from the pick-up and not from
    // setting up the world.
    w.log->ids.clear();
    // 100 ticks of 50 ms make 5000 ms, after which the pile still lies there. The next tick picks
    // it up.
    for (s32 i = 0; i < 100; ++i) (void)w.pile->onTimer(50);
    EXPECT_EQ(w.pile->onRoadState(), OnRoadState::Available);
    (void)w.pile->onTimer(50);
    EXPECT_EQ(w.pile->onRoadState(), OnRoadState::Built);
    EXPECT_EQ(w.stock(names::Gold()), gold + 12);
    // The amount shown to the player is kept apart from the resources, which have gone to the
    // stock by now.
    EXPECT_EQ(w.pile->yield().shownAmount, 12);
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 0);
    EXPECT_GE(w.log->count(GameEventId::AvailabilityChanged), 1);
}

TEST(OnRoadLocationTest, ALocationThatAppearsIsLockedAndSwallowsReleasesUntilItsLockEnds) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // Without a lock of its own the location opens on the first tick.
    ASSERT_EQ(w.rocks->appearance().lockTimeOnAppear, 0);
    // Appearing puts even a location with a lock time of 0 into the locked state. The first tick
    // then opens it, so callers can't expect it to be available straight after this call.
    w.rocks->appear();
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    (void)w.rocks->onTimer(1);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);

    w.rocks->appearance().lockTimeOnAppear = 500;
    w.rocks->appear();
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    // The location is marked as pressed and its transform is brought up to date, so that the
    // release at this point would count as a click if the lock didn't swallow it.
    w.rocks->setPressed(true);
    RefHandle<CEventInputMouseLeftUp> up = makeRef<CEventInputMouseLeftUp>(144, 16);
    w.rocks->updateWorldTransform();
    // True means that the release was consumed, so nothing else acts on it while the location is
    // locked.
    EXPECT_TRUE(w.rocks->onMouseUp(up.get()));
    // 10 ticks of 50 ms use up the 500 ms exactly and the lock still holds. It opens on the first
    // tick past its time, the eleventh.
    for (s32 i = 0; i < 10; ++i) (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
}

// The tick runs the step of the location's state; a state no order leads to
// and one outside the known ones (set from outside) leave it as it is and
// keep it on the timers, rather than reach past the end of the steps.
TEST(OnRoadLocationTest, StatesWithoutAStepOfTheirOwnWaitOnTheTimers) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // The values cover a state within the range that has no step, the first ones outside the range
    // on either side, and some far beyond it. A check of the upper bound alone would let the
    // negative ones through.
    for (const s32 state : std::initializer_list<s32>{OnRoadState::Unused, -1, OnRoadState::kCount, 99, -2147483647}) {
        SCOPED_TRACE(std::to_string(state));
        w.rocks->setOnRoadState(state);
        for (s32 i = 0; i < 3; ++i) EXPECT_TRUE(w.rocks->onTimer(50));
        EXPECT_EQ(w.rocks->onRoadState(), state);
    }
    // A known state runs its step: the one after the start of a build moves
    // on to the build at once.
    w.rocks->setOnRoadState(OnRoadState::BuildStarting);
    EXPECT_TRUE(w.rocks->onTimer(50));
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Building);
}

// Gives the name of the state that the "Look" child is in. A missing child or state gives an empty
// name, so the comparison in the test fails with a readable message.
NameId lookOf(GOnRoadLocationNode* location) {
    BaseNode* look = location->visualRoot()->findChild(NameId("Look"), 1);
    NodeState* state = look ? look->getCurrentState() : nullptr;
    return state ? state->getNameId() : NameId();
}

TEST(OnRoadLocationTest, HoverAndPressLooksFollowWhetherTheWorkCanStart) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.rocks->setHover(true);
    w.rocks->showHoverState();
    EXPECT_EQ(lookOf(w.rocks), names::level::NormalHover());
    // Without workers at home the work cannot start.
    ASSERT_TRUE(w.office->dispatchWorkers(w.mill, map<NameId, s32>(), 3, false, false));
    w.rocks->showHoverState();
    EXPECT_EQ(lookOf(w.rocks), names::level::DeficitHover());
    // The workers are still away here, so this shows that being unreachable takes precedence over
    // lacking workers.
    w.rocks->setReachable(false);
    w.rocks->showHoverState();
    EXPECT_EQ(lookOf(w.rocks), names::level::DisableHover());
    // An unreachable location locks on press; the craft gnome never does.
    w.rocks->showPressState();
    EXPECT_EQ(lookOf(w.rocks), names::office::Lock());
    w.gnome->setReachable(false);
    w.gnome->showPressState();
    EXPECT_EQ(lookOf(w.gnome), names::level::Press());
    w.rocks->setHover(false);
    w.rocks->showHoverState();
    // The end of a hover gives the same look whether or not the location can be reached; it is
    // still unreachable here.
    EXPECT_EQ(lookOf(w.rocks), names::level::NormalKillHover());
    // The gnome can be worked once the craft window gave it items.
    w.gnome->setReachable(true);
    w.gnome->setHover(true);
    w.gnome->showHoverState();
    // Being reachable isn't enough for the gnome: with no craftable items it shows the look of a
    // location that can't be worked.
    EXPECT_EQ(lookOf(w.gnome), names::level::DeficitHover());
    w.gnome->craftableItems().push_back(NameId("Sword"));
    w.gnome->showHoverState();
    EXPECT_EQ(lookOf(w.gnome), names::level::NormalHover());
    // A busy location keeps its look.
    w.rocks->setOnRoadState(OnRoadState::Working);
    // The look stays at the one set when the hover ended, although the location is hovered again,
    // because the state is now Working.
    w.rocks->setHover(true);
    w.rocks->showHoverState();
    EXPECT_EQ(lookOf(w.rocks), names::level::NormalKillHover());
}

TEST(OnRoadLocationTest, ADroppedPileLeavesTheRoadWhenItsRemoveDelayEnds) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    s32 counter = 0;
    const array<GOnRoadLocationNode*> piles = w.mine->spawnPiles(names::Gold(), 1, 4, counter);
    ASSERT_EQ(piles.size(), 1u);
    // The handle keeps the pile alive after it has left the scene. Without it the check of its
    // parent below could read a destroyed node.
    RefHandle<GOnRoadLocationNode> pile = RefHandle<GOnRoadLocationNode>::share(piles[0]);
    ASSERT_TRUE(pile->isResourcePile());
    const u32 lying = w.level->layout().resourcePiles().size();
    BaseNode* look = pile->visualRoot()->findChild(NameId("Look"), 1);
    ASSERT_TRUE(look);
    // The end of another state must not remove the pile. Just the end of the remove delay does, so
    // both events are sent from the same look to show that the state's name decides.
    RefHandle<CEventSceneNodeStateFinished> other = makeRef<CEventSceneNodeStateFinished>(look, names::level::Built());
    (void)pile->onChildStateFinished(other.get());
    EXPECT_EQ(w.level->layout().resourcePiles().size(), lying);
    RefHandle<CEventSceneNodeStateFinished> gone = makeRef<CEventSceneNodeStateFinished>(look, names::office::RemoveDelay());
    (void)pile->onChildStateFinished(gone.get());
    // The pile has to leave both the scene and the layout's list, since the list would otherwise
    // still offer a pile that is no longer there.
    EXPECT_EQ(pile->getParent(), nullptr);
    EXPECT_EQ(w.level->layout().resourcePiles().size(), lying - 1);
}

TEST(OnRoadLocationTest, AnInfiniteLocationRespawnsWithItsSavedYield) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.rocks->yield().infiniteMode = true;
    // The yield is emptied as if it had been taken, so the 8 Materials found later must come from
    // the saved copy.
    w.rocks->resources().clear();
    w.rocks->setOnRoadState(OnRoadState::Finishing);
    (void)w.rocks->onTimer(50);
    // Done, then waiting to come back: enabled and hittable again.
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Respawning);
    EXPECT_TRUE(w.rocks->isEnabled());
    EXPECT_TRUE(w.rocks->getCanBeHit());
    // The completion is reported when the location finishes, even though an infinite one will come
    // back.
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 1);
    // Its configuration names no rewind time: it comes back on the next
    // tick, without dividing by it.
    const u32 cycles = w.rocks->workCycle().buildingStates.size();
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
    EXPECT_EQ(amountOf(w.rocks->resources(), names::Materials()), 8);
    // Its cycles are appended again (after real cycles the list is empty).
    EXPECT_EQ(w.rocks->workCycle().buildingStates.size(), cycles + 2);
}

TEST(OnRoadLocationTest, AFinishedLocationThatHidesFadesOutOverTheHidingTime) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.quest->complete(false);
    std::vector<u32> alphas;
    // The limit of 40 ticks ends the loop if the location never hides, so a failure shows in the
    // checks and doesn't hang the test.
    for (s32 i = 0; i < 40 && !w.quest->appearance().hidden; ++i) {
        (void)w.quest->onTimer(50);
        alphas.push_back(w.quest->getTintColor().getAlpha());
    }
    EXPECT_TRUE(w.quest->appearance().hidden);
    // 100 ms of delay, then 1000 ms of fading from 255 down to 0.
    ASSERT_GE(alphas.size(), 3u);
    EXPECT_EQ(alphas[0], 255u);
    EXPECT_EQ(alphas[1], 255u);
    EXPECT_EQ(alphas[2], 255u);
    EXPECT_LT(alphas[alphas.size() - 2], 255u);
    EXPECT_EQ(alphas.back(), 0u);
    // Two ticks pass during the delay of 100 ms, the third starts the fade at 255, and 1000 / 50 =
    // 20 more bring it down to 0: 2 + 1 + 20 = 23.
    EXPECT_EQ(alphas.size(), 23u);
}

}  // namespace
}  // namespace game::test
