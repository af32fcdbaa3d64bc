// The scroll view: dragging, flinging, button scrolling and the range.
#include "game/nodes/scroll_node.h"

#include "engine/core/matrix4.h"
#include "game/base/game_names.h"
#include "game/base/node_binding.h"
#include "game/nodes/node_services.h"

#include <cmath>

namespace game {

namespace {

// Zero has no sign here, so a speed of 0 gives an acceleration of 0 and not a push to one side.
f32 signOf(f32 v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

GScrollNode::GScrollNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : ControlNode(key, parent, sceneManager) {
    interval = kTimerInterval;
}

GScrollNode::~GScrollNode() {
    // Leaves the timer manager before the scroller handle is dropped, as the manager must not go
    // on holding a client that is being destroyed.
    setTimerManager(nullptr);
    scroller_ = nullptr;
}

void GScrollNode::afterLoad() {
    (void)bindNodes(this, {{scroller_, {names::nodes::Scroller()}, NodeNeed::Required}});
}

void GScrollNode::attachTimer() {
    // Called at the start of each operation that may need the timer, since the scene's manager may
    // not be reachable earlier. Once attached it does nothing; with no manager found, the next
    // operation tries again.
    if (getTimerManager()) return;
    if (CTimerManager* timers = sceneTimerManager(this)) setTimerManager(timers);
}

// With a view 800 wide and a scroller 2000 wide this is -1200, so x runs from -1200 (right end
// showing) to 0 (left end showing).
f32 GScrollNode::leftLimit() const { return bounds_.X - (scroller_ ? scroller_->getBounds().X : 0.0f); }

void GScrollNode::stopMoving() {
    state_ = ScrollState::Idle;
    velocity_ = 0.0f;
    acceleration_ = 0.0f;
}

bool GScrollNode::routeToChildren(u32 mode, CEvent* event) {
    // An event a pre-handler takes reaches neither the drag code nor the children.
    if (runPreHandlers(event)) return true;
    switch (event->typeId()) {
        case EventId::InputMouseMove: {
            const auto* move = static_cast<const CEventInputMouse*>(event);
            onDragMove(move->x, move->y);
            break;
        }
        case EventId::InputMouseLeftDown: {
            const auto* press = static_cast<const CEventInputMouse*>(event);
            onPress(press->x, press->y);
            break;
        }
        case EventId::InputMouseLeftUp:
            onRelease();
            break;
        default:
            break;
    }
    // The event goes on to the children whatever the drag did with it, so a press on a button
    // inside the scroller reaches that button and starts a drag as well.
    return ControlNode::routeToChildren(mode, event);
}

// ---- The owner's operations ----

void GScrollNode::startScrollLeft() {
    attachTimer();
    state_ = ScrollState::LeftButton;
    // Positive, because showing more of the left side means raising x towards 0. The velocity is
    // left as it is, so a start during a fling bends the current motion instead of jumping to
    // rest.
    acceleration_ = kButtonAcceleration;
}

void GScrollNode::startScrollRight() {
    attachTimer();
    state_ = ScrollState::RightButton;
    acceleration_ = -kButtonAcceleration;
}

void GScrollNode::stopScroll() {
    attachTimer();
    if (state_ != ScrollState::LeftButton && state_ != ScrollState::RightButton) return;
    if (std::fabs(velocity_) < kStopBelowSpeed) {
        stopMoving();
        return;
    }
    // Acts against the motion: at 120 px/s the acceleration becomes -150, and the scroller rests
    // after about 0.8 s.
    acceleration_ = -signOf(velocity_) * kFlingDeceleration;
    state_ = state_ == ScrollState::LeftButton ? ScrollState::SlowingLeft : ScrollState::SlowingRight;
}

void GScrollNode::scrollBy(f32 dx) {
    if (!scroller_) return;
    f32 x = scroller_->getPosition().X + dx;
    if (x > 0.0f) x = 0.0f;
    // Applied after the check against 0, so the left limit wins if the two ever disagree, as with
    // a scroller narrower than the view.
    if (x < leftLimit()) x = leftLimit();
    const vector3d& position = scroller_->getPosition();
    scroller_->setPosition(vector3d(std::floor(x + 0.5f), std::floor(position.Y + 0.5f), position.Z));
}

// ---- Dragging ----

void GScrollNode::onPress(s32 x, s32 y) {
    if (!scroller_) return;
    dragOrigin_ = scroller_->getPosition();
    pressX_ = x;
    pressY_ = y;
    // Takes over from a running fling or button scroll: onTimer skips this state, and onRelease
    // sets a new velocity.
    state_ = ScrollState::Dragging;
    // Filling the whole history with the press point makes a release without any move measure 0
    // pixels, so it cannot fling on values from an earlier drag.
    for (u32 i = 0; i < 3; ++i) {
        historyX_[i] = x;
        historyY_[i] = y;
    }
}

void GScrollNode::onDragMove(s32 x, s32 y) {
    if (!scroller_ || state_ != ScrollState::Dragging) return;
    RefHandle<BaseNode> scroller = scroller_;
    // Measured from the press point and not from the last move, so the rounding of each position
    // does not add up over a long drag.
    vector2d delta(static_cast<f32>(x - pressX_), static_cast<f32>(y - pressY_));
    if (BaseNode* parent = scroller->getParent()) {
        matrix4 inverse;
        if (parent->getWorldMatrix().getInverse2D(inverse)) {
            // The delta is a distance, not a point, so the parent's translation must not shift it.
            // Under a parent scaled by 2, a 10 pixel move becomes 5 units.
            inverse.M[12] = 0.0f;
            inverse.M[13] = 0.0f;
            inverse.transformVect2D(delta);
        }
    }
    f32 newX = dragOrigin_.X + delta.X;
    const f32 newY = dragOrigin_.Y;
    // At either end the drag starts again from the end itself, so that
    // moving back moves the scroller at once and from there (restarted from
    // where the scroller stood before this move, it would jump back by the
    // distance it had left to the end).
    if (newX > 0.0f) {
        newX = 0.0f;
        pressX_ = x;
        pressY_ = y;
        dragOrigin_ = vector3d(newX, newY, scroller->getPosition().Z);
    }
    if (bounds_.X > scroller->getBounds().X + newX) {
        newX = leftLimit();
        pressX_ = x;
        pressY_ = y;
        dragOrigin_ = vector3d(newX, newY, scroller->getPosition().Z);
    }
    scroller->setPosition(vector3d(std::floor(newX + 0.5f), std::floor(newY + 0.5f), scroller->getPosition().Z));
    historyX_[0] = historyX_[1];
    historyY_[0] = historyY_[1];
    historyX_[1] = historyX_[2];
    historyY_[1] = historyY_[2];
    historyX_[2] = x;
    historyY_[2] = y;
}

void GScrollNode::onRelease() {
    attachTimer();
    if (state_ != ScrollState::Dragging) return;
    // Spans the last two moves: x values 100, 104 and 110 give 10, hence 30 px/s.
    const s32 d = historyX_[2] - historyX_[0];
    velocity_ = kFlingPerPixel * static_cast<f32>(d);
    // A span of 3 pixels gives 9 px/s and stops; 4 pixels give 12 and fling.
    if (velocity_ >= -kFlingAbove && velocity_ <= kFlingAbove) {
        stopMoving();
        return;
    }
    acceleration_ = -signOf(static_cast<f32>(d)) * kFlingDeceleration;
    // Here the sign of the velocity picks the state, while stopScroll picks it by button. onTimer
    // treats both slowing states alike.
    state_ = velocity_ < 0.0f ? ScrollState::SlowingLeft : ScrollState::SlowingRight;
}

// ---- The timer ----

bool GScrollNode::onTimer(u32 elapsedMs) {
    // The comparison relies on the order of the ScrollState values: Idle and Dragging lie below
    // LeftButton, and the moving states are contiguous.
    if (!scroller_ || state_ < ScrollState::LeftButton || state_ > ScrollState::SlowingRight) return true;
    RefHandle<BaseNode> scroller = scroller_;
    const f32 t = static_cast<f32>(elapsedMs) * 0.001f;
    const f32 v = velocity_;
    velocity_ = v + acceleration_ * t;
    // Moves by the speed held before this tick; the new one counts from the next tick. At 200 px/s
    // a 30 ms tick moves 6 pixels.
    f32 newX = scroller->getPosition().X + v * t;
    if (newX > 0.0f) {
        newX = 0.0f;
        stopMoving();
    }
    if (bounds_.X > scroller->getBounds().X + newX) {
        newX = leftLimit();
        stopMoving();
    }
    const vector3d& position = scroller->getPosition();
    // The position stays fractional while moving, since early steps are far below a pixel and
    // rounding would swallow them.
    scroller->setPosition(vector3d(newX, position.Y, position.Z));
    if (state_ == ScrollState::LeftButton || state_ == ScrollState::RightButton) {
        // The cap needs a growing speed. A scroller moving faster than this against the held
        // button must go on slowing; capping it would zero the acceleration and leave it running
        // the wrong way.
        if (std::fabs(velocity_) >= kMaximumSpeed && std::fabs(velocity_) > std::fabs(v)) {
            velocity_ = signOf(velocity_) * kMaximumSpeed;
            acceleration_ = 0.0f;
        }
    } else if (state_ == ScrollState::SlowingLeft || state_ == ScrollState::SlowingRight) {
        // A product near or below zero means the speed has died out or changed sign in this tick:
        // 3 px/s less 4.5 gives -1.5, and the scroller stops before it can turn back.
        if (velocity_ * v < 0.01f) stopMoving();
    }
    // Reached as Idle when this very tick ended the motion, the one moment to settle on a whole
    // pixel.
    if (state_ == ScrollState::Idle) {
        const vector3d& at = scroller->getPosition();
        scroller->setPosition(vector3d(std::floor(at.X + 0.5f), std::floor(at.Y + 0.5f), at.Z));
    }
    return true;
}

}  // namespace game
