// Progress bars: the clamped value and range with their reflected forms, and
// the stock bar's knob placement.
#include "engine/nodes/progress_bar_node.h"

#include "engine/core/property_data.h"
#include "engine/core/property_set.h"

#include <algorithm>

namespace kyr {

namespace {

constexpr const c8* kBaseClassName = "BaseProgressBarNode";
constexpr const c8* kClassName = "ProgressBarNode";

BaseProgressBarNode& base(Reflected& object) { return static_cast<BaseProgressBarNode&>(object); }
const BaseProgressBarNode& base(const Reflected& object) { return static_cast<const BaseProgressBarNode&>(object); }
ProgressBarNode& bar(Reflected& object) { return static_cast<ProgressBarNode&>(object); }
const ProgressBarNode& bar(const Reflected& object) { return static_cast<const ProgressBarNode&>(object); }

f32 floatOf(const RefHandle<CPropertyData>& v, const c8* name) { return propertyToFloat(v, kBaseClassName, name); }

void setMin(Reflected& o, const RefHandle<CPropertyData>& v) { base(o).setMinValue(floatOf(v, "MinValue")); }
RefHandle<CPropertyData> getMin(const Reflected& o) { return CPropertyDataFloat::create(base(o).getMinValue()); }
void setMax(Reflected& o, const RefHandle<CPropertyData>& v) { base(o).setMaxValue(floatOf(v, "MaxValue")); }
RefHandle<CPropertyData> getMax(const Reflected& o) { return CPropertyDataFloat::create(base(o).getMaxValue()); }
void setVal(Reflected& o, const RefHandle<CPropertyData>& v) { base(o).setValue(floatOf(v, "Value")); }
RefHandle<CPropertyData> getVal(const Reflected& o) { return CPropertyDataFloat::create(base(o).getValue()); }

void addBaseProperties(PropertyTable& table) {
    table.add("MinValue", &setMin, &getMin);
    table.add("MaxValue", &setMax, &getMax);
    table.add("Value", &setVal, &getVal);
}

void setKnob(Reflected& o, const RefHandle<CPropertyData>& v) {
    bar(o).setKnobType(propertyToInt(v, kClassName, "KnobType"));
}
RefHandle<CPropertyData> getKnob(const Reflected& o) { return CPropertyDataInt::create(bar(o).getKnobType()); }

void addBarProperties(PropertyTable& table) { table.add("KnobType", &setKnob, &getKnob); }

struct PartNames {
    NameId slidingArea{"SlidingArea"};
    NameId knob{"Knob"};
};

const PartNames& parts() {
    static const PartNames names;
    return names;
}

}  // namespace

// ---- The base ----

BaseProgressBarNode::BaseProgressBarNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {}

const PropertyTable& BaseProgressBarNode::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &ControlNode::classPropertyTable, &addBaseProperties);
}

const PropertyTable& BaseProgressBarNode::getPropertyTable() const { return classPropertyTable(); }

const stringw& BaseProgressBarNode::className() const {
    static const stringw name(u"BaseProgressBarNode");
    return name;
}

const stringc& BaseProgressBarNode::classNameA() const {
    static const stringc name(kBaseClassName);
    return name;
}

void BaseProgressBarNode::writeProperties(PropertySet& set) const {
    ControlNode::writeProperties(set);
    if (minimum_ != 0.0f) set.add("MinValue", CPropertyDataFloat::create(minimum_));
    if (maximum_ != 100.0f) set.add("MaxValue", CPropertyDataFloat::create(maximum_));
    if (value_ != 50.0f) set.add("Value", CPropertyDataFloat::create(value_));
}

void BaseProgressBarNode::readProperties(const PropertySet& set) {
    ControlNode::readProperties(set);
    if (set.indexOf("MinValue") >= 0) minimum_ = floatOf(set.get("MinValue"), "MinValue");
    if (set.indexOf("MaxValue") >= 0) maximum_ = floatOf(set.get("MaxValue"), "MaxValue");
    if (set.indexOf("Value") >= 0) value_ = floatOf(set.get("Value"), "Value");
}

void BaseProgressBarNode::copyFrom(const BaseNode* source, BaseNode* sceneManager) {
    if (!source || source == this) return;
    ControlNode::copyFrom(source, sceneManager);
    if (!source->isKindOf(NodeTypeId::BaseProgressBar)) return;
    const auto* other = static_cast<const BaseProgressBarNode*>(source);
    minimum_ = other->minimum_;
    maximum_ = other->maximum_;
    value_ = other->value_;
}

void BaseProgressBarNode::setValue(f32 value) {
    value_ = std::max(minimum_, std::min(maximum_, value));
    updateBar();
}

void BaseProgressBarNode::setMinValue(f32 minimum) {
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

const PropertyTable& ProgressBarNode::classPropertyTable() {
    static ClassPropertyTable table;
    return buildPropertyTable(table, &BaseProgressBarNode::classPropertyTable, &addBarProperties);
}

const PropertyTable& ProgressBarNode::getPropertyTable() const { return classPropertyTable(); }

const stringw& ProgressBarNode::className() const {
    static const stringw name(u"ProgressBarNode");
    return name;
}

const stringc& ProgressBarNode::classNameA() const {
    static const stringc name(kClassName);
    return name;
}

void ProgressBarNode::writeProperties(PropertySet& set) const {
    BaseProgressBarNode::writeProperties(set);
    if (knobType_ != 0) set.add("KnobType", CPropertyDataInt::create(knobType_));
}

void ProgressBarNode::readProperties(const PropertySet& set) {
    BaseProgressBarNode::readProperties(set);
    if (set.indexOf("KnobType") >= 0) knobType_ = propertyToInt(set.get("KnobType"), kClassName, "KnobType");
}

RefHandle<BaseNode> ProgressBarNode::cloneNode(BaseNode* parent, BaseNode* sceneManager) const {
    return cloneAs<ProgressBarNode>(parent, sceneManager);
}

void ProgressBarNode::copyFrom(const BaseNode* source, BaseNode* sceneManager) {
    if (!source || source == this) return;
    BaseProgressBarNode::copyFrom(source, sceneManager);
    if (source->isKindOf(NodeTypeId::ProgressBar)) knobType_ = static_cast<const ProgressBarNode*>(source)->knobType_;
}

void ProgressBarNode::bindOwnParts() {
    slidingArea_ = RefHandle<BaseNode>::share(findChild(parts().slidingArea, 1));
    knob_ = RefHandle<BaseNode>::share(findChild(parts().knob, 1));
}

void ProgressBarNode::afterLoad() { bindOwnParts(); }

void ProgressBarNode::applyTemplate() {
    if (!sceneManager_) return;
    RefHandle<BaseNode> keepSelf = detail::holdWhileDelivering(this);
    ControlNode::applyTemplate();
    bindOwnParts();
    if (RefHandle<ControlNode> root = templateRoot_) {
        if (!slidingArea_) slidingArea_ = RefHandle<BaseNode>::share(root->findChild(parts().slidingArea, 1));
        if (!knob_) knob_ = RefHandle<BaseNode>::share(root->findChild(parts().knob, 1));
    }
    updateBar();
}

void ProgressBarNode::updateBar() {
    if (!slidingArea_ || !knob_) return;
    RefHandle<BaseNode> knob = knob_;
    const vector3d& areaPosition = slidingArea_->getPosition();
    const vector3d& areaBounds = slidingArea_->getBounds();
    const bool horizontal = areaBounds.Y <= areaBounds.X;
    const f32 f = fraction();
    vector3d position = knob->getPosition();
    if (knobType_ == kStretchedKnob) {
        vector3d bounds = knob->getBounds();
        if (horizontal) {
            position.X = areaPosition.X;
            bounds.X = areaBounds.X * f;
        } else {
            position.Y = areaPosition.Y;
            bounds.Y = areaBounds.Y * f;
        }
        knob->setBounds(bounds);
    } else {
        const vector3d& knobBounds = knob->getBounds();
        if (horizontal) {
            position.X = areaPosition.X + f * (areaBounds.X - knobBounds.X);
        } else {
            position.Y = areaPosition.Y + f * (areaBounds.Y - knobBounds.Y);
        }
    }
    knob->setPosition(position);
}

}  // namespace kyr
