// The check box: its value, the visual state for every combination of value,
// enabled, focus and hover, and the click that toggles it.
#include "engine/nodes/check_box_node.h"

#include "engine/core/map.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"

namespace kyr {

namespace {

// The names combine focus, value and enabled or hover, as in "FocusCheckHover". "Press" alone has
// no checked twin.
struct CheckStates {
    NameId normal{"Normal"};
    NameId focus{"Focus"};
    NameId normalDisable{"NormalDisable"};
    NameId focusDisable{"FocusDisable"};
    NameId normalHover{"NormalHover"};
    NameId focusHover{"FocusHover"};
    NameId normalKillHover{"NormalKillHover"};
    NameId focusKillHover{"FocusKillHover"};
    NameId press{"Press"};
    NameId normalCheck{"NormalCheck"};
    NameId focusCheck{"FocusCheck"};
    NameId normalCheckDisable{"NormalCheckDisable"};
    NameId focusCheckDisable{"FocusCheckDisable"};
    NameId normalCheckHover{"NormalCheckHover"};
    NameId focusCheckHover{"FocusCheckHover"};
    NameId normalCheckKillHover{"NormalCheckKillHover"};
    NameId focusCheckKillHover{"FocusCheckKillHover"};
};

const CheckStates& states() {
    static const CheckStates names;
    return names;
}

// Each entry gives one step, and steps can chain: FocusCheckKillHover leads to FocusCheck, and
// that to NormalCheck. NormalCheck and the unchecked names have no entry here, so
// checkStateFallback hands them to the control's rule. A new entry must not close a loop.
const map<NameId, NameId>& checkFallbacks() {
    static const map<NameId, NameId> fallbacks = [] {
        const CheckStates& s = states();
        map<NameId, NameId> m;
        m.insert(s.focusCheck, s.normalCheck);
        m.insert(s.normalCheckDisable, s.normalCheck);
        m.insert(s.focusCheckDisable, s.focusCheck);
        m.insert(s.normalCheckHover, s.normalCheck);
        m.insert(s.normalCheckKillHover, s.normalCheck);
        // Hover outranks focus here: the step drops the focus and keeps the hover look, while the
        // kill-hover entry below keeps the focus.
        m.insert(s.focusCheckHover, s.normalCheckHover);
        m.insert(s.focusCheckKillHover, s.focusCheck);
        return m;
    }();
    return fallbacks;
}

}  // namespace

CheckBoxNode::CheckBoxNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ButtonNode(key, parent, sceneManager) {
    isFocusOnHover_ = true;
}

// ---- Reflection ----

// Read through the reflected table (readOwnProperties): the setter shows
// the checked state.
const SceneKeyList& CheckBoxNode::sceneKeys() {
    static const SceneKeyList keys = {sceneKey<"IsChecked", &CheckBoxNode::checked_, &CheckBoxNode::setChecked>()};
    return keys;
}

void CheckBoxNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void CheckBoxNode::copyOwnFields(const CheckBoxNode& source) { copySceneKeys(*this, sceneKeys(), source); }

void CheckBoxNode::writeProperties(PropertySet& set) const {
    ButtonNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void CheckBoxNode::readProperties(const PropertySet& set) {
    ButtonNode::readProperties(set);
    readOwnProperties(set);
}

// ---- Value and look ----

NameId CheckBoxNode::checkStateFallback(NameId name) {
    auto it = checkFallbacks().find(name);
    return it.atEnd() ? ControlNode::visualStateFallback(name) : it.getValue();
}

// The states chosen in this class are entered through here, so they share the same fallback rule.
void CheckBoxNode::enterCheckBoxState(NameId name) { setChildrenState(name, &CheckBoxNode::checkStateFallback, 1); }

// There is no test for an unchanged value: setting the same one again enters its state again.
void CheckBoxNode::setChecked(bool checked) {
    checked_ = checked;
    showCheckState();
}

bool CheckBoxNode::click() {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // A click the control refuses leaves the value alone and posts nothing.
    if (!ControlNode::click()) return false;
    // Toggled before the event is posted, so a handler that asks isChecked() gets the new value.
    checked_ = !checked_;
    // Entering the check state now would cut the press short, and with it
    // the guard against a second click; it follows when the press ends
    // (at once when the template plays none).
    if (!clickRunning_) showCheckState();
    RefHandle<CEvent> changed = makeRef<CEventSceneControlValueChanged>(this);
    postEventToParent(RouteMode::SelfThenUp, changed.get());
    return true;
}

bool CheckBoxNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Taken before the base call, which may end the click and clear clickRunning_. Comparing the
    // flag before and after singles out the press that ended a click; another node's event, or
    // another state's, changes nothing here.
    const bool pressEnded = event->node == this && event->name == states().press && clickRunning_;
    const bool handled = ButtonNode::onChildrenStateFinished(event);
    if (pressEnded && !clickRunning_) showCheckState();
    return handled;
}

void CheckBoxNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ButtonNode::applyTemplate();
    // Runs after the base has put the new template in place, so that its children take on the
    // current value, focus and hover.
    showCheckState();
}

// Disabled outranks hover: a checked, focused, disabled box gets FocusCheckDisable whether hovered
// or not. Enabled and hovered, the same box gets FocusCheckHover.
void CheckBoxNode::showCheckState() {
    const CheckStates& s = states();
    NameId name;
    if (checked_) {
        if (!enabled_) {
            name = focused_ ? s.focusCheckDisable : s.normalCheckDisable;
        } else if (focused_) {
            name = hovered_ ? s.focusCheckHover : s.focusCheck;
        } else {
            name = hovered_ ? s.normalCheckHover : s.normalCheck;
        }
    } else if (!enabled_) {
        name = focused_ ? s.focusDisable : s.normalDisable;
    } else if (focused_) {
        name = hovered_ ? s.focusHover : s.focus;
    } else {
        name = hovered_ ? s.normalHover : s.normal;
    }
    enterCheckBoxState(name);
}

void CheckBoxNode::showHoverState() {
    // A disabled box keeps its disabled look when the pointer comes or goes.
    if (!enabled_) return;
    const CheckStates& s = states();
    NameId name;
    if (hovered_) {
        if (checked_) {
            name = focused_ ? s.focusCheckHover : s.normalCheckHover;
        } else {
            name = focused_ ? s.focusHover : s.normalHover;
        }
    } else if (checked_) {
        // Leaving has its own states, unlike in showCheckState: a checked box without focus gets
        // NormalCheckKillHover here, but NormalCheck there. A template without the former can fall
        // back to the latter through checkFallbacks.
        name = focused_ ? s.focusCheckKillHover : s.normalCheckKillHover;
    } else {
        name = focused_ ? s.focusKillHover : s.normalKillHover;
    }
    enterCheckBoxState(name);
}

// Chosen afresh from all the flags, so a hovered box that gains focus keeps its hover look.
void CheckBoxNode::showFocusState() { showCheckState(); }

// The same state serves both values, so the press does not show the toggle; click() or
// onChildrenStateFinished shows it afterwards.
void CheckBoxNode::showPressState() { enterCheckBoxState(states().press); }

}  // namespace kyr
