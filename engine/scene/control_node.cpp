// Controls: focus, hover, press and click with their requests and
// notifications, the visual states that show them, the template root, mouse
// and arrow-key input, and the reflected properties.
#include "engine/scene/control_node.h"

#include "engine/core/logger.h"
#include "engine/core/map.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/node_state.h"
#include "engine/scene/scene_keys.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_collection_node.h"
#include "engine/video/graphics_driver.h"
#include "engine/video/quad_batch.h"

#include <algorithm>
#include <vector>

namespace kyr {

namespace {

// The templates being applied, outermost first. A template whose copy holds
// a control asking for a template already on its way in (itself, or one
// round a longer loop) would apply itself without end.
std::vector<NameId>& templatesBeingApplied() {
    // A single list serves every control: applyTemplate pushes a name on entry and pops it on
    // exit, so the content mirrors the applications nested inside one another right now.
    static std::vector<NameId> names;
    return names;
}

// The visual state names, interned once.
struct VisualStates {
    NameId normal{"Normal"};
    NameId focus{"Focus"};
    NameId killFocus{"KillFocus"};
    NameId normalDisable{"NormalDisable"};
    NameId focusDisable{"FocusDisable"};
    NameId pressed{"Pressed"};
    NameId killPressed{"KillPressed"};
    NameId press{"Press"};
    NameId normalKillHover{"NormalKillHover"};
    NameId focusHover{"FocusHover"};
    NameId normalHover{"NormalHover"};
    NameId focusKillHover{"FocusKillHover"};
};

const VisualStates& states() {
    static const VisualStates names;
    return names;
}

// Each state names the one to try when a node lacks it, and the empty name ends a chain. Pressed
// leads to Focus, then Normal, then nothing; FocusDisable leads to NormalDisable, then Normal. A
// new entry must not close a loop, or its chain would have no end.
const map<NameId, NameId>& fallbackMap() {
    static const map<NameId, NameId> fallbacks = [] {
        const VisualStates& s = states();
        map<NameId, NameId> m;
        m.insert(s.normal, NameId());
        m.insert(s.focus, s.normal);
        m.insert(s.killFocus, s.normal);
        m.insert(s.normalDisable, s.normal);
        m.insert(s.focusDisable, s.normalDisable);
        m.insert(s.pressed, s.focus);
        m.insert(s.killPressed, s.focus);
        m.insert(s.press, s.focus);
        m.insert(s.normalKillHover, s.normal);
        m.insert(s.focusHover, s.normalHover);
        // Hover ends here instead of going on to Normal, so a node with neither hover state is
        // given no substitute for it.
        m.insert(s.normalHover, NameId());
        m.insert(s.focusKillHover, s.focus);
        return m;
    }();
    return fallbacks;
}

ControlNode& self(Reflected& object) { return static_cast<ControlNode&>(object); }
const ControlNode& self(const Reflected& object) { return static_cast<const ControlNode&>(object); }

// A null value counts as not being an int, so callers may cast after a true answer without
// checking again.
bool isIntValue(const RefHandle<CPropertyData>& v) { return v && v->typeId() == kPropertyTypeInt; }

// A press mode from a property value: an int from 0 to 3 is taken, another
// int leaves the mode as it is, a value of another type gives 0.
void storePressMode(ControlNode& control, const RefHandle<CPropertyData>& v) {
    if (!isIntValue(v)) {
        control.setPressMode(0);
        return;
    }
    const s32 mode = static_cast<const CPropertyDataInt*>(v.get())->value;
    // The sign is tested before the cast to unsigned: -1 is dropped here and the mode stays as it
    // was.
    if (mode >= 0 && mode < static_cast<s32>(ControlNode::kPressModeCount)) control.setPressMode(static_cast<u32>(mode));
}

void setPressModeValue(Reflected& o, const RefHandle<CPropertyData>& v) { storePressMode(self(o), v); }
RefHandle<CPropertyData> getPressModeValue(const Reflected& o) {
    return CPropertyDataInt::create(static_cast<s32>(self(o).getPressMode()));
}

}  // namespace

// ---- Construction and teardown ----

ControlNode::ControlNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseNode(key, nullptr, sceneManager) {
    // The keyboard category is left out on purpose of this mask: setFocus adds it when focus comes
    // and takes it away when focus goes.
    categoryMask |= EventCategory::Mouse | EventCategory::Scene;
    // Added to the parent only now that the control is whole, so the parent
    // attaches a control rather than a half-built base node.
    if (parent) parent->addChild(this);
}

ControlNode::~ControlNode() { releaseTemplateRoot(); }

// The member is emptied before the root is touched, so anything reached from here already sees a
// control without a template root. Others may still hold the root, so its link to this parent is
// cut; it is destroyed at the end of this method if nobody does.
void ControlNode::releaseTemplateRoot() {
    if (!templateRoot_) return;
    RefHandle<ControlNode> root = std::move(templateRoot_);
    root->parent_ = nullptr;
    root->forgetSceneBelow();
}

// ---- Reflection ----

const SceneKeyList& ControlNode::sceneKeys() {
    // The order matters: declareProperties and writeProperties split this list at kSceneKeyNames
    // and put TemplateName, Enabled and PressMode between the two halves. A key added to the names
    // must move that constant along, or a flag and a name change sides.
    static const SceneKeyList keys = {
        sceneKey<"DefaultFocusObjectName", &ControlNode::defaultFocusObject_>().alias("DefaultFocusObject"),
        sceneKey<"NavLeftObjectName", &ControlNode::navLeftObjectName_>(),
        sceneKey<"NavRightObjectName", &ControlNode::navRightObjectName_>(),
        sceneKey<"NavDownObjectName", &ControlNode::navDownObjectName_>(),
        sceneKey<"NavUpObjectName", &ControlNode::navUpObjectName_>(),
        // kSceneKeyNames: the flags follow.
        sceneKey<"WantFocus", &ControlNode::wantFocus_>(true),
        sceneKey<"IsFocusOnHover", &ControlNode::isFocusOnHover_>(),
        // Derived classes act on the hover track's setter.
        sceneKey<"HoverTrack", &ControlNode::hoverTrack_, &ControlNode::setHoverTrack>(true),
    };
    return keys;
}

void ControlNode::declareProperties(PropertyTable& table) {
    addSceneKeyProperties(table, {sceneKeys(), 0, kSceneKeyNames});
    addProperty<"TemplateName", &ControlNode::setTemplateName, &ControlNode::getTemplateName>(table);
    addProperty<"Enabled", &ControlNode::setEnabled, &ControlNode::isEnabled>(table);
    // The value functions give a write through the table the same type and range rules that
    // readProperties applies through storePressMode.
    table.add("PressMode", &setPressModeValue, &getPressModeValue);
    addSceneKeyProperties(table, {sceneKeys(), kSceneKeyNames, sceneKeys().size()});
}

void ControlNode::writeProperties(PropertySet& set) const {
    BaseNode::writeProperties(set);
    writeSceneKeys(*this, {sceneKeys(), 0, kSceneKeyNames}, set);
    // From here on a property is written only when it differs from its default, so "Enabled"
    // appears only as false. Reading such a set into a control that is already disabled therefore
    // leaves it disabled.
    if (!templateName_.empty()) set.add("TemplateName", CPropertyDataString::createFromNameId(templateName_));
    if (!enabled_) set.add("Enabled", CPropertyDataBool::create(false));
    if (pressMode_ != 0) set.add("PressMode", CPropertyDataInt::create(static_cast<s32>(pressMode_)));
    writeSceneKeys(*this, {sceneKeys(), kSceneKeyNames, sceneKeys().size()}, set);
}

void ControlNode::readProperties(const PropertySet& set) {
    BaseNode::readProperties(set);
    auto has = [&set](const c8* name) { return set.indexOf(name) >= 0; };
    // The stored values first: the enabled flag and the template act on them.
    readSceneKeys(*this, sceneKeys(), set);
    // The template comes last of the three, so that the visual refresh at the end of applyTemplate
    // already works with the enabled flag that was read.
    if (has("Enabled")) setEnabled(propertyToBool(set.get("Enabled"), ControlNode::kNodeClassName, "Enabled"));
    if (has("PressMode")) storePressMode(*this, set.get("PressMode"));
    if (has("TemplateName")) setTemplateName(propertyValueToNameId(set.get("TemplateName")));
}

// ---- Copies ----

void ControlNode::copyOwnFields(const ControlNode& source) {
    const ControlNode* control = &source;
    // The fields are assigned directly, not through their setters: setEnabled would refresh the
    // visual state, and setTemplateName would build the template anew instead of copying what the
    // source holds.
    enabled_ = control->enabled_;
    pressMode_ = control->pressMode_;
    copySceneKeys(*this, sceneKeys(), source);
    templateName_ = control->templateName_;
    // Without this an existing root would survive, since makeTemplateRoot returns early when there
    // is one, and the copied children would join the old ones.
    releaseTemplateRoot();
    if (control->templateRoot_) {
        // This handle keeps the source's root alive through the copying, whatever happens to the
        // source's own member meanwhile.
        RefHandle<ControlNode> sourceRoot = control->templateRoot_;
        makeTemplateRoot();
        templateRoot_->copyChildrenAndStates(sourceRoot.get());
    }
}

// ---- Visual states ----

NameId ControlNode::visualStateFallback(NameId name) {
    // A name missing from the map ends the search with the empty name, just as a finished chain
    // does.
    auto it = fallbackMap().find(name);
    return it.atEnd() ? NameId() : it.getValue();
}

// Depth 1 reaches the control's direct children and those of its template root, but nothing
// further down; nested controls show their own states.
void ControlNode::enterVisualState(NameId name) { setChildrenState(name, &ControlNode::visualStateFallback, 1); }

void ControlNode::showPressState() { enterVisualState(states().press); }

// Chooses what to show once a click has ended. A new press wins over hover, and hover over focus
// alone; with neither, the KillHover states lead back to Focus or Normal through their fallbacks.
void ControlNode::showHoverPressState() {
    const VisualStates& s = states();
    if (pressed_) {
        enterVisualState(s.pressed);
    } else if (hovered_) {
        enterVisualState(focused_ ? s.focusHover : s.normalHover);
    } else {
        enterVisualState(focused_ ? s.focusKillHover : s.normalKillHover);
    }
}

// Acts on a press only. setPressed(false) comes here too and leaves the shown state alone.
void ControlNode::showPressedState() {
    if (pressed_ && !clickRunning_) enterVisualState(states().pressed);
}

void ControlNode::showHoverState() {
    // During a click the Press state must stay, because onChildrenStateFinished waits for its end
    // to activate the control.
    if (!enabled_ || clickRunning_) return;
    const VisualStates& s = states();
    if (hovered_) {
        // A held button keeps priority over hover: dragging off a pressed control plays
        // KillPressed, and dragging back on plays Pressed again.
        enterVisualState(pressed_ ? s.pressed : focused_ ? s.focusHover : s.normalHover);
    } else {
        enterVisualState(pressed_ ? s.killPressed : focused_ ? s.focusKillHover : s.normalKillHover);
    }
}

void ControlNode::showFocusState() {
    const VisualStates& s = states();
    // The disabled look is decided before the click and press test, so disabling a control shows
    // even in the middle of a click.
    if (!enabled_) {
        enterVisualState(focused_ ? s.focusDisable : s.normalDisable);
        return;
    }
    if (clickRunning_ || pressed_) return;
    if (focused_) {
        enterVisualState(hovered_ ? s.focusHover : s.focus);
    } else {
        enterVisualState(hovered_ ? s.normalHover : s.killFocus);
    }
}

// Starts a state on the template content and the children and counts how many answers are due. The
// finish events come back through onChildStateFinished, which counts them down and reports the
// whole as finished at zero.
void ControlNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    const bool rootHasChildren = templateRoot_ && !templateRoot_->getChildren().empty();
    // With nobody to play the state there would be no finish event to wait for, so it is reported
    // at once. This lets a click on a bare control complete.
    if (children_.empty() && !rootHasChildren) {
        reportChildrenStateAtOnce(name);
        return;
    }
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> started = makeRef<CEventSceneChildrenStateStarted>(this, name);
    (void)handleEvent(started.get());
    // A snapshot, since starting a state can run handlers that add or remove children. The loops
    // below skip any child that has left this control in the meantime.
    const std::vector<RefHandle<BaseNode>> children = snapshotChildren();
    // Counted before anything starts: completions may come back at once.
    pendingChildren_[name] = static_cast<u32>(children.size()) + (rootHasChildren ? 1u : 0u);
    if (rootHasChildren) {
        RefHandle<ControlNode> root = templateRoot_;
        // The root gets the same depth, not one less: it is no level of its own, and its children
        // rank with the control's.
        root->setChildrenState(name, fallback, depth);
    }
    for (const RefHandle<BaseNode>& child : children) {
        if (child->getParent() == this) child->setState(name, fallback, NameId());
    }
    if (depth == 1 || depth < -1) return;
    // Depth 0 and -1 both mean the whole subtree and go on as -1. A positive depth counts levels:
    // 3 goes on as 2, then as 1, where the descent stops.
    const s32 next = depth <= 0 ? -1 : depth - 1;
    for (const RefHandle<BaseNode>& child : children) {
        if (child->getParent() == this) child->setChildrenState(name, fallback, next);
    }
}

void ControlNode::stopChildrenStates(bool jumpToEnd) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (templateRoot_ && !templateRoot_->getChildren().empty()) {
        RefHandle<ControlNode> root = templateRoot_;
        // The handle keeps the state alive while it stops, as stopping it may make the root let go
        // of it.
        if (RefHandle<NodeState> current = RefHandle<NodeState>::share(root->getCurrentState())) {
            current->stop(jumpToEnd);
        }
        root->clearCurrentState();
    }
    BaseNode::stopChildrenStates(jumpToEnd);
}

bool ControlNode::onChildStateFinished(CEventSceneNodeStateFinished* event) {
    if (!templateRoot_ || event->node != templateRoot_.get()) return BaseNode::onChildStateFinished(event);
    // Only the control's own offer counts the root; a state the root itself
    // played reports here too and must not.
    if (!countingTemplateRoot_) return false;
    auto it = pendingChildren_.find(event->name);
    // A finish that nobody waits for is ignored. Without the zero test a second one would wrap the
    // unsigned count round and the state would never be reported as finished.
    if (it.atEnd() || it.getValue() == 0) return false;
    if (--it.getValue() == 0) reportChildrenStateFinished(event->name);
    return false;
}

// Handles two endings. When the template root's children are done, that is turned into a finish
// event of the root itself and counted like a child's. When the Press state of a running click is
// done, the click ends and the control activates.
bool ControlNode::onChildrenStateFinished(CEventSceneChildrenStateFinished* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (templateRoot_ && event->node == templateRoot_.get()) {
        RefHandle<CEvent> finished = makeRef<CEventSceneNodeStateFinished>(templateRoot_.get(), event->name);
        // The former value is restored, not plain false: finishing one state can start and finish
        // another inside this call, and the outer delivery must go on counting.
        const bool wasCounting = countingTemplateRoot_;
        countingTemplateRoot_ = true;
        (void)handleEvent(finished.get());
        countingTemplateRoot_ = wasCounting;
        return true;
    }
    if (event->name == states().press && clickRunning_) {
        // Cleared before the activation goes out, so a handler that clicks the control again is
        // not refused by click().
        clickRunning_ = false;
        showHoverPressState();
        RefHandle<CEvent> activate = makeRef<CEventSceneControlActivate>(this);
        // The control's own handlers come first; the parents are asked only if none of them takes
        // the event.
        if (!handleEvent(activate.get())) (void)routeToParent(RouteMode::SelfThenUp, activate.get());
        return true;
    }
    return false;
}

// ---- Interaction ----

void ControlNode::queueUpwards(const RefHandle<CEvent>& event) { postEvent(this, RouteMode::SelfThenUp, event.get()); }

void ControlNode::setEnabled(bool on) {
    enabled_ = on;
    // The refresh runs even when the value is unchanged. Hover and focus flags are kept while
    // disabled, so enabling can show them again.
    refreshVisualState();
}

void ControlNode::setHover(bool on) {
    if (hovered_ == on) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Set before the request leaves: if handling it leads back to setHover(true), the first line
    // ends the round.
    hovered_ = on;
    if (on) {
        RefHandle<CEvent> request = makeRef<CEventSceneControlHover>(nullptr, this);
        (void)routeToParent(RouteMode::SelfThenUp, request.get());
        // The request above is delivered at once, while the gained and lost notices are posted to
        // arrive later.
        queueUpwards(makeRef<CEventSceneControlHoverGained>(nullptr, this));
        if (isFocusOnHover_) setFocus(true);
    } else {
        queueUpwards(makeRef<CEventSceneControlHoverLost>(this, nullptr));
    }
    showHoverState();
}

// Makes the whole chain of enclosing controls hovered. Each control stops the request it gets, and
// its own setHover(true) sends a new one upwards in its name: a button asks its panel, then the
// panel asks the window. The requester is thus the nearest control below.
bool ControlNode::onHoverRequest(CEventSceneControlHover* event) {
    ControlNode* requester = event->newControl;
    if (requester == this) {
        setHover(true);
        return true;
    }
    if (requester && isAncestorOf(requester)) {
        RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
        setHover(true);
        // Sent to every child with the requester as the new control, which onKillHover spares; its
        // hovered siblings lose their hover.
        RefHandle<CEvent> unhover = makeRef<CEventSceneControlUnhover>(nullptr, requester);
        const std::vector<RefHandle<BaseNode>> children = snapshotChildren();
        // The test comes before the decrement, so an empty list ends at once without the unsigned
        // index wrapping.
        for (size_t i = children.size(); i-- > 0;) {
            if (children[i]->getParent() == this) (void)children[i]->handleEvent(unhover.get());
        }
    }
    return true;
}

bool ControlNode::onKillHover(CEventSceneControlUnhover* event) {
    // No old control means the event is for everyone except the new one. The false answer lets it
    // travel on to others.
    if (event->newControl != this && (event->oldControl == this || !event->oldControl)) setHover(false);
    return false;
}

void ControlNode::setFocus(bool on) {
    // Not wanting focus blocks gaining it only; a control can lose it at any time.
    if (focused_ == on || (on && !wantFocus_)) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    focused_ = on;
    if (on) {
        categoryMask |= EventCategory::Keyboard;
        RefHandle<CEvent> request = makeRef<CEventSceneControlFocus>(nullptr, this);
        (void)routeToParent(RouteMode::SelfThenUp, request.get());
        queueUpwards(makeRef<CEventSceneControlFocusGained>(nullptr, this));
        BaseNode* child = focusedChild_.get();
        // A child that had the focus before stays the chosen one when focus returns. The default
        // is sought only when there is none, or it is no longer a child.
        if (!child || !hasChild(child)) setDefaultFocus();
    } else {
        categoryMask &= ~static_cast<u32>(EventCategory::Keyboard);
        queueUpwards(makeRef<CEventSceneControlFocusLost>(this, nullptr));
    }
    showFocusState();
}

// A request without a control asks the receiver to take the focus itself, as setDefaultFocus does.
// One from below makes this control focused too and takes the focus from the requester's siblings.
bool ControlNode::onFocusRequest(CEventSceneControlFocus* event) {
    ControlNode* requester = event->newControl;
    if (!requester || requester == this) {
        setFocus(true);
    } else if (isAncestorOf(requester)) {
        RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
        // Must precede setFocus: with no focused child set, that call would run setDefaultFocus
        // and hand the focus to another child than the one asking.
        focusedChild_ = requester;
        setFocus(true);
        RefHandle<CEvent> kill = makeRef<CEventSceneControlKillFocus>(nullptr, requester);
        (void)BaseNode::routeToChildren(RouteMode::Self, kill.get());
    }
    return true;
}

bool ControlNode::onKillFocus(CEventSceneControlKillFocus* event) {
    if (event->newControl != this && (event->oldControl == this || !event->oldControl)) setFocus(false);
    return false;
}

// The named child is asked first. If there is no name, no such child, or it does not take the
// request, the request is offered to the children in general.
void ControlNode::setDefaultFocus() {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<CEvent> request = makeRef<CEventSceneControlFocus>(nullptr, nullptr);
    if (!defaultFocusObject_.empty()) {
        if (RefHandle<BaseNode> child = RefHandle<BaseNode>::share(findChild(defaultFocusObject_, 1))) {
            if (child->handleEvent(request.get())) return;
        }
    }
    (void)BaseNode::routeToChildren(RouteMode::Self, request.get());
}

void ControlNode::setPressed(bool on) {
    if (pressed_ == on) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    pressed_ = on;
    if (on) {
        queueUpwards(makeRef<CEventSceneControlPressed>(nullptr, this));
    } else {
        queueUpwards(makeRef<CEventSceneControlReleased>(this, nullptr));
    }
    showPressedState();
}

// Begins a click; it ends in onChildrenStateFinished when the Press state is over. A second click
// in between is refused with false.
bool ControlNode::click() {
    if (clickRunning_) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Set before Press is shown, since a control without children finishes that state immediately
    // and the finish is ignored unless a click is running.
    clickRunning_ = true;
    // Cleared directly instead of by setPressed, so a click sends no Released notice.
    pressed_ = false;
    queueUpwards(makeRef<CEventSceneControlClickStarted>(this));
    showPressState();
    return true;
}

bool ControlNode::onPressRequest(CEventSceneControlChange* event) {
    if (event->newControl == this) setPressed(true);
    return true;
}

bool ControlNode::onReleaseRequest(CEventSceneControlChange* event) {
    if (event->newControl != this && (event->oldControl == this || !event->oldControl)) setPressed(false);
    return false;
}

bool ControlNode::onActivated(CEventSceneControlActivate*) {
    queueUpwards(makeRef<CEventSceneControlClicked>(this));
    // Taking the event here keeps the activation from also being routed to the parents; they learn
    // of the click from the posted notice.
    return true;
}

// ---- Input ----

bool ControlNode::hitsPoint(s32 x, s32 y) {
    // Any node the hit test answers will do, so a point on a part of the template or on a child
    // counts as on the control.
    return hitTest(vector2d(static_cast<f32>(x), static_cast<f32>(y))) != nullptr;
}

bool ControlNode::onMouseMove(CEventInputMouseMove* event) {
    if (!hoverTrack_) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (hitsPoint(event->x, event->y)) {
        setHover(true);
        return true;
    }
    // Costs little on each move outside, because setHover returns at once when nothing changes.
    // The move is not taken, so other controls can still react.
    setHover(false);
    return false;
}

bool ControlNode::onMouseDown(CEventInputMouseLeftDown* event) {
    if (!enabled_ || !hitsPoint(event->x, event->y)) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // In click-up mode the button going down is taken but neither presses nor focuses; all of that
    // happens on release.
    if (pressMode_ != PressClickUp) {
        if (!clickRunning_) setPressed(true);
        setFocus(true);
        // Comes after setPressed, so the Pressed notice is posted ahead of ClickStarted, and
        // click() then clears the pressed flag.
        if (pressMode_ == PressClickDown || pressMode_ == PressClickDownAndUp) (void)click();
    }
    return true;
}

bool ControlNode::onMouseUp(CEventInputMouseLeftUp* event) {
    // In this mode the click already began when the button went down, so the release has nothing
    // to do.
    if (pressMode_ == PressClickDown) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (enabled_ && hitsPoint(event->x, event->y)) {
        if (pressMode_ == PressClickUp || pressMode_ == PressClickDownAndUp) {
            // A click still running refuses this one; pressing now would
            // leave the control pressed once that click ends.
            if (!clickRunning_) setPressed(true);
            setFocus(true);
            (void)click();
            return true;
        }
        // The remaining mode clicks only if the press began on this control and was held until
        // here. The two modes above click on any release over the control, wherever the button
        // went down.
        if (pressed_) (void)click();
        return false;
    }
    // Released elsewhere, or disabled since: the press is dropped without a click.
    setPressed(false);
    return false;
}

// Runs in the enclosing control, which moves the focus among its children: the focused child's
// name for that direction is looked up one level below this control. Every failed step answers
// false, leaving the key to others.
bool ControlNode::onKeyDown(CEventInputKeyDown* event) {
    ControlNode* focusedChild = getFocusedChild();
    if (!focusedChild) return false;
    NameId target;
    switch (event->virtualKey) {
        case NavigationKey::Left: target = focusedChild->navLeftObjectName_; break;
        case NavigationKey::Up: target = focusedChild->navUpObjectName_; break;
        case NavigationKey::Right: target = focusedChild->navRightObjectName_; break;
        case NavigationKey::Down: target = focusedChild->navDownObjectName_; break;
        default: return false;
    }
    if (target.empty()) return false;
    BaseNode* sibling = findChild(target, 1);
    // The kind test makes the cast below valid, since a name may belong to a node that is no
    // control.
    if (!sibling || !sibling->isKindOf(NodeTypeId::Control)) return false;
    RefHandle<ControlNode> next = RefHandle<ControlNode>::share(static_cast<ControlNode*>(sibling));
    if (!next->wantFocus_) return false;
    // The request this sends upwards reaches onFocusRequest, which records the new focused child
    // and takes the focus from the old one.
    next->setFocus(true);
    return true;
}

// ---- Templates ----

TemplateCollectionNode* ControlNode::templateCollection() const {
    // Outside a scene there is no collection, and applyTemplate does nothing. The name stays
    // stored and is applied when onSceneAttached comes.
    if (!sceneManager_ || !sceneManager_->isKindOf(NodeTypeId::SceneManager)) return nullptr;
    return static_cast<SceneManager*>(sceneManager_)->getTemplateCollection();
}

void ControlNode::makeTemplateRoot() {
    // One root serves all later templates; applyTemplate fills it again rather than replacing it.
    if (templateRoot_) return;
    RefHandle<ControlNode> root =
        makeRef<ControlNode>(ResourceKey(resourceKey_.owner, stringw(u"TemplateRoot")), nullptr, sceneManager_);
    root->setTemplateRoot(true);
    // The root knows this control as its parent but is not added to its children. That is why
    // states, transforms, drawing, hit tests and language changes hand on to it separately.
    root->setParent(this);
    // setParent took the reference the control keeps; the creator's goes
    // when `root` does.
    templateRoot_ = RefHandle<ControlNode>::adopt(root.get());
}

void ControlNode::setTemplateName(NameId name) {
    templateName_ = name;
    applyTemplate();
}

void ControlNode::setPressMode(u32 mode) {
    if (mode < kPressModeCount) pressMode_ = mode;
}

// Fills the template root from the collection, then lets the controls inside the copy take their
// own templates. Two guards come first, one for applications still in progress and one for copies
// made by an enclosing control earlier.
void ControlNode::applyTemplate() {
    TemplateCollectionNode* collection = templateCollection();
    if (!collection) return;
    std::vector<NameId>& applying = templatesBeingApplied();
    const bool named = templateName_ != NameId();
    // If A's template holds a control using B, and B's holds one using A, the list is A, B when A
    // is asked for again, and the chain stops there.
    if (named && std::find(applying.begin(), applying.end(), templateName_) != applying.end()) {
        getLogger()->writeString(stringc("Template \"") + templateName_.str() +
                                     "\" asks for itself through its own controls; not applied again.",
                                 2);
        return;
    }
    // A copy made from an enclosing control's template reaches here only
    // after that control's own application is over (a list builds its
    // elements, and they take their templates when the scene reaches them),
    // so the enclosing controls are asked as well.
    for (BaseNode* p = named ? parent_ : nullptr; p; p = p->getParent()) {
        if (!p->isKindOf(NodeTypeId::Control)) continue;
        const auto* outer = static_cast<const ControlNode*>(p);
        // Both conditions are needed: an ordinary child may share its parent's template, and only
        // one that lies inside the parent's template copy would repeat it without end.
        if (outer->templateName_ == templateName_ && outer->holdsTemplateCopy(this)) {
            getLogger()->writeString(stringc("Template \"") + templateName_.str() +
                                         "\" asks for itself through its own controls; not applied again.",
                                     2);
            return;
        }
    }
    if (named) applying.push_back(templateName_);
    // Pops the name on every way out of the method. Nested applications remove their own entries
    // first, so the last name is this one; the pointer is null when nothing was pushed.
    struct Leave {
        std::vector<NameId>* names;
        ~Leave() {
            if (names) names->pop_back();
        }
    } leave{named ? &applying : nullptr};
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    RefHandle<TemplateCollectionNode> keepCollection = RefHandle<TemplateCollectionNode>::share(collection);
    makeTemplateRoot();
    RefHandle<ControlNode> root = templateRoot_;
    (void)TemplateCollectionNode::applyTemplateTo(templateName_, root.get(), collection);
    // The nodes just copied get their world transform and color before the event below makes them
    // build templates of their own.
    root->updateWorldTransform();
    root->updateWorldColor();
    // Controls in the copy answer this in onTemplatesChanged by applying their templates. It is
    // delivered while this name is still listed, which is what lets the first guard see a loop.
    RefHandle<CEvent> changed = makeRef<CEventSceneTemplatesChanged>(collection);
    (void)root->routeToChildren(RouteMode::SelfThenChildren, changed.get());
    // Last, when the nested templates are in place too, so that the new content takes on the
    // control's present state.
    refreshVisualState();
}

bool ControlNode::holdsTemplateCopy(const BaseNode* node) const {
    return templateRoot_ && (node == templateRoot_.get() || templateRoot_->isAncestorOf(node));
}

bool ControlNode::onSceneAttached(CEventSceneAttached*) {
    applyTemplate();
    return false;
}

bool ControlNode::onTemplatesChanged(CEventSceneTemplatesChanged*) {
    applyTemplate();
    return false;
}

bool ControlNode::onLanguageChanged(CEventSceneLanguageChanged* event) {
    if (RefHandle<ControlNode> root = templateRoot_) {
        // The root is offered the event first; its children get it only if the root does not take
        // it.
        if (!root->handleEvent(event)) (void)root->routeToChildren(RouteMode::SelfThenChildren, event);
    }
    return false;
}

// ---- Tree, transforms, drawing ----

void ControlNode::setSceneManager(BaseNode* sceneManager, BaseNode* scene) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    BaseNode::setSceneManager(sceneManager, scene);
    if (RefHandle<ControlNode> root = templateRoot_) root->setSceneManager(sceneManager, scene);
}

void ControlNode::updateWorldTransform() {
    BaseNode::updateWorldTransform();
    // After the base call, because the root hangs below this control and builds on its new
    // transform.
    if (templateRoot_) templateRoot_->updateWorldTransform();
}

void ControlNode::updateWorldColor() {
    BaseNode::updateWorldColor();
    if (templateRoot_) templateRoot_->updateWorldColor();
}

void ControlNode::collectRenderItems(array<RenderItem>& list) {
    if (!visible_) return;
    updateIfDirty();
    if (!childrenClipped_) {
        if (templateRoot_) templateRoot_->collectRenderItems(list);
        for (u32 i = 0; i < children_.size(); ++i) children_[i]->collectRenderItems(list);
    } else if (templateRoot_ || !children_.empty()) {
        // A clipped control enters the list as a single item, and its content is gathered later by
        // collectClippedItems. An empty one adds nothing.
        list.push_back(RenderItem{this, 0, getWorldDepth()});
    }
}

void ControlNode::collectClippedItems(array<RenderItem>& items) {
    if (RefHandle<ControlNode> root = templateRoot_) root->collectRenderItems(items);
    BaseNode::collectClippedItems(items);
}

bool ControlNode::hitSelf(const vector2d& point) const {
    // The control has no shape of its own here: without a template root it is never hit itself.
    if (!visible_ || !canBeHit_ || !templateRoot_) return false;
    return templateRoot_->hitTest(point) != nullptr;
}

// ---- Events ----

const EventMap& ControlNode::getEventMap() {
    static const EventMap eventMap = extendEventMap(
        BaseNode::getEventMap(),
        {
            {EventId::SceneControlHover, &eventHandler<&ControlNode::onHoverRequest>},
            {EventId::SceneControlUnhover, &eventHandler<&ControlNode::onKillHover>},
            {EventId::SceneControlFocus, &eventHandler<&ControlNode::onFocusRequest>},
            {EventId::SceneControlKillFocus, &eventHandler<&ControlNode::onKillFocus>},
            {EventId::SceneControlActivate, &eventHandler<&ControlNode::onActivated>},
            {EventId::InputMouseMove, &eventHandler<&ControlNode::onMouseMove>},
            {EventId::InputMouseLeftDown, &eventHandler<&ControlNode::onMouseDown>},
            {EventId::InputMouseLeftUp, &eventHandler<&ControlNode::onMouseUp>},
            {EventId::InputKeyDown, &eventHandler<&ControlNode::onKeyDown>},
            {EventId::InputKeyUp, &eventHandler<&ControlNode::onKeyUp>},
        });
    return eventMap;
}

bool ControlNode::routeToChildren(u32 mode, CEvent* event) {
    // Cuts input off for everything below a hidden, unhittable or disabled control, so buttons in
    // a disabled panel hear no mouse. Other events, such as scene changes, still pass.
    if (event->isKindOf(EventId::Input) && (!visible_ || !canBeHit_ || !enabled_)) return false;
    return BaseNode::routeToChildren(mode, event);
}

}  // namespace kyr
