// The engine's event classes: the kinds, and the concrete events with their
// categories and payloads. Pointers in payloads do not keep their objects
// alive; whoever keeps an event beyond the call that gave it keeps in mind
// that its objects may be gone.
#pragma once

#include "engine/core/event.h"
#include "engine/core/name_id.h"

namespace kyr {

// Declarations are enough because the events only store pointers; code that looks inside one of
// these objects must include its full definition.
class IGraphicsDriver;
class IAudioDriver;
class BaseNode;
class ControlNode;
class SceneNode;
class SceneManager;
class TemplateCollectionNode;
class BaseListNode;
class NodeState;
class Base;  // the animator base class
class SoundCue;

// ---- Kinds without instances of their own ----

class CEventDevice : public EventKind<EventId::Device, CEvent> {
protected:
    // The category is set here once for the whole branch, so concrete device events pass only
    // their own payload. The protected constructor keeps the kind from being created on its own.
    CEventDevice() : EventKind(EventCategory::Device) {}
};

class CEventSystem : public EventKind<EventId::System, CEvent> {
protected:
    CEventSystem() : EventKind(EventCategory::System) {}
};

// Keyboard and mouse events alike; the category tells which.
class CEventInput : public EventKind<EventId::Input, CEvent> {
protected:
    using EventKind::EventKind;
};

// Key-down and key-up share this payload, so a handler can read the key and modifiers through this
// class without knowing which of the two it holds.
class CEventInputKeyboard : public EventKind<EventId::InputKeyboard, CEventInput> {
public:
    u16 character;
    u32 virtualKey;
    bool shift;
    bool control;
    bool reserved;  // always false
    bool alt;

protected:
    // Four bool parameters stand side by side, so swapped arguments still compile. The order is
    // shift, control, reserved, alt: (false, true, false, false) sets control alone.
    CEventInputKeyboard(u16 character_, u32 virtualKey_, bool shift_, bool control_, bool reserved_, bool alt_)
        : EventKind(EventCategory::Keyboard),
          character(character_),
          virtualKey(virtualKey_),
          shift(shift_),
          control(control_),
          reserved(reserved_),
          alt(alt_) {}
};

// Mouse events have category 8 but share the Input kind with keyboard events, whose category is 4.
// Code that filters by kind Input therefore has to look further before it casts to this class.
class CEventInputMouse : public EventKind<EventId::InputMouse, CEventInput> {
public:
    // Signed, so positions left of or above the origin can be carried.
    s32 x;
    s32 y;
    u32 flags;  // always 0

protected:
    CEventInputMouse(s32 x_, s32 y_, u32 flags_) : EventKind(EventCategory::Mouse), x(x_), y(y_), flags(flags_) {}
};

class CEventScene : public EventKind<EventId::Scene, CEvent> {
protected:
    // Categories and type ids are separate numberings: Scene is 32 as a category and 8 as an id.
    // Device is 1 in both, so an exchange of the two would go unnoticed there.
    CEventScene() : EventKind(EventCategory::Scene) {}
};

class CEventSound : public EventKind<EventId::Sound, CEvent> {
protected:
    CEventSound() : EventKind(EventCategory::Sound) {}
};

// A control change from one control to another (either may be null).
class CEventSceneControlChange : public CEventScene {
public:
    // This class derives from CEventScene directly and has no type id of its own. It only shares
    // the two pointers among the press, release, hover and focus families, so test for one of
    // those kinds instead.
    ControlNode* oldControl;
    ControlNode* newControl;

protected:
    CEventSceneControlChange(ControlNode* oldControl_, ControlNode* newControl_)
        : oldControl(oldControl_), newControl(newControl_) {}
};

// Groups the pressed event under a kind that handlers can name; core_ids.h marks the id as kind
// only.
class CEventSceneControlPress : public EventKind<EventId::SceneControlPress, CEventSceneControlChange> {
protected:
    using EventKind::EventKind;
};

class CEventSceneControlRelease : public EventKind<EventId::SceneControlRelease, CEventSceneControlChange> {
protected:
    using EventKind::EventKind;
};

// Events about one control.
class CEventSceneControlEvent : public CEventScene {
public:
    // Like the two-control base, this class adds a field but no type id, so there is no id by
    // which to ask for all single-control events.
    ControlNode* control;

protected:
    explicit CEventSceneControlEvent(ControlNode* control_) : control(control_) {}
};

// Only CEventSceneControlClickStarted derives from this kind. CEventSceneControlClicked belongs to
// the activate branch, so a handler for SceneControlClick does not cover it.
class CEventSceneControlClick : public EventKind<EventId::SceneControlClick, CEventSceneControlEvent> {
protected:
    using EventKind::EventKind;
};

// ---- Device ----

// Before the video driver is replaced.
class CEventDeviceVideoDriverDestroyed : public EventKind<EventId::DeviceVideoDriverDestroyed, CEventDevice> {
public:
    CEventDeviceVideoDriverDestroyed() = default;
};

// Unlike the destroyed event, this one carries the driver, so listeners can take the new one from
// the event itself.
class CEventDeviceVideoDriverCreated : public EventKind<EventId::DeviceVideoDriverCreated, CEventDevice> {
public:
    explicit CEventDeviceVideoDriverCreated(IGraphicsDriver* driver_) : driver(driver_) {}

    IGraphicsDriver* driver;
};

// Before the audio driver is replaced.
class CEventDeviceAudioDriverDestroyed : public EventKind<EventId::DeviceAudioDriverDestroyed, CEventDevice> {
public:
    CEventDeviceAudioDriverDestroyed() = default;
};

// Audio counterpart of the video driver event. The two have no common base below CEventDevice, so
// each needs its own handling.
class CEventDeviceAudioDriverCreated : public EventKind<EventId::DeviceAudioDriverCreated, CEventDevice> {
public:
    explicit CEventDeviceAudioDriverCreated(IAudioDriver* driver_) : driver(driver_) {}

    IAudioDriver* driver;
};

class CEventDeviceDisplayChanged : public EventKind<EventId::DeviceDisplayChanged, CEventDevice> {
public:
    // The colour depth argument comes first, before width and height. All three are s32, so a call
    // in the order of CEventDeviceWindowResized with bits added last would compile and mix them
    // up.
    CEventDeviceDisplayChanged(s32 bits_, s32 width_, s32 height_) : bits(bits_), width(width_), height(height_) {}

    s32 bits;
    s32 width;
    s32 height;
};

// Separate from CEventDeviceDisplayChanged although both carry a size; neither derives from the
// other, so code that depends on both must handle both ids.
class CEventDeviceWindowResized : public EventKind<EventId::DeviceWindowResized, CEventDevice> {
public:
    CEventDeviceWindowResized(s32 width_, s32 height_) : width(width_), height(height_) {}

    s32 width;
    s32 height;
};

// ---- System ----

class CEventSystemFlowUpdate : public EventKind<EventId::SystemFlowUpdate, CEventSystem> {
public:
    // Explicit, so that a bare number is not silently turned into an update event.
    explicit CEventSystemFlowUpdate(u32 elapsedMs_) : elapsedMs(elapsedMs_) {}

    u32 elapsedMs;
};

// Carries no time, unlike the update event; a render handler that needs the elapsed time has to
// keep it from CEventSystemFlowUpdate.
class CEventSystemFlowRender : public EventKind<EventId::SystemFlowRender, CEventSystem> {
public:
    CEventSystemFlowRender() = default;
};

// One event serves both directions: active tells gain from loss, so a handler must read it and not
// take the event itself as a gain.
class CEventSystemWindowFocus : public EventKind<EventId::SystemWindowFocus, CEventSystem> {
public:
    explicit CEventSystemWindowFocus(bool active_) : active(active_) {}

    bool active;
};

// Has the same payload as CEventSystemWindowFocus but is a sibling, not a derived kind, so
// handling one does not cover the other.
class CEventSystemApplicationActivate : public EventKind<EventId::SystemApplicationActivate, CEventSystem> {
public:
    explicit CEventSystemApplicationActivate(bool active_) : active(active_) {}

    bool active;
};

// Handled means the close is not carried out.
class CEventSystemFlowCloseRequest : public EventKind<EventId::SystemFlowCloseRequest, CEventSystem> {
public:
    CEventSystemFlowCloseRequest() = default;
};

// Not derived from the close request: one asks and can be refused, while this one has no payload
// and gives handlers no such meaning for their answer.
class CEventSystemFlowWindowDestroyed : public EventKind<EventId::SystemFlowWindowDestroyed, CEventSystem> {
public:
    CEventSystemFlowWindowDestroyed() = default;
};

// ---- Input ----

class CEventInputMouseMove : public EventKind<EventId::InputMouseMove, CEventInputMouse> {
public:
    // The mouse events other than the wheel let callers leave out flags_, which then stays 0 as
    // the base class expects.
    CEventInputMouseMove(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

// The button is told by the type id alone, not by a field; flags does not say which button it was.
class CEventInputMouseLeftDown : public EventKind<EventId::InputMouseLeftDown, CEventInputMouse> {
public:
    CEventInputMouseLeftDown(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

class CEventInputMouseRightDown : public EventKind<EventId::InputMouseRightDown, CEventInputMouse> {
public:
    CEventInputMouseRightDown(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

class CEventInputMouseMiddleDown : public EventKind<EventId::InputMouseMiddleDown, CEventInputMouse> {
public:
    CEventInputMouseMiddleDown(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

// The up events do not derive from the down events, so a handler that tracks a held button needs
// both ids.
class CEventInputMouseLeftUp : public EventKind<EventId::InputMouseLeftUp, CEventInputMouse> {
public:
    CEventInputMouseLeftUp(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

class CEventInputMouseRightUp : public EventKind<EventId::InputMouseRightUp, CEventInputMouse> {
public:
    CEventInputMouseRightUp(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

class CEventInputMouseMiddleUp : public EventKind<EventId::InputMouseMiddleUp, CEventInputMouse> {
public:
    CEventInputMouseMiddleUp(s32 x_, s32 y_, u32 flags_ = 0) : EventKind(x_, y_, flags_) {}
};

class CEventInputMouseWheel : public EventKind<EventId::InputMouseWheel, CEventInputMouse> {
public:
    // flags_ has no default here because delta_ follows it, so the caller must write the 0: (x, y,
    // 0, delta).
    CEventInputMouseWheel(s32 x_, s32 y_, u32 flags_, f32 delta_) : EventKind(x_, y_, flags_), delta(delta_) {}

    f32 delta;
};

// Adds no fields; the type id alone separates it from CEventInputKeyUp, so both can be read
// through CEventInputKeyboard.
class CEventInputKeyDown : public EventKind<EventId::InputKeyDown, CEventInputKeyboard> {
public:
    CEventInputKeyDown(u16 character_, u32 virtualKey_, bool shift_, bool control_, bool reserved_, bool alt_) : EventKind(character_, virtualKey_, shift_, control_, reserved_, alt_) {}
};

class CEventInputKeyUp : public EventKind<EventId::InputKeyUp, CEventInputKeyboard> {
public:
    CEventInputKeyUp(u16 character_, u32 virtualKey_, bool shift_, bool control_, bool reserved_, bool alt_) : EventKind(character_, virtualKey_, shift_, control_, reserved_, alt_) {}
};

// ---- Scene ----

class CEventSceneAttached : public EventKind<EventId::SceneAttached, CEventScene> {
public:
    // The scene manager is stored as a plain pointer, so a listener that keeps it must learn by
    // other means when it goes away.
    explicit CEventSceneAttached(SceneManager* sceneManager_) : sceneManager(sceneManager_) {}

    SceneManager* sceneManager;
};

class CEventSceneTemplatesChanged : public EventKind<EventId::SceneTemplatesChanged, CEventScene> {
public:
    explicit CEventSceneTemplatesChanged(TemplateCollectionNode* templates_) : templates(templates_) {}

    TemplateCollectionNode* templates;
};

class CEventSceneLanguageChanged : public EventKind<EventId::SceneLanguageChanged, CEventScene> {
public:
    // The default lets the event be raised without a value; a reader cannot tell that 0 from one
    // passed on purpose.
    explicit CEventSceneLanguageChanged(u32 value_ = 0) : value(value_) {}

    u32 value;
};

// Base of the started and finished events, and also creatable itself. A handler for this kind
// therefore has to check the concrete id if it must react to only one stage of a navigation.
class CEventSceneNavigation : public EventKind<EventId::SceneNavigation, CEventScene> {
public:
    CEventSceneNavigation(SceneNode* from_, SceneNode* to_, bool flag_) : from(from_), to(to_), flag(flag_) {}

    SceneNode* from;
    SceneNode* to;
    bool flag;
};

// A half of a transition has ended. Its kind is a navigation, so it carries
// the navigation's fields too; its own flags are keep and overlay, and the
// inherited flag stays false.
class CEventSceneNavigationFinished : public EventKind<EventId::SceneNavigationFinished, CEventSceneNavigation> {
public:
    CEventSceneNavigationFinished(SceneNode* from_, SceneNode* to_, u8 keep_, u8 overlay_)
        : EventKind(from_, to_, false), keep(keep_), overlay(overlay_) {}

    // Not visible through CEventSceneNavigation: a handler for the general kind must check for
    // SceneNavigationFinished and cast before it reads keep or overlay.
    u8 keep;
    u8 overlay;
};

// Adds no fields to the navigation. Here flag is whatever the creator passes, whereas the finished
// event fixes it to false.
class CEventSceneNavigationStarted : public EventKind<EventId::SceneNavigationStarted, CEventSceneNavigation> {
public:
    using EventKind::EventKind;
};

// result: the index of the button that closed the box.
class CEventSceneMessageBoxClosed : public EventKind<EventId::SceneMessageBoxClosed, CEventScene> {
public:
    explicit CEventSceneMessageBoxClosed(u32 result_) : result(result_) {}

    u32 result;
};

// Same layout as the navigation family: the started and finished events derive from this one and
// share its two pointers. The tabs are BaseNode, not ControlNode, so this is not a control change.
class CEventSceneTabChange : public EventKind<EventId::SceneTabChange, CEventScene> {
public:
    CEventSceneTabChange(BaseNode* oldTab_, BaseNode* newTab_) : oldTab(oldTab_), newTab(newTab_) {}

    BaseNode* oldTab;
    BaseNode* newTab;
};

class CEventSceneTabChangeFinished : public EventKind<EventId::SceneTabChangeFinished, CEventSceneTabChange> {
public:
    using EventKind::EventKind;
};

class CEventSceneTabChangeStarted : public EventKind<EventId::SceneTabChangeStarted, CEventSceneTabChange> {
public:
    using EventKind::EventKind;
};

// The concrete event below the press kind. Handlers may name SceneControlPressed (53) or the wider
// SceneControlPress (52); the payload is the same.
class CEventSceneControlPressed : public EventKind<EventId::SceneControlPressed, CEventSceneControlPress> {
public:
    CEventSceneControlPressed(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

class CEventSceneControlReleased : public EventKind<EventId::SceneControlReleased, CEventSceneControlRelease> {
public:
    CEventSceneControlReleased(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

// Unlike press and release, this kind has a public constructor, so it can be raised itself. A
// handler for SceneControlHover can receive either this event or CEventSceneControlHoverGained.
class CEventSceneControlHover : public EventKind<EventId::SceneControlHover, CEventSceneControlChange> {
public:
    CEventSceneControlHover(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

class CEventSceneControlHoverGained : public EventKind<EventId::SceneControlHoverGained, CEventSceneControlHover> {
public:
    using EventKind::EventKind;
};

// The loss side is a branch of its own, so a handler for SceneControlHover does not see it
// although both carry the old and new control.
class CEventSceneControlUnhover : public EventKind<EventId::SceneControlUnhover, CEventSceneControlChange> {
public:
    CEventSceneControlUnhover(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

class CEventSceneControlHoverLost : public EventKind<EventId::SceneControlHoverLost, CEventSceneControlUnhover> {
public:
    using EventKind::EventKind;
};

// Focus follows the hover pattern: a general event, with the gained event derived from it.
class CEventSceneControlFocus : public EventKind<EventId::SceneControlFocus, CEventSceneControlChange> {
public:
    CEventSceneControlFocus(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

class CEventSceneControlFocusGained : public EventKind<EventId::SceneControlFocusGained, CEventSceneControlFocus> {
public:
    using EventKind::EventKind;
};

// Parallel to unhover: CEventSceneControlFocusLost derives from this, and neither of them is a
// kind of SceneControlFocus.
class CEventSceneControlKillFocus : public EventKind<EventId::SceneControlKillFocus, CEventSceneControlChange> {
public:
    CEventSceneControlKillFocus(ControlNode* oldControl_, ControlNode* newControl_) : EventKind(oldControl_, newControl_) {}
};

class CEventSceneControlFocusLost : public EventKind<EventId::SceneControlFocusLost, CEventSceneControlKillFocus> {
public:
    using EventKind::EventKind;
};

class CEventSceneControlClickStarted : public EventKind<EventId::SceneControlClickStarted, CEventSceneControlClick> {
public:
    explicit CEventSceneControlClickStarted(ControlNode* control_) : EventKind(control_) {}
};

// Both an event in its own right and the base of CEventSceneControlClicked, so a handler for
// SceneControlActivate also receives clicks. To tell them apart, test for SceneControlClicked
// first.
class CEventSceneControlActivate : public EventKind<EventId::SceneControlActivate, CEventSceneControlEvent> {
public:
    explicit CEventSceneControlActivate(ControlNode* control_) : EventKind(control_) {}
};

class CEventSceneControlClicked : public EventKind<EventId::SceneControlClicked, CEventSceneControlActivate> {
public:
    using EventKind::EventKind;
};

// Says only which control changed; the old and new values are not carried, so the current value
// has to be read from the control.
class CEventSceneControlValueChanged : public EventKind<EventId::SceneControlValueChanged, CEventSceneControlEvent> {
public:
    explicit CEventSceneControlValueChanged(ControlNode* control_) : EventKind(control_) {}
};

// The list events derive from CEventScene directly, and each declares its own list and index. They
// have no common list base, so a handler must cast to the exact class.
class CEventSceneListSelectionChanged : public EventKind<EventId::SceneListSelectionChanged, CEventScene> {
public:
    CEventSceneListSelectionChanged(BaseListNode* list_, s32 index_) : list(list_), index(index_) {}

    BaseListNode* list;
    // Signed and stored unchecked, so test the range before using it to address an item.
    s32 index;
};

// element: the name of the clicked element.
class CEventSceneListItemClicked : public EventKind<EventId::SceneListItemClicked, CEventScene> {
public:
    CEventSceneListItemClicked(BaseListNode* list_, s32 index_, NameId element_) : list(list_), index(index_), element(element_) {}

    BaseListNode* list;
    s32 index;
    NameId element;
};

// checked carries the state with the event, so a handler need not query the item for it.
class CEventSceneListItemChecked : public EventKind<EventId::SceneListItemChecked, CEventScene> {
public:
    CEventSceneListItemChecked(BaseListNode* list_, s32 index_, bool checked_) : list(list_), index(index_), checked(checked_) {}

    BaseListNode* list;
    s32 index;
    bool checked;
};

class CEventSceneListItemHovered : public EventKind<EventId::SceneListItemHovered, CEventScene> {
public:
    CEventSceneListItemHovered(BaseListNode* list_, s32 index_) : list(list_), index(index_) {}

    BaseListNode* list;
    s32 index;
};

// A sibling of the hovered event, not derived from it; pairing the two by list and index is up to
// the handler.
class CEventSceneListItemUnhovered : public EventKind<EventId::SceneListItemUnhovered, CEventScene> {
public:
    CEventSceneListItemUnhovered(BaseListNode* list_, s32 index_) : list(list_), index(index_) {}

    BaseListNode* list;
    s32 index;
};

// timeInKeyMs: how far into its current key the animator was.
class CEventSceneAnimatorFinished : public EventKind<EventId::SceneAnimatorFinished, CEventScene> {
public:
    CEventSceneAnimatorFinished(Base* animator_, u32 timeInKeyMs_, u8 looped_) : animator(animator_), timeInKeyMs(timeInKeyMs_), looped(looped_) {}

    Base* animator;
    u32 timeInKeyMs;
    // A u8 rather than a bool, so test it for zero or non-zero and do not compare it with true.
    u8 looped;
};

// Started and ended point to the state; the missing and finished events below point to the node
// instead. All of them hold the name themselves, so it can be read without following the pointer.
class CEventSceneNodeStateStarted : public EventKind<EventId::SceneNodeStateStarted, CEventScene> {
public:
    CEventSceneNodeStateStarted(NodeState* state_, NameId name_) : state(state_), name(name_) {}

    NodeState* state;
    NameId name;
};

class CEventSceneNodeStateEnded : public EventKind<EventId::SceneNodeStateEnded, CEventScene> {
public:
    CEventSceneNodeStateEnded(NodeState* state_, NameId name_, bool interrupted_) : state(state_), name(name_), interrupted(interrupted_) {}

    NodeState* state;
    NameId name;
    // Separates a state that was cut short from one that ran out; a handler that chains further
    // work on the end of a state should check it.
    bool interrupted;
};

// There is no state object to point to here, so the node and the requested name take its place.
class CEventSceneNodeStateMissing : public EventKind<EventId::SceneNodeStateMissing, CEventScene> {
public:
    CEventSceneNodeStateMissing(BaseNode* node_, NameId name_) : node(node_), name(name_) {}

    BaseNode* node;
    NameId name;
};

// Not related by type to CEventSceneNodeStateEnded: this one names the node and has no interrupted
// field, so the two cannot stand in for each other.
class CEventSceneNodeStateFinished : public EventKind<EventId::SceneNodeStateFinished, CEventScene> {
public:
    CEventSceneNodeStateFinished(BaseNode* node_, NameId name_) : node(node_), name(name_) {}

    BaseNode* node;
    NameId name;
};

// The payload matches the node's own state events, but the kind is separate, so a handler for
// SceneNodeStateFinished is not triggered by the children's events.
class CEventSceneChildrenStateStarted : public EventKind<EventId::SceneChildrenStateStarted, CEventScene> {
public:
    CEventSceneChildrenStateStarted(BaseNode* node_, NameId name_) : node(node_), name(name_) {}

    BaseNode* node;
    NameId name;
};

class CEventSceneChildrenStateFinished : public EventKind<EventId::SceneChildrenStateFinished, CEventScene> {
public:
    CEventSceneChildrenStateFinished(BaseNode* node_, NameId name_) : node(node_), name(name_) {}

    BaseNode* node;
    NameId name;
};

// ---- Sound ----

class CEventSoundCueFinished : public EventKind<EventId::SoundCueFinished, CEventSound> {
public:
    // The base constructors supply the Sound category, so only the cue is passed. The pointer is a
    // plain one: compare it with a cue you hold before using what it points to.
    explicit CEventSoundCueFinished(SoundCue* cue_) : cue(cue_) {}

    SoundCue* cue;
};

}  // namespace kyr
