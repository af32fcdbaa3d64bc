// A map object that walks along a path of points at a constant speed, turns
// its animation towards one of eight directions while it walks, stands when
// it arrives, and keeps its drawing order by its feet.
#pragma once

#include "engine/core/array.h"
#include "engine/core/vector.h"
#include "game/level/objects/object_node.h"

namespace game {

using namespace ::kyr;

class GCharacterNode : public GObjectNode {
    KYR_NODE_CLASS(GCharacterNode, GObjectNode, GameTypeId::CharacterNode, "GCharacterNode")

public:
    static constexpr s32 kDefaultSpeed = 350;
    // The depth of a walker: y + kDepthPerX * x + its height.
    static constexpr f32 kDepthPerX = 0.0001f;

    GCharacterNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void setChildrenState(NameId name, StateFallback fallback, s32 depth) override;
    void afterLoad() override {}
    void applyTemplate() override;
    void setLevelScene(GGameLevelScene* scene) override;
    // The path following.
    bool onTimer(u32 elapsedMs) override;

    // (x, y, x + w, y + h): the position and the size of the body (else of
    // the node).
    [[nodiscard]] virtual rect boundsRect() const;
    // Starts walking; false (after arriving at once) with fewer than two
    // points. The destination comes first when destinationFirst is set.
    virtual bool setPath(const array<vector2d>& points, bool destinationFirst);
    virtual void useMoveAnimations();
    virtual void setSpeed(s32 speed) { speed_ = speed; }
    virtual void setDirection(const vector2d& direction);
    virtual void onStartMoving() {}
    virtual void onArrived() {}
    [[nodiscard]] virtual bool isDirectionAvailable(s32 index, NameId animation) const;

    // Walks the level's path from start to goal.
    bool moveTo(const vector2d& start, const vector2d& goal, bool smooth);
    void stopWalking();
    // The nearest available direction to dir; -1 when none is available.
    [[nodiscard]] s32 DirectionFromAngle(const vector2d& dir, NameId animation) const;

    [[nodiscard]] s32 speed() const { return speed_; }
    [[nodiscard]] const array<vector2d>& path() const { return path_; }
    [[nodiscard]] f32 segmentDistance() const { return segmentDistance_; }
    [[nodiscard]] s32 currentDirection() const { return currentDirection_; }
    [[nodiscard]] NameId currentDirectionState() const { return currentDirectionState_; }
    [[nodiscard]] BaseNode* body() const { return body_.get(); }
    // The walking states in direction order ("MoveRight" ... "MoveRightDown").
    [[nodiscard]] static const NameId* walkingStates();
    // Places the node at a ground point with the depth of its feet.
    void placeAt(const vector2d& point);

protected:
    ~GCharacterNode() override = default;

    void copyOwnFields(const GCharacterNode& source);

    const NameId* directionStates_ = nullptr;
    s32 speed_ = kDefaultSpeed;
    array<vector2d> path_;
    f32 segmentDistance_ = 0.0f;
    NameId currentDirectionState_;
    s32 currentDirection_ = -1;
    BaseNodeRef body_;
};

}  // namespace game
