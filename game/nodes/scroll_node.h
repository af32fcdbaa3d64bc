// A control whose wide child "Scroller" slides horizontally inside it: the
// player drags and flings it, and the owner moves it with held arrow
// buttons or by a given distance. A 30 ms timer of the scene runs the
// button scrolling and the flings.
#pragma once

#include "engine/core/ref_counted.h"
#include "engine/device/timer_manager.h"
#include "engine/scene/control_node.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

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

class GScrollNode : public ControlNode, public TimerClient {
    KYR_NODE_CLASS(GScrollNode, ControlNode, GameTypeId::ScrollNode, "GScrollNode")

public:
    static constexpr u32 kTimerInterval = 30;
    static constexpr f32 kMaximumSpeed = 200.0f;        // px/s
    static constexpr f32 kButtonAcceleration = 150.0f;  // px/s^2
    static constexpr f32 kFlingDeceleration = 150.0f;   // px/s^2
    // A button let go below this speed stops at once.
    static constexpr f32 kStopBelowSpeed = 30.0f;
    // A release this slow or slower (px/s) does not fling.
    static constexpr f32 kFlingAbove = 10.0f;
    // The fling speed per pixel the last two moves covered.
    static constexpr f32 kFlingPerPixel = 3.0f;

    GScrollNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void afterLoad() override;
    // Watches the presses, moves and releases on their way down (never
    // taking them), then routes them as any control does.
    bool routeToChildren(u32 mode, CEvent* event) override;
    bool onTimer(u32 elapsedMs) override;

    void startScrollLeft();
    void startScrollRight();
    void stopScroll();
    // Moves the scroller by dx within the range, to a whole pixel.
    void scrollBy(f32 dx);

    [[nodiscard]] s32 getScrollState() const { return state_; }
    [[nodiscard]] f32 getVelocity() const { return velocity_; }
    [[nodiscard]] f32 getAcceleration() const { return acceleration_; }
    [[nodiscard]] BaseNode* getScroller() const { return scroller_.get(); }

protected:
    ~GScrollNode() override;

private:
    void attachTimer();
    void onPress(s32 x, s32 y);
    void onDragMove(s32 x, s32 y);
    void onRelease();
    void stopMoving();
    // The lowest x the scroller may take: W - w.
    [[nodiscard]] f32 leftLimit() const;

    s32 state_ = ScrollState::Idle;
    f32 velocity_ = 0.0f;
    f32 acceleration_ = 0.0f;
    RefHandle<BaseNode> scroller_;
    s32 pressX_ = 0;
    s32 pressY_ = 0;
    vector3d dragOrigin_{0.0f, 0.0f, 0.0f};
    s32 historyX_[3] = {0, 0, 0};  // oldest first
    s32 historyY_[3] = {0, 0, 0};
};

}  // namespace game
