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
#include <string>
#include <vector>

namespace game::test {
namespace {

s32 amountOf(const map<NameId, s32>& m, NameId name) {
    auto it = m.find(name);
    return it.atEnd() ? 0 : it->value;
}

// The piles of a kind lying on the road besides the ones of the scene file,
// their amounts in ascending order.
std::vector<s32> droppedPiles(const OfficeWorld& w, NameId resource) {
    std::vector<s32> amounts;
    for (GOnRoadLocationNode* pile : w.level->layout().resourcePiles()) {
        if (pile == w.pile) continue;
        const s32 amount = amountOf(pile->resources(), resource);
        if (amount > 0) amounts.push_back(amount);
    }
    std::sort(amounts.begin(), amounts.end());
    return amounts;
}

// ---- Scene-file keys ----

TEST(OnRoadLocationTest, IntegerKeysAreWrittenOnlyAwayFromTheirDefaultsAndReadBack) {
    using Setter = void (GOnRoadLocationNode::*)(s32);
    using Getter = s32 (GOnRoadLocationNode::*)() const;
    struct Key {
        const char* name;
        Setter set;
        Getter get;
        s32 fallback;         // the value of a location that was never given one
        std::vector<s32> written;  // of -1, 0, 500, 3000, the values that are written
    };
    const Key keys[] = {
        {"Materials", &GOnRoadLocationNode::setMaterials, &GOnRoadLocationNode::getMaterials, -1, {0, 500, 3000}},
        {"BuildGold", &GOnRoadLocationNode::setBuildGold, &GOnRoadLocationNode::getBuildGold, -1, {0, 500, 3000}},
        {"BuildWorkers", &GOnRoadLocationNode::setBuildWorkers, &GOnRoadLocationNode::getBuildWorkers, -1, {500, 3000}},
        {"QuestCharacterTime", &GOnRoadLocationNode::setQuestCharacterTime,
         &GOnRoadLocationNode::getQuestCharacterTime, 3000, {500}},
        // No lock unless the file asks for one; every lock it asks for,
        // 500 as well, is written, so that it reads back.
        {"LockTimeOnAppear", &GOnRoadLocationNode::setLockTimeOnAppear, &GOnRoadLocationNode::getLockTimeOnAppear, 0,
         {0, 500, 3000}},
        {"ContainerCount", &GOnRoadLocationNode::setContainerCount, &GOnRoadLocationNode::getContainerCount, -1, {500, 3000}},
        {"DropCount", &GOnRoadLocationNode::setDropCount, &GOnRoadLocationNode::getDropCount, -1, {500, 3000}},
        {"DifferentBuildTime", &GOnRoadLocationNode::setDifferentBuildTime, &GOnRoadLocationNode::getDifferentBuildTime,
         -1, {0, 500, 3000}},
    };
    for (const Key& key : keys) {
        for (const s32 value : {-1, 0, 500, 3000}) {
            SCOPED_TRACE(std::string(key.name) + " " + std::to_string(value));
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            EXPECT_EQ((source.get()->*key.get)(), key.fallback);
            (source.get()->*key.set)(value);
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            const bool written = std::find(key.written.begin(), key.written.end(), value) != key.written.end();
            EXPECT_EQ(static_cast<bool>(set->get(key.name)), written);
            if (written) {
                EXPECT_EQ(set->getInt(key.name), value);
            }
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            EXPECT_EQ((copy.get()->*key.get)(), written ? value : key.fallback);
        }
    }
}

TEST(OnRoadLocationTest, TextAndFlagKeysAreWrittenOnlyWhenSetAndReadBack) {
    using TextSetter = void (GOnRoadLocationNode::*)(const stringw&);
    using TextGetter = const stringw& (GOnRoadLocationNode::*)() const;
    const struct {
        const char* name;
        TextSetter set;
        TextGetter get;
    } texts[] = {
        {"BuildWorkerName", &GOnRoadLocationNode::setBuildWorkerName, &GOnRoadLocationNode::getBuildWorkerName},
        {"BuildQuest", &GOnRoadLocationNode::setBuildQuest, &GOnRoadLocationNode::getBuildQuest},
        {"Workers", &GOnRoadLocationNode::setWorkers, &GOnRoadLocationNode::getWorkers},
        {"Quest", &GOnRoadLocationNode::setQuest, &GOnRoadLocationNode::getQuest},
        {"FirstTutorialFileName", &GOnRoadLocationNode::setFirstTutorialFileName, &GOnRoadLocationNode::firstTutorialFileName},
        {"TutorialFileName", &GOnRoadLocationNode::setTutorialFileName, &GOnRoadLocationNode::getTutorialFileName},
        {"CommonTutorialFileName", &GOnRoadLocationNode::setCommonTutorialFileName,
         &GOnRoadLocationNode::getCommonTutorialFileName},
        {"HintReplica", &GOnRoadLocationNode::setHintReplica, &GOnRoadLocationNode::getHintReplica},
        {"DisplayName", &GOnRoadLocationNode::setDisplayName, &GOnRoadLocationNode::getDisplayName},
        {"AppearGroupName", &GOnRoadLocationNode::setAppearGroupName, &GOnRoadLocationNode::appearGroupName},
        {"ObjectsToHide", &GOnRoadLocationNode::setObjectsToHide, &GOnRoadLocationNode::objectsToHide},
        {"ManagedOnRoad", &GOnRoadLocationNode::setManagedOnRoad, &GOnRoadLocationNode::managedOnRoad},
    };
    for (const auto& key : texts) {
        for (const c16* value : {u"", u"Gate;Tower"}) {
            SCOPED_TRACE(std::string(key.name) + " '" + toUtf8(stringw(value)) + "'");
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            (source.get()->*key.set)(stringw(value));
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            const bool written = value[0] != 0;
            EXPECT_EQ(static_cast<bool>(set->get(key.name)), written);
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            EXPECT_EQ((copy.get()->*key.get)(), stringw(value));
        }
    }
    using FlagSetter = void (GOnRoadLocationNode::*)(bool);
    using FlagGetter = bool (GOnRoadLocationNode::*)() const;
    const struct {
        const char* key;
        FlagSetter set;
        FlagGetter get;
        bool fallback;
    } flags[] = {
        {"HideUnreachableAfterBuild", &GOnRoadLocationNode::setHideUnreachableAfterBuild,
         &GOnRoadLocationNode::hideUnreachableAfterBuild, true},
        {"SpawnResource", &GOnRoadLocationNode::setSpawnResource, &GOnRoadLocationNode::getSpawnResource, false},
        {"IsPickUp", &GOnRoadLocationNode::setPickUp, &GOnRoadLocationNode::getPickUp, false},
        {"LockRoadForManaged", &GOnRoadLocationNode::setLockRoadForManaged, &GOnRoadLocationNode::lockRoadForManaged, false},
        {"DifferentWorkStates", &GOnRoadLocationNode::setDifferentWorkStates, &GOnRoadLocationNode::getDifferentWorkStates,
         false},
        {"OnlyShowTutorial", &GOnRoadLocationNode::setOnlyShowTutorial, &GOnRoadLocationNode::onlyShowTutorial, false},
        {"InfiniteMode", &GOnRoadLocationNode::setInfiniteMode, &GOnRoadLocationNode::getInfiniteMode, false},
        {"IsSendBuildStateOnLevel", &GOnRoadLocationNode::setSendBuildStateOnLevel,
         &GOnRoadLocationNode::getSendBuildStateOnLevel, false},
        {"IsAltAnimAndDropValue", &GOnRoadLocationNode::setAltAnimAndDropValue, &GOnRoadLocationNode::getAltAnimAndDropValue,
         false},
    };
    for (const auto& flag : flags) {
        for (const bool value : {false, true}) {
            SCOPED_TRACE(std::string(flag.key) + (value ? " true" : " false"));
            RefHandle<GOnRoadLocationNode> source = makeRef<GOnRoadLocationNode>(ResourceKey());
            EXPECT_EQ((source.get()->*flag.get)(), flag.fallback);
            (source.get()->*flag.set)(value);
            RefHandle<PropertySet> set = makeRef<PropertySet>();
            source->writeProperties(*set);
            EXPECT_EQ(static_cast<bool>(set->get(flag.key)), value != flag.fallback);
            RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
            copy->readProperties(*set);
            EXPECT_EQ((copy.get()->*flag.get)(), value);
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
    EXPECT_TRUE(source->hideUnreachableAfterBuild());
    EXPECT_EQ(source->buildingStates().size(), 1u);
    EXPECT_EQ(source->buildingStates()[0], names::office::Building());

    source->setHideUnreachableAfterBuild(false);
    source->setPickUp(true);
    source->setAltAnimAndDropValue(true);
    source->setBuildingStateName("Dig1;Dig2;Dig3");
    source->setBuiltStateName("Cleared");
    source->setWorkers(stringw(u"Worker1;Worker1"));
    source->setBuildWorkerName(stringw(u"CharacterTroll1"));
    source->writeProperties(*set);
    EXPECT_TRUE(set->get("HideUnreachableAfterBuild"));
    EXPECT_FALSE(set->getBool("HideUnreachableAfterBuild"));
    EXPECT_TRUE(set->getBool("IsPickUp"));
    EXPECT_TRUE(set->getBool("IsAltAnimAndDropValue"));
    EXPECT_EQ(set->getText("BuildingStateName"), stringc("Dig1;Dig2;Dig3"));

    RefHandle<GOnRoadLocationNode> copy = makeRef<GOnRoadLocationNode>(ResourceKey());
    copy->readProperties(*set);
    EXPECT_FALSE(copy->hideUnreachableAfterBuild());
    EXPECT_TRUE(copy->getPickUp());
    EXPECT_TRUE(copy->getAltAnimAndDropValue());
    // The names are kept last first: the last entry is the first cycle's.
    ASSERT_EQ(copy->buildingStates().size(), 3u);
    EXPECT_EQ(copy->buildingStates()[2], NameId("Dig1"));
    EXPECT_EQ(copy->buildingStates()[0], NameId("Dig3"));
    EXPECT_EQ(copy->getBuiltStateName(), stringc("Cleared"));
    // "Worker1;Worker1" is two names and counts 2.
    EXPECT_EQ(copy->workerNames().size(), 2u);
    EXPECT_EQ(amountOf(copy->resources(), names::Worker1()), 2);
    EXPECT_EQ(copy->buildWorkerKindField(), names::level::CharacterTroll1());

    // Empty names fall back; a value of another type reads as 0.
    RefHandle<PropertySet> odd = makeRef<PropertySet>();
    odd->setText("BuildingStateName", stringc());
    odd->setText("BuiltStateName", stringc());
    odd->setText("DropCount", stringc("many"));
    odd->setText("InfiniteMode", stringc("yes"));
    RefHandle<GOnRoadLocationNode> third = makeRef<GOnRoadLocationNode>(ResourceKey());
    third->readProperties(*odd);
    EXPECT_EQ(third->getBuildingStateName(), stringc("Building"));
    ASSERT_EQ(third->buildingStates().size(), 1u);
    EXPECT_EQ(third->buildingStates()[0], names::office::Building());
    EXPECT_EQ(third->getBuiltStateName(), stringc("Built"));
    EXPECT_EQ(third->getDropCount(), 0);
    EXPECT_FALSE(third->getInfiniteMode());
}

TEST(OnRoadLocationTest, ReflectedPropertiesCarryTheSameValuesWithTwoOtherNames) {
    const PropertyTable& table = GOnRoadLocationNode::classPropertyTable();
    const u32 base = GBuildingNode::classPropertyTable().size();
    ASSERT_EQ(table.size() - base, 38u);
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
    EXPECT_TRUE(location->getPickUp());
    // Setting a list's text builds no list: only reading the scene file does.
    location->setProperty("Workers", makeStringWProperty(stringw(u"Worker1;Worker1")));
    EXPECT_EQ(location->getWorkers(), stringw(u"Worker1;Worker1"));
    EXPECT_TRUE(location->workerNames().empty());
    location->setProperty("LockTimeOnAppear", CPropertyDataInt::create(0));
    EXPECT_EQ(location->getLockTimeOnAppear(), 0);
}

TEST(OnRoadLocationTest, TheLevelFileFillsTheLocations) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    EXPECT_TRUE(w.mine->getSpawnResource());
    EXPECT_EQ(w.mine->containerCount(), 4);
    EXPECT_EQ(w.mine->dropCount(), 2);
    ASSERT_EQ(w.mine->buildingStates().size(), 3u);
    EXPECT_EQ(w.mine->buildingStates()[2], NameId("Dig1"));
    // Gold 30 is the yield; "Materials" 0 makes no entry.
    EXPECT_EQ(amountOf(w.mine->resources(), names::Gold()), 30);
    EXPECT_TRUE(w.mine->resources().find(names::Materials()).atEnd());
    // The configuration's produce stands in for a yield the file leaves out.
    EXPECT_EQ(amountOf(w.rocks->resources(), names::Materials()), 8);
    EXPECT_EQ(amountOf(w.rocks->savedResources(), names::Materials()), 8);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
    EXPECT_TRUE(w.rocks->progressBar());
    EXPECT_TRUE(w.rocks->respawnBar());
    EXPECT_TRUE(w.gnome->craftBar());
    EXPECT_TRUE(w.gnome->isCraftGnome());
    EXPECT_TRUE(w.pile->isResourcePile());
    EXPECT_EQ(amountOf(w.quest->buildCost(), names::Gold()), 5);
    EXPECT_TRUE(w.quest->hasBuildCost());
    EXPECT_TRUE(w.quest->hasWorkerName(names::Worker1()));
}

// ---- Work and build orders ----

TEST(OnRoadLocationTest, AWorkOrderOfTwoCyclesRunsItsStatesAndTheModifierHalvesTheProgress) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().canAutoPickUpM = false;
    w.description->modifiers().onRoadTimeM = 0.5f;
    std::vector<s32> path{w.rocks->onRoadState()};
    std::vector<s32> progressSteps;
    s32 lastProgress = -1;
    auto watch = [&] {
        if (w.rocks->onRoadState() != path.back()) path.push_back(w.rocks->onRoadState());
        if (w.rocks->onRoadState() == OnRoadState::Working) {
            if (lastProgress >= 0 && w.rocks->workProgress() != lastProgress) {
                progressSteps.push_back(w.rocks->workProgress() - lastProgress);
            }
            lastProgress = w.rocks->workProgress();
        }
    };
    ASSERT_TRUE(w.rocks->startWork());
    // The first arriving worker takes the yield home.
    watch();
    (void)w.tickUntil([&] {
        watch();
        return w.rocks->onRoadState() == OnRoadState::Available;
    });
    ASSERT_EQ(w.rocks->buildingStates().size(), 1u);
    lastProgress = -1;
    ASSERT_TRUE(w.rocks->startWork());
    (void)w.tickUntil([&] {
        watch();
        return w.rocks->onRoadState() == OnRoadState::Built;
    });
    EXPECT_EQ(path, (std::vector<s32>{1, 2, 3, 12, 1, 2, 3, 12, 5, 7}));
    ASSERT_FALSE(progressSteps.empty());
    for (s32 step : progressSteps) EXPECT_EQ(step, 25);
    EXPECT_TRUE(w.rocks->buildingStates().empty());
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 1);
    // The yield went home with the first cycle's first worker.
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    EXPECT_EQ(w.stock(names::Materials()), 10 + 8);
}

TEST(OnRoadLocationTest, AModifierWhoseProductTruncatesToNothingLeavesTheStepWhole) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.description->modifiers().onRoadTimeM = 0.01f;
    ASSERT_TRUE(w.rocks->startWork());
    (void)w.tickUntil([&] { return w.rocks->onRoadState() == OnRoadState::Working; });
    const s32 before = w.rocks->workProgress();
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->workProgress() - before, 50);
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
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Building);
    RefHandle<CEvent> finished = makeRef<GEventTutorialFinished>();
    EXPECT_FALSE(w.quest->handleEvent(finished.get()));
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::BuildDone);
    (void)w.quest->onTimer(50);
    EXPECT_EQ(w.quest->onRoadState(), OnRoadState::Available);
    EXPECT_TRUE(w.quest->firstTutorialDone());
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 0);

    // Now it costs, and no tutorial holds it any more.
    (void)w.tickUntil([&] { return w.office->allWorkersHome(); });
    ASSERT_TRUE(w.quest->startBuild());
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
    ASSERT_LT(names::Materials(), names::Gold());
    ASSERT_TRUE(w.mine->startWork());
    EXPECT_TRUE(w.mine->isSpawnMode());
    EXPECT_EQ(w.mine->cycleAmount(), 10);
    EXPECT_EQ(w.mine->amountPerContainer(), 2);
    EXPECT_EQ(w.mine->containersPerDrop(), 2);
    EXPECT_EQ(w.mine->containersLeft(), 4);
    EXPECT_EQ(amountOf(w.mine->resources(), names::Gold()), 20);
    (void)w.tickUntil([&] { return w.mine->onRoadState() == OnRoadState::Available; });
    // The first drop two piles of 1, the last two of 4.
    EXPECT_EQ(droppedPiles(w, names::Gold()), (std::vector<s32>{1, 1, 4, 4}));
    EXPECT_EQ(w.mine->buildingStates().size(), 2u);
}

TEST(OnRoadLocationTest, WorkedExamplesOfTheYield) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // Ten over three piles: 3, 3 and 4.
    s32 counter = 0;
    const array<GOnRoadLocationNode*> piles = w.mine->spawnPiles(names::Gold(), 3, 10, counter);
    ASSERT_EQ(piles.size(), 3u);
    EXPECT_EQ(amountOf(piles[0]->resources(), names::Gold()), 3);
    EXPECT_EQ(amountOf(piles[1]->resources(), names::Gold()), 3);
    EXPECT_EQ(amountOf(piles[2]->resources(), names::Gold()), 4);
    EXPECT_EQ(counter, 3);
    EXPECT_TRUE(w.mine->spawnPiles(names::Gold(), 0, 10, counter).empty());
    EXPECT_TRUE(w.mine->spawnPiles(names::Gold(), 2, 0, counter).empty());

    // A cycle's yield with three cycles left.
    map<NameId, s32> yield;
    for (const auto& c : {std::pair<s32, s32>{30, 10}, {7, 2}, {2, 1}, {0, 0}}) {
        w.mine->resources()[names::Gold()] = c.first;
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
    EXPECT_FALSE(w.quest->payQuestItems(NameId("Sword")));
    EXPECT_EQ(w.quest->buildQuestItems().size(), 2u);
    EXPECT_EQ(w.stock(NameId("Sword")), 0);
    EXPECT_EQ(w.quest->getBuildGold(), 5);
    EXPECT_EQ(w.stock(names::Gold()), 5);
    w.setStock(NameId("Sword"), 3);
    w.setStock(NameId("Amulet"), 1);
    w.setStock(names::Gold(), 6);
    EXPECT_FALSE(w.quest->payQuestItems(NameId("Sword")));
    EXPECT_EQ(w.stock(NameId("Sword")), 2);
    EXPECT_EQ(w.quest->getBuildGold(), 0);
    EXPECT_EQ(w.stock(names::Gold()), 1);
    EXPECT_TRUE(w.quest->payQuestItems(NameId("Amulet")));
}

// ---- Crafting ----

TEST(OnRoadLocationTest, CraftingDropsThePileOnTheSixtySecondTickAndRefusesASecondItem) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.gnome->startCraft(NameId("Sword"), 2));
    EXPECT_TRUE(w.gnome->craftBar()->isVisible());
    EXPECT_EQ(w.gnome->lastPlayedState(), names::office::Craft());
    // The first item keeps its ingredients: the craft window, which asks
    // through its view of the location, takes none for a refused one.
    GCraftLocationView& view = *w.gnome;
    EXPECT_EQ(view.locationNode(), w.gnome);
    EXPECT_EQ(&view.resources(), &w.gnome->resources());
    EXPECT_FALSE(view.startCraft(NameId("Amulet"), 1));
    EXPECT_EQ(w.gnome->craftedItem(), NameId("Sword"));
    // "Craft" is not overridden meanwhile.
    w.gnome->playStateOnce(names::office::Idle(), false);
    EXPECT_EQ(w.gnome->lastPlayedState(), names::office::Craft());
    for (s32 tick = 1; tick <= 61; ++tick) {
        (void)w.gnome->onTimer(50);
        ASSERT_TRUE(droppedPiles(w, NameId("Sword")).empty()) << tick;
    }
    EXPECT_TRUE(w.gnome->isCrafting());
    EXPECT_EQ(w.gnome->craftBar()->getValue(), 1.0f);
    (void)w.gnome->onTimer(50);
    EXPECT_EQ(droppedPiles(w, NameId("Sword")), std::vector<s32>{2});
    EXPECT_FALSE(w.gnome->isCrafting());
    EXPECT_FALSE(w.gnome->craftBar()->isVisible());
    EXPECT_EQ(w.gnome->lastPlayedState(), names::office::Idle());
    EXPECT_TRUE(w.gnome->startCraft(NameId("Amulet"), 0));
}

TEST(OnRoadLocationTest, ACraftTimeOfZeroGivesAFullBar) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.globals().craftTime = 0;
    ASSERT_TRUE(w.gnome->startCraft(NameId("Sword"), 1));
    (void)w.gnome->onTimer(50);
    EXPECT_EQ(w.gnome->craftBar()->getValue(), 1.0f);
    (void)w.gnome->onTimer(50);
    EXPECT_FALSE(w.gnome->isCrafting());
    EXPECT_EQ(droppedPiles(w, NameId("Sword")), std::vector<s32>{1});
}

// ---- Piles, lock and fade-out ----

TEST(OnRoadLocationTest, APilePicksItselfUpAfterItsTimeWithoutReportingCompletion) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    const s32 gold = w.stock(names::Gold());
    w.log->ids.clear();
    for (s32 i = 0; i < 100; ++i) (void)w.pile->onTimer(50);
    EXPECT_EQ(w.pile->onRoadState(), OnRoadState::Available);
    (void)w.pile->onTimer(50);
    EXPECT_EQ(w.pile->onRoadState(), OnRoadState::Built);
    EXPECT_EQ(w.stock(names::Gold()), gold + 12);
    EXPECT_EQ(w.pile->collectedAmount(), 12);
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 0);
    EXPECT_GE(w.log->count(GameEventId::AvailabilityChanged), 1);
}

TEST(OnRoadLocationTest, ALocationThatAppearsIsLockedAndSwallowsReleasesUntilItsLockEnds) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    // Without a lock of its own the location opens on the first tick.
    ASSERT_EQ(w.rocks->getLockTimeOnAppear(), 0);
    w.rocks->appear();
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    (void)w.rocks->onTimer(1);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);

    w.rocks->setLockTimeOnAppear(500);
    w.rocks->appear();
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    w.rocks->setPressed(true);
    RefHandle<CEventInputMouseLeftUp> up = makeRef<CEventInputMouseLeftUp>(144, 16);
    w.rocks->updateWorldTransform();
    EXPECT_TRUE(w.rocks->onMouseUp(up.get()));
    for (s32 i = 0; i < 10; ++i) (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Locked);
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
}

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
    EXPECT_EQ(lookOf(w.rocks), names::level::NormalKillHover());
    // The gnome can be worked once the craft window gave it items.
    w.gnome->setReachable(true);
    w.gnome->setHover(true);
    w.gnome->showHoverState();
    EXPECT_EQ(lookOf(w.gnome), names::level::DeficitHover());
    w.gnome->craftableItems().push_back(NameId("Sword"));
    w.gnome->showHoverState();
    EXPECT_EQ(lookOf(w.gnome), names::level::NormalHover());
    // A busy location keeps its look.
    w.rocks->setOnRoadState(OnRoadState::Working);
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
    RefHandle<GOnRoadLocationNode> pile = RefHandle<GOnRoadLocationNode>::share(piles[0]);
    ASSERT_TRUE(pile->isResourcePile());
    const u32 lying = w.level->layout().resourcePiles().size();
    BaseNode* look = pile->visualRoot()->findChild(NameId("Look"), 1);
    ASSERT_TRUE(look);
    RefHandle<CEventSceneNodeStateFinished> other = makeRef<CEventSceneNodeStateFinished>(look, names::level::Built());
    (void)pile->onChildStateFinished(other.get());
    EXPECT_EQ(w.level->layout().resourcePiles().size(), lying);
    RefHandle<CEventSceneNodeStateFinished> gone = makeRef<CEventSceneNodeStateFinished>(look, names::office::RemoveDelay());
    (void)pile->onChildStateFinished(gone.get());
    EXPECT_EQ(pile->getParent(), nullptr);
    EXPECT_EQ(w.level->layout().resourcePiles().size(), lying - 1);
}

TEST(OnRoadLocationTest, AnInfiniteLocationRespawnsWithItsSavedYield) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.rocks->setInfiniteMode(true);
    w.rocks->resources().clear();
    w.rocks->setOnRoadState(OnRoadState::Finishing);
    (void)w.rocks->onTimer(50);
    // Done, then waiting to come back: enabled and hittable again.
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Respawning);
    EXPECT_TRUE(w.rocks->isEnabled());
    EXPECT_TRUE(w.rocks->getCanBeHit());
    EXPECT_EQ(w.log->count(GameEventId::OnRoadLocationCompleted), 1);
    // Its configuration names no rewind time: it comes back on the next
    // tick, without dividing by it.
    const u32 cycles = w.rocks->buildingStates().size();
    (void)w.rocks->onTimer(50);
    EXPECT_EQ(w.rocks->onRoadState(), OnRoadState::Available);
    EXPECT_EQ(amountOf(w.rocks->resources(), names::Materials()), 8);
    // Its cycles are appended again (after real cycles the list is empty).
    EXPECT_EQ(w.rocks->buildingStates().size(), cycles + 2);
}

TEST(OnRoadLocationTest, AFinishedLocationThatHidesFadesOutOverTheHidingTime) {
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    w.quest->complete(false);
    std::vector<u32> alphas;
    for (s32 i = 0; i < 40 && !w.quest->isHidden(); ++i) {
        (void)w.quest->onTimer(50);
        alphas.push_back(w.quest->getTintColor().getAlpha());
    }
    EXPECT_TRUE(w.quest->isHidden());
    // 100 ms of delay, then 1000 ms of fading from 255 down to 0.
    ASSERT_GE(alphas.size(), 3u);
    EXPECT_EQ(alphas[0], 255u);
    EXPECT_EQ(alphas[1], 255u);
    EXPECT_EQ(alphas[2], 255u);
    EXPECT_LT(alphas[alphas.size() - 2], 255u);
    EXPECT_EQ(alphas.back(), 0u);
    EXPECT_EQ(alphas.size(), 23u);
}

}  // namespace
}  // namespace game::test
