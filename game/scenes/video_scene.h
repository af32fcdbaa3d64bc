// The video scene ("scenes/VideoScene.kscn"): the intro and final clips.
// Only what the loading scene and the game-play scene call is declared so
// far; neither clip is found until the scene is built.
#pragma once

#include "game/scenes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GVideoScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GVideoScene, GBaseSceneNode, GameTypeId::VideoScene, "GVideoScene")

public:
    GVideoScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {
        // A screen-filling scene: every visit loads it afresh.
        contentFlags_ = kContentFlagNeverCache;
    }

    // Prepares the intro clip ("Clip1") / the final clip ("Clip2"); false
    // when the scene has none.
    virtual bool prepareClip1() { return false; }
    virtual bool prepareClip2() { return false; }

protected:
    ~GVideoScene() override = default;
};

}  // namespace game
