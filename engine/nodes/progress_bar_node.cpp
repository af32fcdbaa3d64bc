// Progress bars: the clamped value and range with their reflected forms, and
// the stock bar's knob placement.
#include "engine/nodes/progress_bar_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"
#include "engine/scene/scene_keys.h"

#include <algorithm>

namespace kyr {

namespace {

struct PartNames {
    NameId slidingArea{"SlidingArea"};
    NameId knob{"Knob"};
};

// The names are built on the first call and then shared by every bar, which avoids creating them
// during static initialisation.
const PartNames& parts() {
    static const PartNames names;
    return names;
}

}  // namespace

// ---- The base ----

BaseProgressBarNode::BaseProgressBarNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

const SceneKeyList& BaseProgressBarNode::sceneKeys() {
    static const SceneKeyList keys = {
        sceneKey<"MinValue", &BaseProgressBarNode::minimum_, &BaseProgressBarNode::setMinValue>(0.0f),
        sceneKey<"MaxValue", &BaseProgressBarNode::maximum_, &BaseProgressBarNode::setMaxValue>(100.0f),
        sceneKey<"Value", &BaseProgressBarNode::value_, &BaseProgressBarNode::setValue>(50.0f),
    };
    return keys;
}

void BaseProgressBarNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void BaseProgressBarNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void BaseProgressBarNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

void BaseProgressBarNode::copyOwnFields(const BaseProgressBarNode& source) { copySceneKeys(*this, sceneKeys(), source); }

void BaseProgressBarNode::setValue(f32 value) {
    // With the range 0..100, 130 is stored as 100. Should a raw read have left the limits crossed,
    // the outer max lets the minimum win.
    value_ = std::max(minimum_, std::min(maximum_, value));
    updateBar();
}

void BaseProgressBarNode::setMinValue(f32 minimum) {
    // The negated test also refuses NaN and a minimum equal to the maximum. To move 0..100 up to
    // 200..300, the maximum has to be set first.
    if (!(minimum < maximum_)) return;
    minimum_ = minimum;
    if (value_ < minimum_) value_ = minimum_;
    updateBar();
}

void BaseProgressBarNode::setMaxValue(f32 maximum) {
    if (!(maximum > minimum_)) return;
    maximum_ = maximum;
    if (value_ > maximum_) value_ = maximum_;
    updateBar();
}

f32 BaseProgressBarNode::fraction() const {
    // Raw reads can leave an empty or crossed range, so this guards the division. The result
    // passes 1 when the stored value lies above the maximum.
    if (!(maximum_ > minimum_)) return 0.0f;
    return (value_ - minimum_) / (maximum_ - minimum_);
}

// ---- The stock bar ----

ProgressBarNode::ProgressBarNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : BaseProgressBarNode(key, parent, sceneManager) {}

ProgressBarNode::~ProgressBarNode() {
    slidingArea_ = nullptr;
    knob_ = nullptr;
}

const SceneKeyList& ProgressBarNode::sceneKeys() {
    static const SceneKeyList keys = {sceneKey<"KnobType", &ProgressBarNode::knobType_>()};
    return keys;
}

void ProgressBarNode::declareProperties(PropertyTable& table) { addSceneKeyProperties(table, sceneKeys()); }

void ProgressBarNode::writeProperties(PropertySet& set) const {
    BaseProgressBarNode::writeProperties(set);
    writeSceneKeys(*this, sceneKeys(), set);
}

void ProgressBarNode::readProperties(const PropertySet& set) {
    BaseProgressBarNode::readProperties(set);
    readSceneKeys(*this, sceneKeys(), set);
}

void ProgressBarNode::copyOwnFields(const ProgressBarNode& source) { copySceneKeys(*this, sceneKeys(), source); }

void ProgressBarNode::bindOwnParts() {
    // Both links are replaced on each call, so a part no longer among the direct children loses
    // its old link.
    slidingArea_ = RefHandle<BaseNode>::share(findChild(parts().slidingArea, 1));
    knob_ = RefHandle<BaseNode>::share(findChild(parts().knob, 1));
}

void ProgressBarNode::afterLoad() { bindOwnParts(); }

void ProgressBarNode::applyTemplate() {
    if (!sceneManager_) return;
    // Keeps the bar alive until the end of this method, even if applying the template drops the
    // last outside reference to it.
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    bindOwnParts();
    if (RefHandle<ControlNode> root = templateRoot_) {
        // Each part falls back separately, so a bar with its own knob can still use the template's
        // sliding area.
        if (!slidingArea_) slidingArea_ = RefHandle<BaseNode>::share(root->findChild(parts().slidingArea, 1));
        if (!knob_) knob_ = RefHandle<BaseNode>::share(root->findChild(parts().knob, 1));
    }
    // Comes last because updateBar does nothing until both parts are bound.
    updateBar();
}

void ProgressBarNode::updateBar() {
    if (!slidingArea_ || !knob_) return;
    // A second reference keeps the knob alive through the setters below, even if knob_ is rebound
    // meanwhile.
    RefHandle<BaseNode> knob = knob_;
    // The area's position and bounds are references into the node, and their last use comes before
    // the first setter call on the knob.
    const vector3d& areaPosition = slidingArea_->getPosition();
    const vector3d& areaBounds = slidingArea_->getBounds();
    // A square area counts as horizontal.
    const bool horizontal = areaBounds.Y <= areaBounds.X;
    const f32 f = fraction();
    vector3d position = knob->getPosition();
    if (knobType_ == kStretchedKnob) {
        vector3d bounds = knob->getBounds();
        if (horizontal) {
            position.X = areaPosition.X;
            // For an area at 10 that is 200 wide and a fraction of 0.25, the knob starts at 10 and
            // becomes 50 wide.
            bounds.X = areaBounds.X * f;
        } else {
            position.Y = areaPosition.Y;
            bounds.Y = areaBounds.Y * f;
        }
        knob->setBounds(bounds);
    } else {
        const vector3d& knobBounds = knob->getBounds();
        if (horizontal) {
            // The knob travels only the area's width less its own, so it stays inside. A knob 20
            // wide in that same area stands at 10 + 0.25 * 180 = 55, and at fraction 1 its right
            // edge meets the area's at 210.
            position.X = areaPosition.X + f * (areaBounds.X - knobBounds.X);
        } else {
            position.Y = areaPosition.Y + f * (areaBounds.Y - knobBounds.Y);
        }
    }
    // Only the coordinate along the bar has changed. Area and knob positions are mixed directly,
    // so both must be given in the same parent space.
    knob->setPosition(position);
}

}  // namespace kyr
