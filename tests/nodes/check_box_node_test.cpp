// The check box: the visual state for each combination of value, enabled,
// focus and hover with its fallbacks, the click that toggles it and reports
// event 68, and its reflected value.
#include "engine/nodes/check_box_node.h"
#include "tests/nodes/control_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kyr {
namespace {

using test::addStates;
using test::named;
using test::stateOf;
using test::TemplateRig;

// The list holds a single "Press" and no checked variant of it, so the pressed look is the same
// for either value. Each other state comes in an unchecked and a checked form.
const std::initializer_list<const char*> kAllStates = {
    "Normal",           "Focus",           "NormalDisable",      "FocusDisable",        "NormalHover",
    "FocusHover",       "NormalKillHover", "FocusKillHover",     "Press",               "NormalCheck",
    "FocusCheck",       "NormalCheckDisable", "FocusCheckDisable", "NormalCheckHover", "FocusCheckHover",
    "NormalCheckKillHover", "FocusCheckKillHover"};

// Lets the test set the flags the look depends on without their side
// effects.
class ProbeBox : public CheckBoxNode {
public:
    using CheckBoxNode::CheckBoxNode;
    // Writes the protected members directly, so the look stays as it was until a later call
    // refreshes it. The caller has to follow this with setChecked() to see a state.
    void setFlags(bool enabled, bool focused, bool hovered) {
        enabled_ = enabled;
        focused_ = focused;
        hovered_ = hovered;
    }

protected:
    ~ProbeBox() override = default;
};

// Each row builds a fresh box with one child, sets the flags, then walks the show methods in turn.
// The states sit on the child, so the child is what stateOf() reads.
TEST(CheckBoxNode, ShowsTheStateForValueEnabledFocusAndHoverWithFallbacks) {
    struct Case {
        std::vector<const char*> states;  // empty: every state
        bool checked, enabled, focused, hovered;
        const char* shown;
        const char* hoverShown;  // after showHoverState; "" when it enters nothing
    };
    // Disabled wins over hover: a checked, focused, hovered but disabled box shows
    // "FocusCheckDisable". When states are missing, the check mark outlasts focus and hover: with
    // only "Normal" and "NormalCheck", the same box while enabled shows "NormalCheck". If
    // "NormalCheckHover" exists as well, that one is taken, so hover is kept although focus is
    // lost.
    const Case cases[] = {
        {{}, true, true, true, true, "FocusCheckHover", "FocusCheckHover"},
        {{}, true, true, true, false, "FocusCheck", "FocusCheckKillHover"},
        {{}, true, true, false, true, "NormalCheckHover", "NormalCheckHover"},
        {{}, true, true, false, false, "NormalCheck", "NormalCheckKillHover"},
        {{}, true, false, true, true, "FocusCheckDisable", ""},
        {{}, true, false, false, false, "NormalCheckDisable", ""},
        {{}, false, true, true, true, "FocusHover", "FocusHover"},
        {{}, false, true, true, false, "Focus", "FocusKillHover"},
        {{}, false, true, false, true, "NormalHover", "NormalHover"},
        {{}, false, true, false, false, "Normal", "NormalKillHover"},
        {{}, false, false, true, false, "FocusDisable", ""},
        {{}, false, false, false, true, "NormalDisable", ""},
        // A template that lacks states: the check-box chain, then the
        // control's.
        {{"Normal", "NormalCheck"}, true, true, true, true, "NormalCheck", "NormalCheck"},
        {{"Normal", "NormalCheck", "NormalCheckHover"}, true, true, true, true, "NormalCheckHover", "NormalCheckHover"},
        {{"Normal", "NormalCheck"}, true, false, false, false, "NormalCheck", ""},
        {{"Normal", "NormalCheck"}, true, false, true, false, "NormalCheck", ""},
        {{"Normal", "FocusCheck"}, true, true, true, false, "FocusCheck", "FocusCheck"},
        {{"Normal"}, false, false, true, false, "Normal", ""},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.shown) + " of " + std::to_string(c.states.size()) + " states";
        RefHandle<ProbeBox> box = named<ProbeBox>("Box");
        RefHandle<BaseNode> look = named<BaseNode>("Look", box.get());
        if (c.states.empty()) {
            addStates(look.get(), kAllStates);
        } else {
            // A vector does not convert to an initializer_list, so the names go in one at a time.
            for (const char* name : c.states) addStates(look.get(), {name});
        }
        // The flags must be in place before setChecked(), which brings the look to the matching
        // state. It has to do so even when the value stays the same: a new box is unchecked, yet
        // the unchecked rows still expect their state after setChecked(false).
        box->setFlags(c.enabled, c.focused, c.hovered);
        box->setChecked(c.checked);
        EXPECT_EQ(box->isChecked(), c.checked) << label;
        EXPECT_EQ(stateOf(look.get()), c.shown) << label;
        box->showFocusState();
        EXPECT_EQ(stateOf(look.get()), c.shown) << label << ": focus shows the check state";
        box->showHoverState();
        // An empty hoverShown means the look must still be in the state from before the call. For
        // example, a checked, focused box that is not hovered goes from "FocusCheck" to
        // "FocusCheckKillHover", while a disabled one stays put.
        EXPECT_EQ(stateOf(look.get()), *c.hoverShown ? c.hoverShown : c.shown) << label << ": hover";
        box->showPressState();
        // Without a "Press" state the fallback is plain "Normal", even for a checked box whose
        // look has "NormalCheck".
        EXPECT_EQ(stateOf(look.get()), c.states.empty() ? "Press" : "Normal") << label << ": press";
        // These two leave the look alone.
        box->showHoverPressState();
        box->showPressedState();
        EXPECT_EQ(stateOf(look.get()), c.states.empty() ? "Press" : "Normal") << label;
    }
}

// A check box at (100, 100) hit on its 50 x 50 look, whose "Press" plays
// for 50 ms.
struct BoxRig : TemplateRig {
    // The box needs the scene, which the base struct has already made, and the look needs the box,
    // so these members must stay in this order.
    RefHandle<CheckBoxNode> box = named<CheckBoxNode>("Box", scene.get());
    RefHandle<test::HitBox> look = named<test::HitBox>("Look", box.get());

    BoxRig() {
        // The hit area runs from 100 to 150 on both axes, so a pointer at (120, 120) is on the box
        // and one at (400, 400) is off it.
        box->setPosition({100, 100, 0});
        look->setBounds({50, 50, 0});
        addStates(look.get(), kAllStates);
        look->clearStates();
        for (const char* name : kAllStates) {
            // Only "Press" gets a duration. A step of 60 runs past its end, while the step of 1
            // after each action leaves it playing.
            addStates(look.get(), {name}, std::string(name) == "Press" ? 50 : 0);
        }
        enter();
        // Watching starts after enter(), so nothing from the scene's start-up lands in the
        // journal.
        watch(manager.get(), {EventId::SceneControlClickStarted, EventId::SceneControlClicked,
                              EventId::SceneControlValueChanged});
    }
};

TEST(CheckBoxNode, AClickPressesTogglesOnceAndReportsTheValueBeforeTheClick) {
    BoxRig rig;
    // This default is why the first hover step ends in "FocusHover" and not in "NormalHover".
    EXPECT_TRUE(rig.box->getFocusOnHover());
    struct Step {
        const char* what;
        std::function<void()> run;
        bool checked;
        const char* look;
        std::vector<std::string> journal;
    };
    // The steps build on each other and must run in this order. The value flips at the click
    // itself, while the look is still "Press"; the check state appears only when the press ends.
    // Focus stays when the pointer leaves, so after the second press the look is "Focus", without
    // hover.
    const std::vector<Step> steps = {
        {"hover", [&] { (void)rig.input(makeRef<CEventInputMouseMove>(120, 120)); }, false, "FocusHover", {}},
        {"click", [&] { rig.clickAt(120, 120); }, true, "Press",
         {"Manager 65 Box", "Manager 68"}},
        {"second click while pressing",
         [&] {
             // While "Press" plays, click() refuses and a mouse click has no effect either: the
             // value stays true and the journal stays empty.
             EXPECT_FALSE(rig.box->click());
             rig.clickAt(120, 120);
         },
         true, "Press", {}},
        {"press ends", [&] { rig.step(60); }, true, "FocusCheckHover", {"Manager 67 Box"}},
        {"leave", [&] { (void)rig.input(makeRef<CEventInputMouseMove>(400, 400)); }, true, "FocusCheckKillHover", {}},
        {"click again", [&] { EXPECT_TRUE(rig.box->click()); }, false, "Press", {"Manager 65 Box", "Manager 68"}},
        {"press ends again", [&] { rig.step(60); }, false, "Focus", {"Manager 67 Box"}},
        {"disabled", [&] { rig.box->setEnabled(false); }, false, "FocusDisable", {}},
    };
    for (const Step& s : steps) {
        s.run();
        rig.step(1);
        EXPECT_EQ(rig.box->isChecked(), s.checked) << s.what;
        EXPECT_EQ(stateOf(rig.look.get()), s.look) << s.what;
        // take() empties the journal, so each step is compared with its own reports alone.
        EXPECT_EQ(rig.take(), s.journal) << s.what;
    }
}

TEST(CheckBoxNode, TheValueRoundTripsAndCopiesWithoutRefreshingTheLook) {
    RefHandle<CheckBoxNode> box = named<CheckBoxNode>("Box");
    RefHandle<PropertySet> plain = makeRef<PropertySet>();
    box->writeProperties(*plain);
    // A negative index means the property was not written, which is the case for a value still at
    // its default.
    EXPECT_LT(plain->indexOf("IsChecked"), 0);
    EXPECT_GE(plain->indexOf("IsFocusOnHover"), 0) << "on by the check box's default, off by the control's";

    box->setChecked(true);
    box->setText(stringw(u"Sound"));
    RefHandle<PropertySet> set = makeRef<PropertySet>();
    box->writeProperties(*set);
    // The text, a property the box shares with other controls, is written ahead of the check box's
    // own value.
    EXPECT_GT(set->indexOf("IsChecked"), set->indexOf("Text"));
    RefHandle<CheckBoxNode> read = named<CheckBoxNode>("Read");
    read->readProperties(*set);
    EXPECT_TRUE(read->isChecked());
    EXPECT_EQ(test::utf8(read->getText()), "Sound");

    struct Case {
        RefHandle<CPropertyData> value;
        bool checked;
    };
    // Only a bool sets the value. An int of 1 does not count as true, and an empty handle clears
    // the box too.
    const Case cases[] = {
        {CPropertyDataBool::create(true), true},
        {CPropertyDataInt::create(1), false},
        {RefHandle<CPropertyData>(), false},
    };
    for (const Case& c : cases) {
        RefHandle<CheckBoxNode> other = named<CheckBoxNode>("Other");
        // Starts from true, so a false result proves that the property was applied and not
        // ignored.
        other->setChecked(true);
        other->setProperty("IsChecked", c.value);
        EXPECT_EQ(other->isChecked(), c.checked);
    }

    RefHandle<CheckBoxNode> source = named<CheckBoxNode>("Source");
    RefHandle<BaseNode> look = named<BaseNode>("Look", source.get());
    addStates(look.get(), kAllStates);
    source->setChecked(true);
    RefHandle<BaseNode> copy = source->clone(nullptr);
    // The casts below rely on this type check, so it has to end the test when it fails.
    ASSERT_EQ(copy->typeId(), NodeTypeId::CheckBox);
    EXPECT_TRUE(static_cast<CheckBoxNode*>(copy.get())->isChecked());
    EXPECT_EQ(test::utf8(static_cast<CheckBoxNode*>(copy.get())->getText()), "");
    ASSERT_EQ(copy->getChildren().size(), 1u);
    EXPECT_EQ(stateOf(copy->getChildren()[0]), "-") << "the copy's look is not refreshed";
}

}  // namespace
}  // namespace kyr
