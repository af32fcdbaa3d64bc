// The slider: the knob's place for each knob type, the value from a point on
// the track, dragging, the step keys and buttons, and the reflected values.
#include "engine/nodes/slider_node.h"

#include "engine/core/matrix4.h"
#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"

#include <algorithm>
#include <cmath>

namespace kyr {

namespace {

// Virtual keys the slider answers besides the arrows.
constexpr u32 kKeyEnd = 35;
constexpr u32 kKeyHome = 36;

// Names of the four template children the slider drives. parts() keeps them in a function-local
// static, so they are built when a template root is first searched and then shared by all sliders.
struct PartNames {
    NameId slidingArea{"SlidingArea"};
    NameId knob{"Knob"};
    NameId nextButton{"NextButton"};
    NameId prevButton{"PrevButton"};
};

const PartNames& parts() {
    static const PartNames names;
    return names;
}

// A missing root gives null, so a handle made from the result is simply empty and the code that
// uses that part skips its work.
BaseNode* partOf(const RefHandle<ControlNode>& root, NameId name) { return root ? root->findChild(name, 1) : nullptr; }

}  // namespace

SliderNode::SliderNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

SliderNode::~SliderNode() {
    slidingArea_ = nullptr;
    knob_ = nullptr;
    nextButton_ = nullptr;
    prevButton_ = nullptr;
}

// ---- Reflection ----

const SceneKeyList& SliderNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"MinValue", &SliderNode::minimum_, &SliderNode::setMinValue>(0.0f),
        sceneKey<"MaxValue", &SliderNode::maximum_, &SliderNode::setMaxValue>(100.0f),
        sceneKey<"Value", &SliderNode::value_, &SliderNode::setValue>(50.0f),
        sceneKey<"DeltaValue", &SliderNode::step_, &SliderNode::setDeltaValue>(5.0f),
        sceneKey<"KnobType", &SliderNode::knobType_, &SliderNode::setKnobType>(SliderKnobType::Moving),
    };
    return keys;
}

void SliderNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void SliderNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void SliderNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

// ---- Copies ----

void SliderNode::copyOwnFields(const SliderNode& source) { copySceneKeys(*this, sceneKeys(), source); }

// ---- Value ----

void SliderNode::setValue(f32 value) {
    // 130 in a range of 0 to 100 becomes 100. The argument order has an effect: with a NaN value
    // std::min returns its first argument, the maximum, so NaN is never stored. If the range was
    // read in reversed, the minimum wins.
    value_ = std::max(minimum_, std::min(maximum_, value));
    updateKnob();
}

// The negated comparison also refuses NaN. Because the minimum must stay below the current
// maximum, moving the range 0 to 100 up to 200 to 300 needs setMaxValue(300) first;
// setMinValue(200) alone would be ignored.
void SliderNode::setMinValue(f32 minimum) {
    if (!(minimum < maximum_)) return;
    minimum_ = minimum;
    if (minimum_ > value_) value_ = minimum_;
    updateKnob();
}

// The mirror of setMinValue: to move a range down past its old minimum, lower the minimum first.
// With a value of 50, a new maximum of 40 brings the value to 40 without an event.
void SliderNode::setMaxValue(f32 maximum) {
    if (!(maximum > minimum_)) return;
    maximum_ = maximum;
    if (maximum_ < value_) value_ = maximum_;
    updateKnob();
}

// Stored as given. pageFraction limits it when it is used, so a page of 150 over a range of 100
// counts as the whole range.
void SliderNode::setPageSize(f32 pageSize) {
    pageSize_ = pageSize;
    updateKnob();
}

// The share of the range one page covers: 25 over 0 to 100 gives 0.25. The cap yields exactly 1.0,
// which knobPosition compares against before it divides. An empty or reversed range, which
// readProperties can store, gives 0 instead of a division by zero.
f32 SliderNode::pageFraction() const {
    if (!(maximum_ > minimum_)) return 0.0f;
    return std::min(1.0f, pageSize_ / (maximum_ - minimum_));
}

// 50 in a range of 0 to 200 gives 0.25. The result lies within 0 to 1 only while the value lies
// within the range, which readProperties does not enforce.
f32 SliderNode::valueFraction() const {
    if (!(maximum_ > minimum_)) return 0.0f;
    return (value_ - minimum_) / (maximum_ - minimum_);
}

// Worked out from the current bounds on each call, so resizing the area can turn the slider. A
// square area counts as horizontal, as does a slider without an area.
bool SliderNode::isHorizontal() const {
    if (!slidingArea_) return true;
    const vector3d& bounds = slidingArea_->getBounds();
    return bounds.Y <= bounds.X;
}

// ---- Geometry ----

void SliderNode::applyTemplate() {
    if (!sceneManager_) return;
    // Keeps this node alive until the method ends, even if code run by the template's application
    // drops the other references to it.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    // Cleared before the search so that no part of the previous template stays bound when the new
    // one has no root.
    slidingArea_ = nullptr;
    knob_ = nullptr;
    nextButton_ = nullptr;
    prevButton_ = nullptr;
    if (RefHandle<ControlNode> root = templateRoot_) {
        const PartNames& names = parts();
        slidingArea_ = RefHandle<BaseNode>::share(partOf(root, names.slidingArea));
        knob_ = RefHandle<BaseNode>::share(partOf(root, names.knob));
        nextButton_ = RefHandle<BaseNode>::share(partOf(root, names.nextButton));
        prevButton_ = RefHandle<BaseNode>::share(partOf(root, names.prevButton));
    }
    // Also brings the knob in line with values that readProperties stored without moving it.
    updateKnob();
}

// Example: start 0, length 200, knob length 50, fraction 0.375 and page fraction 0.25 give a
// travel of 0.375 / 0.75 = 0.5, so the knob starts at 0.5 x 150 = 75. A page fraction of 1 returns
// early, since the divisor would be zero and the knob has nowhere to go.
f32 SliderNode::knobPosition(f32 start, f32 length, f32 knobLength, f32 fraction, f32 pageFraction) const {
    if (pageFraction == 1.0f) return start;
    // The knob's travel covers the values up to the last page; a value
    // beyond it (a page slider set to its maximum) leaves the knob at the
    // track's end instead of past it.
    const f32 travel = std::min(1.0f, fraction / (1.0f - pageFraction));
    return start + (length - knobLength) * travel;
}

f32 SliderNode::valueFromPosition(f32 length, f32 knobLength, f32 position, f32 pageFraction) const {
    // The point is taken as the knob's middle, so the first half knob length of the track gives
    // the minimum and the last half gives the end value.
    const f32 e = position - knobLength / 2.0f;
    f32 f = 0.0f;
    if (e <= 0.0f) {
        f = 0.0f;
    } else if (e >= length - knobLength) {
        // The track's end is where the last page starts, as the knob shows.
        return maximum_ - (maximum_ - minimum_) * pageFraction;
    } else if (length == knobLength) {
        f = 0.0f;
    } else {
        f = e * (1.0f - pageFraction) / (length - knobLength);
    }
    return minimum_ + (maximum_ - minimum_) * f;
}

void SliderNode::updateKnob() {
    if (!knob_ || !slidingArea_) return;
    // Held so that setPosition still has a live node if setBounds leads to knob_ being replaced.
    RefHandle<BaseNode> knob = knob_;
    const vector3d& areaPosition = slidingArea_->getPosition();
    const vector3d& areaBounds = slidingArea_->getBounds();
    const bool horizontal = isHorizontal();
    // The knob is placed in the same coordinates as the area, since both are direct children of
    // the template root. The area's position is therefore the offset of the track's start.
    const f32 start = horizontal ? areaPosition.X : areaPosition.Y;
    const f32 length = horizontal ? areaBounds.X : areaBounds.Y;
    vector3d position = knob->getPosition();
    vector3d bounds = knob->getBounds();
    // These references pick the axis once; the cases below write through them into position and
    // bounds. The size across the track is passed back unchanged.
    f32& along = horizontal ? position.X : position.Y;
    f32& knobLength = horizontal ? bounds.X : bounds.Y;
    const f32 fraction = valueFraction();
    switch (knobType_) {
        case SliderKnobType::Moving:
            along = knobPosition(start, length, knobLength, fraction, pageFraction());
            break;
        case SliderKnobType::Filling:
            along = start;
            knobLength = length * fraction;
            break;
        case SliderKnobType::PageSized:
            // Placed as a moving knob of its length: where it is as long as
            // the page this is start + length x fraction, and a knob held at
            // its least length still ends at the track's end. Its length is
            // whole units, as its place is, so that the rounded place cannot
            // push its end past the track's.
            knobLength = std::floor(std::max(kMinPageKnobLength, pageFraction() * length) + 0.5f);
            along = knobPosition(start, length, knobLength, fraction, pageFraction());
            break;
        default:
            // setKnobType accepts any number, so a type outside the three leaves the knob where it
            // is.
            return;
    }
    // Rounds to the nearest whole unit with halves going up, so 74.5 becomes 75. Both axes are
    // rounded, including the one across the track.
    position.X = std::floor(position.X + 0.5f);
    position.Y = std::floor(position.Y + 0.5f);
    // A moving knob keeps the size its template gave it.
    if (knobType_ != SliderKnobType::Moving) knob->setBounds(bounds);
    knob->setPosition(position);
}

void SliderNode::setValueFromPoint(const vector2d& point) {
    if (!knob_ || !slidingArea_) return;
    RefHandle<BaseNode> area = slidingArea_;
    // Has to come before the world matrix is read, so that the point is converted with the area's
    // current placement.
    area->updateIfDirty();
    matrix4 inverse;
    // A matrix that cannot be inverted, for example with a zero scale, leaves the value unchanged.
    if (!area->getWorldMatrix().getInverse2D(inverse)) return;
    vector2d local = point;
    inverse.transformVect2D(local);
    const vector3d& bounds = area->getBounds();
    // A point outside the area, measured in the area's own space, is ignored and not clamped: a
    // drag that leaves the track keeps the last value until it returns. The edges count as inside.
    if (local.X < 0.0f || local.X > bounds.X || local.Y < 0.0f || local.Y > bounds.Y) return;
    const bool horizontal = isHorizontal();
    const f32 coordinate = horizontal ? local.X : local.Y;
    const f32 length = horizontal ? bounds.X : bounds.Y;
    const f32 knobLength = horizontal ? knob_->getBounds().X : knob_->getBounds().Y;
    f32 value = value_;
    switch (knobType_) {
        case SliderKnobType::Moving:
        case SliderKnobType::PageSized:
            value = valueFromPosition(length, knobLength, coordinate, pageFraction());
            break;
        case SliderKnobType::Filling:
            // Here the point itself marks the end of the fill, with no knob length involved. At
            // 190 of 200 over 0 to 100 the value is 95, and a page size of 10 lowers it to 90, the
            // same end value that valueFromPosition gives.
            if (length > 0.0f) {
                value = minimum_ + (coordinate / length) * (maximum_ - minimum_);
                value = std::max(value, minimum_);
                value = std::min(value, maximum_ - pageSize_);
            }
            break;
        default:
            break;
    }
    setValue(value);
}

// ---- Events ----

void SliderNode::reportChange(f32 before) {
    // Callers save the value first and compare afterwards, so a step that clamping cancels, such
    // as one made at the maximum, posts nothing.
    if (value_ == before) return;
    RefHandle<CEvent> changed = makeRef<CEventSceneControlValueChanged>(this);
    postEventToParent(RouteMode::SelfThenUp, changed.get());
}

bool SliderNode::onMouseMove(CEventInputMouseMove* event) {
    // Receivers of the change event may drop the last outside reference to the slider; this one
    // keeps it valid until the method returns.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // The control decides first; when it declines the move, the value is not touched.
    if (!ControlNode::onMouseMove(event)) return false;
    const f32 before = value_;
    if (pressed_) setValueFromPoint(vector2d(static_cast<f32>(event->x), static_cast<f32>(event->y)));
    reportChange(before);
    return true;
}

bool SliderNode::onMouseDown(CEventInputMouseLeftDown* event) {
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    if (!ControlNode::onMouseDown(event)) return false;
    const f32 before = value_;
    // A press takes the value at the point straight away, so clicking the track jumps there
    // without a drag.
    setValueFromPoint(vector2d(static_cast<f32>(event->x), static_cast<f32>(event->y)));
    reportChange(before);
    return true;
}

bool SliderNode::onKeyDown(CEventInputKeyDown* event) {
    const f32 before = value_;
    bool handled = false;
    const u32 key = event->virtualKey;
    if (key == kKeyEnd) {
        // End sets the maximum itself, while a click at the track's end stops one page short. With
        // a page of 25 over 0 to 100 that is 100 against 75, and knobPosition shows both at the
        // track's end.
        setValue(maximum_);
        handled = true;
    } else if (key == kKeyHome) {
        setValue(minimum_);
        handled = true;
    } else if (slidingArea_) {
        // Without a sliding area the track has no direction: the arrows are
        // left to focus navigation.
        const bool horizontal = isHorizontal();
        // Only the arrows along the track are taken. The other pair stays unhandled and goes to
        // ControlNode.
        const bool down = horizontal ? key == NavigationKey::Left : key == NavigationKey::Down;
        const bool up = horizontal ? key == NavigationKey::Right : key == NavigationKey::Up;
        if (down) {
            // At the limit the key still counts as handled, so an arrow pressed there does not go
            // on to the base class and reportChange has nothing to post.
            if (value_ > minimum_) setValue(value_ - step_);
            handled = true;
        } else if (up) {
            if (value_ < maximum_) setValue(value_ + step_);
            handled = true;
        }
    }
    if (!handled) return ControlNode::onKeyDown(event);
    reportChange(before);
    return true;
}

bool SliderNode::onClickStarted(CEventSceneControlClickStarted*) { return false; }

bool SliderNode::onChildClicked(CEventSceneControlClicked* event) {
    const f32 before = value_;
    BaseNode* clicked = event->control;
    // The null test matters when a template has no such button: a click without a control would
    // otherwise equal the empty handle and step the value.
    if (clicked && clicked == prevButton_.get()) {
        // setValue clamps the step, so from 3 with a step of 5 the value becomes 0.
        setValue(value_ - step_);
    } else if (clicked && clicked == nextButton_.get()) {
        setValue(value_ + step_);
    }
    reportChange(before);
    return false;
}

const EventMap& SliderNode::getEventMap() {
    // Built on the first call and then shared. It extends the control's map, so the events handled
    // there keep working.
    static const EventMap eventMap =
        extendEventMap(ControlNode::getEventMap(),
                       {
                           {EventId::SceneControlClickStarted, &eventHandler<&SliderNode::onClickStarted>},
                           {EventId::SceneControlClicked, &eventHandler<&SliderNode::onChildClicked>},
                       });
    return eventMap;
}

bool SliderNode::routeToChildren(u32 mode, CEvent* event) {
    if (ControlNode::routeToChildren(mode, event)) return true;
    // Input stops here for a slider that is hidden, disabled or cannot be hit; other kinds of
    // event still go on to the parts.
    if (event->isKindOf(EventId::Input) && (!visible_ || !canBeHit_ || !enabled_)) return false;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    // Copies of the handles keep the parts alive through the loop, even if a handler applies a new
    // template and rebinds the members. The first part that takes the event ends the search.
    const RefHandle<BaseNode> order[3] = {prevButton_, nextButton_, knob_};
    for (const RefHandle<BaseNode>& part : order) {
        if (!part || !routeToRelative(part.get(), mode, event)) continue;
        // The knob may take a press or a move; the slider still drags.
        const u32 id = event->typeId();
        // Reporting the event as not taken leaves it for the slider's own mouse handlers, which do
        // the dragging. Other events the knob takes end here.
        if (part == knob_ && (id == EventId::InputMouseMove || id == EventId::InputMouseLeftDown)) return false;
        return true;
    }
    return false;
}

}  // namespace kyr
