// The craft window from a scene file: the recipes the objectives name, the
// crafting location's offer and look, opening (and the event when nothing
// can be crafted), the lists with their stock counts and looks, the
// automatic close, a craft, the objective events, and the spider.
#include "tests/game/nodes/widgets_rig.h"

#include "engine/nodes/list_node.h"
#include "engine/nodes/text_node.h"
#include "game/app/game_app.h"
#include "game/config/global_config.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game::test {
namespace {

std::string listTemplate(const std::string& name, const std::string& element) {
    return " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"" + name +
           "\"/></Properties>\n"
           "  <SceneNode Type=\"ControlNode\"><Properties><string Name=\"Name\" Value=\"Element\"/>\n"
           "    <vector3d Name=\"Bounds\" Value=\"100, 40, 0\"/></Properties>\n" +
           element + "  </SceneNode>\n </SceneNode>\n";
}

std::string box(const char* type, const std::string& name, const std::string& bounds,
                const std::string& extra = std::string(), const std::string& children = std::string()) {
    return "<SceneNode Type=\"" + std::string(type) + "\"><Properties><string Name=\"Name\" Value=\"" + name +
           "\"/><vector3d Name=\"Bounds\" Value=\"" + bounds + "\"/>" + extra + "</Properties>\n" + children +
           "</SceneNode>\n";
}

std::string craftTemplates() {
    return "<SceneNode Type=\"TemplateCollectionNode\">\n" +
           listTemplate("CollectListTemplate", box("ControlNode", "Item", "30, 30, 0", "", box("BaseNode", "Bg", "20, 20, 0"))) +
           listTemplate("ButtonsListTemplate", box("ControlNode", "CraftButton", "60, 20, 0", "", box("BaseNode", "Face", "60, 20, 0"))) +
           listTemplate("RecipeListTemplate",
                        box("ControlNode", "Ingredient", "90, 30, 0", "<string Name=\"TemplateName\" Value=\"IngredientTemplate\"/>")) +
           " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"IngredientTemplate\"/></Properties>\n" +
           box("BaseNode", "Icon", "30, 30, 0", "", box("BaseNode", "Bg", "24, 20, 0")) +
           textNode("Text") + " </SceneNode>\n</SceneNode>\n";
}

std::string craftScene() {
    const std::string lists =
        box("BaseNode", "CollectContainer", "200, 200, 0", "",
            box("ListNode", "CollectList", "100, 200, 0", "<string Name=\"TemplateName\" Value=\"CollectListTemplate\"/>") +
                box("ListNode", "CollectButtonsList", "100, 200, 0",
                    "<string Name=\"TemplateName\" Value=\"ButtonsListTemplate\"/>")) +
        box("BaseNode", "RecipeContainer", "200, 200, 0", "",
            box("ControlNode", "ButtonClose", "20, 20, 0", "", box("BaseNode", "Cross", "20, 20, 0")) +
                box("ListNode", "Recipe0", "100, 200, 0", "<string Name=\"TemplateName\" Value=\"RecipeListTemplate\"/>") +
                box("ListNode", "Recipe1", "100, 200, 0", "<string Name=\"TemplateName\" Value=\"RecipeListTemplate\"/>")) +
        box("BaseNode", "PaukHolder", "200, 200, 0", "<vector3d Name=\"Position\" Value=\"30, 20, 0\"/>",
            box("BaseNode", "PaukLinkPoint", "1, 1, 0", "<vector3d Name=\"Position\" Value=\"100, 0, 0\"/>") +
                box("SpriteNode", "Pauk", "30, 40, 0",
                    "<vector3d Name=\"Position\" Value=\"100, 50, 0\"/><atlasTexture Name=\"AtlasTexture\" Value=\"worker.png\"/>"));
    return "<SceneNode Type=\"SceneNode\">\n <Uses><AtlasTextureCollection Value=\"art/icons.xml\"/></Uses>\n"
           "<Properties><string Name=\"Name\" Value=\"Hud\"/></Properties>\n" +
           box("BaseNode", "CraftHolder", "800, 600, 0", "",
               box("GCraftWindowNode", "CraftWindow", "400, 300, 0", "<vector3d Name=\"Position\" Value=\"50, 40, 0\"/>",
                   lists) +
                   box("BaseNode", "Inventory", "10, 10, 0")) +
           box("BaseNode", "Location", "10, 10, 0") + "</SceneNode>\n";
}

struct CraftRig : NodesRig {
    RefHandle<SceneNode> scene;
    GCraftWindowNode* window = nullptr;
    FakeCraftLevel level;
    FakeCraftLocation location;
    RefHandle<EventLog> events = makeRef<EventLog>();
    RefHandle<StateLog> holderLooks = makeRef<StateLog>();
    RefHandle<kyr::test::ScriptedSound> windowCue = kyr::test::makeKeptSound();
    RefHandle<kyr::test::ScriptedSound> whoosh = kyr::test::makeKeptSound();
    RefHandle<kyr::test::ScriptedSound> creak = kyr::test::makeKeptSound();

    bool begin() {
        // Interned first, so that the recipes sort as Hammer, Rope.
        for (const char* name : {"Hammer", "Rope", "Wood", "Fiber"}) (void)NameId(name);
        writeIconAtlas(dir);
        writeMonoFont(dir);
        dir.write("templates.kscn", craftTemplates());
        dir.write("craft.kscn", craftScene());
        if (!start()) return false;
        registerGameTestClasses();
        if (!useTemplates("templates.kscn")) return false;
        scene = enter("craft.kscn");
        if (!scene) return false;
        scene->addPreHandler(events.get());
        window = dynamic_cast<GCraftWindowNode*>(scene->findChild(NameId("CraftWindow"), -1));
        if (!window) return false;
        window->getParent()->addPreHandler(holderLooks.get());
        location.node = scene->findChild(NameId("Location"), 1);
        level.location = &location;
        level.addRecipe("Hammer", {{"Wood", 3}});
        level.addRecipe("Rope", {{"Fiber", 2}, {"Wood", 1}}, 2);
        level.addRecipe("Unnamed", {{"Wood", 1}});
        level.stock[NameId("Wood")] = 5;
        level.stock[NameId("Fiber")] = 1;
        SoundManager* sounds = context()->device()->getSoundManager();
        return addFakeCue(sounds, NameId("ObjectiveWindow"), windowCue.get()) &&
               addFakeCue(sounds, NameId("SpiderForward"), whoosh.get()) &&
               addFakeCue(sounds, NameId("SpiderBackward"), creak.get());
    }
    void activateGroup(const char* items, bool lockHide = false) {
        RefHandle<CEvent> event = makeRef<GEventGroupActivated>(NameId("Group"), 0, stringw(), stringw(), stringw(),
                                                                nullptr, stringw(items), lockHide, false);
        EXPECT_FALSE(window->handleEvent(event.get()));
    }
    ListNode* list(const char* name) const { return static_cast<ListNode*>(window->findChild(NameId(name), -1)); }
    // The first child control of a list's element, and its template root.
    ControlNode* row(const char* listName, s32 element) const {
        BaseNode* e = list(listName)->getElementNode(element);
        return e && !e->getChildren().empty() ? static_cast<ControlNode*>(e->getChildren()[0]) : nullptr;
    }
    std::string rowText(const char* listName, s32 element) const {
        ControlNode* r = row(listName, element);
        BaseNode* text = r ? childPath(r, {"Text"}) : nullptr;
        return text ? narrowText(static_cast<TextNode*>(text)->getText()) : std::string("(none)");
    }
    bool clickCraft(s32 index) {
        RefHandle<CEvent> event = makeRef<CEventSceneListItemClicked>(list("CollectButtonsList"), index, NameId());
        return window->handleEvent(event.get());
    }
    void tick(u32 ms, u32 step = 10) {
        for (u32 t = 0; t < ms; t += step) (void)window->onTimer(step);
    }
};

TEST(CraftWindowTest, WithNothingToCraftOpeningPostsTheEventAndStaysClosed) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->open(&rig.level);
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_EQ(rig.events->count(GameEventId::NoItemsToCraft), 1u);
    EXPECT_TRUE(rig.level.receiver->ids.empty());
    // Names without a "CollectedItem" entry are no recipes either.
    rig.activateGroup("Ladder;Nothing");
    rig.window->open(&rig.level);
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_EQ(rig.events->count(GameEventId::NoItemsToCraft), 2u);
}

TEST(CraftWindowTest, TheLocationOffersTheRecipesAndLooksReadyWhenOneIsAffordable) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup(" Hammer ; Rope;;");
    EXPECT_EQ(rig.window->recipeNames().size(), 2u);
    EXPECT_EQ(rig.location.offered(), "Hammer=1 Rope=2");
    // Only the hammer is covered by the stock.
    ASSERT_EQ(rig.location.craftable.size(), 1u);
    EXPECT_EQ(rig.location.craftable[0], NameId("Hammer"));
    EXPECT_EQ(rig.location.played.back(), "Ready");
    rig.level.stock[NameId("Wood")] = 0;
    rig.window->updateReadiness(&rig.level);
    EXPECT_EQ(rig.location.played.back(), "Idle");
    EXPECT_TRUE(rig.location.craftable.empty());
    // An invisible location keeps its look and list.
    rig.level.stock[NameId("Wood")] = 5;
    rig.location.node->setVisible(false);
    rig.window->updateReadiness(&rig.level);
    EXPECT_EQ(rig.location.played.back(), "Idle");
    EXPECT_EQ(rig.location.offered(), "Hammer=1 Rope=2");
}

TEST(CraftWindowTest, OpeningListsTheRecipesWithTheStockOfEachIngredient) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer;Rope");
    rig.window->open(&rig.level);
    ASSERT_TRUE(rig.window->isOpen());
    EXPECT_TRUE(rig.window->isEnabled());
    EXPECT_EQ(rig.window->getOpenTime(), -2500);
    EXPECT_EQ(rig.level.receiver->pauses, std::vector<bool>{true});
    EXPECT_EQ(rig.windowCue->plays, 1);
    EXPECT_EQ(rig.window->getHideState(), NameId("CraftHideCount2"));
    EXPECT_EQ(rig.list("CollectList")->getItemCount(), 2);
    EXPECT_EQ(rig.list("CollectButtonsList")->getItemCount(), 2);
    EXPECT_EQ(rig.list("Recipe0")->getItemCount(), 1);
    EXPECT_EQ(rig.list("Recipe1")->getItemCount(), 2);
    // The item icons are centred on their "Bg": 30 over 20.
    BaseNode* item = childPath(rig.list("CollectList")->getElementNode(0), {"Item"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getPivotPoint(), vector2d(-5.0f, -5.0f));
    BaseNode* icon = childPath(rig.row("Recipe0", 0), {"Icon"});
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->getPivotPoint(), vector2d(-3.0f, -5.0f));
    // Wood 5 of 3 needed: "3/3"; Fiber 1 of 2: "1/2"; Wood 5 of 1: "1/1".
    EXPECT_EQ(rig.rowText("Recipe0", 0), "3/3");
    EXPECT_EQ(rig.rowText("Recipe1", 0), "1/2");
    EXPECT_EQ(rig.rowText("Recipe1", 1), "1/1");
    // Each ingredient's look says whether the stock holds enough.
    auto lookOf = [&](const char* listName, s32 element) {
        RefHandle<StateLog> log = makeRef<StateLog>();
        ControlNode* r = rig.row(listName, element);
        r->getTemplateRoot()->addPreHandler(log.get());
        rig.window->fillItems();
        r->getTemplateRoot()->removePreHandler(log.get());
        return log->last("Text");
    };
    EXPECT_EQ(lookOf("Recipe0", 0), "NormalState");
    EXPECT_EQ(lookOf("Recipe1", 0), "Shortage");
    EXPECT_EQ(lookOf("Recipe1", 1), "NormalState");
    rig.level.stock[NameId("Wood")] = 1;
    rig.window->fillItems();
    EXPECT_EQ(rig.rowText("Recipe0", 0), "1/3");
    EXPECT_EQ(lookOf("Recipe0", 0), "Shortage");

    // Closing sets the parent's looks and asks the level to run again.
    rig.level.stock[NameId("Axe")] = 1;
    rig.level.characterKinds.insert(NameId("Worker1").getId());
    rig.level.stock[NameId("Worker1")] = 2;
    rig.window->close();
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_FALSE(rig.window->isEnabled());
    EXPECT_EQ(rig.holderLooks->of("Inventory"), (std::vector<std::string>{"CraftHideCount2", "InvCountAppear4"}));
    EXPECT_EQ(rig.level.receiver->pauses, (std::vector<bool>{true, false}));
}

TEST(CraftWindowTest, ItClosesAfterItsUnhoveredTimeUnlessLocked) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.context()->app()->globalConfig()->timeToHideCraftWindow = 1000;
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer");
    rig.window->open(&rig.level);
    // The first 2.5 s do not count: 3.5 s in all.
    rig.tick(3490);
    EXPECT_TRUE(rig.window->isOpen());
    rig.tick(10);
    EXPECT_FALSE(rig.window->isOpen());

    // Hovered time does not count.
    rig.window->open(&rig.level);
    rig.tick(3000);
    rig.window->setHover(true);
    ASSERT_TRUE(rig.window->isHovered());
    rig.tick(5000);
    EXPECT_TRUE(rig.window->isOpen());
    rig.window->setHover(false);
    rig.tick(500);
    EXPECT_FALSE(rig.window->isOpen());

    // A group that locks the window keeps it open.
    rig.activateGroup("Hammer", true);
    EXPECT_TRUE(rig.window->isHideLocked());
    rig.window->open(&rig.level);
    rig.tick(20000, 50);
    EXPECT_TRUE(rig.window->isOpen());
    // The scene's timer runs it too, from the first time it is drawn.
    rig.activateGroup("Hammer", false);
    rig.window->open(&rig.level);
    EXPECT_EQ(rig.window->getTimerManager(), nullptr);
    array<RenderItem> items;
    rig.scene->collectRenderItems(items);
    EXPECT_EQ(rig.window->getTimerManager(), rig.scene->getTimerManager());
    rig.run(3600, 20);
    EXPECT_FALSE(rig.window->isOpen());
}

TEST(CraftWindowTest, ACraftTakesTheIngredientsStartsTheLocationAndCloses) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer;Rope");
    rig.window->open(&rig.level);
    // A click past the uncrafted recipes, or on another list, does nothing.
    EXPECT_FALSE(rig.clickCraft(2));
    EXPECT_FALSE(rig.clickCraft(-1));
    RefHandle<CEvent> elsewhere = makeRef<CEventSceneListItemClicked>(rig.list("CollectList"), 0, NameId());
    EXPECT_FALSE(rig.window->handleEvent(elsewhere.get()));
    // The rope's fibre is short.
    EXPECT_FALSE(rig.clickCraft(1));
    EXPECT_TRUE(rig.window->isOpen());
    EXPECT_TRUE(rig.location.crafted.empty());
    EXPECT_EQ(rig.level.getStock(NameId("Wood")), 5);

    EXPECT_FALSE(rig.clickCraft(0));
    EXPECT_EQ(rig.level.getStock(NameId("Wood")), 2);
    EXPECT_EQ(rig.location.crafted, std::vector<std::string>{"Hammer x 1"});
    EXPECT_EQ(rig.level.collectedCounts.find(NameId("Hammer")).getValue(), 1);
    EXPECT_EQ(rig.level.objectiveUpdates, 1);
    EXPECT_FALSE(rig.window->isOpen());
    rig.step(20);
    EXPECT_EQ(rig.events->count(GameEventId::AvailabilityChanged), 1u);
    // The hammer is crafted: the lists and the offer no longer hold it.
    rig.window->updateReadiness(&rig.level);
    EXPECT_EQ(rig.location.offered(), "Rope=2");
    rig.level.stock[NameId("Fiber")] = 2;
    rig.window->open(&rig.level);
    EXPECT_EQ(rig.list("CollectList")->getItemCount(), 1);
    EXPECT_EQ(rig.rowText("Recipe0", 0), "2/2");
    EXPECT_FALSE(rig.clickCraft(0));
    EXPECT_EQ(rig.location.crafted.back(), "Rope x 2");
    // The close button closes, and is handled.
    rig.level.addRecipe("Ladder", {});
    rig.activateGroup("Ladder");
    rig.window->open(&rig.level);
    ASSERT_TRUE(rig.window->isOpen());
    RefHandle<CEvent> close = makeRef<CEventSceneControlClicked>(static_cast<ControlNode*>(childPath(rig.window, {"RecipeContainer", "ButtonClose"})));
    EXPECT_TRUE(rig.window->handleEvent(close.get()));
    EXPECT_FALSE(rig.window->isOpen());
}

TEST(CraftWindowTest, StageAndObjectiveEventsReplaceTheRecipesAndClose) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer");
    rig.window->open(&rig.level);
    ASSERT_FALSE(rig.clickCraft(0));
    rig.activateGroup("Hammer;Rope");
    rig.window->open(&rig.level);
    ASSERT_TRUE(rig.window->isOpen());
    // An objective that names items replaces them and closes the window.
    RefHandle<CEvent> objective = makeRef<GEventObjectiveComplete>(nullptr, NameId("Goal"), stringw(), stringw(), stringw(),
                                                                   stringw(u"Rope"), true, stringc(), false);
    EXPECT_FALSE(rig.window->handleEvent(objective.get()));
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_TRUE(rig.window->isHideLocked());
    EXPECT_EQ(rig.window->recipes().size(), 1u);
    // The stage-complete objective only closes.
    rig.window->open(&rig.level);
    RefHandle<CEvent> stageEnd = makeRef<GEventObjectiveComplete>(
        nullptr, NameId("UserStageCompleteObjective"), stringw(), stringw(), stringw(), stringw(u"Hammer"), false, stringc(), false);
    EXPECT_FALSE(rig.window->handleEvent(stageEnd.get()));
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_EQ(rig.window->recipeNames().size(), 1u);
    // The stage's end forgets the recipes and what was crafted.
    rig.window->open(&rig.level);
    RefHandle<CEvent> stage = makeRef<GEventStageComplete>(NameId("Stage"), 0, 1000);
    EXPECT_FALSE(rig.window->handleEvent(stage.get()));
    EXPECT_FALSE(rig.window->isOpen());
    EXPECT_TRUE(rig.window->recipes().empty());
    EXPECT_TRUE(rig.window->recipeNames().empty());
    EXPECT_TRUE(rig.window->craftedItems().empty());
}

// ---- The spider ----

TEST(CraftWindowTest, TheSpiderHangsWhereItsWeightStretchesTheThread) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer", true);
    rig.window->open(&rig.level);
    SpiderBody* spider = rig.window->spider();
    ASSERT_TRUE(spider && rig.window->spiderNode());
    EXPECT_EQ(spider->position, vector2d(10.0f, 5.0f));
    ASSERT_EQ(spider->springs.size(), 1u);
    EXPECT_EQ(spider->springs[0]->anchor, vector2d(10.0f, 0.0f));
    // Hanging still, the spring balances the weight: 49.05 / 25 = 1.96
    // units beyond the rest length, about 70 px below the link point. The
    // thread pulls only while stretched, so the swing dies slowly.
    rig.tick(240000, 20);
    EXPECT_NEAR(spider->springs[0]->length(), 5.0f + 49.05f / 25.0f, 0.01f);
    EXPECT_NEAR(rig.window->spiderNode()->getPosition().Y, 69.6f, 0.2f);
    EXPECT_NEAR(rig.window->spiderNode()->getPosition().X, 100.0f, 0.01f);
    // A fall from the rest length is never pulled hard enough to whoosh.
    EXPECT_EQ(rig.whoosh->plays, 0);
    // Lifted above the link point within the thread's length it falls
    // freely: gravity alone.
    spider->position = vector2d(10.0f, -3.0f);
    spider->velocity = vector2d(0.0f, 0.0f);
    rig.tick(10);
    EXPECT_NEAR(spider->velocity.Y, 9.81f * 0.01f, 1e-4f);
    EXPECT_EQ(spider->velocity.X, 0.0f);
    // The thread is drawn white from the spider to the link point, where
    // those nodes are on the screen: the window at (50, 40), their holder
    // at (30, 20) inside it.
    rig.tick(10);
    rig.scene->updateIfDirty();
    rig.driver()->clearRecord();
    rig.window->render(rig.driver());
    ASSERT_EQ(rig.driver()->lines().size(), 1u);
    const kyr::test::RecordedLine& thread = rig.driver()->lines()[0];
    const matrix4& spiderWorld = rig.window->spiderNode()->getWorldMatrix();
    EXPECT_NEAR(thread.start.X, spiderWorld.M[12], 0.01f);
    EXPECT_NEAR(thread.start.Y, spiderWorld.M[13], 0.01f);
    EXPECT_NEAR(thread.start.X, 80.0f + spider->position.X * 10.0f, 0.01f);
    EXPECT_NEAR(thread.start.Y, 60.0f + spider->position.Y * 10.0f, 0.01f);
    EXPECT_EQ(thread.end, vector2d(180.0f, 60.0f));
    EXPECT_EQ(thread.colour, color(0xFFFFFFFFu));
}

TEST(CraftWindowTest, TheSpiderIsGrabbedPulledAndLetGo) {
    CraftRig rig;
    ASSERT_TRUE(rig.begin());
    rig.window->updateReadiness(&rig.level);
    rig.activateGroup("Hammer", true);
    rig.window->open(&rig.level);
    rig.tick(20000, 50);
    SpiderBody* spider = rig.window->spider();
    BaseNode* pauk = rig.window->spiderNode();
    rig.scene->updateIfDirty();
    // The spider's node is at the window's (50, 40) and its holder's
    // (30, 20) plus its own place.
    const vector2d grab(80.0f + pauk->getPosition().X + 5.0f, 60.0f + pauk->getPosition().Y + 5.0f);
    // Input comes down the tree children first, as the scene manager
    // routes it.
    auto route = [&](const RefHandle<CEvent>& event) {
        rig.scene->updateIfDirty();
        (void)rig.window->route(RouteMode::ChildrenThenSelf, event.get());
    };
    route(makeRef<CEventInputMouseLeftDown>(static_cast<s32>(grab.X), static_cast<s32>(grab.Y)));
    ASSERT_TRUE(rig.window->isDraggingSpider());
    EXPECT_TRUE(spider->held);
    const vector2d start = spider->position;
    route(makeRef<CEventInputMouseMove>(static_cast<s32>(grab.X) + 100, static_cast<s32>(grab.Y) + 200));
    EXPECT_NEAR(spider->position.X, start.X + 10.0f, 1e-4f);
    EXPECT_NEAR(spider->position.Y, start.Y + 20.0f, 1e-4f);
    // Pulled further at each look (every 100 ms) the thread creaks; held
    // still it does not. (The test's device has no cursor: the pointer is
    // where the last mouse event put it.)
    rig.tick(300);
    EXPECT_EQ(rig.creak->plays, 0);
    for (s32 k = 1; k <= 3; ++k) {
        route(makeRef<CEventInputMouseMove>(static_cast<s32>(grab.X) + 100 + 20 * k, static_cast<s32>(grab.Y) + 200 + 20 * k));
        rig.tick(100);
    }
    EXPECT_GE(rig.creak->plays, 2);
    route(makeRef<CEventInputMouseMove>(static_cast<s32>(grab.X) + 100, static_cast<s32>(grab.Y) + 200));
    // Held, nothing pulls it and nothing whooshes.
    rig.tick(500);
    EXPECT_NEAR(spider->position.X, start.X + 10.0f, 1e-4f);
    EXPECT_EQ(rig.whoosh->plays, 0);
    // Let go far from the link point, the pull is strong at once.
    route(makeRef<CEventInputMouseLeftUp>(static_cast<s32>(grab.X) + 100, static_cast<s32>(grab.Y) + 200));
    EXPECT_FALSE(spider->held);
    rig.tick(10);
    EXPECT_EQ(rig.whoosh->plays, 1);
    // It plays once per pull: not again on each 10 ms tick while the pull
    // stays strong, nor on the swings that follow.
    rig.tick(5000);
    EXPECT_EQ(rig.whoosh->plays, 1);
    // The next grab and release is a pull of its own.
    pauk->updateIfDirty();
    const vector2d again(80.0f + pauk->getPosition().X + 5.0f, 60.0f + pauk->getPosition().Y + 5.0f);
    route(makeRef<CEventInputMouseLeftDown>(static_cast<s32>(again.X), static_cast<s32>(again.Y)));
    ASSERT_TRUE(rig.window->isDraggingSpider());
    route(makeRef<CEventInputMouseMove>(static_cast<s32>(again.X) + 200, static_cast<s32>(again.Y) + 300));
    route(makeRef<CEventInputMouseLeftUp>(static_cast<s32>(again.X) + 200, static_cast<s32>(again.Y) + 300));
    rig.tick(5000);
    EXPECT_EQ(rig.whoosh->plays, 2);
    // A press beside the spider grabs nothing.
    route(makeRef<CEventInputMouseLeftDown>(5, 5));
    EXPECT_FALSE(rig.window->isDraggingSpider());
}

}  // namespace
}  // namespace game::test
