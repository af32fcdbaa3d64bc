// Progress bars: a base that holds a value within a range and asks its
// subclass to show it whenever either changes, and the stock bar that moves
// or stretches a "Knob" inside a "SlidingArea".
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

// The base is abstract: it makes no copies of its own.
class BaseProgressBarNode : public ControlNode {
    KYR_ABSTRACT_NODE_CLASS(BaseProgressBarNode, ControlNode, NodeTypeId::BaseProgressBar, "BaseProgressBarNode")

public:
    BaseProgressBarNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    // Stores the values as they are: no clamping, no updateBar.
    void readProperties(const PropertySet& set) override;

    // Clamped to the range; posts nothing.
    void setValue(f32 value);
    // Ignored unless below the maximum; raises the value to it.
    void setMinValue(f32 minimum);
    // Ignored unless above the minimum; lowers the value to it.
    void setMaxValue(f32 maximum);
    [[nodiscard]] f32 getValue() const { return value_; }
    [[nodiscard]] f32 getMinValue() const { return minimum_; }
    [[nodiscard]] f32 getMaxValue() const { return maximum_; }
    // (value - minimum) / (maximum - minimum); 0 for an empty range.
    [[nodiscard]] f32 fraction() const;

    // Shows the value; the base shows nothing.
    virtual void updateBar() {}

protected:
    ~BaseProgressBarNode() override = default;

    static void declareProperties(PropertyTable& table);
    // Range and value: read and copied as stored, set through the reflected
    // table with the range checks.
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const BaseProgressBarNode& source);

    f32 minimum_ = 0.0f;
    f32 maximum_ = 100.0f;
    f32 value_ = 50.0f;
};

class ProgressBarNode : public BaseProgressBarNode {
    KYR_NODE_CLASS(ProgressBarNode, BaseProgressBarNode, NodeTypeId::ProgressBar, "ProgressBarNode")

public:
    // Knob type 1 stretches the knob over the filled part; any other moves it.
    static constexpr s32 kStretchedKnob = 1;

    ProgressBarNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    // Binds "SlidingArea" and "Knob" among the bar's own direct children.
    void afterLoad() override;
    // The control's template; parts the bar's own children lack are taken
    // from the template root's direct children.
    void applyTemplate() override;
    void updateBar() override;

    void setKnobType(s32 type) { knobType_ = type; }
    [[nodiscard]] s32 getKnobType() const { return knobType_; }
    [[nodiscard]] BaseNode* getSlidingArea() const { return slidingArea_.get(); }
    [[nodiscard]] BaseNode* getKnob() const { return knob_.get(); }

protected:
    ~ProgressBarNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const ProgressBarNode& source);

private:
    void bindOwnParts();

    // Held, so that a part taken out of the tree cannot leave a dangling
    // link behind.
    RefHandle<BaseNode> slidingArea_;
    RefHandle<BaseNode> knob_;
    s32 knobType_ = 0;
};

}  // namespace kyr
