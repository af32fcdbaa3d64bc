// The level world as the game's node classes and the tutorial see it,
// through the real classes: the craft window working a real level and its
// craft gnome, one building-type rule for the level's requests and queries
// and the tutorial's place lists, and the scene file's resource piles set up
// by the level itself.
#include "engine/nodes/list_node.h"
#include "game/base/game_events.h"
#include "game/base/game_names.h"
#include "game/config/building_config.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/building_node.h"
#include "game/level/objects/on_road_location_node.h"
#include "game/nodes/craft_level_view.h"
#include "game/nodes/craft_window_node.h"
#include "game/nodes/inventory_node.h"
#include "game/tutorial/tutorial_action.h"
#include "tests/game/level/level_rig.h"
#include "tests/game/level/office_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

s32 amountIn(const map<NameId, s32>& amounts, NameId name) {
    auto it = amounts.find(name);
    return it.atEnd() ? 0 : it->value;
}

GOnRoadLocationNode* pileOf(GGameLevelScene* level, NameId resource) {
    for (GOnRoadLocationNode* pile : level->layout().resourcePiles()) {
        if (amountIn(pile->resources(), resource) > 0) return pile;
    }
    return nullptr;
}

// ---- The craft window on the level ----

// The office world with two craftable items in its description (a sword of
// three materials, yielding two; an amulet of more gold than the stock
// holds) and a craft window in a holder of its own.
struct CraftWorld {
    OfficeWorld w;
    RefHandle<BaseNode> holder = makeRef<BaseNode>(ResourceKey());
    RefHandle<GCraftWindowNode> window;
    RefHandle<ListNode> buttons = makeRef<ListNode>(ResourceKey());

    CraftWorld() {
        if (!w.ready()) return;
        CollectedItem& sword = w.description->collectedItem(NameId("Sword"));
        sword.items.push_back(PersonageCount{names::Materials(), 3});
        sword.value = 2;
        CollectedItem& amulet = w.description->collectedItem(NameId("Amulet"));
        amulet.items.push_back(PersonageCount{names::Gold(), 50});
        window = makeRef<GCraftWindowNode>(ResourceKey(), holder.get());
        window->afterLoad();
        buttons->setName(names::nodes::CollectButtonsList());
    }
    // The objective group naming the items reaches the level and the window.
    void activateGroup(const char* items) {
        RefHandle<CEvent> event = makeRef<GEventGroupActivated>(NameId("Group"), 0, stringw(), stringw(), stringw(),
                                                                nullptr, stringw(fromUtf8(items)), false, false);
        (void)w.level->handleEvent(event.get());
        (void)window->handleEvent(event.get());
    }
    void clickCraft(NameId item) {
        const array<NameId> items = window->uncraftedRecipes();
        s32 index = -1;
        for (u32 i = 0; i < items.size(); ++i) {
            if (items[i] == item) index = static_cast<s32>(i);
        }
        ASSERT_GE(index, 0);
        RefHandle<CEvent> click = makeRef<CEventSceneListItemClicked>(buttons.get(), index, NameId());
        EXPECT_FALSE(window->handleEvent(click.get()));
    }
};

TEST(LevelViewsTest, TheLevelAnswersTheCraftWindowFromItsDescriptionCountsAndCraftGnome) {
    CraftWorld c;
    ASSERT_TRUE(c.w.ready());
    GCraftLevelView& view = *c.w.level->craftView();
    // The description's entries, by item.
    EXPECT_EQ(view.findCollectedItem(NameId("Sword")), &c.w.description->collectedItems().find(NameId("Sword"))->value);
    EXPECT_EQ(view.findCollectedItem(NameId("Axe")), nullptr);
    // Counts the craft objectives read.
    view.addCollectedItemCount(NameId("Sword"), 2);
    view.addCollectedItemCount(NameId("Sword"), 1);
    EXPECT_EQ(amountIn(c.w.level->getCollectedItemCounts(), NameId("Sword")), 3);
    // The level's own receiver takes the window's requests.
    EXPECT_EQ(view.levelEventReceiver(), static_cast<EventReceiver*>(c.w.level.get()));
    // No stage names a craft gnome yet: the location called "CraftGnome",
    // which the places answer as the craft gnome too.
    EXPECT_EQ(view.findCraftLocation(), static_cast<GCraftLocationView*>(c.w.gnome));
    // The inventory takes the same level.
    RefHandle<GInventoryNode> inventory = makeRef<GInventoryNode>(ResourceKey());
    inventory->setLevelScene(c.w.level->craftView());
    EXPECT_EQ(inventory->getLevelScene(), &view);
}

TEST(LevelViewsTest, AStageNamingItsCraftGnomeFindsItAmongTheLocationsAndTheirGroups) {
    // A gnome under another name, one in a location group, and one called
    // "CraftGnome": the stage's name wins over the common name.
    const std::string locations =
        node("GOnRoadLocationNode", name("CraftGnome") + str("TemplateName", "Site")) +
        node("GOnRoadLocationNode", name("Smith") + str("TemplateName", "Site")) +
        node("BaseNode", name("Later"), node("GOnRoadLocationNode", name("Tinker") + str("TemplateName", "Site")));
    WorldFixture f(worldLevel("", locations));
    ASSERT_TRUE(f.level);
    // One stage after another: a stage takes its craft gnome when it starts.
    s32 index = 0;
    auto stage = [&](const char* gnome) {
        RefHandle<CEvent> started = makeRef<GEventStageGroupStarted>(NameId("S0"), nullptr, index++, 60000, false,
                                                                     NameId(gnome), array<NameId>());
        (void)f.level->handleEvent(started.get());
        GCraftLocationView* found = f.level->craftView()->findCraftLocation();
        return found ? std::string(found->locationNode()->getName().str().c_str()) : std::string("(none)");
    };
    EXPECT_EQ(stage("Smith"), "Smith");
    EXPECT_EQ(stage("Tinker"), "Tinker");
    EXPECT_EQ(stage("Nobody"), "CraftGnome");
}

TEST(LevelViewsTest, ACraftTakesTheStockStartsTheGnomeAndItsPileReachesTheInventory) {
    CraftWorld c;
    ASSERT_TRUE(c.w.ready());
    // Interned in this order, the items sort as Sword, Amulet.
    c.window->updateReadiness(c.w.level->craftView());
    c.activateGroup("Sword;Amulet");
    // The gnome offers both items; only the sword is covered by the stock.
    EXPECT_EQ(amountIn(c.w.gnome->resources(), NameId("Sword")), 2);
    EXPECT_EQ(amountIn(c.w.gnome->resources(), NameId("Amulet")), 1);
    ASSERT_EQ(c.w.gnome->craftableItems().size(), 1u);
    EXPECT_EQ(c.w.gnome->craftableItems()[0], NameId("Sword"));
    EXPECT_EQ(c.w.gnome->crafting().lastPlayedState, names::nodes::Ready());

    // Opening pauses the level through its own receiver.
    c.window->open(c.w.level->craftView());
    ASSERT_TRUE(c.window->isOpen());
    EXPECT_TRUE(c.w.level->isPaused());
    EXPECT_EQ(c.w.stock(names::Materials()), 10);

    c.clickCraft(NameId("Sword"));
    EXPECT_FALSE(c.window->isOpen());
    EXPECT_FALSE(c.w.level->isPaused());
    EXPECT_EQ(c.w.stock(names::Materials()), 7);
    EXPECT_EQ(amountIn(c.w.level->getCollectedItemCounts(), NameId("Sword")), 2);
    EXPECT_TRUE(c.w.gnome->crafting().active);
    EXPECT_EQ(c.w.gnome->crafting().item, NameId("Sword"));
    EXPECT_EQ(c.w.gnome->crafting().lastPlayedState, names::office::Craft());

    // The gnome drops the sword as a pile of two beside it.
    for (s32 tick = 0; tick < 62; ++tick) (void)c.w.gnome->onTimer(50);
    EXPECT_FALSE(c.w.gnome->crafting().active);
    GOnRoadLocationNode* pile = pileOf(c.w.level.get(), NameId("Sword"));
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(amountIn(pile->resources(), NameId("Sword")), 2);
    pile->collect();
    EXPECT_EQ(c.w.stock(NameId("Sword")), 2);
    map<NameId, s32> inventory;
    c.w.level->stock().getInventory(inventory, false);
    EXPECT_EQ(amountIn(inventory, NameId("Sword")), 2);

    // The crafted item leaves the offer; the amulet is still not covered.
    c.window->updateReadiness(c.w.level->craftView());
    EXPECT_EQ(amountIn(c.w.gnome->resources(), NameId("Sword")), 0);
    EXPECT_EQ(amountIn(c.w.gnome->resources(), NameId("Amulet")), 1);
    EXPECT_TRUE(c.w.gnome->craftableItems().empty());
    EXPECT_EQ(c.w.gnome->crafting().lastPlayedState, names::nodes::Idle());
    // With nothing affordable a click does nothing.
    c.window->open(c.w.level->craftView());
    ASSERT_TRUE(c.window->isOpen());
    c.clickCraft(NameId("Amulet"));
    EXPECT_TRUE(c.window->isOpen());
    EXPECT_EQ(c.w.stock(names::Gold()), 20);
    EXPECT_FALSE(c.w.gnome->crafting().active);
}

// ---- One building-type rule ----

TEST(LevelViewsTest, TheLevelAndTheTutorialReadABuildingTypeAsTheRecordsName) {
    WorldFixture f;
    ASSERT_TRUE(f.level && f.mill);
    f.activate();
    ASSERT_EQ(f.mill->config()->name(), NameId("Mill"));
    ASSERT_EQ(f.mill->config()->typeName(), NameId("Produce"));
    struct Case {
        std::vector<const char*> types;
        bool exists;     // the level's answer to a buildings query
        bool burns;      // a fire request sets the mill burning
        bool placeRule;  // the tutorial's place rule takes the mill
    };
    const Case cases[] = {
        {{"Mill"}, true, true, true},
        {{"Hut", "Mill"}, true, true, true},
        // The kind word and the next level's record are other types.
        {{"Produce"}, false, false, false},
        {{"Mill2"}, false, false, false},
        // An empty list: every building for the requests and the tutorial,
        // none for the query.
        {{}, false, true, true},
    };
    for (const Case& c : cases) {
        array<NameId> types;
        std::string trace;
        for (const char* t : c.types) {
            types.push_back(NameId(t));
            trace += std::string(t) + " ";
        }
        SCOPED_TRACE(trace);
        RefHandle<GEventBuildingsQuery> query = makeRef<GEventBuildingsQuery>(types, array<NameId>());
        EXPECT_TRUE(f.level->handleEvent(query.get()));
        EXPECT_EQ(query->answer, c.exists);

        f.mill->setState(BuildingState::Idle, nullptr);
        f.mill->setIdleTime(GLevelRequests::kMinIdleForAccidentMs);
        RefHandle<CEvent> fire = makeRef<GEventFireBuildingRequest>(types, array<NameId>());
        EXPECT_TRUE(f.level->handleEvent(fire.get()));
        EXPECT_EQ(f.mill->state() == BuildingState::Burning, c.burns);

        EXPECT_EQ(placeMatches(f.mill, types, array<NameId>()), c.placeRule);
        // The tutorial's wait for such a building asks the level and
        // completes on its answer.
        RefHandle<TutorialAction> action = createTutorialAction(stringw(u"BuildingCompletedOrExist"));
        auto* waiting = static_cast<TutorialActionBuildingCompletedOrExist*>(action.get());
        waiting->buildings = types;
        waiting->setEventSink(f.level.get());
        waiting->update(20);
        EXPECT_EQ(waiting->isCompleted(), c.exists);
    }
}

// ---- The scene file's piles ----

TEST(LevelViewsTest, TheSceneFilesPilesTakeTheLevelTheirRecordAndMarkersWithoutHelp) {
    // The office world's level again, set up only as the game-play scene
    // does: the world's root, the configuration, the validation; then the
    // world runs until the level's navigation has finished.
    OfficeWorld w;
    ASSERT_TRUE(w.ready());
    RefHandle<Resource> loaded =
        w.app()->content()->get(kContentSceneNode, stringw(u"levels/level1/Level.kscn"), false);
    RefHandle<GGameLevelScene> level = RefHandle<GGameLevelScene>::share(dynamic_cast<GGameLevelScene*>(loaded.get()));
    ASSERT_TRUE(level);
    ASSERT_NE(level, w.level);
    ASSERT_TRUE(w.app()->worldScene()->setRootScene(level.get()));
    level->setObjectsConfiguration(w.app()->objectsConfig());
    GBuildingNode* office = nullptr;
    for (GBuildingNode* place : level->layout().places()) {
        if (place->getName() == NameId("Office")) office = place;
    }
    ASSERT_NE(office, nullptr);
    level->layout().setCurrentMajorOffice(asMajorOffice(office));
    level->validateBuildingPlaces(w.description.get());
    ASSERT_EQ(level->layout().resourcePiles().size(), 1u);
    GOnRoadLocationNode* pile = level->layout().resourcePiles()[0];
    EXPECT_EQ(pile->getName(), NameId("GoldPile"));
    EXPECT_EQ(pile->levelScene(), level.get());
    ASSERT_NE(pile->config(), nullptr);
    EXPECT_EQ(pile->config()->name(), NameId("OnRoadGold"));

    // The template's arrival marker (16, 48) of the pile at x 64 lies at
    // (80, 48) in the world once the navigation has finished.
    SceneManager* world = w.app()->worldScene();
    for (s32 t = 0; t < 100 && !(pile->markers().arrivalPoint() == vector2d(80.0f, 48.0f)); ++t) {
        world->getTimerManager()->tick(10);
        if (CTimerManager* own = level->SceneNode::getTimerManager()) own->tick(10);
        (void)world->onTimer(10);
    }
    EXPECT_EQ(pile->markers().arrivalPoint(), vector2d(80.0f, 48.0f));
    EXPECT_TRUE(pile->isReachable());

    // A rebuilt grid reaches the pile again.
    level->layout().setCurrentMajorOffice(nullptr);
    level->paths().rebuild();
    EXPECT_FALSE(pile->isReachable());
    level->layout().setCurrentMajorOffice(asMajorOffice(office));
    level->paths().rebuild();
    EXPECT_TRUE(pile->isReachable());

    // Collected, its gold reaches this level's stock.
    const s32 before = level->getStock(names::Gold());
    pile->collect();
    EXPECT_EQ(level->getStock(names::Gold()), before + 12);
    (void)world->setRootScene(nullptr);
}

}  // namespace
}  // namespace game::test
