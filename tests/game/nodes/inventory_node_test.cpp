// The inventory strip read from a scene file with its slot template: items
// arriving, leaving through the removal animation and moving up, amounts,
// the slot count's limits, and the three events.
#include "tests/game/nodes/widgets_rig.h"

#include "engine/core/file_system.h"
#include "engine/core/property_set.h"
#include "engine/nodes/text_node.h"
#include "game/app/game_app.h"
#include "game/config/objects_configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace game::test {
namespace {

// A slot: a 40 x 30 control with an icon control (30 wide, whose template
// has a 20-wide "Bg"), an amount text under "Count", and "RemoveDelay",
// whose "RemoveItem" look leads into a 100 ms "RemoveDelay" that reports
// its end up the tree.
const char* const kInventoryTemplates =
    "<SceneNode Type=\"TemplateCollectionNode\">\n"
    " <SceneNode Type=\"ControlNode\"><Properties>\n"
    "   <string Name=\"Name\" Value=\"InventoryItem\"/>\n"
    "   <vector3d Name=\"Bounds\" Value=\"40, 30, 0\"/>\n"
    " </Properties>\n"
    "  <SceneNode Type=\"ControlNode\"><Properties>\n"
    "    <string Name=\"Name\" Value=\"Icon\"/>\n"
    "    <string Name=\"TemplateName\" Value=\"IconTemplate\"/>\n"
    "    <vector3d Name=\"Bounds\" Value=\"30, 30, 0\"/>\n"
    "  </Properties></SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Count\"/></Properties>\n"
    "   <SceneNode Type=\"TextNode\"><Properties>\n"
    "     <string Name=\"Name\" Value=\"TextCount\"/>\n"
    "     <font Name=\"Font\" Value=\"fonts/mono.xml\"/>\n"
    "   </Properties></SceneNode>\n"
    "  </SceneNode>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties>\n"
    "    <string Name=\"Name\" Value=\"RemoveDelay\"/>\n"
    "    <bool Name=\"BubbleAnimStateEvents\" Value=\"true\"/>\n"
    "   </Properties>\n"
    "   <States>\n"
    "    <State Name=\"RemoveItem\" NextState=\"RemoveDelay\"></State>\n"
    "    <State Name=\"RemoveDelay\"><Animator Type=\"KeyFrame\"><Properties>"
    "<bool Name=\"DebugDataVisible\" Value=\"false\"/></Properties>"
    "<KeyFrame t=\"0\" Value0=\"false\"/><KeyFrame t=\"100\" Value0=\"false\"/></Animator></State>\n"
    "   </States>\n"
    "   <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"Pause\"/></Properties></SceneNode>\n"
    "  </SceneNode>\n"
    " </SceneNode>\n"
    " <SceneNode Type=\"BaseNode\"><Properties><string Name=\"Name\" Value=\"IconTemplate\"/></Properties>\n"
    "  <SceneNode Type=\"BaseNode\"><Properties>\n"
    "    <string Name=\"Name\" Value=\"Bg\"/>\n"
    "    <vector3d Name=\"Bounds\" Value=\"20, 20, 0\"/>\n"
    "  </Properties></SceneNode>\n"
    " </SceneNode>\n"
    "</SceneNode>\n";

std::string hudScene(const std::string& maxItems) {
    return "<SceneNode Type=\"SceneNode\"><Properties>\n"
           "  <string Name=\"Name\" Value=\"Hud\"/>\n"
           " </Properties>\n"
           " <SceneNode Type=\"GInventoryNode\"><Properties>\n"
           "   <string Name=\"Name\" Value=\"Inventory\"/>\n"
           "   <int Name=\"MaxItemCount\" Value=\"" + maxItems + "\"/>\n"
           "   <string Name=\"ItemTemplate\" Value=\"InventoryItem\"/>\n"
           " </Properties></SceneNode>\n"
           "</SceneNode>\n";
}

// "ItemKey" shows its amount, "ItemA" to "ItemC" and "ItemD" do not.
const char* const kBuildings =
    "<ObjectsConfiguration>\n"
    " <Building><Name Value=\"ItemKey\"/><AmountVisible Value=\"true\"/></Building>\n"
    " <Building><Name Value=\"ItemB\"/><AmountVisible Value=\"false\"/></Building>\n"
    "</ObjectsConfiguration>\n";

struct InventoryRig : NodesRig {
    RefHandle<SceneNode> scene;
    GInventoryNode* inventory = nullptr;
    FakeCraftLevel level;
    RefHandle<EventLog> events = makeRef<EventLog>();
    std::vector<RefHandle<StateLog>> slotLogs;

    bool begin(const std::string& maxItems = "3") {
        // Interned in this order, so that the items sort as A, B, C, D.
        for (const char* name : {"ItemA", "ItemB", "ItemC", "ItemD", "ItemKey"}) (void)NameId(name);
        writeMonoFont(dir);
        dir.write("templates.kscn", kInventoryTemplates);
        dir.write("hud.kscn", hudScene(maxItems));
        dir.write("levels/common/BuildingsConfiguration.xml", kBuildings);
        if (!start()) return false;
        registerGameTestClasses();
        context()->app()->objectsConfig()->reload(*context()->device()->getFileSystem());
        if (!useTemplates("templates.kscn")) return false;
        scene = enter("hud.kscn");
        if (!scene) return false;
        scene->addPreHandler(events.get());
        inventory = dynamic_cast<GInventoryNode*>(scene->findChild(NameId("Inventory"), -1));
        if (!inventory) return false;
        for (BaseNode* slot : inventory->slots()) {
            RefHandle<StateLog> log = makeRef<StateLog>();
            slot->addPreHandler(log.get());
            slotLogs.push_back(log);
        }
        return true;
    }

    // Sets the stock entry and tells the inventory what changed.
    void setStock(const char* item, s32 amount) {
        const NameId key(item);
        const s32 before = level.getStock(key);
        level.stock[key] = amount;
        map<NameId, s32> changes;
        changes.insert(key, amount - before);
        RefHandle<CEvent> event = makeRef<GEventStockChanged>(changes);
        EXPECT_TRUE(inventory->handleEvent(event.get()));
    }
    std::string itemList() const {
        std::string out;
        for (const InventoryItem& item : inventory->items()) {
            if (!out.empty()) out += " ";
            out += std::string(item.key.str().c_str()) + "=" + std::to_string(item.amount);
        }
        return out;
    }
    // The item the slot's last refresh showed, empty when none.
    std::string shownItem(u32 slot) const {
        const std::vector<std::string> looks = slotLogs[slot]->of("Icon");
        for (size_t i = looks.size(); i-- > 0;) {
            if (looks[i].compare(0, 4, "Item") == 0) return looks[i];
        }
        return std::string();
    }
    void clearLogs() {
        for (auto& log : slotLogs) log->clear();
    }
};

TEST(InventoryNodeTest, BuildsItsSlotsFromTheTemplateWhenItIsAttached) {
    InventoryRig rig;
    ASSERT_TRUE(rig.begin());
    ASSERT_EQ(rig.inventory->slots().size(), 3u);
    f32 y = 0.0f;
    f32 depth = 4.0f;
    for (BaseNode* slot : rig.inventory->slots()) {
        EXPECT_FALSE(slot->isWrittenToFiles());
        EXPECT_FALSE(slot->isVisible());
        EXPECT_EQ(slot->getPosition(), vector3d(0.0f, y, depth));
        y += 30.0f;
        depth -= 1.0f;
    }
    // Without a scene manager no slots are made; the count is kept.
    RefHandle<GInventoryNode> loose = makeRef<GInventoryNode>(ResourceKey());
    loose->setItemTemplate(NameId("InventoryItem"));
    loose->setMaxItemCount(3);
    EXPECT_EQ(loose->getMaxItemCount(), 3);
    EXPECT_TRUE(loose->slots().empty());
    // The count from a file is held to 0..64; fewer slots drop the last ones.
    PropertySet set;
    set.setInt("MaxItemCount", 1000);
    rig.inventory->readProperties(set);
    EXPECT_EQ(rig.inventory->getMaxItemCount(), GInventoryNode::kMaxSlots);
    EXPECT_EQ(rig.inventory->slots().size(), 64u);
    rig.inventory->setMaxItemCount(-3);
    EXPECT_EQ(rig.inventory->getMaxItemCount(), 0);
    EXPECT_TRUE(rig.inventory->slots().empty());
    EXPECT_TRUE(rig.inventory->getChildren().empty());
    // The two keys are written only when set.
    PropertySet written;
    rig.inventory->setMaxItemCount(2);
    rig.inventory->writeProperties(written);
    EXPECT_EQ(written.getInt("MaxItemCount"), 2);
    EXPECT_EQ(written.getText("ItemTemplate"), stringc("InventoryItem"));
    // A copy builds its own slots, not copies of these.
    RefHandle<BaseNode> copy = rig.inventory->clone(rig.scene.get());
    auto* copied = dynamic_cast<GInventoryNode*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->slots().size(), 2u);
    EXPECT_EQ(copied->getChildren().size(), 2u);
}

TEST(InventoryNodeTest, ARemovedItemLeavesAfterItsAnimationAndTheLastMovesUp) {
    InventoryRig rig;
    ASSERT_TRUE(rig.begin());
    rig.inventory->setLevelScene(&rig.level);
    rig.setStock("ItemA", 1);
    rig.setStock("ItemB", 2);
    rig.clearLogs();
    rig.setStock("ItemC", 3);
    EXPECT_EQ(rig.itemList(), "ItemA=1 ItemB=2 ItemC=3");
    const char* shown[] = {"ItemA", "ItemB", "ItemC"};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.inventory->slots()[i]->isVisible());
        EXPECT_EQ(rig.shownItem(i), shown[i]);
    }
    // A slot is drawn again on each refresh; only the new item's gets
    // "AddItem".
    EXPECT_EQ(rig.slotLogs[0]->of("Count"), (std::vector<std::string>{"Show", "ItemA", "AmountNotVisible"}));
    EXPECT_EQ(rig.slotLogs[2]->of("Count"), (std::vector<std::string>{"Show", "ItemC", "AmountNotVisible", "AddItem"}));
    // The icon is centred on its template's "Bg": 30 wide over 20.
    EXPECT_EQ(rig.inventory->slots()[0]->findChild(NameId("Icon"), 1)->getPivotPoint(), vector2d(-5.0f, 0.0f));
    rig.clearLogs();

    rig.setStock("ItemA", 0);
    EXPECT_EQ(rig.slotLogs[0]->last("Count"), "RemoveItem");
    ASSERT_EQ(rig.inventory->pendingRemovals().size(), 1u);
    // The removed item's slot waits; the others are drawn again.
    EXPECT_EQ(rig.slotLogs[0]->of("Icon"), std::vector<std::string>{"RemoveItem"});
    EXPECT_EQ(rig.slotLogs[1]->last("Icon"), "AmountNotVisible");
    rig.clearLogs();

    rig.run(200);
    EXPECT_TRUE(rig.inventory->pendingRemovals().empty());
    EXPECT_EQ(rig.itemList(), "ItemC=3 ItemB=2");
    EXPECT_EQ(rig.shownItem(0), "ItemC");
    EXPECT_EQ(rig.shownItem(1), "ItemB");
    EXPECT_EQ(rig.slotLogs[2]->last("Icon"), "Hide");
    EXPECT_FALSE(rig.inventory->slots()[2]->isVisible());
}

TEST(InventoryNodeTest, AmountsChangeWithTheirLooksAndShowWhereTheConfigurationSaysSo) {
    InventoryRig rig;
    ASSERT_TRUE(rig.begin());
    rig.inventory->setLevelScene(&rig.level);
    rig.setStock("ItemKey", 2);
    auto* count = static_cast<TextNode*>(rig.inventory->slots()[0]->findChild(NameId("TextCount"), 2));
    ASSERT_TRUE(count);
    EXPECT_EQ(narrowText(count->getText()), "2");
    EXPECT_EQ(rig.slotLogs[0]->last("Count"), "AddItem");
    rig.clearLogs();
    rig.setStock("ItemKey", 5);
    EXPECT_EQ(rig.slotLogs[0]->of("Count"), (std::vector<std::string>{"Show", "ItemKey", "AddAmount", "AmountVisible"}));
    EXPECT_EQ(narrowText(count->getText()), "5");
    rig.clearLogs();
    rig.setStock("ItemKey", 4);
    EXPECT_EQ(rig.slotLogs[0]->of("Count")[2], "RemoveAmount");
    EXPECT_EQ(rig.itemList(), "ItemKey=4");

    // Changes of basic resources and characters leave the slots alone.
    rig.level.characterKinds.insert(NameId("Worker1").getId());
    rig.clearLogs();
    rig.setStock("Gold", 30);
    rig.setStock("Worker1", 3);
    EXPECT_TRUE(rig.slotLogs[0]->lines.empty());
    EXPECT_EQ(rig.itemList(), "ItemKey=4");
    // Without a level nothing is refreshed.
    rig.inventory->setLevelScene(nullptr);
    rig.setStock("ItemD", 1);
    EXPECT_EQ(rig.itemList(), "ItemKey=4");
}

// An item that no slot shows leaves the list as soon as it leaves the stock:
// it neither keeps its old amount nor comes back as a second entry.
TEST(InventoryNodeTest, AnItemWithoutASlotLeavesTheListAtOnce) {
    InventoryRig rig;
    ASSERT_TRUE(rig.begin("1"));
    rig.inventory->setLevelScene(&rig.level);
    rig.setStock("ItemA", 1);
    rig.setStock("ItemB", 2);
    EXPECT_EQ(rig.itemList(), "ItemA=1 ItemB=2");
    rig.setStock("ItemB", 0);
    EXPECT_EQ(rig.itemList(), "ItemA=1");
    EXPECT_TRUE(rig.inventory->pendingRemovals().empty());
    rig.setStock("ItemB", 7);
    EXPECT_EQ(rig.itemList(), "ItemA=1 ItemB=7");
    // Removing the shown item lets the other take its slot with its amount.
    rig.setStock("ItemA", 0);
    rig.run(200);
    EXPECT_EQ(rig.itemList(), "ItemB=7");
    EXPECT_EQ(rig.shownItem(0), "ItemB");
}

TEST(InventoryNodeTest, HoversAndClicksInsideBecomeGameEvents) {
    InventoryRig rig;
    ASSERT_TRUE(rig.begin());
    rig.inventory->setLevelScene(&rig.level);
    rig.setStock("ItemC", 1);
    auto* slot0 = static_cast<ControlNode*>(rig.inventory->slots()[0]);
    auto* slot1 = static_cast<ControlNode*>(rig.inventory->slots()[1]);
    auto offer = [&](const RefHandle<CEvent>& event) { EXPECT_TRUE(rig.inventory->handleEvent(event.get())); };
    offer(makeRef<CEventSceneControlHoverGained>(nullptr, slot0));
    // A slot past the items and a node that is no slot post nothing.
    offer(makeRef<CEventSceneControlHoverGained>(nullptr, slot1));
    offer(makeRef<CEventSceneControlHoverGained>(nullptr, rig.inventory));
    offer(makeRef<CEventSceneControlHoverLost>(slot1, nullptr));
    offer(makeRef<CEventSceneControlClicked>(rig.inventory));
    rig.step(20);
    EXPECT_EQ(rig.events->count(GameEventId::InventoryItemHovered), 1u);
    EXPECT_EQ(rig.events->hovered, std::vector<std::string>{"ItemC"});
    EXPECT_EQ(rig.events->count(GameEventId::InventoryItemUnhovered), 1u);
    EXPECT_EQ(rig.events->count(GameEventId::InventoryClicked), 1u);
}

// The game's own slot template: its root is a plain node, and the control
// inside it, "Icon", is what the pointer hovers.
TEST(InventoryNodeTest, HoveringTheIconOfTheShippedSlotShowsTheItemsHint) {
    InventoryRig rig;
    for (const char* name : {"ItemA", "ItemB", "ItemC"}) (void)NameId(name);
    std::ifstream shipped(std::string(KYR_SOURCE_DIR) + "/content/assets/scenes/TemplateCollection.kscn",
                          std::ios::binary);
    ASSERT_TRUE(shipped) << "the game's templates are not in the source tree";
    std::ostringstream templates;
    templates << shipped.rdbuf();
    rig.dir.write("scenes/TemplateCollection.kscn", templates.str());
    // The pictures the slot and its icon show: the icon is hit where its
    // picture is opaque.
    RefHandle<Image> opaque = makeRef<Image>(ResourceKey(), ColorFormat::A8R8G8B8, Dimension2D{48, 48});
    opaque->fill(color(0xFF806040u));
    for (const char* picture : {"ItemBg.png", "IconRope.png"}) {
        rig.dir.write(std::string("scenes/Common/Game/") + picture, kyr::test::encodePng(opaque.get()));
    }
    rig.dir.write("hud.kscn",
                  "<SceneNode Type=\"SceneNode\"><Properties><string Name=\"Name\" Value=\"Hud\"/>"
                  "<vector3d Name=\"Bounds\" Value=\"800, 600, 0\"/></Properties>\n"
                  " <SceneNode Type=\"GInventoryNode\"><Properties>\n"
                  "   <string Name=\"Name\" Value=\"Inventory\"/>\n"
                  "   <vector3d Name=\"Position\" Value=\"100, 100, 0\"/>\n"
                  "   <vector3d Name=\"Bounds\" Value=\"60, 400, 0\"/>\n"
                  "   <int Name=\"MaxItemCount\" Value=\"3\"/>\n"
                  "   <string Name=\"ItemTemplate\" Value=\"InventoryItem\"/>\n"
                  " </Properties></SceneNode>\n"
                  "</SceneNode>\n");
    ASSERT_TRUE(rig.start());
    registerGameTestClasses();
    ASSERT_TRUE(rig.useTemplates("scenes/TemplateCollection.kscn"));
    rig.scene = rig.enter("hud.kscn");
    ASSERT_TRUE(rig.scene);
    rig.scene->addPreHandler(rig.events.get());
    rig.inventory = dynamic_cast<GInventoryNode*>(rig.scene->findChild(NameId("Inventory"), -1));
    ASSERT_TRUE(rig.inventory);
    ASSERT_EQ(rig.inventory->slots().size(), 3u);
    BaseNode* slot = rig.inventory->slots()[0];
    ASSERT_FALSE(slot->isKindOf(NodeTypeId::Control)) << "the shipped slot's root is a plain node";
    BaseNode* icon = slot->findChild(NameId("Icon"), 1);
    ASSERT_TRUE(icon && icon->isKindOf(NodeTypeId::Control));

    rig.inventory->setLevelScene(&rig.level);
    rig.setStock("ItemA", 1);
    rig.setStock("ItemB", 2);
    rig.run(600);
    ASSERT_TRUE(rig.inventory->slots()[1]->isVisible());
    EXPECT_FALSE(rig.inventory->slots()[2]->isVisible());

    // The pointer, moved as the platform reports it, over each slot's icon
    // in turn, then beside the slots and over the empty third slot.
    auto moveTo = [&](BaseNode* node) {
        rig.scene->updateIfDirty();
        vector2d centre(node->getBounds().X / 2.0f, node->getBounds().Y / 2.0f);
        node->getWorldMatrix().transformVect2D(centre);
        RefHandle<CEvent> move =
            makeRef<CEventInputMouseMove>(static_cast<s32>(centre.X), static_cast<s32>(centre.Y));
        (void)rig.context()->device()->postEvent(move.get());
        rig.step(20);
    };
    moveTo(icon);
    EXPECT_EQ(rig.events->hovered, std::vector<std::string>{"ItemA"});
    moveTo(rig.inventory->slots()[1]->findChild(NameId("Icon"), 1));
    EXPECT_EQ(rig.events->hovered, (std::vector<std::string>{"ItemA", "ItemB"}));
    RefHandle<CEvent> away = makeRef<CEventInputMouseMove>(700, 500);
    (void)rig.context()->device()->postEvent(away.get());
    rig.step(20);
    rig.step(20);
    EXPECT_GE(rig.events->count(GameEventId::InventoryItemUnhovered), 1u) << "the hint goes when the pointer leaves";
    moveTo(rig.inventory->slots()[2]->findChild(NameId("Icon"), 1));
    EXPECT_EQ(rig.events->count(GameEventId::InventoryItemHovered), 2u) << "an empty slot shows no hint";
}

}  // namespace
}  // namespace game::test
