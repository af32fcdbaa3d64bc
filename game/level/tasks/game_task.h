// A piece of work on a place: the office or the place creates it, the place
// holds it while its state is busy, and it reports its completion to the
// level. Only the shell the level world calls is here; the work phases
// belong to the task kinds.
#pragma once

#include "engine/core/event.h"
#include "engine/device/timer_manager.h"

namespace game {

using namespace ::kyr;

class GBuildingNode;
class GGameLevelScene;

class GGameTask : public EventReceiver, public TimerClient {
public:
    GGameTask(GGameLevelScene* level, GBuildingNode* place);

    // One step of the work; false when the task has ended.
    bool onTimer(u32 elapsedMs) override;

    [[nodiscard]] GGameLevelScene* level() const { return level_; }
    [[nodiscard]] GBuildingNode* place() const { return place_; }

protected:
    ~GGameTask() override;

    GGameLevelScene* level_ = nullptr;
    GBuildingNode* place_ = nullptr;
};

}  // namespace game
