// The credits ("scenes/CreditsScene.kscn"): a scene file whose page
// animation does the work. Opened from the options and, after the last
// level, from the main menu, to which it returns by itself once the pages
// have run out.
#pragma once

#include "game/nodes/base_scene_node.h"

namespace game {

using namespace ::kyr;

class GCreditsScene : public GBaseSceneNode {
    KYR_NODE_CLASS(GCreditsScene, GBaseSceneNode, GameTypeId::CreditsScene, "GCreditsScene")

public:
    GCreditsScene(const ResourceKey& key, BaseNode* parent = nullptr, BaseNode* sceneManager = nullptr)
        : GBaseSceneNode(key, parent, sceneManager) {}

    // "CreditsPages" finishing "CreditsEnd" over the main menu goes back.
    bool onChildStateFinished(CEventSceneNodeStateFinished* event) override;
    // Esc and Enter go back.
    bool onKeyUp(CEventInputKeyUp* event) override;
    // The credits register no timer.
    bool onNavigationFinished(CEventSceneNavigationFinished*) override { return false; }
    // "BackButton" goes back.
    bool onControlClicked(CEventSceneControlClicked* event) override;

protected:
    ~GCreditsScene() override = default;

private:
    void goBack();
};

}  // namespace game
