// Moves its children along an ellipse centred on its own origin at a steady
// angular speed, from the first frame that draws it for as long as it
// lives, in a 30 ms client of its scene's timer manager.
#pragma once

#include "engine/device/timer_manager.h"
#include "engine/scene/node_class.h"
#include "game/base/game_ids.h"

namespace game {

using namespace ::kyr;

class GEllipseMovableNode : public BaseNode, public TimerClient {
    KYR_NODE_CLASS(GEllipseMovableNode, BaseNode, GameTypeId::EllipseMovableNode, "GEllipseMovableNode")

public:
    static constexpr u32 kTimerInterval = 30;
    static constexpr s32 kDefaultEllipseSize = 100;
    static constexpr s32 kDefaultAngularVelocity = 10;

    GEllipseMovableNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    void writeProperties(PropertySet& set) const override;
    // Draws a new start angle from the bounds afterwards.
    void readProperties(const PropertySet& set) override;
    // Joins the scene's timer manager the first time it is collected.
    void collectRenderItems(array<RenderItem>& list) override;
    bool onTimer(u32 elapsedMs) override;

    void setEllipseSizeX(s32 size) { ellipseSizeX_ = size; }
    void setEllipseSizeY(s32 size) { ellipseSizeY_ = size; }
    void setAngularVelocity(s32 degreesPerSecond) { angularVelocity_ = degreesPerSecond; }
    void setInitialAngleMin(s32 angle) { initialAngleMin_ = angle; }
    void setInitialAngleMax(s32 angle) { initialAngleMax_ = angle; }
    [[nodiscard]] s32 getEllipseSizeX() const { return ellipseSizeX_; }
    [[nodiscard]] s32 getEllipseSizeY() const { return ellipseSizeY_; }
    [[nodiscard]] s32 getAngularVelocity() const { return angularVelocity_; }
    [[nodiscard]] s32 getInitialAngleMin() const { return initialAngleMin_; }
    [[nodiscard]] s32 getInitialAngleMax() const { return initialAngleMax_; }
    // Radians.
    [[nodiscard]] f32 getAngle() const { return angle_; }
    void setAngle(f32 radians) { angle_ = radians; }

protected:
    ~GEllipseMovableNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GEllipseMovableNode& source);

private:
    f32 angle_ = 0.0f;
    s32 ellipseSizeX_ = kDefaultEllipseSize;
    s32 ellipseSizeY_ = kDefaultEllipseSize;
    s32 angularVelocity_ = kDefaultAngularVelocity;
    s32 initialAngleMin_ = 0;
    s32 initialAngleMax_ = 0;
};

}  // namespace game
