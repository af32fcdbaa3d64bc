// A level won as the display runs show its verdict: the level-completed
// screen of the content set over a level of three stages, without the level
// ever being played.
#pragma once

#include "engine/core/resource.h"
#include "engine/scene/content_manager.h"
#include "engine/scene/scene_ids.h"
#include "game/base/game_events.h"
#include "game/level/game_level_scene.h"
#include "game/rules/level_objective.h"
#include "game/scenes/level_completed_scene.h"

namespace game::test {

struct WonLevel {
    // Null when the content set gave no level-completed screen.
    RefHandle<GLevelCompletedScene> screen;
    RefHandle<GGameLevelScene> level;
};

// Stages of 90, 60 and 120 seconds, the second finished out of time and the
// others in a second; the screen is given the level, ready to be opened.
inline WonLevel makeWonLevel(CContentManager* content) {
    WonLevel won;
    won.level = makeRef<GGameLevelScene>(makeContentKey(content, stringw()));
    won.level->afterLoad();
    RefHandle<GLevelObjective> objective = makeRef<GLevelObjective>();
    for (s32 seconds : {90, 60, 120}) {
        objective->stageTimesSeconds.push_back(seconds);
        objective->totalTimeSeconds += seconds;
        objective->stageWithoutTime.push_back(false);
    }
    won.level->setLevelObjective(objective.get());
    for (s32 stage = 0; stage < 3; ++stage) {
        RefHandle<GEventStageComplete> done = makeRef<GEventStageComplete>(NameId(), stage, stage == 1 ? -1 : 1000);
        (void)won.level->handleEvent(done.get());
    }
    RefHandle<Resource> loaded = content->get(kContentSceneNode, stringw(u"scenes/LevelCompletedScene.kscn"), true);
    if (auto* screen = dynamic_cast<GLevelCompletedScene*>(loaded.get())) {
        won.screen = RefHandle<GLevelCompletedScene>::share(screen);
        won.screen->setLevel(won.level.get());
    }
    return won;
}

}  // namespace game::test
