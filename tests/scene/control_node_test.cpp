// Controls in a live scene: the visual states and notifications of hover,
// press, release inside and outside in each press mode, arrow-key focus
// moves, the fallback chain, templates, and the reflected properties.
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/control_node.h"
#include "engine/scene/template_collection_node.h"
#include "tests/scene/scene_rig.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::addStates;
using test::HitBox;
using test::named;
using test::SceneRig;

// "Press" is left out because its length matters: tests add it separately with a duration in
// milliseconds.
const std::initializer_list<const char*> kVisualStates = {
    "Normal",  "Focus",       "KillFocus", "NormalDisable",   "FocusDisable", "Pressed",
    "KillPressed", "NormalKillHover", "FocusHover", "NormalHover", "FocusKillHover"};

// A scene holding "Button" (at 100,100, hit on its 50x50 "Look"), "Shy"
// (never takes focus) and "Other" (the last child, so it takes the scene's
// default focus). Journals: visual states requested on Button and Other,
// and the notifications reaching the manager (the scene's own left out).
struct ControlRig : SceneRig {
    // Members are built in this order, and each parent must exist before its children are named
    // into it. Reordering would also change which control is last and so starts with the focus.
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    RefHandle<ControlNode> button = named<ControlNode>("Button", scene.get());
    RefHandle<ControlNode> shy = named<ControlNode>("Shy", scene.get());
    RefHandle<ControlNode> other = named<ControlNode>("Other", scene.get());
    RefHandle<HitBox> look = named<HitBox>("Look", button.get());

    // pressMs is how long the look plays "Press". At 0 a click is over by the end of the row that
    // starts it; a longer time keeps isClickRunning true over several updates.
    explicit ControlRig(u32 pressMode, u32 pressMs = 0) {
        scene->setBounds({800, 600, 0});
        button->setPosition({100, 100, 0});
        button->setPressMode(pressMode);
        look->setBounds({50, 50, 0});
        addStates(look.get(), kVisualStates);
        addStates(look.get(), {"Press"}, pressMs);
        shy->setPosition({400, 400, 0});
        shy->setWantFocus(false);
        other->setPosition({400, 100, 0});
        (void)named<HitBox>("OtherLook", other.get());
        EXPECT_TRUE(manager->setRootScene(scene.get()));
        // The scene settles in this update before anything is watched, so the journals start
        // without the set-up's own events.
        step(1);
        // A journal line reads watcher, event id, subject. This is the only event watched on the
        // button, so 82 in "Button 82 Pressed" is SceneChildrenStateStarted, with the state's name
        // last.
        watch(button.get(), {EventId::SceneChildrenStateStarted});
        watch(other.get(), {EventId::SceneChildrenStateStarted});
        watch(manager.get(), test::controlNotifications());
        (void)take();
    }

    // What the last inputs and one more update left in the journals.
    std::vector<std::string> settle() {
        // Notifications wait for an update, so without this step the journal would hold only the
        // state requests.
        step(1);
        std::vector<std::string> out;
        for (const std::string& line : take()) {
            // Drops lines whose subject begins with "Scene". A control given such a name would
            // vanish from the journals too.
            if (line.find(" Scene") == std::string::npos) out.push_back(line);
        }
        return out;
    }
};

struct Input {
    const char* what;
    std::function<void(ControlRig&)> run;
};

Input move(s32 x, s32 y) {
    // The coordinates are captured by value, as the function runs after this call has returned.
    return {"move", [x, y](ControlRig& r) { (void)r.input(makeRef<CEventInputMouseMove>(x, y)); }};
}
Input down(s32 x, s32 y) {
    return {"down", [x, y](ControlRig& r) { (void)r.input(makeRef<CEventInputMouseLeftDown>(x, y)); }};
}
Input up(s32 x, s32 y) {
    return {"up", [x, y](ControlRig& r) { (void)r.input(makeRef<CEventInputMouseLeftUp>(x, y)); }};
}
Input key(u32 virtualKey) {
    return {"key", [virtualKey](ControlRig& r) {
                (void)r.input(makeRef<CEventInputKeyDown>(u16{0}, virtualKey, false, false, false, false));
            }};
}
// play settles after each row, so wait(120) amounts to an update of 120 ms followed by one of 1
// ms.
Input wait(u32 ms) {
    return {"wait", [ms](ControlRig& r) { r.step(ms); }};
}

struct Row {
    Input input;
    // States requested on the controls during the input, then the
    // notifications delivered by the next update.
    std::vector<std::string> journal;
};

// Rows run on one rig and build on each other: the expected journal of a row depends on the focus,
// hover and press left by those before it. EXPECT lets the later rows run after a mismatch, so the
// first reported step is the one to look at.
void play(ControlRig& rig, const std::vector<Row>& rows, const std::string& label) {
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].input.run(rig);
        EXPECT_EQ(rig.settle(), rows[i].journal) << label << ", step " << i << " (" << rows[i].input.what << ")";
    }
}

// Used for x and y alike. 120 lies within the button's 100 to 150; 300 hits none of the controls.
constexpr s32 kIn = 120;
constexpr s32 kOut = 300;

TEST(ControlNodeInput, HoverPressAndReleaseInsideOrOutsideInEachPressMode) {
    // States come first because they are requested while the input is handled; the notifications
    // of the next list follow with the update. Pressing Button takes the focus from Other, hence
    // the KillFocus.
    const std::vector<std::string> pressAndFocus = {"Button 82 Pressed", "Other 82 KillFocus"};
    const std::vector<std::string> pressFocusEvents = {"Manager 53 Button", "Manager 63 Other", "Manager 61 Button"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Row hover{move(kIn, kIn), {"Button 82 NormalHover", "Manager 57 Button"}};
    struct Case {
        const char* name;
        u32 pressMode;
        std::vector<Row> rows;
    };
    // A click in these tables is "Press" then "FocusHover" with notifications 65 and 67. Mode 0
    // has it on the release, mode 1 on the button-down, mode 2 on the release with the focus
    // change moved there too, and mode 3 on both. In mode 3 the release shows no focus lines,
    // since Button already has the focus.
    const std::vector<Case> cases = {
        {"mode 0, release inside clicks",
         0,
         {hover,
          {down(kIn, kIn), join(pressAndFocus, pressFocusEvents)},
          {up(kIn, kIn), {"Button 82 Press", "Button 82 FocusHover", "Manager 65 Button", "Manager 67 Button"}}}},
        {"mode 0, release outside unpresses without a click",
         0,
         {hover,
          {down(kIn, kIn), join(pressAndFocus, pressFocusEvents)},
          {move(kOut, kOut), {"Button 82 KillPressed", "Manager 59 Button"}},
          {up(kOut, kOut), {"Manager 55 Button"}}}},
        {"mode 1 clicks on the way down and ignores the release",
         1,
         {hover,
          {down(kIn, kIn),
           join(join(pressAndFocus, {"Button 82 Press", "Button 82 FocusHover"}),
                join(pressFocusEvents, {"Manager 65 Button", "Manager 67 Button"}))},
          {up(kIn, kIn), {}}}},
        {"mode 2 takes the button-down without a change and clicks on release",
         2,
         {hover,
          {down(kIn, kIn), {}},
          {up(kIn, kIn),
           join(join(pressAndFocus, {"Button 82 Press", "Button 82 FocusHover"}),
                join(pressFocusEvents, {"Manager 65 Button", "Manager 67 Button"}))}}},
        {"mode 3 clicks on the way down and again on release",
         3,
         {hover,
          {down(kIn, kIn),
           join(join(pressAndFocus, {"Button 82 Press", "Button 82 FocusHover"}),
                join(pressFocusEvents, {"Manager 65 Button", "Manager 67 Button"}))},
          {up(kIn, kIn),
           {"Button 82 Pressed", "Button 82 Press", "Button 82 FocusHover", "Manager 53 Button", "Manager 65 Button",
            "Manager 67 Button"}}}},
    };
    // Each case needs a rig of its own, since a press leaves Button focused and the tables start
    // with Other focused.
    for (const Case& c : cases) {
        ControlRig rig(c.pressMode);
        play(rig, c.rows, c.name);
        EXPECT_FALSE(rig.button->isPressed()) << c.name;
        EXPECT_FALSE(rig.button->isClickRunning()) << c.name;
    }
}

TEST(ControlNodeInput, ASecondClickRefusedWhileTheFirstRunsLeavesNoPressedLook) {
    // "Press" plays for 100 ms, so the release in mode 3 comes while the
    // click of the button-down still runs.
    ControlRig rig(3, 100);
    // The first three rows take a few milliseconds of the 100, so the release falls into the
    // running click and asks for nothing, not even "Pressed". The wait goes past the end: one
    // FocusHover and one 67, the end of the single click that sent 65.
    play(rig,
         {{move(kIn, kIn), {"Button 82 NormalHover", "Manager 57 Button"}},
          {down(kIn, kIn),
           {"Button 82 Pressed", "Other 82 KillFocus", "Button 82 Press", "Manager 53 Button", "Manager 63 Other",
            "Manager 61 Button", "Manager 65 Button"}},
          {up(kIn, kIn), {}},
          {wait(120), {"Button 82 FocusHover", "Manager 67 Button"}}},
         "mode 3, slow press");
    EXPECT_FALSE(rig.button->isPressed());
    EXPECT_FALSE(rig.button->isClickRunning());
}

TEST(ControlNodeInput, ArrowKeysMoveFocusToWillingSiblingsOnly) {
    ControlRig rig(0);
    rig.button->setNavRight(NameId("Other"));
    rig.other->setNavLeft(NameId("Button"));
    // Other's three remaining arrows lead nowhere: Right to a sibling that refuses focus, Up to a
    // name no node has, Down to a node that is no sibling. Their rows must leave the journal
    // empty.
    rig.other->setNavRight(NameId("Shy"));
    rig.other->setNavUp(NameId("Missing"));
    rig.other->setNavDown(NameId("Look"));  // the button's child, not the scene's
    ASSERT_EQ(rig.scene->getFocusedChild(), rig.other.get());
    play(rig,
         {{key(NavigationKey::Right), {}},
          {key(NavigationKey::Up), {}},
          {key(NavigationKey::Down), {}},
          {key(13), {}},
          {key(NavigationKey::Left),
           {"Other 82 KillFocus", "Button 82 Focus", "Manager 63 Other", "Manager 61 Button"}},
          {key(NavigationKey::Right),
           {"Button 82 KillFocus", "Other 82 Focus", "Manager 63 Button", "Manager 61 Other"}}},
         "arrows");
    EXPECT_TRUE(rig.other->isFocused());
    EXPECT_FALSE(rig.button->isFocused());
    EXPECT_FALSE(rig.shy->isFocused());
    EXPECT_EQ(rig.scene->getFocusedChild(), rig.other.get());
    // Only a focused control listens to the keyboard.
    EXPECT_NE(rig.other->categoryMask & EventCategory::Keyboard, 0u);
    // Button had the focus between the two moves, so its bit was set and has been cleared again on
    // losing it.
    EXPECT_EQ(rig.button->categoryMask & EventCategory::Keyboard, 0u);

    // Focus moved by the keys onto and off a hovered control keeps its
    // hovered look; no key clicks the focused control.
    play(rig,
         {{move(kIn, kIn), {"Button 82 NormalHover", "Manager 57 Button"}},
          {key(NavigationKey::Left),
           {"Other 82 KillFocus", "Button 82 FocusHover", "Manager 63 Other", "Manager 61 Button"}},
          {key(13), {}},
          {key(32), {}},
          {key(NavigationKey::Right),
           {"Button 82 NormalHover", "Other 82 Focus", "Manager 63 Button", "Manager 61 Other"}}},
         "arrows with the button hovered");
    // Compared with the first table, gaining focus asks for FocusHover instead of Focus, and
    // losing it for NormalHover instead of KillFocus; the pointer has not moved off Button since
    // the first row.
    EXPECT_TRUE(rig.button->isHovered());
    EXPECT_FALSE(rig.button->isPressed());
    EXPECT_FALSE(rig.button->isClickRunning());
    EXPECT_NE(rig.other->categoryMask & EventCategory::Keyboard, 0u);
    EXPECT_EQ(rig.button->categoryMask & EventCategory::Keyboard, 0u);
}

TEST(ControlNodeInput, ADisabledControlTakesNoPressAndPassesNoInputToItsChildren) {
    ControlRig rig(0);
    // Inner lies at 110,110 in the scene, so a press at 120,120 could land on it as well as on
    // Button. It is watched so that a press reaching it would show up in the journals.
    RefHandle<ControlNode> inner = named<ControlNode>("Inner", rig.button.get());
    inner->setPosition({10, 10, 0});
    (void)named<HitBox>("InnerLook", inner.get());
    rig.watch(inner.get(), test::controlNotifications());
    rig.button->setEnabled(false);
    // Button has neither focus nor hover here, so the plain disabled look is asked for rather than
    // FocusDisable.
    EXPECT_EQ(rig.settle(), std::vector<std::string>{"Button 82 NormalDisable"});
    play(rig,
         {{down(kIn, kIn), {}},
          {up(kIn, kIn), {}}},
         "disabled");
    EXPECT_FALSE(rig.button->isPressed());
    EXPECT_FALSE(inner->isPressed());
    rig.button->setEnabled(true);
    (void)rig.settle();
    rig.input(makeRef<CEventInputMouseLeftDown>(kIn, kIn));
    EXPECT_TRUE(inner->isPressed()) << "enabled again, the inner control is reached first";
}

TEST(ControlNodeStates, MissingStatesFollowTheFallbackChain) {
    ControlRig rig(0);
    // A look with only the two roots of the chain.
    rig.look->clearStates();
    addStates(rig.look.get(), {"Normal", "NormalHover"});
    // Button journals the state asked for and Look the one it plays, so each request gives a pair
    // such as "Button 82 FocusHover" and "Look 76 NormalHover".
    rig.watch(rig.look.get(), {EventId::SceneNodeStateStarted});
    struct Case {
        const char* requested;
        const char* played;
    };
    const std::vector<Case> cases = {
        {"Press", "Normal"},       {"Pressed", "Normal"},  {"FocusHover", "NormalHover"},
        {"FocusDisable", "Normal"}, {"KillFocus", "Normal"}, {"NormalHover", "NormalHover"},
    };
    for (const Case& c : cases) {
        (void)rig.take();
        // The function gives the next name to try when a node lacks a state, and an empty name
        // ends the search. "Pressed" thus ends at Normal, "FocusHover" at NormalHover, and a state
        // the look has is played directly.
        rig.button->setChildrenState(NameId(c.requested), &ControlNode::visualStateFallback, 1);
        EXPECT_EQ(rig.take(), (std::vector<std::string>{std::string("Button 82 ") + c.requested,
                                                         std::string("Look 76 ") + c.played}))
            << c.requested;
    }
    EXPECT_TRUE(ControlNode::visualStateFallback(NameId("Bounce")).empty());
    EXPECT_TRUE(ControlNode::visualStateFallback(NameId("NormalHover")).empty());
}

TEST(ControlNodeStates, AClickOnAControlWithoutLooksCompletesAtOnce) {
    SceneRig rig;
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    RefHandle<ControlNode> bare = named<ControlNode>("Bare", scene.get());
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    rig.step(1);
    rig.watch(rig.manager.get(), test::controlNotifications());
    rig.watch(bare.get(), {EventId::SceneControlActivate});
    (void)rig.take();
    // Without children there is no "Press" to wait for, so the click starts and ends inside the
    // call.
    EXPECT_TRUE(bare->click());
    EXPECT_FALSE(bare->isClickRunning());
    // 66 is SceneControlActivate, watched on the control itself; it arrives during click, while
    // the manager's 65 and 67 wait for the next update and then come together.
    EXPECT_EQ(rig.take(), std::vector<std::string>{"Bare 66 Bare"});
    rig.step(1);
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"Manager 65 Bare", "Manager 67 Bare"}));
}

TEST(ControlNodeTemplates, TheTemplateRootHoldsTheLookAndCountsAsOneChild) {
    SceneRig rig;
    RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
    RefHandle<BaseNode> buttonTemplate = named<BaseNode>("Btn", collection.get());
    buttonTemplate->setBounds({60, 20, 0});
    RefHandle<HitBox> face = named<HitBox>("Face", buttonTemplate.get());
    face->setBounds({60, 20, 0});
    addStates(face.get(), kVisualStates);
    // 50 ms is long enough for the step of 1 ms below to find the click still running, and the
    // step of 60 ms passes its end.
    addStates(face.get(), {"Press"}, 50);
    collection->afterLoad();
    rig.manager->setTemplateCollection(collection.get());

    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    scene->setBounds({800, 600, 0});
    RefHandle<ControlNode> button = named<ControlNode>("Button", scene.get());
    button->setPosition({200, 200, 0});
    button->setTemplateName(NameId("Btn"));
    EXPECT_EQ(button->getTemplateRoot(), nullptr) << "no template before the control reaches a manager";
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    rig.step(1);

    ControlNode* root = button->getTemplateRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isTemplateRoot());
    // The link goes one way: the root knows its parent, but the button's children do not list it,
    // so code that walks getChildren does not meet the look. getTemplateRoot is the way to it.
    EXPECT_EQ(root->getParent(), button.get());
    EXPECT_TRUE(button->getChildren().empty()) << "the root stays out of the children";
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(root->getChildren()[0]->getName(), NameId("Face"));
    EXPECT_EQ(root->getBounds(), vector3d(60, 20, 0));

    button->updateWorldTransform();
    // The button at 200,200 with a 60x20 face covers x 200 to 260 and y 200 to 220, so 210,210
    // hits and 270,210 misses. The hit is reported as the button, not as the face or the root.
    EXPECT_EQ(button->hitTest({210, 210}), button.get()) << "hit where the template's drawables are";
    EXPECT_EQ(button->hitTest({270, 210}), nullptr);

    rig.watch(rig.manager.get(), test::controlNotifications());
    (void)rig.take();
    EXPECT_TRUE(button->click());
    rig.step(1);
    EXPECT_EQ(rig.take(), std::vector<std::string>{"Manager 65 Button"});
    EXPECT_TRUE(button->isClickRunning()) << "the copied face still plays Press";
    EXPECT_FALSE(button->click());
    // One update runs "Press" past its end, and the next delivers the notification of it.
    rig.step(60);
    rig.step(1);
    EXPECT_FALSE(button->isClickRunning());
    EXPECT_EQ(rig.take(), std::vector<std::string>{"Manager 67 Button"});

    // Applying again leaves one copy, and a clone brings its own root.
    button->applyTemplate();
    EXPECT_EQ(button->getTemplateRoot()->getChildren().size(), 1u);
    RefHandle<BaseNode> copy = button->clone(nullptr, nullptr);
    ASSERT_TRUE(copy->isKindOf(NodeTypeId::Control));
    ControlNode* copyRoot = static_cast<ControlNode*>(copy.get())->getTemplateRoot();
    ASSERT_NE(copyRoot, nullptr);
    EXPECT_NE(copyRoot, root);
    EXPECT_EQ(copyRoot->getParent(), copy.get());
    // One child again: the clone's root is neither empty nor filled twice, by copying the look and
    // by applying the template anew.
    EXPECT_EQ(copyRoot->getChildren().size(), 1u);
}

TEST(ControlNodeTemplates, ATemplateThatAsksForItselfIsAppliedOnceAndLogged) {
    struct Case {
        const char* name;
        // Template i holds one control asking for template asks[i].
        std::vector<const char*> templates;
        // Parallel to templates, so both lists need the same length. An empty text means the
        // control inside asks for no template.
        std::vector<const char*> asks;
        const char* sceneAsks;
        const char* logged;
    };
    const Case cases[] = {
        {"a template holding a control of itself", {"Loop"}, {"Loop"}, "Loop", "Template \"Loop\" asks for itself"},
        {"two templates asking for each other", {"A", "B"}, {"B", "A"}, "A", "Template \"A\" asks for itself"},
        {"a chain without a loop", {"Outer", "Inner"}, {"Inner", ""}, "Outer", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        SceneRig rig;
        RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
        for (size_t i = 0; i < c.templates.size(); ++i) {
            RefHandle<BaseNode> look = named<BaseNode>(c.templates[i], collection.get());
            RefHandle<ControlNode> inner = named<ControlNode>("Inner", look.get());
            if (*c.asks[i]) inner->setTemplateName(NameId(c.asks[i]));
        }
        collection->afterLoad();
        rig.manager->setTemplateCollection(collection.get());
        RefHandle<SceneNode> scene = named<SceneNode>("Scene");
        RefHandle<ControlNode> control = named<ControlNode>("Control", scene.get());
        control->setTemplateName(NameId(c.sceneAsks));
        ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
        rig.step(1);
        ASSERT_NE(control->getTemplateRoot(), nullptr);
        // In the second case Control takes a copy of A, the control in it a copy of B, and the
        // control in that asks for A again. There the expansion stops with the message naming A,
        // while the outermost copy stays.
        EXPECT_EQ(control->getTemplateRoot()->getChildren().size(), 1u) << "the outermost copy is in place";
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        } else {
            EXPECT_FALSE(log.contains("asks for itself"));
        }
    }
}

TEST(ControlNodeTemplates, ATemplateTheCollectionLacksIsSaidOnce) {
    test::LogCapture log;
    SceneRig rig;
    RefHandle<TemplateCollectionNode> collection = named<TemplateCollectionNode>("Templates");
    collection->afterLoad();
    rig.manager->setTemplateCollection(collection.get());
    RefHandle<SceneNode> scene = named<SceneNode>("Scene");
    for (const char* name : {"First", "Second"}) {
        RefHandle<ControlNode> control = named<ControlNode>(name, scene.get());
        control->setTemplateName(NameId("Absent"));
    }
    ASSERT_TRUE(rig.manager->setRootScene(scene.get()));
    rig.step(1);
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
        if (line.find("Absent") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"WRN: No template named \"Absent\" in \"\""});
}

TEST(ControlNodeProperties, ReadAndWriteFollowTheirDefaultsAndTypes) {
    RefHandle<ControlNode> control = named<ControlNode>("C");
    // The set holds a single property, and reading it leaves the others as they were; that is why
    // the values read one by one here can be written out together later.
    auto read = [&control](const char* name, const RefHandle<CPropertyData>& value) {
        RefHandle<PropertySet> set = makeRef<PropertySet>();
        set->add(name, value);
        control->readProperties(*set);
    };
    struct Case {
        const char* label;
        RefHandle<CPropertyData> value;
        u32 mode;
    };
    // The rows share one control and run in order. An ignored value shows as the mode left by the
    // row before: 2, 2, 2, then 0 for the wrong type, then 3.
    const std::vector<Case> modes = {
        {"int 2 is taken", CPropertyDataInt::create(2), 2},
        {"int 7 is ignored", CPropertyDataInt::create(7), 2},
        {"int -1 is ignored", CPropertyDataInt::create(-1), 2},
        {"a bool sets 0", CPropertyDataBool::create(true), 0},
        {"int 3 is taken", CPropertyDataInt::create(3), 3},
    };
    for (const Case& c : modes) {
        read("PressMode", c.value);
        EXPECT_EQ(control->getPressMode(), c.mode) << c.label;
    }
    read("Enabled", CPropertyDataInt::create(1));
    EXPECT_FALSE(control->isEnabled()) << "a value that is not a bool disables";
    read("DefaultFocusObjectName", CPropertyDataString::create("Ok"));
    read("NavLeftObjectName", CPropertyDataString::create("Left"));
    read("HoverTrack", CPropertyDataBool::create(false));
    EXPECT_EQ(control->getDefaultFocusObject(), NameId("Ok"));

    RefHandle<PropertySet> written = makeRef<PropertySet>();
    control->writeProperties(*written);
    std::vector<std::string> names;
    for (u32 i = 0; i < written->getCount(); ++i) names.push_back(written->getName(i).c_str());
    // The name and the properties changed above come out, in the table's order; those still at
    // their defaults, such as NavRightObjectName, are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "DefaultFocusObjectName", "NavLeftObjectName", "Enabled",
                                               "PressMode", "HoverTrack"}));

    // The table names the default focus differently from the files.
    const PropertyTable& table = control->getPropertyTable();
    EXPECT_GE(table.indexOf("DefaultFocusObject"), 0);
    EXPECT_LT(table.indexOf("DefaultFocusObjectName"), 0);
    control->setProperty("PressMode", CPropertyDataInt::create(9));
    // setProperty keeps the rules of readProperties: 9 is out of range and leaves the 3 from the
    // rows above, while a float, like the bool there, sets 0.
    EXPECT_EQ(control->getPressMode(), 3u);
    control->setProperty("PressMode", CPropertyDataFloat::create(1.0f));
    EXPECT_EQ(control->getPressMode(), 0u);

    // The whole table in order: the base node's entries, then the control's;
    // a scene adds none.
    auto tableNames = [](const PropertyTable& t) {
        std::vector<std::string> out;
        for (u32 i = 0; i < t.size(); ++i) out.push_back(t[i].name.c_str());
        return out;
    };
    const std::vector<std::string> controlNames = {
        "Name", "Visible", "Position", "Rotation", "Scale", "Bounds", "PivotPoint", "Skew", "TintColor",
        "DefaultState", "ChildrenClipped", "CanBeHit", "DebugDataVisible", "BubbleAnimStateEvents",
        "DefaultFocusObject", "NavLeftObjectName", "NavRightObjectName", "NavDownObjectName", "NavUpObjectName",
        "TemplateName", "Enabled", "PressMode", "WantFocus", "IsFocusOnHover", "HoverTrack"};
    EXPECT_EQ(tableNames(control->getPropertyTable()), controlNames);
    RefHandle<SceneNode> scene = named<SceneNode>("S");
    EXPECT_EQ(tableNames(scene->getPropertyTable()), controlNames);
}

}  // namespace
}  // namespace kyr
