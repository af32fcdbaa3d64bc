// Walking characters: path following at a constant speed, the turn towards
// one of eight directions, the depth of the feet.
#include "game/level/objects/character_node.h"
#include "game/base/node_binding.h"

#include "engine/scene/scene_node.h"
#include "game/config/level_description.h"
#include "game/level/game_level_scene.h"

#include <cmath>

namespace game {

namespace {

constexpr f32 kDegreesPerRadian = 57.29578f;
constexpr f32 kTwoPi = 6.2831855f;
// Upper edges of 45-degree sectors centred on 0, 45, 90 and so on. Direction 0 is split by the
// wrap at 360, so it owns two entries: below 22.5, and the ninth from 337.5 up, which i %
// kDirectionCount maps back to 0.
constexpr f32 kSectorBounds[9] = {22.5f, 67.5f, 112.5f, 157.5f, 202.5f, 247.5f, 292.5f, 337.5f, 360.0f};
constexpr s32 kDirectionCount = 8;

NameId bodyName() {
    static const NameId id("Body");
    return id;
}
NameId standName() {
    static const NameId id("Stand");
    return id;
}

f32 segmentLength(const vector2d& a, const vector2d& b) {
    const f32 dx = b.X - a.X;
    const f32 dy = b.Y - a.Y;
    return std::sqrt(dx * dx + dy * dy);
}

// The scaled walking time of a tick; a scale that gives no positive time
// leaves the tick's own time.
s32 scaledTime(u32 elapsed, f32 scale) {
    // The fraction is cut off, so a short tick can shrink to nothing: 50 ms at a scale of 0.01
    // gives 0.5, then 0, and the unscaled 50 is returned. The negated test also sends NaN that
    // way, and large results are capped before the cast to s32.
    const f64 scaled = std::trunc(static_cast<f64>(elapsed) * static_cast<f64>(scale));
    if (!(scaled > 0.0)) return static_cast<s32>(elapsed);
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<s32>(scaled);
}

}  // namespace

const NameId* GCharacterNode::walkingStates() {
    // The order is fixed by DirectionFromAngle: entry i belongs to the angle i * 45,
    // counter-clockwise from the right.
    static const NameId states[kDirectionCount] = {
        NameId("MoveRight"), NameId("MoveRightUp"), NameId("MoveUp"),   NameId("MoveLeftUp"),
        NameId("MoveLeft"),  NameId("MoveLeftDown"), NameId("MoveDown"), NameId("MoveRightDown")};
    return states;
}

GCharacterNode::GCharacterNode(const ResourceKey& key, BaseNode* parent, BaseNode* sceneManager)
    : GObjectNode(key, parent, sceneManager) {}

void GCharacterNode::copyOwnFields(const GCharacterNode& source) { speed_ = source.speed_; }

void GCharacterNode::setChildrenState(NameId name, StateFallback fallback, s32 depth) {
    ControlNode::setChildrenState(name, fallback, depth);
    if (BaseNode* body = body_.get()) body->setChildrenState(name, fallback, depth);
}

void GCharacterNode::applyTemplate() {
    // Cleared before the early return, so a node without a scene manager doesn't keep the body of
    // its former template.
    body_ = nullptr;
    if (!getSceneManager()) return;
    ControlNode::applyTemplate();
    // A character's template names its body after the character's kind.
    (void)bindNodes(getTemplateRoot(), {{body_, {bodyName()}, NodeNeed::Optional}});
}

void GCharacterNode::setLevelScene(GGameLevelScene* scene) {
    GObjectNode::setLevelScene(scene);
    // With a null scene the timer manager set earlier stays in place.
    if (scene) TimerClient::setTimerManager(scene->SceneNode::getTimerManager());
}

rect GCharacterNode::boundsRect() const {
    const BaseNode* source = body_ ? body_.get() : this;
    const f32 w = source->getBounds().X;
    const f32 h = source->getBounds().Y;
    return rect(position_.X, position_.Y, position_.X + w, position_.Y + h);
}

void GCharacterNode::placeAt(const vector2d& point) {
    // Z grows with the ground y, and the small share of x separates walkers on the same row: at
    // (200, 300) with a height of 80 it is 300 + 0.02 + 80 = 380.02.
    setPosition(vector3d(point.X, point.Y, point.Y + kDepthPerX * point.X + bounds_.Y));
}

bool GCharacterNode::setPath(const array<vector2d>& points, bool destinationFirst) {
    // Forgetting the last state makes the setDirection below send its state again, even when the
    // new walk heads the same way as the old one.
    currentDirectionState_ = NameId();
    if (points.size() < 2) {
        onStartMoving();
        onArrived();
        return false;
    }
    // path_ is kept with the destination at index 0 and the point last passed at the back, so
    // onTimer drops a finished segment by erasing the last element.
    path_.clear();
    path_.reallocate(points.size());
    if (destinationFirst) {
        for (const vector2d& p : points) path_.push_back(p);
    } else {
        for (u32 i = points.size(); i-- > 0;) path_.push_back(points[i]);
    }
    segmentDistance_ = 0.0f;
    const u32 n = path_.size();
    placeAt(path_[n - 1]);
    setDirection(path_[n - 2] - path_[n - 1]);
    onStartMoving();
    return true;
}

void GCharacterNode::useMoveAnimations() { directionStates_ = walkingStates(); }

void GCharacterNode::setDirection(const vector2d& direction) {
    // Until useMoveAnimations has run there are no states to choose from, and the character moves
    // without turning.
    if (!directionStates_) return;
    const s32 index = DirectionFromAngle(direction, NameId());
    currentDirection_ = index;
    if (index < 0 || index >= kDirectionCount) return;
    const NameId state = directionStates_[index];
    // The state is passed on when it changes, not at every corner of the path.
    if (state == currentDirectionState_) return;
    currentDirectionState_ = state;
    setChildrenState(state, nullptr, 1);
}

bool GCharacterNode::isDirectionAvailable(s32, NameId) const { return true; }

s32 GCharacterNode::DirectionFromAngle(const vector2d& dir, NameId animation) const {
    // Y is negated because screen y grows downwards while the states count upwards as positive:
    // (10, -10) gives 45 degrees, which is MoveRightUp.
    f32 angle = std::atan2(-dir.Y, dir.X);
    if (angle < 0.0f) angle += kTwoPi;
    angle *= kDegreesPerRadian;
    if (!(angle >= 0.0f)) angle = 0.0f;  // also NaN
    if (angle > 360.0f) angle = 360.0f;
    s32 best = -1;
    for (s32 i = 0; i <= kDirectionCount; ++i) {
        if (!isDirectionAvailable(i % kDirectionCount, animation)) continue;
        // best holds the last available direction whose sector ends at or before the angle; the
        // first available one ending after it is its rival, and the nearer centre wins, a tie
        // going to best. At 100 degrees with direction 2 unavailable, 1 is 55 away and 3 is 35
        // away, so 3 is returned. The distance uses i before the modulo, so at 350 direction 0
        // counts as 360, 10 away.
        if (kSectorBounds[i] > angle) {
            if (best == -1) return i % kDirectionCount;
            const f32 bestDistance = std::fabs(45.0f * static_cast<f32>(best) - angle);
            const f32 distance = std::fabs(45.0f * static_cast<f32>(i) - angle);
            return bestDistance <= distance ? best : i % kDirectionCount;
        }
        best = i;
    }
    return best;
}

bool GCharacterNode::moveTo(const vector2d& start, const vector2d& goal, bool smooth) {
    useMoveAnimations();
    array<vector2d> points;
    // Without a level scene points stays empty, and setPath then reports an arrival at once.
    if (levelScene_) (void)levelScene_->paths().findPath(start, goal, points, smooth);
    if (!setPath(points, true)) return false;
    (void)onTimer(0);
    return true;
}

void GCharacterNode::stopWalking() {
    path_.clear();
    setChildrenState(standName(), nullptr, 1);
    currentDirectionState_ = standName();
    onArrived();
}

bool GCharacterNode::onTimer(u32 elapsedMs) {
    if (path_.size() <= 1) return true;
    s32 dt = static_cast<s32>(elapsedMs);
    if (levelScene_ && levelDescription_) dt = scaledTime(elapsedMs, levelDescription_->modifiers().workerDeliveryTimeM);
    // 50 ms at the default speed of 350 adds 17.5 units.
    segmentDistance_ += static_cast<f32>(dt) * 0.001f * static_cast<f32>(speed_);
    // Keeps the path alive while onArrived may hand the character a new one.
    RefHandle<BaseNode> keepSelf = RefHandle<BaseNode>::share(this);
    u32 n = path_.size();
    f32 length = segmentLength(path_[n - 1], path_[n - 2]);
    // The surplus carries over the corner, so speed stays constant: 17.5 units on a segment of 10
    // leave 7.5 for the next. The >= also skips zero-length segments from repeated points, so the
    // segment left after the loop has a length to normalize by.
    while (segmentDistance_ >= length) {
        segmentDistance_ -= length;
        path_.erase(n - 1);
        n = path_.size();
        if (n == 1) {
            placeAt(path_[0]);
            // Return straight after this: stopWalking empties path_ and onArrived may fill it
            // again, so n and length no longer describe it.
            stopWalking();
            return true;
        }
        setDirection(path_[n - 2] - path_[n - 1]);
        length = segmentLength(path_[n - 1], path_[n - 2]);
    }
    vector2d step = path_[n - 2] - path_[n - 1];
    step.normalize();
    placeAt(path_[n - 1] + step * segmentDistance_);
    return true;
}

}  // namespace game
