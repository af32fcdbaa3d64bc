// The kinds of work a task does on a place. Only the two the stagecoach and
// the stage end start are here, as shells that complete on their first step:
// the office's expansion when the first workers arrive (4128) and its
// compression at the end of a stage (4129).
#pragma once

#include "game/level/tasks/game_task.h"

namespace game {

class GBuildingConfig;
class GMajorOfficeNode;

// Expands the office.
class GGameTaskExpanding : public GGameTask {
public:
    GGameTaskExpanding(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32 mode);
    bool onTimer(u32 elapsedMs) override;

protected:
    ~GGameTaskExpanding() override = default;
};

// Compresses the office at the end of a stage.
class GGameTaskCompressing : public GGameTask {
public:
    GGameTaskCompressing(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig* config, s32 mode);
    bool onTimer(u32 elapsedMs) override;

protected:
    ~GGameTaskCompressing() override = default;
};

}  // namespace game
