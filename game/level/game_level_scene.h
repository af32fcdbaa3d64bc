// The level's world scene: the map, its places and characters. Only its
// identity is declared so far, for the loading scene that loads a level's
// "Level.kscn" and hands it to the game-play scene.
#pragma once

#include "engine/scene/node_class.h"
#include "engine/scene/scene_node.h"
#include "game/app/game_ids.h"

namespace game {

using namespace ::kyr;

class GGameLevelScene : public SceneNode {
    KYR_NODE_CLASS(GGameLevelScene, SceneNode, GameTypeId::GameLevelScene, "GGameLevelScene")

public:
    GGameLevelScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : SceneNode(key, parent, sceneManager) {}

protected:
    ~GGameLevelScene() override = default;
};

}  // namespace game
