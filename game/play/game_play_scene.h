// The game-play scene ("scenes/GamePlayScene.kscn"): it hosts the level and
// its HUD. Only what the loading scene calls is declared so far: loading a
// level (refused until the scene is built) and the intro-video flag.
#pragma once

#include "engine/core/string_types.h"
#include "game/scenes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GGameLevelScene;

class GGamePlayScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GGamePlayScene, GBaseSceneNode, GameTypeId::GamePlayScene, "GGamePlayScene")

public:
    GGamePlayScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {
        // A screen-filling scene: every visit loads it afresh.
        contentFlags_ = kContentFlagNeverCache;
    }

    // Reads the level folder's configuration and makes the level scene the
    // world's root; false while the scene is not built.
    virtual bool loadLevel(const stringw& levelFolder, GGameLevelScene* level) {
        (void)levelFolder;
        (void)level;
        return false;
    }

    // The first level's intro video plays over the scene.
    bool introVideo = false;

protected:
    ~GGamePlayScene() override = default;
};

}  // namespace game
