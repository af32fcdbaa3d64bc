// The discrete slider: its levels, the knob's place, the looks by value and
// the press that starts a drag.
#include "game/nodes/discrete_slider_node.h"

#include "engine/core/matrix4.h"
#include "game/base/game_names.h"

#include <algorithm>

namespace game {

namespace {

// The point in the area's own space; a transform that cannot be inverted
// counts as all zeros.
vector2d toAreaSpace(BaseNode* area, const vector2d& point) {
    // The world matrix may be stale after a move, so it is brought up to date before it is
    // inverted.
    area->updateIfDirty();
    matrix4 inverse;
    if (!area->getWorldMatrix().getInverse2D(inverse)) return vector2d(0.0f, 0.0f);
    vector2d local = point;
    inverse.transformVect2D(local);
    return local;
}

}  // namespace

GDiscreteSliderNode::GDiscreteSliderNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : SliderNode(key, parent, sceneManager) {}

GDiscreteSliderNode::~GDiscreteSliderNode() = default;

f32 GDiscreteSliderNode::valueFromPosition(f32 length, f32, f32 position, f32) const {
    // Each threshold lies just under a multiple of a fifth, so rounding cannot drop a point on the
    // boundary to the level below. With length 200 and position 90, c is 0.45 and the level 0.6,
    // which is 60 in a range of 0 to 100. Only a point left of the start gives level 0, the
    // minimum.
    const f32 c = position / length;
    f32 level = 0.0f;
    if (static_cast<f64>(c) > 0.79) {
        level = 1.0f;
    } else if (c > 0.59f) {
        level = 0.8f;
    } else if (c > 0.39f) {
        level = 0.6f;
    } else if (c > 0.19f) {
        level = 0.4f;
    } else if (c > -0.001f) {
        level = 0.2f;
    }
    return getMinValue() + (getMaxValue() - getMinValue()) * level;
}

f32 GDiscreteSliderNode::knobPosition(f32 start, f32 length, f32 knobLength, f32 fraction, f32) const {
    const f32 fifth = length / 5.0f;
    // The travel starts one fifth before the track, so that fraction 0.2 puts the knob at its
    // start. With start 0, length 200 and knob 40, fraction 0.2 gives 0, fraction 0.6 gives 80 and
    // fraction 1 gives 160, flush with the end. Results in the first half are then moved on by 1,
    // to 1 and 81.
    const f32 g = (length + fifth - knobLength) * fraction + (start - fifth);
    return (g - start) / length < 0.5f ? g + 1.0f : g;
}

void GDiscreteSliderNode::setValueFromPoint(const vector2d& point) {
    BaseNode* area = getSlidingArea();
    if (!area || !getKnob()) return;
    const vector2d local = toAreaSpace(area, point);
    const vector3d& bounds = area->getBounds();
    const bool horizontal = bounds.Y <= bounds.X;
    const f32 p = horizontal ? local.X : local.Y;
    const f32 length = horizontal ? bounds.X : bounds.Y;
    // During a drag the pointer may leave on the left, which is how the minimum is reached; past
    // the other three sides the value stays as it was.
    if ((local.X < 0.0f && !dragging_) || local.X > bounds.X || local.Y < 0.0f || local.Y > bounds.Y) return;
    // An area without length has no levels.
    if (!(length > 0.0f)) return;
    const f32 minimum = getMinValue(), maximum = getMaxValue();
    f32 value = getValue();
    if (getKnobType() == SliderKnobType::Filling) {
        value = minimum + (maximum - minimum) * p / length;
        // The upper limit leaves room for one page below the maximum.
        value = std::min(std::max(value, minimum), maximum - getPageSize());
    } else {
        value = valueFromPosition(length, 0.0f, p, pageFraction());
    }
    setValue(value);
}

void GDiscreteSliderNode::updateKnob() {
    SliderNode::updateKnob();
    const f32 value = getValue();
    if (getTemplateRoot()) {
        // The limits are absolute and sit just under 40, 60, 80 and 100, the upper levels of a 0
        // to 100 range; a level of 20 or less keeps State0.
        NameId state = names::nodes::State0();
        if (value > 99.0f) {
            state = names::nodes::State4();
        } else if (value > 79.0f) {
            state = names::nodes::State3();
        } else if (value > 59.0f) {
            state = names::nodes::State2();
        } else if (value > 39.0f) {
            state = names::nodes::State1();
        }
        setChildrenState(state, nullptr, 1);
    }
    if (BaseNode* knob = getKnob()) knob->setVisible(value >= kKnobShownFrom);
}

bool GDiscreteSliderNode::onMouseDown(CEventInputMouseLeftDown* event) {
    // Handlers run by the press or by the posted event may release this node, so a reference is
    // held until the method returns.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    if (!ControlNode::onMouseDown(event)) return false;
    const f32 before = getValue();
    const vector2d point(static_cast<f32>(event->x), static_cast<f32>(event->y));
    if (BaseNode* area = getSlidingArea()) {
        const vector2d local = toAreaSpace(area, point);
        // Set before the value is taken, because setValueFromPoint reads the flag.
        if (local.X >= 0.0f && local.X <= area->getBounds().X) dragging_ = true;
    }
    setValueFromPoint(point);
    // Stays unhittable until onMouseUp restores it.
    if (BaseNode* previous = getPrevButton()) previous->setCanBeHit(false);
    // A press on the level already set posts no event.
    if (getValue() != before) {
        RefHandle<CEvent> changed = makeRef<CEventSceneControlValueChanged>(this);
        postEventToParent(RouteMode::SelfThenUp, changed.get());
    }
    return true;
}

bool GDiscreteSliderNode::onMouseUp(CEventInputMouseLeftUp* event) {
    if (BaseNode* previous = getPrevButton()) previous->setCanBeHit(true);
    dragging_ = false;
    return ControlNode::onMouseUp(event);
}

}  // namespace game
