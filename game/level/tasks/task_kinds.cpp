// The task shells: each joins the level's timer and completes on its first
// step, returning the office to idle and reporting to the level.
#include "game/level/tasks/task_kinds.h"

#include "game/app/game_events.h"
#include "game/level/game_level_scene.h"
#include "game/level/objects/major_office_node.h"

namespace game {

namespace {

void joinLevelTimer(GGameTask& task, GGameLevelScene* level) {
    task.interval = 30;
    if (level) task.setTimerManager(level->SceneNode::getTimerManager());
}

// The office goes back to idle (releasing its hold on the task) and the
// level hears E.
template <class E>
bool completeOn(GGameTask& task, GBuildingNode* place, GGameLevelScene* level) {
    RefHandle<GGameTask> keep = RefHandle<GGameTask>::share(&task);
    if (place && place->currentTask() == &task) place->setState(BuildingState::Idle, nullptr);
    if (level) (void)postNewGameEvent<E>(level);
    return false;
}

}  // namespace

GGameTaskExpanding::GGameTaskExpanding(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig*, s32)
    : GGameTask(level, office) {
    joinLevelTimer(*this, level);
}

bool GGameTaskExpanding::onTimer(u32) { return completeOn<GEventDilizhansArrived>(*this, place_, level_); }

GGameTaskCompressing::GGameTaskCompressing(GGameLevelScene* level, GMajorOfficeNode* office, GBuildingConfig*, s32)
    : GGameTask(level, office) {
    joinLevelTimer(*this, level);
}

bool GGameTaskCompressing::onTimer(u32) { return completeOn<GEventMajorOfficeCompressed>(*this, place_, level_); }

}  // namespace game
