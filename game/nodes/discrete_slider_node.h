// A slider whose value snaps to six levels of its range (0, 0.2, 0.4, 0.6,
// 0.8 and 1 of the way) when the player presses or drags on it, and whose
// template shows one of five looks, "State0" to "State4", by the value.
#pragma once

#include "engine/nodes/slider_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GDiscreteSliderNode : public SliderNode {
    KYR_NODE_CLASS(GDiscreteSliderNode, SliderNode, GameTypeId::DiscreteSliderNode, "GDiscreteSliderNode")

public:
    // The knob shows from this value up.
    static constexpr f32 kKnobShownFrom = 0.01f;

    GDiscreteSliderNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    bool onMouseDown(CEventInputMouseLeftDown* event) override;
    bool onMouseUp(CEventInputMouseLeftUp* event) override;
    void updateKnob() override;
    void setValueFromPoint(const vector2d& point) override;
    [[nodiscard]] f32 knobPosition(f32 start, f32 length, f32 knobLength, f32 fraction,
                                   f32 pageFraction) const override;
    [[nodiscard]] f32 valueFromPosition(f32 length, f32 knobLength, f32 position, f32 pageFraction) const override;

    [[nodiscard]] bool isDragging() const { return dragging_; }

protected:
    ~GDiscreteSliderNode() override;

private:
    // A press began inside the sliding area's extent: points left of it
    // then give the lowest level.
    bool dragging_ = false;
};

}  // namespace game
