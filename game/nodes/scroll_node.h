// A control whose wide child "Scroller" slides horizontally inside it: the
// player drags and flings it, and the owner moves it with held arrow
// buttons or by a given distance.
//
// Only what the level-select map calls is declared so far, and the scroller
// does not move: the button scrolling only records its state, and scrollBy
// leaves the content where it is.
#pragma once

#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "game/app/game_ids.h"

namespace game {

using namespace ::kyr;

namespace ScrollState {
enum : s32 {
    Idle = 0,
    Dragging = 1,
    LeftButton = 2,   // accelerating towards the left end
    RightButton = 3,  // accelerating towards the right end
    SlowingLeft = 4,  // after a left-button scroll or a fling with negative velocity
    SlowingRight = 5,
};
}  // namespace ScrollState

class GScrollNode : public ControlNode {
    KYR_NODE_CLASS(GScrollNode, ControlNode, GameTypeId::ScrollNode, "GScrollNode")

public:
    GScrollNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : ControlNode(key, parent, sceneManager) {}

    void startScrollLeft() { state_ = ScrollState::LeftButton; }
    void startScrollRight() { state_ = ScrollState::RightButton; }
    void stopScroll() {
        if (state_ == ScrollState::LeftButton || state_ == ScrollState::RightButton) state_ = ScrollState::Idle;
    }
    // Moves the scroller by dx within the range, to a whole pixel.
    void scrollBy(f32) {}

    [[nodiscard]] s32 getScrollState() const { return state_; }

protected:
    ~GScrollNode() override = default;

private:
    s32 state_ = ScrollState::Idle;
};

}  // namespace game
