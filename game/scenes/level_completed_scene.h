// The result screen over a won level ("scenes/LevelCompletedScene.kscn").
// Only what the game-play scene calls is declared so far: the screen keeps
// the finished level and shows nothing of it yet.
#pragma once

#include "engine/core/ref_counted.h"
#include "game/level/game_level_scene.h"
#include "game/scenes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GLevelCompletedScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GLevelCompletedScene, GBaseSceneNode, GameTypeId::LevelCompletedScene, "GLevelCompletedScene")

public:
    GLevelCompletedScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    // The finished level (null allowed); the screen keeps a reference.
    void setLevel(GGameLevelScene* level) { level_ = RefHandle<GGameLevelScene>::share(level); }
    [[nodiscard]] GGameLevelScene* level() const { return level_.get(); }

protected:
    ~GLevelCompletedScene() override = default;

private:
    RefHandle<GGameLevelScene> level_;
};

}  // namespace game
