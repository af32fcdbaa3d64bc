// A spline node that moves its children along its own curve over a set time,
// in a 30 ms client of its scene's timer manager: after a delay, from a
// shifted or random point of the run, looped or not, paused at will, turned
// along the curve if asked. Setting "Start" begins a run; the children play
// "MoveBegin" and "MoveEnd" at its ends.
#pragma once

#include "engine/device/timer_manager.h"
#include "game/base/game_ids.h"
#include "game/nodes/spline_node.h"

namespace game {

using namespace ::kyr;

class GSplineMovableNode : public GSplineNode, public TimerClient {
    KYR_NODE_CLASS(GSplineMovableNode, GSplineNode, GameTypeId::SplineMovableNode, "GSplineMovableNode")

public:
    static constexpr u32 kTimerInterval = 30;
    static constexpr s32 kDefaultMovingTime = 3000;

    GSplineMovableNode(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr);

    // "Paused" and "Start" are not saved.
    void writeProperties(PropertySet& set) const override;
    void readProperties(const PropertySet& set) override;

    bool onTimer(u32 elapsedMs) override;

    // A new run from the start time (timeShift, or a random point of the
    // run when it is negative), after the start delay when withDelay is set.
    // Only a node that belongs to a scene moves.
    void beginMove(bool withDelay);
    // Stops any run (also when there is none) and plays "MoveEnd".
    void endMove();

    // "Start": true begins a run after the start delay, false ends it.
    void setStart(bool start);
    [[nodiscard]] bool isMoving() const { return moving_; }
    void setAlignByTangent(bool align) { alignByTangent_ = align; }
    [[nodiscard]] bool getAlignByTangent() const { return alignByTangent_; }
    void setLooped(bool looped) { looped_ = looped; }
    [[nodiscard]] bool getLooped() const { return looped_; }
    void setPaused(bool paused) { paused_ = paused; }
    [[nodiscard]] bool getPaused() const { return paused_; }
    void setTimeShift(s32 ms) { timeShift_ = ms; }
    [[nodiscard]] s32 getTimeShift() const { return timeShift_; }
    void setStartDelay(s32 ms) { startDelay_ = ms; }
    [[nodiscard]] s32 getStartDelay() const { return startDelay_; }
    void setMovingTime(s32 ms) { movingTime_ = ms; }
    [[nodiscard]] s32 getMovingTime() const { return movingTime_; }
    // Time into the current run and delay still to wait, in ms.
    [[nodiscard]] s32 getTime() const { return time_; }
    [[nodiscard]] s32 getDelayLeft() const { return delayLeft_; }

protected:
    ~GSplineMovableNode() override;

    static void declareProperties(PropertyTable& table);
    static const SceneKeyList& sceneKeys();
    void copyOwnFields(const GSplineMovableNode& source);

private:
    bool moving_ = false;
    bool alignByTangent_ = false;
    bool looped_ = false;
    bool paused_ = false;
    s32 time_ = 0;
    s32 delayLeft_ = 0;
    s32 timeShift_ = 0;
    s32 startDelay_ = 0;
    s32 movingTime_ = kDefaultMovingTime;
};

}  // namespace game
