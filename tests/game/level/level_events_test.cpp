// The level's flow: clicks gated by pause and input, the first click that
// releases the clock, a stage passed in time at its limit, the order in
// which the level modifiers are applied, a stage whose group has no office,
// the validation of building places, and the requests with the
// multiply-with-carry pick.
#include "tests/game/level/level_rig.h"

#include "engine/core/random.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/global_config.h"
#include "game/level/objects/dilizhans_node.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace game::test {
namespace {

bool click(GGameLevelScene* level) {
    RefHandle<CEvent> clicked = makeRef<CEventSceneControlClicked>(nullptr);
    return level->handleEvent(clicked.get());
}

TEST(LevelEventsTest, ClicksAreSwallowedWhilePausedOrBeforeTheStagecoachArrives) {
    WorldFixture f;
    EXPECT_TRUE(click(f.level.get()));  // input still off
    RefHandle<CEvent> arrived = makeRef<GEventDilizhansArrived>();
    (void)f.level->handleEvent(arrived.get());
    ASSERT_TRUE(f.level->clock().isInputEnabled());
    f.level->setPaused(true);
    EXPECT_TRUE(click(f.level.get()));
    EXPECT_TRUE(f.level->clock().isClockHeld());
    f.level->setPaused(false);
    // The first accepted click goes on to the game-play scene and releases
    // the clock; later ones change nothing here.
    EXPECT_FALSE(click(f.level.get()));
    EXPECT_FALSE(f.level->clock().isClockHeld());
    EXPECT_FALSE(click(f.level.get()));
    EXPECT_FALSE(f.level->clock().isClockHeld());
}

void startStage(GGameLevelScene* level, s32 index, s32 timeMs, bool withoutTime = false) {
    RefHandle<GEventStageGroupStarted> started = makeRef<GEventStageGroupStarted>(
        NameId("S"), nullptr, index, timeMs, withoutTime, NameId(), array<NameId>());
    (void)level->handleEvent(started.get());
}

TEST(LevelEventsTest, AStageCompletedExactlyAtItsLimitIsPassedInTime) {
    struct Case {
        s32 limit;
        s32 played;
        bool withoutTime;
        bool passed;
    };
    const Case cases[] = {{1000, 1000, false, true}, {1000, 1020, false, false}, {1000, 1020, true, true}};
    for (const Case& c : cases) {
        WorldFixture f;
        startStage(f.level.get(), 0, c.limit, c.withoutTime);
        f.level->setRandomEventsSuspended(false);
        for (s32 t = 0; t < c.played; t += 20) (void)f.level->onTimer(20);
        RefHandle<CEvent> complete = makeRef<GEventStageComplete>(NameId("S"), 0, c.limit);
        (void)f.level->handleEvent(complete.get());
        ASSERT_EQ(f.level->clock().stageResults().size(), 1u);
        EXPECT_EQ(f.level->clock().stageResults()[0], c.passed) << c.played;
        EXPECT_FALSE(f.level->clock().isStageStarted());
    }
    // Without a clock every stage is passed.
    WorldFixture f(worldLevel(), "<Level><Workers Name=\"Worker1\"/><IsClockOn Value=\"false\"/></Level>");
    startStage(f.level.get(), 0, 1000);
    f.level->setRandomEventsSuspended(false);
    for (s32 t = 0; t < 2000; t += 20) (void)f.level->onTimer(20);
    RefHandle<CEvent> complete = makeRef<GEventStageComplete>(NameId("S"), 0, 1000);
    (void)f.level->handleEvent(complete.get());
    EXPECT_TRUE(f.level->clock().stageResults()[0]);
}

TEST(LevelEventsTest, ModifiersApplyRequestsThenStandingBuildingsThenTheStageEnd) {
    WorldFixture f;
    ASSERT_TRUE(f.mill);
    f.activate();
    std::string xml = kBuildingsXml;
    const std::string at = "<Produce ContainerCount=\"5\" DropCount=\"2\"/>";
    xml.replace(xml.find(at), at.size(),
                at + "<LevelModifiers><Modifier Type=\"GoldM\" Value=\"0.5\"/>"
                     "<Modifier Type=\"CanBuildingsBroke\" Value=\"0\"/>"
                     "<Modifier Type=\"WorkersCostA\" Value=\"1\"/></LevelModifiers>");
    f.rig.write("levels/common/BuildingsConfiguration.xml", xml);
    f.rig.context().app()->reloadObjectsConfiguration();
    f.mill->setConfig(f.rig.context().app()->objectsConfig()->findBuilding(NameId("Mill")));
    f.mill->setState(BuildingState::Broken, nullptr);

    // Tutorial requests come first: the mill cannot produce while broken.
    RefHandle<CEvent> gold = makeRef<GEventLevelModifierRequest>(2.0f, NameId("GoldM"));
    EXPECT_TRUE(f.level->handleEvent(gold.get()));
    RefHandle<CEvent> broke = makeRef<GEventLevelModifierRequest>(1.0f, NameId("CanBuildingsBroke"));
    (void)f.level->handleEvent(broke.get());
    const LevelModifierBlock& block = f.description->modifiers();
    EXPECT_FLOAT_EQ(block.goldM, 2.0f);
    EXPECT_TRUE(block.canBuildingsBroke);
    EXPECT_EQ(f.mill->state(), BuildingState::Broken);

    // Idle, the mill's list follows the requests: 2 x 0.5, and breaking off,
    // which returns a broken building to idle.
    f.mill->setState(BuildingState::Idle, nullptr);
    f.level->requests().applyLevelModifiers();
    EXPECT_FLOAT_EQ(block.goldM, 1.0f);
    EXPECT_FALSE(block.canBuildingsBroke);
    EXPECT_FLOAT_EQ(block.workersCostA, 1.0f);

    // A request for a modifier held already changes its value.
    RefHandle<CEvent> again = makeRef<GEventLevelModifierRequest>(4.0f, NameId("GoldM"));
    (void)f.level->handleEvent(again.get());
    EXPECT_FLOAT_EQ(block.goldM, 2.0f);
    // A name that is no modifier stores nothing but the block is made again.
    f.description->modifiers().goldM = 99.0f;
    RefHandle<CEvent> unknown = makeRef<GEventLevelModifierRequest>(4.0f, NameId("goldm"));
    (void)f.level->handleEvent(unknown.get());
    EXPECT_FLOAT_EQ(block.goldM, 2.0f);

    // In the stage-complete group of an ended stage the global stage-end
    // modifiers come last.
    RefHandle<LevelModifier> fire = createLevelModifier(stringw(u"CanBuildingsFire"));
    fire->value = 0.0f;
    f.rig.context().app()->globalConfig()->endStageModifiers.push_back(fire);
    RefHandle<CEvent> group = makeRef<GEventGroupActivated>(NameId("End"), 1, stringw(), stringw(), stringw(), nullptr,
                                                            stringw(), false, true);
    (void)f.level->handleEvent(group.get());
    f.level->requests().applyLevelModifiers();
    EXPECT_TRUE(block.canBuildingsFire);  // the stage has not ended
    f.level->endStage(true);
    EXPECT_FALSE(block.canBuildingsFire);
    EXPECT_TRUE(f.level->clock().isStageEnded());
}

TEST(LevelEventsTest, AStageWhoseGroupHasNoOfficeStartsWithoutAStagecoach) {
    WorldFixture f(worldLevel(node("BaseNode", name("Empty"), node("GBuildingNode", name("Lone") + str("TemplateName", "Hut")))));
    f.level->setPaused(true);
    kyr::test::LogCapture log;
    f.level->spawnStagecoach(NameId("Empty"));
    EXPECT_TRUE(log.contains("has no major office"));
    EXPECT_FALSE(f.level->isPaused());
    EXPECT_TRUE(f.level->clock().isInputEnabled());
    EXPECT_EQ(f.level->stagecoach(), nullptr);
    // A group that does not exist does the same.
    f.level->clock().setInputEnabled(false);
    f.level->spawnStagecoach(NameId("NoSuchGroup"));
    EXPECT_TRUE(f.level->clock().isInputEnabled());
}

TEST(LevelEventsTest, TheFirstStageSendsTheStagecoachFromTheSourcePoint) {
    WorldFixture f;
    RefHandle<BaseNode> source = makeRef<BaseNode>(ResourceKey(), f.office);
    source->setName(names::level::SourcePoint());
    source->setPosition(vector3d(600, 48, 3));
    f.level->spawnStagecoach(NameId("Stage1"));
    ASSERT_TRUE(f.level->stagecoach());
    EXPECT_TRUE(f.level->stagecoachSpawned());
    EXPECT_EQ(f.level->stagecoach()->startPosition(), vector3d(600, 48, 3));
    EXPECT_EQ(f.level->stagecoach()->target(), f.office);
    // The level's destination: without "DestinationPoint" there is no last trip.
    f.level->spawnStagecoach(NameId());
    EXPECT_TRUE(f.level->clock().hasNoStagecoach());
}

TEST(LevelEventsTest, BuildingPlaceValidation) {
    const std::string places =
        node("GBuildingNode", name("NoTemplate")) +
        node("GBuildingNode", name("Disabled") + str("TemplateName", "Hut") + flag("Enabled", false)) +
        node("GBuildingNode", name("Invisible") + str("TemplateName", "Hut") + flag("Visible", false)) +
        node("GBuildingNode", name("Wrong") + str("TemplateName", "NoSuchBuilding")) +
        node("GBuildingNode", name("Good") + str("TemplateName", "Hut"));
    kyr::test::LogCapture log;
    WorldFixture f(worldLevel(places));
    struct Case {
        const char* place;
        bool visible;
        bool enabled;
        const char* config;
        const char* line;
    };
    const Case cases[] = {
        {"NoTemplate", false, false, "BuildingPlace", "Undefined building detected on place 1!"},
        {"Disabled", true, true, "Hut", "Disabled building detected on place 2!"},
        {"Invisible", false, false, "BuildingPlace", "Invisible building detected on place 3!"},
        {"Wrong", false, false, "BuildingPlace", "Wrong building detected on place 4!"},
        {"Good", true, true, "Hut", nullptr},
    };
    const array<GBuildingNode*>& buildings = f.level->layout().allBuildings();
    ASSERT_EQ(buildings.size(), 5u);
    for (u32 i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        GBuildingNode* b = buildings[i];
        EXPECT_EQ(b->isVisible(), c.visible) << c.place;
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.place;
        ASSERT_TRUE(b->config()) << c.place;
        EXPECT_EQ(std::string(b->config()->name().str().c_str()), c.config) << c.place;
        EXPECT_TRUE(b->isTickEnabled()) << c.place;
        if (c.line) {
            EXPECT_TRUE(log.hasLine(std::string("WRN: ") + c.line)) << c.place;
        }
    }
    // The grouped ones do not produce until their stage; the level took the
    // initial stock.
    EXPECT_FALSE(f.mill->isTickEnabled());
    EXPECT_EQ(f.level->getStock(names::Gold()), 15);
    EXPECT_EQ(f.office->resources().find(names::Gold())->value, 15);
}

// ---- Requests ----

// The multiply-with-carry pick as the level draws it, computed by hand.
struct HandPick {
    u32 first;
    u32 second;
    u32 next(u32 n) {
        first = 36969u * (first & 0xFFFFu) + (first >> 16);
        second = 18000u * (second & 0xFFFFu) + (second >> 16);
        return ((first << 16) + second) % n;
    }
};

TEST(LevelEventsTest, BrokenBuildingRequestsPickFromTheSeededStateBitForBit) {
    // Two groups whose names are first met in the other order than the file
    // lists them: the pick must follow the file, whatever was interned
    // before the level.
    (void)NameId("PickOrderHutsSecond");
    (void)NameId("PickOrderHutsFirst");
    const std::string huts = node("BaseNode", name("PickOrderHutsFirst"),
                                  node("GBuildingNode", name("H0") + str("TemplateName", "Hut")) +
                                      node("GBuildingNode", name("H1") + str("TemplateName", "Hut"))) +
                             node("BaseNode", name("PickOrderHutsSecond"),
                                  node("GBuildingNode", name("H2") + str("TemplateName", "Hut")));
    WorldFixture f(worldLevel(huts));
    // The context seeded the pair (the low word 12345, the high word the
    // generator's first); since then only the mill's production time was
    // drawn, from 3000 to 5000.
    HandPick hand{0x38D4B27Cu, 12345u};
    ASSERT_EQ(f.mill->production().time(), 3000 + static_cast<s32>(hand.next(2001)));

    // The candidates in the scene file's order; the office is no producing
    // building.
    array<GBuildingNode*> candidates;
    for (const char* placeName : {"Mill", "H0", "H1", "H2"}) {
        for (GBuildingNode* b : f.level->layout().places()) {
            if (b->getName() != NameId(placeName)) continue;
            b->setState(BuildingState::Idle, nullptr);
            candidates.push_back(b);
        }
    }
    ASSERT_EQ(candidates.size(), 4u);
    std::vector<std::string> picked;
    std::vector<std::string> expected;
    for (s32 round = 0; round < 8; ++round) {
        expected.push_back(candidates[hand.next(candidates.size())]->getName().str().c_str());
        RefHandle<CEvent> request = makeRef<GEventBrokenBuildingRequest>(array<NameId>(), array<NameId>());
        EXPECT_TRUE(f.level->handleEvent(request.get()));
        for (GBuildingNode* b : candidates) {
            if (b->state() == BuildingState::Broken) {
                picked.push_back(b->getName().str().c_str());
                b->setState(BuildingState::Idle, nullptr);
            }
        }
    }
    EXPECT_EQ(picked, expected);
}

TEST(LevelEventsTest, RequestsRespectTheModifiersTheIdleTimeAndTheFilters) {
    WorldFixture f;
    f.activate();
    f.mill->setState(BuildingState::Idle, nullptr);
    f.description->modifiers().canBuildingsBroke = false;
    RefHandle<CEvent> broken = makeRef<GEventBrokenBuildingRequest>(array<NameId>(), array<NameId>());
    EXPECT_TRUE(f.level->handleEvent(broken.get()));
    EXPECT_EQ(f.mill->state(), BuildingState::Idle);

    f.description->modifiers().canBuildingsBroke = true;
    f.mill->setIdleTime(9999);
    (void)f.level->handleEvent(broken.get());
    EXPECT_EQ(f.mill->state(), BuildingState::Idle);

    f.mill->setIdleTime(10000);
    array<NameId> otherType;
    otherType.push_back(NameId("Hut"));
    RefHandle<CEvent> filtered = makeRef<GEventFireBuildingRequest>(otherType, array<NameId>());
    (void)f.level->handleEvent(filtered.get());
    EXPECT_EQ(f.mill->state(), BuildingState::Idle);
    array<NameId> millType;
    millType.push_back(NameId("Mill"));
    RefHandle<CEvent> fire = makeRef<GEventFireBuildingRequest>(millType, array<NameId>());
    (void)f.level->handleEvent(fire.get());
    EXPECT_EQ(f.mill->state(), BuildingState::Burning);

    // Buildings query: an empty list never matches.
    RefHandle<GEventBuildingsQuery> query = makeRef<GEventBuildingsQuery>(array<NameId>(), array<NameId>());
    EXPECT_TRUE(f.level->handleEvent(query.get()));
    EXPECT_FALSE(query->answer);
    RefHandle<GEventBuildingsQuery> millQuery = makeRef<GEventBuildingsQuery>(millType, array<NameId>());
    (void)f.level->handleEvent(millQuery.get());
    EXPECT_TRUE(millQuery->answer);
}

TEST(LevelEventsTest, AResourcesRequestWithoutOnRoadLocationsIsNotHandled) {
    LevelRig bare;
    ASSERT_TRUE(bare.ready());
    bare.write("Level.kscn", node("GGameLevelScene", name("Level"), node("BaseNode", name("Scene"))));
    RefHandle<GGameLevelScene> level = bare.load("Level.kscn");
    ASSERT_TRUE(level);
    map<NameId, IntRange> ranges;
    RefHandle<CEvent> request =
        makeRef<GEventResourcesRequest>(array<NameId>(), array<NameId>(), NameId("OnRoadGold"), ranges, vector2d(0, 0));
    EXPECT_FALSE(level->handleEvent(request.get()));
}

TEST(LevelEventsTest, AResourcesRequestPlacesAPileBesideAReadyBuilding) {
    WorldFixture f;
    f.activate();
    map<NameId, IntRange> ranges;
    f.mill->setState(BuildingState::Idle, nullptr);
    ranges[names::Gold()] = IntRange{4, 4};
    RefHandle<CEvent> gold =
        makeRef<GEventResourcesRequest>(array<NameId>(), array<NameId>(), NameId("OnRoadGold"), ranges, vector2d(0, 0));
    EXPECT_TRUE(f.level->handleEvent(gold.get()));
    ASSERT_EQ(f.mill->production().piles().size(), 1u);
    GOnRoadLocationNode* pile = f.mill->production().piles()[0];
    EXPECT_EQ(pile->resources().find(names::Gold())->value, 4);
    EXPECT_EQ(pile->getName(), names::level::RandomResource());
    EXPECT_TRUE(pile->findChild(names::level::WorkerArrivalPosition(), 1));
    // Not ready again while its pile lies on the road: nothing more drops.
    EXPECT_TRUE(f.level->handleEvent(gold.get()));
    EXPECT_EQ(f.mill->production().piles().size(), 1u);

    // The pile is picked up by passing over it as the mill's own are, and
    // leaves the level's piles as it is collected: the mill makes piles
    // again.
    EXPECT_TRUE(pile->isResourcePile());
    auto listed = [&f](const GOnRoadLocationNode* p) {
        for (const GOnRoadLocationNode* q : f.level->layout().resourcePiles()) {
            if (q == p) return true;
        }
        return false;
    };
    EXPECT_TRUE(listed(pile));
    RefHandle<GOnRoadLocationNode> keep = RefHandle<GOnRoadLocationNode>::share(pile);
    const s32 before = f.level->getStock(names::Gold());
    const map<NameId, s32> load = pile->resources();
    f.level->addResources(load);
    pile->takeResources(load);
    (void)pile->onTimer(50);
    EXPECT_EQ(f.level->getStock(names::Gold()), before + 4);
    EXPECT_FALSE(listed(pile));
    // Faded out, it stops ticking.
    bool ticking = true;
    for (s32 i = 0; i < 400 && ticking; ++i) ticking = pile->onTimer(50);
    EXPECT_FALSE(ticking);
    f.mill->production().collectFinishedPiles();
    EXPECT_TRUE(f.mill->production().piles().empty());
    EXPECT_TRUE(f.level->handleEvent(gold.get()));
    EXPECT_EQ(f.mill->production().piles().size(), 1u);
}

}  // namespace
}  // namespace game::test
