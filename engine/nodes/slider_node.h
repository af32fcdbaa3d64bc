// The slider: a value control with a knob inside a sliding area, stepped by
// previous and next buttons and the keyboard, dragged or clicked along its
// track; with a page size it serves as a scroll bar. Every change the user
// makes is reported with event 68.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"

namespace kyr {

// How the knob shows the value.
namespace SliderKnobType {
enum : s32 {
    Moving = 0,       // moves along the track
    Filling = 1,      // grows from the track's start
    PageSized = 2,    // moves, sized by the page
};
}  // namespace SliderKnobType

class SliderNode : public ControlNode {
    KYR_NODE_CLASS(SliderNode, ControlNode, NodeTypeId::Slider, "SliderNode")
    KYR_EVENT_MAP(SliderNode, ControlNode)

public:
    // A knob sized by the page is never shorter than this.
    static constexpr f32 kMinPageKnobLength = 25.0f;

    SliderNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    // Stores the values as they are: no clamping, the knob follows at the
    // next template application.
    void readProperties(const PropertySet& set) override;

    // ---- Value ----

    // Clamped to the range; posts nothing.
    void setValue(f32 value);
    // Ignored unless below the maximum; raises the value to it.
    void setMinValue(f32 minimum);
    // Ignored unless above the minimum; lowers the value to it.
    void setMaxValue(f32 maximum);
    void setPageSize(f32 pageSize);
    void setDeltaValue(f32 step) { step_ = step; }
    void setKnobType(s32 type) { knobType_ = type; }
    [[nodiscard]] f32 getValue() const { return value_; }
    [[nodiscard]] f32 getMinValue() const { return minimum_; }
    [[nodiscard]] f32 getMaxValue() const { return maximum_; }
    [[nodiscard]] f32 getPageSize() const { return pageSize_; }
    [[nodiscard]] f32 getDeltaValue() const { return step_; }
    [[nodiscard]] s32 getKnobType() const { return knobType_; }

    // ---- Parts and geometry ----

    // The control's template, then binds "SlidingArea", "Knob", "NextButton"
    // and "PrevButton" among the template root's direct children.
    void applyTemplate() override;
    // Places (and for some knob types sizes) the knob along the track.
    virtual void updateKnob();
    // Sets the value from a screen point inside the sliding area.
    virtual void setValueFromPoint(const vector2d& point);
    [[nodiscard]] virtual f32 knobPosition(f32 start, f32 length, f32 knobLength, f32 fraction,
                                           f32 pageFraction) const;
    [[nodiscard]] virtual f32 valueFromPosition(f32 length, f32 knobLength, f32 position, f32 pageFraction) const;
    // Horizontal when the sliding area is no taller than wide.
    [[nodiscard]] bool isHorizontal() const;
    [[nodiscard]] f32 pageFraction() const;
    [[nodiscard]] f32 valueFraction() const;

    [[nodiscard]] BaseNode* getSlidingArea() const { return slidingArea_.get(); }
    [[nodiscard]] BaseNode* getKnob() const { return knob_.get(); }
    [[nodiscard]] BaseNode* getNextButton() const { return nextButton_.get(); }
    [[nodiscard]] BaseNode* getPrevButton() const { return prevButton_.get(); }

    // ---- Events ----

    bool onMouseMove(CEventInputMouseMove* event) override;
    bool onMouseDown(CEventInputMouseLeftDown* event) override;
    bool onKeyDown(CEventInputKeyDown* event) override;
    virtual bool onClickStarted(CEventSceneControlClickStarted* event);
    // The previous and next buttons step the value.
    virtual bool onChildClicked(CEventSceneControlClicked* event);

    // The control's routing, then the previous button, the next button and
    // the knob.
    bool routeToChildren(u32 mode, CEvent* event) override;

protected:
    ~SliderNode() override;

    static void declareProperties(PropertyTable& table);
    // Range, value, step and knob type: read and copied as stored, set
    // through the reflected table with the range checks.
    static const SceneKeyList& sceneKeys();
    // Range, value, step and knob type; not the page size.
    void copyOwnFields(const SliderNode& source);

private:
    // Posts event 68 when the value differs from before.
    void reportChange(f32 before);

    RefHandle<BaseNode> slidingArea_;
    RefHandle<BaseNode> knob_;
    RefHandle<BaseNode> nextButton_;
    RefHandle<BaseNode> prevButton_;
    f32 minimum_ = 0.0f;
    f32 maximum_ = 100.0f;
    f32 value_ = 50.0f;
    f32 pageSize_ = 0.0f;
    f32 step_ = 5.0f;
    s32 knobType_ = SliderKnobType::Moving;
};

}  // namespace kyr
