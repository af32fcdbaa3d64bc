// The orders a click on a place gives during a level. An order starts when
// the stock and the workers allow it (work, repair, capture, upgrade, the
// craft window, a pick-up) and is otherwise refused with the cost hint, the
// deficit highlight and a counted misclick; too many misclicks in a row
// bring the micro-tutorial of the first goal.
#pragma once

#include "engine/core/types.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GGamePlayScene;
class GOnRoadLocationNode;

class GPlayOrders {
public:
    // The micro-tutorial after too many misclicks comes through the level's
    // countdown (not at once): at its next tick.
    static constexpr s32 kMisclickHintDelayMs = 1;

    // The owner gives the level, the hints, the craft window, the goals
    // panel and the way to an unreachable place.
    explicit GPlayOrders(GGamePlayScene& owner) : owner_(owner) {}
    GPlayOrders(const GPlayOrders&) = delete;
    GPlayOrders& operator=(const GPlayOrders&) = delete;

    void orderAtLocation(GOnRoadLocationNode* location);
    void orderAtBuilding(GBuildingNode* building);
    // One more misclick; past the configured limit the count starts again
    // and the first goal's micro-tutorial is asked for.
    void countMisclick();

    // The misclicks since the last order that started.
    [[nodiscard]] s32 misclickCount() const { return misclicks_; }

private:
    // Counts a misclick unless this click already did.
    void countOnce(bool& counted);

    GGamePlayScene& owner_;
    s32 misclicks_ = 0;
};

}  // namespace game
