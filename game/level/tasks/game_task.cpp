// The task shell.
#include "game/level/tasks/game_task.h"

namespace game {

GGameTask::GGameTask(GGameLevelScene* level, GBuildingNode* place) : level_(level), place_(place) {}

GGameTask::~GGameTask() { setTimerManager(nullptr); }

bool GGameTask::onTimer(u32) { return false; }

}  // namespace game
