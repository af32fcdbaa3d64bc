// The tab scene: binding the numbered tabs and buttons, the first
// activation and the animated switch with events 49, 51 and 50, input held
// back while a switch plays, hidden buttons, the active tab drawn over the
// others, and the reflected values.
#include "engine/nodes/button_node.h"
#include "engine/nodes/tab_scene_node.h"
#include "tests/nodes/control_rig.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::addStates;
using test::HitBox;
using test::Marker;
using test::named;
using test::nameOf;
using test::stateOf;

// The result keeps one entry per slot, so a position in it is still the tab's index. A slot with
// nothing bound shows up as "-" in the expectations.
std::vector<std::string> namesOf(const array<RefHandle<BaseNode>>& nodes) {
    std::vector<std::string> out;
    for (u32 i = 0; i < nodes.size(); ++i) out.push_back(nameOf(nodes[i].get()));
    return out;
}

// Three separate scenes are used: one with gaps in its numbering, one with every tab and button,
// and one whose count is far larger than its children.
TEST(TabSceneNode, BindsNumberedTabsAndButtonsAndDrawsTheActiveOnesOnTop) {
    RefHandle<TabSceneNode> gaps = named<TabSceneNode>("Gaps");
    // The child indexes are Other 0, Tab1 1, Tab3 2, Tab2Button 3 and Tab1Deeper 4. Tab1Deeper
    // merely begins with a tab's name, so it must not be taken for Tab1.
    for (const char* name : {"Other", "Tab1", "Tab3", "Tab2Button", "Tab1Deeper"}) (void)named<Marker>(name, gaps.get());
    (void)named<Marker>("Tab3Button", gaps->getChildren()[4]);  // not a direct child
    gaps->setTabsCount(3);
    gaps->afterLoad();
    EXPECT_EQ(namesOf(gaps->getTabs()), (std::vector<std::string>{"Tab1", "-", "Tab3"}));
    EXPECT_EQ(namesOf(gaps->getTabButtons()), (std::vector<std::string>{"-", "Tab2Button", "-"}));
    // The slots are child indexes: the last bound tab, Tab3, is child 2, and the last bound
    // button, Tab2Button, is child 3.
    EXPECT_EQ(gaps->getTabDrawSlot(), 2);
    EXPECT_EQ(gaps->getButtonDrawSlot(), 3);
    // Neither a missing tab nor one out of range can be entered.
    for (s32 index : {1, 3, -1}) {
        // Indexes count from zero while the names count from one: 1 is the absent Tab2, 3 is one
        // past the count and -1 lies below the range. Each leaves the scene without an active tab.
        gaps->setActiveTab(index, true);
        EXPECT_EQ(gaps->getActiveTab(), -1) << index;
    }

    RefHandle<TabSceneNode> tabs = named<TabSceneNode>("Tabs");
    for (const char* name : {"Tab1", "Tab1Button", "Tab2", "Tab2Button", "Tab3", "Tab3Button", "Extra"}) {
        (void)named<Marker>(name, tabs.get());
    }
    tabs->setTabsCount(3);
    tabs->afterLoad();
    EXPECT_EQ(tabs->getTabDrawSlot(), 4);
    EXPECT_EQ(tabs->getButtonDrawSlot(), 5);
    // With no active tab nothing is hidden or moved, so the draw order is plain child order.
    EXPECT_EQ(test::renderOrder(tabs.get()),
              (std::vector<std::string>{"Tab1", "Tab1Button", "Tab2", "Tab2Button", "Tab3", "Tab3Button", "Extra"}));
    tabs->setActiveTab(0, false);
    // Tab1 and Tab1Button are skipped at their own places 0 and 1. Tab1 is drawn at slot 4, where
    // the hidden Tab3 sits, and Tab1Button at slot 5, right after Tab3Button. Extra, child 6,
    // still comes last.
    EXPECT_EQ(test::renderOrder(tabs.get()),
              (std::vector<std::string>{"Tab2Button", "Tab1", "Tab3Button", "Tab1Button", "Extra"}))
        << "the other tabs are hidden; the active tab and button come at the slots";
    tabs->setActiveTab(1, false);
    // Tab1 is back at its own place because it is no longer active, and Tab2 has moved to slot 4.
    EXPECT_EQ(test::renderOrder(tabs.get()),
              (std::vector<std::string>{"Tab1", "Tab1Button", "Tab2", "Tab3Button", "Tab2Button", "Extra"}))
        << "the tab left stays drawn until its state ends";
    tabs->setVisible(false);
    EXPECT_TRUE(test::renderOrder(tabs.get()).empty());

    // A count from a broken scene file binds a bounded number of tabs.
    test::LogCapture log;
    RefHandle<TabSceneNode> huge = named<TabSceneNode>("Huge");
    (void)named<Marker>("Tab1", huge.get());
    (void)named<Marker>("Tab256Button", huge.get());
    // The children reach the highest number that can be bound, so the last slot, index 255, is
    // checked as well as the size of the array.
    huge->setTabsCount(2000000000);
    huge->afterLoad();
    EXPECT_EQ(huge->getTabs().size(), 256u);
    EXPECT_EQ(nameOf(huge->getTabButtons()[255].get()), "Tab256Button");
    EXPECT_TRUE(log.contains("TabsCount 2000000000 is above 256"));
    huge->setActiveTab(0, false);
    EXPECT_EQ(huge->getActiveTab(), 0);
    // 300 is below the count that was asked for but beyond the 256 bound slots, so the switch is
    // refused and the active tab stays as it was.
    huge->setActiveTab(300, false);
    EXPECT_EQ(huge->getActiveTab(), 0);
}

// A tab scene of two tabs, each with a page that plays "Default" at once
// and the switch states for 50 ms, and two buttons side by side (each hit
// on a 50 x 20 face), entered with the first tab active.
struct TabRig : test::TemplateRig {
    // This is the same node as the base's scene, seen as its real type. The constructor body sets
    // it, so the initializers below have to use scene.
    TabSceneNode* tabs;
    // These initializers run after the base is constructed and in the order of declaration. The
    // tabs must therefore stay above the pages that take them as parents.
    RefHandle<BaseNode> tab1 = named<BaseNode>("Tab1", scene.get());
    RefHandle<BaseNode> tab2 = named<BaseNode>("Tab2", scene.get());
    RefHandle<ButtonNode> button1 = named<ButtonNode>("Tab1Button", scene.get());
    RefHandle<ButtonNode> button2 = named<ButtonNode>("Tab2Button", scene.get());
    RefHandle<BaseNode> page1 = named<BaseNode>("Page1", tab1.get());
    RefHandle<BaseNode> page2 = named<BaseNode>("Page2", tab2.get());

    explicit TabRig(bool hideButtons) : TemplateRig(named<TabSceneNode>("Tabs")) {
        tabs = static_cast<TabSceneNode*>(scene.get());
        for (BaseNode* page : {page1.get(), page2.get()}) {
            addStates(page, {"Default"});
            // A switch state is named by the numbers of the tab left and the tab entered, so going
            // from index 0 to index 1 plays "1To2" on both pages.
            addStates(page, {"1To2", "2To1"}, 50);
        }
        // The second face covers x from 60 to 110 and the first from 0 to 50, so a click at x 80
        // or x 20 meets just one of them.
        button2->setPosition({60, 0, 0});
        for (ButtonNode* button : {button1.get(), button2.get()}) {
            named<HitBox>("Face", button)->setBounds({50, 20, 0});
        }
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        set->add("TabsCount", CPropertyDataInt::create(2));
        set->add("ActiveTabIndex", CPropertyDataInt::create(0));
        set->add("HideTabButtonOnSelect", CPropertyDataBool::create(hideButtons));
        // The properties are read before the tabs are bound, so the index can only be kept for
        // later here. The activation shows in the journal once the scene is attached.
        tabs->readProperties(*set);
        EXPECT_EQ(tabs->getActiveTab(), 0) << "stored, entered later";
        tabs->afterLoad();
        // The watches have to be in place before the scene becomes the root, or the events of the
        // first activation would be missing from the journal.
        watch(tab1.get(), {EventId::SceneTabChange, EventId::SceneTabChangeStarted, EventId::SceneTabChangeFinished});
        watch(tab2.get(), {EventId::SceneTabChange, EventId::SceneTabChangeStarted, EventId::SceneTabChangeFinished});
        watch(manager.get(), {EventId::SceneControlClickStarted});
        collection->afterLoad();
        manager->setTemplateCollection(collection.get());
        EXPECT_TRUE(manager->setRootScene(scene.get()));
    }
};

// All steps of one pass share a rig, so each row starts from the state the row before it left
// behind. Rows cannot be reordered or dropped alone.
TEST(TabSceneNode, SwitchesWithStatesAndEventsAndHoldsInputBackMeanwhile) {
    for (bool hide : {false, true}) {
        TabRig rig(hide);
        struct Step {
            const char* what;
            std::function<void()> run;
            // Holds just the events since the previous row, in the order they were delivered.
            std::vector<std::string> journal;
            s32 active;
            const char* transition;
            const char* pages;  // the two pages' states
            bool tab1Shown, tab2Shown;
        };
        // The first activation ends at once with 50, as there is no tab to leave and no switch
        // state to play. A later switch sends 49 and 51 to both tabs and holds 50 back until the
        // 50 ms states end, which the step of 60 makes sure of.
        const std::vector<Step> steps = {
            {"attached", [] {}, {"Tab1 49", "Tab1 51", "Tab1 50"}, 0, "", "Default Default", true, false},
            {"click the second button", [&] { rig.clickAt(80, 10); },
             // 51 is posted during a delivery: the last posted comes first.
             {"Manager 65 Tab2Button", "Tab1 49", "Tab2 49", "Tab2 51", "Tab1 51"}, 1, "1To2", "1To2 1To2", true,
             true},
            {"clicks while switching", [&] {
                 rig.clickAt(20, 10);
                 rig.clickAt(80, 10);
             },
             // The scene, itself a control, still takes a click where one of
             // its buttons shows; no tab or button is reached.
             hide ? std::vector<std::string>{"Manager 65 Tabs"}
                  : std::vector<std::string>{"Manager 65 Tabs", "Manager 65 Tabs"},
             1, "1To2", "1To2 1To2", true, true},
            {"the states end", [&] { rig.step(60); }, {"Tab1 50", "Tab2 50"}, 1, "", "1To2 1To2", false, true},
            {"click the active tab's button", [&] { rig.clickAt(80, 10); },
             hide ? std::vector<std::string>{} : std::vector<std::string>{"Manager 65 Tab2Button"}, 1, "",
             "1To2 1To2", false, true},
            {"back through the table", [&] { rig.tabs->setProperty("ActiveTabIndex", CPropertyDataInt::create(0)); },
             {"Tab2 49", "Tab1 49", "Tab2 51", "Tab1 51"}, 0, "2To1", "2To1 2To1", true, true},
        };
        for (const Step& s : steps) {
            const std::string label = std::string(s.what) + (hide ? ", buttons hidden" : "");
            s.run();
            // This gives the scene an update after the action, before the journal and the states
            // are compared.
            rig.step(1);
            EXPECT_EQ(rig.take(), s.journal) << label;
            EXPECT_EQ(rig.tabs->getActiveTab(), s.active) << label;
            EXPECT_EQ(std::string(rig.tabs->getTransitionState().str().c_str()), s.transition) << label;
            // A switch is under way exactly while a transition state is named, and the test on the
            // first character tells an empty name from a set one.
            EXPECT_EQ(rig.tabs->isSwitching(), *s.transition != 0) << label;
            // The pages stay in the switch state after it has ended; they do not return to
            // "Default".
            EXPECT_EQ(stateOf(rig.page1.get()) + " " + stateOf(rig.page2.get()), s.pages) << label;
            EXPECT_EQ(rig.tab1->isVisible(), s.tab1Shown) << label;
            EXPECT_EQ(rig.tab2->isVisible(), s.tab2Shown) << label;
            // The hidden button follows the active index, which changes when the switch starts. In
            // the second row button1 is already shown again and button2 hidden while "1To2" still
            // plays.
            EXPECT_EQ(rig.button1->isVisible(), !hide || s.active != 0) << label;
            EXPECT_EQ(rig.button2->isVisible(), !hide || s.active != 1) << label;
            EXPECT_FALSE(rig.button1->isPressed()) << label;
        }
    }
}

TEST(TabSceneNode, PropertiesRoundTripAndCopy) {
    RefHandle<TabSceneNode> source = named<TabSceneNode>("Source");
    RefHandle<PropertySet> defaults = makeRef<PropertySet>();
    source->writeProperties(*defaults);
    for (const char* name : {"TabsCount", "ActiveTabIndex", "HideTabButtonOnSelect"}) {
        // A negative index means the name is absent: properties at their default values are not
        // written.
        EXPECT_LT(defaults->indexOf(name), 0) << name;
    }
    (void)named<BaseNode>("Tab1", source.get());
    (void)named<BaseNode>("Tab2", source.get());
    source->setProperty("TabsCount", CPropertyDataInt::create(2));
    source->setProperty("HideTabButtonOnSelect", CPropertyDataBool::create(true));
    source->afterLoad();
    // The tabs are bound by now, so the index takes effect without a manager or a root scene.
    source->setProperty("ActiveTabIndex", CPropertyDataInt::create(1));
    EXPECT_EQ(source->getActiveTab(), 1);
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    source->writeProperties(*set);
    // This scene has no children and is never loaded, yet it must report the stored values.
    RefHandle<TabSceneNode> read = named<TabSceneNode>("Read");
    read->readProperties(*set);
    RefHandle<BaseNode> copy = source->clone(nullptr);
    ASSERT_EQ(copy->typeId(), NodeTypeId::TabScene);
    for (const TabSceneNode* t : {read.get(), static_cast<TabSceneNode*>(copy.get())}) {
        EXPECT_EQ(t->getTabsCount(), 2);
        EXPECT_EQ(t->getActiveTab(), 1);
        EXPECT_TRUE(t->getHideTabButtonOnSelect());
    }
    EXPECT_EQ(namesOf(static_cast<TabSceneNode*>(copy.get())->getTabs()),
              (std::vector<std::string>{"Tab1", "Tab2"}))
        << "a copy binds its own tabs";
    // Equal names alone would also pass if the copy pointed at the source's tabs, so the nodes
    // themselves are compared.
    EXPECT_NE(static_cast<TabSceneNode*>(copy.get())->getTabs()[0].get(), source->getTabs()[0].get());
    // A value of the wrong type is not converted: the float 2 resets the count to 0 instead of
    // leaving it at 2.
    source->setProperty("TabsCount", CPropertyDataFloat::create(2));
    EXPECT_EQ(source->getTabsCount(), 0);
}

}  // namespace
}  // namespace kyr
